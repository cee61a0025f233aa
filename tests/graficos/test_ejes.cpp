/*
 * Checks the axis scaling of the chart library: how EscalaRedondeada rounds a data range to
 * tick-aligned ends, how FijarRango applies that rounding with automatic ends, fixed ends or a
 * fixed division count, how EtiquetaTick formats the value primero + i * paso for each label type,
 * and how pixel and integer text conversions saturate. Each test builds axes directly, with no
 * chart or canvas.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fechas.h"
#include "formatos.h"
#include "ugraficador.h"

TEST(TEjeGrafico, EscalaRedondeadaCasos) {
  struct Caso {
    const char* nombre;
    NReal bajo, alto;
    bool expandir;
    std::int32_t divisiones;
    NReal bajoEsperado, altoEsperado, pasoEsperado;
    std::int32_t divisionesEsperadas;
  };
  // Each row gives the data ends, whether the ends may grow (expandir) or shrink onto the rounded
  // grid, and the divisions asked, then the expected ends, step and divisions. For 3.2..24.7
  // asking 10, expanding gives 0..25 in 5 steps of 5, while shrinking gives 4..24 in 10 steps of
  // 2. A zero-width range is widened, and asking for zero divisions still yields one.
  const Caso casos[] = {
      {"datos 3.2..24.7 expandiendo", 3.2, 24.7, true, 10, 0, 25, 5, 5},
      {"mismos datos encogiendo", 3.2, 24.7, false, 10, 4, 24, 2, 10},
      {"extremos invertidos", 24.7, 3.2, true, 10, 0, 25, 5, 5},
      {"un solo valor", 5, 5, true, 10, 5, 5.5, 0.05, 10},
      {"cero", 0, 0, true, 10, 0, 1e-10, 1e-11, 10},
      {"negativo unico", -5, -5, true, 10, -5.5, -5, 0.05, 10},
      {"cero divisiones pedidas", 0, 7, true, 0, 0, 10, 10, 1},
      {"diez pasos justos", 0, 0.3, true, 3, 0, 0.3, 0.1, 3},
      {"dos a la menos diez", 0, 1e-10, true, 10, 0, 1e-10, 1e-11, 10},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    NReal bajo = c.bajo;
    NReal alto = c.alto;
    NReal paso = 0;
    std::int32_t div = c.divisiones;
    TEjeGrafico::EscalaRedondeada(bajo, alto, paso, c.expandir, div);
    // The tolerance is relative, plus a tiny absolute term so that rows expecting exactly 0 still
    // compare.
    EXPECT_NEAR(bajo, c.bajoEsperado, 1e-12 * std::fabs(c.bajoEsperado) + 1e-25);
    EXPECT_NEAR(alto, c.altoEsperado, 1e-12 * std::fabs(c.altoEsperado) + 1e-25);
    EXPECT_NEAR(paso, c.pasoEsperado, 1e-12 * c.pasoEsperado);
    EXPECT_EQ(div, c.divisionesEsperadas);
  }
}

TEST(TEjeGrafico, FijarRangoAutomaticoYFijo) {
  TEjeGrafico automatico("");
  NReal bajo = 3.2;
  NReal alto = 24.7;
  automatico.FijarRango(bajo, alto);
  // An automatic axis widens the data 3.2..24.7 to 0..25 but keeps the data's own low end in
  // rangoBajo.
  EXPECT_EQ(bajo, 0);
  EXPECT_EQ(alto, 25);
  EXPECT_EQ(automatico.nDiv, 5);
  EXPECT_EQ(automatico.paso, 5);
  EXPECT_EQ(automatico.rangoBajo, 3.2);

  // Fixed ends: the tick count still comes from the data, the ticks span the fixed range.
  TEjeGrafico fijo("");
  fijo.SetMin(0);
  fijo.SetMax(25);
  // Runs twice so that a second FijarRango on the same axis must give the same ticks instead of
  // building on the first result.
  for (int dibujo = 0; dibujo < 2; ++dibujo) {
    SCOPED_TRACE(dibujo);
    bajo = 3.2;
    alto = 24.7;
    fijo.FijarRango(bajo, alto);
    EXPECT_EQ(bajo, 0);
    EXPECT_EQ(alto, 25);
    EXPECT_EQ(fijo.nDiv, 10);
    EXPECT_EQ(fijo.paso, 2.5);
    EXPECT_EQ(fijo.EtiquetaTick(1), "2.50");
  }

  TEjeGrafico divFijas("");
  divFijas.autoDiv = false;
  divFijas.nDivFijo = 4;
  bajo = 3.2;
  alto = 24.7;
  // With nDivFijo 4 the ends still round to 0..25, so the step is 25 / 4 = 6.25.
  divFijas.FijarRango(bajo, alto);
  EXPECT_EQ(divFijas.nDiv, 4);
  EXPECT_EQ(divFijas.paso, 6.25);
}

TEST(TEjeGrafico, EtiquetasPorTipo) {
  TFormatosDePrueba formatos(TFormatos{});
  TEjeGrafico eje("");
  eje.primero = -1;
  eje.paso = 0.25;
  EXPECT_EQ(eje.EtiquetaTick(0), "-1.00");
  EXPECT_EQ(eje.EtiquetaTick(4), "0.00");
  EXPECT_EQ(eje.EtiquetaTick(7), "0.75");
  eje.tipoEtiqueta = teEntero;
  EXPECT_EQ(eje.EtiquetaTick(2), "0");   // -0.5 to the nearest, ties to even
  EXPECT_EQ(eje.EtiquetaTick(10), "2");  // 1.5
  eje.tipoEtiqueta = teNumero;
  eje.formatoNum = ffExponente;
  eje.precision = 6;
  eje.decimales = 8;
  eje.primero = 0.0006125;
  EXPECT_EQ(eje.EtiquetaTick(0), "6.12500E-0004");
  eje.formatoNum = ffGeneral;
  EXPECT_EQ(eje.EtiquetaTick(0), "0.0006125");

  // Rounding noise on the zero tick does not print as "-0.00".
  TEjeGrafico ruido("");
  ruido.primero = -0.3;
  ruido.paso = 0.1;
  EXPECT_EQ(ruido.EtiquetaTick(3), "0.00");

  TEjeGrafico fecha("");
  fecha.tipoEtiqueta = teFecha;
  fecha.primero = CodificarFecha(2015, 3, 5);
  fecha.paso = 0.5;
  EXPECT_EQ(fecha.EtiquetaTick(1), "2015/03/05 12:00");
  // Dates count in days, so one step of 0.5 lands at noon; a NaN step yields the text NAN.
  fecha.paso = std::nan("");
  EXPECT_EQ(fecha.EtiquetaTick(1), "NAN");
}

TEST(TEjeGrafico, MapeoAcotado) {
  EXPECT_EQ(ClampPixel(2.9), 2);
  EXPECT_EQ(ClampPixel(-2.9), -2);
  // Fractions truncate toward zero, and huge, infinite or NaN inputs saturate to ±2147483647 or
  // become 0.
  EXPECT_EQ(ClampPixel(1e300), 2147483647);
  EXPECT_EQ(ClampPixel(-INFINITY), -2147483647);
  EXPECT_EQ(ClampPixel(std::nan("")), 0);
  // Whole-number labels (integer ticks, percentage bands) of values beyond the 64-bit integers.
  EXPECT_EQ(TextoEntero(42.6), "43");
  EXPECT_EQ(TextoEntero(-1e19), "-1E19");
  EXPECT_EQ(TextoEntero(std::numeric_limits<NReal>::max()), "1.79769313486232E308");
}
