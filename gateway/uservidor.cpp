/*
 * Runs the gateway's HTTP side over libmicrohttpd, one thread per connection. Notificar keeps a
 * table of open connections under the mutex; Manejar gathers each request's body in a TPedido,
 * checks the method, the path and the per-address limit, and hands the body to Atender. Atender
 * decodes the form and ResponderOperacion runs it on the engine, framing the answer between the
 * lines +inicio_op and +fin_op. Completado frees the request state, and a watchdog thread started
 * by Iniciar closes connections whose request does not arrive in time. Detener stops the watchdog
 * before the daemon.
 */
#include "uservidor.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "numtext.h"
#include "urosx.h"

namespace {

// Every line the protocol writes ends with this pair.
const char* const kCR_LF = "\r\n";

// Limited to 1 to 32 lowercase letters or underscores, because the name goes into the framing
// lines and must not carry breaks or other text into them.
bool NombreDeOperacionValido(const std::string& op) {
  if (op.empty() || op.size() > 32) return false;
  for (const char c : op) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

// The message's lines; one that reads as the closing line `marca` is shifted by a blank, or the
// client would stop there and lose the rest of the message.
void AgregarLineas(std::string& out, const std::string& texto, const std::string& marca) {
  // The loop runs while ini equals the size too, so a last line without a newline is still
  // written; an empty piece after a final newline is skipped, so "a\nb\n" gives two lines and an
  // empty text gives none.
  std::size_t ini = 0;
  while (ini <= texto.size()) {
    std::size_t fin = texto.find('\n', ini);
    if (fin == std::string::npos) fin = texto.size();
    std::string linea = texto.substr(ini, fin - ini);
    while (!linea.empty() && linea.back() == '\r') linea.pop_back();
    // Compared after the trailing carriage returns are dropped, so "+fin_x\r" is caught as well.
    if (linea == marca) linea.insert(0, 1, ' ');
    if (!(fin == texto.size() && linea.empty())) out += linea + kCR_LF;
    ini = fin + 1;
  }
}

// A text fit for the one-line log: no line breaks, bounded length.
std::string UnaLinea(const std::string& t, std::size_t maximo = 300) {
  // Cut first and then cleaned, with "..." only when something was cut.
  std::string r = t.substr(0, maximo);
  for (char& c : r) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  if (t.size() > maximo) r += "...";
  return r;
}

// Per-request state kept in the library's request pointer from the header callback until
// Completado deletes it.
struct TPedido {
  std::string cuerpo;
  // Set once the body would pass kMaximoCuerpo; the rest of the body is still read but dropped.
  bool excedido = false;
  bool ocupada = false;  // its address was at its limit: answered 503, never run
  std::string direccion;
};

// An answer the HTTP library sends from where it is, without a copy; its share of the budget goes
// back when the library is done with it.
struct TRespuestaEnVuelo {
  std::string texto;
  TReservaRespuesta reserva;
};

// The answer object is handed to the library together with the callback that deletes it; if the
// response cannot be made it is deleted here instead. Destroying the response after queuing only
// gives up this function's hold on it, and the reservation is returned when the library frees it.
MHD_Result Enviar(MHD_Connection* con, unsigned int estado, std::string cuerpo,
                  TReservaRespuesta reserva = {}) {
  auto* vuelo = new TRespuestaEnVuelo{std::move(cuerpo), std::move(reserva)};
  MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(
      vuelo->texto.size(), vuelo->texto.data(),
      [](void* p) { delete static_cast<TRespuestaEnVuelo*>(p); }, vuelo);
  if (r == nullptr) {
    delete vuelo;
    return MHD_NO;
  }
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
  const MHD_Result q = MHD_queue_response(con, estado, r);
  MHD_destroy_response(r);
  return q;
}

// The client's address, and with `puerto` its port too ("?" when the library does not say).
std::string DireccionCliente(MHD_Connection* con, bool puerto = true) {
  // Only IPv4 is read; any other family gives "?".
  const MHD_ConnectionInfo* info = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr || info->client_addr->sa_family != AF_INET) {
    return "?";
  }
  sockaddr_in dir{};
  std::memcpy(&dir, info->client_addr, sizeof dir);
  char texto[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &dir.sin_addr, texto, sizeof texto);
  // The bare address is the key of the per-address limit; the address with its port is what the
  // log shows.
  if (!puerto) return texto;
  return std::string(texto) + ":" + IntATexto(ntohs(dir.sin_port));
}

// Any notification other than STARTED is taken as the connection closing, and its entry is
// removed.
void Notificar(void* cls, MHD_Connection* con, void**, MHD_ConnectionNotificationCode codigo) {
  auto* servidor = static_cast<TServidorPasarela*>(cls);
  if (codigo == MHD_CONNECTION_NOTIFY_STARTED) {
    TServidorPasarela::TConexionAbierta c;
    c.direccion = DireccionCliente(con, false);
    c.cliente = DireccionCliente(con);
    // The socket is kept so that Expulsar can shut it from another thread; -1 when the library
    // does not give it.
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(con, MHD_CONNECTION_INFO_CONNECTION_FD);
    c.fd = fd != nullptr ? fd->connect_fd : -1;
    c.inicio = std::chrono::steady_clock::now();
    servidor->ConexionAbierta(con, std::move(c));
  } else {
    servidor->ConexionCerrada(con);
  }
}

// Called several times per request: first with a null state once the header is in, then once per
// body chunk, then with a zero size when the body is complete.
MHD_Result Manejar(void* cls, MHD_Connection* con, const char* url, const char* metodo, const char*,
                   const char* datos, size_t* tam, void** estado) {
  auto* servidor = static_cast<TServidorPasarela*>(cls);
  if (*estado == nullptr) {
    // The header is in: past its address's limit, the request is read but never run, and answered
    // 503 so that the client may send it again.
    auto pedido = std::make_unique<TPedido>();
    pedido->ocupada = !servidor->AdmitirPedido(con, pedido->direccion);
    *estado = pedido.release();
    return MHD_YES;
  }
  auto* pedido = static_cast<TPedido*>(*estado);
  if (*tam > 0) {
    // Once excedido is set, later chunks are dropped even if they would fit, so the body never
    // holds a gap.
    if (pedido->cuerpo.size() + *tam > TServidorPasarela::kMaximoCuerpo) {
      pedido->excedido = true;
    } else if (!pedido->excedido) {
      pedido->cuerpo.append(datos, *tam);
    }
    *tam = 0;
    return MHD_YES;
  }
  // Method and path are checked only on the last call, after the whole body has been read.
  if (std::strcmp(metodo, "POST") != 0) {
    return Enviar(con, MHD_HTTP_METHOD_NOT_ALLOWED, "solo se acepta POST\r\n");
  }
  if (servidor->script() != url) {
    return Enviar(con, MHD_HTTP_NOT_FOUND, "no existe\r\n");
  }
  // From here the connection no longer counts as still sending: the watchdog and ConexionAbierta
  // leave it alone.
  servidor->PedidoRecibido(con);
  if (pedido->ocupada) {
    servidor->Registrar("rechazado " + DireccionCliente(con) +
                        ": la dirección ya tiene todas sus conexiones en curso");
    return Enviar(con, MHD_HTTP_SERVICE_UNAVAILABLE,
                  "pasarela ocupada: demasiadas conexiones desde " + pedido->direccion + "\r\n");
  }
  int codigo = MHD_HTTP_OK;
  std::string respuesta;
  TReservaRespuesta reserva;
  if (pedido->excedido) {
    codigo = MHD_HTTP_CONTENT_TOO_LARGE;
    respuesta = "pedido demasiado grande\r\n";
  } else {
    respuesta = servidor->Atender(DireccionCliente(con), pedido->cuerpo, codigo, &reserva);
  }
  // The body's memory is given back before the answer waits to be sent.
  std::string().swap(pedido->cuerpo);
  return Enviar(con, static_cast<unsigned int>(codigo), std::move(respuesta), std::move(reserva));
}

void Completado(void* cls, MHD_Connection* con, void** estado, MHD_RequestTerminationCode) {
  // Owning the pointer deletes the request state even if PedidoTerminado throws.
  std::unique_ptr<TPedido> pedido(static_cast<TPedido*>(*estado));
  *estado = nullptr;
  static_cast<TServidorPasarela*>(cls)->PedidoTerminado(con);
}

}  // namespace

// Splits the body on '&' and each pair on its first '='; '+' becomes a blank and %XX a byte. False
// on a bad escape. A pair without '=' gets an empty value, empty names are ignored, and a repeated
// name keeps its last value.
bool LeerFormulario(const std::string& cuerpo, std::map<std::string, std::string>& campos) {
  const auto decodificar = [](const std::string& t, std::string& r) {
    r.clear();
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '+') {
        r += ' ';
      } else if (t[i] == '%') {
        // Both hex digits must exist: with "%4" (size 2) at i 0, 2 >= 2 refuses; "%41" (size 3)
        // passes.
        if (i + 2 >= t.size()) return false;
        std::int32_t v = 0;
        for (std::size_t k = 1; k <= 2; ++k) {
          const char c = t[i + k];
          const int d = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
          if (d < 0) return false;
          v = v * 16 + d;
        }
        r += static_cast<char>(v);
        i += 2;
      } else {
        r += t[i];
      }
    }
    return true;
  };
  std::size_t ini = 0;
  while (ini < cuerpo.size()) {
    std::size_t fin = cuerpo.find('&', ini);
    if (fin == std::string::npos) fin = cuerpo.size();
    const std::string par = cuerpo.substr(ini, fin - ini);
    const std::size_t igual = par.find('=');
    std::string nombre, valor;
    if (!decodificar(par.substr(0, igual), nombre)) return false;
    if (igual != std::string::npos && !decodificar(par.substr(igual + 1), valor)) return false;
    if (!nombre.empty()) campos[nombre] = valor;
    ini = fin + 1;
  }
  return true;
}

// Throws ExcepcionRechazo for a bad operation name, before the try; every later failure is
// returned as an error frame, and only a refusal is also copied into rechazo for the log.
std::string ResponderOperacion(TMotorBD& motor, const std::string& op,
                               const std::map<std::string, std::string>& parametros,
                               std::string& rechazo, TReservaRespuesta* reserva) {
  if (!NombreDeOperacionValido(op)) throw ExcepcionRechazo("operación no válida");
  const std::string inicio = "+inicio_" + op + kCR_LF;
  const std::string marca = "+fin_" + op;
  const std::string fin = marca + kCR_LF;
  const auto error = [&](const std::string& mensaje) {
    std::string r = inicio + "+error" + kCR_LF;
    AgregarLineas(r, mensaje, marca);
    return r + fin;
  };
  const auto parametro = [&](const std::string& nombre) -> const std::string* {
    const auto it = parametros.find(nombre);
    return it == parametros.end() ? nullptr : &it->second;
  };
  try {
    // Both run through Ejecutar; only query writes the table into the answer.
    if (op == "query" || op == "exec") {
      const std::string* sql = parametro("sql");
      if (sql == nullptr) throw ExcepcionRechazo("falta el parámetro sql");
      TResultadoTabla t = motor.Ejecutar(*sql);
      std::string r = inicio + "+ok" + kCR_LF;
      if (op == "query") {
        // Names travel as they are, so one that reads as the closing line cannot travel at all.
        for (const auto* lineas : {&t.nombres, &t.infos}) {
          for (const std::string& n : *lineas) {
            if (n == marca) {
              throw ExcepcionMotor(
                  "la columna '" + n +
                  "' se llama como el fin de la respuesta: dele otro nombre con AS");
            }
          }
        }
        // Layout after +ok: row count, column count, one type per column, one name per column,
        // then each value on its own line, row after row.
        r += IntATexto(static_cast<std::int64_t>(t.filas.size())) + kCR_LF;
        r += IntATexto(static_cast<std::int64_t>(t.nombres.size())) + kCR_LF;
        for (const std::string& i : t.infos) r += i + kCR_LF;
        for (const std::string& n : t.nombres) r += n + kCR_LF;
        // The text joins the rows in the budget, is sized once, and each row is let go as soon as
        // it is written: rows and text are never both whole.
        const std::size_t en_filas = t.reserva.bytes();
        std::size_t texto = r.size() + fin.size();
        for (const auto& fila : t.filas) texto += BytesEnRespuesta(fila);
        t.reserva.Agregar(texto);
        // Sized once from the rows, so appending never reallocates.
        r.reserve(texto);
        for (auto& fila : t.filas) {
          for (const std::string& v : fila) {
            r += URLEncode(v);
            r += kCR_LF;
          }
          // Each row is freed as soon as it is written.
          std::vector<std::string>().swap(fila);
        }
        std::vector<std::vector<std::string>>().swap(t.filas);
        t.reserva.Quitar(en_filas);
      }
      // The reservation travels with the answer text to Enviar and is kept until the library frees
      // it.
      if (reserva != nullptr) *reserva = std::move(t.reserva);
      r += fin;
      return r;
    }
    if (op == "lote") {
      // n, then sql1 ... sqlN: the statements in the order they run.
      const std::string* n = parametro("n");
      // n must read as a whole number from 1 to kMaximoSentenciasLote, and sql1 to sqlN must all
      // be present.
      std::int32_t total = 0;
      if (n == nullptr || !TextoAEnteroOk(*n, total) || total < 1 ||
          static_cast<std::size_t>(total) > kMaximoSentenciasLote) {
        throw ExcepcionRechazo("lote rechazado: el parámetro n debe ser un número de 1 a " +
                               IntATexto(static_cast<std::int64_t>(kMaximoSentenciasLote)));
      }
      std::vector<std::string> sentencias;
      for (std::int32_t i = 1; i <= total; ++i) {
        const std::string* sql = parametro("sql" + IntATexto(i));
        if (sql == nullptr)
          throw ExcepcionRechazo("lote rechazado: falta el parámetro sql" + IntATexto(i));
        sentencias.push_back(*sql);
      }
      // A parameter sql(n+1) means the client sent more than it announced.
      if (parametros.count("sql" + IntATexto(total + 1)) != 0) {
        throw ExcepcionRechazo("lote rechazado: trae más sentencias que las " + *n + " anunciadas");
      }
      motor.EjecutarLote(sentencias);
      return inicio + "+ok" + kCR_LF + IntATexto(total) + kCR_LF + fin;
    }
    if (op == "next_nid") {
      const std::string* tabla = parametro("tabla");
      if (tabla == nullptr) throw ExcepcionRechazo("falta el parámetro tabla");
      return inicio + "+ok" + kCR_LF + IntATexto(motor.SiguienteNid(*tabla)) + kCR_LF + fin;
    }
    throw ExcepcionRechazo("operación desconocida: " + op);
  } catch (const ExcepcionRechazo& e) {
    rechazo = e.what();
    return error(e.what());
  } catch (const std::exception& e) {
    return error(e.what());
  }
}

TServidorPasarela::TServidorPasarela(TMotorBD& motor, TOpcionesServidor opciones)
    : motor_(motor), opciones_(std::move(opciones)) {
  // With no log given, each line goes to standard error.
  if (!opciones_.registro) {
    opciones_.registro = [](const std::string& linea) { std::cerr << linea << std::endl; };
  }
}

TServidorPasarela::~TServidorPasarela() { Detener(); }

// A badly coded body or an invalid operation name answers 400; every other outcome keeps the
// caller's status, with any error inside the frame. A missing xo field gives an empty name, which
// is refused as invalid.
std::string TServidorPasarela::Atender(const std::string& cliente, const std::string& cuerpo,
                                       int& estado, TReservaRespuesta* reserva) {
  std::map<std::string, std::string> campos;
  if (!LeerFormulario(cuerpo, campos)) {
    opciones_.registro("rechazado " + cliente + ": cuerpo mal codificado");
    estado = MHD_HTTP_BAD_REQUEST;
    return "cuerpo mal codificado\r\n";
  }
  const std::string op = campos.count("xo") != 0 ? campos["xo"] : std::string();
  std::string rechazo;
  try {
    std::string r = ResponderOperacion(motor_, op, campos, rechazo, reserva);
    if (!rechazo.empty()) {
      // The parameter shown in the log is tabla for next_nid, the first statement for lote, and
      // sql otherwise.
      const auto sql = campos.find(op == "next_nid" ? "tabla" : op == "lote" ? "sql1" : "sql");
      opciones_.registro("rechazado " + cliente + " " + op + ": " + rechazo +
                         (sql != campos.end() ? ": " + UnaLinea(sql->second) : std::string()));
    }
    return r;
  } catch (const ExcepcionRechazo& e) {
    opciones_.registro("rechazado " + cliente + ": " + e.what() + ": " + UnaLinea(op, 40));
    estado = MHD_HTTP_BAD_REQUEST;
    return std::string(e.what()) + kCR_LF;
  }
}

void TServidorPasarela::Iniciar() {
  // The address must be dotted IPv4 text and the port 0 to 65535; the port actually bound is read
  // back afterwards, so 0 reports the one the system chose.
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  if (opciones_.puerto < 0 || opciones_.puerto > 65535 ||
      inet_pton(AF_INET, opciones_.direccion.c_str(), &dir.sin_addr) != 1) {
    throw Excepcion("Dirección no válida: " + opciones_.direccion + ":" +
                    IntATexto(opciones_.puerto));
  }
  dir.sin_port = htons(static_cast<std::uint16_t>(opciones_.puerto));
  {
    const std::lock_guard<std::mutex> k(m_);
    // Reset so the watchdog runs again after an earlier Detener.
    fin_ = false;
  }
  // The library's own limit only backs ours up: it counts a closed connection until its thread is
  // reaped, and ours makes room by closing idle ones first.
  daemon_ = MHD_start_daemon(
      MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_ERROR_LOG, 0, nullptr,
      nullptr, &Manejar, this, MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&dir),
      MHD_OPTION_NOTIFY_COMPLETED, &Completado, this, MHD_OPTION_NOTIFY_CONNECTION, &Notificar,
      this, MHD_OPTION_CONNECTION_TIMEOUT, opciones_.inactividad, MHD_OPTION_CONNECTION_LIMIT,
      2 * opciones_.conexionesMaximas + 16, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    // errno is taken at once, before the calls that build the message can change it.
    const int codigo = errno;
    std::string m =
        "No se pudo escuchar en " + opciones_.direccion + ":" + IntATexto(opciones_.puerto);
    if (codigo != 0) m += " (error " + IntATexto(codigo) + ": " + DescribirErrno(codigo) + ")";
    if (codigo == EADDRINUSE) m += ". Otro programa usa ese puerto: elija otro con --puerto N";
    if (codigo == EACCES || codigo == EPERM) {
      m +=
          ". Los puertos por debajo de 1024 piden privilegios: use p. ej. --puerto 8080 y dé a los "
          "programas VELTRA_PASARELA=localhost:8080";
    }
    throw Excepcion(m);
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  puerto_ = info != nullptr ? info->port : opciones_.puerto;
  vigia_ = std::thread([this] { Vigilar(); });
}

// Can be called twice, as the destructor does after a Detener: each step checks that there is
// something to stop.
void TServidorPasarela::Detener() {
  if (vigia_.joinable()) {
    {
      const std::lock_guard<std::mutex> k(m_);
      fin_ = true;
    }
    despertar_.notify_all();
    vigia_.join();
  }
  if (daemon_ != nullptr) {
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
  }
}

// Called with the mutex held. Shutting the socket wakes the connection's thread, and the library
// then closes it and notifies; clearing fd prevents a second shutdown, and clearing cuenta frees
// its place at once.
void TServidorPasarela::Expulsar(TConexionAbierta& c, const std::string& motivo) {
  if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
  c.fd = -1;
  c.cuenta = false;
  opciones_.registro("cerrada la conexión de " + c.cliente + ": " + motivo);
}

void TServidorPasarela::ConexionAbierta(const void* clave, TConexionAbierta c) {
  const std::lock_guard<std::mutex> k(m_);
  // A connection still sending its request counts against the gateway's limit only: the limit of
  // an address is of requests being served (AdmitirPedido), so idle or slow connections of an
  // address never turn away a well-behaved client of the same address. When the gateway is full,
  // room is made by closing the oldest connection still sending its request, one past a grace
  // time: a client that has just connected is sending its request right now. With none to close,
  // the new connection is answered 503 once its header is in, and its client tries again.
  const auto gracia = std::min<std::chrono::steady_clock::duration>(
      std::chrono::seconds(1), std::chrono::milliseconds(250) * opciones_.plazoPedido);
  // Grace is 250 ms per second of plazoPedido, at most one second: 2 s gives 500 ms, 10 s or more
  // gives 1 s.
  unsigned cuenta = 0;
  TConexionAbierta* vieja = nullptr;
  for (auto& [_, a] : abiertas_) {
    if (!a.cuenta) continue;
    ++cuenta;
    if (!a.recibido && c.inicio - a.inicio > gracia &&
        (vieja == nullptr || a.inicio < vieja->inicio)) {
      vieja = &a;
    }
  }
  // The count leaves out the new connection; at the limit the oldest eligible one is shut,
  // otherwise the new one is marked to be refused once its header is in.
  if (cuenta >= opciones_.conexionesMaximas) {
    if (vieja != nullptr) {
      Expulsar(*vieja,
               "la pasarela llegó a su límite de conexiones y esta no había terminado de enviar "
               "su pedido");
    } else {
      c.sobrante = true;
    }
  }
  abiertas_[clave] = std::move(c);
}

void TServidorPasarela::ConexionCerrada(const void* clave) {
  const std::lock_guard<std::mutex> k(m_);
  abiertas_.erase(clave);
}

void TServidorPasarela::PedidoRecibido(const void* clave) {
  const std::lock_guard<std::mutex> k(m_);
  const auto it = abiertas_.find(clave);
  if (it != abiertas_.end()) it->second.recibido = true;
}

// An unknown connection is admitted. A refused connection stops counting, so it takes no place
// while its 503 is sent. The count is of the address's other connections already serving a
// request.
bool TServidorPasarela::AdmitirPedido(const void* clave, std::string& direccion) {
  const std::lock_guard<std::mutex> k(m_);
  const auto it = abiertas_.find(clave);
  if (it == abiertas_.end()) return true;
  direccion = it->second.direccion;
  if (it->second.sobrante) {
    it->second.cuenta = false;
    return false;
  }
  unsigned cuenta = 0;
  for (const auto& [otra, a] : abiertas_) {
    if (otra != clave && a.cuenta && a.recibido && a.direccion == direccion) ++cuenta;
  }
  if (cuenta < opciones_.conexionesPorCliente) return true;
  it->second.cuenta = false;
  return false;
}

// After the answer the connection no longer counts, and marking it received keeps the watchdog
// from shutting it while idle.
void TServidorPasarela::PedidoTerminado(const void* clave) {
  const std::lock_guard<std::mutex> k(m_);
  const auto it = abiertas_.find(clave);
  if (it != abiertas_.end()) {
    it->second.cuenta = false;
    it->second.recibido = true;
  }
}

// Wakes every 100 ms, or at once when Detener notifies, and shuts each counted connection whose
// request has not fully arrived within plazoPedido seconds of opening.
void TServidorPasarela::Vigilar() {
  const auto plazo = std::chrono::seconds(opciones_.plazoPedido);
  std::unique_lock<std::mutex> k(m_);
  while (!fin_) {
    despertar_.wait_for(k, std::chrono::milliseconds(100));
    const auto ahora = std::chrono::steady_clock::now();
    for (auto& [_, c] : abiertas_) {
      if (c.cuenta && !c.recibido && ahora - c.inicio > plazo) {
        Expulsar(c, "el pedido no llegó entero en " + IntATexto(opciones_.plazoPedido) + " s");
      }
    }
  }
}
