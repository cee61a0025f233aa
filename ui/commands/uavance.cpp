/*
 * Turns progress lines into a share of a date range that only ever rises, and into an estimate of
 * the time left. LeerFechaHoraGeneral reads the instant at a line's start using the short-date
 * pattern and separators of the given settings. TAvance::Linea passes that instant to Instante,
 * which maps it onto [desde_, hasta_]. Fijar then clamps the result and keeps it only when it
 * rises, stamping the clock time of each rise. Porcentaje, SegundosRestantes, Restante and Barra
 * derive their results from that fraction and from the time between inicio_ and the last rise.
 */
#include "uavance.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "numtext.h"

namespace {

bool Digito(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The order of day, month and year in a short date pattern ("dd/mm/yyyy" gives "dmy").
std::string OrdenFecha(const std::string& patron) {
  std::string orden;
  for (const char c : patron) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the first of each letter counts, so "yyyy-MM-dd" gives "ymd"; a pattern lacking one of
    // the three yields a shorter string, which the reader rejects.
    if ((l == 'd' || l == 'm' || l == 'y') && orden.find(l) == std::string::npos) orden += l;
  }
  return orden;
}

// Reads the digits at `i`, at most `maximo` of them; false when there are none.
bool LeerNumero(const std::string& s, std::size_t& i, int maximo, int& valor) {
  valor = 0;
  int n = 0;
  // Stops at the first non-digit or after maximo digits, leaving i on the next character: with
  // maximo 2, "123" gives 12 and i at 2.
  while (i < s.size() && Digito(s[i]) && n < maximo) {
    valor = valor * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  return n > 0;
}

}  // namespace

std::optional<TFechaHora> LeerFechaHoraGeneral(const std::string& linea, const TFormatos& f) {
  const std::string orden = OrdenFecha(f.formato_fecha_corta);
  if (orden.size() != 3) return std::nullopt;
  int partes[3] = {0, 0, 0};
  int cifras_anio = 0;
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      // Each part after the first must be preceded by the settings' own date separator, not any
      // other punctuation.
      if (i >= linea.size() || linea[i] != f.separador_fecha) return std::nullopt;
      ++i;
    }
    const std::size_t antes = i;
    if (!LeerNumero(linea, i, orden[static_cast<std::size_t>(k)] == 'y' ? 4 : 2, partes[k])) {
      return std::nullopt;
    }
    // The digits actually read decide the century below: "24" counts 2 and "2024" counts 4.
    if (orden[static_cast<std::size_t>(k)] == 'y') cifras_anio = static_cast<int>(i - antes);
  }
  int dia = 0, mes = 0, anio = 0;
  for (int k = 0; k < 3; ++k) {
    const char c = orden[static_cast<std::size_t>(k)];
    (c == 'd' ? dia : c == 'm' ? mes : anio) = partes[k];
  }
  // Two digits or fewer pivot at 50: 49 becomes 2049, 50 becomes 1950, and a lone 7 becomes 2007.
  if (cifras_anio <= 2) anio += anio < 50 ? 2000 : 1900;
  if (!FechaValida(anio, mes, dia)) return std::nullopt;
  TFechaHora t = CodificarFecha(anio, mes, dia);
  // The time, when the line goes on with one: hours, minutes and optional seconds.
  if (i < linea.size() && linea[i] == ' ') {
    std::size_t j = i + 1;
    int h = 0, n = 0, s = 0;
    // The time counts only when hours, the hour separator and minutes are all there; seconds stay
    // 0 when absent.
    if (LeerNumero(linea, j, 2, h) && j < linea.size() && linea[j] == f.separador_hora &&
        LeerNumero(linea, ++j, 2, n)) {
      if (j < linea.size() && linea[j] == f.separador_hora) (void)LeerNumero(linea, ++j, 2, s);
      // An out-of-range time such as 25:10 keeps the date at midnight instead of failing the line.
      if (h < 24 && n < 60 && s < 60) t += CodificarHora(h, n, s);
    }
  }
  return t;
}

std::string DuracionATexto(double segundos) {
  // Negative input and NaN both give 0; the rest rounds to whole seconds.
  const auto total = static_cast<std::int64_t>(std::llround(std::max(0.0, segundos)));
  if (total < 60) return IntATexto(total) + " s";
  if (total < 3600) {
    const std::string s = IntATexto(total % 60);
    // Seconds are padded to two digits: 125 s gives "2 min 05 s".
    return IntATexto(total / 60) + " min " + (s.size() < 2 ? "0" : "") + s + " s";
  }
  // From an hour on, the seconds round to whole minutes: 3629 s gives 60 minutes, "1 h 00 min",
  // and 3630 s gives "1 h 01 min".
  const std::int64_t minutos = (total + 30) / 60;
  const std::string m = IntATexto(minutos % 60);
  return IntATexto(minutos / 60) + " h " + (m.size() < 2 ? "0" : "") + m + " min";
}

TAvance::TAvance(TFechaHora desde, TFechaHora hasta, TReloj::time_point inicio)
    : desde_(desde), hasta_(hasta), inicio_(inicio), ultima_(inicio) {}

bool TAvance::Linea(const std::string& linea, TReloj::time_point ahora) {
  // A cheap test before parsing, since a sample line starts with a digit.
  if (linea.empty() || !Digito(linea.front())) return false;
  const std::optional<TFechaHora> t = LeerFechaHoraGeneral(linea, FormatosActuales());
  // Only instants of the range count: a line that merely starts with a number is not a sample.
  if (!t || *t < desde_ - 1 || *t > hasta_ + 1) return false;
  const double antes = fraccion_;
  Instante(*t, ahora);
  // True only when Fijar raised the fraction; an earlier or equal instant leaves it as it was.
  return fraccion_ != antes;
}

void TAvance::Instante(TFechaHora t, TReloj::time_point ahora) {
  const double span = hasta_ - desde_;
  // An empty or inverted range counts as done at once; for the range 0..10, t = 2.5 gives 0.25.
  Fijar(span > 0 ? (t - desde_) / span : 1.0, ahora);
}

void TAvance::Fijar(double fraccion, TReloj::time_point ahora) {
  if (!(fraccion >= 0)) fraccion = 0;  // NaN too
  fraccion = std::min(fraccion, 1.0);
  // ultima_ marks the last rise, so the estimate measures elapsed time up to the last progress,
  // not up to now.
  if (fraccion > fraccion_) {
    fraccion_ = fraccion;
    ultima_ = ahora;
  }
}

int TAvance::Porcentaje() const {
  // Truncation keeps 0.999 at 99, so 100 shows only at a fraction of exactly 1.
  return std::clamp(static_cast<int>(std::floor(fraccion_ * 100)), 0, 100);
}

std::optional<double> TAvance::SegundosRestantes() const {
  if (fraccion_ <= 0) return std::nullopt;
  const double transcurrido = std::chrono::duration<double>(ultima_ - inicio_).count();
  // Elapsed time scaled by the share still to do: 40 s at 0.25 gives 40 / 0.25 × 0.75 = 120 s.
  return transcurrido / fraccion_ * (1 - fraccion_);
}

std::string TAvance::Restante() const {
  const std::optional<double> s = SegundosRestantes();
  if (!s) return {};
  return "quedan " + DuracionATexto(*s);
}

std::string TAvance::Barra(int ancho) const {
  ancho = std::max(ancho, 1);
  // Cells truncate: a fraction of 0.5 over 12 cells gives 6 '#'.
  const int llenos = std::clamp(static_cast<int>(fraccion_ * ancho), 0, ancho);
  std::string r = "[";
  r.append(static_cast<std::size_t>(llenos), '#');
  r.append(static_cast<std::size_t>(ancho - llenos), '.');
  r += "] " + IntATexto(Porcentaje()) + " %";
  if (const std::string q = Restante(); !q.empty()) r += ", " + q;
  return r;
}
