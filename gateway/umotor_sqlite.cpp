#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "fechas.h"
#include "numtext.h"
#include "uDataSetGenerico.h"
#include "umotor.h"

namespace {

const char* const kRechazoGeneral =
    "sentencia rechazada: solo se aceptan SELECT, INSERT, UPDATE y DELETE sobre las tablas "
    "centrales, molinos, curvas_aerogen, modelo_teorico y modelo_teorico_etha_molinos";

// The current instant in UTC with milliseconds, a text that sorts as it should.
void FuncionNow(sqlite3_context* ctx, int, sqlite3_value**) {
  const auto ahora = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ahora.time_since_epoch());
  const std::time_t segundos = static_cast<std::time_t>(ms.count() / 1000);
  std::tm tm{};
  gmtime_r(&segundos, &tm);
  TFechaHoraPartes p;
  p.anio = tm.tm_year + 1900;
  p.mes = tm.tm_mon + 1;
  p.dia = tm.tm_mday;
  p.hora = tm.tm_hour;
  p.minuto = tm.tm_min;
  p.segundo = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  p.milisegundo = static_cast<int>(ms.count() % 1000);
  const std::string texto =
      FormatearFechaHora("yyyy'-'mm'-'dd hh':'nn':'ss'.'zzz", CodificarFechaHora(p));
  sqlite3_result_text(ctx, texto.c_str(), static_cast<int>(texto.size()), SQLITE_TRANSIENT);
}

// What a client statement may do: read and write the five tables, call functions. The first
// refusal is kept so the client learns why.
struct TAutorizacion {
  std::string rechazo;
};

int Autorizar(void* datos, int accion, const char* a, const char* b, const char*, const char*) {
  auto& aut = *static_cast<TAutorizacion*>(datos);
  const auto negar = [&](std::string motivo) {
    if (aut.rechazo.empty()) aut.rechazo = std::move(motivo);
    return SQLITE_DENY;
  };
  switch (accion) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
      return SQLITE_OK;
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      if (a != nullptr && EsTablaParque(a)) return SQLITE_OK;
      return negar("sentencia rechazada: la tabla " + std::string(a != nullptr ? a : "") +
                   " no pertenece a la base de parques");
    default:
      (void)b;
      return negar(kRechazoGeneral);
  }
}

std::string LimpiarNombre(const char* nombre) {
  std::string n = MinusculasAscii(nombre != nullptr ? nombre : "");
  for (char& c : n) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return n;
}

// One database connection of the pool, used by one statement at a time.
struct TConexionSQLite {
  sqlite3* db = nullptr;
  // When the statement in progress started; read by the progress handler and the watchdog.
  std::atomic<std::int64_t> inicio{0};
  std::atomic<bool> ocupada{false};
  std::atomic<bool> detenida{false};
  std::int64_t limite_ns = 0;

  ~TConexionSQLite() { sqlite3_close(db); }
};

std::int64_t AhoraNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class TMotorSQLite : public TMotorBD {
 public:
  TMotorSQLite(const std::string& archivo, const TLimitesMotor& limites) : limites_(limites) {
    if (limites_.presupuesto == nullptr) {
      limites_.presupuesto = std::make_shared<TPresupuestoRespuestas>(kPresupuestoRespuestas);
    }
    const int n = limites_.conexiones < 1 ? 1 : limites_.conexiones;
    for (int i = 0; i < n; ++i) {
      auto c = std::make_unique<TConexionSQLite>();
      c->limite_ns =
          std::chrono::duration_cast<std::chrono::nanoseconds>(limites_.sentencia).count();
      const int rc = sqlite3_open_v2(
          archivo.c_str(), &c->db,
          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
      if (rc != SQLITE_OK) {
        const std::string msg = c->db != nullptr ? sqlite3_errmsg(c->db) : sqlite3_errstr(rc);
        throw ExcepcionMotor("No se pudo abrir la base SQLite " + archivo + ": " + msg);
      }
      Preparar(*c, i == 0);
      libres_.push_back(c.get());
      conexiones_.push_back(std::move(c));
    }
    vigia_ = std::thread([this] { Vigilar(); });
  }
  ~TMotorSQLite() override {
    {
      const std::lock_guard<std::mutex> c(m_);
      fin_ = true;
    }
    despertar_.notify_all();
    vigia_.join();
  }
  TMotorSQLite(const TMotorSQLite&) = delete;
  TMotorSQLite& operator=(const TMotorSQLite&) = delete;

  TResultadoTabla Ejecutar(const std::string& sql) override {
    VerificarSentencia(sql);
    TPrestamo p(*this);
    return EjecutarEn(*p.c, sql);
  }

  void EjecutarLote(const std::vector<std::string>& sentencias) override {
    VerificarLote(sentencias);
    TPrestamo p(*this);
    // The write lock is taken at BEGIN: no other writer can slip in between two statements.
    Exec(*p.c, "BEGIN IMMEDIATE");
    try {
      for (std::size_t i = 0; i < sentencias.size(); ++i) {
        if (antesDeSentenciaDeLote) antesDeSentenciaDeLote(i);
        try {
          (void)EjecutarEn(*p.c, sentencias[i]);
        } catch (const ExcepcionRechazo& e) {
          throw ExcepcionRechazo(MensajeSentenciaDeLote(i + 1, sentencias.size(), e.what()));
        } catch (const ExcepcionMotor& e) {
          throw ExcepcionMotor(MensajeSentenciaDeLote(i + 1, sentencias.size(), e.what()));
        }
      }
      Exec(*p.c, "COMMIT");
    } catch (...) {
      sqlite3_exec(p.c->db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // One client statement on a connection already lent, in the transaction it is in, if any.
  TResultadoTabla EjecutarEn(TConexionSQLite& con, const std::string& sql) {
    sqlite3* db = con.db;
    TAutorizacion aut;
    // Kept for the whole run: a statement prepared again after a schema change is checked again.
    sqlite3_set_authorizer(db, Autorizar, &aut);
    struct TQuitar {
      sqlite3* db;
      ~TQuitar() { sqlite3_set_authorizer(db, nullptr, nullptr); }
    } quitar{db};

    sqlite3_stmt* st = nullptr;
    const char* resto = nullptr;
    const char* fin = sql.data() + sql.size();
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, &resto) !=
        SQLITE_OK) {
      Fallo(con, aut);
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> sentencia(st, sqlite3_finalize);
    if (st == nullptr) throw ExcepcionRechazo(kRechazoGeneral);
    // Whatever follows must be empty: blanks, comments or bare semicolons.
    while (resto != nullptr && resto < fin) {
      sqlite3_stmt* otra = nullptr;
      const char* siguiente = nullptr;
      const int rc =
          sqlite3_prepare_v2(db, resto, static_cast<int>(fin - resto), &otra, &siguiente);
      sqlite3_finalize(otra);
      if (rc != SQLITE_OK || otra != nullptr) {
        throw ExcepcionRechazo("sentencia rechazada: se acepta una sola sentencia por pedido");
      }
      if (siguiente == resto) break;
      resto = siguiente;
    }

    TResultadoTabla r;
    r.reserva = TReservaRespuesta(limites_.presupuesto);
    const int cols = sqlite3_column_count(st);
    for (int c = 0; c < cols; ++c) {
      r.nombres.push_back(LimpiarNombre(sqlite3_column_name(st, c)));
      r.infos.push_back(LimpiarNombre(sqlite3_column_decltype(st, c)));
    }
    std::size_t bytes = 0;
    for (;;) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) Fallo(con, aut);
      std::vector<std::string> fila;
      fila.reserve(static_cast<std::size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        // SQLite writes a real with 15 digits, which do not always read back as the double it
        // keeps: a model read from the rows would differ from the one written in its last bits.
        const bool real = sqlite3_column_type(st, c) == SQLITE_FLOAT;
        const double valor = real ? sqlite3_column_double(st, c) : 0.0;
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        fila.emplace_back(
            t != nullptr ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c)))
                         : std::string());
        if (real && std::isfinite(valor)) {
          double leido = 0;
          const std::string& texto = fila.back();
          const auto lectura = std::from_chars(texto.data(), texto.data() + texto.size(), leido);
          if (lectura.ec != std::errc() || leido != valor) fila.back() = RealAGeneralExacto(valor);
        }
      }
      const std::size_t b = BytesEnRespuesta(fila);
      bytes += b;
      if (bytes > limites_.maximoRespuesta) {
        throw ExcepcionMotor(MensajeRespuestaExcesiva(limites_.maximoRespuesta));
      }
      r.reserva.Agregar(BytesEnMemoria(fila));
      r.filas.push_back(std::move(fila));
    }
    return r;
  }

  std::int64_t SiguienteNid(const std::string& tabla) override {
    if (!EsTablaConNid(tabla)) {
      throw ExcepcionRechazo("next_nid: la tabla '" + tabla + "' no tiene identificadores nid");
    }
    const std::string t = MinusculasAscii(tabla);
    TPrestamo p(*this);
    // The write lock is taken at BEGIN, so another connection or process waits its turn.
    Exec(*p.c, "BEGIN IMMEDIATE");
    try {
      const std::int64_t ultimo =
          Escalar(*p.c, "SELECT ultimo FROM pasarela_nids WHERE tabla = ?1", t);
      const std::int64_t maximo = Escalar(*p.c, "SELECT coalesce(max(nid), 0) FROM " + t, "");
      const std::int64_t n = (ultimo > maximo ? ultimo : maximo) + 1;
      Exec(*p.c, "INSERT INTO pasarela_nids (tabla, ultimo) VALUES ('" + t + "', " + IntATexto(n) +
                     ") ON CONFLICT (tabla) DO UPDATE SET ultimo = excluded.ultimo");
      Exec(*p.c, "COMMIT");
      return n;
    } catch (...) {
      sqlite3_exec(p.c->db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  void CrearEsquema() override {
    TPrestamo p(*this);
    Exec(*p.c, kEsquemaSQLite);
  }

  void CargarSemilla(const std::string& texto) override {
    TPrestamo p(*this);
    Exec(*p.c, "BEGIN");
    try {
      ExecPorSentencias(*p.c, texto);
      Exec(*p.c, "COMMIT");
    } catch (...) {
      sqlite3_exec(p.c->db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

 private:
  // A connection of the pool for one statement, timed from the moment it is lent.
  struct TPrestamo {
    explicit TPrestamo(TMotorSQLite& m) : motor(m), c(m.Tomar()) {}
    ~TPrestamo() { motor.Devolver(c); }
    TPrestamo(const TPrestamo&) = delete;
    TPrestamo& operator=(const TPrestamo&) = delete;
    TMotorSQLite& motor;
    TConexionSQLite* c;
  };

  void Preparar(TConexionSQLite& c, bool primera) {
    sqlite3* db = c.db;
    sqlite3_busy_timeout(db, static_cast<int>(std::min<std::int64_t>(limites_.sentencia.count(),
                                                                     std::int64_t{1} << 30)));
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Bounds what one function call, which nothing can interrupt halfway, may work on.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limites_.maximoTexto);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000);
    sqlite3_create_function(db, "now", 0, SQLITE_UTF8, nullptr, FuncionNow, nullptr, nullptr);
    // Checked between steps of the engine; the watchdog interrupts as well.
    sqlite3_progress_handler(db, 1000, &TMotorSQLite::Progreso, &c);
    if (primera) {
      // Readers never wait for the writer, nor the writer for them. A database that cannot
      // change its journal (read-only) keeps the one it has.
      sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
  }

  TConexionSQLite* Tomar() {
    std::unique_lock<std::mutex> c(m_);
    if (!despertar_.wait_for(c, limites_.sentencia, [&] { return !libres_.empty(); })) {
      throw ExcepcionMotor("pasarela ocupada: ninguna conexión con la base quedó libre a tiempo");
    }
    TConexionSQLite* r = libres_.back();
    libres_.pop_back();
    r->detenida = false;
    r->inicio = AhoraNs();
    r->ocupada = true;
    return r;
  }

  void Devolver(TConexionSQLite* r) {
    {
      const std::lock_guard<std::mutex> c(m_);
      r->ocupada = false;
      libres_.push_back(r);
    }
    despertar_.notify_all();
  }

  // Interrupts every statement past its limit, also one deep inside the engine where the progress
  // handler is not called.
  void Vigilar() {
    const auto paso = std::clamp(limites_.sentencia / 20, std::chrono::milliseconds(5),
                                 std::chrono::milliseconds(200));
    std::unique_lock<std::mutex> c(m_);
    while (!fin_) {
      despertar_.wait_for(c, paso);
      const std::int64_t ahora = AhoraNs();
      for (const auto& k : conexiones_) {
        if (k->ocupada && ahora - k->inicio > k->limite_ns) {
          k->detenida = true;
          sqlite3_interrupt(k->db);
        }
      }
    }
  }

  static int Progreso(void* datos) {
    auto& c = *static_cast<TConexionSQLite*>(datos);
    if (AhoraNs() - c.inicio > c.limite_ns) {
      c.detenida = true;
      return 1;
    }
    return 0;
  }

  [[noreturn]] void Fallo(const TConexionSQLite& c, const TAutorizacion& aut) {
    if (!aut.rechazo.empty()) throw ExcepcionRechazo(aut.rechazo);
    const int rc = sqlite3_errcode(c.db);
    if (c.detenida || rc == SQLITE_INTERRUPT) {
      throw ExcepcionMotor(MensajeLimiteSentencia(limites_.sentencia));
    }
    throw ExcepcionMotor(sqlite3_errmsg(c.db));
  }

  void Exec(TConexionSQLite& c, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(c.db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string msg = error != nullptr ? error : sqlite3_errmsg(c.db);
      sqlite3_free(error);
      throw ExcepcionMotor(msg);
    }
  }

  // Statement after statement, so that a failure names the line where its statement starts.
  void ExecPorSentencias(TConexionSQLite& c, const std::string& texto) {
    const char* const inicio = texto.c_str();
    const char* resto = inicio;
    while (*resto != '\0') {
      sqlite3_stmt* st = nullptr;
      const char* siguiente = nullptr;
      const int rc = sqlite3_prepare_v2(c.db, resto, -1, &st, &siguiente);
      const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> sentencia(st, sqlite3_finalize);
      const auto fallo = [&] {
        // The statement starts after the blanks and comments before it.
        const char* desde = resto;
        while (desde < siguiente) {
          if (*desde == ' ' || *desde == '\t' || *desde == '\r' || *desde == '\n') {
            ++desde;
          } else if (desde[0] == '-' && desde[1] == '-') {
            while (desde < siguiente && *desde != '\n') ++desde;
          } else if (desde[0] == '/' && desde[1] == '*') {
            const char* cierre = std::strstr(desde + 2, "*/");
            desde = cierre != nullptr && cierre + 2 <= siguiente ? cierre + 2 : siguiente;
          } else {
            break;
          }
        }
        const auto linea = 1 + std::count(inicio, desde, '\n');
        throw ExcepcionMotor("línea " + IntATexto(linea) + ": " + sqlite3_errmsg(c.db));
      };
      if (rc != SQLITE_OK) {
        // A statement that does not prepare leaves no tail: the line is where it starts.
        siguiente = resto + std::strlen(resto);
        fallo();
      }
      if (st != nullptr) {
        int paso = SQLITE_ROW;
        while ((paso = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (paso != SQLITE_DONE) fallo();
      }
      if (siguiente == nullptr || siguiente == resto) break;
      resto = siguiente;
    }
  }

  // First column of the first row as an integer (0 when there is no row or it is null).
  std::int64_t Escalar(TConexionSQLite& c, const std::string& sql, const std::string& parametro) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(c.db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      throw ExcepcionMotor(sqlite3_errmsg(c.db));
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> sentencia(st, sqlite3_finalize);
    if (sqlite3_bind_parameter_count(st) > 0) {
      sqlite3_bind_text(st, 1, parametro.c_str(), -1, SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return sqlite3_column_int64(st, 0);
    if (rc != SQLITE_DONE) throw ExcepcionMotor(sqlite3_errmsg(c.db));
    return 0;
  }

  TLimitesMotor limites_;
  std::vector<std::unique_ptr<TConexionSQLite>> conexiones_;
  std::vector<TConexionSQLite*> libres_;
  std::mutex m_;
  std::condition_variable despertar_;
  bool fin_ = false;
  std::thread vigia_;
};

}  // namespace

std::unique_ptr<TMotorBD> CrearMotorSQLite(const std::string& archivo,
                                           const TLimitesMotor& limites) {
  auto m = std::make_unique<TMotorSQLite>(archivo, limites);
  // The gateway's own table must exist for next_nid even in a database made elsewhere.
  try {
    m->CargarSemilla(
        "CREATE TABLE IF NOT EXISTS pasarela_nids (tabla TEXT PRIMARY KEY, ultimo INTEGER NOT "
        "NULL)");
  } catch (const ExcepcionMotor&) {
    // A read-only database: next_nid will report the database's own error.
  }
  return m;
}
