#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "foundation/red_prueba.h"

// A loopback TCP peer that plays a fixed script, one connection per entry: it reads the request,
// answers the scripted bytes (at once, or one byte every 50 ms; or stays silent, or closes at once)
// and records what it received.
class TPeerGuionado {
 public:
  enum class Modo { Responder, Gotear, Callar, CerrarSinLeer };
  struct Paso {
    std::string respuesta;
    Modo modo = Modo::Responder;
  };

  explicit TPeerGuionado(std::vector<Paso> pasos) : pasos_(std::move(pasos)) {
    escucha_ = prueba::EscucharEnLoopback(puerto_);
    hilo_ = std::thread([this] { Correr(); });
  }
  explicit TPeerGuionado(std::string respuesta, Modo modo = Modo::Responder)
      : TPeerGuionado(std::vector<Paso>{{std::move(respuesta), modo}}) {}

  ~TPeerGuionado() {
    if (hilo_.joinable()) hilo_.join();
    ::close(escucha_);
  }
  TPeerGuionado(const TPeerGuionado&) = delete;
  TPeerGuionado& operator=(const TPeerGuionado&) = delete;

  [[nodiscard]] int puerto() const { return puerto_; }
  // Waits for the script to end; the request bytes of each connection.
  const std::vector<std::string>& Peticiones() {
    if (hilo_.joinable()) hilo_.join();
    return peticiones_;
  }

 private:
  void Correr() {
    for (const Paso& p : pasos_) {
      if (!prueba::EsperarLectura(escucha_, 10000)) return;
      const int fd = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      if (p.modo == Modo::CerrarSinLeer) {
        ::close(fd);
        peticiones_.emplace_back();
        continue;
      }
      peticiones_.push_back(prueba::LeerPeticion(fd));
      if (p.modo == Modo::Gotear) {
        // Stops once the client has gone.
        for (const char c : p.respuesta) {
          if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      } else if (p.modo == Modo::Responder) {
        prueba::EnviarTodo(fd, p.respuesta);
      } else {
        // Silent: hold the connection until the client gives up and closes it.
        char c;
        while (prueba::EsperarLectura(fd, 10000) && ::recv(fd, &c, 1, 0) > 0) {
        }
      }
      ::close(fd);
    }
  }

  std::vector<Paso> pasos_;
  std::vector<std::string> peticiones_;
  int escucha_ = -1;
  int puerto_ = 0;
  std::thread hilo_;
};
