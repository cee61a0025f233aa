#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "umotor.h"

struct MHD_Daemon;

// Statements one "lote" request may carry.
inline constexpr std::size_t kMaximoSentenciasLote = 100000;

// The body of the answer to one operation ("query", "exec", "lote", "next_nid"), between its
// "+inicio_" and "+fin_" markers; a failing or refused statement answers "+error" and its message.
// `rechazo` receives the reason when the gateway itself refused the request. An operation name
// that is not a plain lower-case word raises ExcepcionRechazo (it would be echoed in the markers).
// `reserva`, when given, receives the answer's share of the gateway's budget, to be held until the
// answer is sent.
std::string ResponderOperacion(TMotorBD& motor, const std::string& op,
                               const std::map<std::string, std::string>& parametros,
                               std::string& rechazo, TReservaRespuesta* reserva = nullptr);

// application/x-www-form-urlencoded body to its fields; false on a bad percent-escape.
bool LeerFormulario(const std::string& cuerpo, std::map<std::string, std::string>& campos);

struct TOpcionesServidor {
  std::string direccion = "127.0.0.1";
  int puerto = 80;  // the client's default; 0: any free port
  std::string script = "/scripts/dovi.php";
  // One line per refused request; standard error when empty.
  std::function<void(const std::string&)> registro;
  // Connections served at once, in all and from one client address. A connection stops counting
  // the moment its answer is sent or it closes. When a new connection finds them full, the oldest
  // one still sending its request (an idle or slow client) is closed to make room; a request that
  // arrives whole beyond the limit of its address is answered 503, and the client tries again.
  unsigned conexionesMaximas = 256;
  unsigned conexionesPorCliente = 64;
  // Seconds a connection has to send its whole request (header and body), however it trickles.
  unsigned plazoPedido = 10;
  // Seconds the client of an answer may go without reading any of it.
  unsigned inactividad = 10;
};

// The HTTP side of the gateway: POST to the script path, one statement per request.
class TServidorPasarela {
 public:
  static constexpr std::size_t kMaximoCuerpo = std::size_t{1} << 20;

  TServidorPasarela(TMotorBD& motor, TOpcionesServidor opciones);
  ~TServidorPasarela();
  TServidorPasarela(const TServidorPasarela&) = delete;
  TServidorPasarela& operator=(const TServidorPasarela&) = delete;

  // Listens and answers on its own threads; raises Excepcion when it cannot listen.
  void Iniciar();
  // Stops listening and waits for the requests in progress (each bounded by the engine's
  // statement deadline).
  void Detener();
  [[nodiscard]] int puerto() const { return puerto_; }
  [[nodiscard]] const std::string& direccion() const { return opciones_.direccion; }
  [[nodiscard]] const std::string& script() const { return opciones_.script; }

  // Internal: called by the HTTP library.
  std::string Atender(const std::string& cliente, const std::string& cuerpo, int& estado,
                      TReservaRespuesta* reserva = nullptr);
  struct TConexionAbierta {
    std::string direccion;  // the client's address, without the port
    std::string cliente;    // address and port, for the log
    int fd = -1;
    std::chrono::steady_clock::time_point inicio;
    bool recibido = false;  // the whole request arrived
    bool cuenta = true;     // still counted against the limits
    bool sobrante = false;  // opened beyond a limit with nothing to close: to be answered 503
  };
  void ConexionAbierta(const void* clave, TConexionAbierta c);
  void ConexionCerrada(const void* clave);
  // The request arrived whole: from now on the statement's deadline bounds it, not the request's.
  void PedidoRecibido(const void* clave);
  // False when the address already has its limit of connections being served.
  bool AdmitirPedido(const void* clave, std::string& direccion);
  // The answer went out (or failed): the connection stops counting.
  void PedidoTerminado(const void* clave);
  void Registrar(const std::string& linea) { opciones_.registro(linea); }

 private:
  void Vigilar();
  // Closes the connection's socket under the HTTP library, which then ends it; it stops counting.
  void Expulsar(TConexionAbierta& c, const std::string& motivo);

  TMotorBD& motor_;
  TOpcionesServidor opciones_;
  MHD_Daemon* daemon_ = nullptr;
  int puerto_ = 0;
  std::mutex m_;
  std::condition_variable despertar_;
  std::map<const void*, TConexionAbierta> abiertas_;
  bool fin_ = false;
  std::thread vigia_;
};
