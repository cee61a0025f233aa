// The back-test of the estimators of energy not supplied: a generated year of the 10-turbine farm
// with K = 100 synthetic periods (the combined model rebuilt from the clipped series), and the
// real turbine years of the shared data folder as one-turbine farms, five seeds each, brought in
// by the SCADA importer; their runs are skipped when the folder is absent. Every run's figures per
// estimator go to standard error, and so does, per real year, how much of a period's level the
// samples beside it can tell at best.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "carpetas.h"
#include "fechas.h"
#include "numtext.h"
#include "ubacktest.h"
#include "ucomandos_backtest.h"
#include "uestimadores.h"
#include "ugaussiana.h"
#include "ugeneradorseries.h"
#include "uimportar_scada.h"
#include "uparques_modeloteorico.h"
#include "uparquesreferencia.h"

namespace fs = std::filesystem;

namespace {

// Removes the scratch folder when the program ends.
struct TBorrar {
  ~TBorrar();
};

fs::path Temporal() {
  static const fs::path d = [] {
    const fs::path p =
        fs::temp_directory_path() / ("veltra_bench_backtest_" + std::to_string(::getpid()));
    fs::create_directories(p / "raiz");
    FijarCarpetaRaiz((p / "raiz").generic_string());
    FijarCarpetaBasura((p / "basura").generic_string());
    return p;
  }();
  // Built after the path, so it goes first.
  static const TBorrar borrar;
  return d;
}

TBorrar::~TBorrar() {
  std::error_code e;
  fs::remove_all(Temporal(), e);
}

fs::path CarpetaDatosReales() {
  if (const char* e = std::getenv("VELTRA_DATOS_REALES")) return e;
  return fs::path(VELTRA_DIR_FUENTES) / ".." / "shared" / "data" / "real";
}

struct TRealDef {
  const char* nombre;
  NReal PAut;
};
const TRealDef kReales[] = {{"T1_turkey_2018", 3.6},
                            {"dswe_inland_WT1", 2.0},
                            {"dswe_offshore_WT5", 2.0},
                            {"nrel_ge15_10min_2016", 1.5}};

// The series file of a real year, imported once; empty when the data is absent.
std::string SasReal(int caso) {
  static std::map<int, std::string> hechos;
  if (hechos.count(caso)) return hechos[caso];
  const TRealDef& d = kReales[caso];
  const std::string nombre = d.nombre;
  const fs::path csv = CarpetaDatosReales() / "scada" / (nombre + ".csv");
  if (!fs::exists(csv)) return hechos[caso] = "";
  TOpcionesScada o;
  o.archivos = {csv.string()};
  o.potencia_nominal_mw = d.PAut;
  o.potencia_autorizada_mw = d.PAut;
  o.salida = (Temporal() / (nombre + ".sas")).string();
  TColumnasScada& c = o.columnas;
  if (nombre == "T1_turkey_2018") {
    o.formato_fecha = TFormatoFecha::DiaMesAnio;
    o.unidad = TUnidadPotencia::kW;
    c.fecha = "1";
    c.potencia = "2";
    c.vel = "3";
    c.dir = "5";
  } else if (nombre == "nrel_ge15_10min_2016") {
    o.formato_fecha = TFormatoFecha::ISO;
    o.unidad = TUnidadPotencia::kW;
    c.fecha = "1";
    c.potencia = "2";
    c.vel = "3";
    c.dir = "4";
  } else {
    // No instants: consecutive 10-minute rows from the start the data set's description gives.
    const bool interior = nombre == "dswe_inland_WT1";
    o.inicio = interior ? CodificarFecha(2010, 7, 30) : CodificarFecha(2009, 1, 1);
    o.unidad = TUnidadPotencia::Porcentaje;
    c.secuencia = "1";
    c.vel = "2";
    c.dir = "3";
    c.densidad = "4";
    if (!interior) c.hum = "5";
    c.potencia = interior ? "7" : "9";
  }
  (void)ImportarScada(o);
  return hechos[caso] = o.salida;
}

void Informar(const std::string& caso, std::uint64_t semilla, const TResultadoBacktest& r) {
  std::cerr << "== " << caso << " semilla " << semilla << " periodos " << r.periodos.size()
            << " modelo " << RealAFijo(r.segundos_modelo, 0, 1) << " s\n"
            << TablaBacktest(r);
}

void Contadores(benchmark::State& state, const TResultadoBacktest& r) {
  const TMetricas& x = r.metricas[static_cast<std::size_t>(r.recomendado)];
  const TMetricas& b = r.metricas[static_cast<std::size_t>(static_cast<int>(TEstimador::Binada))];
  state.counters["periodos"] = static_cast<double>(r.periodos.size());
  state.counters["error_total_pct"] = x.error_total_pct;
  state.counters["mae_vs_binada"] = b.mae_periodo > 0 ? x.mae_periodo / b.mae_periodo : 0;
  state.counters["cero_MWh"] = x.reclamada_cero;
  state.counters["cobertura"] = x.cobertura;
  state.SetLabel(NombreEstimador(EstimadorN(r.recomendado)));
}

// A generated year of the 10-turbine farm, K = 100, the combined model rebuilt from the clipped
// series.
void BM_BacktestAnioGenerado(benchmark::State& state) {
  static std::string sas, pmt;
  if (sas.empty()) {
    auto mt = ParqueEnRejilla("generado", 2, 5, 7);
    const TTablaPotencia tabla(*mt, 12, 1.0);
    TOpcionesGenerador g;
    sas = (Temporal() / "generado.sas").generic_string();
    GenerarSeries(tabla, *mt, g, sas);
    pmt = (Temporal() / "generado.pmt").generic_string();
    mt->GuardarEnArchivo(pmt);
  }
  TOpcionesComandoBacktest o;
  o.series = sas;
  o.pmt = pmt;
  o.backtest.K = 100;
  TResultadoBacktest r;
  std::ostringstream nada;
  for (auto _ : state) r = EjecutarComandoBacktest(o, nada);
  Informar("generado", o.backtest.semilla, r);
  Contadores(state, r);
}

// A real year as a one-turbine farm whose curve is the clipped series' own binned curve.
void BM_BacktestReal(benchmark::State& state) {
  const int caso = static_cast<int>(state.range(0));
  const std::string sas = SasReal(caso);
  if (sas.empty()) {
    state.SkipWithError("sin datos reales");
    return;
  }
  TOpcionesComandoBacktest o;
  o.series = sas;
  o.potencia = kReales[caso].PAut;
  o.backtest.K = 100;
  o.backtest.semilla = static_cast<std::uint64_t>(state.range(1));
  // The correction's parameters can be swept over every data set and seed from the environment.
  TCorreccionLocal& c = o.backtest.correccion;
  if (const char* x = std::getenv("VELTRA_BACKTEST_N")) c.n = std::atoi(x);
  if (const char* x = std::getenv("VELTRA_BACKTEST_ALCANCE")) c.alcance = std::atoi(x);
  if (const char* x = std::getenv("VELTRA_BACKTEST_DISTANCIA")) c.distancia = std::atoi(x);
  if (const char* x = std::getenv("VELTRA_BACKTEST_MEDIANA")) c.mediana = std::atoi(x) != 0;
  if (const char* x = std::getenv("VELTRA_BACKTEST_NP")) c.n_persistencia = std::atoi(x);
  if (const char* x = std::getenv("VELTRA_BACKTEST_TOLP")) c.tolerancia_persistencia = std::atof(x);
  if (const char* x = std::getenv("VELTRA_BACKTEST_ESCALA_LOCAL")) c.escala_local = std::atof(x);
  if (const char* x = std::getenv("VELTRA_BACKTEST_PESO_LOCAL")) c.peso_local = std::atof(x);
  if (const char* x = std::getenv("VELTRA_BACKTEST_APILADO")) {
    o.backtest.contraccion_apilado = std::atof(x);
  }
  TResultadoBacktest r;
  std::ostringstream nada;
  for (auto _ : state) r = EjecutarComandoBacktest(o, nada);
  Informar(kReales[caso].nombre, o.backtest.semilla, r);
  // Each run's tables, for reading where the errors come from.
  if (const char* x = std::getenv("VELTRA_BACKTEST_SALIDA")) {
    o.salida =
        std::string(x) + "_" + kReales[caso].nombre + "_" + std::to_string(o.backtest.semilla);
    EscribirBacktest(r, o);
  }
  Contadores(state, r);
}

// How much of a period's level the samples beside it can tell, on a real year: the residual
// (measured - binned curve, per unit of PAut) of the running free samples where the curve gives
// 10 % of PAut or more, its autocorrelation by lag, and the error of the best linear prediction
// (under that covariance) of a period's mean residual from the 24 samples on each side, against
// the mean residual's own spread (what the plain curve leaves). No estimator that reads only the
// edges does better than this ratio on average; what an estimator gains beyond it comes from the
// period's own readings.
void BM_CotaBordes(benchmark::State& state) {
  const int caso = static_cast<int>(state.range(0));
  const std::string sas = SasReal(caso);
  if (sas.empty()) {
    state.SkipWithError("sin datos reales");
    return;
  }
  // The samples the back-test reads, with its sample filter.
  TOpcionesComandoBacktest o;
  o.series = sas;
  o.potencia = kReales[caso].PAut;
  std::ostringstream nada;
  const TMuestrasParque m = MuestrasDelBacktest(o, nada);
  const auto U = [](int i) { return static_cast<std::size_t>(i); };
  constexpr int kRetardos = 250, kBorde = 24;
  std::vector<NReal> cov(kRetardos + 1, 0);
  for (auto _ : state) {
    const TCurvaBinada curva = TCurvaBinada::Ajustar(m, std::vector<char>(U(m.n()), 1));
    std::vector<NReal> r(U(m.n()), std::numeric_limits<NReal>::quiet_NaN());
    NReal suma = 0;
    int cuenta = 0;
    for (int i = 0; i < m.n(); ++i) {
      if (!m.Referencia(i)) continue;
      const NReal pc = curva.Potencia(m.v[U(i)], m.rho[U(i)], m.dir[U(i)]);
      if (!(pc >= 0.1 * m.PAut)) continue;
      r[U(i)] = (m.P[U(i)] - pc) / m.PAut;
      suma += r[U(i)];
      ++cuenta;
    }
    const NReal media = suma / cuenta;
    for (int k = 0; k <= kRetardos; ++k) {
      NReal s = 0;
      int c = 0;
      for (int i = 0; i + k < m.n(); ++i) {
        if (std::isnan(r[U(i)]) || std::isnan(r[U(i + k)])) continue;
        s += (r[U(i)] - media) * (r[U(i + k)] - media);
        ++c;
      }
      cov[U(k)] = c > 0 ? s / c : 0;
    }
  }
  const auto C = [&](int k) { return std::abs(k) <= kRetardos ? cov[U(std::abs(k))] : 0.0; };
  std::cerr << "== " << kReales[caso].nombre << ": autocorrelación del residuo a 10 min, 1 h, 2 h,"
            << " 4 h: " << RealAFijo(C(1) / C(0), 0, 2) << " " << RealAFijo(C(6) / C(0), 0, 2)
            << " " << RealAFijo(C(12) / C(0), 0, 2) << " " << RealAFijo(C(24) / C(0), 0, 2) << "\n";
  for (const int L : {6, 18, 36, 72}) {
    std::vector<int> bordes;
    for (int k = -kBorde; k < 0; ++k) bordes.push_back(k);
    for (int k = L; k < L + kBorde; ++k) bordes.push_back(k);
    const int nb = static_cast<int>(bordes.size());
    std::vector<NReal> a(U(nb * nb)), c(U(nb), 0);
    for (int x = 0; x < nb; ++x) {
      for (int y = 0; y < nb; ++y) a[U(x * nb + y)] = C(bordes[U(x)] - bordes[U(y)]);
      for (int t = 0; t < L; ++t) c[U(x)] += C(bordes[U(x)] - t) / L;
    }
    NReal var = 0;
    for (int s = 0; s < L; ++s) {
      for (int t = 0; t < L; ++t) var += C(s - t);
    }
    var /= static_cast<NReal>(L) * L;
    const std::vector<NReal> w = ResolverCholesky(Cholesky(a, nb), nb, c);
    NReal explicada = 0;
    for (int x = 0; x < nb; ++x) explicada += w[U(x)] * c[U(x)];
    const NReal cociente = std::sqrt(std::max<NReal>(var - explicada, 0) / var);
    std::cerr << "   periodo de " << RealAFijo(L / 6.0, 0, 0) << " h: desviación del nivel "
              << RealAFijo(std::sqrt(var), 0, 4) << ", tras los bordes "
              << RealAFijo(std::sqrt(std::max<NReal>(var - explicada, 0)), 0, 4) << " (cociente "
              << RealAFijo(cociente, 0, 2) << ")\n";
    state.counters["cociente_" + std::to_string(L / 6) + "h"] = cociente;
  }
}

}  // namespace

BENCHMARK(BM_BacktestAnioGenerado)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CotaBordes)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BacktestReal)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
