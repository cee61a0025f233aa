// The restriction report of a year for the 80-turbine farm (8 rows of 10): gathering what it shows
// from the run and the models (checksums, filters and sector of the power curve, the three
// curves, the map's simulation and field), and writing the page; and the page of a heavier year
// made up directly. The page's size is a counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "carpetas.h"
#include "ucalcrestriccionesoperativas.h"
#include "ucalibrador.h"
#include "ugeneradorseries.h"
#include "uinforme.h"
#include "uinformerestricciones.h"
#include "uparques_modelocombinado.h"
#include "uparquesreferencia.h"
#include "useriestemporales.h"

namespace fs = std::filesystem;

namespace {

class TNulo : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A year of series with set-point periods, the combined model built from it, and the run over
// every period as the restriction command makes it (factor SMEC 1: no database here).
struct TCaso {
  fs::path dir;
  std::string sas, pmc;
  std::unique_ptr<TParque_ModeloCombinado> mc;
  std::vector<TResumenPeriodo> resumen;
  TRegistrosRestricciones registros;
  TFechaHora desde = 0, hasta = 0;
  TCaso() = default;
  TCaso(const TCaso&) = delete;
  TCaso& operator=(const TCaso&) = delete;
  ~TCaso() {
    std::error_code e;
    if (!dir.empty()) fs::remove_all(dir, e);
  }
};

TCaso& Caso() {
  static TCaso c;
  if (c.mc) return c;
  c.dir = fs::temp_directory_path() / ("veltra_bench_informe_" + std::to_string(::getpid()));
  fs::create_directories(c.dir / "raiz");
  FijarCarpetaRaiz((c.dir / "raiz").generic_string());
  FijarCarpetaBasura((c.dir / "basura").generic_string());
  std::shared_ptr<TParque_ModeloTeorico> mt = ParqueEnRejilla("grande", 8, 10, 80);
  TOpcionesGenerador o;
  o.n_muestras = 365 * 144;
  o.consignas = true;
  c.sas = (c.dir / "grande.sas").generic_string();
  GenerarSeries(TTablaPotencia(*mt, 12, 1.0), *mt, o, c.sas);
  TNulo nulo;
  std::ostream nada(&nulo);
  auto cal = TCalibradorParque::CrearDesdeSeries(mt, 5, 95, c.sas, nada, false);
  const std::string clp = (c.dir / "grande.clp").generic_string();
  cal->GuardarEnArchivo(clp);
  c.mc = TParque_ModeloCombinado::CrearDesdeCalibrador(clp, nada);
  c.pmc = (c.dir / "grande.pmc").generic_string();
  c.mc->GuardarMC(c.pmc);
  const TSeriesDeDatos s(c.sas);
  c.desde = s.FechaInicio;
  c.hasta = s.FechaInicio + 365;
  TFechaHora desde = c.desde, hasta = c.hasta;
  const auto periodos = BuscarPeriodosRestriccion(s, desde, hasta, mt->potencia_autorizada_mw);
  const TReceptorRestricciones receptor = c.registros.Receptor();
  std::vector<TEntradaEnergia> energia;
  for (const TPeriodoRestriccion& p : periodos) {
    const NReal e =
        ProcesarPeriodoMC(*c.mc, c.sas, c.dir.generic_string(), false, energia, 1, p.inicio, p.fin,
                          p.inicio - 1.0 / 6, p.fin + 1.0 / 6, nada, &receptor);
    c.resumen.push_back({p.inicio, p.fin, e, e});
  }
  return c;
}

void BM_DatosInforme(benchmark::State& state) {
  TCaso& c = Caso();
  TDatosInforme d;
  for (auto _ : state) {
    d = DatosInformeRestricciones(*c.mc, c.pmc, c.sas, c.desde, c.hasta, c.resumen, c.registros,
                                  {});
  }
  state.counters["periodos"] = static_cast<double>(d.periodos.size());
  state.counters["muestras_curva"] = static_cast<double>(d.curva->muestra_velocidad.size());
  state.counters["celdas_mapa"] = static_cast<double>(d.mapa->campo.size());
}

void BM_EscribirInforme(benchmark::State& state) {
  TCaso& c = Caso();
  const TDatosInforme d =
      DatosInformeRestricciones(*c.mc, c.pmc, c.sas, c.desde, c.hasta, c.resumen, c.registros, {});
  const std::string archivo = (c.dir / "informe.html").generic_string();
  for (auto _ : state) EscribirInforme(archivo, d);
  state.counters["MB"] = static_cast<double>(fs::file_size(archivo)) / 1e6;
  state.counters["periodos"] = static_cast<double>(d.periodos.size());
}

// A heavier year than the generator's: 500 periods of 6 hours with their 8 hours of margin, every
// sample of the year in the power curve and a 300-cell map of 80 turbines.
void BM_EscribirInformeExtremo(benchmark::State& state) {
  TDatosInforme d;
  d.parque = "extremo";
  d.n_molinos = 80;
  d.potencia_autorizada_mw = 160;
  d.factor_smec = 1.02;
  d.desde = CodificarFecha(2015, 1, 1);
  d.hasta = d.desde + 365;
  d.estimadores = {"Curva binada", "Curva binada por sectores"};
  for (int k = 0; k < 500; ++k) {
    TPeriodoInforme p;
    p.inicio = d.desde + k * 0.73;
    p.fin = p.inicio + 0.25;
    p.consigna_mw = 80 + k % 50;
    p.energia_scada = 1.0 / 3 + k;
    p.energia_smec = p.energia_scada * d.factor_smec;
    p.energia_estimadores = {p.energia_scada * 0.9, p.energia_scada * 1.1};
    p.bandas = TBandasInforme{p.energia_scada * 0.8, p.energia_scada, p.energia_scada * 1.2};
    p.muestras_inicio = p.inicio - 1.0 / 6;
    p.muestras_dt = 1.0 / 144;
    const int n = 36 + 48 + 1;
    for (int i = 0; i < n; ++i) {
      p.potencia_medida.push_back(100 + 0.123456789 * i);
      p.consigna.push_back(i < 24 || i >= 60 ? 160 : p.consigna_mw);
    }
    for (const char* e :
         {"Modelo combinado ajustado", "Curva binada", "Curva binada por sectores"}) {
      p.potencias_estimadas.push_back({e, std::vector<NReal>(n, 123.456789)});
    }
    for (int i = 24; i < 60; ++i) d.energia.push_back({p.muestras_inicio + i / 144.0, 0.25});
    d.periodos.push_back(std::move(p));
  }
  TCurvaInforme c;
  for (int i = 0; i < 50; ++i) {
    c.velocidades.push_back(0.5 * i);
    c.teorica.push_back(3.3 * i);
    c.empirica.push_back(3.1 * i);
    c.combinada.push_back(3.2 * i);
  }
  for (int i = 0; i < 365 * 144; ++i) {
    c.muestra_velocidad.push_back(3 + (i % 2000) * 0.00611);
    c.muestra_potencia.push_back((i % 1600) * 0.1001);
    c.muestra_filtro.push_back(static_cast<TFiltroMuestra>(i % kNumeroFiltros));
  }
  d.curva = std::move(c);
  TMapaInforme m;
  m.nx = 300;
  m.ny = 220;
  m.dx = m.dy = 20;
  for (int i = 0; i < m.nx * m.ny; ++i) m.campo.push_back(7 + (i % 997) * 0.003);
  for (int i = 0; i < 80; ++i) m.molinos.push_back({i + 1, 500.0 * (i % 10), 560.0 * (i / 10)});
  d.mapa = std::move(m);
  const fs::path archivo = fs::temp_directory_path() /
                           ("veltra_bench_informe_extremo_" + std::to_string(::getpid()) + ".html");
  for (auto _ : state) EscribirInforme(archivo.generic_string(), d);
  state.counters["MB"] = static_cast<double>(fs::file_size(archivo)) / 1e6;
  // VELTRA_BENCH_INFORME keeps the page there, to time a browser over it.
  if (const char* copia = std::getenv("VELTRA_BENCH_INFORME")) {
    fs::copy_file(archivo, copia, fs::copy_options::overwrite_existing);
  }
  fs::remove(archivo);
}

}  // namespace

BENCHMARK(BM_EscribirInformeExtremo)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DatosInforme)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EscribirInforme)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
