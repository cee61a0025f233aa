// The restriction report of a year for the 80-turbine farm (8 rows of 10): gathering what it shows
// from the run and the models (checksums, filters and sector of the power curve, the three
// curves, the map's simulation and field), and writing the page. The page's size is a counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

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

}  // namespace

BENCHMARK(BM_DatosInforme)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EscribirInforme)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
