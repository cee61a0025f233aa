// Import speed of SCADA files: a year of 10-minute rows of 80 turbines, as one long table with a
// turbine column, as one file per turbine, and as one wide table of a column group per turbine
// (semicolons, decimal commas and the farm's set-point), into the farm's 10-minute series file.
// The files are generated once in a temporary folder (about 290 MB); rows per second are reported.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "uimportar_scada.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMolinos = 80;
constexpr int kPasos = 52560;

fs::path Carpeta() {
  const fs::path c =
      fs::temp_directory_path() / ("veltra_bench_importar_" + std::to_string(getpid()));
  fs::create_directories(c);
  return c;
}

// A row's stamp "2018-MM-DD HH:MM" for step k of 2018.
std::string Fecha(int k) {
  static const int dias_mes[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int dia = k / 144;
  int mes = 0;
  while (dia >= dias_mes[mes]) dia -= dias_mes[mes++];
  const int min = (k % 144) * 10;
  char b[32];
  std::snprintf(b, sizeof b, "2018-%02d-%02d %02d:%02d", mes + 1, dia + 1, min / 60, min % 60);
  return b;
}

// Speed, direction and power of turbine m at step k: smooth, deterministic, with decimals.
void Valores(int m, int k, char* b, std::size_t n) {
  const double v = 8 + 4 * std::sin(k * 0.01 + m * 0.1);
  const double d = std::fmod(250 + 60 * std::sin(k * 0.003) + m, 360.0);
  const double p = std::fmin(2000.0, 2000.0 / (1 + std::exp(-0.9 * (v - 9))));
  std::snprintf(b, n, "%.3f,%.2f,%.4f", v, d, p);
}

const std::string& TablaLarga() {
  static const std::string ruta = [] {
    const std::string r = (Carpeta() / "larga.csv").string();
    std::ofstream f(r, std::ios::binary);
    f << "timestamp,turbine,wind_speed,wind_direction,power_kw\n";
    char b[64];
    for (int k = 0; k < kPasos; ++k) {
      const std::string t = Fecha(k);
      for (int m = 0; m < kMolinos; ++m) {
        Valores(m, k, b, sizeof b);
        f << t << ",WTG" << m + 1 << ',' << b << '\n';
      }
    }
    return r;
  }();
  return ruta;
}

const std::vector<std::string>& PorMolino() {
  static const std::vector<std::string> rutas = [] {
    std::vector<std::string> r;
    char b[64];
    for (int m = 0; m < kMolinos; ++m) {
      r.push_back((Carpeta() / ("WTG" + std::to_string(m + 1) + ".csv")).string());
      std::ofstream f(r.back(), std::ios::binary);
      f << "timestamp,wind_speed,wind_direction,power_kw\n";
      for (int k = 0; k < kPasos; ++k) {
        Valores(m, k, b, sizeof b);
        f << Fecha(k) << ',' << b << '\n';
      }
    }
    return r;
  }();
  return rutas;
}

// The wide table: "WTG01_WindSpeed_ms;WTG01_WindDir_deg;WTG01_ActivePower_kW;…;Park_Setpoint_MW".
const std::string& TablaAncha() {
  static const std::string ruta = [] {
    const std::string r = (Carpeta() / "ancha.csv").string();
    std::ofstream f(r, std::ios::binary);
    f << "Timestamp";
    char b[64];
    for (int m = 0; m < kMolinos; ++m) {
      std::snprintf(b, sizeof b, "WTG%02d", m + 1);
      f << ';' << b << "_WindSpeed_ms;" << b << "_WindDir_deg;" << b << "_ActivePower_kW";
    }
    f << ";Park_Setpoint_MW\n";
    for (int k = 0; k < kPasos; ++k) {
      std::string fila = Fecha(k);
      for (int m = 0; m < kMolinos; ++m) {
        Valores(m, k, b, sizeof b);
        for (char* c = b; *c != '\0'; ++c) *c = *c == ',' ? ';' : *c == '.' ? ',' : *c;
        fila += ';';
        fila += b;
      }
      f << fila << ";160\n";
    }
    return r;
  }();
  return ruta;
}

void Importar(benchmark::State& state, const std::vector<std::string>& archivos) {
  TOpcionesScada o;
  o.archivos = archivos;
  o.salida = (Carpeta() / "c1_series10min.sas").string();
  o.potencia_autorizada_mw = 160;
  for (auto _ : state) {
    const TResumenScada r = ImportarScada(o);
    benchmark::DoNotOptimize(r.n_muestras);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPasos * kMolinos);
}

void BM_ImportarTablaLarga(benchmark::State& state) { Importar(state, {TablaLarga()}); }
void BM_ImportarPorMolino(benchmark::State& state) { Importar(state, PorMolino()); }
void BM_ImportarTablaAncha(benchmark::State& state) { Importar(state, {TablaAncha()}); }

BENCHMARK(BM_ImportarTablaLarga)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportarPorMolino)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportarTablaAncha)->Unit(benchmark::kMillisecond)->Iterations(3);

// The folder goes with the program.
struct TLimpieza {
  ~TLimpieza() { fs::remove_all(Carpeta()); }
} limpieza;

}  // namespace
