// A farm-year through the command-line program itself: the 80-turbine farm (8 rows of 10, 560 m
// apart, 80 m rotors), a generated series of set-point periods and gaps, and `modelado_ro` run as a
// child process for each step a user runs: calibrador (the empirical model, without charts),
// combinado, procesar-mc over the whole series, restricciones without its estimators and
// restricciones with them (back-test included). Each step on 1 thread and on every thread: wall
// time, processor time, the child's resident peak and the load average when it started; the tables
// of both runs compared byte for byte. The farm's database is a gateway over SQLite in this
// process, on loopback.
//
//   anio_parque [days = 365] [threads to compare with 1 = every core] [steps = all]
//
// `steps` is a comma-separated choice of calibrador, combinado, procesar-mc, restricciones,
// estimadores, estimadores-guardado (the earlier ones still run once, on every thread, when a later
// one needs their files). The last is the run with its estimators once more over the same series,
// as a user's later runs are: the back-test the first run kept is read, not run again.
//
// The steps keep the wake model's passes in the scratch folder for the steps after them, as a
// user's runs do; VELTRA_ANIO_SIN_PASOS=1 removes them before every run.
//
// With VELTRA_ANIO_REFERENCIA=DIR, the tables and the standard output of each measured step are
// kept in DIR/<step>/ when they are not there yet, and compared byte for byte with what is there
// otherwise: a change that must leave every output as it was is run once before and once after.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "carpetas.h"
#include "fechas.h"
#include "ugeneradorseries.h"
#include "umotor.h"
#include "uparquesreferencia.h"
#include "uservidor.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCentral = 80;

double Ahora() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Carga() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

struct TEjecucion {
  int estado = -1;
  double pared = 0, cpu = 0, pico_mib = 0, carga = 0;
};

// The program with `args`, its output to `registro`.
TEjecucion Ejecutar(const std::vector<std::string>& args, const std::string& registro) {
  TEjecucion r;
  r.carga = Carga();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(VELTRA_MODELADO_RO));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const double t0 = Ahora();
  const pid_t hijo = fork();
  if (hijo == 0) {
    if (std::freopen(registro.c_str(), "w", stdout) == nullptr) _exit(127);
    if (std::freopen((registro + ".err").c_str(), "w", stderr) == nullptr) _exit(127);
    execv(VELTRA_MODELADO_RO, argv.data());
    _exit(127);
  }
  int estado = 0;
  rusage uso{};
  wait4(hijo, &estado, 0, &uso);
  r.pared = Ahora() - t0;
  r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  r.cpu = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
          1e-6 * static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec);
  r.pico_mib = static_cast<double>(uso.ru_maxrss) / 1024;
  return r;
}

std::string Leer(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The tables a step wrote in the farm's folder (the run summaries name their run and are left
// out; the estimators' files and their kept back-test are in), keyed by name; they are removed so
// that the next run writes them afresh.
std::map<std::string, std::string> Tablas(const fs::path& carpeta) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::directory_iterator(carpeta)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("ResultadosMC_", 0) == 0 || n.find("Restricciones_horarias") != std::string::npos ||
        n.find("_ens") != std::string::npos || n == "Matrices_Errores.xlt") {
      r[n] = Leer(e.path());
      fs::remove(e.path());
    }
  }
  return r;
}

// The step's tables and standard output against the kept ones in `carpeta` (kept there when the
// folder is new): "guardada", "igual" or "DISTINTA: " and the names that differ.
// The run's own folder is named as "<dir>", the one thing that differs from run to run.
std::string Referencia(const fs::path& carpeta, std::map<std::string, std::string> tablas,
                       const std::string& salida, const std::string& dir) {
  tablas["salida_estandar.txt"] = salida;
  for (auto& [n, bytes] : tablas) {
    for (std::size_t k = bytes.find(dir); k != std::string::npos; k = bytes.find(dir, k)) {
      bytes.replace(k, dir.size(), "<dir>");
    }
  }
  if (!fs::exists(carpeta)) {
    fs::create_directories(carpeta);
    for (const auto& [n, bytes] : tablas) std::ofstream(carpeta / n, std::ios::binary) << bytes;
    return "guardada";
  }
  std::map<std::string, std::string> previas;
  for (const auto& e : fs::directory_iterator(carpeta)) {
    previas[e.path().filename().string()] = Leer(e.path());
  }
  std::string distintas;
  for (const auto& [n, bytes] : tablas) {
    const auto it = previas.find(n);
    if (it == previas.end() || it->second != bytes) distintas += " " + n;
  }
  for (const auto& [n, bytes] : previas) {
    if (tablas.count(n) == 0) distintas += " falta " + n;
  }
  return distintas.empty() ? "igual" : "DISTINTA:" + distintas;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int dias = argc > 1 ? std::atoi(argv[1]) : 365;
  const int hilos =
      argc > 2 ? std::atoi(argv[2]) : static_cast<int>(std::thread::hardware_concurrency());
  std::set<std::string> pasos = {"calibrador",    "combinado",   "procesar-mc",
                                 "restricciones", "estimadores", "estimadores-guardado"};
  if (argc > 3) {
    pasos.clear();
    std::stringstream s(argv[3]);
    for (std::string p; std::getline(s, p, ',');) pasos.insert(p);
  }
  const fs::path dir =
      fs::temp_directory_path() / ("veltra_anio_parque_" + std::to_string(::getpid()));
  const fs::path raiz = dir / "raiz";
  fs::create_directories(raiz);
  FijarCarpetaRaiz(raiz.generic_string());
  FijarCarpetaBasura((dir / "basura").generic_string());
  IniciarCarpetaRaiz();

  // The farm's row in a database behind a gateway on a free loopback port.
  std::unique_ptr<TMotorBD> motor = CrearMotorSQLite((dir / "parques.db").generic_string());
  motor->CrearEsquema();
  motor->CargarSemilla(
      "INSERT INTO centrales (nid, centralgeneradora, potencia_autorizada_mw, meteo_utm_zona, "
      "meteo_utm_huso, meteo_utm_xe, meteo_utm_yn, meteo_cota, factor_smec_scada) VALUES (80, "
      "'Grande', 160, 'H', 21, 600000, 6200000, 120, 1.02);");
  TOpcionesServidor op;
  op.puerto = 0;
  op.registro = [](const std::string&) {};
  TServidorPasarela pasarela(*motor, op);
  pasarela.Iniciar();

  // The farm's model and its series where the commands look for them.
  double t = Ahora();
  std::unique_ptr<TParque_ModeloTeorico> mt = ParqueEnRejilla("grande", 8, 10, kCentral);
  fs::create_directories(CarpetaCentral(kCentral));
  mt->GuardarEnArchivo(ArchivoModeloTeorico(kCentral));
  const TTablaPotencia tabla(*mt, 12, 1.0);
  TOpcionesGenerador o;
  o.n_muestras = dias * 144;
  o.consignas = true;
  o.huecos = true;
  GenerarSeries(tabla, *mt, o, ArchivoCentral(kCentral, "_series10min.sas"));
  std::printf("Serie de %d días (%d muestras) del parque de %d molinos: %.1f s\n", dias,
              o.n_muestras, mt->n_molinos(), Ahora() - t);

  const std::string hasta = [&] {
    // The day after the last sample: procesar-mc stops at its first sample, restricciones counts
    // it whole (and finds no sample in it).
    const TFechaHora fin = CodificarFecha(o.anio, o.mes, o.dia) + dias;
    return FormatearFechaHora("dd/mm/yyyy", fin);
  }();
  const std::vector<std::string> comunes = {
      "--raiz",     raiz.generic_string(),
      "--basura",   (dir / "basura").generic_string(),
      "--pasarela", "127.0.0.1:" + std::to_string(pasarela.puerto())};
  const std::vector<std::pair<std::string, std::vector<std::string>>> orden = {
      {"calibrador", {"calibrador", "--central", "80"}},
      {"combinado", {"combinado", "--central", "80"}},
      {"procesar-mc",
       {"procesar-mc", "--central", "80", "--desde", "01/01/2015", "--hasta", hasta}},
      {"restricciones",
       {"restricciones", "--central", "80", "--desde", "01/01/2015", "--hasta", hasta,
        "--sin-estimadores"}},
      // The same run with its estimators, each time with the back-test behind them (the kept one
      // goes with the tables).
      {"estimadores",
       {"restricciones", "--central", "80", "--desde", "01/01/2015", "--hasta", hasta}},
      // A user's later run over the same series: its back-test is the one the first run kept.
      {"estimadores-guardado",
       {"restricciones", "--central", "80", "--desde", "01/01/2015", "--hasta", hasta}},
  };
  std::printf("%-14s %5s %9s %9s %10s %6s  %s\n", "paso", "hilos", "pared s", "cpu s", "pico MiB",
              "carga", "tablas iguales");
  const char* referencia = std::getenv("VELTRA_ANIO_REFERENCIA");
  bool bien = true;
  std::size_t ultimo = 0;
  for (std::size_t i = 0; i < orden.size(); ++i) {
    if (pasos.count(orden[i].first) != 0) ultimo = i + 1;
  }
  // The wake passes the steps keep for each other: every measured run of a step starts from the
  // ones the steps before it left, not from its other run's; with VELTRA_ANIO_SIN_PASOS, from none.
  const fs::path guardados = dir / "basura" / "pasos", antes = dir / "pasos_antes";
  const bool sin_pasos = std::getenv("VELTRA_ANIO_SIN_PASOS") != nullptr;
  for (std::size_t i = 0; i < ultimo; ++i) {
    const auto& [nombre, args] = orden[i];
    const bool medir = pasos.count(nombre) != 0;
    std::map<std::string, std::string> tablas_1;
    std::vector<int> cuantos;
    if (medir) cuantos.push_back(1);
    if (!medir || hilos != 1) cuantos.push_back(hilos);
    {
      std::error_code e;
      fs::remove_all(antes, e);
      if (fs::exists(guardados)) fs::copy(guardados, antes);
    }
    for (const int h : cuantos) {
      {
        std::error_code e;
        fs::remove_all(guardados, e);
        if (!sin_pasos && fs::exists(antes)) fs::copy(antes, guardados);
      }
      std::vector<std::string> a = comunes;
      a.push_back("--hilos");
      a.push_back(std::to_string(h));
      a.insert(a.end(), args.begin(), args.end());
      if (nombre == "estimadores-guardado") {
        // The first run, unmeasured; its tables go, its kept back-test stays.
        const fs::path registro = dir / (nombre + "_previa.txt");
        if (Ejecutar(a, registro.string()).estado != 0) {
          std::printf("%s (previa) falló: %s\n", nombre.c_str(),
                      Leer(registro.string() + ".err").c_str());
          bien = false;
          break;
        }
        const fs::path backtest = ArchivoCentral(kCentral, "_ens_backtest.json");
        const std::string guardado = Leer(backtest);
        (void)Tablas(CarpetaCentral(kCentral));
        std::ofstream(backtest, std::ios::binary) << guardado;
      }
      const TEjecucion e =
          Ejecutar(a, (dir / (nombre + "_" + std::to_string(h) + ".txt")).string());
      if (e.estado != 0) {
        std::printf("%s falló (%d): %s\n", nombre.c_str(), e.estado,
                    Leer(dir / (nombre + "_" + std::to_string(h) + ".txt.err")).c_str());
        bien = false;
        break;
      }
      const auto tablas = Tablas(CarpetaCentral(kCentral));
      std::string iguales = "-";
      if (h == 1) {
        tablas_1 = tablas;
      } else if (medir && !tablas_1.empty()) {
        iguales = tablas == tablas_1 ? "sí" : "NO";
        if (tablas != tablas_1) bien = false;
      } else if (medir && cuantos.size() > 1) {
        iguales = tablas == tablas_1 ? "sí (sin tablas)" : "NO";
      }
      if (!medir) continue;
      std::printf("%-14s %5d %9.2f %9.2f %10.1f %6.2f  %s (%zu)\n", nombre.c_str(), h, e.pared,
                  e.cpu, e.pico_mib, e.carga, iguales.c_str(), tablas.size());
      if (referencia != nullptr && h == cuantos.back()) {
        const std::string r =
            Referencia(fs::path(referencia) / nombre, tablas,
                       Leer(dir / (nombre + "_" + std::to_string(h) + ".txt")), dir.string());
        std::printf("%-14s referencia %s: %s\n", nombre.c_str(), referencia, r.c_str());
        if (r.rfind("DISTINTA", 0) == 0) bien = false;
      }
    }
    if (!bien) break;
  }
  pasarela.Detener();
  std::error_code e;
  if (bien) fs::remove_all(dir, e);
  return bien ? 0 : 1;
}
