/*
 * Exercises the database gateway client in two layers: the pure helpers, and the real connection
 * class against scripted loopback peers. Response bytes flow from a memory source, in chunks of a
 * chosen size, into a line reader with a byte cap; then LeerRespuesta skips any HTTP headers,
 * checks the start marker and status line, and returns the data lines up to the end marker;
 * TResultadoQuery::CrearDesdeLineas turns those lines into rows. Each TPeerGuionado step serves
 * exactly one connection in script order, so the calls a test makes must match its script one for
 * one. Peticiones() joins the peer thread, so it is read only after the client's calls are done.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "formatos.h"
#include "gateway/puerto_libre.h"
#include "numtext.h"
#include "peer_guionado.h"
#include "urosx.h"

using testing::HasSubstr;
using testing::StartsWith;
using testing::StrEq;
using testing::ThrowsMessage;
using Modo = TPeerGuionado::Modo;

namespace {

// Runs raw bytes through the same reader the connection uses, with no socket; the default cap is 1
// << 20 = 1048576 bytes, and going past `maximo` raises the reader's own message "demasiado".
std::vector<std::string> Leer(const std::string& bytes, const std::string& op,
                              std::size_t trozo = 4096, std::size_t maximo = 1 << 20) {
  // `trozo` is how many bytes each read hands over, so a test can place chunk borders inside a
  // line or between CR and LF.
  TFuenteMemoria fuente(bytes, trozo);
  TLectorLineas lector(fuente, maximo, "demasiado");
  return LeerRespuesta(lector, op);
}

// Waits of five seconds each are long enough for loopback and short enough that a wrong script
// fails instead of hanging; "H" turns up as the Host header in the request checked below.
TDBrosxCon Conexion(int puerto) {
  TDBrosxCon c("127.0.0.1", "H", puerto, "/scripts/dovi.php");
  c.FijarEsperas(std::chrono::seconds(5), std::chrono::seconds(5));
  return c;
}

// A status line and headers that LeerRespuesta must skip before it looks for the start marker.
const std::string kCabeceras = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

}  // namespace

// Unreserved characters (letters, digits, '-', '.', '_') pass unchanged, while space, '%', '+' and
// each byte of a UTF-8 character become uppercase %XX escapes.
TEST(URLCodificacion, Casos) {
  EXPECT_EQ(URLEncode("año 5%"), "a%C3%B1o%205%25");
  EXPECT_EQ(URLEncode("select 1"), "select%201");
  EXPECT_EQ(URLEncode("a-b.c_D9+"), "a-b.c_D9%2B");
  struct Caso {
    std::string entrada, salida;
  };
  // Decoding accepts lowercase hex ("%c3%B1" gives "ñ") and leaves '+' as it is; a bad or cut
  // escape makes the whole result empty, as does the empty input.
  const Caso casos[] = {{"a%2Cb", "a,b"}, {"a%zz", ""},    {"a+b", "a+b"}, {"a%2", ""},
                        {"%", ""},        {"%c3%B1", "ñ"}, {"", ""},       {"50%", ""}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.entrada);
    EXPECT_EQ(URLDecode(c.entrada), c.salida);
  }
  // Every byte value 0 to 255 once, so the round trip covers control bytes and bytes above 127.
  const std::string todos = [] {
    std::string t;
    for (int b = 0; b < 256; ++b) t += static_cast<char>(b);
    return t;
  }();
  EXPECT_EQ(URLDecode(URLEncode(todos)), todos);
}

// Surrounding spaces and CRLF are ignored; a non-numeric part counts as 0, so "10.x.0.1" gives
// 0x0a000001, which is 10.0.0.1.
TEST(IpTextToInt, Casos) {
  EXPECT_EQ(IpTextToInt(" 127.0.0.1\r\n"), 0x7f000001u);
  EXPECT_EQ(IpTextToInt("10.x.0.1"), 0x0a000001u);
  EXPECT_EQ(GetIpByName("127.0.0.1"), "127.0.0.1");
}

// With no text the target is localhost:80, and a bare host takes port 80.
TEST(LeerDestinoPasarela, Casos) {
  EXPECT_EQ(LeerDestinoPasarela("").host, "localhost");
  EXPECT_EQ(LeerDestinoPasarela("").port, 80);
  EXPECT_EQ(LeerDestinoPasarela("srv").port, 80);
  EXPECT_EQ(LeerDestinoPasarela("srv:8080").host, "srv");
  EXPECT_EQ(LeerDestinoPasarela("srv:8080").port, 8080);
  // An empty, zero, above-65535 or non-digit port, or an empty host, all raise the same message
  // quoting the input.
  for (const char* malo : {"srv:", "srv:0", "srv:70000", "srv:8o", ":80"}) {
    SCOPED_TRACE(malo);
    EXPECT_THAT([&] { (void)LeerDestinoPasarela(malo); },
                ThrowsMessage<Excepcion>(
                    StrEq("Pasarela no válida (host o host:puerto): '" + std::string(malo) + "'")));
  }
}

// The status line is consumed whatever it says; only "+error" changes the outcome, and the data
// keeps its empty lines.
TEST(LeerRespuesta, MarcadoresYEstado) {
  // Headers skipped, any status but "+error" discarded, data up to the end marker.
  EXPECT_EQ(
      Leer(kCabeceras + "+inicio_query\n+cualquier cosa\n1\n1\n\nnid\n7\n+fin_query\nx\n", "query"),
      (std::vector<std::string>{"1", "1", "", "nid", "7"}));
  // A successful exec carries no data lines, so the result is an empty list rather than an error.
  EXPECT_TRUE(Leer("+inicio_exec\n+ok\n+fin_exec\n", "exec").empty());
  // The marker is case-sensitive and must be the whole line.
  EXPECT_THAT([] { (void)Leer("+INICIO_query\n +inicio_query\n", "query"); },
              ThrowsMessage<ConsultaSQLException>(
                  StrEq("TResultadoQuery.ros: error, no se recibió +inicio_query")));
  // A marker cut off by the end of the connection was never received.
  EXPECT_THROW((void)Leer("+inicio_query", "query"), ConsultaSQLException);
  // A cut answer is never taken for a whole one: closed before the status line, or before the end
  // marker (even right after "+ok", or between two whole lines).
  const struct {
    const char* bytes;
    const char* mensaje;
  } cortes[] = {
      {"+inicio_query\n", "respuesta cortada, no se recibió la línea de estado tras +inicio_query"},
      {"+inicio_query\n+o",
       "respuesta cortada, no se recibió la línea de estado tras +inicio_query"},
      {"+inicio_query\n+ok\n", "respuesta cortada, no se recibió +fin_query"},
      {"+inicio_query\r\n+ok\r\n1\r\n1\r\nx\r\nno", "respuesta cortada, no se recibió +fin_query"},
      {"+inicio_query\n+ok\n0\n0\n+fin_quer", "respuesta cortada, no se recibió +fin_query"},
  };
  // Each cut case must name exactly what was missing, under the class prefix.
  for (const auto& c : cortes) {
    SCOPED_TRACE(c.bytes);
    EXPECT_THAT([&] { (void)Leer(c.bytes, "query"); },
                ThrowsMessage<ConsultaSQLException>(
                    StrEq(std::string("TResultadoQuery.ros: ") + c.mensaje)));
  }
}

TEST(LeerRespuesta, ErrorDeLaPasarela) {
  EXPECT_THAT(
      [] {
        (void)Leer("+inicio_query\n+error\nrelation does not exist\nline 2\r\n+fin_query\n",
                   "query");
      },
      ThrowsMessage<ConsultaSQLException>(
          StrEq("TResultadoQuery.ros: relation does not exist\r\nline 2\r\n")));
  // An error with no text and no end marker is still reported as the gateway's error, with an
  // empty text, rather than as a cut answer.
  EXPECT_THAT([] { (void)Leer("+inicio_exec\n+error\n", "exec"); },
              ThrowsMessage<ConsultaSQLException>(StrEq("TResultadoQuery.ros: ")));
}

// 254 characters plus CRLF fill exactly 256 bytes, so chunks of 1, 255, 256 and 4096 bytes put
// borders before, between and after the CR and LF; every split must yield the same whole lines,
// with no stray CR and no line broken in two.
TEST(LeerRespuesta, LineaDe254MasCRLFEsUnaSolaLinea) {
  const std::string largo(254, 'a');
  const std::string otro(1000, 'b');
  const std::string r =
      "+inicio_query\r\n+ok\r\n2\r\n1\r\n\r\nv\r\n" + largo + "\r\n" + otro + "\r\n+fin_query\r\n";
  for (const std::size_t trozo :
       {std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{4096}}) {
    SCOPED_TRACE(trozo);
    EXPECT_EQ(Leer(r, "query", trozo), (std::vector<std::string>{"2", "1", "", "v", largo, otro}));
  }
}

// A single 5000-byte line passes the 4096-byte cap, so the reader's own exception comes out and no
// partial result is returned.
TEST(LeerRespuesta, RespuestaDemasiadoGrande) {
  const std::string r = "+inicio_query\n+ok\n" + std::string(5000, 'x') + "\n+fin_query\n";
  EXPECT_THAT([&] { (void)Leer(r, "query", 4096, 4096); },
              ThrowsMessage<Excepcion>(StrEq("demasiado")));
}

// Lines are laid out as row count, column count, one type line per column, one name line per
// column, then rows times columns values, so 2 + 2·cols + rows·cols lines in all: 2 rows by 1
// column need 2 + 2 + 2 = 6, and 2000000000 by 2000000000 need 4000000004000000002. The number in
// parentheses is how many lines actually came.
TEST(TResultadoQuery, LineasDeDatosMalFormadas) {
  struct Caso {
    std::vector<std::string> lineas;
    std::string mensaje;
  };
  const Caso casos[] = {
      {{"2", "1", "t", "a", "x"},
       "List index out of bounds (5): la respuesta anuncia 2 filas y 1 columnas pero trae 5 de sus "
       "6 líneas"},
      {{"1"}, "List index out of bounds (1): la respuesta no trae la cuenta de columnas"},
      {{"x", "1"}, "'x' is not a valid integer value"},
      {{"1", "1.0", "t", "a", "x"}, "'1.0' is not a valid integer value"},
      {{"99999999999", "1"}, "'99999999999' is not a valid integer value"},
      {{"-1", "1", "t", "a"},
       "TResultadoQuery.ros: cuentas no válidas en la respuesta: -1 filas, 1 columnas"},
      {{"5", "0"}, "TResultadoQuery.ros: cuentas no válidas en la respuesta: 5 filas, 0 columnas"},
      // Huge announced counts fail before anything is allocated.
      {{"2000000000", "2000000000"},
       "List index out of bounds (2): la respuesta anuncia 2000000000 filas y 2000000000 columnas "
       "pero trae 2 de sus 4000000004000000002 líneas"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    EXPECT_THAT([&] { (void)TResultadoQuery::CrearDesdeLineas(c.lineas); },
                ThrowsMessage<Excepcion>(StrEq(c.mensaje)));
  }
  // No lines at all build an empty 0 by 0 set here, unlike a query answer with no counts over the
  // connection below.
  auto vacio = TResultadoQuery::CrearDesdeLineas({});
  EXPECT_EQ(vacio->nRows, 0);
  EXPECT_EQ(vacio->nCols, 0);
  // A value that does not decode, or lines beyond the announced ones, fail the whole set: a
  // garbled row must never read as an empty (null) value.
  EXPECT_THAT(
      [] {
        (void)TResultadoQuery::CrearDesdeLineas({"1", "2", "i1", "i2", "A", "b", "a%2Cb", "a%zz"});
      },
      ThrowsMessage<Excepcion>(
          StrEq("TResultadoQuery.ros: valor mal codificado en la fila 1, columna b: 'a%zz'")));
  EXPECT_THAT(
      [] {
        (void)TResultadoQuery::CrearDesdeLineas({"1", "1", "", "a", "x", "y"});
      },
      ThrowsMessage<Excepcion>(
          StrEq("TResultadoQuery.ros: la respuesta trae más líneas de las que anuncia (1 filas, 1 "
                "columnas)")));
  // Names are matched without regard to case ("a" finds "A", "B" finds "b") and values are
  // URL-decoded, so "%41" reads "A"; the empty value reads as "".
  auto r =
      TResultadoQuery::CrearDesdeLineas({"2", "2", "i1", "i2", "A", "b", "a%2Cb", "", "c", "%41"});
  EXPECT_EQ(r->columns[0].info, "i1");
  EXPECT_EQ(r->FieldByName("a").AsString(), "a,b");
  EXPECT_EQ(r->FieldByName("B").AsString(), "");
  r->Next();
  EXPECT_EQ(r->FieldByName("B").AsString(), "A");
}

// --- the real client against a scripted peer on loopback -----------------------------------

TEST(TDBrosxCon, PeticionExactaYRespuestaConCabeceras) {
  // The answer comes after HTTP headers, with CRLF line ends and an encoded space in "Parque%20A".
  TPeerGuionado peer(
      kCabeceras +
      "+inicio_query\r\n+ok\r\n2\r\n2\r\nint4\r\ntext\r\nNID\r\nCentralGeneradora\r\n"
      "1\r\nParque%20A\r\n2\r\n\r\n+fin_query\r\n");
  TDBrosxCon con = Conexion(peer.puerto());
  auto r = con.Query("select 1");
  ASSERT_NE(r, nullptr) << con.LastError();
  // Request lines end in LF only; Content-Length 23 counts "xo=query&sql=select%201" but not the
  // LF after it.
  EXPECT_EQ(peer.Peticiones().at(0),
            "POST /scripts/dovi.php HTTP/1.0\nHost: H\nUser-Agent: VaviDe\n"
            "Content-Type: application/x-www-form-urlencoded\nContent-Length: 23\n\n"
            "xo=query&sql=select%201\n");
  // The second row's empty text value reads back as "", and a whole query clears no error because
  // none was recorded.
  EXPECT_EQ(r->nRows, 2);
  EXPECT_EQ(r->FieldByName("centralgeneradora").AsString(), "Parque A");
  r->Next();
  EXPECT_EQ(r->FieldByName("nid").AsInteger(0), 2);
  EXPECT_EQ(r->FieldByName("CentralGeneradora").AsString(), "");
  EXPECT_EQ(con.LastError(), "");
}

// Five calls use the five steps in order: ExecSQL gives 0 on success and -1 on failure, Query
// gives null, and each failure stores its text in LastError.
TEST(TDBrosxCon, ExecYErrores) {
  TPeerGuionado peer({{"+inicio_exec\n+ok\n+fin_exec\n"},
                      {"+inicio_query\n+error\nrelation does not exist\n+fin_query\n"},
                      {"+inicio_exec\n+ok\n+fin_exec\n"},
                      {"+inicio_exec\n+error\nsyntax error\n+fin_exec\n"},
                      {"", Modo::CerrarSinLeer}});
  TDBrosxCon con = Conexion(peer.puerto());
  EXPECT_EQ(con.ExecSQL("DELETE FROM molinos WHERE nid = 1"), 0);
  EXPECT_EQ(con.Query("select * from nada"), nullptr);
  EXPECT_EQ(con.LastError(), "TResultadoQuery.ros: relation does not exist\r\n");
  // Success never clears the last error.
  EXPECT_EQ(con.ExecSQL("UPDATE molinos SET etha = 1"), 0);
  EXPECT_EQ(con.LastError(), "TResultadoQuery.ros: relation does not exist\r\n");
  EXPECT_EQ(con.ExecSQL("UPDATE"), -1);
  EXPECT_EQ(con.LastError(), "TResultadoQuery.ros: syntax error\r\n");
  // The fifth peer closes without reading, so no start marker arrives and the throwing variant
  // raises what the others would only record.
  EXPECT_THAT(
      [&] { (void)con.QueryOrThrow("select 1"); },
      ThrowsMessage<Excepcion>(StrEq("TResultadoQuery.ros: error, no se recibió +inicio_query")));
  // The body follows the blank line; spaces and '=' in the statement are encoded as %20 and %3D.
  EXPECT_EQ(peer.Peticiones().at(0).substr(peer.Peticiones()[0].find("\n\n") + 2),
            "xo=exec&sql=DELETE%20FROM%20molinos%20WHERE%20nid%20%3D%201\n");
}

// The first answer stops in the middle of its last value line; the second is whole but announces 2
// rows and carries 1 value, so 5 of its 6 lines.
TEST(TDBrosxCon, ConexionCortadaAMitadDeLinea) {
  // The last value line is cut; and a whole answer that announces more than it sends.
  TPeerGuionado peer({{"+inicio_query\n+ok\n1\n1\nint4\nnid\n4"},
                      {"+inicio_query\n+ok\n2\n1\nint4\nnid\n4\n+fin_query\n"}});
  TDBrosxCon con = Conexion(peer.puerto());
  EXPECT_EQ(con.Query("select nid from molinos"), nullptr);
  EXPECT_EQ(con.LastError(), "TResultadoQuery.ros: respuesta cortada, no se recibió +fin_query");
  EXPECT_EQ(con.Query("select nid from molinos"), nullptr);
  EXPECT_EQ(con.LastError(),
            "List index out of bounds (5): la respuesta anuncia 2 filas y 1 columnas pero trae 5 "
            "de sus 6 líneas");
}

// The same 256-byte line, now split wherever the socket's reads happen to fall.
TEST(TDBrosxCon, Linea254MasCRLFPorElSocket) {
  const std::string largo(254, 'a');
  TPeerGuionado peer("+inicio_query\r\n+ok\r\n2\r\n1\r\n\r\nv\r\n" + largo +
                     "\r\nz\r\n+fin_query\r\n");
  TDBrosxCon con = Conexion(peer.puerto());
  auto r = con.Query("select v from t");
  ASSERT_NE(r, nullptr) << con.LastError();
  EXPECT_EQ(r->FieldByName("v").AsString(), largo);
  r->Next();
  EXPECT_EQ(r->FieldByName("v").AsString(), "z");
}

// The peer never answers; the second wait, 200 ms, is the one named in the message, with the
// address, port and operation.
TEST(TDBrosxCon, TiempoDeEsperaAgotado) {
  TPeerGuionado peer("", Modo::Callar);
  TDBrosxCon con("", "127.0.0.1", peer.puerto(), "/scripts/dovi.php");
  con.FijarEsperas(std::chrono::seconds(2), std::chrono::milliseconds(200));
  EXPECT_EQ(con.ExecSQL("DELETE FROM molinos"), -1);
  EXPECT_EQ(con.LastError(),
            "TResultadoQuery.ros: tiempo de espera agotado (200 ms) esperando a 127.0.0.1:" +
                IntATexto(peer.puerto()) + " en la operación exec");
}

// About 36 bytes at one per 50 ms take about 1.8 s, each gap well inside the 400 ms idle wait but
// the whole past the 600 ms total limit.
TEST(TDBrosxCon, RespuestaQueGoteaSuperaElLimiteTotal) {
  // Every byte comes well within the idle time-out, but the whole answer never ends in time.
  TPeerGuionado peer("+inicio_query\n+ok\n0\n1\n\nv\n+fin_query\n", Modo::Gotear);
  TDBrosxCon con("", "127.0.0.1", peer.puerto(), "/scripts/dovi.php");
  con.FijarEsperas(std::chrono::seconds(2), std::chrono::milliseconds(400),
                   std::chrono::milliseconds(600));
  EXPECT_EQ(con.Query("select v from t"), nullptr);
  EXPECT_EQ(con.LastError(),
            "TResultadoQuery.ros: la respuesta de 127.0.0.1:" + IntATexto(peer.puerto()) +
                " a la operación query no terminó en 600 ms");
}

// A query whose answer has no counts is refused rather than read as an empty table, while an exec
// with nothing after "+ok" still succeeds.
TEST(TDBrosxCon, ConsultaSinCuentasNoEsUnaTablaVacia) {
  TPeerGuionado peer({{"+inicio_query\n+ok\n+fin_query\n"}, {"+inicio_exec\n+ok\n+fin_exec\n"}});
  TDBrosxCon con = Conexion(peer.puerto());
  EXPECT_EQ(con.Query("select nid from molinos"), nullptr);
  EXPECT_EQ(con.LastError(),
            "TResultadoQuery.ros: respuesta sin filas ni columnas a la operación query");
  EXPECT_EQ(con.ExecSQL("DELETE FROM molinos"), 0);
}

TEST(TDBrosxCon, UnaPasarelaOcupadaSeReintentaYLoDemasNo) {
  // 503 before the request was read: sent again, after a pause, until it is answered.
  const std::string ocupada =
      "HTTP/1.1 503 Service Unavailable\r\n\r\npasarela ocupada: demasiadas conexiones\r\n";
  {
    // Two busy answers and then success: the client's three requests use all three steps.
    TPeerGuionado peer({{ocupada}, {ocupada}, {"+inicio_exec\n+ok\n+fin_exec\n"}});
    TDBrosxCon con = Conexion(peer.puerto());
    EXPECT_EQ(con.ExecSQL("DELETE FROM molinos"), 0) << con.LastError();
    EXPECT_EQ(peer.Peticiones().size(), 3u);
  }
  // Any other failure may come after the statement ran: never sent again.
  for (const auto modo : {Modo::CerrarSinLeer, Modo::Responder}) {
    // A 500 answered, or a peer that closes unread, fails at once; only one step is used.
    TPeerGuionado peer(
        {{"HTTP/1.1 500 Internal\r\n\r\n", modo}, {"+inicio_exec\n+ok\n+fin_exec\n"}});
    TDBrosxCon con = Conexion(peer.puerto());
    EXPECT_EQ(con.ExecSQL("DELETE FROM molinos"), -1);
    // The second step of the script is left for this client, which never comes back.
    TDBrosxCon otra = Conexion(peer.puerto());
    EXPECT_EQ(otra.ExecSQL("DELETE FROM molinos"), 0);
  }
  // Busy for longer than the client waits: the 503 is the failure told.
  std::vector<TPeerGuionado::Paso> siempre(TDBrosxCon::kReintentos + 1, {ocupada});
  TPeerGuionado peer(siempre);
  TDBrosxCon con = Conexion(peer.puerto());
  EXPECT_EQ(con.ExecSQL("DELETE FROM molinos"), -1);
  EXPECT_THAT(con.LastError(), HasSubstr("no se recibió +inicio_exec"));
  EXPECT_EQ(peer.Peticiones().size(), static_cast<std::size_t>(TDBrosxCon::kReintentos + 1));
}

// A port just reported free has nobody listening, so the connect is refused with error 111.
TEST(TDBrosxCon, ConexionRechazada) {
  // Nobody listens on a port just found free.
  const int puerto = prueba::PuertoLibre();
  TDBrosxCon con = Conexion(puerto);
  EXPECT_EQ(con.Query("select 1"), nullptr);
  EXPECT_THAT(con.LastError(),
              StartsWith("No pude abrir el socket. El servidor: 127.0.0.1 en el puerto: " +
                         IntATexto(puerto) +
                         " no contesto la solicitud. Ultimo Error: cliOpen: Error conectando "
                         "socket, WSAGetLastError= 111, socket= "));
  // The message itself stays as it is; the line on what to do is read out of it.
  EXPECT_EQ(con.LastError().find('\n'), std::string::npos);
  // The advice is found even after a prefix added by the caller, and names the tried address and
  // port.
  EXPECT_EQ(AyudaConexionRechazada("No puedo guardar el parque: " + con.LastError()),
            "Error 111: conexión rechazada: nadie escucha en esa dirección y puerto. La pasarela "
            "probada es 127.0.0.1:" +
                IntATexto(puerto) +
                "; indique otra con --pasarela HOST[:PUERTO] o la variable VELTRA_PASARELA.");
  // NextNid raises the socket error, while QueryInt and QueryString fall back to their default and
  // "".
  EXPECT_THAT([&] { (void)con.NextNid("modelo_teorico"); },
              ThrowsMessage<Excepcion>(StartsWith("No pude abrir el socket.")));
  EXPECT_EQ(con.QueryInt("select count(*) from molinos", -1), -1);
  EXPECT_EQ(con.QueryString("select 1"), "");
}

// The advice depends on the error number in the message: 110 adds a time-out line, no number gives
// only the address advice, and a message lacking the port or the socket part gives "".
TEST(AyudaConexionRechazada, LeeLaDireccionYElErrorDelMensaje) {
  const std::string abrir = "No pude abrir el socket. El servidor: 10.0.0.7 en el puerto: 8080 ";
  const std::string consejo =
      "La pasarela probada es 10.0.0.7:8080; indique otra con --pasarela HOST[:PUERTO] o la "
      "variable VELTRA_PASARELA.";
  const struct {
    std::string mensaje, ayuda;
  } casos[] = {
      {abrir + "no contesto la solicitud. Ultimo Error: cliOpen: Error conectando socket, "
               "WSAGetLastError= 110, socket= 4",
       "Error 110: tiempo de espera agotado: el servidor no respondió. " + consejo},
      {abrir + "no contesto la solicitud. Ultimo Error: cliOpen: Error creando socket.", consejo},
      {"TResultadoQuery.ros: error, no se recibió +inicio_exec", ""},
      {"No pude abrir el socket. El servidor: 10.0.0.7", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensaje);
    EXPECT_EQ(AyudaConexionRechazada(c.mensaje), c.ayuda);
  }
}

// The request is 4 << 20 = 4194304 bytes, far more than the closed peer takes; the test passes
// only if the process survives the failed send and reports the missing start marker.
TEST(TDBrosxCon, PeerQueCierraSinLeerNoMataElProceso) {
  // A large request to a peer that has gone: the send fails (no SIGPIPE) and the exchange fails.
  TPeerGuionado peer("", Modo::CerrarSinLeer);
  TDBrosxCon con = Conexion(peer.puerto());
  EXPECT_EQ(con.ExecSQL("UPDATE molinos SET xe = '" + std::string(4 << 20, 'x') + "'"), -1);
  EXPECT_EQ(con.LastError(), "TResultadoQuery.ros: error, no se recibió +inicio_exec");
}

// NextNid takes the first data line and ignores the rest; CallOperation with no parameters sends
// only "xo=ping", 7 bytes.
TEST(TDBrosxCon, NextNidYOperacionSinParametros) {
  TPeerGuionado peer({{"+inicio_next_nid\n+ok\n42\nresto\n+fin_next_nid\n"},
                      {"+inicio_ping\n+ok\nhola\n+fin_ping\n"},
                      {"+inicio_next_nid\n+error\nno existe\n+fin_next_nid\n"},
                      {"+inicio_next_nid\n+ok\n+fin_next_nid\n"}});
  TDBrosxCon con = Conexion(peer.puerto());
  EXPECT_EQ(con.NextNid("modelo_teorico"), 42);
  EXPECT_EQ(con.CallOperation("ping", {}, {}), "hola");
  // A gateway error raises ConsultaSQLException, and an answer with no data line raises an index
  // error with index 0.
  EXPECT_THAT([&] { (void)con.NextNid("x y"); },
              ThrowsMessage<ConsultaSQLException>(StrEq("TResultadoQuery.ros: no existe\r\n")));
  EXPECT_THAT([&] { (void)con.NextNid("modelo_teorico"); },
              ThrowsMessage<ExcepcionIndiceLista>(StrEq("List index out of bounds (0)")));
  const auto& p = peer.Peticiones();
  // Content-Length 32 counts "xo=next_nid&tabla=modelo_teorico": 11 + 1 + 6 + 14 bytes; a space in
  // the table name is sent as %20.
  EXPECT_THAT(p.at(0),
              testing::EndsWith("Content-Length: 32\n\nxo=next_nid&tabla=modelo_teorico\n"));
  EXPECT_THAT(p.at(1), testing::EndsWith("Content-Length: 7\n\nxo=ping\n"));
  EXPECT_THAT(p.at(2), testing::EndsWith("\n\nxo=next_nid&tabla=x%20y\n"));
  EXPECT_EQ(con.LastError(), "");  // NextNid raises, it never records
}

// Six steps for six calls: a value, no row, a decimal, an empty value, a word and the decimal once
// more.
TEST(TDBrosxCon, ConsultasDeUnValor) {
  const std::string uno = "+inicio_query\n+ok\n1\n1\n\nv\n";
  TPeerGuionado peer({{uno + "7\n+fin_query\n"},
                      {"+inicio_query\n+ok\n0\n1\n\nv\n+fin_query\n"},
                      {uno + "0.35\n+fin_query\n"},
                      {uno + "\n+fin_query\n"},
                      {uno + "siete\n+fin_query\n"},
                      {uno + "0.35\n+fin_query\n"}});
  TDBrosxCon con = Conexion(peer.puerto());
  // The first value of the first row is converted; with no row, or an empty value, the given
  // default is returned.
  EXPECT_EQ(con.QueryInt("q", -1), 7);
  EXPECT_EQ(con.QueryInt("q", -1), -1);  // no row: the default
  EXPECT_EQ(con.QueryFloat("q", -1.0), 0.35);
  EXPECT_EQ(con.QueryFloat("q", -1.5), -1.5);  // a null: the default
  EXPECT_THAT([&] { (void)con.QueryInt("q", -1); },
              ThrowsMessage<ExcepcionConversion>(StrEq("'siete' is not a valid integer value")));
  // The plain conversion follows the formats in force: '.' is no decimal separator under ','.
  TFormatos coma;
  coma.separador_decimal = ',';
  coma.separador_miles = '.';
  const TFormatosDePrueba prueba(coma);
  EXPECT_THAT(
      [&] { (void)con.QueryFloat("q", -1.0); },
      ThrowsMessage<ExcepcionConversion>(StrEq("'0.35' is not a valid floating point value")));
}

// The doubled dot leaves an empty label, so resolving fails without a network lookup.
TEST(TDBrosxCon, NombreQueNoResuelve) {
  // An empty label fails in the resolver itself, without asking any name server.
  TDBrosxCon con("", "no..existe", 80, "/scripts/dovi.php");
  const std::string prefijo = "GetIpByName: error en GetHostByName(no..existe). WSAGetLastError= ";
  // The same resolver failure is recorded by ExecSQL and raised by NextNid.
  EXPECT_EQ(con.ExecSQL("DELETE FROM molinos"), -1);
  EXPECT_THAT(con.LastError(), StartsWith(prefijo));
  EXPECT_THAT([&] { (void)con.NextNid("molinos"); }, ThrowsMessage<Excepcion>(StartsWith(prefijo)));
}
