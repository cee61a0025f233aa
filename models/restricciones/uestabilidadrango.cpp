/*
 * Ranks the estimators separately on interleaved folds of a back-test's periods and measures how
 * far those rankings agree. EstabilidadDelRango builds one array of places per non-empty fold and
 * folds them into each estimator's best and worst place. It then hands the arrays to
 * CorrelacionMediaDeRangos, which averages Spearman's rho over every pair of folds.
 */
#include "uestabilidadrango.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace {
std::size_t U(int i) { return static_cast<std::size_t>(i); }
}  // namespace

TEstabilidadRango EstabilidadDelRango(const TResultadoBacktest& r, int pliegues) {
  TEstabilidadRango x;
  x.spearman = std::numeric_limits<NReal>::quiet_NaN();
  // With fewer than two folds there could be no pair to correlate. With more folds than periods,
  // the later folds are empty and skipped.
  pliegues = std::max(pliegues, 2);
  // Places per fold ([fold][estimator], 0 where it did not run).
  std::vector<std::array<int, kNumEstimadores>> rangos;
  for (int f = 0; f < pliegues; ++f) {
    std::array<NReal, kNumEstimadores> suma{};
    int n = 0;
    for (std::size_t k = U(f); k < r.periodos.size(); k += U(pliegues)) {
      const TFilaBacktest& p = r.periodos[k];
      // The errors are summed rather than averaged: every estimator in a fold shares the same n,
      // so the order is the one the mean would give.
      for (int e = 0; e < kNumEstimadores; ++e) suma[U(e)] += std::fabs(p.energia[U(e)] - p.verdad);
      ++n;
    }
    if (n == 0) continue;
    std::vector<std::pair<NReal, int>> orden;
    for (int e = 0; e < kNumEstimadores; ++e) {
      if (r.metricas[U(e)].disponible && std::isfinite(suma[U(e)]))
        orden.emplace_back(suma[U(e)], e);
    }
    // Ties keep the estimators' own order, so the same figures give the same places everywhere.
    std::stable_sort(orden.begin(), orden.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::array<int, kNumEstimadores> rango{};
    for (std::size_t k = 0; k < orden.size(); ++k)
      rango[U(orden[k].second)] = static_cast<int>(k) + 1;
    rangos.push_back(rango);
  }
  for (const auto& rango : rangos) {
    for (int e = 0; e < kNumEstimadores; ++e) {
      const int q = rango[U(e)];
      if (q == 0) continue;
      // 0 marks an unset place, so the first ranked place is taken as it is.
      x.mejor[U(e)] = x.mejor[U(e)] == 0 ? q : std::min(x.mejor[U(e)], q);
      x.peor[U(e)] = std::max(x.peor[U(e)], q);
    }
  }
  x.spearman = CorrelacionMediaDeRangos(rangos);
  return x;
}

NReal CorrelacionMediaDeRangos(const std::vector<std::array<int, kNumEstimadores>>& rangos) {
  NReal rho = 0;
  int pares = 0;
  for (std::size_t a = 0; a < rangos.size(); ++a) {
    for (std::size_t b = a + 1; b < rangos.size(); ++b) {
      NReal d2 = 0;
      int k = 0;
      for (int e = 0; e < kNumEstimadores; ++e) {
        const int p = rangos[a][U(e)], q = rangos[b][U(e)];
        if (p <= 0 || q <= 0) continue;
        d2 += static_cast<NReal>(p - q) * (p - q);
        ++k;
      }
      if (k < 2) continue;
      // Example: places (1,2,3) and (2,1,3) give d2 = 2 and k = 3, so rho = 1 - 12/24 = 0.5.
      rho += 1 - 6 * d2 / (static_cast<NReal>(k) * (static_cast<NReal>(k) * k - 1));
      ++pares;
    }
  }
  return pares > 0 ? rho / pares : std::numeric_limits<NReal>::quiet_NaN();
}
