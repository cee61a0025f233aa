#include "uestimadores.h"

// A corrected curve counts only samples held at the set-point (not more than the tracking tolerance
// below it): a sample below it gave what the wind gave, and counting it claims energy in light-wind
// periods that lost none.
std::vector<NReal> EstimarCorregida(const TPeriodoEstimado& x) {
  std::vector<NReal> p = PotenciaNoSuministrada(x.m, x.corregida, x.t);
  for (int i = x.t.a; i < x.t.b; ++i) {
    if (!RetenidaEnConsigna(x.m, i, x.c.tolerancia)) p[static_cast<std::size_t>(i - x.t.a)] = 0;
  }
  return p;
}
