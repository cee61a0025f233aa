// The fast farm computation against the plain one over the whole grid, in one run, on the
// 80-turbine farm (8 rows of 10, 560 m apart, 80 m rotors) and a generated series with set-point
// periods: cell updates per second per core, samples per second and their ratio; every row-step
// variant; the combined-model pass and the restriction periods on 1 and on every thread, with their
// tables compared byte for byte; the row step alone against the arithmetic peak; the resident peak.
//
//   bench_rapido [days = 14] [reference samples = 100] [variant samples = 1500] [one thread = 1]
//
// The year (52 560 samples) is extrapolated from the samples measured. With 0 reference samples the
// whole grid is never allocated, and with 0 for one thread only the pass on every thread runs: the
// resident peak is then the fast computation's (e.g. `bench_rapido 365 0 0 0` for a year).
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "carpetas.h"
#include "ucalcrestriccionesoperativas.h"
#include "ucalibrador.h"
#include "ucurvasaeros.h"
#include "ugeneradorseries.h"
#include "uparalelo.h"
#include "uparques_modelocombinado.h"
#include "uparquesreferencia.h"
#include "upasofila.h"
#include "useriestemporales.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMuestrasAnio = 52560;

double Ahora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of the whole process: on a machine shared with other work it measures what one
// core did where the wall clock also counts the waits.
double Cpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double PicoMiB() {
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  return static_cast<double>(uso.ru_maxrss) / 1024;
}

class TNulo : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct TMuestra {
  double cgm, rho, dir, v;
};

struct TMedida {
  double segundos = 0;  // processor time
  double pared = 0;
  std::int64_t celdas = 0;
  int muestras = 0;
  std::vector<std::uint64_t> bits;
};

TMedida Medir(TParque_ModeloCombinado& mc, const std::vector<TMuestra>& m, int n) {
  TMedida r;
  TParque_ModeloTeorico& mt = *mc.modelo_teorico;
  const std::int64_t c0 = mt.pasada_rapida().celdas_calculadas();
  const double t0 = Cpu();
  const double p0 = Ahora();
  for (int i = 0; i < n; ++i) {
    const TMuestra& x = m[static_cast<std::size_t>(i)];
    double con = 0, sin = 0;
    mc.PotenciaMC(x.cgm, x.rho, x.dir, x.v, con, sin);
    r.bits.push_back(std::bit_cast<std::uint64_t>(con));
    r.bits.push_back(std::bit_cast<std::uint64_t>(sin));
  }
  r.segundos = Cpu() - t0;
  r.pared = Ahora() - p0;
  r.celdas = mt.pasada_rapida().celdas_calculadas() - c0;
  r.muestras = n;
  return r;
}

void Informar(const char* que, const TMedida& x, const TMedida* ref) {
  const double cps = static_cast<double>(x.celdas) / x.segundos;
  const double mps = x.muestras / x.segundos;
  std::printf(
      "%-16s %6d muestras %8.3f s cpu (%8.3f s pared)  %9.3e celdas/s/núcleo  %8.2f muestras/s  "
      "año %7.1f s",
      que, x.muestras, x.segundos, x.pared, cps, mps, kMuestrasAnio / mps);
  if (ref != nullptr) std::printf("  x%.2f", mps / (ref->muestras / ref->segundos));
  std::printf("\n");
}

std::map<std::string, std::string> Recoger(const fs::path& carpeta) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::directory_iterator(carpeta)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::ostringstream o;
    o << f.rdbuf();
    r[e.path().filename().string()] = o.str();
  }
  for (const auto& [nombre, texto] : r) fs::remove(carpeta / nombre);
  return r;
}

// The row step alone on rows the width of the farm's grid, kept in the first-level cache; the best
// of five rounds, the variants taking turns, so that a busy moment of the machine weighs little.
void PasoSolo(int columnas) {
  // Kept like the model's own rows, on 64-byte boundaries.
  TFilaAlineada a(static_cast<std::size_t>(columnas) + 1, 1e-4);
  TFilaAlineada b(a);
  const TCoeficientesPaso k{0.027, 0.946, 0.9992, 8e-8};
  const int veces = 40000000 / columnas;
  const std::vector<std::string> variantes = VariantesPasoFila();
  std::vector<double> mejor(variantes.size(), 1e300);
  for (int ronda = 0; ronda < 5; ++ronda) {
    for (std::size_t i = 0; i < variantes.size(); ++i) {
      FijarVariantePasoFila(variantes[i]);
      const double t0 = Cpu();
      for (int r = 0; r < veces; ++r) {
        PasoFila(a.data(), b.data(), 2, columnas - 1, k);
        std::swap(a, b);
      }
      mejor[i] = std::min(mejor[i], Cpu() - t0);
    }
  }
  FijarVariantePasoFila("");
  std::printf("\nPaso de fila solo (%d columnas, 6 operaciones por celda, mejor de 5, cpu):\n",
              columnas);
  for (std::size_t i = 0; i < variantes.size(); ++i) {
    const double cps = static_cast<double>(veces) * (columnas - 2) / mejor[i];
    // The peak without fused multiply-adds: two 512-bit units, 8 doubles each, at 2.6 GHz.
    std::printf(
        "  %-8s %9.3e celdas/s  %6.2f Gflop/s  %5.2f celdas/ciclo a 2.6 GHz  %3.0f %% del pico "
        "(16 flop/ciclo)\n",
        variantes[i].c_str(), cps, 6 * cps / 1e9, cps / 2.6e9, 100 * 6 * cps / (16 * 2.6e9));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int dias = argc > 1 ? std::atoi(argv[1]) : 14;
  const int n_ref = argc > 2 ? std::atoi(argv[2]) : 100;
  const int n_var = argc > 3 ? std::atoi(argv[3]) : 1500;
  const bool un_hilo = argc > 4 ? std::atoi(argv[4]) != 0 : true;
  const fs::path dir =
      fs::temp_directory_path() / ("veltra_bench_rapido_" + std::to_string(::getpid()));
  fs::create_directories(dir / "raiz");
  fs::create_directories(dir / "tablas");
  FijarCarpetaRaiz((dir / "raiz").generic_string());
  FijarCarpetaBasura((dir / "basura").generic_string());
  std::printf("Hilos disponibles: %d; variante del paso de fila: %s\n", Hilos(),
              VariantePasoFila().c_str());

  // The farm, its series and its combined model.
  double t = Ahora();
  std::shared_ptr<TParque_ModeloTeorico> mt = ParqueEnRejilla("grande", 8, 10, 80);
  const TTablaPotencia tabla(*mt, 12, 1.0);
  TOpcionesGenerador o;
  o.n_muestras = dias * 144;
  o.consignas = true;
  o.huecos = true;
  const std::string sas = (dir / "grande.sas").generic_string();
  GenerarSeries(tabla, *mt, o, sas);
  std::ostringstream nada;
  auto cal = TCalibradorParque::CrearDesdeSeries(mt, 5, 95, sas, nada, false);
  const std::string clp = (dir / "grande.clp").generic_string();
  cal->GuardarEnArchivo(clp);
  std::printf("Serie de %d días y calibrador: %.2f s\n", dias, Ahora() - t);
  t = Ahora();
  auto mc = TParque_ModeloCombinado::CrearDesdeCalibrador(clp, nada);
  std::printf("Modelo combinado (corrección por sectores): %.2f s en %d hilos\n", Ahora() - t,
              Hilos());

  TSeriesRestricciones s = PrepararSeriesRestricciones(*mc, sas);
  std::vector<TMuestra> muestras;
  int restringidas = 0;
  const TVectR* S = s.series.Series.data();
  for (int k = 1; k <= S[0].n(); ++k) {
    if (s.filtros.Filt_Huecos[static_cast<std::size_t>(k)] ||
        s.filtros.Filt_Coherencia[static_cast<std::size_t>(k)]) {
      continue;
    }
    const double cgm = S[6].elemento(k);
    if (cgm < 0.99 * mc->modelo_teorico->potencia_autorizada_mw) ++restringidas;
    muestras.push_back({cgm, DensidadAire(S[3].elemento(k), S[4].elemento(k), S[5].elemento(k)),
                        S[1].elemento(k), S[0].elemento(k)});
  }
  const int n = static_cast<int>(muestras.size());
  std::printf("%d muestras válidas, %d con consigna\n\n", n, restringidas);

  // One core: the plain computation on the first samples, the fast one on the same and on all.
  // Without reference samples the plain computation is not run: the resident peak is then the
  // fast computation's alone.
  TMedida ref;
  if (n_ref > 0) {
    mc->modelo_teorico->UsarReferencia(true);
    ref = Medir(*mc, muestras, std::min(n_ref, n));
    Informar("referencia", ref, nullptr);
    mc->modelo_teorico->UsarReferencia(false);
    const TMedida igual = Medir(*mc, muestras, ref.muestras);
    Informar("rápido, mismas", igual, &ref);
    int iguales = 0;
    for (std::size_t i = 0; i < ref.bits.size(); i += 2) {
      if (igual.bits[i] == ref.bits[i] && igual.bits[i + 1] == ref.bits[i + 1]) ++iguales;
    }
    std::printf("rápido = referencia, bit a bit, en %d de %d muestras\n", iguales, ref.muestras);
  }
  for (const std::string& v : VariantesPasoFila()) {
    FijarVariantePasoFila(v);
    const TMedida x = Medir(*mc, muestras, std::min(n, n_var));
    if (x.muestras == 0) break;
    Informar(("rápido " + v).c_str(), x, nullptr);
  }
  FijarVariantePasoFila("");
  const TParque_ModeloTeorico& m = *mc->modelo_teorico;
  const int columnas = static_cast<int>((m.xr_max - m.xr_min) / m.celda_dx + 0.5) + 1;

  // The whole pass over the series and the restriction periods, on 1 thread and on all.
  TNulo nulo;
  std::ostream salida(&nulo);
  const TFechaHora t0 = s.series.FechaInicio;
  const TFechaHora t1 = t0 + (S[0].n() - 1) * s.series.PeriodoDias;
  std::printf("\n");
  std::map<std::string, std::string> tablas_1;
  double pasada_1 = 0;
  std::vector<int> cuantos;
  if (un_hilo) cuantos.push_back(1);
  if (Hilos() > 1 || !un_hilo) cuantos.push_back(Hilos());
  for (const int hilos : cuantos) {
    FijarHilos(hilos);
    TSeriesRestricciones sp = PrepararSeriesRestricciones(*mc, sas);
    std::vector<TEntradaEnergia> lista;
    t = Ahora();
    double c = Cpu();
    ProcesarPeriodoMC(*mc, sp, (dir / "tablas").generic_string(), true, lista, 1, t0, t1, t0, t1,
                      salida);
    const double pasada = Ahora() - t;
    const double pasada_cpu = Cpu() - c;
    // The restriction periods as the restriction run takes them, on fresh series.
    TSeriesRestricciones sr = PrepararSeriesRestricciones(*mc, sas);
    TFechaHora desde = t0, hasta = t1;
    const auto periodos = BuscarPeriodosRestriccion(sr.series, desde, hasta,
                                                    mc->modelo_teorico->potencia_autorizada_mw);
    t = Ahora();
    c = Cpu();
    for (const TPeriodoRestriccion& p : periodos) {
      ProcesarPeriodoMC(*mc, sr, (dir / "tablas").generic_string(), false, lista, 1, p.inicio,
                        p.fin, p.inicio - 1.0 / 6, p.fin + 1.0 / 6, salida);
    }
    const double restr = Ahora() - t;
    const double restr_cpu = Cpu() - c;
    auto tablas = Recoger(dir / "tablas");
    if (hilos == 1 || pasada_1 == 0) {
      tablas_1 = std::move(tablas);
      pasada_1 = pasada;
    }
    std::printf(
        "%d hilo(s): pasada MC %.2f s pared, %.2f s cpu (año %.1f s pared, x%.2f frente a 1 "
        "hilo); %zu períodos de restricción %.2f s pared, %.2f s cpu (año %.2f s pared); tablas "
        "iguales a las de 1 hilo: %s\n",
        hilos, pasada, pasada_cpu, pasada * kMuestrasAnio / S[0].n(), pasada_1 / pasada,
        periodos.size(), restr, restr_cpu, restr * kMuestrasAnio / S[0].n(),
        hilos == 1 || !un_hilo ? "-" : (tablas == tablas_1 ? "sí" : "NO"));
  }
  FijarHilos(0);

  PasoSolo(columnas);
  std::printf("\nPico residente: %.1f MiB\n", PicoMiB());
  std::error_code e;
  fs::remove_all(dir, e);
  return 0;
}
