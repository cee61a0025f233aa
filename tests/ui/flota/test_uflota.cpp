#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "errores.h"
#include "gateway/cluster_postgres.h"
#include "uflota.h"
#include "ulectorcsv.h"
#include "ulineacomandos.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

std::string Escribir(const prueba::TCarpetaTemporal& carpeta, const std::string& texto) {
  const std::string ruta = carpeta.ruta() + "/trabajos.csv";
  std::ofstream(ruta, std::ios::binary) << texto;
  return ruta;
}

TEST(LeerTrabajosFlota, ColumnasEnCualquierOrdenComentariosYCitas) {
  const prueba::TCarpetaTemporal carpeta;
  const std::string ruta = Escribir(carpeta,
                                    "# la flota de enero\r\n"
                                    "hasta,central,comando,desde\r\n"
                                    "\r\n"
                                    "2015-01-31, 8 ,restricciones,2015-01-01\n"
                                    "\"05/01/2015\",30,procesar-mc,01/01/2015\n"
                                    "2015-02-28,31,,2015-02-01\n");
  const std::vector<TTrabajoFlota> t = LeerTrabajosFlota(ruta);
  ASSERT_EQ(t.size(), 3U);
  EXPECT_EQ(t[0].central, 8);
  EXPECT_EQ(t[0].comando, TComandoFlota::Restricciones);
  EXPECT_EQ(t[0].desde, "2015-01-01");
  EXPECT_EQ(t[0].hasta, "2015-01-31");
  EXPECT_EQ(t[1].central, 30);
  EXPECT_EQ(t[1].comando, TComandoFlota::ProcesarMC);
  EXPECT_EQ(t[1].hasta, "05/01/2015");
  // An empty command is the restriction run.
  EXPECT_EQ(t[2].comando, TComandoFlota::Restricciones);
  // A list without the command column.
  EXPECT_EQ(LeerTrabajosFlota(Escribir(carpeta, "central,desde,hasta\n9,2015-01-01,2015-01-02\n"))
                .at(0)
                .central,
            9);
}

TEST(LeerTrabajosFlota, ErroresNombranArchivoLineaYCampo) {
  const prueba::TCarpetaTemporal carpeta;
  const std::string c = "central,comando,desde,hasta\n";
  const struct {
    std::string texto, mensaje;
  } casos[] = {
      {"", ": no tiene cabecera (central,comando,desde,hasta)"},
      {"central,desde\n", ":1: falta la columna 'hasta'"},
      {"central,fecha,desde,hasta\n",
       ":1: columna desconocida 'fecha' (central, comando, desde, hasta)"},
      {"central,desde,hasta,desde\n", ":1: columna repetida 'desde'"},
      {c + "8,restricciones,2015-01-01\n", ":2: 3 campos, la cabecera tiene 4"},
      {c + "# bien\n8x,restricciones,2015-01-01,2015-01-02\n",
       ":3: central: '8x' no es un número de central"},
      {c + "0,restricciones,2015-01-01,2015-01-02\n",
       ":2: central: '0' no es un número de central"},
      {c + "8,estimar,2015-01-01,2015-01-02\n",
       ":2: comando: comando desconocido: 'estimar' (restricciones, procesar-mc o backtest)"},
      {c + "8,restricciones,2015-02-30,2015-03-01\n",
       ":2: desde: '2015-02-30' no es una fecha válida"},
      {c + "8,restricciones,2015-01-01,mañana\n", ":2: hasta: 'mañana' no es una fecha válida"},
      // Reversed, the run would find nothing and report 0 MWh as done.
      {c + "8,procesar-mc,2015-01-05,2015-01-01\n",
       ":2: hasta: '2015-01-01' es anterior a desde '2015-01-05'"},
      {c + "8,restricciones,2015-01-01,2015-01-01\n8,,02/01/2015,01/01/2015\n",
       ":3: hasta: '01/01/2015' es anterior a desde '02/01/2015'"},
  };
  for (const auto& caso : casos) {
    const std::string ruta = Escribir(carpeta, caso.texto);
    EXPECT_THAT([&] { (void)LeerTrabajosFlota(ruta); },
                ThrowsMessage<Excepcion>(StrEq(ruta + caso.mensaje)))
        << caso.texto;
  }
  EXPECT_THROW((void)LeerTrabajosFlota(carpeta.ruta() + "/no_existe.csv"), ExcepcionES);
}

// Lists saved by spreadsheets: a byte-order mark before the header, comment lines between the
// jobs (a quote in one must not swallow the lines after it), and a quoted field with a comma.
TEST(LeerTrabajosFlota, ListaGuardadaPorUnaPlanilla) {
  const prueba::TCarpetaTemporal carpeta;
  const std::string ruta = Escribir(carpeta,
                                    "\xEF\xBB\xBF"
                                    "central,comando,desde,hasta\r\n"
                                    "# la central \"vieja\r\n"
                                    "8,restricciones,2015-01-01,2015-01-31\r\n"
                                    "  \t\r\n"
                                    "9,\"procesar-mc\",2015-01-01,2015-01-02\r\n");
  const std::vector<TTrabajoFlota> t = LeerTrabajosFlota(ruta);
  ASSERT_EQ(t.size(), 2U);
  EXPECT_EQ(t[1].central, 9);
  EXPECT_EQ(t[1].comando, TComandoFlota::ProcesarMC);
  EXPECT_THAT(
      [&] {
        (void)LeerTrabajosFlota(Escribir(
            carpeta, "central,comando,desde,hasta\n# nada\n8,\"a,b\",2015-01-01,2015-01-02\n"));
      },
      ThrowsMessage<Excepcion>(StrEq(
          carpeta.ruta() +
          "/trabajos.csv:3: comando: comando desconocido: 'a,b' (restricciones, procesar-mc o "
          "backtest)")));
}

// Two periods of one command for one central write the same names: those jobs, and only those,
// keep their files apart. The same period typed twice, in two forms, is one job's.
TEST(LeerTrabajosFlota, AparteLosPeriodosQueEscribenLosMismosNombres) {
  const prueba::TCarpetaTemporal carpeta;
  const std::vector<TTrabajoFlota> t =
      LeerTrabajosFlota(Escribir(carpeta,
                                 "central,comando,desde,hasta\n"
                                 "8,restricciones,2015-01-01,2015-01-31\n"
                                 "8,procesar-mc,2015-01-01,2015-01-31\n"
                                 "8,restricciones,2015-02-01,2015-02-28\n"
                                 "30,restricciones,2015-01-01,2015-01-31\n"
                                 "30,restricciones,01/01/2015,31/01/2015\n"
                                 "30,backtest,2015-01-01,2015-01-31\n"
                                 "30,backtest,2015-02-01,2015-02-28\n"
                                 "31,procesar-mc,2015-01-01,2015-01-02\n"
                                 "31,procesar-mc,2015-01-02,2015-01-03\n"));
  const bool aparte[] = {true, false, true, false, false, false, false, true, true};
  ASSERT_EQ(t.size(), std::size(aparte));
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].aparte, aparte[i]) << "línea " << i + 2;
  EXPECT_EQ(CarpetaPropiaTrabajo(t[7]), "procesar-mc_2015-01-01_2015-01-02");
  EXPECT_EQ(CarpetaPropiaTrabajo(t[4]), "restricciones_2015-01-01_2015-01-31");
  // The mark travels with the job to the rank that runs it.
  EXPECT_TRUE(TrabajoDeTexto(TrabajoATexto(t[0])).aparte);
  EXPECT_FALSE(TrabajoDeTexto(TrabajoATexto(t[1])).aparte);
}

// A later job of the fleet that wrote again a file an earlier one had written, which the earlier
// job's folder of its own did not keep.
TEST(ArchivosPisados, SoloLosDeOtroTrabajoDeLaMismaCentral) {
  const auto resultado = [](std::int32_t central, TComandoFlota c, const char* desde,
                            TEstadoTrabajo e, std::vector<std::string> archivos) {
    TResultadoTrabajo r;
    r.trabajo = {central, c, desde, "2015-01-06"};
    r.estado = e;
    r.archivos = std::move(archivos);
    return r;
  };
  using C = TComandoFlota;
  using E = TEstadoTrabajo;
  const TResultadoTrabajo anterior = resultado(
      8, C::Restricciones, "2015-01-01", E::Hecho,
      {"ResultadosMC_2015010520150106.xlt", "c8_Restricciones.json", "c8_ens_backtest.json"});
  const struct {
    const char* caso;
    TResultadoTrabajo nuevo;
    std::vector<std::string> pisados;
  } casos[] = {
      {"otro comando, la misma tabla",
       resultado(8, C::ProcesarMC, "2015-01-05", E::Hecho,
                 {"ResultadosMC_2015010520150106.xlt", "c8_ProcesarMC.json"}),
       {"ResultadosMC_2015010520150106.xlt"}},
      {"el mismo trabajo otra vez",
       resultado(8, C::Restricciones, "01/01/2015", E::Hecho, {"c8_Restricciones.json"}),
       {}},
      {"otra central",
       resultado(30, C::Restricciones, "2015-01-02", E::Hecho, {"c8_Restricciones.json"}),
       {}},
      {"al día: no escribió nada",
       resultado(8, C::ProcesarMC, "2015-01-05", E::AlDia, {"ResultadosMC_2015010520150106.xlt"}),
       {}},
      {"apartado en su carpeta",
       resultado(8, C::Restricciones, "2015-01-02", E::Hecho,
                 {"restricciones_2015-01-02_2015-01-06/c8_Restricciones.json"}),
       {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_EQ(ArchivosPisados(c.nuevo, anterior), c.pisados);
  }
}

// Jobs of one central write the same files: they never run at once, and start in list order.
TEST(TRepartoFlota, UnaCentralALaVezEnOrdenDeLista) {
  std::vector<TTrabajoFlota> t;
  for (const std::int32_t c : {8, 30, 8, 31, 8})
    t.push_back({c, TComandoFlota::Restricciones, "", ""});
  TRepartoFlota r(t);
  EXPECT_EQ(r.Siguiente(), 0U);
  EXPECT_EQ(r.Siguiente(), 1U);
  EXPECT_EQ(r.Siguiente(), 3U);
  EXPECT_EQ(r.Siguiente(), std::nullopt);  // the rest wait for central 8
  EXPECT_TRUE(r.QuedanPorEmpezar());
  r.Terminado(1);
  EXPECT_EQ(r.Siguiente(), std::nullopt);
  r.Terminado(0);
  EXPECT_EQ(r.Siguiente(), 2U);
  r.Terminado(2);
  r.Terminado(3);
  EXPECT_EQ(r.Siguiente(), 4U);
  EXPECT_FALSE(r.QuedanPorEmpezar());
  EXPECT_FALSE(r.Terminados());
  r.Terminado(4);
  EXPECT_TRUE(r.Terminados());
  EXPECT_EQ(r.Siguiente(), std::nullopt);
}

// The heaviest job among the centrals free to start goes first; a central's own jobs keep their
// order whatever their weights.
TEST(TRepartoFlota, ElMasPesadoPrimeroSinAlterarElOrdenDeUnaCentral) {
  std::vector<TTrabajoFlota> t;
  for (const std::int32_t c : {8, 30, 8, 31, 30})
    t.push_back({c, TComandoFlota::Restricciones, "", ""});
  TRepartoFlota r(t, {1, 5, 100, 3, 50});
  EXPECT_EQ(r.Siguiente(), 1U);  // 30 weighs 5; job 2 (100) must wait for job 0 of central 8
  EXPECT_EQ(r.Siguiente(), 3U);
  EXPECT_EQ(r.Siguiente(), 0U);
  EXPECT_EQ(r.Siguiente(), std::nullopt);
  r.Terminado(0);
  r.Terminado(1);
  EXPECT_EQ(r.Siguiente(), 2U);
  EXPECT_EQ(r.Siguiente(), 4U);
}

TEST(HilosDelRango, NucleosDelNodoEntreSusRangos) {
  struct Caso {
    int nodo, permitidos, rangos, hilos;
  };
  const Caso casos[] = {
      {32, 32, 1, 32},  // one rank per node: the whole node
      {32, 32, 4, 8},   // ranks placed together share it
      {32, 32, 3, 10},  // the cores left over stay idle rather than oversubscribed
      {2, 2, 3, 1},     // more ranks than cores: one thread each
      {64, 32, 1, 32},  // the scheduler's share of the node
      {32, 16, 4, 8},   // bound to a socket with another rank
      {32, 1, 2, 1},    // bound to one core
      {0, 0, 0, 1},     // nothing known: one thread
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.nodo << " " << c.permitidos << " " << c.rangos);
    EXPECT_EQ(HilosDelRango(c.nodo, c.permitidos, c.rangos), c.hilos);
  }
}

// A job that cannot run fails with the reason the command line gives for the same central and
// period (its core's message), and leaves neither a record nor a folder for a central that has
// none.
TEST(EjecutarTrabajoFlota, ElMotivoEsElDelComando) {
  const prueba::TCarpetaTemporal carpeta;
  const std::string raiz = carpeta.ruta() + "/raiz", basura = carpeta.ruta() + "/basura";
  TOpcionesTrabajo o;
  o.generales.raiz = raiz;
  o.generales.basura = basura;
  // Never asked: the central's files are missing first.
  o.generales.pasarela = "127.0.0.1:1";
  const std::vector<std::string> generales = {"--raiz", raiz,         "--basura",
                                              basura,   "--pasarela", o.generales.pasarela};
  const std::string base = raiz + "/c77/c77";
  const std::pair<TComandoFlota, std::vector<std::string>> casos[] = {
      {TComandoFlota::Restricciones, {"restricciones", "--central", "77"}},
      {TComandoFlota::ProcesarMC, {"procesar-mc", "--central", "77"}},
      {TComandoFlota::Backtest,
       {"backtest", "--series", base + "_series10min.sas", "--pmt", base + "_parque_mt.pmt",
        "--salida", base + "_2015-01-01_2015-01-02"}},
  };
  for (const auto& [comando, linea] : casos) {
    SCOPED_TRACE(NombreComandoFlota(comando));
    std::vector<std::string> args = linea;
    args.insert(args.end(), {"--desde", "2015-01-01", "--hasta", "02/01/2015"});
    args.insert(args.end(), generales.begin(), generales.end());
    std::ostringstream salida, errores;
    ASSERT_EQ(ModeladoRO(args, salida, errores), 1);
    const TTrabajoFlota t{77, comando, "2015-01-01", "02/01/2015"};
    const TResultadoTrabajo r = EjecutarTrabajoFlota(t, o);
    EXPECT_EQ(r.estado, TEstadoTrabajo::Fallido);
    EXPECT_EQ("modelado_ro: " + r.motivo + "\n", errores.str());
    EXPECT_FALSE(std::filesystem::exists(ArchivoRegistroTrabajo(t)));
    EXPECT_FALSE(std::filesystem::exists(raiz + "/c77"));
  }
}

// What travels between ranks comes back the same, bit for bit.
TEST(ResultadoTrabajo, IdaYVueltaDeTexto) {
  TResultadoTrabajo r;
  r.trabajo = {31, TComandoFlota::Restricciones, "01/01/2015", "2015-01-20"};
  r.estado = TEstadoTrabajo::Hecho;
  r.periodos = {{42005.25, 42005.5, 0.1 + 0.2, 1.02 * (0.1 + 0.2)}, {42006, 42006.125, 1e-17, 0}};
  r.energia_scada = 0.1 + 0.2 + 1e-17;
  r.energia_smec = 1.02 * 0.3;
  r.factor_smec = 1.02;
  r.segundos = 1.5;
  r.rango = 3;
  r.archivos = {"ResultadosMC_x.xlt", "c31_Restricciones_horarias.xlt"};
  r.sha256 = {{"ResultadosMC_x.xlt", std::string(64, 'a')},
              {"c31_Restricciones_horarias.xlt", std::string(64, 'b')}};
  const TResultadoTrabajo v = ResultadoDeTexto(ResultadoATexto(r));
  EXPECT_EQ(ResultadoATexto(v), ResultadoATexto(r));
  EXPECT_EQ(v.energia_scada, r.energia_scada);
  ASSERT_EQ(v.periodos.size(), 2U);
  EXPECT_EQ(v.periodos[0].energia_smec, r.periodos[0].energia_smec);
  EXPECT_EQ(v.periodos[1].fin, r.periodos[1].fin);
  EXPECT_EQ(v.archivos, r.archivos);
  EXPECT_EQ(v.sha256, r.sha256);

  TResultadoTrabajo f;
  f.trabajo = {9, TComandoFlota::ProcesarMC, "2015-01-01", "2015-01-02"};
  f.motivo = "No existe c9.pmc, \"ni\" la serie";
  const TResultadoTrabajo g = ResultadoDeTexto(ResultadoATexto(f));
  EXPECT_EQ(g.estado, TEstadoTrabajo::Fallido);
  EXPECT_EQ(g.motivo, f.motivo);
  EXPECT_EQ(g.trabajo.comando, TComandoFlota::ProcesarMC);

  // A figure the run's summary left null (no SMEC factor, a period without energy) comes back as
  // NaN: rank 0 must read it, and a record holding one must still tell a job up to date.
  TResultadoTrabajo n = r;
  n.factor_smec = std::nan("");
  n.energia_smec = std::nan("");
  n.periodos[1].energia_smec = std::nan("");
  const TResultadoTrabajo m = ResultadoDeTexto(ResultadoATexto(n));
  EXPECT_TRUE(std::isnan(m.factor_smec));
  EXPECT_TRUE(std::isnan(m.energia_smec));
  EXPECT_TRUE(std::isnan(m.periodos.at(1).energia_smec));
  EXPECT_EQ(m.energia_scada, n.energia_scada);
}

// Every row of the fleet's summary has the header's fields, whatever a reason or a flag holds
// (the delimiter, quotes, a line break); a failed job says so; an absent figure is empty, never
// "nan"; and the numbers are the same on a Spanish machine.
TEST(EscribirResumenFlota, CadaFilaConSusCamposYSinNan) {
  const prueba::TCarpetaTemporal carpeta;
  TResultadoTrabajo hecho;
  hecho.trabajo = {8, TComandoFlota::Restricciones, "2015-01-01", "2015-01-31"};
  hecho.estado = TEstadoTrabajo::Hecho;
  hecho.periodos = {{42005.25, 42005.5, 0.5, std::nan("")}};
  hecho.energia_scada = 0.1 + 0.2;
  hecho.energia_smec = std::nan("");
  hecho.factor_smec = std::nan("");
  hecho.segundos = 1.5;
  hecho.ejecucion =
      R"({"estimacion":{"recomendado":{"estimador":"binada, \"nueva\""},
          "cifra_a_citar":{"SCADA_MWh":0.25,"avisos":["uno, con coma","dos \"citado\""]}}})";
  TResultadoTrabajo fallido;
  fallido.trabajo = {9, TComandoFlota::ProcesarMC, "2015-01-01", "2015-01-02"};
  fallido.motivo = "No existe \"c9.pmc\", ni la serie\nsegunda línea";
  const std::string prefijo = carpeta.ruta() + "/resumen";
  const char* previo = std::setlocale(LC_ALL, "es_ES.UTF-8");
  EscribirResumenFlota({hecho, fallido}, {}, prefijo);
  if (previo != nullptr) std::setlocale(LC_ALL, "C");

  TOpcionesCSV o;
  o.delimitador = ',';
  o.exportacion = false;
  TLectorCSV lector(prefijo + ".csv", o);
  const int n = lector.NColumnas();
  const auto campo = [&lector](const TFilaCSV& f, const char* nombre) {
    return std::string(f.campos.at(static_cast<std::size_t>(lector.Columna(nombre))));
  };
  TFilaCSV f;
  ASSERT_TRUE(lector.Siguiente(f));
  ASSERT_EQ(std::ssize(f.campos), n);
  EXPECT_EQ(campo(f, "estado"), "hecho");
  EXPECT_EQ(campo(f, "energia_scada_mwh"), "0.30000000000000004");
  EXPECT_EQ(campo(f, "energia_smec_mwh"), "");
  EXPECT_EQ(campo(f, "factor_smec"), "");
  EXPECT_EQ(campo(f, "estimador"), "binada, \"nueva\"");
  EXPECT_EQ(campo(f, "cifra_scada_mwh"), "0.25");
  EXPECT_EQ(campo(f, "avisos"), "uno, con coma;dos \"citado\"");
  ASSERT_TRUE(lector.Siguiente(f));
  ASSERT_EQ(std::ssize(f.campos), n);
  EXPECT_EQ(campo(f, "estado"), "fallido");
  EXPECT_EQ(campo(f, "motivo"), fallido.motivo);
  EXPECT_EQ(campo(f, "energia_scada_mwh"), "");
  ASSERT_TRUE(lector.Siguiente(f));
  ASSERT_EQ(std::ssize(f.campos), n);
  EXPECT_EQ(campo(f, "central"), "total");
  EXPECT_EQ(campo(f, "energia_scada_mwh"), "0.30000000000000004");
  EXPECT_EQ(campo(f, "energia_smec_mwh"), "");
  EXPECT_EQ(campo(f, "motivo"), "1 fallidos");
  EXPECT_FALSE(lector.Siguiente(f));

  std::ifstream j(prefijo + ".json");
  std::stringstream texto;
  texto << j.rdbuf();
  EXPECT_THAT(texto.str(), testing::Not(testing::HasSubstr("nan")));
  EXPECT_THAT(texto.str(), testing::HasSubstr("\"fallidos\": 1"));
}

// The estimators' figures come from where the job puts them: the "estimacion" block of a
// restriction run's summary, a back-test's recommended estimator. A band anywhere else (a period's,
// an hour's, under another name) is not the run's, and is never taken for it.
TEST(EstimacionDelTrabajo, DeLoQueTraeElResumen) {
  const NReal nan = std::nan("");
  struct Caso {
    const char* nombre;
    std::string ejecucion;
    std::string estimador;
    std::vector<NReal> cifras;  // P10, P50, P90 SCADA and SMEC, error %, coverage
  };
  const Caso casos[] = {
      {"sin resumen", "", "", {nan, nan, nan, nan, nan, nan, nan, nan}},
      {"resumen ilegible", "{\"recomendado\":", "", {nan, nan, nan, nan, nan, nan, nan, nan}},
      {"restricciones sin estimadores",
       R"({"totales":{"energia_no_suministrada_scada_mwh":3},"periodos":[{"banda":{"P10":1,"P50":2,"P90":3}}]})",
       "",
       {nan, nan, nan, nan, nan, nan, nan, nan}},
      {"restricciones con estimadores",
       R"({"totales":{},"estimacion":{"recomendado":{"estimador":"binada_corregida",
           "banda_SCADA_MWh":{"P10":1,"P50":2,"P90":4},"banda_SMEC_MWh":{"P10":1.5,"P50":2.5,"P90":4.5}}}})",
       "binada_corregida",
       {1, 2, 4, 1.5, 2.5, 4.5, nan, nan}},
      {"sin factor SMEC",
       R"({"estimacion":{"recomendado":{"estimador":"apilado","banda_SCADA_MWh":{"P10":1,"P50":2,"P90":3}}}})",
       "apilado",
       {1, 2, 3, nan, nan, nan, nan, nan}},
      {"bandas con otros nombres",
       R"({"recomendado":"mc","banda_total_SCADA_MWh":{"P10":1,"P50":2,"P90":4},
           "estimacion":{"banda":{"SMEC":{"p10":4,"p50":5,"p90":6}}}})",
       "mc",
       {nan, nan, nan, nan, nan, nan, nan, nan}},
      {"backtest",
       R"({"recomendado":"mc_corr","estimadores":[
           {"estimador":"mc","recomendado":false,"error_total_pct":9,"cobertura_p10_p90":0.5},
           {"estimador":"mc_corr","recomendado":true,"error_total_pct":-1.5,"cobertura_p10_p90":0.8}]})",
       "mc_corr",
       {nan, nan, nan, nan, nan, nan, -1.5, 0.8}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TResultadoTrabajo r;
    r.estado = TEstadoTrabajo::Hecho;
    r.ejecucion = c.ejecucion;
    const TEstimacionTrabajo e = EstimacionDelTrabajo(r);
    EXPECT_EQ(e.estimador, c.estimador);
    const NReal obtenidas[] = {e.p10_scada, e.p50_scada, e.p90_scada,       e.p10_smec,
                               e.p50_smec,  e.p90_smec,  e.error_total_pct, e.cobertura_p10_p90};
    for (std::size_t i = 0; i < c.cifras.size(); ++i) {
      if (std::isnan(c.cifras[i])) {
        EXPECT_TRUE(std::isnan(obtenidas[i])) << i << ": " << obtenidas[i];
      } else {
        EXPECT_EQ(obtenidas[i], c.cifras[i]) << i;
      }
    }
  }
}

}  // namespace
