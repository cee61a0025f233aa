/*
 * Writes and reads zone-less ISO-8601 instants through the date codec of fechas.h. Reading checks
 * each part at a fixed position, so only texts of exactly 10, 16 or 19 characters can pass.
 */
#include "uinstantes.h"

#include <cstdio>

namespace {

// Reads exactly `n` digits at `pos`; nothing when any is not a digit.
std::optional<int> Digitos(std::string_view s, std::size_t pos, std::size_t n) {
  // Bounds are checked first, so a short text gives nothing instead of reading past its end.
  if (pos + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

std::string InstanteISO(TFechaHora t) {
  const TFechaHoraPartes p = DecodificarFechaHora(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.anio, p.mes, p.dia, p.hora,
                p.minuto, p.segundo);
  return buf;
}

std::optional<TFechaHora> LeerInstanteISO(std::string_view s) {
  const auto a = Digitos(s, 0, 4), m = Digitos(s, 5, 2), d = Digitos(s, 8, 2);
  // Reading s[4] and s[7] is within bounds, because the day's digits at 8 proved at least 10
  // characters.
  if (!a || !m || !d || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (!FechaValida(*a, *m, *d)) return std::nullopt;
  TFechaHoraPartes p;
  p.anio = *a;
  p.mes = *m;
  p.dia = *d;
  if (s.size() > 10) {
    if (s[10] != 'T' && s[10] != ' ') return std::nullopt;
    const auto h = Digitos(s, 11, 2), n = Digitos(s, 14, 2);
    if (!h || !n || s[13] != ':' || *h > 23 || *n > 59) return std::nullopt;
    p.hora = *h;
    p.minuto = *n;
    std::size_t fin = 16;
    if (s.size() > 16) {
      const auto seg = Digitos(s, 17, 2);
      if (s[16] != ':' || !seg || *seg > 59) return std::nullopt;
      p.segundo = *seg;
      fin = 19;
    }
    // Any other length refuses, so a zone or fraction after the time is not read: "…T10:00:00.5"
    // has 21 characters, not 19.
    if (s.size() != fin) return std::nullopt;
  }
  return CodificarFechaHora(p);
}
