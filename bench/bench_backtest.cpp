// The back-test of the estimators of energy not supplied: a generated year of the 10-turbine farm
// with K = 100 synthetic periods (the combined model rebuilt from the clipped series), and the
// real turbine years of the shared data folder as one-turbine farms, five seeds each, brought in
// by the SCADA importer; their runs are skipped when the folder is absent. Every run's figures per
// estimator go to standard error, and so does, per real year, how much of a period's level the
// samples beside it can tell at best.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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
#include "uestabilidadrango.h"
#include "uestimacionrestricciones.h"
#include "uestimadores.h"
#include "ugaussiana.h"
#include "ugeneradorseries.h"
#include "uimportar_parque.h"
#include "uimportar_scada.h"
#include "uparques_modeloteorico.h"
#include "uparquesreferencia.h"
#include "useriestemporales.h"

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
  const TMetricas& b = r.metricas[static_cast<std::size_t>(kEstimadorBinada)];
  state.counters["periodos"] = static_cast<double>(r.periodos.size());
  state.counters["error_total_pct"] = x.error_total_pct;
  state.counters["mae_vs_binada"] = b.mae_periodo > 0 ? x.mae_periodo / b.mae_periodo : 0;
  state.counters["cero_MWh"] = x.reclamada_cero;
  state.counters["cobertura"] = x.cobertura;
  state.SetLabel(NombreEstimador(r.recomendado));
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

// ---------------------------------------------------------------------------------------------
// The back-test of the new kind: periods placed like the farm's real restrictions
// (ColocarPeriodosComoReales), on the four real years as one-turbine farms and on two six-turbine
// farms built through the import from per-turbine series (the Kelmarsh layout, 6 x 2.05 MW, each
// turbine the year's speed x (1 + e), e in -3 %..+2.5 %, power scaled to 2.05 MW and capped, two
// turbines a step late, four set-point periods each turbine is clipped to its share of): from T1
// 2018 with four periods (2018-01-13, 03-10, 07-02 and 12-06, 3 to 10 hours), and from the NREL
// 2016 year with four periods at its first high-power hours of February, May, August and November.
// Without the combined model (its estimators drop out). Six draws each; the estimator judged on a
// draw is chosen on the other five (the lowest mean per-period error ratio to the binned curve
// among those that claim at most 0.01 MWh where nothing was lost and keep the total within 2 % on
// them), so no draw judges the choice it was made on.

struct TGranja {
  const char* nombre;
  int anio;  // index into kReales
  bool seis;
};
const TGranja kGranjas[] = {{"T1_turkey_2018", 0, false},
                            {"dswe_inland_WT1", 1, false},
                            {"dswe_offshore_WT5", 2, false},
                            {"nrel_ge15_10min_2016", 3, false},
                            {"kelmarsh_T1_2018 (6 molinos)", 0, true},
                            {"kelmarsh_nrel_2016 (6 molinos)", 3, true}};
constexpr int kSorteos = 6;

struct TSorteoGranja {
  std::array<TMetricas, kNumEstimadores> metricas{};
  bool hecho = false;
};
std::map<int, std::array<TSorteoGranja, kSorteos>> g_sorteos;

// Samples of a six-turbine farm made from a one-turbine year's series, imported as one long table.
TMuestrasParque GranjaDeSeis(int anio, std::shared_ptr<TParque_ModeloTeorico>& modelo) {
  const std::string sas = SasReal(anio);
  const TSeriesDeDatos uno(sas);
  const NReal PAut = kReales[anio].PAut;
  const int n = uno.Series[0].n();
  const NReal dt = uno.PeriodoDias;
  const auto valor = [&](int serie, int i) {
    return uno.Series[static_cast<std::size_t>(serie)].elemento(i + 1);
  };
  struct TPer {
    int a, b;
    NReal consigna;
  };
  std::vector<TPer> per;
  if (anio == 0) {
    const TFechaHora t0 = uno.FechaInicio;
    const auto idx = [&](TFechaHora t) { return static_cast<int>(std::lround((t - t0) / dt)); };
    const TFechaHora ini[] = {CodificarFecha(2018, 1, 13) + 0.5, CodificarFecha(2018, 3, 10),
                              CodificarFecha(2018, 7, 2), CodificarFecha(2018, 12, 6) + 0.25};
    const NReal horas[] = {8, 5, 3, 10}, sp[] = {6.0, 4.5, 8.0, 5.0};
    for (int k = 0; k < 4; ++k)
      per.push_back({idx(ini[k]), idx(ini[k]) + static_cast<int>(horas[k] * 6), sp[k]});
  } else {
    const int meses[] = {2, 5, 8, 11};
    const int largos[] = {36, 24, 48, 18};
    for (int k = 0; k < 4; ++k) {
      for (int i = 3; i + largos[k] < n; ++i) {
        const TFechaHoraPartes p = DecodificarFechaHora(uno.FechaInicio + i * dt);
        if (p.mes != meses[k]) continue;
        bool alta = true;
        for (int j = i - 3; j < i && alta; ++j)
          alta = valor(2, j) >= 0.6 * PAut && valor(2, j) < 1e5;
        if (!alta) continue;
        per.push_back({i, i + largos[k], 0.45 * 12.3});
        break;
      }
    }
  }
  const std::array<NReal, 6> eps{-0.03, -0.012, 0.0, 0.008, 0.017, 0.025};
  const std::array<bool, 6> tarde{false, false, true, false, false, true};
  std::string t = "Timestamp,Turbine,Power (kW),Wind speed (m/s),Wind direction,Setpoint (kW)\n";
  char buf[200];
  for (int i = 0; i < n; ++i) {
    int k = -1;
    for (std::size_t q = 0; q < per.size(); ++q) {
      if (i >= per[q].a && i < per[q].b) k = static_cast<int>(q);
    }
    const TFechaHoraPartes p = DecodificarFechaHora(uno.FechaInicio + i * dt);
    for (int mo = 0; mo < 6; ++mo) {
      const int j = tarde[static_cast<std::size_t>(mo)] && i > 0 ? i - 1 : i;
      const NReal v = valor(0, j), d = valor(1, j), pe = valor(2, j);
      if (!(v > -1 && v < 100 && pe > -1e3 && pe < 1e3 && d > -1 && d <= 360)) continue;
      NReal kw = std::min(pe / PAut * 2050, 2050.0);
      std::string sp;
      if (k >= 0) {
        const NReal cuota = per[static_cast<std::size_t>(k)].consigna / 6 * 1000;
        kw = std::min(kw, cuota);
        std::snprintf(buf, sizeof buf, "%.3f", cuota);
        sp = buf;
      }
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d,K%d,%.3f,%.4f,%.2f,%s\n", p.anio,
                    p.mes, p.dia, p.hora, p.minuto, mo + 1, kw,
                    v * (1 + eps[static_cast<std::size_t>(mo)]), d, sp.c_str());
      t += buf;
    }
  }
  const fs::path csv = Temporal() / ("seis_" + std::to_string(anio) + ".csv");
  {
    std::ofstream f(csv, std::ios::binary);
    f << t;
  }
  TOpcionesParque op;
  op.disposicion = (CarpetaDatosReales() / "layouts" / "kelmarsh_WT_static.csv").string();
  op.curva = (CarpetaDatosReales() / "turbines" / "oedb" / "power_curves.csv").string();
  op.modelo = "MM92/2050";
  op.central = 7;
  modelo = ModeloTeoricoDe(LeerParque(op));
  TOpcionesScada os;
  os.archivos = {csv.string()};
  os.potencia_nominal_mw = 2.05;
  os.potencia_autorizada_mw = 12.3;
  os.salida = (Temporal() / ("seis_" + std::to_string(anio) + ".sas")).string();
  (void)ImportarScada(os);
  TSeriesDeDatos s(os.salida);
  return MuestrasDeSeries(*modelo, s);
}

const TMuestrasParque& MuestrasGranja(int g) {
  static std::map<int, TMuestrasParque> hechas;
  if (hechas.count(g)) return hechas[g];
  const TGranja& x = kGranjas[g];
  if (x.seis) {
    std::shared_ptr<TParque_ModeloTeorico> modelo;
    hechas[g] = GranjaDeSeis(x.anio, modelo);
  } else {
    TOpcionesComandoBacktest o;
    o.series = SasReal(x.anio);
    o.potencia = kReales[x.anio].PAut;
    std::ostringstream nada;
    hechas[g] = MuestrasDelBacktest(o, nada);
  }
  return hechas[g];
}

void BM_BacktestComoReales(benchmark::State& state) {
  const int g = static_cast<int>(state.range(0));
  const int sorteo = static_cast<int>(state.range(1));
  if (SasReal(kGranjas[g].anio).empty()) {
    state.SkipWithError("sin datos reales");
    return;
  }
  const TMuestrasParque& m = MuestrasGranja(g);
  TOpcionesBacktest o;
  o.K = 100;
  // Draws 100..105 judge; another base (VELTRA_BACKTEST_SEMILLAS) is for choosing settings.
  const char* base = std::getenv("VELTRA_BACKTEST_SEMILLAS");
  o.semilla = static_cast<std::uint64_t>((base != nullptr ? std::atoi(base) : 100) + sorteo);
  o.como_reales = std::getenv("VELTRA_BACKTEST_UNIFORME") == nullptr;
  if (const char* x = std::getenv("VELTRA_BANDAS_BORDES")) o.bandas_bordes = std::atof(x);
  TResultadoBacktest r;
  for (auto _ : state) r = EjecutarBacktest(m, o, nullptr);
  TSorteoGranja& d = g_sorteos[g][static_cast<std::size_t>(sorteo)];
  d.metricas = r.metricas;
  d.hecho = true;
  state.counters["periodos"] = static_cast<double>(r.periodos.size());
}

// The table of the new back-test over every farm and draw run before it.
void BM_ResumenComoReales(benchmark::State& state) {
  for (auto _ : state) {
  }
  const auto ib = static_cast<std::size_t>(kEstimadorBinada);
  std::cerr << "\n== Backtest como las restricciones reales (elección en los otros 5 sorteos)\n"
            << "granja | sorteo | elegido | MAE/binada | total % | cero MWh | P10-P90 | rango del "
               "elegido en el sorteo\n";
  // The best estimator of each draw in hindsight: how far a better choice alone could go.
  NReal suma_rec = 0, suma_bin = 0, suma_mejor = 0, peor = 0;
  int cubiertos = 0, con_banda = 0;
  std::map<std::string, int> elecciones;
  for (const auto& [g, sorteos] : g_sorteos) {
    std::vector<std::array<int, kNumEstimadores>> rangos;  // per draw, each estimator's place
    for (int s = 0; s < kSorteos; ++s) {
      const TSorteoGranja& d = sorteos[static_cast<std::size_t>(s)];
      if (!d.hecho) continue;
      // The choice from the other draws.
      int elegido = -1;
      NReal mejor = 0;
      for (const bool exigente : {true, false}) {
        for (int e = 0; e < kNumEstimadores; ++e) {
          NReal cociente = 0, cero = 0, total = 0;
          int k = 0;
          bool ok = true;
          for (int q = 0; q < kSorteos; ++q) {
            const TSorteoGranja& o = sorteos[static_cast<std::size_t>(q)];
            if (q == s || !o.hecho) continue;
            const TMetricas& x = o.metricas[static_cast<std::size_t>(e)];
            if (!x.disponible) ok = false;
            cociente += x.mae_periodo / std::max(o.metricas[ib].mae_periodo, 1e-12);
            cero = std::max(cero, x.reclamada_cero);
            total = std::max(total, std::fabs(x.error_total_pct));
            ++k;
          }
          if (!ok || k == 0) continue;
          if (exigente && !(cero <= 0.01 && total <= 2)) continue;
          cociente /= k;
          if (elegido < 0 || cociente < mejor) {
            elegido = e;
            mejor = cociente;
          }
        }
        if (elegido >= 0) break;
      }
      if (elegido < 0) continue;
      const TMetricas& x = d.metricas[static_cast<std::size_t>(elegido)];
      const NReal ratio = x.mae_periodo / std::max(d.metricas[ib].mae_periodo, 1e-12);
      // Rank of every estimator on this draw by its per-period error.
      std::vector<std::pair<NReal, int>> orden;
      for (int e = 0; e < kNumEstimadores; ++e) {
        if (d.metricas[static_cast<std::size_t>(e)].disponible) {
          orden.emplace_back(d.metricas[static_cast<std::size_t>(e)].mae_periodo, e);
        }
      }
      std::sort(orden.begin(), orden.end());
      std::array<int, kNumEstimadores> rango{};
      for (std::size_t k = 0; k < orden.size(); ++k)
        rango[static_cast<std::size_t>(orden[k].second)] = static_cast<int>(k) + 1;
      rangos.push_back(rango);
      suma_rec += x.mae_periodo;
      suma_bin += d.metricas[ib].mae_periodo;
      if (!orden.empty()) suma_mejor += orden.front().first;
      peor = std::max(peor, ratio);
      cubiertos += static_cast<int>(std::lround(x.cobertura * x.periodos_banda));
      con_banda += x.periodos_banda;
      ++elecciones[NombreEstimador(elegido)];
      std::cerr << kGranjas[g].nombre << " | " << s + 1 << " | " << NombreEstimador(elegido)
                << " | " << RealAFijo(ratio, 0, 3) << " | " << RealAFijo(x.error_total_pct, 0, 2)
                << " | " << RealAFijo(x.reclamada_cero, 0, 4) << " | "
                << RealAFijo(100 * x.cobertura, 0, 1) << " % | "
                << rango[static_cast<std::size_t>(elegido)] << " de " << orden.size() << "\n";
    }
    std::cerr << kGranjas[g].nombre << ": estabilidad del rango (Spearman medio entre sorteos) "
              << RealAFijo(CorrelacionMediaDeRangos(rangos), 0, 3) << "\n";
  }
  std::cerr << "MAE/binada agregado " << RealAFijo(suma_bin > 0 ? suma_rec / suma_bin : 0, 0, 3)
            << ", peor sorteo " << RealAFijo(peor, 0, 3) << ", cobertura P10-P90 agregada "
            << RealAFijo(con_banda > 0 ? 100.0 * cubiertos / con_banda : 0, 0, 1) << " %\n"
            << "MAE/binada del mejor de cada sorteo a posteriori "
            << RealAFijo(suma_bin > 0 ? suma_mejor / suma_bin : 0, 0, 3) << "\n";
  for (const auto& [nombre, k] : elecciones)
    std::cerr << "  elegido " << nombre << ": " << k << "\n";
}

// A judging draw (seeds 100..105) as the back-test places it: its periods, the samples clipped to
// them and the references fitted on those, without the combined model.
struct TSorteoJuzgado {
  std::vector<TPeriodoSintetico> periodos;
  TMuestrasParque rec;
  TReferencias r;
};

TSorteoJuzgado SorteoJuzgado(const TMuestrasParque& m, int sorteo) {
  TOpcionesBacktest o;
  o.K = 100;
  o.semilla = static_cast<std::uint64_t>(100 + sorteo);
  o.como_reales = true;
  TSorteoJuzgado d;
  d.periodos = PeriodosDelBacktest(m, o);
  d.rec = Recortar(m, d.periodos);
  d.r = PrepararReferencias(d.rec, {}, o.n_sectores, o.correccion);
  return d;
}

// MWh of 10-minute powers, the unknown ones left out.
NReal EnergiaMWh(const std::vector<NReal>& x) {
  NReal e = 0;
  for (const NReal y : x) {
    if (std::isfinite(y)) e += y / 6;
  }
  return e;
}

// How far the per-period error of the back-test above is from an estimator that knew each period's
// level: on the same farms, draws and periods, the binned curve plus the period's true mean
// residual (the farm's unclipped power less the curve, averaged over the period's valid samples),
// taken sample by sample, and the same level with each sample's departure from it known only in
// distribution (the departures of every period of the draw), as an expected loss. The edges'
// estimators guess that level; the ones that also read the period's samples below the set-point
// know part of what lies around it, so this is a yardstick for them, not a floor.
void BM_CotaNivelComoReales(benchmark::State& state) {
  for (auto _ : state) {
  }
  std::cerr
      << "\n== Cota del nivel: binada + residuo medio verdadero del periodo (mismos sorteos)\n"
      << "granja | sorteo | periodos | MAE binada MWh | MAE oráculo MWh | oráculo/binada | "
         "con su ruido/binada\n";
  NReal suma_bin = 0, suma_ora = 0, suma_rui = 0, peor = 0, peor_rui = 0;
  for (int g = 0; g < static_cast<int>(std::size(kGranjas)); ++g) {
    if (SasReal(kGranjas[g].anio).empty()) continue;
    const TMuestrasParque& m = MuestrasGranja(g);
    for (int s = 0; s < kSorteos; ++s) {
      const TSorteoJuzgado sorteo = SorteoJuzgado(m, s);
      const std::vector<TPeriodoSintetico>& periodos = sorteo.periodos;
      const TMuestrasParque& rec = sorteo.rec;
      const TReferencias& r = sorteo.r;
      const std::vector<NReal>& p_binada = r[kReferenciaBinada].potencia;
      NReal e_bin = 0, e_ora = 0, e_rui = 0;
      int n = 0;
      const auto U = [](int i) { return static_cast<std::size_t>(i); };
      // Each period's true level, and every sample's departure from its period's level.
      std::vector<NReal> niveles, desvios;
      for (const TPeriodoSintetico& p : periodos) {
        NReal residuo = 0;
        int k = 0;
        for (int i = p.t.a; i < p.t.b; ++i) {
          if (!m.valida[U(i)] || !std::isfinite(p_binada[U(i)])) continue;
          residuo += m.P[U(i)] - p_binada[U(i)];
          ++k;
        }
        if (k > 0) residuo /= k;
        niveles.push_back(residuo);
        for (int i = p.t.a; i < p.t.b; ++i) {
          if (!m.valida[U(i)] || !std::isfinite(p_binada[U(i)])) continue;
          desvios.push_back(m.P[U(i)] - p_binada[U(i)] - residuo);
        }
      }
      for (std::size_t q = 0; q < periodos.size(); ++q) {
        const TTramo t = periodos[q].t;
        const NReal residuo = niveles[q];
        std::vector<NReal> bin(U(t.b - t.a)), ora(U(t.b - t.a));
        for (int i = t.a; i < t.b; ++i) {
          bin[U(i - t.a)] = p_binada[U(i)];
          ora[U(i - t.a)] = p_binada[U(i)] + residuo;
        }
        const NReal verdad = EnergiaMWh(PotenciaVerdadera(m, rec, t));
        e_bin += std::fabs(EnergiaMWh(PotenciaNoSuministrada(rec, bin, t)) - verdad);
        e_ora += std::fabs(EnergiaMWh(PotenciaNoSuministrada(rec, ora, t)) - verdad);
        // The level known, each sample's departure from it only in distribution: its expected loss.
        NReal esperada = 0;
        for (int i = t.a; i < t.b; ++i) {
          if (!SigueConsigna(rec, i) || !std::isfinite(ora[U(i - t.a)])) continue;
          NReal x = 0;
          for (const NReal d : desvios) {
            x += std::max<NReal>(0, std::min(ora[U(i - t.a)] + d, rec.PAut) - rec.P[U(i)]);
          }
          esperada += x / static_cast<NReal>(std::max<std::size_t>(desvios.size(), 1)) / 6;
        }
        e_rui += std::fabs(esperada - verdad);
        ++n;
      }
      if (n == 0) continue;
      suma_bin += e_bin / n;
      suma_ora += e_ora / n;
      suma_rui += e_rui / n;
      const NReal ratio = e_ora / std::max(e_bin, 1e-12);
      const NReal ratio_rui = e_rui / std::max(e_bin, 1e-12);
      peor = std::max(peor, ratio);
      peor_rui = std::max(peor_rui, ratio_rui);
      std::cerr << kGranjas[g].nombre << " | " << s + 1 << " | " << n << " | "
                << RealAFijo(e_bin / n, 0, 3) << " | " << RealAFijo(e_ora / n, 0, 3) << " | "
                << RealAFijo(ratio, 0, 3) << " | " << RealAFijo(ratio_rui, 0, 3) << "\n";
    }
  }
  std::cerr << "oráculo/binada agregado " << RealAFijo(suma_bin > 0 ? suma_ora / suma_bin : 0, 0, 3)
            << ", peor sorteo " << RealAFijo(peor, 0, 3) << "; con su ruido "
            << RealAFijo(suma_bin > 0 ? suma_rui / suma_bin : 0, 0, 3) << ", peor sorteo "
            << RealAFijo(peor_rui, 0, 3) << "\n";
}

// How well a period's level is told by the farm's own samples around it over a wider span: the
// binned curve plus the mean residual of the reference samples within H hours before and after the
// period (both sides, the period left out), for H of 1 to 24 hours, on the same farms, draws and
// periods as above. A measure of what such a level would give, not an estimator of the tool.
void BM_NivelDelEntorno(benchmark::State& state) {
  for (auto _ : state) {
  }
  const int horas[] = {1, 3, 6, 12, 24};
  std::cerr << "\n== Nivel del entorno: binada + residuo medio de H horas a cada lado\n"
            << "granja | H=1 | H=3 | H=6 | H=12 | H=24 (MAE/binada de los 6 sorteos)\n";
  std::array<NReal, 5> suma{};
  NReal suma_bin = 0;
  const auto U = [](int i) { return static_cast<std::size_t>(i); };
  for (int g = 0; g < static_cast<int>(std::size(kGranjas)); ++g) {
    if (SasReal(kGranjas[g].anio).empty()) continue;
    const TMuestrasParque& m = MuestrasGranja(g);
    std::array<NReal, 5> granja{};
    NReal granja_bin = 0;
    for (int s = 0; s < kSorteos; ++s) {
      const TSorteoJuzgado sorteo = SorteoJuzgado(m, s);
      const std::vector<TPeriodoSintetico>& periodos = sorteo.periodos;
      const TMuestrasParque& rec = sorteo.rec;
      const TReferencias& r = sorteo.r;
      const std::vector<NReal>& pb = r[kReferenciaBinada].potencia;
      for (const TPeriodoSintetico& p : periodos) {
        const TTramo t = p.t;
        const NReal verdad = EnergiaMWh(PotenciaVerdadera(m, rec, t));
        std::vector<NReal> bin(U(t.b - t.a));
        for (int i = t.a; i < t.b; ++i) bin[U(i - t.a)] = pb[U(i)];
        granja_bin += std::fabs(EnergiaMWh(PotenciaNoSuministrada(rec, bin, t)) - verdad);
        for (std::size_t h = 0; h < std::size(horas); ++h) {
          const int k = horas[h] * 6;
          NReal res = 0;
          int c = 0;
          for (int i = std::max(t.a - k, 0); i < std::min(t.b + k, rec.n()); ++i) {
            if (i >= t.a && i < t.b) continue;
            if (!rec.Referencia(i) || !std::isfinite(pb[U(i)])) continue;
            res += rec.P[U(i)] - pb[U(i)];
            ++c;
          }
          if (c > 0) res /= c;
          std::vector<NReal> est(bin);
          for (NReal& x : est) x += res;
          granja[h] += std::fabs(EnergiaMWh(PotenciaNoSuministrada(rec, est, t)) - verdad);
        }
      }
    }
    std::cerr << kGranjas[g].nombre;
    for (std::size_t h = 0; h < std::size(horas); ++h) {
      std::cerr << " | " << RealAFijo(granja[h] / std::max(granja_bin, 1e-12), 0, 3);
      suma[h] += granja[h];
    }
    std::cerr << "\n";
    suma_bin += granja_bin;
  }
  std::cerr << "agregado";
  for (std::size_t h = 0; h < std::size(horas); ++h)
    std::cerr << " | " << RealAFijo(suma[h] / std::max(suma_bin, 1e-12), 0, 3);
  std::cerr << "\n";
}

}  // namespace

BENCHMARK(BM_BacktestComoReales)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_ResumenComoReales)->Iterations(1);
BENCHMARK(BM_CotaNivelComoReales)->Iterations(1);
BENCHMARK(BM_NivelDelEntorno)->Iterations(1);
BENCHMARK(BM_BacktestAnioGenerado)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CotaBordes)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BacktestReal)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
