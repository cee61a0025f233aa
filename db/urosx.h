#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errores.h"
#include "uDataSetGenerico.h"
#include "xmatdefs.h"

// Raised for an error reported by the gateway or a response without its start marker.
class ConsultaSQLException : public Excepcion {
 public:
  using Excepcion::Excepcion;
};

// ---------------------------------------------------------------------------------------------
// Percent-encoding of both directions of the wire.

// Copies '-', '.', digits, letters and '_'; every other byte becomes "%XX" (upper-case hex).
std::string URLEncode(const std::string& texto);
// "%XX" yields that byte; any other character is copied ('+' too). A bad or cut escape makes the
// whole result empty.
std::string URLDecode(const std::string& texto);
// As URLDecode, but a bad or cut escape answers false, so it is never taken for an empty value.
bool URLDecodeOk(std::string_view texto, std::string& resultado);

// ---------------------------------------------------------------------------------------------
// Socket layer: IPv4, TCP, blocking from the caller's point of view.

// An open TCP socket; closes itself when it goes.
class TSocket {
 public:
  TSocket() = default;
  explicit TSocket(int fd) : fd_(fd) {}
  ~TSocket();
  TSocket(TSocket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  TSocket& operator=(TSocket&& o) noexcept;
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] bool abierto() const { return fd_ >= 0; }
  // Closes now; true on success (and when there was nothing to close).
  bool Cerrar() noexcept;

 private:
  int fd_ = -1;
};

// The reason of the last failed socket creation or connection on this thread, and its system
// error number (0 when there was none).
const std::string& lastSocketError();
int lastSocketErrno();
// A system error number of a connection in plain Spanish words.
std::string DescribirErrno(int codigo);
// For a message that holds the failed-connection message, one plain line: the error number in
// words, the gateway address tried and how to name another; empty for any other message.
std::string AyudaConexionRechazada(const std::string& mensaje);

// First IPv4 address of the name as dotted decimal; raises Excepcion when it does not resolve.
std::string GetIpByName(const std::string& hostName);
// Dotted text to a host-order address: each part that is not an integer counts as 0.
std::uint32_t IpTextToInt(const std::string& texto);
// Connects within the time limit; on failure sets lastSocketError and returns false.
bool cliOpen(TSocket& s, std::uint32_t address, std::int32_t port,
             std::chrono::milliseconds espera);
// True only when every byte went out before an error or the time limit.
bool cliSendAll(const TSocket& s, const std::string& texto, std::chrono::milliseconds espera);
bool cliClose(TSocket& s);

// Bytes of a response as they arrive: from a socket, or from memory for tests and fuzzing.
class TFuenteRespuesta {
 public:
  virtual ~TFuenteRespuesta() = default;
  // Up to n bytes into buf; 0 once the peer has ended (or the connection failed).
  virtual std::size_t Recibir(char* buf, std::size_t n) = 0;
};

// Response bytes already in memory, handed out in pieces of at most `trozo` bytes.
class TFuenteMemoria : public TFuenteRespuesta {
 public:
  explicit TFuenteMemoria(std::string datos, std::size_t trozo = 4096)
      : datos_(std::move(datos)), trozo_(trozo == 0 ? 1 : trozo) {}
  std::size_t Recibir(char* buf, std::size_t n) override;

 private:
  std::string datos_;
  std::size_t pos_ = 0;
  std::size_t trozo_;
};

// Splits a response into lines. A line ends only at LF; trailing CRs are dropped, so a CR LF line
// of any length gives exactly one line. The total size is capped so a peer cannot exhaust memory.
class TLectorLineas {
 public:
  TLectorLineas(TFuenteRespuesta& fuente, std::size_t maximo, std::string mensajeExceso)
      : fuente_(fuente), maximo_(maximo), mensajeExceso_(std::move(mensajeExceso)) {}
  // False when the connection ended during the line; the text read so far is still in `linea`.
  bool cliReadLine(std::string& linea);
  // The next cliReadLine gives `linea` again: a line read to look at it, handed on.
  void DevolverLinea(std::string linea) {
    devuelta_ = std::move(linea);
    hayDevuelta_ = true;
  }

 private:
  TFuenteRespuesta& fuente_;
  std::size_t maximo_;
  std::string mensajeExceso_;
  std::vector<char> buf_ = std::vector<char>(4096);
  std::size_t pos_ = 0, fin_ = 0, total_ = 0;
  bool terminado_ = false;
  std::string devuelta_;
  bool hayDevuelta_ = false;
};

// Skips to "+inicio_" + op, reads the status line, and returns the lines up to "+fin_" + op.
// "+error" raises ConsultaSQLException with the error lines. A response cut before its status
// line or before "+fin_" + op raises ConsultaSQLException too: a cut answer is never a whole one.
std::vector<std::string> LeerRespuesta(TLectorLineas& lector, const std::string& op);
// The same, handing each data line to `linea` as it arrives instead of keeping them.
void LeerRespuesta(TLectorLineas& lector, const std::string& op,
                   const std::function<void(const std::string&)>& linea);

// ---------------------------------------------------------------------------------------------

class TDBrosxCon;

// The result of one gateway statement, owned by the caller.
class TResultadoQuery : public TDataSetGenerico {
 public:
  static std::unique_ptr<TResultadoQuery> Create(TDBrosxCon& conexion, const std::string& sql);
  static std::unique_ptr<TResultadoQuery> CreateExec(TDBrosxCon& conexion, const std::string& sql);
  // Fills a set from the data lines of a response (counts, infos, names, values). Lines missing
  // or left over, counts that are not integers and values that do not decode all fail.
  static std::unique_ptr<TResultadoQuery> CrearDesdeLineas(const std::vector<std::string>& lineas);

 private:
  friend class TConstructorResultado;
  TResultadoQuery() : TDataSetGenerico(0, 0) {}
  static std::unique_ptr<TResultadoQuery> ros(TDBrosxCon& conexion, const std::string& op,
                                              const std::string& sql);
};

// Where the gateway is: "host" or "host:port".
struct TDestinoPasarela {
  std::string host = "localhost";
  std::int32_t port = 80;
};
// Empty text gives the defaults; a bad port raises Excepcion.
TDestinoPasarela LeerDestinoPasarela(const std::string& texto);

// The connection to the SQL-over-HTTP gateway: one TCP connection per statement.
class TDBrosxCon {
 public:
  static constexpr std::chrono::milliseconds kEsperaConexion{15000};
  static constexpr std::chrono::milliseconds kEsperaRecepcion{60000};
  static constexpr int kFactorEsperaTotal = 5;
  static constexpr std::size_t kMaximoRespuesta = std::size_t{256} << 20;
  // A request the gateway did not take (nobody listening yet, or a 503 because it was busy) is
  // sent again after a pause that doubles from kPausaReintento up to kPausaMaxima, this many times
  // at most and within the connection wait.
  static constexpr int kReintentos = 8;
  static constexpr std::chrono::milliseconds kPausaReintento{50};
  static constexpr std::chrono::milliseconds kPausaMaxima{1000};

  TDBrosxCon(std::string ipAddress, std::string hostName, std::int32_t port, std::string script);
  // Host and port from `destino` or, when it is empty, from VELTRA_PASARELA; the receive time-out
  // in seconds from VELTRA_PASARELA_ESPERA; script "/scripts/dovi.php".
  static std::unique_ptr<TDBrosxCon> CrearDesdeEntorno(const std::string& destino = {});

  // 0 on success, -1 on failure with the message in LastError.
  std::int32_t ExecSQL(const std::string& sql) noexcept;
  // Nothing on failure, with the message in LastError.
  std::unique_ptr<TResultadoQuery> Query(const std::string& sql) noexcept;
  // For every caller that needs the result set: a failed query raises Excepcion(LastError).
  std::unique_ptr<TResultadoQuery> QueryOrThrow(const std::string& sql);
  std::string QueryString(const std::string& sql) noexcept;
  std::string QueryStringDef(const std::string& sql, const std::string& def) noexcept;
  std::int32_t QueryInt(const std::string& sql, std::int32_t def);
  NReal QueryFloat(const std::string& sql, NReal def);
  // Nothing is caught: socket, gateway and conversion errors reach the caller.
  std::int32_t NextNid(const std::string& tabla);
  // Writes that the gateway runs in one transaction: all of them are in the database after it
  // returns, none after a refusal. Raises on any failure; after a lost answer (the connection cut)
  // the batch may be whole in the database or absent, never in part.
  void EjecutarLote(const std::vector<std::string>& sentencias);

  // Kept until the next failure replaces it; success never clears it.
  [[nodiscard]] const std::string& LastError() const { return lastError_; }

  // One complete HTTP exchange; the lines between the status line and "+fin_" + op.
  std::vector<std::string> Exchange(const std::string& op, const std::string& parametros);
  // The same, handing each data line to `linea` as it arrives.
  void Exchange(const std::string& op, const std::string& parametros,
                const std::function<void(const std::string&)>& linea);
  // name=URLEncode(value) pairs joined by '&'; the first line of the answer.
  std::string CallOperation(const std::string& op, const std::vector<std::string>& nombres,
                            const std::vector<std::string>& valores);

  // Connect time-out, idle receive time-out, and the limit on the whole answer (by default
  // kFactorEsperaTotal times the idle one).
  void FijarEsperas(std::chrono::milliseconds conexion, std::chrono::milliseconds recepcion);
  void FijarEsperas(std::chrono::milliseconds conexion, std::chrono::milliseconds recepcion,
                    std::chrono::milliseconds total);
  void FijarMaximoRespuesta(std::size_t bytes) { maximoRespuesta_ = bytes; }
  // In place of the TCP exchange (tests, fuzzing): receives the request bytes and gives the
  // response bytes. Nothing (the default) uses the socket.
  using TTransporte = std::function<std::unique_ptr<TFuenteRespuesta>(const std::string& peticion)>;
  void FijarTransporte(TTransporte transporte) { transporte_ = std::move(transporte); }

  [[nodiscard]] const std::string& ipAddress() const { return ipAddress_; }
  [[nodiscard]] const std::string& hostName() const { return hostName_; }
  [[nodiscard]] std::int32_t port() const { return port_; }
  [[nodiscard]] const std::string& script() const { return script_; }

 private:
  std::string lastError_;
  std::string ipAddress_;
  std::string hostName_;
  std::int32_t port_;
  std::string script_;
  std::chrono::milliseconds esperaConexion_ = kEsperaConexion;
  std::chrono::milliseconds esperaRecepcion_ = kEsperaRecepcion;
  std::chrono::milliseconds esperaTotal_ = kEsperaRecepcion * kFactorEsperaTotal;
  std::size_t maximoRespuesta_ = kMaximoRespuesta;
  TTransporte transporte_;
};

// The request bytes: LF line ends, Content-Length of the body without the final LF.
std::string ArmarPeticion(const std::string& script, const std::string& hostName,
                          const std::string& cuerpo);
