// Load on the gateway over loopback: requests per second and the 99th percentile of the answer
// time for 1, 8 and 32 clients on SQLite and PostgreSQL, then how long quick statements wait while
// slow ones run into the statement deadline. Every phase is bounded in time and in requests, and
// the program stops by itself. PostgreSQL runs in a throwaway cluster (skipped when it is not
// installed, see VELTRA_PG_BIN).
//
//   carga_pasarela [segundos por fase, 2 by default]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/gateway/cluster_postgres_base.h"
#include "umotor.h"
#include "urosx.h"
#include "uservidor.h"

namespace {

using Reloj = std::chrono::steady_clock;

constexpr int kMaximoPorCliente = 20000;
const char* const kConsulta = "SELECT * FROM molinos WHERE nidcentral=8";
// 5^11 rows counted: far longer than the deadline of the last phase.
const char* const kLenta =
    "SELECT count(*) FROM molinos a, molinos b, molinos c, molinos d, molinos e, molinos f, "
    "molinos g, molinos h, molinos i, molinos j, molinos k, molinos l, molinos m, molinos n, "
    "molinos o";

std::string LeerArchivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct TMedida {
  std::size_t pedidos = 0;
  std::size_t fallos = 0;
  double segundos = 0;
  double p99_ms = 0;
  double max_ms = 0;
};

// `clientes` threads sending the quick query until `duracion` has passed.
TMedida Medir(int puerto, int clientes, std::chrono::milliseconds duracion) {
  std::vector<std::vector<double>> tiempos(static_cast<std::size_t>(clientes));
  std::atomic<std::size_t> fallos{0};
  const auto fin = Reloj::now() + duracion;
  const auto inicio = Reloj::now();
  std::vector<std::thread> hilos;
  for (int c = 0; c < clientes; ++c) {
    hilos.emplace_back([&, c] {
      TDBrosxCon con("127.0.0.1", "localhost", puerto, "/scripts/dovi.php");
      con.FijarEsperas(std::chrono::seconds(5), std::chrono::seconds(30));
      auto& t = tiempos[static_cast<std::size_t>(c)];
      while (Reloj::now() < fin && t.size() < kMaximoPorCliente) {
        const auto a = Reloj::now();
        if (con.Query(kConsulta) == nullptr) ++fallos;
        t.push_back(std::chrono::duration<double, std::milli>(Reloj::now() - a).count());
      }
    });
  }
  for (auto& h : hilos) h.join();
  TMedida m;
  m.segundos = std::chrono::duration<double>(Reloj::now() - inicio).count();
  std::vector<double> todos;
  for (const auto& t : tiempos) todos.insert(todos.end(), t.begin(), t.end());
  std::sort(todos.begin(), todos.end());
  m.pedidos = todos.size();
  m.fallos = fallos;
  if (!todos.empty()) {
    m.p99_ms = todos[std::min(todos.size() - 1, todos.size() * 99 / 100)];
    m.max_ms = todos.back();
  }
  return m;
}

void Fase(const std::string& motor, TMotorBD& m, std::chrono::milliseconds duracion, bool& bien) {
  TOpcionesServidor op;
  op.puerto = 0;
  op.registro = [](const std::string&) {};
  TServidorPasarela servidor(m, op);
  servidor.Iniciar();
  for (const int clientes : {1, 8, 32}) {
    const TMedida r = Medir(servidor.puerto(), clientes, duracion);
    std::printf("%-9s %3d clientes: %8.0f pedidos/s  p99 %7.2f ms  (%zu pedidos, %zu fallos)\n",
                motor.c_str(), clientes, static_cast<double>(r.pedidos) / r.segundos, r.p99_ms,
                r.pedidos, r.fallos);
    bien = bien && r.fallos == 0;
  }
  std::fflush(stdout);
}

// Three clients run a statement that reaches the deadline while eight others send quick ones.
void FaseLimite(const std::string& motor, TMotorBD& m, std::chrono::milliseconds limite,
                bool& bien) {
  TOpcionesServidor op;
  op.puerto = 0;
  op.registro = [](const std::string&) {};
  TServidorPasarela servidor(m, op);
  servidor.Iniciar();
  std::vector<std::string> errores(3);
  std::vector<double> duraciones(3);
  std::vector<std::thread> lentas;
  for (int i = 0; i < 3; ++i) {
    lentas.emplace_back([&, i] {
      TDBrosxCon con("127.0.0.1", "localhost", servidor.puerto(), "/scripts/dovi.php");
      const auto a = Reloj::now();
      if (con.Query(kLenta) == nullptr) errores[static_cast<std::size_t>(i)] = con.LastError();
      duraciones[static_cast<std::size_t>(i)] =
          std::chrono::duration<double>(Reloj::now() - a).count();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const TMedida r = Medir(servidor.puerto(), 8, limite);
  for (auto& h : lentas) h.join();
  std::printf(
      "%-9s  8 clientes junto a 3 sentencias que llegan al límite de %lld ms: "
      "%zu pedidos, p99 %.2f ms, máximo %.2f ms (%s 1 s)\n",
      motor.c_str(), static_cast<long long>(limite.count()), r.pedidos, r.p99_ms, r.max_ms,
      r.max_ms < 1000 ? "dentro de" : "MÁS DE");
  for (int i = 0; i < 3; ++i) {
    std::string e = errores[static_cast<std::size_t>(i)];
    while (!e.empty() && (e.back() == '\n' || e.back() == '\r')) e.pop_back();
    std::printf("          sentencia lenta %d: %.2f s: %s\n", i + 1,
                duraciones[static_cast<std::size_t>(i)], e.empty() ? "terminó" : e.c_str());
    bien = bien && !e.empty();
  }
  bien = bien && r.max_ms < 1000 && r.fallos == 0;
  std::fflush(stdout);
}

void Correr(const std::string& motor,
            const std::function<std::unique_ptr<TMotorBD>(const TLimitesMotor&)>& crear,
            const std::string& semilla, std::chrono::milliseconds duracion, bool& bien) {
  {
    std::unique_ptr<TMotorBD> m = crear(TLimitesMotor{});
    m->CrearEsquema();
    m->CargarSemilla(semilla);
    Fase(motor, *m, duracion, bien);
  }
  TLimitesMotor l;
  l.sentencia = duracion;
  std::unique_ptr<TMotorBD> m = crear(l);
  FaseLimite(motor, *m, duracion, bien);
}

}  // namespace

int main(int argc, char** argv) {
  const int segundos = argc > 1 ? std::atoi(argv[1]) : 2;
  const std::chrono::milliseconds duracion(1000 * std::clamp(segundos, 1, 30));
  const std::string semilla = LeerArchivo(VELTRA_SEMILLA_DEMO);
  bool bien = !semilla.empty();
  try {
    prueba::TCarpetaTemporal carpeta;
    const std::string archivo = carpeta.ruta() + "/carga.db";
    Correr(
        "sqlite", [&](const TLimitesMotor& l) { return CrearMotorSQLite(archivo, l); }, semilla,
        duracion, bien);

    std::string motivo;
    auto cluster = prueba::TClusterPostgres::Iniciar(motivo);
    if (cluster == nullptr) {
      std::printf("postgres  omitido: %s\n", motivo.c_str());
    } else {
      const std::string conexion = cluster->NuevaBase();
      Correr(
          "postgres", [&](const TLimitesMotor& l) { return CrearMotorPostgres(conexion, l); },
          semilla, duracion, bien);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "carga_pasarela: %s\n", e.what());
    return 1;
  }
  return bien ? 0 : 1;
}
