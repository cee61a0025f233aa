#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fechas.h"
#include "models/ayuda_calibrador.h"
#include "numtext.h"
#include "ucalcrestriccionesoperativas.h"
#include "ucurvasaeros.h"
#include "uestimadores.h"
#include "ugaussiana.h"
#include "uparques_modelocombinado.h"
#include "useriestemporales.h"

namespace fs = std::filesystem;

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// n free samples of a 10 MW farm at the standard density, wind from the north, power 5 MW.
TMuestrasParque Muestras(int n) {
  TMuestrasParque m;
  m.PAut = 10;
  m.t0 = CodificarFecha(2015, 3, 5);
  m.dt = 1.0 / 144;
  m.Dimensionar(n);
  for (int i = 0; i < n; ++i) {
    m.v[U(i)] = 8;
    m.P[U(i)] = 5;
  }
  return m;
}

// ---------------------------------------------------------------------------------------------
// Local correction.

TEST(CorregirLocalmente, LadosDelPeriodo) {
  // Reference 6 MW everywhere; measured 5 before the period (residual 1) and 3 after it
  // (residual 3); period of 3 samples at 10..12.
  struct Caso {
    const char* nombre;
    bool antes, despues;
    std::vector<double> esperado;
  };
  const std::vector<Caso> casos = {
      {"ambos lados, lineal", true, true, {6 - 1.5, 6 - 2.0, 6 - 2.5}},
      {"solo antes", true, false, {5, 5, 5}},
      {"solo despues", false, true, {3, 3, 3}},
      {"ninguno", false, false, {6, 6, 6}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TMuestrasParque m = Muestras(20);
    const std::vector<NReal> ref(20, 6.0);
    for (int i = 0; i < 20; ++i) m.P[U(i)] = i < 10 ? 5 : 3;
    // A missing side: its samples invalid.
    for (int i = 0; i < 10; ++i) m.valida[U(i)] = c.antes;
    for (int i = 13; i < 20; ++i) m.valida[U(i)] = c.despues;
    TCorreccionLocal k;
    k.n = 3;
    const auto est = CorregirLocalmente(m, ref, {10, 13}, k);
    ASSERT_EQ(est.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(est[j], c.esperado[j], 1e-12) << j;
  }
}

TEST(CorregirLocalmente, LaParteDeLosBordesSegunLaProfundidad) {
  // Reference 6 MW, measured 5 on both sides (residual 1): the correction applies the edges'
  // share at each sample's depth inside the period, linear between the measured depths.
  TMuestrasParque m = Muestras(240);
  const std::vector<NReal> ref(240, 6.0);
  for (int i = 100; i < 140; ++i) m.restringida[U(i)] = 1;
  TCorreccionLocal c;
  c.contraccion = {0, 0.5, 1, 1};
  const auto est = CorregirLocalmente(m, ref, {100, 140}, c);
  struct TCaso {
    int i;
    NReal esperado;
  };
  for (const TCaso x : {TCaso{100, 6}, {105, 5.75}, {108, 5.5}, {119, 5}, {139, 6}, {131, 5.5}}) {
    SCOPED_TRACE(x.i);
    EXPECT_NEAR(est[U(x.i - 100)], x.esperado, 1e-12);
  }
}

TEST(CorregirLocalmente, SoloMuestrasLibresYEnMarcha) {
  // Residual 1 on the free running samples; restricted, stopped and invalid neighbours carry
  // absurd residuals that must not count, and the estimate stays within 0..PAut.
  TMuestrasParque m = Muestras(40);
  std::vector<NReal> ref(40, 6.0);
  for (int i = 0; i < 40; ++i) m.P[U(i)] = 5;
  m.restringida[19] = 1;
  m.P[19] = 0.5;
  m.P[18] = 0;  // stopped at 8 m/s
  m.valida[17] = 0;
  m.P[17] = -50;
  m.restringida[23] = 1;
  m.P[23] = 1;
  TCorreccionLocal k;
  k.n = 3;
  k.mediana = false;
  auto est = CorregirLocalmente(m, ref, {20, 23}, k);
  for (const NReal x : est) EXPECT_DOUBLE_EQ(x, 5);
  // With every neighbour restricted there is nothing to correct with.
  for (int i = 0; i < 40; ++i) m.restringida[U(i)] = 1;
  est = CorregirLocalmente(m, ref, {20, 23}, k);
  for (const NReal x : est) EXPECT_DOUBLE_EQ(x, 6);
  // Cut to 0..PAut.
  ref.assign(40, 6.0);
  ref[20] = 20;
  ref[21] = 0.5;
  est = CorregirLocalmente(Muestras(40), ref, {20, 23}, k);
  EXPECT_DOUBLE_EQ(est[0], 10);
  EXPECT_DOUBLE_EQ(est[1], 0);
  EXPECT_DOUBLE_EQ(est[2], 5);
}

TEST(CorregirLocalmente, LaMedianaResisteUnaRafaga) {
  TMuestrasParque m = Muestras(20);
  const std::vector<NReal> ref(20, 6.0);
  m.P[9] = 9.5;  // one gust right before the period
  TCorreccionLocal k;
  k.n = 3;
  k.mediana = true;
  for (const NReal x : CorregirLocalmente(m, ref, {10, 12}, k)) EXPECT_DOUBLE_EQ(x, 5);
  k.mediana = false;
  // Mean before: (1 + 1 - 3.5) / 3 = -0.5, after 1; weights 1/3 and 2/3.
  const auto est = CorregirLocalmente(m, ref, {10, 12}, k);
  EXPECT_NEAR(est[0], 6 - (2.0 / 3 * -0.5 + 1.0 / 3 * 1), 1e-12);
  EXPECT_NEAR(est[1], 6 - (1.0 / 3 * -0.5 + 2.0 / 3 * 1), 1e-12);
}

// ---------------------------------------------------------------------------------------------
// Binned curve.

TEST(CurvaBinada, MediasPorBinNormalizadasPorDensidad) {
  TMuestrasParque m = Muestras(6);
  // Two samples in bin 8.0 (7.75..8.25) and two in bin 9.0, at the standard density; one at a
  // density whose normalised speed falls in bin 9.0 too; one invalid.
  const double v[] = {7.9, 8.1, 8.9, 9.1, 8.0, 8.0};
  const double P[] = {4, 6, 7, 9, 8, 100};
  for (int i = 0; i < 6; ++i) {
    m.v[U(i)] = v[i];
    m.P[U(i)] = P[i];
  }
  m.rho[4] = DensidadEstandar * std::pow(9.0 / 8.0, 3);
  m.valida[5] = 0;
  const auto c = TCurvaBinada::Ajustar(m, std::vector<char>(6, 1), 1, 2);
  ASSERT_EQ(c.Puntos(0).size(), 2u);
  EXPECT_NEAR(c.Puntos(0)[0].first, 8.0, 1e-12);
  EXPECT_NEAR(c.Puntos(0)[0].second, 5.0, 1e-12);
  EXPECT_NEAR(c.Puntos(0)[1].first, (8.9 + 9.1 + 9.0) / 3, 1e-12);
  EXPECT_NEAR(c.Puntos(0)[1].second, 8.0, 1e-12);
  // Linear between bin means, flat outside, cut to PAut.
  EXPECT_NEAR(c.Potencia(8.5, DensidadEstandar, 0), 5 + 3 * 0.5, 1e-12);
  EXPECT_NEAR(c.Potencia(3, DensidadEstandar, 0), 5, 1e-12);
  EXPECT_NEAR(c.Potencia(20, DensidadEstandar, 0), 8, 1e-12);
  // The density moves the sample along the curve.
  EXPECT_NEAR(c.Potencia(8, m.rho[4], 0), 8, 1e-12);
}

TEST(CurvaBinada, SectoresYSuRespaldo) {
  // North sector well sampled at 2 MW, south at 6 MW; the east sector has one sample and borrows
  // the all-direction bin.
  TMuestrasParque m = Muestras(9);
  for (int i = 0; i < 9; ++i) {
    m.dir[U(i)] = i < 4 ? 5 : (i < 8 ? 180 : 90);
    m.P[U(i)] = i < 4 ? 2 : (i < 8 ? 6 : 100);
  }
  const auto c = TCurvaBinada::Ajustar(m, std::vector<char>(9, 1), 12, 3);
  EXPECT_DOUBLE_EQ(c.Potencia(8, DensidadEstandar, 355), 2);
  EXPECT_DOUBLE_EQ(c.Potencia(8, DensidadEstandar, 175), 6);
  EXPECT_DOUBLE_EQ(c.Potencia(8, DensidadEstandar, 90), 10);  // (8 + 24 + 100) / 9, cut to PAut
  m.P[8] = 4;
  EXPECT_DOUBLE_EQ(
      TCurvaBinada::Ajustar(m, std::vector<char>(9, 1), 12, 3).Potencia(8, DensidadEstandar, 90),
      36.0 / 9);
}

TEST(CurvaBinada, NingunaMuestraRestringidaNiParadaEntra) {
  // The same curve whatever the restricted and stopped samples hold.
  TMuestrasParque m = Muestras(200);
  for (int i = 0; i < 200; ++i) {
    m.v[U(i)] = 4 + 0.05 * i;
    m.P[U(i)] = 0.1 * m.v[U(i)];
    m.dir[U(i)] = 3.7 * i;
  }
  const auto libre = TCurvaBinada::Ajustar(m, std::vector<char>(200, 1), 12);
  TMuestrasParque r = m;
  for (int i = 50; i < 90; ++i) {
    r.restringida[U(i)] = 1;
    r.P[U(i)] = 9.9;
  }
  r.P[120] = 0;  // stopped
  std::vector<char> sin(200, 1);
  for (int i = 50; i < 90; ++i) sin[U(i)] = 0;
  sin[120] = 0;
  const auto a = TCurvaBinada::Ajustar(r, std::vector<char>(200, 1), 12);
  const auto b = TCurvaBinada::Ajustar(m, sin, 12);
  for (int s = 0; s <= 12; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(a.Puntos(s), b.Puntos(s));
  }
  EXPECT_NE(a.Puntos(0), libre.Puntos(0));
}

// ---------------------------------------------------------------------------------------------
// Energy not supplied per sample.

TEST(PotenciaNoSuministrada, SoloSiguiendoLaConsignaYHastaPAut) {
  // PAut 10: threshold 9.5 MW, band 0.3 MW.
  struct Caso {
    const char* nombre;
    double cgm, P, est, esperado;
  };
  const std::vector<Caso> casos = {
      {"sigue la consigna", 4, 4, 6, 2},
      {"dentro de la banda", 4, 3.75, 6, 2.25},
      {"en el borde de la banda", 4, 4 + 0.03 * 10, 6, 0},
      {"estimacion por debajo", 4, 4, 3, 0},
      {"estimacion sobre PAut", 4, 4, 12, 6},
      {"consigna en el umbral", 9.5, 9.5, 10, 0},
      {"consigna que falta", -1, -1, 6, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TMuestrasParque m = Muestras(1);
    m.cgm[0] = c.cgm;
    m.P[0] = c.P;
    EXPECT_NEAR(PotenciaNoSuministrada(m, {c.est}, {0, 1})[0], c.esperado, 1e-12);
  }
  // The 24-hour method rounds to single precision.
  TMuestrasParque m = Muestras(1);
  m.cgm[0] = 4;
  m.P[0] = 4;
  EXPECT_EQ(PotenciaNoSuministrada(m, {4.1}, {0, 1}, true)[0],
            static_cast<double>(static_cast<float>(4.1 - 4)));
}

TEST(Dispersion, PerdidaEsperadaSobreLaConsigna) {
  // Residuals -1, 0, +1 (no local correction) at level 5..6 MW.
  TMuestrasParque m = Muestras(3);
  std::vector<NReal> ref(3, 5.5);
  m.P = {4.5, 5.5, 6.5};
  const auto d = TDispersion::Ajustar(m, ref, 1, 0);
  // Reaching 5: outcomes 5.5 and 6.5, loss over P = 5 is their mean less 5.
  EXPECT_NEAR(d.PerdidaEsperada(5.5, 5, 5), 1.0, 1e-12);
  // Every outcome reaches 4: plain mean 5.5, less P.
  EXPECT_NEAR(d.PerdidaEsperada(5.5, 4, 4), 1.5, 1e-12);
  // None reaches 7: the plain difference.
  EXPECT_NEAR(d.PerdidaEsperada(5.5, 7, 7), 0, 1e-12);
  // Samples more than the tolerance below the set-point ran free: no loss.
  TMuestrasParque s = Muestras(2);
  s.cgm = {5, 5};
  s.P = {5, 4.8};
  const auto r = PotenciaNoSuministradaEsperada(s, {5.5, 5.5}, {0, 2}, d, 0.01);
  EXPECT_NEAR(r[0], 1.0, 1e-12);
  EXPECT_EQ(r[1], 0);
}

// ---------------------------------------------------------------------------------------------
// Persistence of the residual.

TEST(Persistencia, RecuperaLaCovarianzaDeUnaDeriva) {
  // Residual = AR(1) drift of rate 0.95 and variance 0.5 plus white noise of variance 0.25,
  // seeded: the fit finds the rate, the drift's share and the noise.
  TMuestrasParque m = Muestras(60000);
  std::mt19937_64 g(7);
  std::normal_distribution<double> z(0, 1);
  const std::vector<NReal> ref(60000, 5.0);
  double deriva = 0;
  for (int i = 0; i < m.n(); ++i) {
    deriva = 0.95 * deriva + std::sqrt(0.5 * (1 - 0.95 * 0.95)) * z(g);
    m.P[U(i)] = 5 + deriva + 0.5 * z(g);
  }
  const TPersistencia p = TPersistencia::Ajustar(m, ref);
  EXPECT_NEAR(p.Covarianza(0), 0.75, 0.05);
  EXPECT_NEAR(p.Covarianza(1), 0.5 * 0.95, 0.05);
  EXPECT_NEAR(p.Covarianza(20), 0.5 * std::pow(0.95, 20), 0.05);
  EXPECT_NEAR(p.Media(), 0, 0.05);
}

TEST(Persistencia, NingunaMuestraRestringidaNiParadaEntra) {
  // The same fit whatever the restricted and stopped samples hold as with them left out.
  TMuestrasParque m = Muestras(3000);
  std::vector<NReal> ref(3000);
  for (int i = 0; i < m.n(); ++i) {
    ref[U(i)] = 5;
    m.P[U(i)] = 5 + std::sin(0.05 * i) + 0.3 * std::sin(1.7 * i);
  }
  TMuestrasParque r = m, sin = m;
  for (int i = 500; i < 900; ++i) {
    r.restringida[U(i)] = 1;
    r.P[U(i)] = 9.9;
    sin.valida[U(i)] = 0;
  }
  r.P[1200] = 0;  // stopped in a wind of 8 m/s
  sin.valida[1200] = 0;
  const TPersistencia a = TPersistencia::Ajustar(r, ref), b = TPersistencia::Ajustar(sin, ref);
  EXPECT_EQ(a.Media(), b.Media());
  for (const int k : {0, 1, 5, 40}) EXPECT_EQ(a.Covarianza(k), b.Covarianza(k)) << k;
}

TEST(PredecirLocalmente, KrigingDeLosBordes) {
  // Reference 6 MW; covariance 0.5 0.9^k (noise 0.5 more at lag 0), mean residual 0.1; period
  // at 10..11 of 20 samples.
  const TPersistencia q = TPersistencia::De(10, 0.1, 1.0, 0.5, 0.9);
  const std::vector<NReal> ref(20, 6.0);
  const auto c = [](int k) { return 0.5 * std::pow(0.9, k); };
  {
    SCOPED_TRACE("sin lecturas: la media");
    TMuestrasParque m = Muestras(20);
    for (int i = 0; i < 20; ++i) m.valida[U(i)] = 0;
    const TPrediccionLocal p = PredecirLocalmente(m, ref, {10, 12}, q, 1, 36);
    EXPECT_NEAR(p.potencia[0], 6.1, 1e-12);
    EXPECT_NEAR(p.varianza[1], 1.0, 1e-12);
  }
  {
    SCOPED_TRACE("una lectura antes");
    TMuestrasParque m = Muestras(20);
    for (int i = 10; i < 20; ++i) m.valida[U(i)] = 0;
    m.P[9] = 6.5;  // residual 0.5, 0.4 over the mean
    const TPrediccionLocal p = PredecirLocalmente(m, ref, {10, 12}, q, 1, 36);
    for (int k = 0; k < 2; ++k) {
      const double w = c(k + 1) / 1.0;
      EXPECT_NEAR(p.potencia[U(k)], 6 + 0.1 + w * 0.4, 1e-9);
      EXPECT_NEAR(p.varianza[U(k)], 1.0 - w * c(k + 1), 1e-9);
    }
  }
  {
    SCOPED_TRACE("lecturas iguales a ambos lados: simetrica");
    TMuestrasParque m = Muestras(20);
    for (int i = 0; i < 20; ++i) m.P[U(i)] = 6.4;
    const TPrediccionLocal p = PredecirLocalmente(m, ref, {8, 12}, q, 3, 36);
    EXPECT_NEAR(p.potencia[0], p.potencia[3], 1e-9);
    EXPECT_NEAR(p.potencia[1], p.potencia[2], 1e-9);
    // The middle, furthest from both edges, keeps less of their residual.
    EXPECT_LT(p.potencia[1], p.potencia[0]);
    EXPECT_GT(p.potencia[1], 6.1);
  }
}

TEST(PotenciaNoSuministradaPrediccion, ExcesoEsperadoSobreLaConsigna) {
  // PAut 10, set-point 4: samples below it ran free; at it, the mean of min(X, 10) over X >= 4
  // for X normal, checked against a plain quadrature.
  const auto cuadratura = [](double mu, double s, double sp, double pa) {
    double num = 0, den = 0;
    const double h = 1e-4;
    for (double x = sp; x < mu + 12 * s; x += h) {
      const double f = std::exp(-0.5 * (x - mu) * (x - mu) / (s * s));
      num += std::min(x, pa) * f;
      den += f;
    }
    return num / den;
  };
  struct Caso {
    const char* nombre;
    double P, mu, var, esperado;
  };
  const std::vector<Caso> casos = {
      {"por debajo de la consigna: 0", 3.9, 6, 1, 0},
      {"sin varianza: la prediccion", 4, 6, 0, 2},
      {"sin varianza, prediccion bajo la consigna: 0", 4, 3, 0, 0},
      {"con varianza", 4, 5, 1, cuadratura(5, 1, 4, 10) - 4},
      {"prediccion bajo la consigna", 4, 3, 0.25, cuadratura(3, 0.5, 4, 10) - 4},
      {"cerca de PAut", 4, 9.8, 0.49, cuadratura(9.8, 0.7, 4, 10) - 4},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TMuestrasParque m = Muestras(1);
    m.cgm[0] = 4;
    m.P[0] = c.P;
    const std::vector<NReal> r =
        PotenciaNoSuministradaPrediccion(m, {{c.mu}, {c.var}}, {0, 1}, 0.0);
    EXPECT_NEAR(r[0], c.esperado, 1e-3);
  }
  // An unknown prediction where the farm follows the set-point is unknown loss.
  TMuestrasParque m = Muestras(1);
  m.cgm[0] = 4;
  m.P[0] = 4;
  EXPECT_TRUE(std::isnan(PotenciaNoSuministradaPrediccion(
      m, {{std::numeric_limits<NReal>::quiet_NaN()}, {1}}, {0, 1}, 0.0)[0]));
}

TEST(Conjunto, MediaDeSusMiembrosYNadaBajoLaConsigna) {
  // A farm with a curve and some noise; a period at 100..109 held at 3 MW, where one sample sits
  // within the tracking band but below the set-point.
  TMuestrasParque m = Muestras(300);
  for (int i = 0; i < m.n(); ++i) {
    m.v[U(i)] = 6 + 3 * std::sin(0.02 * i);
    m.dir[U(i)] = 10.0 * i;
    m.P[U(i)] = 0.6 * m.v[U(i)] + 0.2 * std::sin(0.7 * i);
  }
  const TTramo t{100, 110};
  for (int i = t.a; i < t.b; ++i) {
    m.cgm[U(i)] = 3;
    m.restringida[U(i)] = 1;
    m.P[U(i)] = i == 104 ? 2.9 : 3;
  }
  TCorreccionLocal c;
  c.factor_conjunto = 1.25;
  const TReferencias r = PrepararReferencias(m, {}, 12, c);
  const auto p = EstimarPeriodo(m, r, t, c);
  const auto x = [&](int e, int i) { return p[static_cast<std::size_t>(e)][U(i - t.a)]; };
  for (int i = t.a; i < t.b; ++i) {
    SCOPED_TRACE(i);
    double suma = 0;
    for (const int e :
         {kEstimadorBinadaCorregida, PosicionEstimador("sectores_corregida"),
          PosicionEstimador("binada_censurada"), PosicionEstimador("sectores_censurada"),
          PosicionEstimador("binada_persistente"), PosicionEstimador("sectores_persistente"),
          PosicionEstimador("binada_condicional"), PosicionEstimador("sectores_condicional")}) {
      suma += x(e, i);
    }
    const double esperado = i == 104 ? 0 : suma / 8;
    EXPECT_NEAR(x(kEstimadorConjunto, i), esperado, 1e-12);
    EXPECT_NEAR(x(kEstimadorConjuntoAjustado, i), 1.25 * esperado, 1e-12);
    if (i != 104) {
      EXPECT_GT(x(kEstimadorConjunto, i), 0);
    }
  }
  // Below the set-point by more than the tracking tolerance nothing was held back: neither the
  // corrected curves nor the persistence ones claim there.
  EXPECT_EQ(x(kEstimadorBinadaCorregida, 104), 0);
  EXPECT_EQ(x(PosicionEstimador("sectores_corregida"), 104), 0);
  EXPECT_EQ(x(PosicionEstimador("binada_persistente"), 104), 0);
  EXPECT_EQ(x(PosicionEstimador("binada_condicional"), 104), 0);
  // Without stacked weights the stacked estimate is the adjusted ensemble's.
  for (int i = t.a; i < t.b; ++i) {
    EXPECT_EQ(x(kEstimadorApilado, i), x(kEstimadorConjuntoAjustado, i)) << i;
  }

  // With them, their sum over the estimators where the farm is held down; where a weighted
  // estimator is unknown (the combined ones: no combined model here), the adjusted ensemble's.
  c.pesos_apilado.assign(U(kNumEstimadores), 0.0);
  c.pesos_apilado[static_cast<std::size_t>(kEstimadorBinadaCorregida)] = 2;
  c.pesos_apilado[static_cast<std::size_t>(PosicionEstimador("curva_local"))] = 0.5;
  c.pesos_apilado[static_cast<std::size_t>(kEstimadorBinada)] = -1;  // never below 0
  const auto q = EstimarPeriodo(m, r, t, c);
  const auto y = [&](int e, int i) { return q[static_cast<std::size_t>(e)][U(i - t.a)]; };
  for (int i = t.a; i < t.b; ++i) {
    const double esperado = i == 104 ? 0
                                     : 2 * y(kEstimadorBinadaCorregida, i) +
                                           0.5 * y(PosicionEstimador("curva_local"), i);
    EXPECT_NEAR(y(kEstimadorApilado, i), esperado, 1e-12) << i;
  }
  c.pesos_apilado[static_cast<std::size_t>(PosicionEstimador("combinado"))] = 1;
  const auto sin = EstimarPeriodo(m, r, t, c);
  EXPECT_EQ(sin[static_cast<std::size_t>(kEstimadorApilado)],
            sin[static_cast<std::size_t>(kEstimadorConjuntoAjustado)]);
}

TEST(RegistroEstimadores, NombresYPropiedadesEnSuOrden) {
  // The tables, the files and the stacked weights number the estimators this way, all derived from
  // the rows of the references and the corrections.
  struct Fila {
    const char* nombre;
    bool usa_combinado, miembro_del_conjunto;
  };
  const Fila filas[] = {
      {"ajuste_24h", true, false},
      {"combinado", true, false},
      {"curva_binada", false, false},
      {"curva_sectores", false, false},
      {"combinado_corregido", true, false},
      {"binada_corregida", false, true},
      {"sectores_corregida", false, true},
      {"combinado_esperado", true, false},
      {"binada_esperada", false, false},
      {"sectores_esperada", false, false},
      {"combinado_censurado", true, false},
      {"binada_censurada", false, true},
      {"sectores_censurada", false, true},
      {"combinado_persistente", true, false},
      {"binada_persistente", false, true},
      {"sectores_persistente", false, true},
      {"combinado_condicional", true, false},
      {"binada_condicional", false, true},
      {"sectores_condicional", false, true},
      {"curva_local", false, false},
      {"local_corregida", false, false},
      {"local_persistente", false, false},
      {"local_condicional", false, false},
      {"conjunto_binadas", false, false},
      {"conjunto_ajustado", false, false},
      {"apilado", false, false},
  };
  ASSERT_EQ(std::ssize(filas), kNumEstimadores);
  for (int e = 0; e < kNumEstimadores; ++e) {
    const Fila& f = filas[U(e)];
    SCOPED_TRACE(f.nombre);
    EXPECT_EQ(NombreEstimador(e), f.nombre);
    EXPECT_TRUE(SeLlama(e, f.nombre));
    EXPECT_EQ(UsaCombinado(e), f.usa_combinado);
    EXPECT_EQ(MiembroDelConjunto(e), f.miembro_del_conjunto);
  }
  EXPECT_EQ(NombreEstimador(-1), "?");
  EXPECT_EQ(NombreEstimador(kNumEstimadores), "?");
  // A corrected name matches by its pieces: root, separator and the ending of the root's gender.
  const int bc = kEstimadorBinadaCorregida;
  for (const char* otro : {"binada_corregido", "binada", "binada_", "binadacorregida",
                           "binada_corregidas", "curva_binada"}) {
    EXPECT_FALSE(SeLlama(bc, otro)) << otro;
  }
  // The estimators the code names by themselves.
  const std::pair<int, const char*> nombrados[] = {
      {kEstimadorAjuste24h, "ajuste_24h"},
      {kEstimadorBinada, "curva_binada"},
      {kEstimadorBinadaCorregida, "binada_corregida"},
      {kEstimadorConjunto, "conjunto_binadas"},
      {kEstimadorConjuntoAjustado, "conjunto_ajustado"},
      {kEstimadorApilado, "apilado"},
  };
  for (const auto& [e, nombre] : nombrados) EXPECT_EQ(NombreEstimador(e), nombre);
}

TEST(RegistroEstimadores, CadaEstimadorEsSuCorreccionSobreSuReferencia) {
  // A wobbling farm with a combined model 5 % above the binned curve, and a period held at 3 MW:
  // each estimator must pair its correction with its own reference's fitted pieces.
  TMuestrasParque m = Muestras(400);
  std::vector<double> combinado(U(m.n()));
  for (int i = 0; i < m.n(); ++i) {
    m.v[U(i)] = 6 + 3 * std::sin(0.02 * i);
    m.dir[U(i)] = 10.0 * i;
    m.P[U(i)] = 0.6 * m.v[U(i)] + 0.2 * std::sin(0.7 * i);
    combinado[U(i)] = 1.05 * 0.6 * m.v[U(i)] + 0.1 * std::cos(0.3 * i);
  }
  const TTramo t{150, 170};
  for (int i = t.a; i < t.b; ++i) {
    m.cgm[U(i)] = 3;
    m.restringida[U(i)] = 1;
    m.P[U(i)] = i == 155 ? 2.8 : 3;
  }
  const TCorreccionLocal c;
  const TReferencias r = PrepararReferencias(m, combinado, 12, c);
  const auto p = EstimarPeriodo(m, r, t, c);
  const TPiezasReferencia& com = r[kReferenciaCombinado];
  const TPiezasReferencia& bin = r[kReferenciaBinada];
  const TPiezasReferencia& sec = r[kReferenciaSectores];
  const TPiezasReferencia& loc = r[kReferenciaLocal];
  const auto corregida = [&](const std::vector<double>& ref, const std::array<double, 4>& k) {
    TCorreccionLocal ck = c;
    ck.contraccion = k;
    return CorregirLocalmente(m, ref, t, ck);
  };
  const auto tramo = [&](const std::vector<double>& ref) {
    return std::vector<double>(ref.begin() + t.a, ref.begin() + t.b);
  };
  const auto persistente = [&](const std::vector<double>& ref, const TPersistencia& q) {
    return PotenciaNoSuministradaPrediccion(
        m, PredecirLocalmente(m, ref, t, q, c.n_persistencia, c.alcance), t,
        c.tolerancia_persistencia);
  };
  const auto condicional = [&](const std::vector<double>& ref, const TPersistencia& q) {
    return PotenciaNoSuministradaCondicional(m, ref, t, q, c.n_persistencia, c.alcance,
                                             c.tolerancia_persistencia);
  };
  const std::vector<std::pair<int, std::vector<double>>> casos = {
      {kEstimadorAjuste24h,
       PotenciaNoSuministrada(m, EstimacionAjuste24h(m, combinado, t), t, true)},
      {PosicionEstimador("curva_sectores"), PotenciaNoSuministrada(m, tramo(sec.potencia), t)},
      {PosicionEstimador("combinado_esperado"),
       PotenciaNoSuministradaEsperada(m, corregida(combinado, com.contraccion), t, com.dispersion,
                                      c.tolerancia)},
      {PosicionEstimador("sectores_censurada"),
       PotenciaNoSuministradaCensurada(m, corregida(sec.potencia, sec.contraccion), t, sec.ruido,
                                       c.tolerancia)},
      {PosicionEstimador("binada_persistente"), persistente(bin.potencia, bin.persistencia)},
      {PosicionEstimador("local_persistente"), persistente(loc.potencia, loc.persistencia)},
      {PosicionEstimador("combinado_condicional"), condicional(combinado, com.persistencia)},
      {PosicionEstimador("local_condicional"), condicional(loc.potencia, loc.persistencia)},
  };
  for (const auto& [e, esperado] : casos) {
    SCOPED_TRACE(NombreEstimador(e));
    const std::vector<double>& x = p[static_cast<std::size_t>(e)];
    ASSERT_EQ(x.size(), esperado.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_TRUE(x[i] == esperado[i] || (std::isnan(x[i]) && std::isnan(esperado[i]))) << i;
    }
  }
  // The locally corrected local curve counts only the samples held at the set-point.
  const auto local = PotenciaNoSuministrada(m, corregida(loc.potencia, loc.contraccion), t);
  const std::vector<double>& x = p[static_cast<std::size_t>(PosicionEstimador("local_corregida"))];
  for (int i = t.a; i < t.b; ++i) {
    EXPECT_EQ(x[U(i - t.a)], RetenidaEnConsigna(m, i, c.tolerancia) ? local[U(i - t.a)] : 0) << i;
  }
  EXPECT_EQ(x[U(155 - t.a)], 0);
}

// ---------------------------------------------------------------------------------------------
// The 24-hour adjustment as the restriction pass computes it.

TEST(EstimacionAjuste24h, IgualALaPasadaDelModeloCombinado) {
  ayuda::CarpetasPrueba carpetas("estimadores_mc");
  std::shared_ptr<TParque_ModeloTeorico> mt = ayuda::ParqueGrueso(10, 20);
  const fs::path clp = carpetas.dir / "c8_calibrador.clp";
  ayuda::EscribirArchivo(clp, ayuda::TextoCalibrador(*mt, ayuda::TEmpiricoPrueba{}));
  std::ostringstream progreso;
  auto mc = TParque_ModeloCombinado::CrearDesdeCalibrador(clp.generic_string(), progreso);
  // 400 samples: varying wind, measured power 0.9 of the model's with a slow wobble, a gap in the
  // warm-up, an earlier restriction and the one processed (samples 300..329).
  const int n = 400;
  std::string t = "VERSION_FORMATO_SERIES 1\r\n9\r\n2015 3 5 0 0 0\r\n1/6\r\n" + IntATexto(n) +
                  "\r\n144\r\n.........\r\nVel Ang PE Temp Pre HumRel CGM fDisp Extra\r\n";
  for (int k = 0; k < n; ++k) {
    const double v = 7 + 1.5 * std::sin(k / 7.0), dir = 250 + 30 * std::sin(k / 11.0);
    double con = 0, sin = 0;
    mc->PotenciaMC(1e6, DensidadAire(15, 1013, 70), dir, v, con, sin);
    double P = sin * (0.9 + 0.05 * std::sin(k / 13.0));
    double cgm = 20;
    if ((k >= 300 && k < 330) || (k >= 200 && k < 210)) {
      cgm = 4;
      P = 4 + 0.1 * std::sin(k / 3.0);
    }
    t += IntATexto(k + 1);
    for (const double y : {v, dir, P, 15.0, 1013.0, 70.0, cgm, 1.0, 0.0}) {
      t += ' ';
      t += k == 150 ? std::string("-9999") : RealANotacionArchivo(y);
    }
    t += "\r\n";
  }
  const fs::path sas = carpetas.dir / "c8.sas";
  ayuda::EscribirArchivo(sas, t);

  TSeriesDeDatos series(sas.generic_string());
  const TMuestrasParque m = MuestrasDeSeries(*mc->modelo_teorico, series);
  std::vector<NReal> p_sin(U(n), std::numeric_limits<NReal>::quiet_NaN());
  for (int i = 0; i < n; ++i) {
    if (!m.valida[U(i)]) continue;
    double con = 0;
    mc->PotenciaMC(m.cgm[U(i)], m.rho[U(i)], m.dir[U(i)], m.v[U(i)], con, p_sin[U(i)]);
  }
  const TTramo tramo{300, 330};
  const auto perdida = PotenciaNoSuministrada(m, EstimacionAjuste24h(m, p_sin, tramo), tramo, true);
  NReal suma = 0;
  for (const NReal x : perdida) suma += x / 6;

  std::vector<TEntradaEnergia> lista;
  std::ostringstream eco;
  const TFechaHora inicio = m.Instante(300), fin = m.Instante(330);
  const NReal esperada =
      ProcesarPeriodoMC(*mc, sas.generic_string(), carpetas.dir.generic_string(), false, lista, 1,
                        inicio, fin, inicio - 1.0 / 6, fin + 1.0 / 6, eco);
  EXPECT_GT(esperada, 0);
  EXPECT_EQ(suma, esperada);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The estimate conditioned on every reading of the period.

TEST(PotenciaNoSuministradaCondicional, UnaMuestraCensuradaSinDerivaEsLaNormalTruncada) {
  // Reference 5 MW; a residual of mean 0.2 and spread 0.5 that does not persist, so the edges say
  // nothing: the loss of a sample held at 4 MW is the excess of the truncated normal over 4 MW.
  // A sample clearly below its set-point gave what the wind gave; a period whose samples all did
  // claims nothing.
  TMuestrasParque m = Muestras(5);
  const std::vector<NReal> ref(5, 5.0);
  const TPersistencia q = TPersistencia::De(10, 0.2, 0.25, 0, 0.5);
  for (int i = 1; i <= 3; ++i) {
    m.cgm[U(i)] = 4;
    m.restringida[U(i)] = 1;
  }
  m.P[1] = 3.9;
  m.P[2] = 4;
  m.P[3] = 3.9;
  const auto r = PotenciaNoSuministradaCondicional(m, ref, {1, 4}, q, 24, 36, 0.005);
  EXPECT_EQ(r[0], 0);
  EXPECT_NEAR(r[1], MediaTruncadaConTope(5.2, 0.5, 4, 10) - 4, 1e-6);
  EXPECT_EQ(r[2], 0);
  m.P[2] = 3.9;
  for (const NReal x : PotenciaNoSuministradaCondicional(m, ref, {1, 4}, q, 24, 36, 0.005)) {
    EXPECT_EQ(x, 0);
  }
  // Stopped by a set-point of zero in a wind it could run in: it lost all it could give.
  m.cgm[2] = 0;
  m.P[2] = 0;
  EXPECT_NEAR(PotenciaNoSuministradaCondicional(m, ref, {2, 3}, q, 24, 36, 0.005)[0],
              MediaTruncadaConTope(5.2, 0.5, 0, 10), 1e-6);
}

TEST(PotenciaNoSuministradaCondicional, DosMuestrasCensuradasJuntas) {
  // Two samples held at the reference, their residuals of spread 1 correlated 0.8 and no edge:
  // each one's expected excess is the bivariate normal's mean in the quadrant, higher than one
  // sample truncated alone (0.798) because each reading says the other is high too.
  TMuestrasParque m = Muestras(2);
  const std::vector<NReal> ref(2, 5.0);
  const TPersistencia q = TPersistencia::De(10, 0, 1, 0.8, 1);
  for (int i = 0; i < 2; ++i) {
    m.cgm[U(i)] = 5;
    m.restringida[U(i)] = 1;
  }
  const NReal rho = 0.8;
  const NReal esperado =
      0.5 * phi(0) * (1 + rho) / (0.25 + std::asin(rho) / (2 * std::numbers::pi));
  TOpcionesCondicional o;
  o.barridos = 4000;
  const auto r = PotenciaNoSuministradaCondicional(m, ref, {0, 2}, q, 24, 36, 0.005, o);
  EXPECT_NEAR(r[0], esperado, 0.02);
  EXPECT_NEAR(r[1], esperado, 0.02);
  // Without the partner the same sample is a normal truncated alone.
  EXPECT_NEAR(PotenciaNoSuministradaCondicional(m, ref, {0, 1}, q, 24, 36, 0.005, o)[0],
              phi(0) / 0.5, 0.02);
}

TEST(Gaussiana, InversaYMediaTruncada) {
  for (const NReal p : {1e-300, 1e-20, 1e-6, 0.02, 0.3, 0.5, 0.9, 1 - 1e-9}) {
    SCOPED_TRACE(p);
    EXPECT_NEAR(Phi(InversaNormal(p)) / p, 1, 1e-9);
  }
  EXPECT_NEAR(ColaNormal(InversaColaNormal(1e-200)) / 1e-200, 1, 1e-9);
  // The truncated mean against a sum over the density, far into the tail too.
  struct TCaso {
    NReal mu, s, piso, tope;
  };
  for (const TCaso c : {TCaso{0, 1, -1, 10}, {0, 1, 2, 2.5}, {3, 0.5, 1, 3.2}, {0, 1, 30, 40}}) {
    SCOPED_TRACE(c.piso);
    NReal num = 0, den = 0;
    const NReal h = c.s * 1e-4;
    for (NReal x = c.piso + h / 2; x < c.piso + 12 * c.s; x += h) {
      const NReal w = std::exp(
          -0.5 * (std::pow((x - c.mu) / c.s, 2) - std::pow(std::max(c.piso - c.mu, 0.0) / c.s, 2)));
      num += w * std::min(x, c.tope);
      den += w;
    }
    EXPECT_NEAR(MediaTruncadaConTope(c.mu, c.s, c.piso, c.tope), num / den, 1e-5);
  }
  // Draws by inversion stay above the floor.
  for (const NReal u : {1e-12, 0.5, 1 - 1e-12}) {
    EXPECT_GE(MuestraNormalTruncada(0, 1, 3, u), 3);
    EXPECT_GE(MuestraNormalTruncada(0, 1, 45, u), 45);
  }
}

// ---------------------------------------------------------------------------------------------
// The binned curve followed through the year.

TEST(CurvaLocal, SigueUnTramoLimitadoSinMuestrasRestringidas) {
  // One speed bin at 5 MW all year but for 400 samples derated to 4 MW: inside that stretch the
  // local curve reads the stretch, far from it the year; a restricted sample's power, or the
  // sample's own, never moves it.
  TMuestrasParque m = Muestras(3000);
  for (int i = 1000; i < 1400; ++i) m.P[U(i)] = 4;
  for (int i = 1180; i < 1190; ++i) {
    m.restringida[U(i)] = 1;
    m.P[U(i)] = 0.5;
  }
  const std::vector<double> p_binada = PrepararReferencias(m, {}, 1)[kReferenciaBinada].potencia;
  const auto local = CurvaLocal(m, p_binada, 30, 3);
  EXPECT_NEAR(local[1200], 4, 0.05);
  EXPECT_NEAR(local[2500], 5, 0.05);
  EXPECT_GT(p_binada[1200], 4.8);
  TMuestrasParque otra = m;
  for (int i = 1180; i < 1190; ++i) otra.P[U(i)] = 9;
  const auto local2 = CurvaLocal(otra, p_binada, 30, 3);
  EXPECT_EQ(local2[1200], local[1200]);
  EXPECT_EQ(local2[1185], local[1185]);
  otra = m;
  otra.P[1200] = 9.5;
  EXPECT_EQ(CurvaLocal(otra, p_binada, 30, 3)[1200], local[1200]);
}

TEST(CurvaLocal, UnTramoDerrateadoNoArrastraALosDiasDeAlLado) {
  // A day derated to 2 MW (the curve gives 5) beside a restricted period: undamped, the local
  // curve over the period is pulled towards the derated day; damped, it stays near the year's.
  // Inside the derated stretch the curve still reads it.
  TMuestrasParque m = Muestras(3000);
  for (int i = 1000; i < 1144; ++i) m.P[U(i)] = 2;
  for (int i = 1150; i < 1170; ++i) {
    m.restringida[U(i)] = 1;
    m.cgm[U(i)] = 2;
    m.P[U(i)] = 2;
  }
  const std::vector<double> p_binada = PrepararReferencias(m, {}, 1)[kReferenciaBinada].potencia;
  const auto derrateadas = MuestrasDerrateadas(m, p_binada);
  EXPECT_TRUE(derrateadas[1050]);
  EXPECT_FALSE(derrateadas[1160]);
  EXPECT_FALSE(derrateadas[2000]);
  const auto sin = CurvaLocal(m, p_binada, 30, 3, 1);
  const auto con = CurvaLocal(m, p_binada, 30, 3, 0.1);
  EXPECT_LT(sin[1160], 4.0);
  EXPECT_GT(con[1160], 4.5);
  EXPECT_LT(con[1100], 2.6);
  EXPECT_NEAR(con[1100], sin[1100], 1e-9);
  // A short dip (under an hour) is no derated stretch.
  TMuestrasParque corta = Muestras(3000);
  for (int i = 1000; i < 1004; ++i) corta.P[U(i)] = 2;
  EXPECT_FALSE(MuestrasDerrateadas(corta, p_binada)[1002]);
}

TEST(ContraccionBordes, LoQueLosBordesDicenDelInterior) {
  // A residual that drifts slowly holds from the edges inward (close to 1); one that changes
  // every sample does not (close to 0). Restricted samples, however wild, never enter.
  std::mt19937 g(7);
  std::uniform_real_distribution<NReal> u(-0.5, 0.5);
  std::vector<NReal> deriva(4000), ruido(4000);
  for (int i = 0; i < 4000; ++i) {
    deriva[U(i)] = std::sin(0.002 * i);
    ruido[U(i)] = u(g);
  }
  struct TCaso {
    const char* nombre;
    const std::vector<NReal>& residuo;
    NReal lo, hi;
  };
  for (const TCaso& c : {TCaso{"deriva", deriva, 0.9, 1.0}, TCaso{"ruido", ruido, 0.0, 0.1}}) {
    SCOPED_TRACE(c.nombre);
    TMuestrasParque m = Muestras(4000);
    const std::vector<NReal> ref(4000, 5.0);
    for (int i = 0; i < m.n(); ++i) m.P[U(i)] = 5 + c.residuo[U(i)];
    const NReal k = ContraccionBordes(m, ref, 12, 18);
    EXPECT_GE(k, c.lo);
    EXPECT_LE(k, c.hi);
    for (int i = 2000; i < 2100; ++i) {
      m.restringida[U(i)] = 1;
      m.P[U(i)] = 9;
    }
    TMuestrasParque sin_ellas = m;
    for (int i = 2000; i < 2100; ++i) sin_ellas.P[U(i)] = 0.5;
    EXPECT_EQ(ContraccionBordes(m, ref, 12, 18), ContraccionBordes(sin_ellas, ref, 12, 18));
  }
}
