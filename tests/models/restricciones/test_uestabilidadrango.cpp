#include <gtest/gtest.h>

#include <cmath>

#include "uestabilidadrango.h"

namespace {

// Periods in folds k mod 2 whose estimator e errs by `error(fold, e)` MWh.
template <class F>
TResultadoBacktest ConErrores(int periodos, F error) {
  TResultadoBacktest r;
  r.periodos.resize(static_cast<std::size_t>(periodos));
  for (std::size_t k = 0; k < r.periodos.size(); ++k) {
    r.periodos[k].verdad = 1;
    for (int e = 0; e < kNumEstimadores; ++e) {
      r.periodos[k].energia[static_cast<std::size_t>(e)] = 1 + error(static_cast<int>(k % 2), e);
    }
  }
  return r;
}

TEST(EstabilidadDelRango, LaCorrelacionYLosPuestosSiguenElOrdenDeCadaPliegue) {
  const int n = kNumEstimadores;
  // The same order in both folds, and the opposite one.
  const TEstabilidadRango igual =
      EstabilidadDelRango(ConErrores(4, [](int, int e) { return 0.01 * e; }), 2);
  EXPECT_DOUBLE_EQ(igual.spearman, 1);
  EXPECT_EQ(igual.mejor[0], 1);
  EXPECT_EQ(igual.peor[0], 1);
  const TEstabilidadRango opuesto = EstabilidadDelRango(
      ConErrores(4, [n](int f, int e) { return 0.01 * (f == 0 ? e : n - 1 - e); }), 2);
  EXPECT_NEAR(opuesto.spearman, -1, 1e-12);
  EXPECT_EQ(opuesto.mejor[0], 1);
  EXPECT_EQ(opuesto.peor[0], n);
  // Equal errors keep the estimators' own order: the same places, not a reshuffle.
  const TEstabilidadRango empate =
      EstabilidadDelRango(ConErrores(4, [](int, int) { return 0.5; }), 2);
  EXPECT_DOUBLE_EQ(empate.spearman, 1);
}

TEST(EstabilidadDelRango, SinDosPlieguesNoHayCorrelacionYUnEstimadorQueNoCorrioNoTienePuesto) {
  TResultadoBacktest uno = ConErrores(1, [](int, int e) { return 0.01 * e; });
  EXPECT_TRUE(std::isnan(EstabilidadDelRango(uno, 5).spearman));
  TResultadoBacktest r = ConErrores(6, [](int, int e) { return 0.01 * e; });
  r.metricas[0].disponible = false;
  const TEstabilidadRango x = EstabilidadDelRango(r, 3);
  EXPECT_EQ(x.mejor[0], 0);
  EXPECT_EQ(x.peor[0], 0);
  EXPECT_EQ(x.mejor[1], 1);
  EXPECT_DOUBLE_EQ(x.spearman, 1);
}

}  // namespace
