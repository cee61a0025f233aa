// Load on the gateway over loopback: requests per second and the 99th percentile of the answer
// time for 1, 8 and 32 clients on SQLite and PostgreSQL, then how long quick statements wait while
// slow ones run into the statement deadline; 64 clients on one address (none may be refused), the
// same beside 64 idle and 64 slow connections that reopen as soon as they are closed (each request
// answered within the request deadline), and the gateway's peak memory with 16 clients that ask
// for a 55 MB answer and never read it and, on PostgreSQL, with three rows of 200 MB asked at once.
// Every phase is bounded in time and in requests, and the program stops by itself. PostgreSQL runs
// in a throwaway cluster (skipped when it is not installed, see VELTRA_PG_BIN).
//
//   carga_pasarela [segundos por fase, 2 by default]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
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

// --- connections that misbehave, and memory -------------------------------------------------

// A memory figure of /proc/self/status ("VmRSS:", "VmHWM:") in MiB.
double MemoriaMiB(const std::string& campo) {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea)) {
    if (linea.rfind(campo, 0) == 0) return std::atof(linea.c_str() + campo.size()) / 1024;
  }
  return 0;
}

double RssMiB() { return MemoriaMiB("VmRSS:"); }

// Peak resident memory since the last call, in MiB; the peak starts again from the current size.
double PicoMiB() {
  const double pico = MemoriaMiB("VmHWM:");
  std::ofstream("/proc/self/clear_refs") << "5";
  return pico;
}

int Abrir(int puerto, int bufer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (bufer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufer, sizeof bufer);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(static_cast<std::uint16_t>(puerto));
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string Post(const std::string& sql) {
  const std::string cuerpo = "xo=query&sql=" + URLEncode(sql);
  return "POST /scripts/dovi.php HTTP/1.0\nContent-Type: application/x-www-form-urlencoded\n"
         "Content-Length: " +
         std::to_string(cuerpo.size()) + "\n\n" + cuerpo;
}

// `n` connections that send nothing (lenta: a byte of a request every 500 ms), each opened again
// the moment the gateway closes it, until `fin`.
void Molestar(int puerto, int n, bool lenta, const std::atomic<bool>& fin,
              std::atomic<int>& cerradas) {
  const std::string pedido = Post("SELECT 1");
  std::vector<int> fds(static_cast<std::size_t>(n), -1);
  std::vector<std::size_t> enviado(fds.size(), 0);
  while (!fin) {
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i] < 0) {
        fds[i] = Abrir(puerto);
        enviado[i] = 0;
      }
      if (fds[i] < 0) continue;
      char c;
      pollfd p{fds[i], POLLIN, 0};
      if (::poll(&p, 1, 0) == 1 && ::recv(fds[i], &c, 1, MSG_DONTWAIT) <= 0) {
        ::close(fds[i]);
        fds[i] = -1;
        ++cerradas;
        continue;
      }
      if (lenta && enviado[i] < pedido.size()) {
        (void)!::send(fds[i], &pedido[enviado[i]++], 1, MSG_NOSIGNAL);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(lenta ? 500 : 20));
  }
  for (const int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
}

void FaseConexiones(const std::string& motor, TMotorBD& m, std::chrono::milliseconds duracion,
                    bool& bien) {
  std::mutex mr;
  int ocupada = 0, cerradas_srv = 0;
  TOpcionesServidor op;
  op.puerto = 0;
  op.plazoPedido = 2;
  op.registro = [&](const std::string& l) {
    const std::lock_guard<std::mutex> k(mr);
    if (l.find("todas sus conexiones") != std::string::npos) ++ocupada;
    if (l.rfind("cerrada la conexión", 0) == 0) ++cerradas_srv;
  };
  TServidorPasarela servidor(m, op);
  servidor.Iniciar();
  const TMedida solos = Medir(servidor.puerto(), 64, duracion);
  std::printf(
      "%-9s 64 clientes de una dirección: %zu pedidos, %zu rechazados, %d respuestas 503 "
      "reintentadas, p99 %.2f ms\n",
      motor.c_str(), solos.pedidos, solos.fallos, ocupada, solos.p99_ms);
  bien = bien && solos.fallos == 0;
  std::atomic<bool> fin{false};
  std::atomic<int> cerradas{0};
  std::thread ociosas([&] { Molestar(servidor.puerto(), 64, false, fin, cerradas); });
  std::thread lentas([&] { Molestar(servidor.puerto(), 64, true, fin, cerradas); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const TMedida junto =
      Medir(servidor.puerto(), 64, std::max(duracion, std::chrono::milliseconds(4000)));
  fin = true;
  ociosas.join();
  lentas.join();
  const bool a_tiempo = junto.max_ms < 1000.0 * op.plazoPedido;
  std::printf(
      "%-9s 64 clientes junto a 64 conexiones ociosas y 64 lentas (plazo del pedido %u s): "
      "%zu pedidos, %zu rechazados, p99 %.2f ms, máximo %.2f ms (%s del plazo); %d "
      "conexiones cerradas por la pasarela\n",
      motor.c_str(), op.plazoPedido, junto.pedidos, junto.fallos, junto.p99_ms, junto.max_ms,
      a_tiempo ? "dentro" : "FUERA", cerradas.load());
  bien = bien && junto.fallos == 0 && a_tiempo;
  std::fflush(stdout);
}

// `n` clients at once that send `sql` and never read the answer, held for `espera`; the peak
// memory of the process over that time.
double PicoConClientesQueNoLeen(int puerto, const std::string& sql, int n,
                                std::chrono::milliseconds espera) {
  (void)PicoMiB();
  std::vector<int> fds;
  const std::string pedido = Post(sql);
  for (int i = 0; i < n; ++i) {
    const int fd = Abrir(puerto, 4096);
    if (fd >= 0) (void)!::send(fd, pedido.data(), pedido.size(), MSG_NOSIGNAL);
    fds.push_back(fd);
  }
  std::this_thread::sleep_for(espera);
  const double pico = PicoMiB();
  for (const int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  return pico;
}

void FaseMemoria(const std::string& motor, TMotorBD& m, const TLimitesMotor& l, bool& bien) {
  TOpcionesServidor op;
  op.puerto = 0;
  op.inactividad = 30;
  op.registro = [](const std::string&) {};
  TServidorPasarela servidor(m, op);
  servidor.Iniciar();
  const double antes = RssMiB();
  // 5^8 rows of three turbines' columns: about 55 MB of answer.
  const double pico = PicoConClientesQueNoLeen(
      servidor.puerto(),
      "SELECT a.*, b.*, c.* FROM molinos a, molinos b, molinos c, molinos d, molinos e, molinos "
      "f, molinos g, molinos h",
      16, std::chrono::seconds(20));
  const double presupuesto = static_cast<double>(l.presupuesto->total()) / (1 << 20);
  std::printf(
      "%-9s 16 clientes que piden 55 MB y no leen: memoria %.0f MiB antes, pico %.0f MiB "
      "(presupuesto de respuestas %.0f MiB)\n",
      motor.c_str(), antes, pico, presupuesto);
  bien = bien && pico - antes < 2.5 * presupuesto + 64;
  if (motor == "postgres") {
    const double antes_pg = RssMiB();
    const double pico_pg = PicoConClientesQueNoLeen(
        servidor.puerto(), "SELECT rpad('x', 200000000, 'y') FROM centrales", 3,
        std::chrono::seconds(8));
    std::printf(
        "%-9s 3 clientes con rpad('x', 200000000, 'y'): memoria %.0f MiB antes, pico %.0f "
        "MiB (fila máxima %.0f MiB)\n",
        motor.c_str(), antes_pg, pico_pg, static_cast<double>(l.maximoFila) / (1 << 20));
    bien = bien && pico_pg - antes_pg < 64;
  }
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
  {
    std::unique_ptr<TMotorBD> m = crear(l);
    FaseLimite(motor, *m, duracion, bien);
    FaseConexiones(motor, *m, duracion, bien);
  }
  TLimitesMotor lm;
  lm.presupuesto = std::make_shared<TPresupuestoRespuestas>(kPresupuestoRespuestas);
  std::unique_ptr<TMotorBD> m = crear(lm);
  FaseMemoria(motor, *m, lm, bien);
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
