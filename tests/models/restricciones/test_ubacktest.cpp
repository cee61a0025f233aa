#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "errores.h"
#include "fechas.h"
#include "uapilado.h"
#include "ubacktest.h"
#include "uestimacionrestricciones.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The farm's power at a speed: a cubic rise from 3 m/s to PAut (10 MW) at 12 m/s.
double Curva(double v) {
  if (v < 3) return 0;
  if (v >= 12) return 10;
  return 10 * std::pow((v - 3) / 9, 3);
}

// n samples of a wind swinging slowly between 3 and 15 m/s and a farm giving exactly its curve.
TMuestrasParque Serie(int n) {
  TMuestrasParque m;
  m.PAut = 10;
  m.t0 = CodificarFecha(2015, 1, 1);
  m.dt = 1.0 / 144;
  m.Dimensionar(n);
  for (int i = 0; i < n; ++i) {
    m.v[U(i)] = 9 + 6 * std::sin(i / 40.0) * std::cos(i / 170.0);
    m.dir[U(i)] = std::fmod(i * 0.7, 360.0);
    m.P[U(i)] = Curva(m.v[U(i)]);
  }
  return m;
}

// A real restriction the back-test never saw: samples 5000..5039 held at a set-point of 4 MW.
void RestriccionReal(TMuestrasParque& m) {
  for (int i = 5000; i < 5040; ++i) {
    m.cgm[U(i)] = 4;
    m.restringida[U(i)] = 1;
    m.P[U(i)] = std::min(m.P[U(i)], 4.0);
  }
}

TEST(ColocarPeriodos, ReglasDeColocacion) {
  TMuestrasParque m = Serie(6000);
  // Gaps and a real restriction the periods must keep clear of.
  for (int i = 1000; i < 1010; ++i) m.valida[U(i)] = 0;
  for (int i = 3000; i < 3100; ++i) m.restringida[U(i)] = 1;
  TOpcionesBacktest o;
  o.K = 25;
  o.semilla = 7;
  const auto p = ColocarPeriodos(m, o);
  ASSERT_EQ(p.size(), 25u);
  for (std::size_t k = 0; k < p.size(); ++k) {
    SCOPED_TRACE(k);
    const TTramo t = p[k].t;
    EXPECT_GE(t.b - t.a, o.largo_min);
    EXPECT_LE(t.b - t.a, o.largo_max);
    EXPECT_GE(p[k].consigna, 0.2 * m.PAut);
    EXPECT_LE(p[k].consigna, 0.8 * m.PAut);
    for (int i = t.a - o.holgura; i < t.b + o.holgura; ++i) ASSERT_TRUE(m.Libre(i)) << i;
    if (k > 0) {
      EXPECT_GE(t.a - p[k - 1].t.b, o.holgura);
    }
  }
  // The seed fixes the draw.
  const auto q = ColocarPeriodos(m, o);
  for (std::size_t k = 0; k < p.size(); ++k) {
    EXPECT_EQ(q[k].t.a, p[k].t.a);
    EXPECT_EQ(q[k].consigna, p[k].consigna);
  }
  o.semilla = 8;
  EXPECT_NE(ColocarPeriodos(m, o)[0].t.a, p[0].t.a);
}

TEST(ColocarPeriodos, SoloDentroDeLaVentana) {
  const TMuestrasParque m = Serie(6000);
  TOpcionesBacktest o;
  o.K = 10;
  // The periods stay inside the window; their free margins may reach past it.
  o.ventana_desde = 2000;
  o.ventana_hasta = 2900;
  const auto p = ColocarPeriodos(m, o);
  ASSERT_FALSE(p.empty());
  for (const TPeriodoSintetico& x : p) {
    EXPECT_GE(x.t.a, 2000);
    EXPECT_LE(x.t.b, 2900);
  }
  // A window at the series' ends keeps the margins inside the series; one shorter than the
  // shortest period holds none.
  o.ventana_desde = 0;
  o.ventana_hasta = 120;
  for (const TPeriodoSintetico& x : ColocarPeriodos(m, o)) EXPECT_GE(x.t.a, o.holgura);
  o.ventana_desde = 3000;
  o.ventana_hasta = 3005;
  EXPECT_TRUE(ColocarPeriodos(m, o).empty());
  // The whole series as the window draws the same periods as no window.
  TOpcionesBacktest todo;
  todo.K = 10;
  TOpcionesBacktest igual = todo;
  igual.ventana_hasta = m.n();
  const auto a = ColocarPeriodos(m, todo), b = ColocarPeriodos(m, igual);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].t.a, b[k].t.a);
}

TEST(ColocarPeriodos, SinLugarOConsignasAltas) {
  TOpcionesBacktest o;
  o.K = 50;
  // No room for 50 periods with their margins in 1000 samples: as many as fit.
  const auto pocos = ColocarPeriodos(Serie(1000), o);
  EXPECT_GT(pocos.size(), 0u);
  EXPECT_LT(pocos.size(), 50u);
  EXPECT_TRUE(ColocarPeriodos(Serie(70), o).empty());
  // A K far beyond the room stops once nothing fits, with the periods a smaller one draws.
  o.K = 1000;
  const auto lleno = ColocarPeriodos(Serie(1000), o);
  o.K = 100'000'000;
  const auto enorme = ColocarPeriodos(Serie(1000), o);
  ASSERT_EQ(enorme.size(), lleno.size());
  for (std::size_t k = 0; k < lleno.size(); ++k) {
    EXPECT_EQ(enorme[k].t.a, lleno[k].t.a);
    EXPECT_EQ(enorme[k].consigna, lleno[k].consigna);
  }
  o.K = 50;
  // A small farm: set-points stay below PAut - 0.5 MW, where a restriction counts.
  TMuestrasParque m = Serie(3000);
  m.PAut = 1.5;
  o.consigna_min = 0.7;
  o.consigna_max = 0.8;
  for (const auto& x : ColocarPeriodos(m, o)) EXPECT_LT(x.consigna, 1.0);
  // A farm of 0.51 MW or less has no set-point that counts as a restriction: none is drawn (a
  // negative one would clip the power below zero).
  m.PAut = 0.4;
  EXPECT_THAT([&] { (void)ColocarPeriodos(m, o); },
              ThrowsMessage<Excepcion>(StrEq("Con una potencia autorizada de 0.4 MW no hay "
                                             "consignas de restricción (por debajo de PAut - "
                                             "0.5 MW) que probar")));
}

TEST(ColocarPeriodos, OpcionesNoValidas) {
  const TMuestrasParque m = Serie(500);
  struct Caso {
    int largo_min, largo_max;
    double cmin, cmax;
    const char* mensaje;
  };
  const std::vector<Caso> casos = {
      {0, 72, 0.2, 0.8, "Largos de periodo no válidos: 0 a 72 muestras"},
      {10, 9, 0.2, 0.8, "Largos de periodo no válidos: 10 a 9 muestras"},
      {6, 72, 0, 0.8, "Consignas no válidas: 0 a 0.8 p.u."},
      {6, 72, 0.5, 1.2, "Consignas no válidas: 0.5 a 1.2 p.u."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    TOpcionesBacktest o;
    o.largo_min = c.largo_min;
    o.largo_max = c.largo_max;
    o.consigna_min = c.cmin;
    o.consigna_max = c.cmax;
    EXPECT_THAT([&] { (void)ColocarPeriodos(m, o); }, ThrowsMessage<Excepcion>(StrEq(c.mensaje)));
  }
}

// Placed like the real restrictions: the real period's length and set-point, and starts where the
// farm runs as it did before it; without real periods, where it runs high.
TEST(ColocarPeriodos, ComoLasRestriccionesReales) {
  TMuestrasParque m = Serie(12000);
  RestriccionReal(m);
  TOpcionesBacktest o;
  o.K = 12;
  o.semilla = 3;
  const auto antes = [&](int a) { return (m.P[U(a - 3)] + m.P[U(a - 2)] + m.P[U(a - 1)]) / 3; };
  const auto p = ColocarPeriodosComoReales(m, o);
  ASSERT_EQ(p.size(), 12u);
  for (const TPeriodoSintetico& x : p) {
    SCOPED_TRACE(x.t.a);
    EXPECT_EQ(x.t.b - x.t.a, 40);
    EXPECT_EQ(x.consigna, 4);
    EXPECT_EQ(x.plantilla, 5000);
    EXPECT_NEAR(antes(x.t.a), antes(5000), 0.1 * m.PAut);
    for (int i = x.t.a - o.holgura; i < x.t.b + o.holgura; ++i) ASSERT_TRUE(m.Libre(i)) << i;
  }
  o.como_reales = true;
  EXPECT_EQ(PeriodosDelBacktest(m, o).size(), p.size());
  const TMuestrasParque sin_reales = Serie(12000);
  for (const TPeriodoSintetico& x : ColocarPeriodosComoReales(sin_reales, o)) {
    const NReal P0 =
        (sin_reales.P[U(x.t.a - 3)] + sin_reales.P[U(x.t.a - 2)] + sin_reales.P[U(x.t.a - 1)]) / 3;
    // A high start's power, give or take the matching tolerance (10 % of PAut).
    EXPECT_GE(P0, 0.4 * m.PAut - 1e-9);
    EXPECT_LT(x.consigna, P0);
    EXPECT_EQ(x.plantilla, -1);
  }
}

TEST(Recortar, PotenciaRecortadaYVerdad) {
  TMuestrasParque m = Serie(10);
  m.P = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<TPeriodoSintetico> p = {{{2, 8}, 4.0}};
  const TMuestrasParque r = Recortar(m, p);
  const std::vector<double> P = {1, 2, 3, 4, 4, 4, 4, 4, 9, 10};
  EXPECT_EQ(r.P, P);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(r.restringida[U(i)] != 0, i >= 2 && i < 8) << i;
    EXPECT_EQ(r.cgm[U(i)], i >= 2 && i < 8 ? 4.0 : 10.0) << i;
  }
  // Sample 2 (3 MW) is below the band of the set-point: neither followed nor lost; sample 3 sits
  // at it with nothing lost; the rest lose what the clipping took.
  EXPECT_EQ(PotenciaVerdadera(m, r, {2, 8}), (std::vector<double>{0, 0, 1, 2, 3, 4}));
}

TEST(Bandas, CuantilesYEscala) {
  EXPECT_DOUBLE_EQ(Cuantil({3, 1, 2, 4}, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(Cuantil({3, 1, 2, 4}, 0.1), 1.3);
  EXPECT_DOUBLE_EQ(Cuantil({5}, 0.9), 5);
  EXPECT_EQ(EscalaError(0, 3, 10), 0);
  EXPECT_DOUBLE_EQ(EscalaError(6, 2, 10), 0.3 + 0.25 * 2);
  // Estimate 2 MWh, scale 1: errors -1..1 give 1.2, 2 and 2.8; a band never goes below 0.
  const TBanda b = BandaDe(2, 1, {-1, -0.5, 0, 0.5, 1});
  EXPECT_DOUBLE_EQ(b.p10, 1.2);
  EXPECT_DOUBLE_EQ(b.p50, 2);
  EXPECT_DOUBLE_EQ(b.p90, 2.8);
  EXPECT_DOUBLE_EQ(BandaDe(0.1, 1, {-1, 0, 1}).p10, 0);
  const TBanda nada = BandaDe(0, 0, {-1, 1});
  EXPECT_EQ(nada.p10, 0);
  EXPECT_EQ(nada.p90, 0);
}

// ---------------------------------------------------------------------------------------------
// The whole trial on a farm whose truth is known.

class Backtest : public testing::Test {
 protected:
  Backtest() {
    o_.K = 30;
    o_.semilla = 3;
  }
  // The combined model of a farm that gives exactly its curve, recording what it was given.
  TCombinadoDe Perfecto() {
    return [this](const TMuestrasParque& rec, const std::vector<TPeriodoSintetico>& p) {
      recortada_ = rec;
      periodos_ = p;
      std::vector<NReal> r(U(rec.n()));
      for (int i = 0; i < rec.n(); ++i) r[U(i)] = Curva(rec.v[U(i)]);
      return r;
    };
  }
  TOpcionesBacktest o_;
  TMuestrasParque recortada_;
  std::vector<TPeriodoSintetico> periodos_;
};

TEST_F(Backtest, ModeloPerfectoSinError) {
  const TMuestrasParque m = Serie(8000);
  const TResultadoBacktest r = EjecutarBacktest(m, o_, Perfecto());
  ASSERT_EQ(r.periodos.size(), 30u);
  // The model saw the clipped samples with the periods restricted.
  ASSERT_EQ(periodos_.size(), 30u);
  for (const auto& p : periodos_) {
    for (int i = p.t.a; i < p.t.b; ++i) {
      ASSERT_TRUE(recortada_.restringida[U(i)]);
      ASSERT_LE(recortada_.P[U(i)], p.consigna);
    }
  }
  const auto& x = [&](int e) { return r.metricas[static_cast<std::size_t>(e)]; };
  EXPECT_GT(x(PosicionEstimador("combinado")).verdad, 1);
  for (const int e : {PosicionEstimador("combinado"), PosicionEstimador("combinado_corregido"),
                      kEstimadorAjuste24h}) {
    SCOPED_TRACE(NombreEstimador(e));
    EXPECT_NEAR(x(e).error_total_pct, 0, 1e-4);
    EXPECT_NEAR(x(e).mae_periodo, 0, 1e-6);
    EXPECT_NEAR(x(e).mae_hora, 0, 1e-6);
    EXPECT_EQ(x(e).reclamada_cero, 0);
  }
  // The measured curve of noise-free samples is the curve but for its bin averaging.
  EXPECT_NEAR(x(kEstimadorBinada).error_total_pct, 0, 3);
  EXPECT_EQ(r.recomendado, PosicionEstimador("combinado"));
  // Per-hour figures add up to the periods'.
  double h = 0, p = 0;
  for (const auto& f : r.horas) h += f.verdad;
  for (const auto& f : r.periodos) p += f.verdad;
  EXPECT_NEAR(h, p, 1e-9);
}

TEST_F(Backtest, NadaDeLoQueElRecorteQuitaLlegaALasEstimaciones) {
  // Whatever the farm gave above the set-point in the periods of one fold changes their truth and
  // nothing of theirs: the adjusted ensemble's scale of a period comes from the other folds.
  const TMuestrasParque m = Serie(8000);
  const TResultadoBacktest a = EjecutarBacktest(m, o_, Perfecto());
  TMuestrasParque otra = m;
  const std::size_t pliegues = U(o_.pliegues);
  for (std::size_t k = 0; k < a.periodos.size(); k += pliegues) {
    const auto& f = a.periodos[k];
    for (int i = f.p.t.a; i < f.p.t.b; ++i) {
      if (otra.P[U(i)] > f.p.consigna)
        otra.P[U(i)] = f.p.consigna + 2 * (otra.P[U(i)] - f.p.consigna);
    }
  }
  const TResultadoBacktest b =
      EjecutarBacktest(otra, o_, [](const TMuestrasParque& rec, const auto&) {
        // A combined model learnt from the clipped samples only.
        std::vector<NReal> r(U(rec.n()));
        for (int i = 0; i < rec.n(); ++i) r[U(i)] = rec.Referencia(i) ? rec.P[U(i)] : 5.0;
        return r;
      });
  const TResultadoBacktest c = EjecutarBacktest(m, o_, [](const TMuestrasParque& rec, const auto&) {
    std::vector<NReal> r(U(rec.n()));
    for (int i = 0; i < rec.n(); ++i) r[U(i)] = rec.Referencia(i) ? rec.P[U(i)] : 5.0;
    return r;
  });
  ASSERT_EQ(b.periodos.size(), c.periodos.size());
  bool verdad_distinta = false;
  const auto ajustado = static_cast<std::size_t>(kEstimadorConjuntoAjustado);
  const auto apilado = static_cast<std::size_t>(kEstimadorApilado);
  for (std::size_t k = 0; k < b.periodos.size(); ++k) {
    auto eb = b.periodos[k].energia, ec = c.periodos[k].energia;
    // The adjusted ensemble's and the stacked estimator's are fitted on the periods of the other
    // folds; only fold 0's own come from unchanged periods alone.
    if (k % pliegues != 0) eb[ajustado] = ec[ajustado] = eb[apilado] = ec[apilado] = 0;
    EXPECT_EQ(eb, ec) << k;
    verdad_distinta = verdad_distinta || b.periodos[k].verdad != c.periodos[k].verdad;
  }
  EXPECT_TRUE(verdad_distinta);
}

TEST_F(Backtest, UnaEjecucionRealUsaLosPesosApiladosDelBacktest) {
  TMuestrasParque m = Serie(8000);
  TResultadoBacktest bt = EjecutarBacktest(m, o_, nullptr);
  RestriccionReal(m);
  bt.pesos_apilado.assign(U(kNumEstimadores), 0.0);
  bt.pesos_apilado[static_cast<std::size_t>(PosicionEstimador("binada_persistente"))] = 2;
  const TEstimacionRestricciones r = EstimarRestricciones(m, {}, bt, o_);
  ASSERT_EQ(r.periodos.size(), 1u);
  const auto& e = r.periodos[0].energia;
  EXPECT_GT(e[static_cast<std::size_t>(PosicionEstimador("binada_persistente"))], 0.1);
  EXPECT_NEAR(e[static_cast<std::size_t>(kEstimadorApilado)],
              2 * e[static_cast<std::size_t>(PosicionEstimador("binada_persistente"))], 1e-9);
}

// A recommended estimator that needs the combined model, in a run without it: the binned curve
// stands in, its band from its own errors, and the back-test's choice is kept to be told.
TEST_F(Backtest, SinModeloCombinadoLaCurvaBinadaSustituyeAlRecomendado) {
  TMuestrasParque m = Serie(8000);
  TResultadoBacktest bt = EjecutarBacktest(m, o_, nullptr);
  RestriccionReal(m);
  const TEstimacionRestricciones propio = EstimarRestricciones(m, {}, bt, o_);
  EXPECT_EQ(propio.recomendado, bt.recomendado);
  EXPECT_EQ(propio.recomendado_backtest, bt.recomendado);
  bt.recomendado = PosicionEstimador("combinado_corregido");
  const TEstimacionRestricciones r = EstimarRestricciones(m, {}, bt, o_);
  EXPECT_EQ(r.recomendado, kEstimadorBinada);
  EXPECT_EQ(r.recomendado_backtest, PosicionEstimador("combinado_corregido"));
  ASSERT_EQ(r.periodos.size(), 1u);
  EXPECT_LE(r.periodos[0].banda.p10, r.periodos[0].banda.p90);
}

// A restriction under way when the run's window opens is one of the run's periods from the window's
// first sample: the estimators count it from there too, not leave it out.
TEST_F(Backtest, UnPeriodoEmpezadoAntesDeLaVentanaCuentaDesdeElla) {
  TMuestrasParque m = Serie(8000);
  const TResultadoBacktest bt = EjecutarBacktest(m, o_, nullptr);
  RestriccionReal(m);
  const auto binada = static_cast<std::size_t>(kEstimadorBinada);
  const TEstimacionRestricciones todo = EstimarRestricciones(m, {}, bt, o_);
  ASSERT_EQ(todo.periodos.size(), 1u);
  const TEstimacionRestricciones r =
      EstimarRestricciones(m, {}, bt, o_, m.Instante(5010), m.Instante(7000));
  ASSERT_EQ(r.periodos.size(), 1u);
  EXPECT_NEAR(r.periodos[0].inicio, m.Instante(5010), 1e-9);
  EXPECT_NEAR(r.periodos[0].fin, m.Instante(5040), 1e-9);
  int siguiendo = 0;
  for (int i = 5010; i < 5040; ++i) siguiendo += SigueConsigna(m, i) ? 1 : 0;
  EXPECT_EQ(r.periodos[0].siguiendo, siguiendo);
  ASSERT_GT(siguiendo, 0);
  EXPECT_GT(r.periodos[0].energia[binada], 0);
  EXPECT_LT(r.periodos[0].energia[binada], todo.periodos[0].energia[binada]);
  // A window that opens as it ends, or closes before it starts, leaves it out; one that closes at
  // its first sample takes it whole, as a run's search does.
  EXPECT_TRUE(
      EstimarRestricciones(m, {}, bt, o_, m.Instante(5040), m.Instante(7000)).periodos.empty());
  EXPECT_TRUE(
      EstimarRestricciones(m, {}, bt, o_, m.Instante(0), m.Instante(4999)).periodos.empty());
  const TEstimacionRestricciones hasta =
      EstimarRestricciones(m, {}, bt, o_, m.Instante(0), m.Instante(5000));
  ASSERT_EQ(hasta.periodos.size(), 1u);
  EXPECT_EQ(hasta.periodos[0].energia[binada], todo.periodos[0].energia[binada]);
}

TEST_F(Backtest, SinModeloCombinado) {
  const TResultadoBacktest r = EjecutarBacktest(Serie(8000), o_, nullptr);
  ASSERT_EQ(r.pesos_apilado.size(), U(kNumEstimadores));
  for (int e = 0; e < kNumEstimadores; ++e) {
    if (UsaCombinado(e)) {
      EXPECT_EQ(r.pesos_apilado[U(e)], 0) << e;
    }
  }
  for (int e = 0; e < kNumEstimadores; ++e) {
    SCOPED_TRACE(NombreEstimador(e));
    EXPECT_EQ(r.metricas[U(e)].disponible, !UsaCombinado(e));
  }
  EXPECT_FALSE(UsaCombinado(r.recomendado));
}

}  // namespace

namespace {

// Periods whose truth one column gives exactly, the others biased or noisy.
struct TPeriodosApilado {
  std::vector<std::vector<NReal>> x;
  std::vector<NReal> verdad;
};
TPeriodosApilado PeriodosApilado(int n) {
  TPeriodosApilado p;
  for (int k = 0; k < n; ++k) {
    const NReal v = 0.5 + 3 * std::fabs(std::sin(1.7 * k)) + (k % 7 == 0 ? 0 : 0.2);
    const NReal ruido = 0.6 * std::sin(5.3 * k + 1);
    p.verdad.push_back(v);
    p.x.push_back({1.2 * v + 0.5, v + ruido, v, 0.7 * v + 0.4 - 0.5 * ruido});
  }
  return p;
}

NReal ErrorMedio(const TPeriodosApilado& p, const std::vector<NReal>& w) {
  NReal s = 0;
  for (std::size_t k = 0; k < p.x.size(); ++k) {
    NReal e = 0;
    for (std::size_t j = 0; j < w.size(); ++j) e += w[j] * p.x[k][j];
    s += std::fabs(e - p.verdad[k]);
  }
  return s / static_cast<NReal>(p.x.size());
}

}  // namespace

TEST(AjustarPesosApilados, ElEstimadorExactoSeLlevaElPeso) {
  const TPeriodosApilado p = PeriodosApilado(80);
  const std::vector<NReal> previos(4, 0.25);
  // A light pull: the exact column leads and the error falls well below the plain mean's.
  const std::vector<NReal> w = AjustarPesosApilados(p.x, p.verdad, previos, 0.001);
  ASSERT_EQ(w.size(), 4u);
  for (const NReal y : w) EXPECT_GE(y, 0);
  EXPECT_EQ(std::max_element(w.begin(), w.end()) - w.begin(), 2);
  EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1, 0.1);
  EXPECT_LT(ErrorMedio(p, w), 0.7 * ErrorMedio(p, previos));
  // The stronger the pull, the closer to the plain mean; without any, nearly exact.
  const std::vector<NReal> fuerte = AjustarPesosApilados(p.x, p.verdad, previos, 100);
  for (const NReal y : fuerte) EXPECT_NEAR(y, 0.25, 0.05);
  EXPECT_GT(AjustarPesosApilados(p.x, p.verdad, previos, 0)[2], 0.95);
}

TEST(AjustarPesosApilados, CasosDegenerados) {
  TPeriodosApilado p = PeriodosApilado(30);
  const std::vector<NReal> previos{0.1, 0.2, 0.3, 0.4};
  // No periods: the given weights.
  EXPECT_EQ(AjustarPesosApilados({}, {}, previos), previos);
  // A column unknown in one period takes no weight, even the exact one.
  p.x[4][2] = std::numeric_limits<NReal>::quiet_NaN();
  const std::vector<NReal> w = AjustarPesosApilados(p.x, p.verdad, previos);
  EXPECT_EQ(w[2], 0);
  for (const NReal y : w) EXPECT_TRUE(std::isfinite(y) && y >= 0);
  // All columns 0: nothing to learn from, the given weights stay.
  const std::vector<std::vector<NReal>> ceros(30, std::vector<NReal>(4, 0.0));
  EXPECT_EQ(AjustarPesosApilados(ceros, p.verdad, previos), previos);
}
