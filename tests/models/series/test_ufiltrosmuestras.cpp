/*
 * Tests the sample filters. FiltrarMuestras marks gaps, low or excess availability, curtailing
 * set-points and long runs of equal power into the flag arrays of a TFiltrosMuestras, and writes
 * one count line per filter to a stream. MarcarRepetidos, AjustarFDisp, FiltrarPorDistancia,
 * GraficosFiltrado and EscribirSeriesFiltradas are each checked on their own. TDatos supplies
 * fresh, non-repeating columns for every case. Marcados turns the 1-based flag arrays into lists
 * of sample numbers, which is how every expectation is stated.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fechas.h"
#include "formatos.h"
#include "models/ayuda_empirico.h"
#include "ufiltrosmuestras.h"
#include "ugraficador.h"

namespace fs = std::filesystem;

namespace {

// Nine columns of n samples with plausible values: 8 m/s from 270°, 50 MW, set-point at PAut.
struct TDatos {
  // pe and cgm set the base power and the set-point. Every column has n samples, filled 1-based
  // through poner, so index 0 is never written.
  explicit TDatos(int n, double pe = 50, double cgm = 100)
      : Vel(n), Ang(n), PE(n), Temp(n), Pre(n), HumRel(n), CGM(n), fDisp(n) {
    // The sample number is added in hundredths. For example, k = 2 gives Vel 8.02, Ang 270.02 and
    // PE pe + 0.02, so no run of equal values exists unless a test writes one.
    for (int k = 1; k <= n; ++k) {
      // Values vary from sample to sample so nothing repeats unless a test says so.
      Vel.poner(k, 8 + 0.01 * k);
      Ang.poner(k, 270 + 0.01 * k);
      PE.poner(k, pe + 0.01 * k);
      Temp.poner(k, 15);
      Pre.poner(k, 1013);
      HumRel.poner(k, 50);
      CGM.poner(k, cgm);
      fDisp.poner(k, 1);
    }
  }
  // Packs the eight columns into the TSeriesFiltrado that the functions under test take, naming
  // each field.
  TSeriesFiltrado Series() {
    return {.Vel = Vel,
            .Ang = Ang,
            .PE = PE,
            .Temp = Temp,
            .Pre = Pre,
            .HumRel = HumRel,
            .CGM = CGM,
            .fDisp = fDisp};
  }
  TVectR Vel, Ang, PE, Temp, Pre, HumRel, CGM, fDisp;
};

// Flag arrays are sized n + 1 and used from 1, so slot 0 is skipped. The result lists flagged
// sample numbers in ascending order and is empty when nothing is set.
std::vector<int> Marcados(const TDAOfBoolean& a) {
  std::vector<int> r;
  for (std::size_t k = 1; k < a.size(); ++k) {
    if (a[k]) r.push_back(static_cast<int>(k));
  }
  return r;
}

TEST(FiltrarMuestras, LimitesDeHuecos) {
  // PAut 100: a sample is a gap only strictly beyond each bound.
  struct Caso {
    const char* nombre;
    // A pointer to member, so that one loop can overwrite any column of a fresh TDatos.
    TVectR TDatos::*serie;
    double valor;
    bool hueco;
  };
  const Caso casos[] = {
      {"vel -10", &TDatos::Vel, -10, false},    {"vel -10.01", &TDatos::Vel, -10.01, true},
      {"vel 80", &TDatos::Vel, 80, false},      {"vel 80.01", &TDatos::Vel, 80.01, true},
      {"pe 1.2 PAut", &TDatos::PE, 120, false}, {"pe sobre 1.2 PAut", &TDatos::PE, 120.001, true},
      {"pe -1000", &TDatos::PE, -1000, false},  {"ang", &TDatos::Ang, -1000.5, true},
      {"pre", &TDatos::Pre, -9999, true},       {"hum", &TDatos::HumRel, -9999, true},
      {"temp", &TDatos::Temp, -9999, true},     {"cgm", &TDatos::CGM, -9999, true},
  };
  // One turbine and PAut 100, so the power bound of 1.2 PAut is 120.
  auto modelo = ayuda::Parque(1, 100);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A new three-sample set for each case, with only sample 2 changed, so samples 1 and 3 show
    // that the gap flag does not spread.
    TDatos d(3);
    (d.*c.serie).poner(2, c.valor);
    TFiltrosMuestras f;
    std::ostringstream salida;
    FiltrarMuestras(*modelo, d.Series(), f, true, salida);
    EXPECT_EQ(Marcados(f.Filt_Huecos), c.hueco ? std::vector<int>{2} : std::vector<int>{});
    // The gap count is always the first report line: 1 for an out-of-range case, 0 otherwise.
    EXPECT_THAT(salida.str(), testing::StartsWith(c.hueco ? "Filtrado de huecos: 1\n"
                                                          : "Filtrado de huecos: 0\n"));
  }
}

TEST(FiltrarMuestras, DisponibilidadYNormalizacion) {
  auto modelo = ayuda::Parque(1, 100);
  TDatos d(7);
  // The last availability is not a number: flagged, never divided by.
  const double fd[] = {0.8, 1.001, 1.0011, 0.79, 0.9, 0.9, std::nan("")};
  for (int k = 1; k <= 7; ++k) d.fDisp.poner(k, fd[k - 1]);
  // 9 / 0.9 = 10 when normalising, an exactly checkable result for an unflagged sample.
  d.PE.poner(5, 9);
  d.PE.poner(6, 92);  // 92 / 0.9 > 1.02 * PAut
  // Normalisation only decides whether PE is divided by fDisp. The flags and the report must come
  // out the same in both passes.
  for (const bool normalizar : {true, false}) {
    SCOPED_TRACE(normalizar);
    // A copy, so each pass starts from the unnormalised values and d stays the reference.
    TDatos e = d;
    TFiltrosMuestras f;
    std::ostringstream salida;
    FiltrarMuestras(*modelo, e.Series(), f, normalizar, salida);
    EXPECT_EQ(Marcados(f.Filt_Disponibilidad), (std::vector<int>{3, 4, 6, 7}));
    EXPECT_EQ(e.PE.elemento(5), normalizar ? 10.0 : 9.0);
    EXPECT_EQ(e.PE.elemento(7), d.PE.elemento(7));
    // Sample 1 sits exactly on the 0.8 bound, so it is kept and divided: 50.01 / 0.8.
    EXPECT_EQ(e.PE.elemento(1), normalizar ? d.PE.elemento(1) / 0.8 : d.PE.elemento(1));
    EXPECT_EQ(e.PE.elemento(3), d.PE.elemento(3));  // flagged samples keep their power
    // Six report lines in a fixed order. Only the availability count is non-zero here.
    EXPECT_EQ(salida.str(),
              "Filtrado de huecos: 0\n"
              "Filtrado por Disp < 0.8 o PDato/fdisp > PAutorizada: 4\n"
              "Filtro repetidos vel: 0\n"
              "Filtro repetidos dir: 0\n"
              "Filtro repetidos Pot: 0\n"
              "Filtro CGM < PAut*0.99: 0\n");
  }
}

TEST(FiltrarMuestras, ConsignaYPotenciaRepetida) {
  auto modelo = ayuda::Parque(1, 100);
  TDatos d(24);
  // Set-point: 99 = 0.99 * PAut is not curtailment, 98.9 is.
  d.CGM.poner(2, 99);
  d.CGM.poner(3, 98.9);
  // Twelve equal powers 13..24; the three in the middle sit at their set-point and interrupt it.
  for (int k = 13; k <= 24; ++k) d.PE.poner(k, 40);
  TFiltrosMuestras f;
  std::ostringstream salida;
  FiltrarMuestras(*modelo, d.Series(), f, true, salida);
  EXPECT_EQ(Marcados(f.Filt_CGM), std::vector<int>{3});
  EXPECT_EQ(Marcados(f.Filt_Coherencia),
            (std::vector<int>{13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));
  TDatos e(24);
  for (int k = 13; k <= 24; ++k) e.PE.poner(k, 40);
  // A set-point of 41 is below 0.99 PAut, so these three samples are curtailed. They split the run
  // into 13..16 and 20..24, both too short to be flagged.
  for (int k = 17; k <= 19; ++k) e.CGM.poner(k, 41);
  // f still holds the marks of the first call, so the empty result needs FiltrarMuestras to reset
  // them rather than add to them.
  FiltrarMuestras(*modelo, e.Series(), f, true, salida);
  EXPECT_EQ(Marcados(f.Filt_Coherencia), std::vector<int>{});
}

TEST(MarcarRepetidos, Casos) {
  struct Caso {
    const char* nombre;
    std::vector<double> serie;
    std::vector<int> saltar;
    std::vector<int> marcados;
    int cuenta;
  };
  // Nine equal values at 1..9 followed by distinct values, shared by several cases.
  const std::vector<double> nueve_cincos = {5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 8};
  // A run of nine equal values marks every member but the last; eight equal values mark nothing.
  // Skipping sample 5 leaves two runs of four, and skipping sample 1 leaves eight. Neither is
  // enough.
  const Caso casos[] = {
      {"nueve iguales", nueve_cincos, {}, {1, 2, 3, 4, 5, 6, 7, 8}, 8},
      {"ocho iguales", {5, 5, 5, 5, 5, 5, 5, 5, 6, 7, 8, 9}, {}, {}, 0},
      {"interrumpidos por un salto", nueve_cincos, {5}, {}, 0},
      {"primeros saltados", nueve_cincos, {1}, {}, 0},
      // A stretch that reaches position n - 1 is marked but not counted.
      {"hasta el final", {1, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {}, {2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
      {"todo saltado", {1, 1, 1}, {1, 2, 3}, {}, 0},
      {"vacia", {}, {}, {}, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const TVectR serie(c.serie);
    // Sized n + 1 to match the 1-based indexing, so the empty series gets a single unused slot.
    TDAOfBoolean saltar(c.serie.size() + 1, false);
    for (const int k : c.saltar) saltar[static_cast<std::size_t>(k)] = true;
    TDAOfBoolean marcas(c.serie.size() + 1, false);
    // The run threshold passed is 8, and the return value is the count checked in each case.
    EXPECT_EQ(MarcarRepetidos(marcas, serie, 8, saltar), c.cuenta);
    EXPECT_EQ(Marcados(marcas), c.marcados);
  }
}

// The case table gives the maximum availability found, the value everything is then divided by,
// and the expected warning. With 20 turbines, a maximum of 19 is divided by the turbine count 20,
// and the warning names 20, not 19. A maximum of 100 is taken as a percentage. A maximum of 1 is
// left as it is, with no report.
TEST(AjustarFDisp, PorcentajeYMaquinas) {
  struct Caso {
    double maximo;
    double divisor;
    const char* informe;
  };
  const Caso casos[] = {
      {100, 100, "WARNING!!!: max_fd: 100 Asumo que es porcentaje y divido por este valor.\n"},
      {19, 20,
       "WARNING!!!: max_fd: 20 Asumo que es cantidad de máquinas y divido por este valor.\n"},
      {1.0, 1, ""},
  };
  auto modelo = ayuda::Parque(20, 40);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.maximo);
    // Two samples: half the maximum, then the maximum itself.
    TVectR fd(TDAofNReal{c.maximo / 2, c.maximo});
    std::ostringstream salida;
    AjustarFDisp(fd, *modelo, salida);
    EXPECT_EQ(salida.str(), c.informe);
    // An exact comparison. For example, 19 must become 19 × (1 / 20), and 1.0 must stay 1.
    EXPECT_EQ(fd.elemento(2), c.maximo * (1 / c.divisor));
  }
}

TEST(AjustarFDisp, SinMolinosNoDivide) {
  // A farm without turbines has no count to divide by; the availability stays as it came.
  auto modelo = ayuda::Parque(0, 40);
  TVectR fd(TDAofNReal{0, 0});
  std::ostringstream salida;
  AjustarFDisp(fd, *modelo, salida);
  EXPECT_EQ(fd.elemento(1), 0);
  EXPECT_EQ(fd.elemento(2), 0);
}

TEST(FiltrarPorDistancia, PeorDecimoDeLasValidas) {
  // 1000 samples, 100 of them flagged as gaps; the estimate misses sample k by k MW, so the
  // 90 largest valid deviations (far above any fixed sentinel) are flagged: keep = 810.
  TDatos d(1000);
  TFiltrosMuestras f;
  f.Dimensionar(1000);
  // Gaps at 1, 11, …, 991: 100 samples, leaving 900 valid ones, whose worst tenth is 90.
  for (int k = 1; k <= 1000; k += 10) f.Filt_Huecos[static_cast<std::size_t>(k)] = true;
  for (int k = 1; k <= 1000; ++k) d.PE.poner(k, 0);
  // The estimate receives pv3 and the angle. Because PE is 0 everywhere, the deviation of sample k
  // is 1000 k, so the largest valid k are the worst.
  FiltrarPorDistancia(d.Series(), f, [&](double, double pv3, double ang) {
    // Ang is 270 + 0.01 k, so this recovers k. lround absorbs the rounding of the hundredths.
    const int k = static_cast<int>(std::lround((ang - 270) / 0.01));
    EXPECT_GT(pv3, 0);
    return 1000.0 * k;
  });
  const std::vector<int> m = Marcados(f.Filtro_Distancia);
  ASSERT_EQ(m.size(), 90U);
  // 901..1000 holds 100 samples, of which 901, 911, …, 991 are gaps. The other 90 run from 902 to
  // 1000.
  EXPECT_EQ(m.front(), 902);
  EXPECT_EQ(m.back(), 1000);
  for (const int k : m) EXPECT_FALSE(f.Filt_Huecos[static_cast<std::size_t>(k)]);
}

// Reads the whole file in binary mode so that the CRLF line ends reach the comparisons unchanged.
std::string LeerTexto(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(EscribirSeriesFiltradas, LosGraficosMuestranCadaFiltroSinLosHuecos) {
  // Sample 1 is clean, 2 flagged for coherence and set-point, 3 for availability but a gap, 4 for
  // distance.
  TDatos d(4);
  TFiltrosMuestras f;
  f.Dimensionar(4);
  // Sample 2 belongs to two filters, so it must appear in both the coherence pair and the
  // set-point pair.
  f.Filt_Coherencia[2] = f.Filt_CGM[2] = true;
  // Sample 3 is an availability flag on a gap. It stays in the first pair, which shows all
  // samples, but leaves the availability pair empty.
  f.Filt_Disponibilidad[3] = f.Filt_Huecos[3] = true;
  f.Filtro_Distancia[4] = true;
  // 100 is PAut. Chart 0 plots PE against vel and chart 1 plots Dir against vel.
  const auto graficos = GraficosFiltrado(d.Series(), f, 100);
  struct Esperado {
    std::vector<std::string> nombres;
    const TVectR* ordenada;
  };
  // The names differ between the two charts, for example "disp" against "disponibilidad" and a
  // trailing underscore in one coherence name. They are compared exactly.
  const Esperado esperados[2] = {
      {{"vel", "PE", "vel_filtrados_por_coherencia", "PE_filtrados_por_Coherencia",
        "vel_filtrados_por_cgm", "PE_filtrados_por_cgm", "vel_filtrados_por_disp",
        "PE_filtrados_por_disp", "vel_filtrados_por_dist", "PE_filtrados_por_dist"},
       &d.PE},
      {{"vel", "Dir", "vel_filtrados_por_coherencia_", "Dir_filtrados_por_Coherencia",
        "vel_filtrados_por_cgm", "Dir_filtrados_por_cgm", "vel_filtrados_por_disponibilidad",
        "Dir_filtrados_por_disponibilidad", "vel_filtrados_por_distancia",
        "Dir_filtrados_por_distancia"},
       &d.Ang}};
  // The samples each pair holds: all, then coherence, set-point, availability, distance.
  const std::vector<std::vector<int>> muestras = {{1, 2, 3, 4}, {2}, {2}, {}, {4}};
  for (std::size_t g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    std::vector<std::string> nombres;
    std::vector<const TSerieGrafico*> todas;
    // The chart keeps abscissas and ordinates apart; pairs are added abscissa first.
    for (std::size_t k = 0; k < graficos[g]->series.size(); ++k) {
      // Each ordinate series reaches its abscissa through serieX, so one entry yields both names
      // and both value lists.
      const TSerieGrafico* y = graficos[g]->series[k].get();
      nombres.push_back(y->serieX->nombre);
      nombres.push_back(y->nombre);
      todas.push_back(y);
    }
    EXPECT_EQ(nombres, esperados[g].nombres);
    ASSERT_EQ(todas.size(), muestras.size());
    // Rebuilds the expected pair from the data in sample order: vel for x, and PE or Ang for y.
    for (std::size_t p = 0; p < muestras.size(); ++p) {
      TDAofNReal x, y;
      for (const int k : muestras[p]) {
        x.push_back(d.Vel.elemento(k));
        y.push_back(esperados[g].ordenada->elemento(k));
      }
      EXPECT_EQ(todas[p]->serieX->valores, x) << p;
      EXPECT_EQ(todas[p]->valores, y) << p;
    }
  }
}

TEST(EscribirSeriesFiltradas, TablaYGraficos) {
  const fs::path dir = ayuda::CarpetaTemporal("filtradas");
  TDatos d(3);
  TFiltrosMuestras f;
  f.Dimensionar(3);
  f.Filt_Coherencia[2] = true;
  f.Filtro_Distancia[3] = true;
  TFormatosDePrueba usuario(TFormatos{});
  // dt is in days: 1/144 day is 10 minutes, so samples 2 and 3 are stamped 00:10 and 00:20. The
  // first row shows only the date, at midnight.
  const TSalidaFiltrado o{.carpeta = dir.generic_string(),
                          .fecha_inicio = CodificarFecha(2015, 3, 5),
                          .dt = 1.0 / 144,
                          .AlfaFilt = 0,
                          .PAut = 100};
  EscribirSeriesFiltradas(d.Series(), f, o);
  const std::string t = LeerTexto(dir / "series_filtradas.xlt");
  // A tab-separated header, then rows whose numbers have a leading space and seventeen significant
  // digits in exponent form, with CRLF line ends.
  EXPECT_THAT(t, testing::StartsWith(
                     "dt\tVel[m/s]\tAng[°]\tPE[MW]\tTemp[°C]\tPre[hPA]\tHumRel[%]\tCGM[MW]\t"
                     "fDisp[p.u.]\tFilt_Huecos\tFilt_Coherencia\tFilt_Disponibilidad\tFilt_CGM\t"
                     "Filtro_Distancia\r\n05/03/2015\t 8.0099999999999998E+000\t"));
  EXPECT_THAT(t, testing::HasSubstr("\r\n05/03/2015 00:10:00\t"));
  // The last five columns are the flags as 0 or 1, in header order. Row 2 has coherence set and
  // row 3 has distance set.
  EXPECT_THAT(t, testing::EndsWith("\t 1.0000000000000000E+000\t0\t1\t0\t0\t0\r\n"
                                   "05/03/2015 00:20:00\t 8.0299999999999994E+000\t"
                                   " 2.7002999999999997E+002\t 5.0030000000000001E+001\t"
                                   " 1.5000000000000000E+001\t 1.0130000000000000E+003\t"
                                   " 5.0000000000000000E+001\t 1.0000000000000000E+002\t"
                                   " 1.0000000000000000E+000\t0\t0\t0\t0\t1\r\n"));
  // Both charts must be real images. Anything over 1000 bytes is taken as non-empty.
  EXPECT_GT(fs::file_size(dir / "muestras_filtrados_plano_pe_vel_0.jpg"), 1000U);
  EXPECT_GT(fs::file_size(dir / "muestras_filtrados_plano_dir_vel_0.jpg"), 1000U);
  // The folder must not keep any file ending in ".tmp" after writing.
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
  // A folder that cannot be written fails with the file's name and the reason, and leaves the old
  // table intact.
  TSalidaFiltrado mala = o;
  // A subfolder that was never created.
  mala.carpeta = (dir / "falta").generic_string();
  EXPECT_THAT([&] { EscribirSeriesFiltradas(d.Series(), f, mala); },
              testing::ThrowsMessage<ExcepcionES>(testing::StartsWith(
                  "No se puede crear el archivo " + mala.carpeta + "/series_filtradas.xlt: ")));
  fs::remove_all(dir);
}

}  // namespace
