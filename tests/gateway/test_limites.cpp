// What keeps one client from holding the gateway: the statement deadline, the answer cap, the
// text limit, the pool of connections and a shutdown that does not wait for a runaway statement;
// and, on PostgreSQL, the functions a statement may call.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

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
  void Iniciar(const TLimitesMotor& limites, TOpcionesServidor op = {}) {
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
    op.puerto = 0;
    op.registro = [this](const std::string& linea) {
      const std::lock_guard<std::mutex> k(m_);
      registro_.push_back(linea);
    };
    servidor_ = std::make_unique<TServidorPasarela>(*motor_, op);
    servidor_->Iniciar();
  }

  [[nodiscard]] TDBrosxCon Cliente() const {
    TDBrosxCon c("", "127.0.0.1", servidor_->puerto(), "/scripts/dovi.php");
    c.FijarEsperas(std::chrono::seconds(5), std::chrono::seconds(20));
    return c;
  }

  std::vector<std::string> Registro() {
    const std::lock_guard<std::mutex> k(m_);
    return registro_;
  }

  // A connection from loopback that sends `bytes` and nothing more; -1 when it cannot connect.
  [[nodiscard]] int Conectar(const std::string& bytes = {}) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(static_cast<std::uint16_t>(servidor_->puerto()));
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
      ::close(fd);
      return -1;
    }
    if (!bytes.empty()) (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return fd;
  }

  prueba::TCarpetaTemporal carpeta_;
  std::unique_ptr<TMotorBD> motor_;
  std::unique_ptr<TServidorPasarela> servidor_;
  std::mutex m_;
  std::vector<std::string> registro_;
};

std::string Post(const std::string& cuerpo) {
  return "POST /scripts/dovi.php HTTP/1.0\nContent-Type: application/x-www-form-urlencoded\n"
         "Content-Length: " +
         std::to_string(cuerpo.size()) + "\n\n" + cuerpo;
}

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

TEST_P(Limites, LasFilasQueSeGuardanCuentanEnElPresupuesto) {
  const std::string sql = "SELECT * FROM molinos a, molinos b, molinos c, molinos d";
  Iniciar({});
  if (IsSkipped()) return;
  const std::size_t una = motor_->Ejecutar(sql).reserva.bytes();
  ASSERT_GT(una, 10000u);
  servidor_.reset();
  motor_.reset();
  TLimitesMotor l;
  l.presupuesto = std::make_shared<TPresupuestoRespuestas>(una * 5 / 2);
  Iniciar(l);
  // Two answers held (as unsent answers are) leave no room for a third; a small one still fits.
  TResultadoTabla a = motor_->Ejecutar(sql);
  TResultadoTabla b = motor_->Ejecutar(sql);
  EXPECT_EQ(l.presupuesto->enUso(), 2 * una);
  EXPECT_THAT([&] { (void)motor_->Ejecutar(sql); },
              testing::ThrowsMessage<ExcepcionMotor>(HasSubstr("pasarela ocupada")));
  EXPECT_EQ(l.presupuesto->enUso(), 2 * una);
  EXPECT_EQ(motor_->Ejecutar("SELECT nid FROM centrales").filas.size(), 1u);
  a = TResultadoTabla{};
  EXPECT_EQ(motor_->Ejecutar(sql).filas.size(), 625u);
  b = TResultadoTabla{};
  EXPECT_EQ(l.presupuesto->enUso(), 0u);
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

TEST_P(LimitesSQLite, ClientesOciososOLentosNoRetrasanAUnoQueCumple) {
  TOpcionesServidor op;
  op.conexionesMaximas = 24;
  op.conexionesPorCliente = 8;
  op.plazoPedido = 1;
  Iniciar({}, op);
  // From the same address as the well-behaved client: more idle connections than the gateway
  // takes in all, and slow ones that send their request a byte at a time.
  std::vector<int> ociosas, lentas;
  for (int i = 0; i < 30; ++i) ociosas.push_back(Conectar());
  const std::string pedido = Post("xo=query&sql=SELECT+1");
  for (int i = 0; i < 8; ++i) lentas.push_back(Conectar(pedido.substr(0, 1)));
  std::atomic<bool> fin{false};
  std::thread goteo([&] {
    for (std::size_t k = 1; k < pedido.size() && !fin; ++k) {
      for (const int fd : lentas) (void)!::send(fd, &pedido[k], 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  });
  TDBrosxCon con = Cliente();
  double peor = 0;
  for (int i = 0; i < 20; ++i) {
    const auto a = Reloj::now();
    EXPECT_EQ(con.QueryInt("SELECT count(*) FROM molinos", -1), 5) << con.LastError();
    peor = std::max(peor, std::chrono::duration<double>(Reloj::now() - a).count());
    // Fresh idle connections keep coming meanwhile.
    ociosas.push_back(Conectar());
  }
  // Within the request deadline, with room for a loaded machine.
  EXPECT_LT(peor, 1.5);
  fin = true;
  goteo.join();
  // Past the deadline none of them is held any longer, and the log names the address.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (const int fd : lentas) {
    char c;
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_LE(::recv(fd, &c, 1, 0), 0);
  }
  for (const int fd : ociosas) ::close(fd);
  for (const int fd : lentas) ::close(fd);
  EXPECT_THAT(Registro(),
              testing::Contains(testing::AllOf(HasSubstr("cerrada la conexión de 127.0.0.1:"),
                                               HasSubstr("el pedido no llegó entero en 1 s"))));
}

TEST_P(LimitesSQLite, ClientesDeUnaDireccionMasAllaDeSuLimiteReintentanSinFallar) {
  TOpcionesServidor op;
  op.conexionesPorCliente = 2;
  Iniciar({}, op);
  std::atomic<int> fallos{0};
  std::vector<std::thread> hilos;
  for (int i = 0; i < 8; ++i) {
    hilos.emplace_back([&] {
      TDBrosxCon con = Cliente();
      for (int k = 0; k < 15; ++k) {
        if (con.QueryInt("SELECT count(*) FROM molinos a, molinos b, molinos c", -1) != 125) {
          ++fallos;
          ADD_FAILURE() << con.LastError();
        }
      }
    });
  }
  for (auto& h : hilos) h.join();
  EXPECT_EQ(fallos, 0);
}

TEST_P(LimitesSQLite, ElPresupuestoAcotaLasRespuestasDeClientesQueNoLeen) {
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers the third answer takes long enough to build that one of the two held
  // answers is let go before it is refused (its connection reported gone), so the refusal this
  // checks does not come; the release build checks it.
  GTEST_SKIP() << "no se comprueba con los sanitizadores";
#endif
  // Five turbines crossed six times, each row their columns twice: some 9 MB of answer, more
  // than the sockets hold, so an answer nobody reads stays in the gateway until its client goes.
  const std::string grande =
      "SELECT a.*, b.*, c.*, d.*, e.*, f.*, a.*, b.*, c.*, d.*, e.*, f.* FROM molinos a, molinos "
      "b, molinos c, molinos d, molinos e, molinos f";
  Iniciar({});
  std::size_t tam = 0;
  {
    TDBrosxCon con = Cliente();
    con.Exchange("query", "sql=" + URLEncode(grande),
                 [&](const std::string& linea) { tam += linea.size() + 2; });
  }
  ASSERT_GT(tam, std::size_t{8} << 20);
  // While an answer is written its rows are held too, for a moment.
  const std::size_t filas = motor_->Ejecutar(grande).reserva.bytes();
  servidor_.reset();
  motor_.reset();
  // Room for two such answers held, and a third being written: not for three held.
  TLimitesMotor l;
  l.presupuesto = std::make_shared<TPresupuestoRespuestas>(filas + tam * 5 / 2);
  TOpcionesServidor op;
  op.inactividad = 60;
  Iniciar(l, op);
  const auto no_lee = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int poco = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &poco, sizeof poco);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(static_cast<std::uint16_t>(servidor_->puerto()));
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
    const std::string p = Post("xo=query&sql=" + URLEncode(grande));
    (void)!::send(fd, p.data(), p.size(), MSG_NOSIGNAL);
    return fd;
  };
  const auto esperar = [&](auto condicion) {
    for (int i = 0; i < 300 && !condicion(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  // Each one's rows go once its text is written; the text stays, unsent.
  const auto textos = [&](std::size_t n) {
    const std::size_t u = l.presupuesto->enUso();
    return u >= n * tam * 95 / 100 && u <= n * tam * 105 / 100;
  };
  std::vector<int> quietos{no_lee()};
  esperar([&] { return textos(1); });
  quietos.push_back(no_lee());
  esperar([&] { return textos(2); });
  ASSERT_TRUE(textos(2)) << l.presupuesto->enUso() << " de " << tam;
  TDBrosxCon con = Cliente();
  EXPECT_EQ(con.Query(grande), nullptr);
  EXPECT_THAT(con.LastError(), HasSubstr("pasarela ocupada: las respuestas en curso ya ocupan"));
  EXPECT_LE(l.presupuesto->enUso(), l.presupuesto->total());
  // Small answers still fit beside them.
  EXPECT_EQ(con.QueryInt("SELECT count(*) FROM molinos", -1), 5);
  for (const int fd : quietos) ::close(fd);
  esperar([&] { return l.presupuesto->enUso() == 0; });
  EXPECT_EQ(l.presupuesto->enUso(), 0u);
  EXPECT_NE(con.Query(grande), nullptr) << con.LastError();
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

TEST_P(LimitesPostgres, UnaFilaMasLargaQueElMaximoNoLlegaALaPasarela) {
  TLimitesMotor l;
  l.maximoFila = 10000;
  Iniciar(l);
  if (IsSkipped()) return;
  TDBrosxCon con = Cliente();
  for (const char* sql :
       {"SELECT rpad('x', 20000, 'y') AS v FROM centrales;",
        "SELECT nid, rpad(nid::text, 2000000, 'y') FROM centrales -- comentario"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(con.Query(sql), nullptr);
    EXPECT_THAT(
        con.LastError(),
        HasSubstr("una fila de la respuesta supera el máximo de la pasarela (10000 bytes)"));
  }
  // A value folded from constants is printed whole in the plan: refused before the plan crosses.
  EXPECT_EQ(con.Query("SELECT rpad('x', 9000000, 'y')"), nullptr);
  EXPECT_THAT(con.LastError(), HasSubstr("sentencia rechazada: su plan supera 8388608 bytes"));
  // Shorter rows, their names and their order go through as they are.
  auto r = con.Query("SELECT rpad('x', 5000, 'y') AS v, nid, nid FROM molinos ORDER BY nid DESC;");
  ASSERT_NE(r, nullptr) << con.LastError();
  EXPECT_EQ(r->nRows, 5);
  EXPECT_EQ(r->FieldByName("v").AsString().size(), 5000u);
  EXPECT_EQ(r->FieldByName("nid").AsString(), "805");
}

INSTANTIATE_TEST_SUITE_P(Motor, LimitesPostgres, testing::Values("postgres"));

}  // namespace
