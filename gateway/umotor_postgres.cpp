#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "numtext.h"
#include "uDataSetGenerico.h"
#include "umotor.h"

namespace {

using TResultado = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// The least a plan may take however short rows are kept.
constexpr std::size_t kMaximoPlan = std::size_t{8} << 20;

std::string MensajeDe(PGconn* con) {
  std::string m = PQerrorMessage(con);
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
  return m;
}

std::string LimpiarNombre(const char* nombre) {
  std::string n = MinusculasAscii(nombre != nullptr ? nombre : "");
  for (char& c : n) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return n;
}

// Every "Relation Name" of an EXPLAIN (FORMAT JSON) plan: the tables the statement reads or writes.
std::vector<std::string> RelacionesDelPlan(const std::string& plan) {
  std::vector<std::string> r;
  const std::string clave = "\"Relation Name\": \"";
  for (std::size_t p = plan.find(clave); p != std::string::npos; p = plan.find(clave, p)) {
    p += clave.size();
    std::string nombre;
    while (p < plan.size() && plan[p] != '"') {
      if (plan[p] == '\\') nombre += '\\';  // an escaped name is never one of ours
      nombre += plan[p++];
    }
    r.push_back(nombre);
  }
  return r;
}

// One connection of the pool, used by one statement at a time.
struct TConexionPostgres {
  PGconn* con = nullptr;
  ~TConexionPostgres() { PQfinish(con); }
};

class TMotorPostgres : public TMotorBD {
 public:
  TMotorPostgres(std::string conexion, const TLimitesMotor& limites)
      : cadena_(std::move(conexion)), limites_(limites) {
    if (limites_.presupuesto == nullptr) {
      limites_.presupuesto = std::make_shared<TPresupuestoRespuestas>(kPresupuestoRespuestas);
    }
    // One connection now, so that a wrong connection string fails at start; the others as the
    // load asks for them.
    libres_.push_back(Conectar());
    creadas_ = 1;
    DetectarRol(*libres_.back());
  }
  TMotorPostgres(const TMotorPostgres&) = delete;
  TMotorPostgres& operator=(const TMotorPostgres&) = delete;

  TResultadoTabla Ejecutar(const std::string& sql) override {
    VerificarSentencia(sql);
    // The extended protocol below refuses a second statement too; this check names the refusal.
    if (VariasSentenciasPostgres(sql)) {
      throw ExcepcionRechazo("sentencia rechazada: se acepta una sola sentencia por pedido");
    }
    TPrestamo p(*this);
    PGconn* con = p.c->con;
    // A SELECT runs read-only, so that SELECT ... INTO or a writing function cannot create or
    // change anything; every statement has a time limit.
    const bool lectura = PrimeraPalabra(sql) == "select";
    bool rol = false;
    {
      const std::lock_guard<std::mutex> k(m_);
      rol = rolClientes_;
    }
    Comando(con, lectura ? "BEGIN READ ONLY" : "BEGIN");
    try {
      Comando(con, "SET LOCAL statement_timeout = " + IntATexto(limites_.sentencia.count()));
      if (rol) Comando(con, "SET LOCAL ROLE veltra_clientes");
      TResultadoTabla r = EjecutarEn(con, sql, lectura);
      Comando(con, "COMMIT");
      Limpiar(con);
      return r;
    } catch (...) {
      Deshacer(con);
      throw;
    }
  }

  void EjecutarLote(const std::vector<std::string>& sentencias) override {
    VerificarLote(sentencias);
    for (std::size_t i = 0; i < sentencias.size(); ++i) {
      if (VariasSentenciasPostgres(sentencias[i])) {
        throw ExcepcionRechazo(MensajeSentenciaDeLote(
            i + 1, sentencias.size(), "se acepta una sola sentencia por elemento del lote"));
      }
    }
    TPrestamo p(*this);
    PGconn* con = p.c->con;
    bool rol = false;
    {
      const std::lock_guard<std::mutex> k(m_);
      rol = rolClientes_;
    }
    Comando(con, "BEGIN");
    try {
      // The whole batch shares one deadline, as one statement would.
      Comando(con, "SET LOCAL statement_timeout = " + IntATexto(limites_.sentencia.count()));
      if (rol) Comando(con, "SET LOCAL ROLE veltra_clientes");
      for (std::size_t i = 0; i < sentencias.size(); ++i) {
        if (antesDeSentenciaDeLote) antesDeSentenciaDeLote(i);
        try {
          (void)EjecutarEn(con, sentencias[i]);
        } catch (const ExcepcionRechazo& e) {
          throw ExcepcionRechazo(MensajeSentenciaDeLote(i + 1, sentencias.size(), e.what()));
        } catch (const ExcepcionMotor& e) {
          throw ExcepcionMotor(MensajeSentenciaDeLote(i + 1, sentencias.size(), e.what()));
        }
      }
      Comando(con, "COMMIT");
      Limpiar(con);
    } catch (...) {
      Deshacer(con);
      throw;
    }
  }

  std::int64_t SiguienteNid(const std::string& tabla) override {
    if (!EsTablaConNid(tabla)) {
      throw ExcepcionRechazo("next_nid: la tabla '" + tabla + "' no tiene identificadores nid");
    }
    const std::string t = MinusculasAscii(tabla);
    TPrestamo p(*this);
    PGconn* con = p.c->con;
    Comando(con, "BEGIN");
    try {
      Comando(con, "SET LOCAL statement_timeout = " + IntATexto(limites_.sentencia.count()));
      // The lock serialises every gateway that shares this database until the commit.
      Comando(con, "LOCK TABLE pasarela_nids IN EXCLUSIVE MODE");
      const std::int64_t ultimo =
          Escalar(con, "SELECT ultimo FROM pasarela_nids WHERE tabla = '" + t + "'");
      const std::int64_t maximo = Escalar(con, "SELECT coalesce(max(nid), 0) FROM " + t);
      const std::int64_t n = (ultimo > maximo ? ultimo : maximo) + 1;
      Comando(con, "INSERT INTO pasarela_nids (tabla, ultimo) VALUES ('" + t + "', " +
                       IntATexto(n) +
                       ") ON CONFLICT (tabla) DO UPDATE SET ultimo = excluded.ultimo");
      Comando(con, "COMMIT");
      return n;
    } catch (...) {
      Deshacer(con);
      throw;
    }
  }

  void CrearEsquema() override {
    TPrestamo p(*this);
    Comando(p.c->con, kEsquemaPostgres);
    DetectarRol(*p.c);
  }

  void CargarSemilla(const std::string& texto) override {
    TPrestamo p(*this);
    PGconn* con = p.c->con;
    Comando(con, "BEGIN");
    try {
      Comando(con, texto);
      Comando(con, "COMMIT");
    } catch (...) {
      Deshacer(con);
      throw;
    }
  }

 private:
  struct TPrestamo {
    explicit TPrestamo(TMotorPostgres& m) : motor(m), c(m.Tomar()) {}
    ~TPrestamo() { motor.Devolver(std::move(c)); }
    TPrestamo(const TPrestamo&) = delete;
    TPrestamo& operator=(const TPrestamo&) = delete;
    TMotorPostgres& motor;
    std::unique_ptr<TConexionPostgres> c;
  };

  std::unique_ptr<TConexionPostgres> Conectar() {
    auto c = std::make_unique<TConexionPostgres>();
    c->con = PQconnectdb(cadena_.c_str());
    if (c->con == nullptr || PQstatus(c->con) != CONNECTION_OK) {
      const std::string msg = c->con != nullptr ? MensajeDe(c->con) : "sin memoria";
      throw ExcepcionMotor("No se pudo conectar con PostgreSQL: " + msg);
    }
    PQsetNoticeProcessor(
        c->con, [](void*, const char*) {}, nullptr);
    return c;
  }

  // The statement's plan. Taken through the schema's pasarela_plan when there is one, which
  // refuses inside the server a plan longer than a row may be: constants folded into a huge value
  // are printed whole in it. Any other failure of that call is left to the plain EXPLAIN, run
  // again, to report in its own words.
  std::string Plan(PGconn* con, const std::string& sql) {
    bool en_servidor = false;
    {
      const std::lock_guard<std::mutex> k(m_);
      en_servidor = planEnServidor_;
    }
    if (en_servidor) {
      Comando(con, "SAVEPOINT pasarela_plan");
      // Plans of plain statements are a few kilobytes, a little more than the statement.
      const std::string maximo = IntATexto(
          static_cast<std::int64_t>(std::max<std::size_t>(limites_.maximoFila, kMaximoPlan)));
      const char* valores[] = {sql.c_str(), maximo.c_str()};
      const TResultado r(PQexecParams(con, "SELECT pasarela_plan($1::text, $2::integer)", 2,
                                      nullptr, valores, nullptr, nullptr, 0),
                         PQclear);
      if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1) {
        std::string texto(PQgetvalue(r.get(), 0, 0),
                          static_cast<std::size_t>(PQgetlength(r.get(), 0, 0)));
        Comando(con, "RELEASE SAVEPOINT pasarela_plan");
        return texto;
      }
      if (MensajeDe(con).find("pasarela: plan de mas de") != std::string::npos) {
        throw ExcepcionRechazo("sentencia rechazada: su plan supera " + maximo +
                               " bytes (¿un valor enorme formado con constantes?)");
      }
      Comando(con, "ROLLBACK TO SAVEPOINT pasarela_plan");
    }
    const TResultado plan = Parametros(con, "EXPLAIN (VERBOSE, FORMAT JSON) " + sql);
    std::string texto;
    for (int i = 0; i < PQntuples(plan.get()); ++i) texto += PQgetvalue(plan.get(), i, 0);
    return texto;
  }

  // Whether the schema script could set up the clients' role and make this user a member, and
  // whether it left the gateway's plan function.
  void DetectarRol(TConexionPostgres& c) {
    const TResultado r(PQexec(c.con,
                              "SELECT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                              "'veltra_clientes') AND pg_has_role(current_user, (SELECT oid FROM "
                              "pg_roles WHERE rolname = 'veltra_clientes'), 'MEMBER')"),
                       PQclear);
    const bool si = PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1 &&
                    std::string(PQgetvalue(r.get(), 0, 0)) == "t";
    const TResultado f(
        PQexec(c.con, "SELECT to_regprocedure('pasarela_plan(text,integer)') IS NOT NULL"),
        PQclear);
    const bool plan = PQresultStatus(f.get()) == PGRES_TUPLES_OK && PQntuples(f.get()) == 1 &&
                      std::string(PQgetvalue(f.get(), 0, 0)) == "t";
    const std::lock_guard<std::mutex> k(m_);
    rolClientes_ = si;
    planEnServidor_ = plan;
  }

  std::unique_ptr<TConexionPostgres> Tomar() {
    std::unique_lock<std::mutex> k(m_);
    const bool hay = libre_.wait_for(k, limites_.sentencia, [&] {
      return !libres_.empty() || creadas_ < std::max(1, limites_.conexiones);
    });
    if (!hay) {
      throw ExcepcionMotor("pasarela ocupada: ninguna conexión con la base quedó libre a tiempo");
    }
    if (!libres_.empty()) {
      std::unique_ptr<TConexionPostgres> c = std::move(libres_.back());
      libres_.pop_back();
      k.unlock();
      if (PQstatus(c->con) != CONNECTION_OK) PQreset(c->con);
      if (PQstatus(c->con) != CONNECTION_OK) {
        const std::string msg = MensajeDe(c->con);
        Devolver(std::move(c));
        throw ExcepcionMotor("No se pudo conectar con PostgreSQL: " + msg);
      }
      return c;
    }
    ++creadas_;
    k.unlock();
    try {
      return Conectar();
    } catch (...) {
      {
        const std::lock_guard<std::mutex> g(m_);
        --creadas_;
      }
      libre_.notify_one();
      throw;
    }
  }

  void Devolver(std::unique_ptr<TConexionPostgres> c) {
    {
      const std::lock_guard<std::mutex> k(m_);
      libres_.push_back(std::move(c));
    }
    libre_.notify_one();
  }

  // Simple protocol: the trusted texts of the gateway itself, several statements allowed.
  static void Comando(PGconn* con, const std::string& sql) {
    const TResultado r(PQexec(con, sql.c_str()), PQclear);
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw ExcepcionMotor(MensajeDe(con));
  }

  static std::string Mensaje(PGconn* con, const PGresult* r) {
    const char* estado = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    // 57014: canceled by statement_timeout.
    if (estado != nullptr && std::string(estado) == "57014") return {};
    return MensajeDe(con);
  }

  static TResultado Parametros(PGconn* con, const std::string& sql) {
    TResultado r(PQexecParams(con, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0), PQclear);
    const ExecStatusType s = PQresultStatus(r.get());
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
      // 42501: the clients' role has no right to it, which is the gateway refusing it.
      const char* estado = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
      if (estado != nullptr && std::string(estado) == "42501") {
        throw ExcepcionRechazo("sentencia rechazada: " + MensajeDe(con));
      }
      throw ExcepcionMotor(MensajeDe(con));
    }
    return r;
  }

  // One client statement inside the transaction already begun: the plan is checked first.
  TResultadoTabla EjecutarEn(PGconn* con, const std::string& sql, bool lectura = false) {
    // The extended protocol accepts one statement only; the plan names every table touched and
    // every function called.
    const std::string texto = Plan(con, sql);
    for (const std::string& t : RelacionesDelPlan(texto)) {
      if (!EsTablaParque(t)) {
        throw ExcepcionRechazo("sentencia rechazada: la tabla " + t +
                               " no pertenece a la base de parques");
      }
    }
    const std::vector<std::string> malas = FuncionesNoPermitidas(texto);
    if (!malas.empty()) {
      throw ExcepcionRechazo("sentencia rechazada: la función " + malas.front() +
                             " no está permitida");
    }
    if (!lectura) return Filas(con, sql);
    // libpq takes a row whole before handing it over, however long it is: the database itself
    // refuses a row over the limit (the cast fails with the message; it depends on the row, so the
    // planner cannot fold it), so it never reaches the gateway. The rows and their names go
    // through as they are.
    const std::string maximo = IntATexto(static_cast<std::int64_t>(limites_.maximoFila));
    const std::string marca = "fila de mas de " + maximo + " bytes";
    try {
      return Filas(con, "SELECT q.* FROM (\n" + sql.substr(0, FinPrimeraSentenciaPostgres(sql)) +
                            "\n) AS q WHERE CASE WHEN octet_length(q::text) > " + maximo +
                            " THEN ('" + marca +
                            " ' || octet_length(q::text))::integer = 0 ELSE "
                            "true END");
    } catch (const ExcepcionMotor& e) {
      if (std::string(e.what()).find(marca) != std::string::npos) {
        throw ExcepcionMotor("una fila de la respuesta supera el máximo de la pasarela (" + maximo +
                             " bytes): acote la consulta");
      }
      throw;
    }
  }

  // The client statement's rows, one at a time from the server, so that an answer over the limit
  // is stopped before it is all in memory.
  TResultadoTabla Filas(PGconn* con, const std::string& sql) {
    if (PQsendQueryParams(con, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
      throw ExcepcionMotor(MensajeDe(con));
    }
    PQsetSingleRowMode(con);
    TResultadoTabla t;
    t.reserva = TReservaRespuesta(limites_.presupuesto);
    std::string error;
    bool columnas = false;
    std::size_t bytes = 0;
    for (;;) {
      const TResultado r(PQgetResult(con), PQclear);
      if (r == nullptr) break;
      const ExecStatusType s = PQresultStatus(r.get());
      if (s == PGRES_SINGLE_TUPLE || s == PGRES_TUPLES_OK) {
        if (!columnas) {
          const int cols = PQnfields(r.get());
          for (int c = 0; c < cols; ++c) {
            t.nombres.push_back(LimpiarNombre(PQfname(r.get(), c)));
            t.infos.push_back(IntATexto(PQftype(r.get(), c)));
          }
          columnas = true;
        }
        if (!error.empty()) continue;
        for (int f = 0; f < PQntuples(r.get()); ++f) {
          std::vector<std::string> fila;
          for (int c = 0; c < PQnfields(r.get()); ++c) {
            fila.emplace_back(PQgetvalue(r.get(), f, c),
                              static_cast<std::size_t>(PQgetlength(r.get(), f, c)));
          }
          const std::size_t b = BytesEnRespuesta(fila);
          bytes += b;
          if (bytes <= limites_.maximoRespuesta) {
            try {
              t.reserva.Agregar(BytesEnMemoria(fila));
            } catch (const ExcepcionMotor& e) {
              error = e.what();
            }
          }
          if (!error.empty()) break;
          t.filas.push_back(std::move(fila));
        }
        if (bytes > limites_.maximoRespuesta || !error.empty()) {
          if (error.empty()) error = MensajeRespuestaExcesiva(limites_.maximoRespuesta);
          t.filas.clear();
          t.reserva.Soltar();
          // The rest is not wanted: the server stops, and what already came is drained.
          if (PGcancel* cancel = PQgetCancel(con); cancel != nullptr) {
            char buf[256];
            PQcancel(cancel, buf, sizeof buf);
            PQfreeCancel(cancel);
          }
        }
      } else if (s != PGRES_COMMAND_OK && error.empty()) {
        const std::string m = Mensaje(con, r.get());
        error = m.empty() ? MensajeLimiteSentencia(limites_.sentencia) : m;
      }
    }
    if (!error.empty()) throw ExcepcionMotor(error);
    return t;
  }

  static std::int64_t Escalar(PGconn* con, const std::string& sql) {
    const TResultado r = Parametros(con, sql);
    if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) return 0;
    return TextoAEntero(PQgetvalue(r.get(), 0, 0));
  }

  static void Deshacer(PGconn* con) noexcept {
    PGresult* r = PQexec(con, "ROLLBACK");
    PQclear(r);
    Limpiar(con);
  }

  // Session settings a statement may have changed (set_config) go back to the connection's own.
  static void Limpiar(PGconn* con) noexcept {
    PGresult* r = PQexec(con, "DISCARD ALL");
    PQclear(r);
  }

  std::string cadena_;
  TLimitesMotor limites_;
  std::mutex m_;
  std::condition_variable libre_;
  std::vector<std::unique_ptr<TConexionPostgres>> libres_;
  int creadas_ = 0;
  bool rolClientes_ = false;
  bool planEnServidor_ = false;
};

}  // namespace

std::unique_ptr<TMotorBD> CrearMotorPostgres(const std::string& conexion,
                                             const TLimitesMotor& limites) {
  auto m = std::make_unique<TMotorPostgres>(conexion, limites);
  try {
    m->CargarSemilla(
        "CREATE TABLE IF NOT EXISTS pasarela_nids (tabla text PRIMARY KEY, ultimo integer NOT "
        "NULL)");
  } catch (const ExcepcionMotor&) {
    // Without the right to create it, next_nid reports the database's own error.
  }
  return m;
}
