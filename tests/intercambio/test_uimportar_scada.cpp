/*
 * Tests the SCADA importer from CSV text to the saved series. Each case writes the text, imports
 * it through the fixture and checks four things: the series values, the start date, the number of
 * steps and the wording of the summary. The fixture's options `o_` and summary `resumen_` persist
 * from one import to the next within a test. So a case that changes an option must clear or
 * restore it before the next import, or that import inherits it. The tests that call
 * `ImportarScada` directly read the result back from `o_.salida`. The file also covers date
 * parsing with `LeerSegundos` and column maps with `LeerMapaColumnas`. It checks that a failed
 * import leaves the previous output untouched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "errores.h"
#include "fechas.h"
#include "prueba_scada.h"
#include "ucurvasaeros.h"
#include "uimportar_scada.h"
#include "useriestemporales.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Copies series `j` into a vector so whole series compare with one `EXPECT_EQ`. `elemento` is
// indexed from 1, so `k` runs from 1 to `NPuntos`.
std::vector<double> Serie(const TSeriesDeDatos& s, int j) {
  std::vector<double> r;
  for (int k = 1; k <= s.NPuntos; ++k)
    r.push_back(s.Series[static_cast<std::size_t>(j)].elemento(k));
  return r;
}

TEST_F(ImportarScadaPrueba, UnMolinoConValoresNeutrosYHuecos) {
  // 00:20 is missing: every series but the turbine count gets the gap value.
  const TSeriesDeDatos s = Importar(
      "Date/Time,LV ActivePower (kW),Wind Speed (m/s),Wind Direction\n"
      "2018-03-01 00:00,1500,8.25,270\n"
      "2018-03-01 00:10,0,9,275\n"
      "2018-03-01 00:30,0,2,280\n");
  // The nine series always come in this order, and the `kSas*` constants index into it.
  ASSERT_EQ(s.NSeries, 9);
  EXPECT_EQ(s.Nombres, (std::vector<std::string>{"Vel", "Ang", "PE", "Temp", "Pre", "HumRel", "CGM",
                                                 "fDisp", "NMolinos"}));
  EXPECT_EQ(s.FechaInicio, CodificarFecha(2018, 3, 1));
  EXPECT_EQ(s.PeriodoHoras, 1.0 / 6);
  const double h = kValorHueco;
  EXPECT_EQ(Serie(s, kSasVel), (std::vector<double>{8.25, 9, h, 2}));
  EXPECT_EQ(Serie(s, kSasAng), (std::vector<double>{270, 275, h, 280}));
  // Power is stored in MW, so 1500 kW becomes 1.5.
  EXPECT_EQ(Serie(s, kSasPE), (std::vector<double>{1.5, 0, h, 0}));
  // With no temperature, pressure, humidity or set-point column, every step gets a neutral value:
  // 15, 1013.25, 50 and 4.
  EXPECT_EQ(Serie(s, kSasTemp), (std::vector<double>{15, 15, h, 15}));
  EXPECT_EQ(Serie(s, kSasPre), (std::vector<double>{1013.25, 1013.25, h, 1013.25}));
  EXPECT_EQ(Serie(s, kSasHumRel), (std::vector<double>{50, 50, h, 50}));
  EXPECT_EQ(Serie(s, kSasCGM), (std::vector<double>{4, 4, h, 4}));
  // Stopped at 9 m/s: unavailable; still at 2 m/s: available.
  EXPECT_EQ(Serie(s, kSasFDisp), (std::vector<double>{1, 0, h, 1}));
  // The turbine count is 0 at the gap rather than the gap value, so it still says how many
  // turbines reported.
  EXPECT_EQ(Serie(s, kSasNMolinos), (std::vector<double>{1, 1, 0, 1}));
  // `resumen_.huecos` counts the missing steps: here only 00:20.
  EXPECT_EQ(resumen_.huecos, 1);
  const std::string r = Resumen();
  EXPECT_THAT(r, HasSubstr("sin temperatura: 15 °C"));
  EXPECT_THAT(r, HasSubstr("sin consigna: la potencia autorizada, 4 MW"));
  EXPECT_THAT(r, HasSubstr("Filas leídas: 3; descartadas: 0"));
  EXPECT_THAT(r, HasSubstr("Desde 2018-03-01T00:00:00 hasta 2018-03-01T00:30:00"));
}

// Each case gives the text, the day-order it is read with and the expected seconds, or `nullopt`
// where the text must be refused.
TEST(LeerSegundos, FormatosDeFecha) {
  const std::int64_t base = 43160LL * 86400;  // 2018-03-01
  struct Caso {
    const char* texto;
    TFormatoFecha formato;
    std::optional<std::int64_t> segundos;
  };
  // Traces: `.6` of a second rounds 605.6 up to 606. `01:10+01:00` is 00:10 after the offset is
  // removed. `12:10 AM` is hour 0 and `12:10 pm` is hour 12. `13:10 PM` and a bare `PM` are
  // refused. So are a two-digit year, 30 February, hour 25 and trailing text.
  const Caso casos[] = {
      {"2018-03-01 00:10", TFormatoFecha::ISO, base + 600},
      {"2018-03-01T00:10:05", TFormatoFecha::ISO, base + 605},
      {"2018/03/01 00:10:05.6", TFormatoFecha::ISO, base + 606},
      {"2018-03-01T01:10:00+01:00", TFormatoFecha::ISO, base + 600},
      {"2018-03-01T00:10:00Z", TFormatoFecha::ISO, base + 600},
      {"2018-03-01", TFormatoFecha::ISO, base},
      {"01 03 2018 00:10", TFormatoFecha::DiaMesAnio, base + 600},
      {"01/03/2018 00:10", TFormatoFecha::DiaMesAnio, base + 600},
      {"01.03.2018 00:10", TFormatoFecha::DiaMesAnio, base + 600},
      {"03/01/2018 00:10", TFormatoFecha::MesDiaAnio, base + 600},
      {"3/1/2018 12:10:00 AM", TFormatoFecha::MesDiaAnio, base + 600},
      {"3/1/2018 12:10 pm", TFormatoFecha::MesDiaAnio, base + 12 * 3600 + 600},
      {"3/1/2018 1:10 p.m.", TFormatoFecha::MesDiaAnio, base + 13 * 3600 + 600},
      {"3/1/2018 13:10 PM", TFormatoFecha::MesDiaAnio, std::nullopt},
      {"3/1/2018 PM", TFormatoFecha::MesDiaAnio, std::nullopt},
      {"2018-03-01 00:10:00 UTC", TFormatoFecha::ISO, base + 600},
      {"01/03/18 00:10", TFormatoFecha::DiaMesAnio, std::nullopt},
      {"2018-02-30 00:10", TFormatoFecha::ISO, std::nullopt},
      {"2018-03-01 25:10", TFormatoFecha::ISO, std::nullopt},
      {"2018-03-01 00:10 x", TFormatoFecha::ISO, std::nullopt},
      {"ayer", TFormatoFecha::ISO, std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    // Both sides are optionals, so a refusal must yield an empty result, not 0.
    EXPECT_EQ(LeerSegundos(c.texto, c.formato), c.segundos);
  }
}

TEST_F(ImportarScadaPrueba, OrdenDeFechaDetectado) {
  struct Caso {
    const char* primera;
    const char* segunda;
    TFechaHora inicio;
    int pasos;
  };
  const TFechaHora marzo = CodificarFecha(2018, 3, 1);
  // 143/144 of a day is 23:50, the last step of 2 January.
  const TFechaHora enero2 = CodificarFecha(2018, 1, 2) + 143.0 / 144;
  // Day first unless a middle number above 12 says month first; with no number above 12, the order
  // in which the date moves on by one day at midnight.
  const Caso casos[] = {{"01 03 2018 00:00", "01 03 2018 00:10", marzo, 2},
                        {"01/03/2018 00:00", "13/03/2018 00:10", marzo, 1730},
                        {"03/01/2018 00:00", "03/13/2018 00:10", marzo, 1730},
                        {"01/02/2018 23:50", "01/03/2018 00:00", enero2, 2},
                        {"02/01/2018 23:50", "03/01/2018 00:00", enero2, 2}};
  // Two rows twelve days apart are a series of gaps.
  o_.admitir_huecos = true;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.primera);
    // Each case is a two-row file with the same values, so only the dates decide the start and the
    // length.
    const TSeriesDeDatos s = Importar(std::string("fecha,kw,vel,dir\n") + c.primera + ",1,5,10\n" +
                                      c.segunda + ",1,5,10\n");
    EXPECT_NEAR(s.FechaInicio, c.inicio, 1e-9);
    EXPECT_EQ(s.NPuntos, c.pasos);
  }
}

TEST_F(ImportarScadaPrueba, DesordenYRepetidasConUnaRegla) {
  // Rows: 00:10 (2000), then 00:00 arriving late, a repeated 00:10 (3000, dropped), then 00:19:58
  // and 00:20:03. Those last two both round to 00:20, and the one 2 s away beats the one 3 s away.
  const TSeriesDeDatos s = Importar(
      "t,kw,vel,dir\n"
      "2018-03-01 00:10,2000,9,10\n"
      "2018-03-01 00:00,1000,8,10\n"
      "2018-03-01 00:10,3000,9,10\n"
      "2018-03-01 00:19:58,1500,7,10\n"
      "2018-03-01 00:20:03,1600,7,10\n");
  // Steps 00:00, 00:10 and 00:20 keep 1000, 2000 and 1500 kW, in date order despite the file's
  // order.
  EXPECT_EQ(Serie(s, kSasPE), (std::vector<double>{1, 2, 1.5}));
  const std::string r = Resumen();
  EXPECT_THAT(
      r, HasSubstr("1 filas con fecha anterior a la de la fila previa (la primera en la línea 3)"));
  EXPECT_THAT(r, HasSubstr("scada.csv, línea 4: fecha repetida (se conserva la primera)"));
  EXPECT_THAT(r, HasSubstr("scada.csv, línea 6: otra fila más cerca del mismo paso"));
  // The two rows dropped are the repeated 00:10 and the farther 00:20 row.
  EXPECT_THAT(r, HasSubstr("descartadas: 2"));
}

TEST_F(ImportarScadaPrueba, DatosFinosPromediadosADiezMinutos) {
  std::string t = "t,kw,vel,dir\n";
  // Ten one-minute rows per step; the direction swings across north.
  for (int m = 0; m < 20; ++m) {
    // Each minute `m` gives power 1000 + 100·(m mod 10) kW and speed 5 for minutes 0–9, then 6.
    // Direction alternates 350 and 10.
    t += "2018-03-01 00:" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "," +
         std::to_string(1000 + 100 * (m % 10)) + "," + std::to_string(5 + m / 10) + "," +
         (m % 2 == 0 ? "350" : "10") + "\n";
  }
  const TSeriesDeDatos s = Importar(t);
  ASSERT_EQ(s.NPuntos, 2);
  // The mean of 1000 to 1900 kW in steps of 100 is 1450 kW, which is 1.45 MW, for each ten-row
  // step.
  EXPECT_EQ(Serie(s, kSasPE), (std::vector<double>{1.45, 1.45}));
  EXPECT_EQ(Serie(s, kSasVel), (std::vector<double>{5, 6}));
  // An arithmetic mean of 350 and 10 would be 180. The expected direction is 0 (or 360), so
  // directions are averaged around the circle. `fmod` folds the result into −180…180 before
  // comparing.
  EXPECT_NEAR(std::fmod(Serie(s, kSasAng)[0] + 180, 360) - 180, 0, 1e-9);
}

// Stamps at the centre of their period stand halfway between two steps: the later is taken and
// the way to the earlier told.
TEST_F(ImportarScadaPrueba, FechasAMitadDeDosPasos) {
  // Stamps at :05, :15 and :25 each lie exactly between two 10-minute steps.
  const std::string t =
      "t,kw,vel,dir\n2018-03-01 00:05,1000,8,10\n2018-03-01 00:15,2000,8,10\n"
      "2018-03-01 00:25,3000,8,10\n";
  const TSeriesDeDatos s = Importar(t);
  // 00:05 is taken as the later step, 00:10, so the series starts 1/144 day after midnight.
  EXPECT_EQ(s.FechaInicio, CodificarFecha(2018, 3, 1) + 1.0 / 144);
  EXPECT_EQ(Serie(s, kSasPE), (std::vector<double>{1, 2, 3}));
  EXPECT_THAT(Resumen(), HasSubstr("Aviso: " + o_.archivos[0] +
                                   ", línea 2: 3 de 3 filas a mitad de dos pasos de 10 minutos, "
                                   "tomadas en el paso siguiente; si la fecha es el centro de su "
                                   "período, indique --desfase-horario -0.08333"));
  // −0.08333 h is about −5 minutes: it moves 00:05 to 00:00, so no stamp lies halfway any more.
  o_.desfase_horas = -0.08333;
  const TSeriesDeDatos centradas = Importar(t);
  EXPECT_EQ(centradas.FechaInicio, CodificarFecha(2018, 3, 1));
  EXPECT_THAT(Resumen(), testing::Not(HasSubstr("a mitad de dos pasos")));
}

// Half-hourly rows fill one step in three: written only when gaps are admitted, and told.
TEST_F(ImportarScadaPrueba, FilasMasEspaciadasQueElPasoConHuecosAdmitidos) {
  o_.admitir_huecos = true;
  std::string t = "t,kw,vel,dir\n";
  // `k` from 0 to 10 gives 00:00, 00:30 … 05:00 with power 100·(k+1) kW. The single hour digit is
  // enough only because `k/2` stays below 10.
  for (int k = 0; k < 11; ++k) {
    t += "2018-03-01 0" + std::to_string(k / 2) + (k % 2 == 0 ? ":00," : ":30,") +
         std::to_string(100 * (k + 1)) + ",8,10\n";
  }
  const TSeriesDeDatos s = Importar(t);
  const double h = kValorHueco;
  // Five hours of 10-minute steps is 30 intervals, so 31 points.
  ASSERT_EQ(s.NPuntos, 31);
  const std::vector<double> pe = Serie(s, kSasPE);
  EXPECT_EQ(std::vector<double>(pe.begin(), pe.begin() + 7),
            (std::vector<double>{0.1, h, h, 0.2, h, h, 0.3}));
  EXPECT_THAT(Resumen(),
              HasSubstr("Aviso: " + o_.archivos[0] +
                        ": sus filas van cada 30 minutos o más (nueve de cada "
                        "diez intervalos), no cada 10; cada una ocupa un paso de 10 minutos "
                        "y los demás son huecos"));
}

TEST_F(ImportarScadaPrueba, VariosMolinosSumadosConDisponibilidad) {
  // m3 has only the 00:00 row, so at 00:10 it is silent.
  o_.archivos = {
      Archivo("m1.csv", "t,kw,vel,dir\n2018-03-01 00:00,1000,8,100\n2018-03-01 00:10,1000,8,100\n"),
      Archivo("m2.csv", "t,kw,vel,dir\n2018-03-01 00:00,500,7,90\n2018-03-01 00:10,0,7,90\n"),
      Archivo("m3.csv", "t,kw,vel,dir\n2018-03-01 00:00,250,6,80\n")};
  // Wind speed and direction come from the file whose name matches `o_.viento`, here m2 (7 m/s,
  // 90°).
  o_.viento = "m2";
  resumen_ = ImportarScada(o_);
  const TSeriesDeDatos s(o_.salida);
  // Step one sums 1000 + 500 + 250 = 1750 kW, which is 1.75 MW. Step two sums m1 and m2 only: 1000
  // + 0 kW.
  EXPECT_EQ(Serie(s, kSasPE), (std::vector<double>{1.75, 1}));
  EXPECT_EQ(Serie(s, kSasVel), (std::vector<double>{7, 7}));
  EXPECT_EQ(Serie(s, kSasAng), (std::vector<double>{90, 90}));
  // Second step: m2 stopped in 7 m/s of wind, m3 silent.
  EXPECT_EQ(Serie(s, kSasFDisp), (std::vector<double>{1, 1.0 / 3}));
  EXPECT_EQ(Serie(s, kSasNMolinos), (std::vector<double>{3, 2}));
  EXPECT_EQ(resumen_.n_molinos, 3);

  // The same as one long table with a turbine column.
  const TSeriesDeDatos larga = Importar(
      "t,turbine,kw,vel,dir\n"
      "2018-03-01 00:00,m1,1000,8,100\n2018-03-01 00:00,m2,500,7,90\n2018-03-01 00:00,m3,250,6,80\n"
      "2018-03-01 00:10,m1,1000,8,100\n2018-03-01 00:10,m2,0,7,90\n");
  // The same turbines as a long table must give every series identical, checked one series at a
  // time.
  for (int j = 0; j < kNSeriesSas; ++j) EXPECT_EQ(Serie(larga, j), Serie(s, j)) << j;
  // Availability measured by each turbine: the farm's is their mean, not the wind turbine's.
  o_.viento.clear();
  o_.archivos = {Archivo("m1.csv",
                         "t,kw,vel,dir,availability\n2018-03-01 00:00,1000,8,100,1\n"
                         "2018-03-01 00:10,1000,8,100,1\n"),
                 Archivo("m2.csv", "t,kw,vel,dir,availability\n2018-03-01 00:00,0,8,100,0\n")};
  resumen_ = ImportarScada(o_);
  // Step one averages 1 and 0 to 0.5. At step two m2 has no row but still counts in the mean,
  // giving (1 + 0)/2.
  EXPECT_EQ(Serie(TSeriesDeDatos(o_.salida), kSasFDisp), (std::vector<double>{0.5, 0.5}));
  // The two names differ only in the bytes for one letter. A count of 1 shows they are merged into
  // one turbine.
  o_.archivos = {
      Archivo("a.csv", "t,turbine,kw,vel,dir\n2018-03-01 00:00,M\xF3lino,1000,8,100\n"),
      Archivo("b.csv", "t,turbine,kw,vel,dir\n2018-03-01 00:10,M\xC3\xB3lino,1000,8,100\n")};
  resumen_ = ImportarScada(o_);
  EXPECT_EQ(resumen_.n_molinos, 1);
  (void)Importar("t,Asset ID,kw,vel,dir\n2018-03-01 00:00,A,1,2,3\n2018-03-01 00:00,B,2,2,3\n");
  EXPECT_EQ(resumen_.n_molinos, 2);
}

TEST_F(ImportarScadaPrueba, MastilDaVientoYTiempo) {
  // The mast file supplies speed, direction, temperature, pressure and humidity. The turbine file
  // carries only power.
  o_.mastil = Archivo("mastil.csv",
                      "t,ws,wd,temperature,pressure,humidity\n"
                      "2018-03-01 00:00,9.5,200,20,990,80\n");
  const TSeriesDeDatos s = Importar("t,kw\n2018-03-01 00:00,1000\n");
  EXPECT_EQ(Serie(s, kSasVel), (std::vector<double>{9.5}));
  EXPECT_EQ(Serie(s, kSasAng), (std::vector<double>{200}));
  EXPECT_EQ(Serie(s, kSasTemp), (std::vector<double>{20}));
  EXPECT_EQ(Serie(s, kSasPre), (std::vector<double>{990}));
  EXPECT_EQ(Serie(s, kSasHumRel), (std::vector<double>{80}));
}

TEST_F(ImportarScadaPrueba, UnidadesDePotenciaYConsigna) {
  struct Caso {
    const char* columna;
    TUnidadPotencia unidad;
    const char* valor;
  };
  // Each input reaches 1.5 MW: 1 500 000 W, 1.5 MW, 1500 kW by option, and 75 % of the 2 MW rating
  // set below.
  const Caso casos[] = {{"power (W)", TUnidadPotencia::Auto, "1500000"},
                        {"P_MW", TUnidadPotencia::Auto, "1.5"},
                        {"potencia", TUnidadPotencia::kW, "1500"},
                        {"y (% relative to rated power)", TUnidadPotencia::Auto, "75"}};
  o_.potencia_nominal_mw = 2;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.columna);
    o_.unidad = c.unidad;
    const TSeriesDeDatos s = Importar(std::string("t,vel,dir,") + c.columna +
                                      "\n2018-03-01 00:00,8,10," + c.valor + "\n");
    EXPECT_EQ(Serie(s, kSasPE), (std::vector<double>{1.5}));
  }
  // The set-point is in the power's unit; an empty cell means none in force.
  o_.unidad = TUnidadPotencia::Auto;
  const TSeriesDeDatos s = Importar(
      "t,kw,vel,dir,setpoint\n2018-03-01 00:00,1000,9,10,1200\n2018-03-01 00:10,1900,9,10,\n");
  // 1200 kW becomes 1.2 MW. The empty cell falls back to 4, the value used when there is no
  // set-point at all.
  EXPECT_EQ(Serie(s, kSasCGM), (std::vector<double>{1.2, 4}));
}

// A speed in km/h or a temperature in °F reads as a plausible m/s or °C: the unit the column
// states is the only thing that tells them apart, and it is taken to the models' unit.
TEST_F(ImportarScadaPrueba, UnidadesDeLasMedidasPorSuColumna) {
  struct Caso {
    const char* columna;
    const char* unidad;  // in a row of units under the header, or none
    const char* valor;
    TSerieSas serie;
    double esperado;
  };
  const Caso casos[] = {
      {"Wind Speed (km/h)", "", "28.8", kSasVel, 8},
      {"Wind speed [mph]", "", "20", kSasVel, 8.9408},
      {"wind_speed_kn", "", "10", kSasVel, 5.144444444444445},
      {"Wind Speed", "km/h", "28.8", kSasVel, 8},
      {"Wind Speed (m/s)", "", "8", kSasVel, 8},
      {"Wind Direction (rad)", "", "1.5707963267948966", kSasAng, 90},
      {"Ambient Temperature (°F)", "", "59", kSasTemp, 15},
      {"Temperatura (ºF)", "", "50", kSasTemp, 10},
      {"Temp (K)", "", "288.15", kSasTemp, 15},
      {"Temp (°C)", "", "15", kSasTemp, 15},
      {"Pressure (Pa)", "", "101325", kSasPre, 1013.25},
      {"Pressure (kPa)", "", "101.325", kSasPre, 1013.25},
      {"Pressure (bar)", "", "1.01325", kSasPre, 1013.25},
      {"Pressure (mbar)", "", "1013.25", kSasPre, 1013.25},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.columna);
    // The speed or direction option names the tested column when the case is about that measure.
    // Otherwise it names the plain `vel`/`dir` column holding 8 and 90.
    o_.columnas.vel = c.serie == kSasVel ? c.columna : "vel";
    o_.columnas.dir = c.serie == kSasAng ? c.columna : "dir";
    const std::string fila = std::string(",1000,8,90,") + c.valor + "\n";
    const TSeriesDeDatos s =
        Importar(std::string("t,kw,vel,dir,") + c.columna + "\n" +
                 (*c.unidad != 0 ? std::string(",,,,") + c.unidad + "\n" : std::string()) +
                 "2018-03-01 00:00" + fila + "2018-03-01 00:10" + fila);
    ASSERT_EQ(s.NPuntos, 2);
    EXPECT_NEAR(Serie(s, c.serie)[1], c.esperado, 1e-9);
    // When the tested column is not a speed, speed must still read 8, so the extra column took
    // nothing over.
    if (c.serie != kSasVel) {
      EXPECT_EQ(Serie(s, kSasVel)[1], 8);
    }
  }
  o_.columnas.vel = "Wind Speed (km/h)";
  (void)Importar("t,kw,dir,Wind Speed (km/h)\n2018-03-01 00:00,1000,90,28.8\n");
  EXPECT_THAT(
      Resumen(),
      HasSubstr("scada.csv: velocidad en km/h (por la unidad de su columna), llevada a m/s"));
  // A humidity as a fraction has no unit to tell it: it is told as doubtful.
  o_.columnas.vel = "";
  (void)Importar("t,kw,vel,dir,Relative Humidity\n2018-03-01 00:00,1000,8,90,0.65\n");
  EXPECT_THAT(Resumen(), HasSubstr("Aviso: la humedad relativa no pasa de 0.65 % en ningún paso: "
                                   "¿está en fracción (de 0 a 1)?"));
}

// `Sequence No.` numbers the rows from `o_.inicio` in steps of `o_.paso_minutos`. Row 4 after row
// 2 leaves row 3 as a gap.
TEST_F(ImportarScadaPrueba, SinFechasConInicioYPaso) {
  o_.inicio = CodificarFecha(2010, 7, 30);
  o_.paso_minutos = 10;
  const TSeriesDeDatos s =
      Importar("Sequence No.,V,D,y (kW)\n1,5,10,100\n2,6,10,200\n4,7,10,300\n");
  EXPECT_EQ(s.FechaInicio, CodificarFecha(2010, 7, 30));
  EXPECT_EQ(Serie(s, kSasVel), (std::vector<double>{5, 6, kValorHueco, 7}));
  // Without a sequence column the rows follow one another.
  const TSeriesDeDatos seguidas = Importar("V,D,kw\n5,10,100\n6,10,200\n7,10,300\n");
  EXPECT_EQ(Serie(seguidas, kSasVel), (std::vector<double>{5, 6, 7}));
  // Steps and shifts that would carry the stamps off the calendar are refused by name.
  for (const double paso : {0.0, 1e-4, 1e15}) {
    // A step of 0, a tiny step and a huge step are each refused with the same message before any
    // row is placed.
    o_.paso_minutos = paso;
    EXPECT_THAT([&] { (void)Importar("V,D,kw\n5,10,100\n6,10,200\n"); },
                testing::ThrowsMessage<Excepcion>(HasSubstr("El paso entre filas debe estar")));
  }
  o_.paso_minutos = 10;
  // Restores the step so only the shift is out of range.
  o_.desfase_horas = 1e15;
  EXPECT_THAT([&] { (void)Importar("V,D,kw\n5,10,100\n"); },
              testing::ThrowsMessage<Excepcion>(HasSubstr("El desfase horario debe estar")));
}

TEST_F(ImportarScadaPrueba, DensidadComoTemperaturaEquivalente) {
  // Density 1.15 with 70 % humidity. The second row has density but no humidity.
  const TSeriesDeDatos s = Importar(
      "t,kw,vel,dir,air density,humidity\n2018-03-01 00:00,1000,8,10,1.15,70\n2018-03-01 "
      "00:10,1000,8,10,1.28,\n");
  const auto temp = Serie(s, kSasTemp);
  // Pressure is held at 1013.25, and the density is carried by an equivalent temperature instead.
  EXPECT_EQ(Serie(s, kSasPre), (std::vector<double>{1013.25, 1013.25}));
  // The equivalent temperature reproduces the measured density when fed back through
  // `DensidadAire` at 1013.25 hPa and the same humidity.
  EXPECT_NEAR(DensidadAire(temp[0], 1013.25, 70), 1.15, 1e-15);
  // A missing humidity leaves the step without weather: a gap.
  EXPECT_EQ(temp[1], kValorHueco);
  // Round trip over three densities and dry, half and saturated air, to within 1e-15.
  for (const double rho : {1.1, 1.2, 1.3}) {
    for (const double h : {0.0, 50.0, 100.0})
      EXPECT_NEAR(DensidadAire(TemperaturaEquivalente(rho, h), 1013.25, h), rho, 1e-15);
  }
}

TEST_F(ImportarScadaPrueba, ArchivoDeColumnas) {
  // Keys take `=` or `:`, a quoted name keeps its comma, `#` starts a comment and a number picks a
  // column by position.
  const std::string mapa = Archivo("columnas.txt",
                                   "# columnas del parque\n"
                                   "fecha = Zeit\n"
                                   "vel: \"Wind, m/s\"\n"
                                   "potencia = 2   # por número\n"
                                   "dir = Richtung\n");
  // A key already set before reading the file is not overwritten by it.
  o_.columnas.vel = "-";  // an option given stays
  LeerMapaColumnas(mapa, o_.columnas);
  EXPECT_EQ(o_.columnas.fecha, "Zeit");
  EXPECT_EQ(o_.columnas.vel, "-");
  o_.columnas.vel.clear();
  LeerMapaColumnas(mapa, o_.columnas);
  EXPECT_EQ(o_.columnas.vel, "Wind, m/s");
  // Column `P` states no unit, so kW is given by option.
  o_.unidad = TUnidadPotencia::kW;
  // `potencia = 2` picks the second column, `P`, so column numbers count from 1.
  const TSeriesDeDatos s = Importar("Zeit,P,Richtung,\"Wind, m/s\"\n2018-03-01 00:00,1000,10,8\n");
  EXPECT_EQ(Serie(s, kSasVel), (std::vector<double>{8}));
  EXPECT_EQ(Serie(s, kSasPE), (std::vector<double>{1}));
  // Saved by a Windows editor (mark and CR LF), with a column whose name starts with '#'.
  TColumnasScada c;
  LeerMapaColumnas(Archivo("m.txt",
                           "\xEF\xBB\xBF"
                           "fecha = \"# Date and time\"  # Greenbyte\r\n"
                           "hora = Time\r\n"),
                   c);
  // A `#` inside quotes is part of the name. The one after the closing quote starts a comment, and
  // the byte-order mark and CR are dropped.
  EXPECT_EQ(c.fecha, "# Date and time");
  EXPECT_EQ(c.hora, "Time");
  // Column 3 because the unknown key follows two spaces of indent.
  EXPECT_THAT([&] { LeerMapaColumnas(Archivo("m.txt", "fecha = t\n  viento = v\n"), o_.columnas); },
              testing::ThrowsMessage<Excepcion>(
                  HasSubstr("m.txt, línea 2, columna 3: clave desconocida «viento»")));
  EXPECT_THAT([&] { LeerMapaColumnas(dir_.string(), o_.columnas); },
              testing::ThrowsMessage<ExcepcionES>(HasSubstr(dir_.string() + ": es una carpeta")));
  EXPECT_THAT([&] { LeerMapaColumnas(Archivo("m.txt", "fecha\n"), o_.columnas); },
              testing::ThrowsMessage<Excepcion>(
                  HasSubstr("m.txt, línea 1, columna 1: se esperaba «clave = columna»")));
}

TEST_F(ImportarScadaPrueba, DesfaseHorario) {
  o_.desfase_horas = 1;
  const TSeriesDeDatos s = Importar("t,kw,vel,dir\n2018-03-01 00:00,1000,8,10\n");
  EXPECT_EQ(s.FechaInicio, CodificarFecha(2018, 3, 1) + 1.0 / 24);
}

// Every bad input ends with the file, the line and the column, and leaves the previous output as
// it was.
TEST_F(ImportarScadaPrueba, EntradasMalas) {
  struct Caso {
    const char* nombre;
    std::string texto;
    const char* mensaje;
  };
  const Caso casos[] = {
      {"vacío", "", "scada.csv, línea 1: el archivo está vacío"},
      {"solo cabecera", "t,kw,vel,dir\n", "scada.csv, línea 2: el archivo no tiene filas de datos"},
      {"sin potencia", "t,vel,dir\n2018-03-01 00:00,1,2\n",
       "scada.csv, línea 1: no encuentro la columna de potencia"},
      {"sin fecha", "kw,vel,dir\n1,2,3\n", "scada.csv, línea 1: no encuentro la columna de fecha"},
      {"fecha mala", "t,kw,vel,dir\n2018-03-01 00:00,1,2,3\n2018-13-01 00:10,1,2,3\n",
       "scada.csv, línea 3, columna 1 «t»: fecha no reconocida «2018-13-01 00:10»"},
      {"número malo", "t,kw,vel,dir\n2018-03-01 00:00,1,2,3\n2018-03-01 00:10,1,dos,3\n",
       "scada.csv, línea 3, columna 3 «vel»: no es un número: «dos»"},
      {"fila corta", "t,kw,vel,dir\n2018-03-01 00:00,1,2\n",
       "scada.csv, línea 2, columna 4 «dir»: falta el campo"},
      {"velocidad negativa", "t,kw,vel,dir\n2018-03-01 00:00,1,-2,3\n",
       "scada.csv, línea 2, columna 3 «vel»: velocidad imposible: -2"},
      {"unidad desconocida", "t,potencia,vel,dir\n2018-03-01 00:00,1,2,3\n",
       "scada.csv, línea 1, columna 2 «potencia»: no sé en qué unidad está la potencia"},
      {"años de más", "t,kw,vel,dir\n2018-03-01 00:00,1,2,3\n1918-03-01 00:10,1,2,3\n",
       "más de 30 años"},
      {"binario", std::string("t,kw\n\0\0\0", 8), "scada.csv, línea 2: el archivo no es texto"},
      {"tabla de varios molinos sin columna reconocida",
       "t,equipo,kw,vel,dir\n2018-03-01 00:00,A,1,2,3\n2018-03-01 00:00,B,2,2,3\n"
       "2018-03-01 00:10,A,1,2,3\n2018-03-01 00:10,B,2,2,3\n",
       "scada.csv: 2 de 4 filas repiten la fecha de otra con otros valores (la primera en la línea "
       "3): ¿una tabla de varios molinos? indique su columna con --molino"},
      {"sin un solo paso completo",
       "t,kw,vel,dir\n2018-03-01 00:00,1,2,NaN\n2018-03-01 00:10,1,2,\n",
       "ningún paso de 10 minutos tiene a la vez velocidad, dirección y potencia"},
  };
  const std::string previo = "archivo previo";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::ofstream(o_.salida, std::ios::binary) << previo;
    EXPECT_THAT([&] { (void)Importar(c.texto); },
                testing::ThrowsMessage<Excepcion>(HasSubstr(c.mensaje)));
    std::ifstream f(o_.salida, std::ios::binary);
    std::stringstream leido;
    leido << f.rdbuf();
    EXPECT_EQ(leido.str(), previo);
  }
  // The output named as one of the inputs leaves the input as it was.
  {
    const std::string texto = "t,kw,vel,dir\n2018-03-01 00:00,1,2,3\n";
    const std::string salida = o_.salida;
    o_.archivos = {Archivo("scada.csv", texto)};
    // `/./` names the input by another path. The two must still be recognised as one file, and the
    // input must not be overwritten.
    o_.salida = dir_.string() + "/./scada.csv";
    EXPECT_THAT([&] { (void)ImportarScada(o_); },
                testing::ThrowsMessage<Excepcion>(HasSubstr("es el archivo de entrada")));
    std::ifstream f(o_.archivos[0], std::ios::binary);
    std::stringstream leido;
    leido << f.rdbuf();
    EXPECT_EQ(leido.str(), texto);
    o_.salida = salida;
  }
  // A power far above one turbine's rating says the unit is wrong.
  o_.potencia_nominal_mw = 2;
  o_.unidad = TUnidadPotencia::kW;
  EXPECT_THAT(
      [&] { (void)Importar("t,p,vel,dir\n2018-03-01 00:00,1500000,8,3\n"); },
      testing::ThrowsMessage<Excepcion>(HasSubstr(
          "scada.csv, línea 2, columna 2 «p»: potencia de 1500 MW, más de 1.5 veces la nominal")));
  o_.unidad = TUnidadPotencia::Porcentaje;
  // A percentage needs a rating to become MW, so a rating of 0 is refused.
  o_.potencia_nominal_mw = 0;
  EXPECT_THAT([&] { (void)Importar("t,p,vel,dir\n2018-03-01 00:00,15,8,3\n"); },
              testing::ThrowsMessage<Excepcion>(HasSubstr("indique --potencia-nominal")));
  // No stray temporary files either.
  int archivos = 0;
  // Only the input and the previous output may remain in `dir_` after all the failures.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++archivos;
  EXPECT_EQ(archivos, 2);  // the input and the previous output
}

}  // namespace

// Exports that split the stamp into a date column and a time column keep every row: the date alone
// would put a whole day on one step.
TEST_F(ImportarScadaPrueba, FechaYHoraEnDosColumnas) {
  // The first time is written `12:00 AM`, which is midnight, and the others with and without
  // seconds. All three rows must survive.
  const TSeriesDeDatos s = Importar(
      "Date,Time,Wind speed (m/s),Wind direction (deg),Power (kW)\n"
      "01/03/2018,12:00 AM,5,180,500\n"
      "01/03/2018,00:10:00,6,180,1000\n"
      "01/03/2018,00:20,7,180,1500\n");
  EXPECT_EQ(s.FechaInicio, CodificarFecha(2018, 3, 1));
  EXPECT_EQ(Serie(s, kSasPE), (std::vector<double>{0.5, 1, 1.5}));
  EXPECT_EQ(resumen_.filas_descartadas, 0);
  EXPECT_THAT(Resumen(), HasSubstr("fecha y hora en dos columnas: 1 «Date» y 2 «Time»"));
  // Named by option (and by the columns file) when the name says nothing.
  o_.columnas.fecha = "Tag";
  o_.columnas.hora = "Uhrzeit";
  o_.unidad = TUnidadPotencia::kW;
  // `p` states no unit, hence kW above. Both columns are named only by option.
  const TSeriesDeDatos t = Importar(
      "Tag,Uhrzeit,v,d,p\n"
      "2018-03-01,00:10,5,180,500\n"
      "2018-03-01,00:20,6,180,1000\n");
  // `t` starts at 00:10, one step after `s`.
  EXPECT_EQ(s.FechaInicio + 1.0 / 144, t.FechaInicio);
  EXPECT_EQ(Serie(t, kSasPE), (std::vector<double>{0.5, 1}));
  // A "Time" column beside full stamps is something else and stays unused.
  o_.columnas = {};
  // `Date` already holds full stamps, so the numeric `Time` column is not joined to it.
  const TSeriesDeDatos u = Importar(
      "Date,Time,v,d,kw\n"
      "2018-03-01 00:00,3.5,5,180,500\n"
      "2018-03-01 00:10,3.5,6,180,1000\n");
  EXPECT_EQ(Serie(u, kSasPE), (std::vector<double>{0.5, 1}));
}

// Columns that hold a power unit or a percentage but are not the active power are passed over for
// the one that is, and the ambient temperature is preferred to the machine's.
TEST_F(ImportarScadaPrueba, ColumnasParecidasNoConfundidas) {
  // A rating is set, under which `Availability (%)` could be read as power. The `Power (kW)`
  // column must still be chosen.
  o_.potencia_nominal_mw = 2;
  const TSeriesDeDatos s = Importar(
      "Timestamp,Wind speed (m/s),Wind direction (deg),Availability (%),Energy Export (kWh),"
      "Apparent power (kVA),Power factor,Nacelle air temperature (°C),Generator temperature (°C),"
      "Ambient temperature (°C),Power (kW)\n"
      "2018-03-01 00:00,5,180,100,83.3,510,0.98,30,60,12,500\n");
  // Of the temperatures 30, 60 and 12, the ambient 12 is taken.
  EXPECT_EQ(Serie(s, kSasPE), (std::vector<double>{0.5}));
  EXPECT_EQ(Serie(s, kSasTemp), (std::vector<double>{12}));
  // Percentages that are not the power, and short names with their units.
  const TSeriesDeDatos u = Importar(
      "Timestamp,V (m/s),D [deg],RH (%),Humidity (%),Turbulence intensity (%),T (°C),P (hPa),"
      "P (kW)\n"
      "2018-03-01 00:00,5,180,80,80,12,9,1000,500\n");
  EXPECT_EQ(Serie(u, kSasVel), (std::vector<double>{5}));
  EXPECT_EQ(Serie(u, kSasAng), (std::vector<double>{180}));
  EXPECT_EQ(Serie(u, kSasHumRel), (std::vector<double>{80}));
  EXPECT_EQ(Serie(u, kSasTemp), (std::vector<double>{9}));
  EXPECT_EQ(Serie(u, kSasPre), (std::vector<double>{1000}));
  EXPECT_EQ(Serie(u, kSasPE), (std::vector<double>{0.5}));
  // Counters of time are not the stamp.
  const TSeriesDeDatos t = Importar(
      "Downtime (s),Operating hours,Timestamp,Power (kW),Wind speed,Wind direction\n"
      "0,31000,2018-03-01 00:10,500,5,180\n");
  EXPECT_EQ(t.FechaInicio, CodificarFecha(2018, 3, 1) + 1.0 / 144);
}
