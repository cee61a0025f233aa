#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errores.h"

// A statement the database refused, with the database's own message.
class ExcepcionMotor : public Excepcion {
 public:
  using Excepcion::Excepcion;
};

// A statement the gateway refuses before or instead of running it (not one of the accepted kinds,
// several statements, a table outside the farm database).
class ExcepcionRechazo : public Excepcion {
 public:
  using Excepcion::Excepcion;
};

// Bytes of answers in flight across every client of a gateway: rows taken from the database and
// answers not yet sent. It bounds the gateway's memory whatever the clients do (many large
// answers at once, clients that never read theirs).
class TPresupuestoRespuestas {
 public:
  explicit TPresupuestoRespuestas(std::size_t total) : total_(total) {}
  // False, taking nothing, when `n` more bytes would go over the total.
  bool Reservar(std::size_t n);
  void Liberar(std::size_t n) noexcept;
  [[nodiscard]] std::size_t total() const { return total_; }
  [[nodiscard]] std::size_t enUso() const { return enUso_.load(); }

 private:
  std::size_t total_;
  std::atomic<std::size_t> enUso_{0};
};

// The bytes one answer holds of a budget, given back when the answer goes (sent or failed).
class TReservaRespuesta {
 public:
  TReservaRespuesta() = default;
  explicit TReservaRespuesta(std::shared_ptr<TPresupuestoRespuestas> p) : p_(std::move(p)) {}
  ~TReservaRespuesta() { Soltar(); }
  TReservaRespuesta(TReservaRespuesta&& o) noexcept : p_(std::move(o.p_)), n_(o.n_) { o.n_ = 0; }
  TReservaRespuesta& operator=(TReservaRespuesta&& o) noexcept;
  TReservaRespuesta(const TReservaRespuesta&) = delete;
  TReservaRespuesta& operator=(const TReservaRespuesta&) = delete;
  // Raises ExcepcionMotor, naming the budget, when the bytes do not fit.
  void Agregar(std::size_t n);
  void Soltar() noexcept;
  // Gives back `n` of the bytes held (what a part of the answer no longer takes).
  void Quitar(std::size_t n) noexcept;
  [[nodiscard]] std::size_t bytes() const { return n_; }

 private:
  std::shared_ptr<TPresupuestoRespuestas> p_;
  std::size_t n_ = 0;
};

// Rows of a statement as texts; a null is the empty text.
struct TResultadoTabla {
  std::vector<std::string> infos;    // per column: its declared type, when the engine knows it
  std::vector<std::string> nombres;  // lower case
  std::vector<std::vector<std::string>> filas;
  // The rows' share of the gateway's budget, held until the answer is sent.
  TReservaRespuesta reserva;
};

// The budget of a gateway whose limits name none: 256 MiB of answers in flight.
inline constexpr std::size_t kPresupuestoRespuestas = std::size_t{256} << 20;

// What one back end allows a client statement.
struct TLimitesMotor {
  // Database connections, so that as many statements run at once; a statement waits for a free
  // connection at most `sentencia`.
  int conexiones = 8;
  // A statement still running after this is stopped by the engine.
  std::chrono::milliseconds sentencia{30000};
  // Bytes of rows one answer may carry, as the client receives them.
  std::size_t maximoRespuesta = std::size_t{64} << 20;
  // The longest text or blob a statement may build (SQLite): it bounds what a single function
  // call, which the engine cannot stop halfway, can take.
  int maximoTexto = 1 << 18;
  // The longest row a PostgreSQL statement may return: a longer one is refused by the database
  // before it is sent, so the gateway never holds it.
  std::size_t maximoFila = std::size_t{16} << 20;
  // Shared by every statement of the engine (and of others given the same); none: a budget of
  // kPresupuestoRespuestas of the engine's own.
  std::shared_ptr<TPresupuestoRespuestas> presupuesto;
};

// Bytes a row takes in the answer: each value percent-encoded, then CR LF.
std::size_t BytesEnRespuesta(const std::vector<std::string>& fila);
// Bytes a row takes in memory as the engines hold it (its vector, its texts and their blocks):
// several times its answer for rows of short values.
std::size_t BytesEnMemoria(const std::vector<std::string>& fila);
// The refusal of a statement whose rows do not fit in what is left of the budget.
std::string MensajePresupuestoAgotado(std::size_t total);
// The refusal of an answer over the limit.
std::string MensajeRespuestaExcesiva(std::size_t maximo);
// The message of a statement stopped at its time limit.
std::string MensajeLimiteSentencia(std::chrono::milliseconds limite);

// The five tables of the farm database: the only ones client statements may touch.
bool EsTablaParque(std::string_view nombre);
// The tables "next_nid" serves (those with a nid column).
bool EsTablaConNid(std::string_view nombre);

// First keyword of a statement in lower case, after blanks and comments ("" when there is none).
std::string PrimeraPalabra(std::string_view sql);
// The checks that need no database: a NUL byte, and a first keyword other than SELECT, INSERT,
// UPDATE or DELETE, raise ExcepcionRechazo. The back ends add their own, engine-based, checks.
void VerificarSentencia(std::string_view sql);

// The functions a PostgreSQL plan (EXPLAIN (VERBOSE, FORMAT JSON)) calls that are not on the
// gateway's list of plain ones: a function that runs a query of its own, reads files or changes
// settings would get past the check of the tables a statement names.
std::vector<std::string> FuncionesNoPermitidas(std::string_view plan);

// True when text follows a ';' that ends the first statement, read with PostgreSQL's rules for
// strings ('', E'', $tag$), quoted names and nested comments.
bool VariasSentenciasPostgres(std::string_view sql);
// Where the first statement ends, read with the same rules: the position of its ';', or the length
// of the text.
std::size_t FinPrimeraSentenciaPostgres(std::string_view sql);

// One back end behind the gateway. Every method is safe to call from several threads.
class TMotorBD {
 public:
  virtual ~TMotorBD() = default;

  // One client statement, checked, run and committed; its rows (none for most writes).
  virtual TResultadoTabla Ejecutar(const std::string& sql) = 0;
  // Writes (INSERT, UPDATE, DELETE), each checked as a single statement, run in one transaction:
  // all are committed or none. A failing one raises naming its position (from 1).
  virtual void EjecutarLote(const std::vector<std::string>& sentencias) = 0;
  // An identifier not yet used in the table's nid and never handed out before.
  virtual std::int64_t SiguienteNid(const std::string& tabla) = 0;
  // Creates the missing tables of the farm database.
  virtual void CrearEsquema() = 0;
  // Runs a trusted file of statements (the operator's seed) in one transaction.
  virtual void CargarSemilla(const std::string& texto) = 0;

  // Called with its position (from 0) before each statement of a batch runs, inside the batch's
  // transaction: a trace, or a test that stops the process halfway through a batch.
  std::function<void(std::size_t)> antesDeSentenciaDeLote;
};

// The check of a batch that needs no database: not empty, and only writes.
void VerificarLote(const std::vector<std::string>& sentencias);
// The refusal or failure of one statement of a batch, named by its position (from 1).
std::string MensajeSentenciaDeLote(std::size_t posicion, std::size_t total,
                                   const std::string& motivo);

// The embedded default: one database file, created when missing.
std::unique_ptr<TMotorBD> CrearMotorSQLite(const std::string& archivo,
                                           const TLimitesMotor& limites = {});
// A shared PostgreSQL database; `conexion` is a libpq connection string.
std::unique_ptr<TMotorBD> CrearMotorPostgres(const std::string& conexion,
                                             const TLimitesMotor& limites = {});

// Schema texts compiled into the server.
extern const char* const kEsquemaSQLite;
extern const char* const kEsquemaPostgres;
