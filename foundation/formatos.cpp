/*
 * Keeps the process-wide number and date formatting settings: a saved start set, the set in force,
 * and a count of open neutral-format sections. FormatosDelEntorno builds a set from
 * VELTRA_FORMATOS or from the system locale, and FijarFormatosInicio installs it as both the saved
 * and the current set. PushNeutralFormats switches five settings to fixed values;
 * PopNeutralFormats restores them from the saved set only when the count returns to zero, so every
 * push needs its pop. TFormatosDePrueba installs a set for its own lifetime and reinstalls the
 * previous saved set when it goes.
 */
#include "formatos.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "xmatdefs.h"

namespace {

// nesting counts pushes not yet popped; inicio is what a final pop restores.
struct TEstadoFormatos {
  TFormatos inicio;
  TFormatos actuales;
  int nesting = 0;
};

TEstadoFormatos& Estado() {
  static TEstadoFormatos e;
  return e;
}

// The date separator follows the short date pattern when it names one.
void CorregirSeparadorFecha(TFormatos& f) {
  // '/' is looked for before '-'; a pattern with neither keeps the separator it had.
  if (f.formato_fecha_corta.find('/') != std::string::npos) {
    f.separador_fecha = '/';
  } else if (f.formato_fecha_corta.find('-') != std::string::npos) {
    f.separador_fecha = '-';
  }
}

// strftime conversions of the POSIX locale to the system's own pattern letters.
std::string PatronDeStrftime(const char* p, bool es_hora) {
  std::string r;
  for (; p != nullptr && *p != '\0'; ++p) {
    if (*p != '%') {
      r += *p;
      continue;
    }
    ++p;
    // A '%' or modifier at the very end leaves p on the NUL, which the '\0' case returns on,
    // skipping the trim and the defaults.
    if (*p == 'E' || *p == 'O') ++p;  // modifiers
    switch (*p) {
      case 'd':
      case 'e':
        r += "dd";
        break;
      case 'm':
        r += "mm";
        break;
      case 'Y':
        r += "yyyy";
        break;
      case 'y':
        r += "yy";
        break;
      case 'H':
      case 'I':
      case 'k':
      case 'l':
        r += "hh";
        break;
      case 'M':
        r += "nn";
        break;
      case 'S':
        r += "ss";
        break;
      case 'T':
        r += "hh:nn:ss";
        break;
      case 'D':
        r += "mm/dd/yy";
        break;
      case 'F':
        r += "yyyy-mm-dd";
        break;
      case 'p':
      case 'P':
      case 'Z':
      case 'z':
        break;  // no AM/PM or zone in the patterns
      case '\0':
        return r;
      default:
        break;
    }
  }
  // Trim what the dropped specifiers left behind.
  while (!r.empty() && r.back() == ' ') r.pop_back();
  // A pattern whose every specifier was dropped falls back to a fixed pattern.
  if (r.empty()) r = es_hora ? "hh:nn:ss" : "dd/mm/yyyy";
  return r;
}

// Only a one-byte text is taken; a multi-byte separator such as a UTF-8 non-breaking space gives
// the default.
char UnCaracter(const char* s, char defecto) {
  if (s == nullptr || s[0] == '\0' || s[1] != '\0') return defecto;
  return s[0];
}

}  // namespace

const TFormatos& FormatosActuales() { return Estado().actuales; }

void FijarFormatosInicio(const TFormatos& f) {
  TEstadoFormatos& e = Estado();
  // The saved set takes the corrected date separator; the settings in force keep what was read
  // until the first pop restores the saved set.
  e.inicio = f;
  CorregirSeparadorFecha(e.inicio);
  e.actuales = f;
  e.nesting = 0;
}

TFormatos FormatosDelEntorno() {
  TFormatos f;
  if (const char* v = std::getenv("VELTRA_FORMATOS"); v != nullptr && v[0] != '\0') {
    std::string texto = v;
    std::string campos[7];
    // Fields in order: decimal, thousands, date and time separators (used only when one
    // character), then short date, long date and long time patterns (used when non-empty);
    // anything else keeps the TFormatos default.
    for (std::string& c : campos) c = NextTokenSep(texto, ';');
    if (campos[0].size() == 1) f.separador_decimal = campos[0][0];
    if (campos[1].size() == 1) f.separador_miles = campos[1][0];
    if (campos[2].size() == 1) f.separador_fecha = campos[2][0];
    if (campos[3].size() == 1) f.separador_hora = campos[3][0];
    if (!campos[4].empty()) f.formato_fecha_corta = campos[4];
    if (!campos[5].empty()) f.formato_fecha_larga = campos[5];
    if (!campos[6].empty()) f.formato_hora_larga = campos[6];
    // With the variable set the locale is never consulted.
    return f;
  }
  // "" asks for the environment's locale; "C" is the fallback, and failing both the defaults are
  // returned.
  locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) {
    loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  }
  if (loc == static_cast<locale_t>(nullptr)) return f;
  f.separador_decimal = UnCaracter(nl_langinfo_l(RADIXCHAR, loc), '.');
  f.separador_miles = UnCaracter(nl_langinfo_l(THOUSEP, loc), ' ');
  f.formato_fecha_corta = PatronDeStrftime(nl_langinfo_l(D_FMT, loc), false);
  f.formato_fecha_larga = f.formato_fecha_corta;
  f.formato_hora_larga = PatronDeStrftime(nl_langinfo_l(T_FMT, loc), true);
  // The first character that is not a pattern letter becomes the separator: "dd.mm.yyyy" gives
  // '.'.
  for (char ch : f.formato_fecha_corta) {
    if (ch != 'd' && ch != 'm' && ch != 'y') {
      f.separador_fecha = ch;
      break;
    }
  }
  for (char ch : f.formato_hora_larga) {
    if (ch != 'h' && ch != 'n' && ch != 's') {
      f.separador_hora = ch;
      break;
    }
  }
  // Every nl_langinfo_l text has been copied by now, so the locale can go.
  freelocale(loc);
  return f;
}

TFormatos FormatosIso() {
  TFormatos f;
  f.separador_decimal = '.';
  f.separador_miles = ',';
  f.separador_fecha = '-';
  f.separador_hora = ':';
  f.formato_fecha_corta = "yyyy-mm-dd";
  f.formato_fecha_larga = "yyyy-mm-dd";
  f.formato_hora_larga = "hh:nn:ss";
  return f;
}

// The time separator and long time pattern are left as they are; a nested push writes the same
// values again.
void PushNeutralFormats() {
  TEstadoFormatos& e = Estado();
  ++e.nesting;
  e.actuales.separador_miles = ' ';
  e.actuales.separador_decimal = '.';
  e.actuales.separador_fecha = '-';
  e.actuales.formato_fecha_corta = "yyyy-MM-dd";
  e.actuales.formato_fecha_larga = "yyyy-MM-dd HH:mm:ss";
}

void PopNeutralFormats() {
  TEstadoFormatos& e = Estado();
  // An inner pop leaves the neutral settings in force.
  --e.nesting;
  if (e.nesting == 0) {
    // Only the five switched settings come back; the time settings were never touched.
    e.actuales.separador_miles = e.inicio.separador_miles;
    e.actuales.separador_decimal = e.inicio.separador_decimal;
    e.actuales.separador_fecha = e.inicio.separador_fecha;
    e.actuales.formato_fecha_corta = e.inicio.formato_fecha_corta;
    e.actuales.formato_fecha_larga = e.inicio.formato_fecha_larga;
  }
}

int NivelFormatosNeutros() { return Estado().nesting; }

// Saves the start set, not the current one; the destructor reinstalls it as both, resetting the
// nesting count to zero.
TFormatosDePrueba::TFormatosDePrueba(const TFormatos& f) : previos_(Estado().inicio) {
  FijarFormatosInicio(f);
}

TFormatosDePrueba::~TFormatosDePrueba() { FijarFormatosInicio(previos_); }
