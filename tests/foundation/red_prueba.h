#pragma once

// Plain loopback sockets for the tests' scripted peers and proxies.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace prueba {

// A socket listening on a free loopback port; the port it got in `puerto`.
inline int EscucharEnLoopback(int& puerto) {
  const int escucha = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t largo = sizeof dir;
  ::bind(escucha, reinterpret_cast<sockaddr*>(&dir), sizeof dir);
  ::listen(escucha, 8);
  ::getsockname(escucha, reinterpret_cast<sockaddr*>(&dir), &largo);
  puerto = ntohs(dir.sin_port);
  return escucha;
}

// True when `fd` has something to read (or has closed) within `ms` milliseconds.
inline bool EsperarLectura(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// One request of the gateway's protocol: headers up to the blank line, then Content-Length bytes
// and the final LF; what came when the client stops sending or five seconds pass without a byte.
inline std::string LeerPeticion(int fd) {
  std::string r;
  std::size_t esperado = std::string::npos;
  char buf[4096];
  while (r.size() < esperado && EsperarLectura(fd, 5000)) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    r.append(buf, static_cast<std::size_t>(n));
    const std::size_t fin = r.find("\n\n");
    if (esperado == std::string::npos && fin != std::string::npos) {
      const std::size_t cl = r.find("Content-Length: ");
      std::size_t largo = 0;
      for (std::size_t i = cl + 16;
           cl != std::string::npos && i < r.size() && r[i] >= '0' && r[i] <= '9'; ++i) {
        largo = largo * 10 + static_cast<std::size_t>(r[i] - '0');
      }
      esperado = fin + 2 + largo + 1;
    }
  }
  return r;
}

// Sends all of `t`, or as much as the peer takes before it goes.
inline void EnviarTodo(int fd, const std::string& t) {
  std::size_t enviado = 0;
  while (enviado < t.size()) {
    const ssize_t n = ::send(fd, t.data() + enviado, t.size() - enviado, MSG_NOSIGNAL);
    if (n <= 0) return;
    enviado += static_cast<std::size_t>(n);
  }
}

}  // namespace prueba
