#pragma once

// A loopback proxy in front of a real gateway that passes every exchange through unchanged except
// one, whose answer it damages in a chosen way: the shapes a broken network or a broken gateway
// produce.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/red_prueba.h"

namespace prueba {

enum class Sabotaje {
  Ninguno,
  CortarTrasOk,    // the answer ends right after its status line
  SinCierre,       // the closing "+fin_" line is missing
  Basura,          // a value that does not decode, or a first data line that is not a number
  CuentasEnormes,  // the counts announce far more than is sent
  Callar,          // the request is read and never answered
  Gotear,          // the answer comes one byte every 100 ms
};

inline const char* NombreSabotaje(Sabotaje s) {
  switch (s) {
    case Sabotaje::Ninguno:
      return "ninguno";
    case Sabotaje::CortarTrasOk:
      return "cortar tras +ok";
    case Sabotaje::SinCierre:
      return "sin cierre";
    case Sabotaje::Basura:
      return "basura";
    case Sabotaje::CuentasEnormes:
      return "cuentas enormes";
    case Sabotaje::Callar:
      return "callar";
    case Sabotaje::Gotear:
      return "gotear";
  }
  return "?";
}

class TPasarelaSaboteada {
 public:
  // Damages the answer of exchange number `victima` (1 = the first; 0 = none).
  TPasarelaSaboteada(int puertoReal, Sabotaje sabotaje, int victima)
      : TPasarelaSaboteada(puertoReal, std::map<int, Sabotaje>{{victima, sabotaje}}) {}
  // Damages each exchange of the plan (by number) in its own way.
  TPasarelaSaboteada(int puertoReal, std::map<int, Sabotaje> plan)
      : real_(puertoReal), plan_(std::move(plan)) {
    escucha_ = EscucharEnLoopback(puerto_);
    hilo_ = std::thread([this] { Correr(); });
  }
  ~TPasarelaSaboteada() {
    fin_ = true;
    hilo_.join();
    ::close(escucha_);
  }
  TPasarelaSaboteada(const TPasarelaSaboteada&) = delete;
  TPasarelaSaboteada& operator=(const TPasarelaSaboteada&) = delete;

  [[nodiscard]] int puerto() const { return puerto_; }
  // Exchanges seen so far.
  [[nodiscard]] int Intercambios() const { return cuenta_; }
  // The request body of every exchange so far, in order.
  [[nodiscard]] std::vector<std::string> Peticiones() const {
    const std::lock_guard<std::mutex> l(m_);
    return peticiones_;
  }

 private:
  // The request passed to the real gateway; its whole answer.
  std::string Reenviar(const std::string& peticion) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    dir.sin_port = htons(static_cast<std::uint16_t>(real_));
    std::string r;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) == 0) {
      EnviarTodo(fd, peticion);
      char buf[4096];
      while (EsperarLectura(fd, 30000)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        r.append(buf, static_cast<std::size_t>(n));
      }
    }
    ::close(fd);
    return r;
  }

  // Index just past the line that starts at `desde`.
  static std::size_t FinDeLinea(const std::string& t, std::size_t desde) {
    const std::size_t lf = t.find('\n', desde);
    return lf == std::string::npos ? t.size() : lf + 1;
  }

  static std::string Danar(std::string r, const std::string& op, Sabotaje sabotaje) {
    const std::size_t inicio = r.find("+inicio_" + op);
    if (inicio == std::string::npos) return r;
    const std::size_t datos = FinDeLinea(r, FinDeLinea(r, inicio));  // after the status line
    const std::size_t cierre = r.find("+fin_" + op, datos);
    switch (sabotaje) {
      case Sabotaje::CortarTrasOk:
        return r.substr(0, datos);
      case Sabotaje::SinCierre:
        return cierre == std::string::npos ? r : r.substr(0, cierre);
      case Sabotaje::Basura: {
        if (op == "query" && cierre != std::string::npos) {
          // Past the counts, infos and names lies the first value, if there is one.
          std::size_t p = datos;
          const std::size_t fin_filas = FinDeLinea(r, p);
          const long filas = std::stol(r.substr(p, fin_filas - p));
          p = fin_filas;
          const std::size_t fin_cols = FinDeLinea(r, p);
          const long cols = std::stol(r.substr(p, fin_cols - p));
          p = fin_cols;
          for (long i = 0; i < 2 * cols; ++i) p = FinDeLinea(r, p);
          if (filas > 0) return r.substr(0, p) + "%G0\r\n" + r.substr(FinDeLinea(r, p));
        }
        return r.substr(0, datos) + "basura\r\n" + r.substr(datos);
      }
      case Sabotaje::CuentasEnormes:
        if (op == "next_nid") return r.substr(0, datos) + "99999999999\r\n" + r.substr(datos);
        if (op == "exec") return r.substr(0, datos) + "2000000000\r\n7\r\n" + r.substr(datos);
        return r.substr(0, datos) + "2000000000" + r.substr(r.find('\r', datos));
      default:
        return r;
    }
  }

  void Correr() {
    while (!fin_) {
      if (!EsperarLectura(escucha_, 5)) continue;
      const int fd = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const std::string peticion = LeerPeticion(fd);
      const std::size_t xo = peticion.find("xo=");
      const std::string cuerpo = xo == std::string::npos ? "" : peticion.substr(xo);
      {
        const std::lock_guard<std::mutex> l(m_);
        peticiones_.push_back(cuerpo.substr(0, cuerpo.find('\n')));
      }
      const int n = ++cuenta_;
      const auto en_plan = plan_.find(n);
      const Sabotaje sabotaje = en_plan == plan_.end() ? Sabotaje::Ninguno : en_plan->second;
      std::string op = cuerpo.empty() ? "" : cuerpo.substr(3);
      op = op.substr(0, op.find_first_of("&\n"));
      if (sabotaje == Sabotaje::Callar) {
        // Held until the client gives up and closes.
        char c;
        while (!fin_ && EsperarLectura(fd, 20000) && ::recv(fd, &c, 1, 0) > 0) {
        }
        ::close(fd);
        continue;
      }
      std::string respuesta = Reenviar(peticion);
      if (sabotaje != Sabotaje::Ninguno) respuesta = Danar(respuesta, op, sabotaje);
      if (sabotaje == Sabotaje::Gotear) {
        for (const char c : respuesta) {
          if (fin_ || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      } else {
        EnviarTodo(fd, respuesta);
      }
      ::close(fd);
    }
  }

  int real_;
  std::map<int, Sabotaje> plan_;
  int escucha_ = -1;
  int puerto_ = 0;
  std::atomic<int> cuenta_{0};
  std::atomic<bool> fin_{false};
  mutable std::mutex m_;
  std::vector<std::string> peticiones_;
  std::thread hilo_;
};

}  // namespace prueba
