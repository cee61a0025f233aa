/*
 * Tests the operational-restrictions computation from sample files to written tables. Synthetic
 * ".sas" series are written to temporary folders and read back to check the period search, the
 * sample index, the hourly buckets and the hourly table text. A combined model is built from a
 * calibrator of ayuda::ParqueGrueso(10, 20) and generates the measured power, so the adjusted
 * power and lost energy of ProcesarPeriodoMC can be checked against known values. Its files are
 * also compared byte for byte across thread counts, row-step variants, progress hooks and prepared
 * series. A database fixture runs ProcesarRestricciones against a seeded centrales row to check
 * the SMEC/SCADA factor, the files written and the failure paths.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "errores.h"
#include "fechas.h"
#include "formatos.h"
#include "models/ayuda_calibrador.h"
#include "models/pasarela_prueba.h"
#include "numtext.h"
#include "ucalcrestriccionesoperativas.h"
#include "ucurvasaeros.h"
#include "uparalelo.h"
#include "uparques_modelocombinado.h"
#include "upasofila.h"
#include "useriestemporales.h"

namespace fs = std::filesystem;

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using testing::StrEq;
using testing::ThrowsMessage;

// Leading blanks are dropped one at a time before parsing, because the tables write numbers with a
// leading space, as the expected hourly text shows.
double Real(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return TextoARealArchivo(s);
}

// One sample's inputs. The default set-point of 20 equals the farms' PAut and the threshold passed
// to BuscarPeriodosRestriccion, so an untouched sample is never restricted; hueco turns the whole
// sample into a gap.
struct TMuestra {
  double v = 8, dir = 250, P = 0, CGM = 20;
  bool hueco = false;
};

// A ".sas" file of 10-minute samples from `inicio` (temperature, pressure and humidity constant).
void EscribirSerie(const fs::path& ruta, const TFechaHoraPartes& inicio,
                   const std::vector<TMuestra>& m) {
  const TFormatosNeutros neutros;
  // The header holds the format version, a count of 9 series, the start date and time, the
  // sampling period written as 1/6, the sample count, 144, and one dot per series. The nine series
  // names follow on the next line.
  std::string t = "VERSION_FORMATO_SERIES 1\r\n9\r\n";
  t += IntATexto(inicio.anio) + " " + IntATexto(inicio.mes) + " " + IntATexto(inicio.dia) + " " +
       IntATexto(inicio.hora) + " " + IntATexto(inicio.minuto) + " 0\r\n1/6\r\n" +
       IntATexto(std::ssize(m)) + "\r\n144\r\n.........\r\n";
  t += "Vel Ang PE Temp Pre HumRel CGM fDisp Extra\r\n";
  // Each row is a 1-based index followed by the nine series in header order. Temperature 15,
  // pressure 1013 and humidity 70 are fixed, the same values Potencia passes to DensidadAire, so
  // model and file agree on air density.
  for (std::size_t k = 0; k < m.size(); ++k) {
    const TMuestra& x = m[k];
    t += IntATexto(static_cast<std::int64_t>(k) + 1);
    for (const double y : {x.v, x.dir, x.P, 15.0, 1013.0, 70.0, x.CGM, 1.0, 0.0}) {
      t += ' ';
      // A gap writes -9999 in all nine fields, not only one, so every series of that sample is
      // missing.
      t += x.hueco ? std::string("-9999") : RealANotacionArchivo(y);
    }
    t += "\r\n";
  }
  ayuda::EscribirArchivo(ruta, t);
}

// Lines of a sample table split into fields.
std::vector<std::vector<std::string>> Tabla(const fs::path& ruta) {
  // Splitting on "\r\n" leaves an empty last element after the final line break, and the row
  // counts asserted below include it.
  std::vector<std::vector<std::string>> r;
  for (const std::string& l : ayuda::Partir(ayuda::LeerArchivo(ruta), "\r\n"))
    r.push_back(ayuda::Partir(l, "\t"));
  return r;
}

// The date and the time of day are added because a TFechaHora counts days with the time as its
// fraction; a ten-minute step is 1/144.
TFechaHora Instante(int anio, int mes, int dia, int hora, int minuto) {
  return CodificarFecha(anio, mes, dia) + CodificarHora(hora, minuto, 0);
}

// ---------------------------------------------------------------------------------------------
// Period search, sample index, hourly buckets and the hourly table.

class Series : public testing::Test {
 protected:
  // Samples from 2015-03-05 00:00 with the given set-points.
  TSeriesDeDatos Serie(const std::vector<double>& cgm) {
    // Only the set-points vary by case. The wind grows 0.01 m/s per sample, and every call
    // rewrites the same file, replacing the previous series.
    std::vector<TMuestra> m(cgm.size());
    for (std::size_t k = 0; k < cgm.size(); ++k) {
      m[k].CGM = cgm[k];
      m[k].v = 6 + 0.01 * static_cast<double>(k);
    }
    EscribirSerie(ruta_, {2015, 3, 5, 0, 0}, m);
    return LeerSeriesRestricciones(ruta_.generic_string());
  }
  ayuda::CarpetasPrueba carpetas_{"restr_series"};
  fs::path ruta_ = carpetas_.dir / "serie.sas";
};

TEST_F(Series, PeriodosDeRestriccion) {
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  const double dt = 1.0 / 144;
  struct Caso {
    std::string nombre;
    std::vector<double> cgm;
    int desde, hasta;                           // sample indices of the range asked for
    std::vector<std::pair<int, int>> periodos;  // indices of inicio and fin
  };
  // The threshold is 20 and indices are 1-based. A period ends at the first sample after it, and
  // that sample may lie one past the series, as in "sin fin". In "umbral exacto", 19.5 alone never
  // opens a period, yet the 19.5 at sample 7 stays inside the one opened by 19.4, and 19.6 closes
  // it. Negative set-points are missing values: they neither open a period nor break one. A period
  // opened before hasta is followed past it ("sigue pasado hasta").
  const std::vector<Caso> casos = {
      {"umbral exacto", {20, 19.5, 19.5, 20, 19.4, 19.4, 19.5, 19.6, 20}, 1, 9, {{5, 8}}},
      {"faltantes dentro", {20, 10, -1, -5, 10, 20, 20}, 1, 7, {{2, 6}}},
      {"faltante no inicia", {-1, -1, 20, 10, 20}, 1, 5, {{4, 5}}},
      {"dos periodos", {10, 20, 20, 12, 12, 20}, 1, 6, {{1, 2}, {4, 6}}},
      {"sigue pasado hasta", {20, 10, 10, 10, 10, 20}, 1, 3, {{2, 6}}},
      {"sin fin", {20, 20, 10, 10}, 1, 4, {{3, 5}}},
      {"empieza despues de hasta", {20, 20, 20, 10}, 1, 3, {}},
      {"ninguno", {20, 20, 20}, 1, 3, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const TSeriesDeDatos s = Serie(c.cgm);
    // These are not const because BuscarPeriodosRestriccion takes the range by reference and may
    // move its ends, as the next test checks.
    TFechaHora desde = t0 + (c.desde - 1) * dt, hasta = t0 + (c.hasta - 1) * dt;
    const std::vector<TPeriodoRestriccion> p = BuscarPeriodosRestriccion(s, desde, hasta, 20);
    ASSERT_EQ(p.size(), c.periodos.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      EXPECT_DOUBLE_EQ(p[i].inicio, t0 + (c.periodos[i].first - 1) * dt);
      EXPECT_DOUBLE_EQ(p[i].fin, t0 + (c.periodos[i].second - 1) * dt);
    }
  }
}

// A range wider than the series is clipped to it. desde becomes the first sample's instant, and
// hasta becomes the last one's: sample 4, which is t0 + 3/144.
TEST_F(Series, ElRangoSeAjustaALaSerie) {
  const TSeriesDeDatos s = Serie({20, 10, 20, 20});
  TFechaHora desde = CodificarFecha(2015, 1, 1), hasta = CodificarFecha(2016, 1, 1);
  const auto p = BuscarPeriodosRestriccion(s, desde, hasta, 20);
  EXPECT_DOUBLE_EQ(desde, CodificarFecha(2015, 3, 5));
  EXPECT_DOUBLE_EQ(hasta, CodificarFecha(2015, 3, 5) + 3.0 / 144);
  ASSERT_EQ(p.size(), 1U);
}

// Each file is rejected while it is read. The first declares 7 series where at least 8 are needed.
// The second declares a sampling period of 0.
TEST_F(Series, SeriesQueNoSirven) {
  ayuda::EscribirArchivo(ruta_,
                         "VERSION_FORMATO_SERIES 1\r\n7\r\n2015 3 5 0 0 0\r\n1/6\r\n1\r\n144\r\n"
                         ".......\r\nVel Ang PE Temp Pre HumRel CGM\r\n1 1 2 3 4 5 6 7\r\n");
  EXPECT_THAT([&] { LeerSeriesRestricciones(ruta_.generic_string()); },
              ThrowsMessage<Excepcion>(StrEq("ERROR en archivo series " + ruta_.generic_string() +
                                             ": tiene 7 series y se necesitan al menos 8")));
  ayuda::EscribirArchivo(ruta_,
                         "VERSION_FORMATO_SERIES 1\r\n8\r\n2015 3 5 0 0 0\r\n0\r\n0\r\n144\r\n"
                         "........\r\nVel Ang PE Temp Pre HumRel CGM fDisp\r\n");
  EXPECT_THAT([&] { LeerSeriesRestricciones(ruta_.generic_string()); },
              ThrowsMessage<Excepcion>(StrEq("ERROR en archivo series " + ruta_.generic_string() +
                                             ": el período entre muestras debe ser positivo: 0")));
}

// Indices are 1-based with t0 as sample 1. Midnight of day d lies 144·d − 1 steps after 00:10, so
// it is sample 144·d, checked for every day of the year.
TEST(IndiceDeMuestra, MedianochesDeUnAnio) {
  // A series starting at 00:10: every midnight is sample 144 of its day.
  const TFechaHora t0 = Instante(2015, 1, 1, 0, 10);
  const double dt = (1.0 / 6) / 24;
  const int n = 52560;
  for (int d = 1; d < 365; ++d) {
    ASSERT_EQ(IndiceDeMuestra(CodificarFecha(2015, 1, 1) + d, t0, dt, n), 144 * d) << d;
  }
  // Half a step after t0 is still sample 1. An instant before the series gives 0 and one far past
  // it gives n + 1, so out-of-range instants land just outside 1..n.
  EXPECT_EQ(IndiceDeMuestra(t0 + 0.5 * dt, t0, dt, n), 1);
  EXPECT_EQ(IndiceDeMuestra(t0 - dt, t0, dt, n), 0);
  EXPECT_EQ(IndiceDeMuestra(1e300, t0, dt, n), n + 1);
}

// An empty list gives no buckets.
TEST(AgruparPorHora, CubetasDeInstantesCalculados) {
  EXPECT_TRUE(AgruparPorHora({}).empty());
  const TFechaHora t0 = CodificarFecha(2015, 1, 1);
  const double dt = (1.0 / 6) / 24;
  for (int d = 0; d < 365; ++d) {
    const int k = d * 144;
    const TFechaHora dia = CodificarFecha(2015, 1, 1) + d;
    // 10:10 and 11:00 go to 10:00; 11:10 opens 11:00. 13:00 opens 13:00 and takes 14:00.
    const std::vector<TEntradaEnergia> r = AgruparPorHora({{t0 + (k + 61) * dt, 1},
                                                           {t0 + (k + 66) * dt, 2},
                                                           {t0 + (k + 67) * dt, 4},
                                                           {t0 + (k + 78) * dt, 8},
                                                           {t0 + (k + 84) * dt, 16}});
    // Trace: step 61 is 10:10 and step 66 is 11:00, so both add 1 + 2 = 3 to 10:00. Step 67
    // (11:10) gives 4 at 11:00. Steps 78 and 84 give 8 + 16 = 24 at 13:00. The hour 12:00 has no
    // entries and gets no bucket.
    ASSERT_EQ(r.size(), 3U) << d;
    EXPECT_DOUBLE_EQ(r[0].instante, dia + 10.0 / 24);
    EXPECT_DOUBLE_EQ(r[0].energia, 3);
    EXPECT_DOUBLE_EQ(r[1].instante, dia + 11.0 / 24);
    EXPECT_DOUBLE_EQ(r[1].energia, 4);
    EXPECT_DOUBLE_EQ(r[2].instante, dia + 13.0 / 24);
    EXPECT_DOUBLE_EQ(r[2].energia, 24);
    // HasFailure stays true once any day fails, so the loop stops at the first bad day and names
    // it, instead of repeating the failures for every later day.
    if (HasFailure()) FAIL() << "día " << d;
  }
}

TEST(RestriccionesHorarias, Tabla) {
  // Trace: 0.25 MWh × 1.5 gives 0.375 SMEC, and the totals are 0.25 + 1 = 1.25 and 1.875. The
  // factor column of the totals row is left empty. The second instant goes through
  // RealANotacionArchivo because its digits are not a short literal.
  const std::string t = TextoRestriccionesHorarias(1.5, {{42068.5, 0.25}, {42068.5 + 1.0 / 24, 1}});
  EXPECT_EQ(t,
            "Fecha\t Energía no suministrada SCADA [MWh]\t Factor SMEC/SCADA [p.u] \t"
            " Energía no suministrada SMEC [MWh]\r\n"
            " 4.2068500000000000E+004\t 2.5000000000000000E-001\t 1.5000000000000000E+000\t"
            " 3.7500000000000000E-001\r\n" +
                RealANotacionArchivo(42068.5 + 1.0 / 24) +
                "\t 1.0000000000000000E+000\t 1.5000000000000000E+000\t"
                " 1.5000000000000000E+000\r\n"
                "E[MWh] totales\t 1.2500000000000000E+000\t\t 1.8750000000000000E+000\r\n");
  // With no entries, only the header and zero totals are written, whatever the factor.
  EXPECT_EQ(TextoRestriccionesHorarias(1.02, {}),
            "Fecha\t Energía no suministrada SCADA [MWh]\t Factor SMEC/SCADA [p.u] \t"
            " Energía no suministrada SMEC [MWh]\r\n"
            "E[MWh] totales\t 0.0000000000000000E+000\t\t 0.0000000000000000E+000\r\n");
}

// ---------------------------------------------------------------------------------------------
// The combined-model pass over series generated by the combined model itself.

class PasadaMC : public testing::Test {
 protected:
  // The model is built from the calibrator text, saved as .pmc and read back, so the tests run the
  // model as loaded from file. The progress text of the build is discarded.
  void SetUp() override {
    mt_ = ayuda::ParqueGrueso(10, 20);
    const fs::path clp = carpetas_.dir / "c8_calibrador.clp";
    ayuda::EscribirArchivo(clp, ayuda::TextoCalibrador(*mt_, ayuda::TEmpiricoPrueba{}));
    std::ostringstream progreso;
    auto mc = TParque_ModeloCombinado::CrearDesdeCalibrador(clp.generic_string(), progreso);
    pmc_ = carpetas_.dir / "c8.pmc";
    mc->GuardarMC(pmc_.generic_string());
    mc_ = TParque_ModeloCombinado::CrearDesdeArchivoMC(pmc_.generic_string());
    carpeta_ = carpetas_.dir / "c8";
    fs::create_directories(carpeta_);
  }
  // Power the farm could give without set-point, by the combined model.
  double Potencia(const TMuestra& m) {
    double con = 0, sin = 0;
    // PotenciaMC returns two powers through out-parameters, and only the second is used. The
    // sample's own set-point is passed in, together with the fixed air density the series file
    // holds.
    mc_->PotenciaMC(m.CGM, DensidadAire(15, 1013, 70), m.dir, m.v, con, sin);
    return sin;
  }
  // Moderate varying wind: no stuck sensors and no power at the limit.
  static TMuestra Viento(int k) {
    TMuestra m;
    // The wind stays between 5.5 and 8.5 m/s and the direction between 220° and 280°.
    m.v = 7 + 1.5 * std::sin(k / 7.0);
    m.dir = 250 + 30 * std::sin(k / 11.0);
    return m;
  }
  std::vector<std::string> Archivos() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(carpeta_)) r.push_back(e.path().filename());
    // The names are sorted so that comparisons do not depend on the order the directory lists
    // them.
    std::sort(r.begin(), r.end());
    return r;
  }

  ayuda::CarpetasPrueba carpetas_{"restr_mc"};
  std::unique_ptr<TParque_ModeloTeorico> mt_;
  std::unique_ptr<TParque_ModeloCombinado> mc_;
  fs::path pmc_, carpeta_;
  fs::path serie_ = carpetas_.dir / "c8.sas";
  std::ostringstream salida_;
};

TEST_F(PasadaMC, CasosDeLaMuestra) {
  // 200 samples from 2015-03-05 00:00; measured = model outside the restriction, so the
  // adjustment is exactly 1. Samples 150..170 are under a set-point.
  const double PAut = 20;
  std::vector<TMuestra> m;
  for (int k = 1; k <= 200; ++k) {
    TMuestra x = Viento(k);
    x.P = Potencia(x);
    m.push_back(x);
  }
  for (int k = 150; k <= 170; ++k) {
    TMuestra& x = m[static_cast<std::size_t>(k - 1)];
    x.v = 10.5 + 0.1 * (k % 5);
    x.CGM = 10;
    x.P = 10;
  }
  auto muestra = [&m](int k) -> TMuestra& { return m[static_cast<std::size_t>(k - 1)]; };
  muestra(151) = {14, 250, 19.5, 19.5};  // CGM exactly PAut - 0.5
  muestra(152).P = 10 + 0.03 * PAut;     // P exactly CGM + 0.03 PAut
  muestra(153).P = 10 + 0.59;            // inside the band
  muestra(154).CGM = -1;                 // valid sample with a missing set-point
  muestra(155).hueco = true;             // invalid sample
  EscribirSerie(serie_, {2015, 3, 5, 0, 0}, m);

  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  const double dt = 1.0 / 144;
  std::vector<TEntradaEnergia> lista;
  // The period runs from sample 150 (t0 + 149/144) to the instant of sample 171. The window adds
  // 1/6 day, which is 24 samples, on each side, so the table covers samples 126..195, from 20:50
  // on the 5th to 08:20 on the 6th, as the file name shows.
  const TFechaHora inicio = t0 + 149 * dt, fin = t0 + 170 * dt;
  const double suma =
      ProcesarPeriodoMC(*mc_, serie_.generic_string(), carpeta_.generic_string(), false, lista,
                        1.02, inicio, fin, inicio - 1.0 / 6, fin + 1.0 / 6, salida_);
  const fs::path nombre = carpeta_ / "ResultadosMC_201503052050201503060820.xlt";
  ASSERT_TRUE(fs::exists(nombre)) << testing::PrintToString(Archivos());
  const auto tabla = Tabla(nombre);
  // Header, samples 126..195, an empty line, the totals heading and the totals.
  ASSERT_EQ(tabla.size(), 1 + 70 + 1 + 2 + 1U);
  EXPECT_EQ(tabla[0],
            (std::vector<std::string>{"dt", "Vel[m/s]", "Dir[gr]", "P_MW_Dato[MW]", "CGM_Dato[MW]",
                                      "P_MW_MC_conAjCP", "pRed_conAjCP[MW]"}));
  const auto fila = [&tabla](int k) -> const std::vector<std::string>& {
    return tabla[static_cast<std::size_t>(k - 125)];
  };
  EXPECT_EQ(fila(126)[0], FechaHoraATexto(t0 + 125 * dt));
  double esperada = 0;
  std::vector<TEntradaEnergia> esperadas;
  for (int k = 126; k <= 195; ++k) {
    SCOPED_TRACE(k);
    const TMuestra& x = muestra(k);
    const double p_aj = Real(fila(k)[5]), p_red = Real(fila(k)[6]);
    if (x.hueco) {
      EXPECT_EQ(p_aj, -111111);
      EXPECT_EQ(p_red, 0);
      continue;
    }
    // Restricted samples never enter the window: the adjustment stays 1 throughout.
    const double p_sin = std::min(Potencia(x), PAut);
    EXPECT_EQ(p_aj, p_sin);
    double r = 0;
    // Sample 151 is excluded because its set-point equals PAut - 0.5. Sample 152 sits exactly at
    // set-point + 0.03·PAut, and sample 154 lacks a set-point. Sample 153, at 0.59 above its
    // set-point, is still counted.
    if (k >= 150 && k <= 170 && k != 151 && k != 152 && k != 154) {
      // The expected lost power is rounded through float and back, because the test compares
      // exactly against what the pass writes and sums.
      r = static_cast<double>(static_cast<float>(p_sin - x.P));
      ASSERT_GT(r, 0);
      // Each ten-minute sample contributes its lost MW times 1/6 h.
      esperada += r / 6;
      esperadas.push_back({t0 + (k - 1) * dt, r / 6});
    }
    EXPECT_EQ(p_red, r);
  }
  EXPECT_EQ(suma, esperada);
  ASSERT_EQ(lista.size(), esperadas.size());
  for (std::size_t i = 0; i < lista.size(); ++i) {
    EXPECT_EQ(lista[i].instante, esperadas[i].instante);
    EXPECT_EQ(lista[i].energia, esperadas[i].energia);
  }
  // The totals: "Fecha fin" is the last restricted sample.
  EXPECT_EQ(tabla[71], std::vector<std::string>{""});
  EXPECT_EQ(tabla[72], (std::vector<std::string>{
                           "Fecha inicio", "Fecha fin", " Energía no suministrada SCADA [MWh]",
                           " Factor SMEC/SCADA [p.u] ", " Energía no suministrada SMEC [MWh]"}));
  // The end shown is 04:10, the instant of sample 170, the last restricted sample. It is not the
  // period's fin.
  EXPECT_EQ(tabla[73], (std::vector<std::string>{
                           "06-03-2015 00:50", "06-03-2015 04:10", RealANotacionArchivo(esperada),
                           RealANotacionArchivo(1.02), RealANotacionArchivo(1.02 * esperada)}));
  // Every written instant is echoed, then the closing line.
  const std::string s = salida_.str();
  EXPECT_THAT(s, HasSubstr(FechaHoraATexto(t0 + 125 * dt) + "\n"));
  EXPECT_THAT(s, HasSubstr("\nFin cálculo del Modelo Combinado\n"));
  // Only the table is written; with the error-matrix flag false, no other file appears.
  EXPECT_EQ(Archivos(), std::vector<std::string>{nombre.filename().string()});
}

TEST_F(PasadaMC, PeriodoCercaDelInicioDeLaSerie) {
  // Measured is 0.9 of the model: the adjustment is 1 until the first sample enters the window,
  // then that sample's ratio.
  std::vector<TMuestra> m;
  for (int k = 1; k <= 60; ++k) {
    TMuestra x = Viento(k);
    x.P = 0.9 * Potencia(x);
    m.push_back(x);
  }
  EscribirSerie(serie_, {2015, 3, 5, 0, 0}, m);
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  std::vector<TEntradaEnergia> lista;
  // The window opens 1/6 day before t0 + 0.1, which is before the series starts, so the table
  // begins at sample 1.
  ProcesarPeriodoMC(*mc_, serie_.generic_string(), carpeta_.generic_string(), false, lista, 1,
                    t0 + 0.1, t0 + 0.3, t0 + 0.1 - 1.0 / 6, t0 + 0.3 + 1.0 / 6, salida_);
  // The name ends at 09:50, the instant of sample 60. A start at midnight appears as the date
  // alone.
  const auto tabla = Tabla(carpeta_ / "ResultadosMC_20150305201503050950.xlt");
  ASSERT_EQ(tabla.size(), 1 + 60 + 4U);
  EXPECT_EQ(tabla[1][0], FechaHoraATexto(t0));
  // The first row uses a ratio of 1 (adjusted equals model). From the second row on, the first
  // sample's measured/model ratio is applied.
  EXPECT_EQ(Real(tabla[1][5]), Potencia(m[0]));
  EXPECT_DOUBLE_EQ(Real(tabla[2][5]), m[0].P / Potencia(m[0]) * Potencia(m[1]));
  EXPECT_NEAR(Real(tabla[60][5]), 0.9 * Potencia(m[59]), 1e-12);
}

TEST_F(PasadaMC, MatricesDeErrores) {
  std::vector<TMuestra> m;
  for (int k = 1; k <= 40; ++k) {
    TMuestra x = Viento(k);
    x.P = Potencia(x) - 0.5;
    m.push_back(x);
  }
  // Sample 31 is put under a set-point, which removes it from the error counts.
  m[30].CGM = 10;
  m[30].P = 10;
  EscribirSerie(serie_, {2015, 3, 5, 12, 0}, m);
  const TFechaHora t0 = Instante(2015, 3, 5, 12, 0);
  std::vector<TEntradaEnergia> lista;
  // The table starts at sample 11: the ten samples before it warm the window up only.
  ProcesarPeriodoMC(*mc_, serie_.generic_string(), carpeta_.generic_string(), true, lista, 1, t0,
                    t0 + 1, t0 + 10.0 / 144, t0 + 1, salida_);
  const std::string t = ayuda::LeerArchivo(carpeta_ / "Matrices_Errores.xlt");
  // 29 day samples (11..40 but the restricted one), each with an error of 0.5 MW.
  const auto valor = [&t](const std::string& titulo) {
    const std::size_t p = t.find(titulo + "\t");
    if (p == std::string::npos) return -1.0;
    const std::size_t d = p + titulo.size() + 1;
    return Real(t.substr(d, t.find("\r\n", d) - d));
  };
  // Trace: samples 11..40 are 30, less the restricted sample 31, which leaves 29, all in daytime.
  // Each has an error of 0.5 MW, so the accumulated error is 29·0.5/6 MWh and the mean is 0.5/20
  // p.u. The spread is 0 because all errors are equal.
  EXPECT_EQ(valor("Cantidad de datos por sector y tramo - Total [cant]"), 29);
  EXPECT_EQ(valor("Cantidad de datos por sector y tramo - Noche [cant]"), 0);
  EXPECT_DOUBLE_EQ(valor("Errores Acumulados - Día [MWh]"), 29 * 0.5 / 6);
  EXPECT_DOUBLE_EQ(valor("Errores Medios Respecto a PAutorizada - Día [p.u]"), 0.5 / 20);
  EXPECT_NEAR(valor("Desviación estándar del error respecto a la PAutorizada - Total [p.u]"), 0,
              1e-6);
}

// Puts back every thread and the widest row step when a test ends.
class THilosDePrueba {
 public:
  THilosDePrueba() = default;
  THilosDePrueba(const THilosDePrueba&) = delete;
  THilosDePrueba& operator=(const THilosDePrueba&) = delete;
  // The destructor also runs when an ASSERT leaves the test early, so later tests start from the
  // defaults. Copying is deleted so that the reset happens once.
  ~THilosDePrueba() {
    FijarHilos(0);
    FijarVariantePasoFila("");
  }
};

// Every file of a folder with its bytes, the folder emptied.
std::map<std::string, std::string> Recoger(const fs::path& carpeta) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::directory_iterator(carpeta)) {
    r[e.path().filename().string()] = ayuda::LeerArchivo(e.path());
  }
  // Files are removed only after the listing ends, so the directory is not changed while it is
  // being iterated. The map's order makes the results comparable no matter how the files were
  // listed.
  for (const auto& [nombre, texto] : r) fs::remove(carpeta / nombre);
  return r;
}

TEST_F(PasadaMC, IgualConHilosVariantesYLaGrillaCompleta) {
  // Gaps, set-point periods and winds from every side; the tables, the error matrices and the
  // progress text are the same bytes whatever computes them.
  const THilosDePrueba restaurar;
  std::vector<TMuestra> m;
  for (int k = 1; k <= 260; ++k) {
    TMuestra x;
    x.v = 3 + 14 * (0.5 + 0.5 * std::sin(k / 5.0));
    x.dir = std::fmod(k * 37.0, 360);
    x.P = Potencia(x) * (0.9 + 0.05 * std::cos(k / 3.0));
    // Two set-point periods clip power to a set-point of 6..12, and every 41st sample is a gap.
    if ((k >= 60 && k < 90) || (k >= 180 && k < 215)) {
      x.CGM = 6 + k % 7;
      x.P = std::min(x.P, x.CGM);
    }
    x.hueco = k % 41 == 0;
    m.push_back(x);
  }
  EscribirSerie(serie_, {2015, 3, 5, 0, 0}, m);
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  const auto pasada = [&] {
    salida_.str("");
    std::vector<TEntradaEnergia> lista;
    const double e =
        ProcesarPeriodoMC(*mc_, serie_.generic_string(), carpeta_.generic_string(), true, lista,
                          1.02, t0 + 0.4, t0 + 1.5, t0 + 0.3, t0 + 1.7, salida_);
    auto r = Recoger(carpeta_);
    r["salida"] = salida_.str();
    // The energy and the number of hourly entries are folded into one string, so the map
    // comparison covers them too.
    r["energia"] = RealANotacionArchivo(e) + IntATexto(std::ssize(lista));
    return r;
  };
  // The reference pass uses UsarReferencia(true) on one thread. Every row-step variant with 1, 2
  // and 3 threads must then give the same bytes.
  mc_->modelo_teorico->UsarReferencia(true);
  FijarHilos(1);
  const auto referencia = pasada();
  // Four entries: the table, the error matrices, the progress text and the energy.
  ASSERT_EQ(referencia.size(), 4U);
  mc_->modelo_teorico->UsarReferencia(false);
  for (const std::string& variante : VariantesPasoFila()) {
    FijarVariantePasoFila(variante);
    for (const int hilos : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << variante << ", " << hilos << " hilos");
      FijarHilos(hilos);
      EXPECT_EQ(pasada(), referencia);
    }
  }
}

TEST_F(PasadaMC, AvisoDeAvanceSinCambiarNadaYParaLaPasada) {
  // The progress hook of the samples' parallel computation: the same bytes with it as without it,
  // instants that only go forward up to the last sample computed, and a hook that raises stops the
  // pass before any table is written.
  const THilosDePrueba restaurar;
  std::vector<TMuestra> m;
  for (int k = 1; k <= 200; ++k) {
    TMuestra x = Viento(k);
    x.P = Potencia(x) * 0.95;
    if (k >= 80 && k < 120) x.CGM = 7;
    x.hueco = k % 37 == 0;
    m.push_back(x);
  }
  EscribirSerie(serie_, {2015, 3, 5, 0, 0}, m);
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  const auto pasada = [&](const TReceptorRestricciones* receptor) {
    salida_.str("");
    std::vector<TEntradaEnergia> lista;
    const double e =
        ProcesarPeriodoMC(*mc_, serie_.generic_string(), carpeta_.generic_string(), false, lista, 1,
                          t0 + 0.5, t0 + 0.8, t0 + 0.45, t0 + 1.3, salida_, receptor);
    auto r = Recoger(carpeta_);
    r["salida"] = salida_.str();
    r["energia"] = RealANotacionArchivo(e) + IntATexto(std::ssize(lista));
    return r;
  };
  FijarHilos(1);
  const auto referencia = pasada(nullptr);
  for (const int hilos : {1, 3}) {
    SCOPED_TRACE(hilos);
    FijarHilos(hilos);
    std::vector<TFechaHora> instantes;
    TReceptorRestricciones receptor;
    receptor.avance = [&](TFechaHora t) { instantes.push_back(t); };
    EXPECT_EQ(pasada(&receptor), referencia);
    ASSERT_GE(instantes.size(), 2U);
    EXPECT_TRUE(std::is_sorted(instantes.begin(), instantes.end()));
    // The window ends at sample 188 (t0 + 1.3), which is valid.
    EXPECT_NEAR(instantes.back(), t0 + 187 / 144.0, 1e-9);

    int avisos = 0;
    receptor.avance = [&](TFechaHora) {
      // Raising on the second report sends the exception out of ProcesarPeriodoMC before any table
      // is written, with one thread or several.
      if (++avisos == 2) throw std::runtime_error("parada");
    };
    EXPECT_THAT([&] { (void)pasada(&receptor); },
                ThrowsMessage<std::runtime_error>(StrEq("parada")));
    EXPECT_TRUE(Archivos().empty());
  }
}

TEST_F(PasadaMC, SeriesPreparadasUnaVezParaVariosPeriodos) {
  // Two passes over one prepared series give what two passes reading the file give.
  std::vector<TMuestra> m;
  for (int k = 1; k <= 150; ++k) {
    TMuestra x = Viento(k);
    x.P = Potencia(x);
    if (k >= 50 && k < 70) x.CGM = 8;
    m.push_back(x);
  }
  EscribirSerie(serie_, {2015, 3, 5, 0, 0}, m);
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  // The two periods overlap, so the prepared series must give the same result for each pass, just
  // as a fresh reading of the file does.
  const TFechaHora periodos[][2] = {{t0 + 0.3, t0 + 0.5}, {t0 + 0.35, t0 + 0.9}};
  std::vector<TEntradaEnergia> l1, l2;
  std::ostringstream o1, o2;
  for (const auto& p : periodos) {
    ProcesarPeriodoMC(*mc_, serie_.generic_string(), carpeta_.generic_string(), false, l1, 1, p[0],
                      p[1], p[0] - 0.1, p[1] + 0.1, o1);
  }
  const auto leyendo = Recoger(carpeta_);
  // The series is prepared once against the model and reused for both periods below.
  TSeriesRestricciones s = PrepararSeriesRestricciones(*mc_, serie_.generic_string());
  for (const auto& p : periodos) {
    ProcesarPeriodoMC(*mc_, s, carpeta_.generic_string(), false, l2, 1, p[0], p[1], p[0] - 0.1,
                      p[1] + 0.1, o2);
  }
  EXPECT_EQ(Recoger(carpeta_), leyendo);
  EXPECT_EQ(o2.str(), o1.str());
  ASSERT_EQ(l2.size(), l1.size());
  for (std::size_t i = 0; i < l1.size(); ++i) EXPECT_EQ(l2[i].energia, l1[i].energia);
}

// ---------------------------------------------------------------------------------------------
// The whole computation, with the SMEC/SCADA factor from a real gateway.

class ProcesarRestriccionesEnDB : public prueba_modelos::BaseDePrueba {
 protected:
  void SetUp() override {
    prueba_modelos::BaseDePrueba::SetUp();
    // Nothing below runs when the base fixture skipped or already failed.
    if (IsSkipped() || HasFatalFailure()) return;
    mt_ = ayuda::ParqueGrueso(10, 20);
    const fs::path clp = carpetas_.dir / "c8_calibrador.clp";
    ayuda::EscribirArchivo(clp, ayuda::TextoCalibrador(*mt_, ayuda::TEmpiricoPrueba{}));
    std::ostringstream progreso;
    mc_ = TParque_ModeloCombinado::CrearDesdeCalibrador(clp.generic_string(), progreso);
    pmc_ = carpetas_.dir / "c8.pmc";
    mc_->GuardarMC(pmc_.generic_string());
    carpeta_ = carpetas_.dir / "c8";
    fs::create_directories(carpeta_);
    // Three days; the farm gives 0.9 of the model, and is cut to its set-point in two periods.
    const double PAut = 20;
    for (int k = 1; k <= 432; ++k) {
      TMuestra x;
      x.v = 10 + 2.5 * std::sin(k / 9.0);
      x.dir = 240 + 40 * std::sin(k / 13.0);
      double con = 0, libre = 0;
      // The set-point passed here is PAut, so the second output is the unrestricted power that the
      // data scales by 0.9.
      mc_->PotenciaMC(PAut, DensidadAire(15, 1013, 70), x.dir, x.v, con, libre);
      x.P = 0.9 * libre;
      // Samples 200..229 are limited to 8 MW and 300..319 to 12 MW. verdad_ sums only what
      // clipping removed, in MWh.
      if ((k >= 200 && k < 230) || (k >= 300 && k < 320)) {
        x.CGM = k < 230 ? 8 : 12;
        if (x.P > x.CGM) {
          verdad_ += (x.P - x.CGM) / 6;
          x.P = x.CGM;
        }
      }
      m_.push_back(x);
    }
    EscribirSerie(serie_, {2015, 3, 5, 0, 0}, m_);
  }
  std::vector<std::string> Archivos() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(carpeta_)) r.push_back(e.path().filename());
    std::sort(r.begin(), r.end());
    return r;
  }
  std::vector<TResumenPeriodo> Procesar(TFechaHora desde, TFechaHora hasta) {
    return ProcesarRestricciones(*con_, pmc_.generic_string(), serie_.generic_string(), desde,
                                 hasta, carpeta_.generic_string(), salida_);
  }

  ayuda::CarpetasPrueba carpetas_{"restr_db"};
  std::unique_ptr<TParque_ModeloTeorico> mt_;
  std::unique_ptr<TParque_ModeloCombinado> mc_;
  fs::path pmc_, carpeta_, serie_ = carpetas_.dir / "c8.sas";
  std::vector<TMuestra> m_;
  double verdad_ = 0;
  std::ostringstream salida_;
};

// Only the sqlite engine is instantiated.
INSTANTIATE_TEST_SUITE_P(Motores, ProcesarRestriccionesEnDB, testing::Values("sqlite"));

TEST_P(ProcesarRestriccionesEnDB, EnergiaNoSuministradaCercaDeLaVerdad) {
  Sembrar(
      "INSERT INTO centrales (nid, centralgeneradora, potencia_autorizada_mw, factor_smec_scada) "
      "VALUES (8, 'Prueba', 20, 1.02)");
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  const std::vector<TResumenPeriodo> r = Procesar(t0, t0 + 3);
  ASSERT_EQ(r.size(), 2U);
  // Period 1 starts at sample 200. Its fin, 229/144, is the instant of sample 230, the first
  // unrestricted sample after it.
  EXPECT_DOUBLE_EQ(r[0].inicio, t0 + 199.0 / 144);
  EXPECT_DOUBLE_EQ(r[0].fin, t0 + 229.0 / 144);
  EXPECT_DOUBLE_EQ(r[1].inicio, t0 + 299.0 / 144);
  const double total = r[0].energia_scada + r[1].energia_scada;
  ASSERT_GT(verdad_, 1);
  // The model that made the data estimates it: within 0.1 % of the truth.
  EXPECT_NEAR(total, verdad_, 0.001 * verdad_);
  EXPECT_DOUBLE_EQ(r[1].energia_smec, 1.02 * r[1].energia_scada);
  // Each table spans 24 samples before and after its period. The first table therefore runs from
  // sample 176 (05:10 on the 6th) to sample 254 (18:10).
  EXPECT_EQ(Archivos(), (std::vector<std::string>{"ResultadosMC_201503060510201503061810.xlt",
                                                  "ResultadosMC_201503062150201503070910.xlt",
                                                  "c8_Restricciones_horarias.xlt"}));
  const auto horaria = Tabla(carpeta_ / "c8_Restricciones_horarias.xlt");
  // The second-to-last element, because the split leaves an empty string after the final line
  // break.
  const auto& totales = horaria[horaria.size() - 2];
  EXPECT_EQ(totales[0], "E[MWh] totales");
  EXPECT_NEAR(Real(totales[1]), total, 1e-9);
  // The answer closes the output.
  const std::string s = salida_.str();
  // The printed end, 14:00, is sample 229, the last restricted sample, one step before r[0].fin.
  EXPECT_THAT(s, HasSubstr("Fin cálculo del Modelo Combinado\nPeríodos de restricción "
                           "encontrados: 2\n06-03-2015 09:10 - 06-03-2015 14:00: "
                           "energía no suministrada SCADA "));
}

TEST_P(ProcesarRestriccionesEnDB, IgualConUnHiloYConVarios) {
  Sembrar(
      "INSERT INTO centrales (nid, centralgeneradora, potencia_autorizada_mw, factor_smec_scada) "
      "VALUES (8, 'Prueba', 20, 1.02)");
  const THilosDePrueba restaurar;
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  FijarHilos(1);
  // Files are collected and removed between the runs, so the second run's files are compared on
  // their own.
  Procesar(t0, t0 + 3);
  const std::string uno = salida_.str();
  const auto archivos_uno = Recoger(carpeta_);
  ASSERT_EQ(archivos_uno.size(), 3U);
  salida_.str("");
  FijarHilos(2);
  Procesar(t0, t0 + 3);
  EXPECT_EQ(salida_.str(), uno);
  EXPECT_EQ(Recoger(carpeta_), archivos_uno);
}

TEST_P(ProcesarRestriccionesEnDB, SinPeriodosSoloLaTablaHoraria) {
  Sembrar(
      "INSERT INTO centrales (nid, centralgeneradora, potencia_autorizada_mw) "
      "VALUES (8, 'Prueba', 20)");
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  // The first day holds samples 1..144, and the periods start at sample 200, so no period is found
  // and only an empty hourly table is written.
  EXPECT_TRUE(Procesar(t0, t0 + 1).empty());
  EXPECT_EQ(Archivos(), std::vector<std::string>{"c8_Restricciones_horarias.xlt"});
  EXPECT_EQ(ayuda::LeerArchivo(carpeta_ / "c8_Restricciones_horarias.xlt"),
            TextoRestriccionesHorarias(0, {}));
}

TEST_P(ProcesarRestriccionesEnDB, SinFactorNoSeEscribeNada) {
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  // No row for the farm: named, and what needs one.
  EXPECT_THAT(
      [&] { Procesar(t0, t0 + 3); },
      ThrowsMessage<Excepcion>(
          StrEq("La central 8 no tiene fila en la tabla centrales: no hay factor SMEC/SCADA "
                "que leer (una supercentral necesita la suya, como la crea crear-supercentral)")));
  // The query fails: the gateway's message.
  Sembrar("INSERT INTO centrales (nid, centralgeneradora) VALUES (8, 'Prueba')");
  // Statements matching this text fail, so the factor query raises the gateway's own error.
  motor_->FallarSentencias("SELECT factor_smec_scada");
  EXPECT_THAT([&] { Procesar(t0, t0 + 3); },
              ThrowsMessage<Excepcion>(StrEq("TResultadoQuery.ros: falla de prueba\r\n")));
  // Neither failure leaves any file behind.
  EXPECT_TRUE(Archivos().empty());
}

TEST_P(ProcesarRestriccionesEnDB, FallaEnElSegundoPeriodo) {
  Sembrar(
      "INSERT INTO centrales (nid, centralgeneradora, factor_smec_scada) "
      "VALUES (8, 'Prueba', 1)");
  // The second table cannot take its name: the first stays, nothing is half written.
  fs::create_directories(carpeta_ / "ResultadosMC_201503062150201503070910.xlt" / "x");
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  EXPECT_THROW(Procesar(t0, t0 + 3), ExcepcionES);
  EXPECT_EQ(Archivos(), (std::vector<std::string>{"ResultadosMC_201503060510201503061810.xlt",
                                                  "ResultadosMC_201503062150201503070910.xlt"}));
}

}  // namespace

namespace {

// FNV-1a of a file's bytes: a fingerprint of a table as this code wrote it.
std::uint64_t Huella(const fs::path& ruta) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : ayuda::LeerArchivo(ruta)) {
    // Each byte is taken as unsigned char before the xor and then multiplied by the prime, so
    // bytes above 127 hash the same on every platform.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace

// Handing the samples out leaves the tables exactly as they were written before it existed.
TEST_P(ProcesarRestriccionesEnDB, LasTablasNoCambianConUnReceptor) {
  Sembrar(
      "INSERT INTO centrales (nid, centralgeneradora, potencia_autorizada_mw, factor_smec_scada) "
      "VALUES (8, 'Prueba', 20, 1.02)");
  const TFormatosDePrueba formatos(TFormatos{});
  const TFechaHora t0 = CodificarFecha(2015, 3, 5);
  std::vector<TPasadaRestriccion> pasadas;
  std::vector<TEntradaEnergia> horaria;
  TReceptorRestricciones receptor;
  receptor.pasada = [&](const TPasadaRestriccion& p) { pasadas.push_back(p); };
  receptor.horaria = [&](const std::string& archivo, NReal factor,
                         const std::vector<TEntradaEnergia>& h) {
    EXPECT_EQ(archivo, (carpeta_ / "c8_Restricciones_horarias.xlt").generic_string());
    EXPECT_EQ(factor, 1.02);
    horaria = h;
  };
  const std::vector<TResumenPeriodo> r =
      ProcesarRestricciones(*con_, pmc_.generic_string(), serie_.generic_string(), t0, t0 + 3,
                            carpeta_.generic_string(), salida_, &receptor);
  // The fingerprints of the tables this code wrote before it handed anything out.
  const std::vector<std::pair<const char*, std::uint64_t>> esperadas = {
      {"ResultadosMC_201503060510201503061810.xlt", 13521750512690779272ULL},
      {"ResultadosMC_201503062150201503070910.xlt", 15584394641808277443ULL},
      {"c8_Restricciones_horarias.xlt", 7693323436079002511ULL}};
  for (const auto& [archivo, huella] : esperadas) {
    SCOPED_TRACE(archivo);
    EXPECT_EQ(Huella(carpeta_ / archivo), huella);
  }
  // What was handed out is what the tables hold.
  ASSERT_EQ(pasadas.size(), 2U);
  ASSERT_EQ(r.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TPasadaRestriccion& p = pasadas[i];
    EXPECT_EQ(p.archivo_xlt, (carpeta_ / esperadas[i].first).generic_string());
    EXPECT_EQ(p.energia_scada, r[i].energia_scada);
    EXPECT_EQ(p.inicio, r[i].inicio);
    const auto tabla = Tabla(p.archivo_xlt);
    // Header, samples, an empty line, the totals heading and row, the end of the last line.
    ASSERT_EQ(tabla.size(), p.muestras.size() + 5);
    NReal suma = 0;
    for (std::size_t k = 0; k < p.muestras.size(); ++k) {
      const TMuestraRestriccion& m = p.muestras[k];
      const auto& fila = tabla[k + 1];
      EXPECT_EQ(fila[0], FechaHoraATexto(m.instante));
      EXPECT_EQ(fila[1], RealANotacionArchivo(m.vel));
      EXPECT_EQ(fila[3], RealANotacionArchivo(m.potencia_medida));
      EXPECT_EQ(fila[5], RealANotacionArchivo(m.potencia_ajustada));
      EXPECT_EQ(fila[6], RealANotacionArchivo(m.potencia_no_suministrada));
      EXPECT_TRUE(m.valida);
      if (m.potencia_no_suministrada > 0) {
        // Lost power appears only on samples that are both inside a period and restricted.
        EXPECT_TRUE(m.en_periodo && m.restringida);
        suma += m.potencia_no_suministrada / 6;
      }
    }
    // Compared exactly, because the energy is summed from the same per-sample terms in the same
    // order.
    EXPECT_EQ(suma, p.energia_scada);
  }
  std::vector<TEntradaEnergia> lista;
  for (const auto& p : pasadas) {
    for (const auto& m : p.muestras) {
      if (m.potencia_no_suministrada > 0)
        lista.push_back({m.instante, m.potencia_no_suministrada / 6});
    }
  }
  // The hourly list is rebuilt from the handed-out samples in pass order and must equal what the
  // horaria hook received.
  const std::vector<TEntradaEnergia> esperada = AgruparPorHora(lista);
  ASSERT_EQ(horaria.size(), esperada.size());
  for (std::size_t i = 0; i < horaria.size(); ++i) {
    EXPECT_EQ(horaria[i].instante, esperada[i].instante);
    EXPECT_EQ(horaria[i].energia, esperada[i].energia);
  }
}
