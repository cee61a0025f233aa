/*
 * Tests the progress helpers. LeerFechaHoraGeneral reads a leading date, with an optional time,
 * under the short-date pattern and separator given, and returns nothing for lines that are not
 * such dates. DuracionATexto rounds a number of seconds into readable text. TAvance turns dated
 * sample lines into a percentage of a date range and an estimate of the time left. The TAvance
 * tests pass it no formats: they hold a TFormatosDePrueba for the whole test instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "fechas.h"
#include "formatos.h"
#include "uavance.h"

namespace {

using std::chrono::seconds;

// Only the short-date pattern and the date separator are set; every other field keeps its
// TFormatos default.
TFormatos Formatos(const char* fecha_corta, char sep_fecha) {
  TFormatos f;
  f.formato_fecha_corta = fecha_corta;
  f.separador_fecha = sep_fecha;
  return f;
}

TEST(LeerFechaHoraGeneral, LeeLaFechaYLaHoraDeCadaFormato) {
  const TFechaHora t = CodificarFecha(2015, 11, 2) + CodificarHora(13, 40, 0);
  const TFechaHora medianoche = CodificarFecha(2015, 11, 2);
  struct Caso {
    const char* linea;
    const char* patron;
    char sep;
    std::optional<TFechaHora> esperado;
  };
  const Caso casos[] = {
      {"02/11/2015 13:40:00", "dd/mm/yyyy", '/', t},
      {"2/11/15 13:40:00", "d/m/yy", '/', t},
      {"11/2/2015 13:40:00", "m/d/yyyy", '/', t},
      {"02.11.2015 13:40:00", "dd.mm.yyyy", '.', t},
      {"2015-11-02 13:40", "yyyy-mm-dd", '-', t},
      // Midnight is written without the time.
      {"02/11/2015", "dd/mm/yyyy", '/', medianoche},
      {"02/11/2015\tresto de la línea", "dd/mm/yyyy", '/', medianoche},
      // Not a sample line.
      {"Fin cálculo del Modelo Combinado", "dd/mm/yyyy", '/', std::nullopt},
      {"3 reducciones", "dd/mm/yyyy", '/', std::nullopt},
      {"31/02/2015 10:00:00", "dd/mm/yyyy", '/', std::nullopt},
      {"02-11-2015 13:40", "dd/mm/yyyy", '/', std::nullopt},
  };
  // Presence is checked first so the value is only read when both sides hold one; values are
  // compared with a tolerance because date-times are fractional numbers here.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linea);
    const std::optional<TFechaHora> r = LeerFechaHoraGeneral(c.linea, Formatos(c.patron, c.sep));
    ASSERT_EQ(r.has_value(), c.esperado.has_value());
    if (r) {
      EXPECT_NEAR(*r, *c.esperado, 1e-9);
    }
  }
}

// 44.6 rounds up to 45 s; 125 s is 2 min 05 s; 4020 s is 67 min, shown as hours and minutes
// without seconds; negatives clamp to 0 s.
TEST(DuracionATexto, RedondeaParaLeer) {
  EXPECT_EQ(DuracionATexto(0.4), "0 s");
  EXPECT_EQ(DuracionATexto(44.6), "45 s");
  EXPECT_EQ(DuracionATexto(125), "2 min 05 s");
  EXPECT_EQ(DuracionATexto(3599.4), "59 min 59 s");
  EXPECT_EQ(DuracionATexto(4020), "1 h 07 min");
  EXPECT_EQ(DuracionATexto(-3), "0 s");
}

TEST(TAvance, PorcentajeYTiempoRestanteDesdeLasLineasDeMuestra) {
  const TFormatosDePrueba formatos(Formatos("dd/mm/yyyy", '/'));
  const TFechaHora desde = CodificarFecha(2015, 1, 1);
  const TFechaHora hasta = CodificarFecha(2015, 1, 11);
  const auto t0 = TAvance::TReloj::time_point{};
  TAvance a(desde, hasta, t0);
  EXPECT_EQ(a.Porcentaje(), 0);
  EXPECT_EQ(a.Restante(), "");
  EXPECT_EQ(a.Barra(10), "[..........] 0 %");

  // A quarter of the range in 30 s: 90 s to go.
  EXPECT_TRUE(a.Linea(FechaHoraATexto(desde + 2.5), t0 + seconds(30)));
  // Day 2.5 of a 10-day range is 25 %, reached in 30 s, so the whole takes 120 s and 90 s remain.
  EXPECT_EQ(a.Porcentaje(), 25);
  EXPECT_EQ(a.Restante(), "quedan 1 min 30 s");
  EXPECT_EQ(a.Barra(8), "[##......] 25 %, quedan 1 min 30 s");

  // Lines that are not samples of the range leave it alone, and it never goes back (the margin
  // before the next restriction period starts earlier than the last sample).
  EXPECT_FALSE(a.Linea("Períodos de restricción encontrados: 2", t0 + seconds(40)));
  EXPECT_FALSE(a.Linea(FechaHoraATexto(hasta + 30), t0 + seconds(40)));
  // A sample earlier than the last one read returns false, so the percentage never goes back.
  EXPECT_FALSE(a.Linea(FechaHoraATexto(desde + 1), t0 + seconds(40)));
  EXPECT_EQ(a.Porcentaje(), 25);

  EXPECT_TRUE(a.Linea(FechaHoraATexto(hasta), t0 + seconds(100)));
  EXPECT_EQ(a.Porcentaje(), 100);
  EXPECT_EQ(a.Restante(), "quedan 0 s");
}

TEST(TAvance, SigueLosFormatosRegionalesEnVigor) {
  TFormatos es = Formatos("d/m/yy", '/');
  es.separador_decimal = ',';
  const TFormatosDePrueba formatos(es);
  const TFechaHora desde = CodificarFecha(2015, 10, 28);
  TAvance a(desde, desde + 80);
  // Day 20 plus 10:20 of 80 days is about 25.5 %, reported as 25, so the percentage is cut down
  // rather than rounded.
  EXPECT_TRUE(a.Linea(FechaHoraATexto(desde + 20 + CodificarHora(10, 20, 0))));
  EXPECT_EQ(a.Porcentaje(), 25);
}

}  // namespace
