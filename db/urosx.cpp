/*
 * Implements the client for a query gateway reached by an HTTP POST that answers in marked lines.
 * TDBrosxCon::Exchange builds the request with ArmarPeticion, opens a non-blocking TCP connection
 * with cliOpen, sends with cliSendAll and reads through TLectorLineas fed by TFuenteSocket, or
 * hands the request to an injected transport that returns its own source. LeerRespuesta skips
 * everything up to "+inicio_<op>", turns "+error" into an exception and passes each data line up
 * to "+fin_<op>" to a callback. For queries TConstructorResultado turns those lines into a
 * TResultadoQuery, checking them against the counts the answer announces. Refused connections and
 * 503 answers are retried after jittered, doubling pauses.
 */
#include "urosx.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>
#include <thread>

#include "formatos.h"
#include "numtext.h"

namespace {

// Per-thread record of the last cliOpen failure, read through lastSocketError and lastSocketErrno;
// a success does not clear it, so it may describe an earlier call.
thread_local std::string ultimoErrorSocket;
thread_local int ultimoErrnoSocket = 0;

// Value of a hex digit in either case, or -1, which URLDecodeOk takes as a malformed escape.
int HexDigito(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// poll treats a negative time as "wait forever", so zero or less becomes 0 (return at once) and
// anything beyond int range is capped: -5 ms gives 0, not an endless wait.
int MilisegundosPoll(std::chrono::milliseconds ms) {
  if (ms.count() <= 0) return 0;
  if (ms.count() > 0x7fffffff) return 0x7fffffff;
  return static_cast<int>(ms.count());
}

// Whole seconds are shown in seconds: 30000 ms gives "30 s", 1500 ms gives "1500 ms".
std::string TextoEspera(std::chrono::milliseconds ms) {
  if (ms.count() % 1000 == 0) return IntATexto(ms.count() / 1000) + " s";
  return IntATexto(ms.count()) + " ms";
}

// Waits for the socket to become ready for `eventos`; false on time-out. EINTR restarts the wait
// with the full time, which can only lengthen it by the signal's delay.
bool Esperar(int fd, short eventos, std::chrono::milliseconds espera) {
  pollfd p{fd, eventos, 0};
  for (;;) {
    const int r = ::poll(&p, 1, MilisegundosPoll(espera));
    // Any reported event counts as ready, POLLERR and POLLHUP included, so the error surfaces in
    // the recv, send or getsockopt that follows.
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // let the following call report the error
  }
}

class ExcepcionTiempoAgotado : public Excepcion {
 public:
  using Excepcion::Excepcion;
};

// Receives from a socket with an idle time limit (no byte for that long fails the exchange) and a
// limit on the whole answer, so a peer that trickles bytes cannot hold the client either.
class TFuenteSocket : public TFuenteRespuesta {
 public:
  // The overall limit is fixed here, so it counts from when the source is built, not from the
  // first Recibir.
  TFuenteSocket(const TSocket& s, std::chrono::milliseconds espera, std::string mensaje,
                std::chrono::milliseconds total, std::string mensajeTotal)
      : s_(s),
        espera_(espera),
        mensaje_(std::move(mensaje)),
        limite_(std::chrono::steady_clock::now() + total),
        mensajeTotal_(std::move(mensajeTotal)) {}

  // Each wait lasts the smaller of the idle limit and the time left. With a 30 s idle limit and
  // 120 s in all, after 100 s only 20 s are waited, and a time-out then reports the overall limit.
  // Returns 0 on an orderly close or an unretried error, which TLectorLineas takes as the end of
  // the answer.
  std::size_t Recibir(char* buf, std::size_t n) override {
    for (;;) {
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(
          limite_ - std::chrono::steady_clock::now());
      if (resta.count() <= 0) throw ExcepcionTiempoAgotado(mensajeTotal_);
      if (!Esperar(s_.fd(), POLLIN, std::min(espera_, resta))) {
        // When the wait was cut short by the overall limit, that limit is the one that ran out, so
        // its message is used.
        if (resta < espera_) throw ExcepcionTiempoAgotado(mensajeTotal_);
        throw ExcepcionTiempoAgotado(mensaje_);
      }
      const ssize_t r = ::recv(s_.fd(), buf, n, 0);
      if (r > 0) return static_cast<std::size_t>(r);
      if (r == 0) return 0;
      // The socket is non-blocking, so recv can still find nothing after poll; the loop recomputes
      // the time left before waiting again.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return 0;  // a reset or any other error ends the connection
    }
  }

 private:
  // Held by reference: the socket must outlive this source, as it does in Exchange, where both are
  // locals of the same attempt.
  const TSocket& s_;
  std::chrono::milliseconds espera_;
  std::string mensaje_;
  std::chrono::steady_clock::time_point limite_;
  std::string mensajeTotal_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string URLEncode(const std::string& texto) {
  // Only '-', '.', '_' and ASCII letters and digits pass through; every other byte becomes %XX in
  // upper-case hex, so "a b~" gives "a%20b%7E" and a two-byte UTF-8 letter gives two escapes.
  static const char* const hex = "0123456789ABCDEF";
  std::string r;
  r.reserve(texto.size());
  for (const char c : texto) {
    const bool copia = c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') ||
                       (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (copia) {
      r += c;
    } else {
      const auto b = static_cast<unsigned char>(c);
      r += '%';
      r += hex[b >> 4];
      r += hex[b & 0x0f];
    }
  }
  return r;
}

// Decodes only %XX escapes; '+' stays '+'. A '%' without two hex digits after it returns false,
// with r holding the part decoded so far.
bool URLDecodeOk(std::string_view texto, std::string& r) {
  r.clear();
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto[i] != '%') {
      r += texto[i];
      continue;
    }
    // Needs two characters after the '%': for "a%4", i is 1 and i + 2 equals the size, so it
    // fails.
    if (i + 2 >= texto.size()) return false;
    const int a = HexDigito(texto[i + 1]);
    const int b = HexDigito(texto[i + 2]);
    if (a < 0 || b < 0) return false;
    r += static_cast<char>(a * 16 + b);
    i += 2;
  }
  return true;
}

// A malformed text gives the same empty result as an empty one; URLDecodeOk tells the two apart.
std::string URLDecode(const std::string& texto) {
  std::string r;
  if (!URLDecodeOk(texto, r)) return {};
  return r;
}

// ---------------------------------------------------------------------------------------------

TSocket::~TSocket() { Cerrar(); }

// Closes its own descriptor first, then takes the other's and leaves it at -1 so the other's
// destructor closes nothing; self-assignment changes nothing.
TSocket& TSocket::operator=(TSocket&& o) noexcept {
  if (this != &o) {
    Cerrar();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

// Safe to call repeatedly: after the first call the descriptor is -1. It is forgotten even when
// close fails; only that failure returns false.
bool TSocket::Cerrar() noexcept {
  if (fd_ < 0) return true;
  const int r = ::close(fd_);
  fd_ = -1;
  return r == 0;
}

const std::string& lastSocketError() { return ultimoErrorSocket; }
int lastSocketErrno() { return ultimoErrnoSocket; }

// Spanish wording for the errors a connection most often meets; any other code goes to strerror_r.
std::string DescribirErrno(int codigo) {
  switch (codigo) {
    case ECONNREFUSED:
      return "conexión rechazada: nadie escucha en esa dirección y puerto";
    case ETIMEDOUT:
      return "tiempo de espera agotado: el servidor no respondió";
    case EHOSTUNREACH:
      return "no hay ruta hasta el servidor";
    case ENETUNREACH:
      return "red inalcanzable";
    case ECONNRESET:
      return "el servidor cerró la conexión";
    case EACCES:
    case EPERM:
      return "permiso denegado";
    case EINVAL:
      return "dirección o puerto no válidos";
    case EADDRINUSE:
      return "la dirección ya está en uso";
    case EADDRNOTAVAIL:
      return "la dirección no es de esta máquina";
    default:
      break;
  }
  // Anything else in the system's words; the number is given with it.
  char b[256];
  // The GNU strerror_r returns the text, which may be a static string rather than b, so t is used
  // and not b.
  const char* t = strerror_r(codigo, b, sizeof b);
  return t != nullptr ? std::string(t) : std::string("error desconocido");
}

// Reads back the message Exchange throws when it cannot connect, with cliOpen's text inside it.
// For "...El servidor: H en el puerto: P no contesto la solicitud. ... WSAGetLastError= N, ..." it
// returns "Error N: <description>. La pasarela probada es H:P; indique otra ...". Without those
// markers it returns an empty text, so a caller can tell this is not a refused connection.
std::string AyudaConexionRechazada(const std::string& mensaje) {
  static constexpr std::string_view kServidor = "No pude abrir el socket. El servidor: ";
  static constexpr std::string_view kPuerto = " en el puerto: ";
  static constexpr std::string_view kFin = " no contesto la solicitud.";
  static constexpr std::string_view kCodigo = "WSAGetLastError= ";
  // The message may come wrapped in another one ("No puedo guardar el parque: ..."), so it is
  // looked for anywhere; its own words carry the address, the port and the error number.
  const std::size_t inicio = mensaje.find(kServidor);
  if (inicio == std::string::npos) return {};
  const std::size_t direccion = inicio + kServidor.size();
  const std::size_t puerto = mensaje.find(kPuerto, direccion);
  if (puerto == std::string::npos) return {};
  const std::size_t fin = mensaje.find(kFin, puerto);
  if (fin == std::string::npos) return {};
  std::string ayuda;
  // The code is looked for only after the closing words, and only a positive number adds the
  // "Error N" prefix; the address and port are given either way.
  const std::size_t codigo = mensaje.find(kCodigo, fin);
  if (codigo != std::string::npos) {
    const std::size_t desde = codigo + kCodigo.size();
    std::size_t hasta = desde;
    while (hasta < mensaje.size() && mensaje[hasta] >= '0' && mensaje[hasta] <= '9') ++hasta;
    std::int32_t n = 0;
    if (TextoAEnteroOk(mensaje.substr(desde, hasta - desde), n) && n > 0) {
      ayuda = "Error " + IntATexto(n) + ": " + DescribirErrno(n) + ". ";
    }
  }
  const std::size_t tras_puerto = puerto + kPuerto.size();
  return ayuda + "La pasarela probada es " + mensaje.substr(direccion, puerto - direccion) + ":" +
         mensaje.substr(tras_puerto, fin - tras_puerto) +
         "; indique otra con --pasarela HOST[:PUERTO] o la variable VELTRA_PASARELA.";
}

// Resolves to IPv4 only and keeps the first address found. r is a getaddrinfo code, not an errno,
// though the message reports it after "WSAGetLastError=".
std::string GetIpByName(const std::string& hostName) {
  addrinfo pista{};
  pista.ai_family = AF_INET;
  pista.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int r = ::getaddrinfo(hostName.c_str(), nullptr, &pista, &res);
  if (r != 0 || res == nullptr) {
    if (res != nullptr) ::freeaddrinfo(res);
    throw Excepcion("GetIpByName: error en GetHostByName(" + hostName +
                    "). WSAGetLastError= " + IntATexto(r));
  }
  sockaddr_in dir{};
  // With the family limited to AF_INET, each result's address is a sockaddr_in, so copying that
  // size stays inside it.
  std::memcpy(&dir, res->ai_addr, sizeof dir);
  ::freeaddrinfo(res);
  const std::uint32_t a = ntohl(dir.sin_addr.s_addr);
  return IntATexto(a >> 24) + "." + IntATexto((a >> 16) & 0xff) + "." + IntATexto((a >> 8) & 0xff) +
         "." + IntATexto(a & 0xff);
}

std::uint32_t IpTextToInt(const std::string& texto) {
  std::size_t ini = 0, fin = texto.size();
  while (ini < fin && static_cast<unsigned char>(texto[ini]) <= ' ') ++ini;
  while (fin > ini && static_cast<unsigned char>(texto[fin - 1]) <= ' ') --fin;
  const std::string t = texto.substr(ini, fin - ini);
  std::uint32_t valor = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t punto = t.find('.', pos);
    // With no further dot the length is npos, which takes the rest of the text.
    const std::string parte = t.substr(pos, punto == std::string::npos ? punto : punto - pos);
    std::int32_t v = 0;
    if (!TextoAEnteroOk(parte, v)) v = 0;
    valor = valor * 256u + static_cast<std::uint32_t>(v);
    if (punto == std::string::npos) break;
    pos = punto + 1;
  }
  return valor;
}

// Creates a non-blocking, close-on-exec socket and waits at most `espera` for the connection. Only
// on success is it moved into s, closing whatever s held; on failure s is untouched and `nuevo`
// closes the new descriptor on return.
bool cliOpen(TSocket& s, std::uint32_t address, std::int32_t port,
             std::chrono::milliseconds espera) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    ultimoErrorSocket = "cliOpen: Error creando socket.";
    ultimoErrnoSocket = errno;
    return false;
  }
  TSocket nuevo(fd);
  const auto fallo = [&](int codigo) {
    ultimoErrnoSocket = codigo;
    ultimoErrorSocket = "cliOpen: Error conectando socket, WSAGetLastError= " + IntATexto(codigo) +
                        ", socket= " + IntATexto(fd);
    return false;
  };
  // Checked after the socket exists, so the failure goes through fallo and `nuevo` still closes
  // it; EINVAL reads as an invalid address or port in DescribirErrno.
  if (port < 0 || port > 65535) return fallo(EINVAL);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(static_cast<std::uint16_t>(port));
  dir.sin_addr.s_addr = htonl(address);
  // Non-blocking: the connection completes in the background, interrupted or not, and the
  // wait below bounds it.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&dir), sizeof dir) != 0) {
    if (errno != EINPROGRESS && errno != EINTR && errno != EALREADY) return fallo(errno);
    // A wait that runs out is reported as ETIMEDOUT, like a connect time-out from the system.
    if (!Esperar(fd, POLLOUT, espera)) return fallo(ETIMEDOUT);
    int error = 0;
    socklen_t largo = sizeof error;
    // After POLLOUT, SO_ERROR holds the connection's outcome: 0 means connected, and ECONNREFUSED
    // here is the case Exchange retries.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &largo) != 0) return fallo(errno);
    if (error != 0) return fallo(error);
  }
  s = std::move(nuevo);
  return true;
}

// Sends until every byte is out. On EAGAIN it waits up to `espera` for room, and each wait starts
// afresh, so the whole send is not bounded by `espera`. A time-out, an error or a send of 0 bytes
// returns false.
bool cliSendAll(const TSocket& s, const std::string& texto, std::chrono::milliseconds espera) {
  std::size_t enviado = 0;
  while (enviado < texto.size()) {
    // MSG_NOSIGNAL: a peer that resets the connection must not kill the process with SIGPIPE.
    const ssize_t r = ::send(s.fd(), texto.data() + enviado, texto.size() - enviado, MSG_NOSIGNAL);
    if (r > 0) {
      enviado += static_cast<std::size_t>(r);
    } else if (r < 0 && (errno == EINTR)) {
      continue;
    } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!Esperar(s.fd(), POLLOUT, espera)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Returns whether close succeeded; the socket is forgotten either way.
bool cliClose(TSocket& s) { return s.Cerrar(); }

// Hands out at most trozo_ bytes per call, so a reader can be tried on answers split at any byte;
// once everything is given it returns 0, the end of the answer.
std::size_t TFuenteMemoria::Recibir(char* buf, std::size_t n) {
  const std::size_t k = std::min({n, trozo_, datos_.size() - pos_});
  std::memcpy(buf, datos_.data() + pos_, k);
  pos_ += k;
  return k;
}

// A line given back by DevolverLinea comes first. Otherwise the buffer is refilled from the source
// and split at '\n'. A last piece with no '\n' before the end is not returned as a line: the call
// returns false, so a closing marker must end with a newline to count.
bool TLectorLineas::cliReadLine(std::string& linea) {
  if (hayDevuelta_) {
    hayDevuelta_ = false;
    linea = std::move(devuelta_);
    return true;
  }
  linea.clear();
  for (;;) {
    if (pos_ == fin_) {
      // Once the source has returned 0 it is not asked again; every later call returns false.
      if (terminado_) return false;
      const std::size_t n = fuente_.Recibir(buf_.data(), buf_.size());
      if (n == 0) {
        terminado_ = true;
        return false;
      }
      total_ += n;
      // total_ counts every byte received, headers included, and the limit can be passed in the
      // middle of a line.
      if (total_ > maximo_) throw Excepcion(mensajeExceso_);
      pos_ = 0;
      fin_ = n;
    }
    const auto ini = buf_.begin() + static_cast<std::ptrdiff_t>(pos_);
    const auto fin = buf_.begin() + static_cast<std::ptrdiff_t>(fin_);
    const auto lf = std::find(ini, fin, '\n');
    linea.append(ini, lf);
    if (lf != fin) {
      pos_ = static_cast<std::size_t>(lf - buf_.begin()) + 1;
      while (!linea.empty() && linea.back() == '\r') linea.pop_back();
      return true;
    }
    pos_ = fin_;
  }
}

void LeerRespuesta(TLectorLineas& lector, const std::string& op,
                   const std::function<void(const std::string&)>& porLinea) {
  // The markers come from the operation name: "query" gives "+inicio_query" and "+fin_query".
  const std::string inicio = "+inicio_" + op;
  const std::string fin = "+fin_" + op;
  std::string linea;
  // 1-2. Everything before the start marker (HTTP status line, headers) is skipped.
  for (;;) {
    if (!lector.cliReadLine(linea)) {
      throw ConsultaSQLException("TResultadoQuery.ros: error, no se recibió " + inicio);
    }
    if (linea == inicio) break;
  }
  // 3. The status line: "+error" or anything else for success; a connection that ends before it
  // is no answer at all.
  if (!lector.cliReadLine(linea)) {
    throw ConsultaSQLException(
        "TResultadoQuery.ros: respuesta cortada, no se recibió la línea de "
        "estado tras " +
        inicio);
  }
  // The error text is its lines joined with CRLF, up to the closing marker or the end of the
  // stream; a cut error text is still thrown as it stands.
  if (linea == "+error") {
    std::string texto;
    while (lector.cliReadLine(linea) && linea != fin) texto += linea + "\r\n";
    throw ConsultaSQLException("TResultadoQuery.ros: " + texto);
  }
  // 4. Data lines up to the closing line, which must come: without it the answer may be cut
  // anywhere, even between two whole lines.
  for (;;) {
    if (!lector.cliReadLine(linea)) {
      throw ConsultaSQLException("TResultadoQuery.ros: respuesta cortada, no se recibió " + fin);
    }
    if (linea == fin) return;
    porLinea(linea);
  }
}

// The same reading, keeping every data line in order.
std::vector<std::string> LeerRespuesta(TLectorLineas& lector, const std::string& op) {
  std::vector<std::string> lineas;
  LeerRespuesta(lector, op, [&](const std::string& l) { lineas.push_back(l); });
  return lineas;
}

// ---------------------------------------------------------------------------------------------

// Fills a result set line by line as the data lines arrive, checking each against the counts.
class TConstructorResultado {
 public:
  // k_ counts lines seen. The body is the row count, the column count, one info line and then one
  // name line per column, then rows*cols URL-encoded values row by row. With 2 rows and 3 columns,
  // necesarias_ = 2 + 6 + 6 = 14.
  TConstructorResultado() : r_(new TResultadoQuery()) {}

  void Linea(const std::string& linea) {
    if (k_ == 0) {
      filas_ = TextoAEntero(linea);
    } else if (k_ == 1) {
      cols_ = TextoAEntero(linea);
      // Rows with no columns are rejected, since no value line could carry them; 0 rows and 0
      // columns is a valid empty result.
      if (filas_ < 0 || cols_ < 0 || (filas_ > 0 && cols_ == 0)) {
        throw Excepcion("TResultadoQuery.ros: cuentas no válidas en la respuesta: " +
                        IntATexto(filas_) + " filas, " + IntATexto(cols_) + " columnas");
      }
      necesarias_ = 2 + 2 * std::int64_t{cols_} + std::int64_t{filas_} * std::int64_t{cols_};
      // Nothing is sized from the counts: a peer may announce far more than it sends, so the
      // columns too grow as their lines arrive.
      r_->Inicializar(filas_, 0);
      // The set is reset with no columns and only then given the announced count, so nCols reports
      // that count while columns grows by push_back.
      r_->nCols = cols_;
    } else if (k_ < 2 + std::int64_t{cols_}) {
      // Info lines come first; each creates a column whose name is still empty.
      r_->columns.push_back(TDescripcionDeCampo{{}, linea});
    } else if (k_ < 2 + 2 * std::int64_t{cols_}) {
      // Name lines fill those columns in the same order: with 3 columns, k_ 5 names column 0.
      r_->columns[static_cast<std::size_t>(k_ - 2 - cols_)].name = MinusculasAscii(linea);
    } else if (k_ < necesarias_) {
      if (!URLDecodeOk(linea, valor_)) {
        // The failing cell in row-major order: with 3 columns, k_ 13 is cell 5, row 5/3 + 1 = 2,
        // column 5 % 3 = 2.
        const std::int64_t celda = k_ - 2 - 2 * std::int64_t{cols_};
        const auto col = static_cast<std::size_t>(celda % cols_);
        throw Excepcion("TResultadoQuery.ros: valor mal codificado en la fila " +
                        IntATexto(celda / cols_ + 1) + ", columna " + r_->columns[col].name +
                        ": '" + linea.substr(0, 60) + (linea.size() > 60 ? "...'" : "'"));
      }
      // valor_ is reused for every value, so its capacity serves the next one.
      r_->AgregarValor(valor_);
    } else {
      throw Excepcion("TResultadoQuery.ros: la respuesta trae más líneas de las que anuncia (" +
                      IntATexto(filas_) + " filas, " + IntATexto(cols_) + " columnas)");
    }
    ++k_;
  }

  // An empty body is the normal answer to "exec"; a query always answers its counts, so without
  // them it would read as "no rows" when it is no answer. Any other body must be complete.
  std::unique_ptr<TResultadoQuery> Terminar(const std::string& op) {
    // k_ 0 is accepted for "exec" and for the empty operation CrearDesdeLineas passes, giving the
    // set as constructed. k_ 1 has the row count but no column count, and any other short count
    // means a cut answer.
    if (k_ == 0 && op == "query") {
      throw ConsultaSQLException(
          "TResultadoQuery.ros: respuesta sin filas ni columnas a la "
          "operación query");
    }
    if (k_ == 1) throw ExcepcionIndiceLista(1, "la respuesta no trae la cuenta de columnas");
    if (k_ > 0 && k_ < necesarias_) {
      throw ExcepcionIndiceLista(k_, "la respuesta anuncia " + IntATexto(filas_) + " filas y " +
                                         IntATexto(cols_) + " columnas pero trae " + IntATexto(k_) +
                                         " de sus " + IntATexto(necesarias_) + " líneas");
    }
    // Hands the set to the caller; after this the builder holds nothing, so Terminar is called
    // once.
    return std::move(r_);
  }

 private:
  std::unique_ptr<TResultadoQuery> r_;
  std::int64_t k_ = 0;
  std::int64_t necesarias_ = 0;
  std::int32_t filas_ = 0, cols_ = 0;
  std::string valor_;
};

// ---------------------------------------------------------------------------------------------

std::unique_ptr<TResultadoQuery> TResultadoQuery::Create(TDBrosxCon& conexion,
                                                         const std::string& sql) {
  // A query must answer at least its counts (see Terminar).
  return ros(conexion, "query", sql);
}

std::unique_ptr<TResultadoQuery> TResultadoQuery::CreateExec(TDBrosxCon& conexion,
                                                             const std::string& sql) {
  // An exec may answer an empty body.
  return ros(conexion, "exec", sql);
}

// Lines go into the builder as they arrive, with no list of lines kept. An exception from the
// builder passes out through LeerRespuesta and Exchange, and the socket's handle closes the
// connection.
std::unique_ptr<TResultadoQuery> TResultadoQuery::ros(TDBrosxCon& conexion, const std::string& op,
                                                      const std::string& sql) {
  TConstructorResultado c;
  conexion.Exchange(op, "sql=" + URLEncode(sql), [&](const std::string& l) { c.Linea(l); });
  return c.Terminar(op);
}

// Passes an empty operation, so an empty list gives an empty set instead of the query error.
std::unique_ptr<TResultadoQuery> TResultadoQuery::CrearDesdeLineas(
    const std::vector<std::string>& lineas) {
  TConstructorResultado c;
  for (const std::string& l : lineas) c.Linea(l);
  return c.Terminar("");
}

// ---------------------------------------------------------------------------------------------

TDestinoPasarela LeerDestinoPasarela(const std::string& texto) {
  // An empty text keeps the defaults of TDestinoPasarela. The split is at the last ':':
  // "gw.local:8080" gives host "gw.local" and port 8080; with no colon only the host changes;
  // ":80" and ports outside 1..65535 throw.
  TDestinoPasarela d;
  if (texto.empty()) return d;
  const std::size_t dos = texto.rfind(':');
  if (dos == std::string::npos) {
    d.host = texto;
    return d;
  }
  std::int32_t puerto = 0;
  if (dos == 0 || !TextoAEnteroOk(texto.substr(dos + 1), puerto) || puerto < 1 || puerto > 65535) {
    throw Excepcion("Pasarela no válida (host o host:puerto): '" + texto + "'");
  }
  d.host = texto.substr(0, dos);
  d.port = puerto;
  return d;
}

TDBrosxCon::TDBrosxCon(std::string ipAddress, std::string hostName, std::int32_t port,
                       std::string script)
    : ipAddress_(std::move(ipAddress)),
      hostName_(std::move(hostName)),
      port_(port),
      script_(std::move(script)) {}

// The argument wins, then VELTRA_PASARELA, then the defaults. VELTRA_PASARELA_ESPERA, in whole
// seconds, sets the receive wait and derives the total from it; the connection wait goes back to
// kEsperaConexion. A non-integer or non-positive value throws.
std::unique_ptr<TDBrosxCon> TDBrosxCon::CrearDesdeEntorno(const std::string& destino) {
  const char* entorno = std::getenv("VELTRA_PASARELA");
  const TDestinoPasarela d = LeerDestinoPasarela(!destino.empty()     ? destino
                                                 : entorno != nullptr ? entorno
                                                                      : "");
  // No literal address, so the host name is resolved anew on each exchange.
  auto con = std::make_unique<TDBrosxCon>("", d.host, d.port, "/scripts/dovi.php");
  if (const char* espera = std::getenv("VELTRA_PASARELA_ESPERA"); espera != nullptr) {
    std::int32_t s = 0;
    if (!TextoAEnteroOk(espera, s) || s <= 0) {
      throw Excepcion("VELTRA_PASARELA_ESPERA no válida (segundos): '" + std::string(espera) + "'");
    }
    con->FijarEsperas(kEsperaConexion, std::chrono::seconds(s));
  }
  return con;
}

// The total is derived: receive wait times kFactorEsperaTotal.
void TDBrosxCon::FijarEsperas(std::chrono::milliseconds conexion,
                              std::chrono::milliseconds recepcion) {
  esperaConexion_ = conexion;
  esperaRecepcion_ = recepcion;
  esperaTotal_ = recepcion * kFactorEsperaTotal;
}

void TDBrosxCon::FijarEsperas(std::chrono::milliseconds conexion,
                              std::chrono::milliseconds recepcion,
                              std::chrono::milliseconds total) {
  // Sets all three times as given, with no derived total.
  esperaConexion_ = conexion;
  esperaRecepcion_ = recepcion;
  esperaTotal_ = total;
}

// Header lines end in a bare "\n". Content-Length counts only the body, not the "\n" after it:
// body "xo=query&sql=SELECT" gives "Content-Length: 19".
std::string ArmarPeticion(const std::string& script, const std::string& hostName,
                          const std::string& cuerpo) {
  return "POST " + script + " HTTP/1.0\n" + "Host: " + hostName + "\n" + "User-Agent: VaviDe\n" +
         "Content-Type: application/x-www-form-urlencoded\n" +
         "Content-Length: " + IntATexto(static_cast<std::int64_t>(cuerpo.size())) + "\n\n" +
         cuerpo + "\n";
}

// Collects the data lines in order; CallOperation and EjecutarLote read them.
std::vector<std::string> TDBrosxCon::Exchange(const std::string& op,
                                              const std::string& parametros) {
  std::vector<std::string> lineas;
  Exchange(op, parametros, [&](const std::string& l) { lineas.push_back(l); });
  return lineas;
}

void TDBrosxCon::Exchange(const std::string& op, const std::string& parametros,
                          const std::function<void(const std::string&)>& porLinea) {
  // With an injected transport the request is built the same way but no socket is opened: no retry
  // and no 503 check. LeerRespuesta still skips the HTTP lines before the start marker.
  if (transporte_) {
    std::string cuerpo = "xo=" + op;
    if (!parametros.empty()) cuerpo += "&" + parametros;
    const std::unique_ptr<TFuenteRespuesta> fuente =
        transporte_(ArmarPeticion(script_, hostName_, cuerpo));
    TLectorLineas lector(*fuente, maximoRespuesta_,
                         "TResultadoQuery.ros: la respuesta a la operación " + op + " supera " +
                             IntATexto(static_cast<std::int64_t>(maximoRespuesta_)) + " bytes");
    LeerRespuesta(lector, op, porLinea);
    return;
  }
  // 1. Address: the literal one, or the host name resolved now.
  std::string direccion = ipAddress_.empty() ? GetIpByName(hostName_) : ipAddress_;
  // The address text is kept to at most 255 bytes.
  if (direccion.size() > 255) direccion.resize(255);
  std::string cuerpo = "xo=" + op;
  if (!parametros.empty()) cuerpo += "&" + parametros;
  const std::string peticion = ArmarPeticion(script_, hostName_, cuerpo);
  const std::string destino = hostName_ + ":" + IntATexto(port_);
  // The connection wait also bounds the retrying: a pause that would end past this moment is not
  // taken.
  const auto limite = std::chrono::steady_clock::now() + esperaConexion_;
  auto pausa = kPausaReintento;
  // Only a request the gateway certainly did not run is sent again: one refused before it was
  // connected, or answered 503 before it was read.
  // Each pause is drawn between half and the whole of its step, so that clients turned away
  // together do not all come back together.
  thread_local std::minstd_rand azar(static_cast<std::uint_fast32_t>(
      std::hash<std::thread::id>{}(std::this_thread::get_id()) ^
      static_cast<std::size_t>(std::chrono::steady_clock::now().time_since_epoch().count())));
  // With step P, the sleep is uniform in [P/2, P] and the next step is min(2P, kPausaMaxima).
  // intento counts from 0, so at most kReintentos retries follow the first attempt.
  const auto reintentar = [&](int intento) {
    if (intento >= kReintentos || std::chrono::steady_clock::now() + pausa > limite) return false;
    std::uniform_int_distribution<std::int64_t> parte(pausa.count() / 2, pausa.count());
    std::this_thread::sleep_for(std::chrono::milliseconds(parte(azar)));
    pausa = std::min(pausa * 2, kPausaMaxima);
    return true;
  };
  for (int intento = 0;; ++intento) {
    // 2. One connection per exchange; the handle closes it on every path.
    TSocket s;
    // The handle is declared per attempt, so a `continue` closes the previous connection before
    // the next one opens.
    if (!cliOpen(s, IpTextToInt(direccion), port_, esperaConexion_)) {
      // Only a refusal is retried; a time-out or any other error throws at once, in the wording
      // AyudaConexionRechazada reads back.
      if (lastSocketErrno() == ECONNREFUSED && reintentar(intento)) continue;
      throw Excepcion("No pude abrir el socket. El servidor: " + direccion +
                      " en el puerto: " + IntATexto(port_) +
                      " no contesto la solicitud. Ultimo Error: " + lastSocketError());
    }
    // 3-5. Body and request; a failed send shows up as a missing or cut response.
    cliSendAll(s, peticion, esperaRecepcion_);

    // Built after the send, so the overall receive limit counts from then.
    TFuenteSocket fuente(s, esperaRecepcion_,
                         "TResultadoQuery.ros: tiempo de espera agotado (" +
                             TextoEspera(esperaRecepcion_) + ") esperando a " + destino +
                             " en la operación " + op,
                         esperaTotal_,
                         "TResultadoQuery.ros: la respuesta de " + destino + " a la operación " +
                             op + " no terminó en " + TextoEspera(esperaTotal_));
    TLectorLineas lector(fuente, maximoRespuesta_,
                         "TResultadoQuery.ros: la respuesta de " + destino + " a la operación " +
                             op + " supera " +
                             IntATexto(static_cast<std::int64_t>(maximoRespuesta_)) + " bytes");
    std::string estado;
    // The first line is checked for a 503 status anywhere in it, as in "HTTP/1.1 503 Service
    // Unavailable". When no retry is left, it is given back and LeerRespuesta fails unless the
    // body carries the start marker.
    if (lector.cliReadLine(estado)) {
      if (estado.rfind("HTTP/", 0) == 0 && estado.find(" 503") != std::string::npos &&
          reintentar(intento)) {
        continue;
      }
      lector.DevolverLinea(std::move(estado));
    }
    LeerRespuesta(lector, op, porLinea);
    // The result of close is not checked; the handle's destructor would close it on any other
    // path.
    cliClose(s);
    return;
  }
}

// Pairs each name with its value, sending an empty value where values run short and ignoring extra
// values. Returns only the first data line; no lines at all raises ExcepcionIndiceLista(0).
std::string TDBrosxCon::CallOperation(const std::string& op,
                                      const std::vector<std::string>& nombres,
                                      const std::vector<std::string>& valores) {
  std::string parametros;
  for (std::size_t i = 0; i < nombres.size(); ++i) {
    if (i > 0) parametros += "&";
    parametros += nombres[i] + "=" + URLEncode(i < valores.size() ? valores[i] : std::string());
  }
  const std::vector<std::string> lineas = Exchange(op, parametros);
  if (lineas.empty()) throw ExcepcionIndiceLista(0);
  return lineas.front();
}

// Returns 0 or -1 and leaves the exception text in lastError_ instead of throwing.
std::int32_t TDBrosxCon::ExecSQL(const std::string& sql) noexcept {
  try {
    TResultadoQuery::CreateExec(*this, sql);
    return 0;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return -1;
  }
}

// nullptr on failure, with the reason in lastError_.
std::unique_ptr<TResultadoQuery> TDBrosxCon::Query(const std::string& sql) noexcept {
  try {
    return TResultadoQuery::Create(*this, sql);
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return nullptr;
  }
}

// The saved text is thrown as a plain Excepcion, so the type of the original exception is lost.
std::unique_ptr<TResultadoQuery> TDBrosxCon::QueryOrThrow(const std::string& sql) {
  std::unique_ptr<TResultadoQuery> r = Query(sql);
  if (r == nullptr) throw Excepcion(lastError_);
  return r;
}

// The first cell of the first row; a failure, no rows or no columns all give an empty text.
std::string TDBrosxCon::QueryString(const std::string& sql) noexcept {
  const std::unique_ptr<TResultadoQuery> r = Query(sql);
  if (r == nullptr || r->nRows <= 0 || r->nCols <= 0) return {};
  return r->RecordAt(0).GetValue(0);
}

std::string TDBrosxCon::QueryStringDef(const std::string& sql, const std::string& def) noexcept {
  std::string s = QueryString(sql);
  // An empty cell and a failed query both give def.
  return s.empty() ? def : s;
}

std::int32_t TDBrosxCon::QueryInt(const std::string& sql, std::int32_t def) {
  // The default goes through IntATexto and back through TextoAEntero, the same conversion a
  // returned value gets.
  return TextoAEntero(QueryStringDef(sql, IntATexto(def)));
}

NReal TDBrosxCon::QueryFloat(const std::string& sql, NReal def) {
  // The plain conversion under the formats in force: their decimal separator only.
  const std::string texto = QueryStringDef(sql, RealAGeneral(def));
  const char sep = FormatosActuales().separador_decimal;
  std::string t = texto;
  // With ',' as separator, "3,5" becomes "3.5" and "3.5" is refused; with '.', the text is used as
  // it is. The default is formatted by RealAGeneral and must also pass this check.
  bool valido = sep == '.' || t.find('.') == std::string::npos;
  if (sep != '.') std::replace(t.begin(), t.end(), sep, '.');
  NReal v = 0;
  if (!valido || !TextoARealArchivo(t, v)) {
    throw ExcepcionConversion("'" + texto + "' is not a valid floating point value");
  }
  return v;
}

std::int32_t TDBrosxCon::NextNid(const std::string& tabla) {
  // The gateway's first data line is read as the new identifier.
  return TextoAEntero(CallOperation("next_nid", {"tabla"}, {tabla}));
}

// An empty list sends nothing. Two statements send "n=2&sql1=...&sql2=...", each one URL-encoded.
void TDBrosxCon::EjecutarLote(const std::vector<std::string>& sentencias) {
  if (sentencias.empty()) return;
  std::string parametros = "n=" + IntATexto(static_cast<std::int64_t>(sentencias.size()));
  for (std::size_t i = 0; i < sentencias.size(); ++i) {
    parametros +=
        "&sql" + IntATexto(static_cast<std::int64_t>(i + 1)) + "=" + URLEncode(sentencias[i]);
  }
  const std::vector<std::string> lineas = Exchange("lote", parametros);
  // The gateway echoes how many it ran; any other answer is not the one to this batch.
  const std::string esperado = IntATexto(static_cast<std::int64_t>(sentencias.size()));
  if (lineas.size() != 1 || lineas.front() != esperado) {
    throw ConsultaSQLException(
        "TResultadoQuery.ros: respuesta al lote de " + esperado + " sentencias no reconocida: '" +
        (lineas.empty() ? std::string() : lineas.front().substr(0, 60)) + "'");
  }
}
