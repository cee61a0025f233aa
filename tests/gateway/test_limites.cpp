// What keeps one client from holding the gateway: the statement deadline, the answer cap, the
// text limit, the pool of connections and a shutdown that does not wait for a runaway statement;
// and, on PostgreSQL, the functions a statement may call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "cluster_postgres.h"
#include "umotor.h"
#include "urosx.h"
#include "uservidor.h"

using testing::HasSubstr;
using testing::StrEq;

namespace {

using Reloj = std::chrono::steady_clock;

// Counting the rows of eleven copies of the five turbines crossed: 5^11 rows, seconds of work
// for either engine, far past the deadlines below.
// 5^15 rows to count: minutes on any machine, so it always runs into the deadline.
const char* const kSentenciaLenta =
    "SELECT count(*) FROM molinos a, molinos b, molinos c, molinos d, molinos e, molinos f, "
    "molinos g, molinos h, molinos i, molinos j, molinos k, molinos l, molinos m, molinos n, "
    "molinos o";

class Limites : public testing::TestWithParam<std::string> {
 protected:
  void Iniciar(const TLimitesMotor& limites) {
    if (GetParam() == "sqlite") {
      motor_ = CrearMotorSQLite(carpeta_.ruta() + "/parques.db", limites);
    } else {
      const auto base = prueba::EntornoPostgres::NuevaBase();
      if (base.omitir) GTEST_SKIP() << base.motivo;
      ASSERT_FALSE(base.conexion.empty()) << base.motivo;
      motor_ = CrearMotorPostgres(base.conexion, limites);
    }
    motor_->CrearEsquema();
    motor_->CargarSemilla(prueba::LeerTexto(VELTRA_SEMILLA_DEMO));
    TOpcionesServidor op;
    op.puerto = 0;
    op.registro = [](const std::string&) {};
    servidor_ = std::make_unique<TServidorPasarela>(*motor_, op);
    servidor_->Iniciar();
  }

  [[nodiscard]] TDBrosxCon Cliente() const {
    TDBrosxCon c("", "127.0.0.1", servidor_->puerto(), "/scripts/dovi.php");
    c.FijarEsperas(std::chrono::seconds(5), std::chrono::seconds(20));
    return c;
  }

  prueba::TCarpetaTemporal carpeta_;
  std::unique_ptr<TMotorBD> motor_;
  std::unique_ptr<TServidorPasarela> servidor_;
};

TEST_P(Limites, SentenciaLentaSeDetieneSinFrenarALasDemas) {
  TLimitesMotor l;
  l.sentencia = std::chrono::milliseconds(4000);
  Iniciar(l);
  if (IsSkipped()) return;
  // Three slow statements at once; meanwhile quick ones are answered, again and again, while the
  // slow ones are still running.
  std::vector<std::future<std::string>> lentas;
  for (int i = 0; i < 3; ++i) {
    lentas.push_back(std::async(std::launch::async, [this] {
      TDBrosxCon con = Cliente();
      return con.Query(kSentenciaLenta) == nullptr ? con.LastError() : std::string("terminó");
    }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  TDBrosxCon con = Cliente();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(con.QueryInt("SELECT count(*) FROM molinos", -1), 5) << con.LastError();
  }
  for (auto& f : lentas) {
    EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  }
  for (auto& f : lentas) {
    EXPECT_THAT(f.get(), StrEq("TResultadoQuery.ros: sentencia detenida: superó el límite de "
                               "4 s de la pasarela\r\n"));
  }
  // The connections went back to the pool.
  EXPECT_EQ(con.QueryInt("SELECT count(*) FROM centrales", -1), 1);
}

TEST_P(Limites, RespuestaMayorQueElMaximoEsUnError) {
  TLimitesMotor l;
  l.maximoRespuesta = 150;
  Iniciar(l);
  if (IsSkipped()) return;
  TDBrosxCon con = Cliente();
  EXPECT_EQ(con.Query("SELECT * FROM molinos"), nullptr);
  EXPECT_EQ(con.LastError(),
            "TResultadoQuery.ros: la respuesta supera el máximo de la pasarela (150 bytes): acote "
            "la consulta con WHERE o LIMIT\r\n");
  EXPECT_EQ(con.QueryInt("SELECT count(*) FROM molinos", -1), 5);
  auto r = con.Query("SELECT nid FROM molinos ORDER BY nid");
  ASSERT_NE(r, nullptr) << con.LastError();
  EXPECT_EQ(r->nRows, 5);
}

TEST_P(Limites, DetenerNoEsperaMasQueElLimite) {
  TLimitesMotor l;
  l.sentencia = std::chrono::milliseconds(1000);
  Iniciar(l);
  if (IsSkipped()) return;
  auto lenta = std::async(std::launch::async, [this] {
    TDBrosxCon con = Cliente();
    (void)con.Query(kSentenciaLenta);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto inicio = Reloj::now();
  servidor_->Detener();
  // Bounded by the deadline (with room for a loaded machine), not by the statement's own seconds.
  EXPECT_LT(Reloj::now() - inicio, std::chrono::seconds(4));
  lenta.get();
}

INSTANTIATE_TEST_SUITE_P(Motores, Limites, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

class LimitesSQLite : public Limites {};

TEST_P(LimitesSQLite, TextoMasLargoQueElLimite) {
  TLimitesMotor l;
  l.maximoTexto = 100000;
  Iniciar(l);
  TDBrosxCon con = Cliente();
  // A function over a text it cannot be stopped in the middle of never gets one this long.
  EXPECT_EQ(con.Query("SELECT instr(hex(zeroblob(60000)), 'A') FROM centrales"), nullptr);
  EXPECT_EQ(con.LastError(), "TResultadoQuery.ros: string or blob too big\r\n");
  EXPECT_EQ(con.QueryInt("SELECT length(hex(zeroblob(40000))) FROM centrales", -1), 80000);
}

INSTANTIATE_TEST_SUITE_P(Motor, LimitesSQLite, testing::Values("sqlite"));

class LimitesPostgres : public Limites {};

TEST_P(LimitesPostgres, FuncionesQueLeenMasAllaDelPlanSeRechazan) {
  Iniciar({});
  if (IsSkipped()) return;
  TDBrosxCon con = Cliente();
  const struct {
    const char* sql;
    const char* funcion;
  } casos[] = {
      {"SELECT query_to_xml('select * from pasarela_nids', true, true, '') FROM centrales",
       "query_to_xml"},
      {"SELECT nid FROM centrales WHERE length(query_to_xml('select relname from pg_class', "
       "true, true, '')::text) > 0",
       "query_to_xml"},
      {"SELECT ts_stat('select 1')", "ts_stat"},
      {"SELECT set_config('role', 'none', true), nid FROM centrales", "set_config"},
      {"SELECT pg_catalog.pg_read_file('/etc/passwd')", "pg_read_file"},
      {"UPDATE molinos SET zona_utm = (SELECT \"current_setting\"('data_directory')) WHERE nid = "
       "801",
       "current_setting"},
      {"SELECT * FROM generate_series(1, 3)", "generate_series"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(con.Query(c.sql), nullptr);
    // Refused by the list of functions, or before it by the clients' role.
    EXPECT_THAT(con.LastError(),
                testing::AllOf(testing::StartsWith("TResultadoQuery.ros: sentencia rechazada: "),
                               HasSubstr(c.funcion)));
  }
  // What the system itself sends still runs.
  EXPECT_EQ(con.QueryInt("SELECT count(*) FROM molinos WHERE nidcentral=8", -1), 5);
  EXPECT_EQ(con.ExecSQL("INSERT INTO modelo_teorico (nid, central, dt_creacion, "
                        "dt_actualizacion )  VALUES ( 1, 8, now(), now() )"),
            0)
      << con.LastError();
  auto r = con.Query(
      "SELECT round(avg(xe)::numeric, 1) AS x, upper(coalesce(zona_utm, '')) AS z FROM molinos "
      "GROUP BY zona_utm");
  ASSERT_NE(r, nullptr) << con.LastError();
  EXPECT_EQ(r->FieldByName("x").AsString(), "601000.0");
}

INSTANTIATE_TEST_SUITE_P(Motor, LimitesPostgres, testing::Values("postgres"));

}  // namespace
