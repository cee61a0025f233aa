// The consistency rules of the figure to quote, one constructed period each: which flag bites, and
// whether the recommendation falls back to the robust choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fechas.h"
#include "ubacktest.h"
#include "uestimacionrestricciones.h"
#include "uestimadores.h"

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// A cubic rise from 3 m/s to PAut (10 MW) at 12 m/s.
double Curva(double v) {
  if (v < 3) return 0;
  if (v >= 12) return 10;
  return 10 * std::pow((v - 3) / 9, 3);
}

constexpr int kA = 1000, kB = 1060;  // the restriction period

// 2000 samples of a wind swinging between 10.5 and 11.5 m/s (5.8 to 8.4 MW) and a farm giving its
// curve give or take a little; the period held at a set-point of 4 MW.
TMuestrasParque Base() {
  TMuestrasParque m;
  m.PAut = 10;
  m.t0 = CodificarFecha(2018, 6, 1);
  m.dt = 1.0 / 144;
  m.Dimensionar(2000);
  for (int i = 0; i < m.n(); ++i) {
    m.v[U(i)] = 11 + 0.5 * std::sin(i / 50.0);
    m.dir[U(i)] = 200;
    m.P[U(i)] = Curva(m.v[U(i)]) + 0.05 * std::sin(i / 7.0);
  }
  for (int i = kA; i < kB; ++i) {
    m.cgm[U(i)] = 4;
    m.restringida[U(i)] = 1;
    m.P[U(i)] = 4;
  }
  return m;
}

struct TCaso {
  const char* nombre;
  // Changes the base series (and may give a combined model).
  std::function<void(TMuestrasParque&, std::vector<NReal>&)> preparar;
  int contraste;         // the back-test's choice
  bool bandas_familias;  // the families get bands of no width
  NReal factor_calculo;
  int avisos_esperados;  // exactly these flags
  bool respaldo;         // the figure falls back to the robust choice
  // Back-test periods the figure's band needs (the base back-test has three): 0 asks for none.
  int min_contraste = 0;
};

TEST(ReglasDeConsistencia, CadaReglaYSuAviso) {
  const auto un_pelo_debajo = [](TMuestrasParque& m, std::vector<NReal>&) {
    // Imported per-turbine shares that sum a hair below the set-point.
    for (int i = kA; i < kB; ++i) m.P[U(i)] = 4 * 0.9995;
  };
  const TCaso casos[] = {
      {"en la consigna, sin avisos", [](TMuestrasParque&, std::vector<NReal>&) {},
       kEstimadorBinadaCorregida, false, 2, 0, false, 0},
      {"un pelo bajo la consigna pudiendo dar más: el persistente da 0", un_pelo_debajo,
       PosicionEstimador("binada_persistente"), false, 2, kAvisoCeroConMargen, true, 0},
      {"viento flojo bajo una consigna alta: nada perdido, nada que avisar",
       [](TMuestrasParque& m, std::vector<NReal>&) {
         for (int i = kA - 100; i < kB + 100; ++i) {
           m.v[U(i)] = 5;
           m.P[U(i)] = Curva(5) * (i % 2 ? 0.99 : 1.01);
         }
       },
       PosicionEstimador("binada_persistente"), false, 2, 0, false, 0},
      {"la banda del elegido no contiene lo retenido",
       [](TMuestrasParque& m, std::vector<NReal>&) {
         // The farm gave a megawatt less than its curve around the period: the corrected curves
         // hold back less than the plain one says.
         for (int i = kA - 60; i < kB + 60; ++i) {
           if (i < kA || i >= kB) m.P[U(i)] -= 1;
         }
       },
       kEstimadorBinada, false, 2, kAvisoBandaAmpliada, false, 0},
      {"familias que discrepan", un_pelo_debajo, kEstimadorBinadaCorregida, true, 2,
       kAvisoFamiliasDiscrepan, false, 0},
      {"lejos del cálculo de restricciones",
       [](TMuestrasParque& m, std::vector<NReal>& combinado) {
         combinado.assign(U(m.n()), 0.0);
         for (int i = 0; i < m.n(); ++i) {
           combinado[U(i)] = Curva(m.v[U(i)]) * (i >= kA && i < kB ? 3 : 1);
         }
       },
       kEstimadorBinada, false, 1.2, kAvisoLejosDelCalculo, true, 0},
      // Samples no figure can count: said, and no reason to leave the back-test's choice.
      {"un hueco dentro del periodo",
       [](TMuestrasParque& m, std::vector<NReal>&) {
         for (int i = kA + 20; i < kA + 40; ++i) m.valida[U(i)] = 0;
       },
       kEstimadorBinadaCorregida, false, 2, kAvisoSinDatos, false, 0},
      {"consigna desconocida dentro del periodo",
       [](TMuestrasParque& m, std::vector<NReal>&) {
         for (int i = kA + 20; i < kA + 40; ++i) m.cgm[U(i)] = -1;
       },
       PosicionEstimador("binada_persistente"), false, 2, kAvisoSinDatos, false, 0},
      {"todo el periodo sin datos",
       [](TMuestrasParque& m, std::vector<NReal>&) {
         for (int i = kA; i < kB; ++i) m.valida[U(i)] = 0;
       },
       kEstimadorBinadaCorregida, false, 2, kAvisoSinDatos, false, 0},
      // Stopped in a wind that turns it under a set-point of 4 MW: nothing lost, or all of it.
      {"parado con viento bajo la consigna",
       [](TMuestrasParque& m, std::vector<NReal>&) {
         for (int i = kA; i < kA + 30; ++i) m.P[U(i)] = 0;
       },
       kEstimadorBinadaCorregida, false, 2, kAvisoParadoEnConsigna, false, 0},
      {"un contraste de tres periodos", [](TMuestrasParque&, std::vector<NReal>&) {},
       kEstimadorBinadaCorregida, false, 2, kAvisoContrasteEscaso, false, 10},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TMuestrasParque m = Base();
    std::vector<NReal> combinado;
    c.preparar(m, combinado);
    TResultadoBacktest bt;
    bt.recomendado = static_cast<int>(c.contraste);
    bt.z[U(bt.recomendado)] = {-0.5, 0, 0.5};
    TReglasConsistencia reglas;
    reglas.factor_calculo = c.factor_calculo;
    reglas.min_contraste = c.min_contraste;
    if (c.bandas_familias) {
      for (const int e : reglas.familias) bt.z[static_cast<std::size_t>(e)] = {0};
    }
    const TOpcionesBacktest o;
    const TEstimacionRestricciones r =
        EstimarRestricciones(m, combinado, bt, o, -std::numeric_limits<NReal>::infinity(),
                             std::numeric_limits<NReal>::infinity(), reglas);
    ASSERT_EQ(r.periodos.size(), 1u);
    const TFilaEstimacion& f = r.periodos[0];
    EXPECT_EQ(NombresAvisos(r.avisos), NombresAvisos(c.avisos_esperados));
    EXPECT_EQ(f.sin_datos > 0, (c.avisos_esperados & kAvisoSinDatos) != 0) << f.sin_datos;
    EXPECT_EQ(r.respaldo, c.respaldo);
    EXPECT_EQ(r.recomendado_previo, static_cast<int>(c.contraste));
    EXPECT_EQ(r.recomendado,
              c.respaldo ? static_cast<int>(reglas.respaldo) : static_cast<int>(c.contraste));
    // The text of every flag that bit, and one more when the figure fell back.
    EXPECT_EQ(r.textos_avisos.size(),
              static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(r.avisos))) +
                  (r.respaldo ? 1 : 0));
    // Whatever bit, the band of the figure holds what was held back, and the figure is no zero
    // where the farm could give more.
    const auto rec = U(r.recomendado);
    EXPECT_LE(f.banda.p10, f.retenida + 1e-9);
    EXPECT_GE(f.banda.p90, f.retenida - 1e-9);
    if (f.podia_mas) {
      EXPECT_GT(f.energia[rec], 0.1 * f.retenida);
    }
    EXPECT_LE(r.banda_total.p10, r.retenida_total + 1e-9);
    EXPECT_GE(r.banda_total.p90, r.retenida_total - 1e-9);
  }
}

// In light wind under a high set-point the farm runs a little below it: the corrected curves
// claim nothing there, however high their estimate.
TEST(ReglasDeConsistencia, LasCurvasCorregidasSoloCuentanLoRetenidoEnLaConsigna) {
  TMuestrasParque m = Base();
  for (int i = kA - 60; i < kB + 60; ++i) {
    if (i < kA || i >= kB) m.P[U(i)] += 1.5;  // the edges run well above the curve
  }
  // First half a little below the set-point (within the 3 % band, beyond the 0.5 % tolerance),
  // second half at it.
  const int mitad = (kA + kB) / 2;
  for (int i = kA; i < mitad; ++i) m.P[U(i)] = 4 - 0.15;
  const TCorreccionLocal c;
  const TReferencias ref = PrepararReferencias(m, {}, 36, c);
  const auto p = EstimarPeriodo(m, ref, {kA, kB}, c);
  for (const int e : {kEstimadorBinadaCorregida, PosicionEstimador("sectores_corregida"),
                      PosicionEstimador("local_corregida")}) {
    SCOPED_TRACE(NombreEstimador(e));
    const auto& x = p[static_cast<std::size_t>(e)];
    for (int i = kA; i < mitad; ++i) EXPECT_EQ(x[U(i - kA)], 0) << i;
    NReal segunda = 0;
    for (int i = mitad; i < kB; ++i) segunda += x[U(i - kA)];
    EXPECT_GT(segunda, 0);
  }
  // The plain curve keeps the restriction computation's band: it counts both halves.
  const auto& b = p[static_cast<std::size_t>(kEstimadorBinada)];
  EXPECT_GT(b[0], 0);
}

}  // namespace
