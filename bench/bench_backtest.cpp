// The back-test of the estimators of energy not supplied: a generated year of the 10-turbine farm
// with K = 100 synthetic periods (the combined model rebuilt from the clipped series), and the
// real turbine years of the shared data folder as one-turbine farms, five seeds each. The real
// years are read here from their own CSV layouts and written as series files; their runs are
// skipped when the folder is absent. Every run's figures per estimator go to standard error.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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
#include "ugeneradorseries.h"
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

// One 10-minute sample of a real year, before it becomes a series line.
struct TFila {
  double v = -9999, dir = -9999, P = -9999, rho = 1.225;
};

std::vector<std::string> Campos(const std::string& linea) {
  std::vector<std::string> c(1);
  for (const char ch : linea) {
    if (ch == ',') {
      c.emplace_back();
    } else if (ch != '\r') {
      c.back() += ch;
    }
  }
  return c;
}

// Writes the samples as a series file (Vel Ang PE Temp Pre HumRel CGM fDisp Extra); the density
// becomes the pressure that gives it at 15 C and dry air, missing samples are gaps.
void EscribirSas(const std::vector<TFila>& f, int anio, int mes, int dia, NReal PAut,
                 const fs::path& ruta) {
  std::ostringstream o;
  o << "VERSION_FORMATO_SERIES 1\r\n9\r\n"
    << anio << ' ' << mes << ' ' << dia << " 0 0 0\r\n1/6\r\n"
    << f.size() << "\r\n144\r\n.........\r\nVel Ang PE Temp Pre HumRel CGM fDisp Extra\r\n";
  for (std::size_t k = 0; k < f.size(); ++k) {
    const TFila& x = f[k];
    const bool hueco = x.P < -1000;
    const double rho = std::min(std::max(x.rho, 1.1001), 1.2999);
    const double pre = rho * (15 + 273.16) / 0.34848;
    o << k + 1;
    for (const double y : {x.v, x.dir, x.P, 15.0, pre, 0.0, PAut, 1.0, 0.0}) {
      o << ' ' << (hueco ? std::string("-9999") : RealANotacionArchivo(y));
    }
    o << "\r\n";
  }
  std::ofstream(ruta, std::ios::binary) << o.str();
}

struct TRealDef {
  const char* nombre;
  NReal PAut;
};
const TRealDef kReales[] = {{"T1_turkey_2018", 3.6},
                            {"dswe_inland_WT1", 2.0},
                            {"dswe_offshore_WT5", 2.0},
                            {"nrel_ge15_10min_2016", 1.5}};

// The series file of a real year, written once; empty when the data is absent.
std::string SasReal(int caso) {
  static std::map<int, std::string> hechos;
  if (hechos.count(caso)) return hechos[caso];
  const TRealDef& d = kReales[caso];
  const fs::path csv = CarpetaDatosReales() / "scada" / (std::string(d.nombre) + ".csv");
  std::ifstream in(csv, std::ios::binary);
  if (!in) return hechos[caso] = "";
  std::string linea;
  std::getline(in, linea);
  std::vector<TFila> filas;
  int anio = 2018, mes = 1, dia = 1;
  const auto poner = [&](long long k, const TFila& x) {
    if (k < 0) return;
    if (static_cast<std::size_t>(k) >= filas.size()) filas.resize(static_cast<std::size_t>(k) + 1);
    filas[static_cast<std::size_t>(k)] = x;
  };
  const std::string nombre = d.nombre;
  while (std::getline(in, linea)) {
    const auto c = Campos(linea);
    if (c.size() < 4) continue;
    TFila x;
    if (nombre == "T1_turkey_2018") {
      // DD MM YYYY HH:MM, kW, m/s, curve kW, degrees.
      const int D = std::stoi(c[0].substr(0, 2)), M = std::stoi(c[0].substr(3, 2)),
                h = std::stoi(c[0].substr(11, 2)), mi = std::stoi(c[0].substr(14, 2));
      const double t = CodificarFecha(2018, M, D) + (h * 60 + mi) / 1440.0;
      x.P = TextoARealArchivo(c[1]) / 1000;
      x.v = TextoARealArchivo(c[2]);
      x.dir = TextoARealArchivo(c[4]);
      poner(std::llround((t - CodificarFecha(2018, 1, 1)) * 144), x);
    } else if (nombre == "nrel_ge15_10min_2016") {
      // YYYY-MM-DD HH:MM:SS, kW, m/s, nacelle degrees.
      anio = 2016;
      const int Y = std::stoi(c[0].substr(0, 4)), M = std::stoi(c[0].substr(5, 2)),
                D = std::stoi(c[0].substr(8, 2)), h = std::stoi(c[0].substr(11, 2)),
                mi = std::stoi(c[0].substr(14, 2)), s = std::stoi(c[0].substr(17, 2));
      const double t = CodificarFecha(Y, M, D) + (h * 3600 + mi * 60 + s) / 86400.0;
      x.P = TextoARealArchivo(c[1]) / 1000;
      x.v = TextoARealArchivo(c[2]);
      x.dir = TextoARealArchivo(c[3]);
      poner(std::llround((t - CodificarFecha(2016, 1, 1)) * 144), x);
    } else {
      // Sequence number, V, D, density, ..., power in % of rated last; no instants: a 10-minute
      // step from the start the data set's description gives.
      const bool interior = nombre == "dswe_inland_WT1";
      anio = interior ? 2010 : 2009;
      mes = interior ? 7 : 1;
      dia = interior ? 30 : 1;
      x.v = TextoARealArchivo(c[1]);
      x.dir = TextoARealArchivo(c[2]);
      x.rho = TextoARealArchivo(c[3]);
      x.P = TextoARealArchivo(c.back()) / 100 * d.PAut;
      poner(std::stoll(c[0]) - 1, x);
    }
  }
  const fs::path sas = Temporal() / (nombre + ".sas");
  EscribirSas(filas, anio, mes, dia, d.PAut, sas);
  return hechos[caso] = sas.generic_string();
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
  TResultadoBacktest r;
  std::ostringstream nada;
  for (auto _ : state) r = EjecutarComandoBacktest(o, nada);
  Informar(kReales[caso].nombre, o.backtest.semilla, r);
  Contadores(state, r);
}

}  // namespace

BENCHMARK(BM_BacktestAnioGenerado)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BacktestReal)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
