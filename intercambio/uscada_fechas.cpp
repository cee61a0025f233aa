/*
 * Turns the date and time text of exported stamps into whole seconds counted from the day
 * numbering of CodificarFecha, and guesses a file's order of year, month and day. DetectarFormato
 * scans sample stamps and, when no number settles the order, uses SaltoDeDias to see which reading
 * makes consecutive dates one day apart. LeerSegundos parses one stamp in a given order after
 * stripping UTC and AM/PM suffixes, and applies any UTC offset. PareceFecha tries each explicit
 * order with LeerSegundos. GruposDeDigitos and EsHoraDelDia help tell date columns from
 * time-of-day columns.
 */
#include "uscada_fechas.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "fechas.h"
#include "ulectorcsv.h"
#include "xmatdefs.h"

namespace scada {

namespace {

// Days from one date to the next when the first two numbers are read in the given order; nothing
// when either is not a date.
std::optional<std::int64_t> SaltoDeDias(const std::array<int, 3>& a, const std::array<int, 3>& b,
                                        bool mes_primero) {
  // i is the day's position and j the month's: with mes_primero the month is a[0] and the day
  // a[1]. The year is always third.
  const int i = mes_primero ? 1 : 0;
  const int j = 1 - i;
  if (!FechaValida(a[2], a[static_cast<std::size_t>(j)], a[static_cast<std::size_t>(i)]) ||
      !FechaValida(b[2], b[static_cast<std::size_t>(j)], b[static_cast<std::size_t>(i)]))
    return std::nullopt;
  // The difference of the two encoded dates is rounded to whole days; 31/12/2023 to 01/01/2024
  // read day first gives 1.
  return std::llround(
      CodificarFecha(b[2], b[static_cast<std::size_t>(j)], b[static_cast<std::size_t>(i)]) -
      CodificarFecha(a[2], a[static_cast<std::size_t>(j)], a[static_cast<std::size_t>(i)]));
}

}  // namespace

int GruposDeDigitos(std::string_view s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool d = s[i] >= '0' && s[i] <= '9';
    // A run is counted at its first digit: "2024-01-05 10:00" holds 5 runs.
    if (d && (i == 0 || s[i - 1] < '0' || s[i - 1] > '9')) ++n;
  }
  return n;
}

bool EsHoraDelDia(std::string_view s) {
  s = Recortar(s);
  const std::string k = NombreComparable(s);
  for (const std::string_view fin : {"am", "pm", "a.m.", "p.m."}) {
    // The suffix must have text before it. The cut keeps everything up to the last digit, dropping
    // the mark and its space; with no digit at all s becomes empty and the colon test fails.
    if (k.size() > fin.size() && k.ends_with(fin)) {
      s = Recortar(s.substr(0, s.find_last_of("0123456789") + 1));
      break;
    }
  }
  if (s.find(':') == std::string_view::npos) return false;
  if (s.find_first_not_of("0123456789:.") != std::string_view::npos) return false;
  const int g = GruposDeDigitos(s);
  // Two runs are hh:mm and three are hh:mm:ss; four only pass with a dot, as in "14:20:00.5".
  return g == 2 || g == 3 || (g == 4 && s.find('.') != std::string_view::npos);
}

// Detects the order of year, month and day from the first stamps: a four-digit first number is
// ISO; otherwise day first unless a middle number above 12 says month first. When no number is
// above 12, the order in which consecutive dates move on by one day wins (a US file of early
// January read day first would jump a month at every midnight).
TFormatoFecha DetectarFormato(const std::vector<std::string>& muestras) {
  bool mes_primero = false;
  std::vector<std::array<int, 3>> fechas;
  for (const std::string& s : muestras) {
    int g[3] = {0, 0, 0};
    int ancho[3] = {0, 0, 0};
    int k = 0;
    for (std::size_t i = 0; i < s.size() && k < 3; ++i) {
      if (s[i] >= '0' && s[i] <= '9') {
        // Long digit runs only count their width: no date part has more than four digits.
        if (ancho[k] < 6) g[k] = g[k] * 10 + (s[i] - '0');
        ++ancho[k];
        if (i + 1 == s.size() || s[i + 1] < '0' || s[i + 1] > '9') ++k;
      }
    }
    // The first sample decides at once: a four-digit first number can only be a year.
    if (ancho[0] == 4) return TFormatoFecha::ISO;
    // A first number above 12 can only be a day.
    if (g[0] > 12) return TFormatoFecha::DiaMesAnio;
    // The loop goes on after this, since a later sample may still prove ISO or day first.
    if (g[1] > 12) mes_primero = true;
    // Only changes of date are kept, so many rows of one day count as one date.
    if (fechas.empty() || fechas.back() != std::array<int, 3>{g[0], g[1], g[2]})
      fechas.push_back({g[0], g[1], g[2]});
  }
  if (mes_primero) return TFormatoFecha::MesDiaAnio;
  int dia_primero_seguidas = 0, mes_primero_seguidas = 0;
  for (std::size_t k = 1; k < fechas.size(); ++k) {
    const auto dm = SaltoDeDias(fechas[k - 1], fechas[k], false);
    const auto md = SaltoDeDias(fechas[k - 1], fechas[k], true);
    // Each pair scores for the reading that makes it exactly one day apart: 01/02/2024 then
    // 01/03/2024 is 29 days day first but one day month first.
    dia_primero_seguidas += dm && std::llabs(*dm) == 1 ? 1 : 0;
    mes_primero_seguidas += md && std::llabs(*md) == 1 ? 1 : 0;
  }
  // Ties, and samples without usable dates, fall to day first.
  return mes_primero_seguidas > dia_primero_seguidas ? TFormatoFecha::MesDiaAnio
                                                     : TFormatoFecha::DiaMesAnio;
}

const char* NombreFormato(TFormatoFecha f) {
  switch (f) {
    case TFormatoFecha::ISO:
      return "año-mes-día";
    case TFormatoFecha::DiaMesAnio:
      return "día mes año";
    case TFormatoFecha::MesDiaAnio:
      return "mes día año";
    case TFormatoFecha::Auto:
      break;
  }
  return "automático";
}

}  // namespace scada

using scada::kDia;

std::optional<TFormatoFecha> LeerFormatoFecha(std::string_view s) {
  const std::string k = NombreComparable(s);
  if (k == "auto") return TFormatoFecha::Auto;
  if (k == "iso" || k == "ymd" || k == "amd") return TFormatoFecha::ISO;
  if (k == "dmy" || k == "dma") return TFormatoFecha::DiaMesAnio;
  if (k == "mdy" || k == "mda") return TFormatoFecha::MesDiaAnio;
  return std::nullopt;
}

bool PareceFecha(std::string_view s) {
  s = Recortar(s);
  // At least three digit runs are needed for year, month and day. Auto is not tried because it
  // reads as ISO.
  if (s.size() > 40 || scada::GruposDeDigitos(s) < 3) return false;
  for (const TFormatoFecha f :
       {TFormatoFecha::ISO, TFormatoFecha::DiaMesAnio, TFormatoFecha::MesDiaAnio}) {
    if (LeerSegundos(s, f)) return true;
  }
  return false;
}

std::optional<std::int64_t> LeerSegundos(std::string_view s, TFormatoFecha formato,
                                         bool* con_zona) {
  s = Recortar(s);
  // Cleared first so a failed parse never leaves a stale true.
  if (con_zona != nullptr) *con_zona = false;
  // Suffixes of exported stamps: a UTC mark and a 12-hour clock's AM or PM.
  const auto quitar = [&s](std::string_view fin) {
    if (s.size() <= fin.size()) return false;
    for (std::size_t i = 0; i < fin.size(); ++i) {
      const char c = s[s.size() - fin.size() + i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != fin[i]) return false;
    }
    const char antes = s[s.size() - fin.size() - 1];
    // The mark must follow a space or a digit: "10:00am" loses "am", while "10:00xam" keeps it.
    if (antes != ' ' && (antes < '0' || antes > '9')) return false;
    s = Recortar(s.substr(0, s.size() - fin.size()));
    return true;
  };
  // UTC or GMT is stripped before AM/PM, so only "2:20 PM UTC" order is understood.
  if ((quitar("utc") || quitar("gmt")) && con_zona != nullptr) *con_zona = true;
  int meridiano = 0;  // 1: AM, 2: PM
  if (quitar("am") || quitar("a.m.")) {
    meridiano = 1;
  } else if (quitar("pm") || quitar("p.m.")) {
    meridiano = 2;
  }
  std::int64_t g[6] = {0, 0, 0, 0, 0, 0};
  int ancho[6] = {0, 0, 0, 0, 0, 0};
  int k = 0;
  std::size_t i = 0;
  NReal fraccion = 0;
  std::int64_t desfase = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (k >= 6) return std::nullopt;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Runs over nine digits are refused, which keeps g within int64.
        if (ancho[k] >= 9) return std::nullopt;
        g[k] = g[k] * 10 + (s[i] - '0');
        ++ancho[k];
        ++i;
      }
      ++k;
      continue;
    }
    // A fraction is taken only after all six numbers; elsewhere '.' and ',' act as separators or
    // end the parse.
    if ((c == '.' || c == ',') && k == 6) {
      // Fraction of a second.
      ++i;
      NReal escala = 0.1;
      if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        fraccion += (s[i] - '0') * escala;
        escala /= 10;
        ++i;
      }
      continue;
    }
    // 'Z' counts only as the last character, after at least hours and minutes.
    if (k >= 5 && (c == 'Z' || c == 'z') && i + 1 == s.size()) {
      if (con_zona != nullptr) *con_zona = true;
      break;
    }
    // A sign is an offset only once hours and minutes are read; earlier dashes separate date
    // parts.
    if (k >= 5 && (c == '+' || (c == '-' && k >= 5))) {
      // Offset from UTC: +hh:mm, +hhmm or +hh.
      const int signo = c == '-' ? -1 : 1;
      std::int64_t h = 0, mi = 0;
      int dig = 0;
      ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9' && dig < 4) {
        (dig < 2 ? h : mi) = (dig < 2 ? h : mi) * 10 + (s[i] - '0');
        ++dig;
        ++i;
        if (dig == 2 && i < s.size() && s[i] == ':') ++i;
      }
      if ((dig != 2 && dig != 4) || i != s.size() || h > 14 || mi > 59) return std::nullopt;
      // "+05:30" yields h = 5, mi = 30, so desfase is 19800 and is subtracted to get UTC.
      desfase = signo * (h * 3600 + mi * 60);
      if (con_zona != nullptr) *con_zona = true;
      break;
    }
    if (c == ' ' || c == '-' || c == '/' || c == ':' || c == '.' || c == 'T' || c == 't' ||
        c == '_') {
      ++i;
      continue;
    }
    return std::nullopt;
  }
  // A date alone, a date with hh:mm, or a date with seconds.
  if (k != 3 && k != 5 && k != 6) return std::nullopt;
  std::int64_t anio = 0, mes = 0, dia = 0;
  int ancho_anio = 0;
  switch (formato) {
    case TFormatoFecha::ISO:
    case TFormatoFecha::Auto:
      anio = g[0], mes = g[1], dia = g[2], ancho_anio = ancho[0];
      break;
    case TFormatoFecha::DiaMesAnio:
      dia = g[0], mes = g[1], anio = g[2], ancho_anio = ancho[2];
      break;
    case TFormatoFecha::MesDiaAnio:
      mes = g[0], dia = g[1], anio = g[2], ancho_anio = ancho[2];
      break;
  }
  // A two-digit year could be any century: refused rather than guessed.
  if (ancho_anio != 4 || anio < 1900 || anio > 2200) return std::nullopt;
  if (!FechaValida(static_cast<int>(anio), static_cast<int>(mes), static_cast<int>(dia)))
    return std::nullopt;
  if (meridiano != 0) {
    // 12:10 AM is ten past midnight, 12:10 PM ten past noon.
    if (k < 5 || g[3] < 1 || g[3] > 12) return std::nullopt;
    // 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13.
    g[3] = g[3] % 12 + (meridiano == 2 ? 12 : 0);
  }
  // Hour 24 passes only as 24:00:00, and a second of 60 is let through.
  if (g[3] > 24 || g[4] > 59 || g[5] > 60 || (g[3] == 24 && (g[4] != 0 || g[5] != 0)))
    return std::nullopt;
  const auto dias = static_cast<std::int64_t>(std::llround(
      CodificarFecha(static_cast<int>(anio), static_cast<int>(mes), static_cast<int>(dia))));
  // The fraction is rounded to the nearest second, so ".5" adds one.
  return dias * kDia + g[3] * 3600 + g[4] * 60 + g[5] + std::llround(fraccion) - desfase;
}
