/*
 * Small numeric and text helpers over the shared array types. The machine epsilon is measured once
 * during static initialization, and NearZero compares against it.
 */
#include "xmatdefs.h"

#include <cmath>
#include <limits>

namespace {

NReal CalcularMachEps() {
  // Halve until 1 + a, stored as a double, no longer differs from 1.
  volatile NReal a = 1.0;
  volatile NReal b = 0.0;
  int cnt = 0;
  do {
    a = a * 0.5;
    b = 1.0 + a;
    ++cnt;
  } while (b != 1.0 && cnt < 500000);
  // The loop ends one halving too far, so doubling returns the last a for which 1 + a still
  // differed from 1.
  return 2.0 * a;
}

}  // namespace

const NReal MachEps = CalcularMachEps();

bool NearZero(NReal x) { return MachEps > std::fabs(x); }

std::string NextTokenSep(std::string& texto, char separador) {
  const std::size_t n = texto.size();
  std::size_t desde = 0;
  while (desde < n && texto[desde] == separador) ++desde;
  std::size_t hasta = desde;
  while (hasta < n && texto[hasta] != separador) ++hasta;
  std::string token = texto.substr(desde, hasta - desde);
  // Erasing one past the token also drops its separator. For example, ",,ab,c" with ',' returns
  // "ab" and leaves "c".
  texto.erase(0, hasta < n ? hasta + 1 : n);
  return token;
}

NReal MinOf(const TDAofNReal& a) {
  NReal m = a.at(0);
  for (NReal x : a) {
    if (x < m) m = x;
  }
  return m;
}

NReal MaxOf(const TDAofNReal& a) {
  NReal m = a.at(0);
  for (NReal x : a) {
    if (x > m) m = x;
  }
  return m;
}

void SwapArrays(TDAofNReal& a, TDAofNReal& b) noexcept { a.swap(b); }

void ZeroFill(TDAofNReal& a) {
  for (NReal& x : a) x = 0.0;
}

void FillBooleans(TDAOfBoolean& a, bool valor) {
  for (auto&& x : a) x = valor;
}

NReal Nint(NReal x) { return std::nearbyint(x); }
NReal Frac(NReal x) { return x - std::trunc(x); }
