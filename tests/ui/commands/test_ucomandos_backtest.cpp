/*
 * Runs the command-line entry ModeladoRO with the estimar and backtest commands on a synthetic
 * series generated once per suite in a temporary folder, then checks the files written under the
 * --salida prefix, the text on the output and error streams and the returned status. Status 0
 * means success, 1 a failure on the data or the files, 2 a malformed command line. Other tests
 * call the pieces behind the commands directly: TextoEstimacion and InformeConEstimacion for how
 * the recommended estimator is named, and GuardarBacktest, LeerBacktestGuardado and ClaveBacktest
 * for the saved back-test, which is read back only when its key matches and its content checks
 * out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "carpetas.h"
#include "ucomandos_backtest.h"
#include "ucomandos_informe.h"
#include "uestimacion_ejecucion.h"
#include "ugeneradorseries.h"
#include "uinstantes.h"
#include "ulineacomandos.h"
#include "uparquesreferencia.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary so line ends compare as written; a file that cannot be opened
// gives an empty string.
std::string Leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

// A generated series of one 2 MW turbine, with set-point periods, in a folder of its own.
class ComandoBacktestPrueba : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id makes the folder unique per test process.
    dir_ = fs::temp_directory_path() / ("veltra_cmd_backtest_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    auto mt = ParqueEnFilasDeCinco("uno", 1, 2.0, 1);
    const TTablaPotencia tabla(*mt, 12, 1.0);
    TOpcionesGenerador g;
    // 90 days of 10-minute samples, 144 per day.
    g.n_muestras = 90 * 144;
    g.semilla = 4;
    // With consignas on, the series has set-point periods; a series where no period reaches its
    // set-point makes the back-test fail.
    g.consignas = true;
    g.ruido = 0.03;
    GenerarSeries(tabla, *mt, g, (dir_ / "uno.sas").string());
  }
  // Removes everything the tests wrote under the folder, including the scratch folder one test
  // creates.
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Both streams are emptied first so each check sees only this run's text.
  int Ejecutar(std::vector<std::string> args) {
    salida_.str("");
    errores_.str("");
    // Takes the arguments after the program name and returns the status the process would exit
    // with.
    return ModeladoRO(args, salida_, errores_);
  }

  // Shared by every test in the suite; set in SetUpTestSuite.
  static fs::path dir_;
  std::ostringstream salida_, errores_;
};
fs::path ComandoBacktestPrueba::dir_;

TEST_F(ComandoBacktestPrueba, EstimarConModeloCombinado) {
  const std::string prefijo = (dir_ / "r").string();
  ASSERT_EQ(Ejecutar({"estimar", "--series", (dir_ / "uno.sas").string(), "--potencia", "2", "--k",
                      "8", "--factor-smec", "0.5", "--salida", prefijo}),
            0)
      << errores_.str();
  const std::string texto = salida_.str();
  EXPECT_NE(texto.find("ajuste_24h"), std::string::npos) << texto;
  EXPECT_NE(texto.find("Estimador recomendado: "), std::string::npos) << texto;
  // Per estimator, per synthetic period, per real period and per hour, and both JSON files.
  const std::string csv = Leer(prefijo + "_backtest.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "estimador,recomendado,energia_MWh,verdad_MWh,error_total_pct,mae_periodo_MWh,"
            "mae_hora_MWh,reclamada_verdad_cero_MWh,cobertura_p10_p90,periodos_con_banda");
  const auto bt = nlohmann::json::parse(Leer(prefijo + "_backtest.json"));
  // --k 8 asks for eight synthetic periods.
  EXPECT_EQ(bt["periodos"].size(), 8u);
  // One entry per estimator, kNumEstimadores in all.
  EXPECT_EQ(bt["estimadores"].size(), static_cast<std::size_t>(kNumEstimadores));
  const auto ens = nlohmann::json::parse(Leer(prefijo + "_ens.json"));
  ASSERT_GT(ens["periodos"].size(), 0u) << texto;
  const auto& p = ens["periodos"][0];
  const double scada = p["energia"]["ajuste_24h"]["SCADA_MWh"];
  // With --factor-smec 0.5 the SMEC energy is half the SCADA energy: for example 3 MWh SCADA gives
  // 1.5 MWh SMEC.
  EXPECT_DOUBLE_EQ(p["energia"]["ajuste_24h"]["SMEC_MWh"].get<double>(), 0.5 * scada);
  // The recommended estimator's band keeps P10 at or below P90.
  EXPECT_LE(p["recomendado"]["P10_SCADA_MWh"].get<double>(),
            p["recomendado"]["P90_SCADA_MWh"].get<double>());
  const std::string horas = Leer(prefijo + "_ens_horarias.csv");
  // rfind with position 0 returns 0 only when the file starts with that header.
  EXPECT_EQ(horas.rfind("inicio,fin,muestras_siguiendo,ajuste_24h_SCADA_MWh", 0), 0u);
  // More than two newlines: the header plus at least two hourly rows.
  EXPECT_GT(std::count(horas.begin(), horas.end(), '\n'), 2);
}

// The back-test's models write their diagnostics in a scratch folder: the calibrator's own
// curva_s.xlt stays as it was, and the back-test's copy is kept apart in basura/backtest. The
// passes of a turbine made from the draw's own curve are not kept in basura/pasos either, where
// they would push out a farm's.
TEST_F(ComandoBacktestPrueba, ElBacktestNoSobrescribeLaCurvaSDelCalibrador) {
  const fs::path basura = dir_ / "basura_propia";
  fs::create_directories(basura);
  // The previous scratch folder is restored before the first assertion, so a failing check cannot
  // leave it pointing here.
  const std::string anterior = CarpetaBasura();
  FijarCarpetaBasura(basura.string());
  { std::ofstream(basura / "curva_s.xlt") << "del calibrador\n"; }
  const int rc = Ejecutar({"backtest", "--series", (dir_ / "uno.sas").string(), "--potencia", "2",
                           "--k", "4", "--salida", (dir_ / "bs").string()});
  FijarCarpetaBasura(anterior);
  ASSERT_EQ(rc, 0) << errores_.str();
  EXPECT_EQ(Leer(basura / "curva_s.xlt"), "del calibrador\n");
  EXPECT_TRUE(fs::is_regular_file(basura / "backtest" / "curva_s.xlt"));
  EXPECT_FALSE(fs::exists(basura / "pasos"));
}

// The lines of a run's estimate say when the binned curve stands in for the back-test's choice.
TEST(TextoEstimacion, DiceCuandoLaCurvaBinadaSustituyeAlRecomendado) {
  TEstimacionRestricciones r;
  r.recomendado = r.recomendado_previo = r.recomendado_backtest = kEstimadorApilado;
  r.total[static_cast<std::size_t>(kEstimadorApilado)] = 2;
  EXPECT_EQ(TextoEstimacion(r, 1).find("no se puede calcular"), std::string::npos);
  // Set aside by the consistency rules, the back-test's choice could still run: no stand-in.
  r.recomendado = kEstimadorBinadaCorregida;
  // respaldo marks a choice set aside by the consistency rules.
  r.respaldo = true;
  EXPECT_EQ(TextoEstimacion(r, 1).find("no se puede calcular"), std::string::npos)
      << TextoEstimacion(r, 1);
  r.respaldo = false;
  // The back-test picks combinado_corregido while curva_binada is shown, so the text names both,
  // the shown one first.
  r.recomendado = r.recomendado_previo = kEstimadorBinada;
  r.recomendado_backtest = PosicionEstimador("combinado_corregido");
  EXPECT_THAT(TextoEstimacion(r, 1),
              testing::StartsWith("Estimador recomendado: curva_binada\n(el contraste recomienda "
                                  "combinado_corregido, que aquí no se puede calcular)\n"
                                  "Energía no suministrada SCADA [MWh]: "));
}

// The report says the same: a stand-in only for a choice that cannot run here, never for one the
// consistency rules set aside.
TEST_F(ComandoBacktestPrueba, ElInformeSoloLlamaSustitutoAlQueNoSePuedeCalcular) {
  struct Caso {
    const char* nombre;
    int contraste, previo, figura;
    bool respaldo;
    bool sustituto;
  };
  const int apilado = kEstimadorApilado, binada = kEstimadorBinada,
            corregida = kEstimadorBinadaCorregida;
  const Caso casos[] = {
      {"la elección del contraste", apilado, apilado, apilado, false, false},
      {"apartada por las reglas", apilado, apilado, corregida, true, false},
      {"sin modelo combinado", PosicionEstimador("combinado_corregido"), binada, binada, false,
       true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TRestriccionesConInforme r;
    r.informe = (dir_ / "informe_sustituto.html").string();
    TEstimacionEjecucion e;
    e.estimacion.recomendado_backtest = c.contraste;
    e.estimacion.recomendado_previo = c.previo;
    e.estimacion.recomendado = c.figura;
    e.estimacion.respaldo = c.respaldo;
    // Writes the HTML report at r.informe and fills r.datos.estimacion.
    InformeConEstimacion(r, e);
    ASSERT_TRUE(r.datos.estimacion.has_value());
    // recomendado_contraste is filled only when the shown estimator replaces one that cannot run.
    EXPECT_EQ(r.datos.estimacion->recomendado_contraste.empty(), !c.sustituto);
    EXPECT_EQ(Leer(r.informe).find("que aquí no se puede calcular") != std::string::npos,
              c.sustituto);
  }
}

TEST_F(ComandoBacktestPrueba, ElBacktestGuardadoSeLeePorSuClave) {
  TResultadoBacktest r;
  r.recomendado = kEstimadorConjuntoAjustado;
  r.factor_conjunto = 1.1;
  // 2.0 / 3 and 1.0 / 3 have no short decimal form, so exact equality after reading shows the file
  // keeps every bit of such values.
  r.z[3] = {-0.5, 0.1, 2.0 / 3};
  r.metricas[1].disponible = false;
  // One weight per estimator; a file whose estimators lack peso_apilado is read below as stale.
  r.pesos_apilado.assign(static_cast<std::size_t>(kNumEstimadores), 0.0);
  r.pesos_apilado[5] = 0.3;
  r.pesos_apilado[17] = 2.0 / 3;
  // Two periods, each with every estimator's energy and band: only the recommended one's are kept.
  r.t0 = CodificarFecha(2015, 3, 1);
  // dt is one day divided by 144, i.e. ten minutes.
  r.dt = 1.0 / 144;
  for (int k = 0; k < 2; ++k) {
    TFilaBacktest f;
    // Period bounds are sample indices from t0: 100 to 130 for the first period, 150 to 180 for
    // the second.
    f.p.t = {100 + 50 * k, 130 + 50 * k};
    f.verdad = 1.25 + k;
    f.energia.fill(9);
    f.banda.fill({8, 9, 10});
    // Only the recommended estimator's energy and band differ from the 9 and {8, 9, 10} fillers,
    // so reading back 1/3 + k shows the right ones were kept.
    f.energia[static_cast<std::size_t>(r.recomendado)] = 1.0 / 3 + k;
    f.banda[static_cast<std::size_t>(r.recomendado)] = {0.2, 1.0 / 3, 0.7 + k};
    r.periodos.push_back(f);
  }
  const std::string archivo = (dir_ / "bt.json").string();
  // Stored under the key clave1; reading with any other key misses.
  GuardarBacktest(archivo, "clave1", r);
  TResultadoBacktest x;
  std::vector<TContrastePeriodo> contraste;
  ASSERT_TRUE(LeerBacktestGuardado(archivo, "clave1", x, &contraste));
  EXPECT_EQ(x.recomendado, r.recomendado);
  EXPECT_EQ(x.factor_conjunto, 1.1);
  EXPECT_EQ(x.pesos_apilado, r.pesos_apilado);
  ASSERT_EQ(contraste.size(), 2u);
  // Start of the second period: t0 + 150 / 144 days = one day and one hour after 2015-03-01T00:00.
  EXPECT_EQ(InstanteISO(contraste[1].inicio), "2015-03-02T01:00:00");
  EXPECT_EQ(contraste[1].verdad, 2.25);
  EXPECT_EQ(contraste[1].estimada, 1.0 / 3 + 1);
  EXPECT_EQ(contraste[1].banda.p10, 0.2);
  EXPECT_EQ(contraste[1].banda.p50, 1.0 / 3);
  EXPECT_EQ(contraste[1].banda.p90, 1.7);
  {
    // A file written before the periods were kept still serves, without them; a damaged list of
    // periods makes the file stale.
    auto j = nlohmann::json::parse(Leer(archivo));
    j.erase("contraste");
    j.erase("suma");  // kept later still
    std::ofstream(dir_ / "sin_periodos.json", std::ios::binary) << j.dump();
    TResultadoBacktest y;
    ASSERT_TRUE(
        LeerBacktestGuardado((dir_ / "sin_periodos.json").string(), "clave1", y, &contraste));
    EXPECT_TRUE(contraste.empty());
    // 30 February does not exist, so the single period's start cannot be read.
    j["contraste"] = {{{"inicio", "2015-02-30T00:00:00"}}};
    std::ofstream(dir_ / "periodos_rotos.json", std::ios::binary) << j.dump();
    // Even without asking for the periods, a damaged list makes the whole file a miss.
    EXPECT_FALSE(LeerBacktestGuardado((dir_ / "periodos_rotos.json").string(), "clave1", y));
  }
  {
    // A file written before the stacked weights existed is stale.
    auto j = nlohmann::json::parse(Leer(archivo));
    for (auto& e : j["estimadores"]) e.erase("peso_apilado");
    std::ofstream(dir_ / "viejo.json", std::ios::binary) << j.dump();
    TResultadoBacktest y;
    EXPECT_FALSE(LeerBacktestGuardado((dir_ / "viejo.json").string(), "clave1", y));
  }
  // The other fields read earlier into x round-trip too: the normalised errors exactly, the
  // availability per estimator.
  EXPECT_EQ(x.z[3], r.z[3]);
  EXPECT_FALSE(x.metricas[1].disponible);
  EXPECT_TRUE(x.metricas[2].disponible);
  // Another key, a damaged file or none: run it again.
  EXPECT_FALSE(LeerBacktestGuardado(archivo, "clave2", x));
  {
    std::ofstream f(archivo, std::ios::binary | std::ios::trunc);
    // A JSON text cut off in the middle of the estimators list.
    f << "{\"clave\": \"clave1\", \"estimadores\": [";
  }
  EXPECT_FALSE(LeerBacktestGuardado(archivo, "clave1", x));
  EXPECT_FALSE(LeerBacktestGuardado((dir_ / "no_existe.json").string(), "clave1", x));
  // A kept file edited by hand or damaged in a figure is a miss too, never trusted nor a failure;
  // a field of the wrong type is a miss in a file of the layout before the content's sum as well.
  GuardarBacktest(archivo, "clave1", r);
  // ordered_json keeps the fields in the order they were written when dumped again.
  const auto bueno = nlohmann::ordered_json::parse(Leer(archivo));
  struct Cambio {
    std::function<void(nlohmann::ordered_json&)> f;
    // Changes marked false are tried only with suma present; those marked true are tried again
    // with suma erased.
    bool tambien_sin_suma;
  };
  const std::vector<Cambio> cambios = {
      {[](auto& j) { j["factor_conjunto"] = 1.9; }, false},
      {[](auto& j) { j["estimadores"][3]["errores_normalizados"][0] = -0.4; }, false},
      {[](auto& j) { j["recomendado"] = "curva_binada"; }, false},
      {[](auto& j) { j["clave"] = 1; }, true},
      {[](auto& j) { j["recomendado"] = 3; }, true},
      {[](auto& j) { j["estimadores"][0] = "ajuste_24h"; }, true},
      {[](auto& j) { j["suma"] = 7; }, false},
      {[](auto& j) { j = nlohmann::ordered_json::array(); }, false},
  };
  for (std::size_t k = 0; k < cambios.size(); ++k) {
    for (const bool sin_suma : {false, true}) {
      if (sin_suma && !cambios[k].tambien_sin_suma) continue;
      SCOPED_TRACE(std::to_string(k) + (sin_suma ? " sin suma" : ""));
      auto j = bueno;
      cambios[k].f(j);
      if (sin_suma) j.erase("suma");
      std::ofstream(archivo, std::ios::binary | std::ios::trunc) << j.dump(1);
      TResultadoBacktest y;
      bool leido = true;
      // leido starts true, so a throw also fails the check that follows.
      EXPECT_NO_THROW(leido = LeerBacktestGuardado(archivo, "clave1", y));
      EXPECT_FALSE(leido);
    }
  }
  // The key follows every byte of the inputs and the options.
  TOpcionesComandoBacktest o;
  const std::string serie = (dir_ / "uno.sas").string(), copia = (dir_ / "copia.sas").string();
  fs::copy_file(serie, copia, fs::copy_options::overwrite_existing);
  // The second argument, empty here, is another input file whose bytes also enter the key.
  const std::string clave = ClaveBacktest(serie, "", o);
  // A byte-for-byte copy under another path gives the same key, so the path does not enter it.
  EXPECT_EQ(clave, ClaveBacktest(copia, "", o));
  {
    std::ofstream f(copia, std::ios::binary | std::ios::app);
    // One appended byte is enough to change the key.
    f << ' ';
  }
  EXPECT_NE(clave, ClaveBacktest(copia, "", o));
  EXPECT_NE(clave, ClaveBacktest(serie, copia, o));
  o.backtest.semilla = 2;
  EXPECT_NE(clave, ClaveBacktest(serie, "", o));
  // The model the trial runs with, whatever file stands in the central's folder: a run with
  // another combined model of the same central must not read this one's trial.
  o.modelo = ParqueEnFilasDeCinco("uno", 1, 2.0, 1);
  const std::string con_modelo = ClaveBacktest(serie, "", o);
  // An equal model built again gives the same key; changing one construction argument from 2.0 to
  // 2.5 changes it.
  o.modelo = ParqueEnFilasDeCinco("uno", 1, 2.0, 1);
  EXPECT_EQ(con_modelo, ClaveBacktest(serie, "", o));
  o.modelo = ParqueEnFilasDeCinco("uno", 1, 2.5, 1);
  EXPECT_NE(con_modelo, ClaveBacktest(serie, "", o));
}

TEST_F(ComandoBacktestPrueba, PeriodosSoloEnLosDiasPedidos) {
  const std::string prefijo = (dir_ / "febrero").string();
  // --desde accepts dd/mm/yyyy and --hasta ISO dates; the last day is included, so periods end by
  // the start of 15 February.
  ASSERT_EQ(Ejecutar({"backtest", "--series", (dir_ / "uno.sas").string(), "--potencia", "2",
                      "--sin-combinado", "--k", "6", "--desde", "01/02/2015", "--hasta",
                      "2015-02-14", "--salida", prefijo}),
            0)
      << errores_.str();
  const auto bt = nlohmann::json::parse(Leer(prefijo + "_backtest.json"));
  ASSERT_FALSE(bt["periodos"].empty());
  for (const auto& p : bt["periodos"]) {
    // ISO strings compare in time order, so string comparison checks the bounds.
    EXPECT_GE(p["inicio"].get<std::string>(), "2015-02-01T00:00") << p;
    EXPECT_LE(p["fin"].get<std::string>(), "2015-02-15T00:00") << p;
  }
  // The options are stored as typed, not rewritten in one date form.
  EXPECT_EQ(bt["opciones"]["desde"], "01/02/2015");
  EXPECT_EQ(bt["opciones"]["hasta"], "2015-02-14");
  // How steadily the folds rank the estimators, after the table and in the JSON.
  EXPECT_THAT(salida_.str(), testing::HasSubstr("Estabilidad del orden entre pliegues (Spearman "
                                                "medio): "));
  EXPECT_TRUE(bt["estabilidad_orden_spearman"].is_number());
  for (const auto& e : bt["estimadores"]) {
    // Places count from 1, and an estimator's worst place over the folds is never better than its
    // best.
    EXPECT_GE(e["puesto_peor_pliegue"].get<int>(), e["puesto_mejor_pliegue"].get<int>()) << e;
    EXPECT_GE(e["puesto_mejor_pliegue"].get<int>(), 1) << e;
  }
  // Days the series does not reach.
  EXPECT_EQ(Ejecutar({"backtest", "--series", (dir_ / "uno.sas").string(), "--potencia", "2",
                      "--sin-combinado", "--desde", "2016-01-01", "--hasta", "2016-01-31",
                      "--salida", prefijo}),
            1);
  EXPECT_THAT(errores_.str(),
              testing::EndsWith("modelado_ro: La serie " + (dir_ / "uno.sas").string() +
                                " no tiene muestras del 2016-01-01 al 2016-01-31\n"));
}

// A trial with no synthetic period, or none in which the farm reached its set-point, has nothing to
// rank the estimators by, and a series read against another farm's authorised power ranks them on
// nonsense: each fails, naming the series, and writes nothing.
TEST_F(ComandoBacktestPrueba, SinPeriodosNoHayBacktest) {
  const fs::path corta = dir_ / "corta.sas", calma = dir_ / "calma.sas";
  {
    auto mt = ParqueEnFilasDeCinco("uno", 1, 2.0, 1);
    const TTablaPotencia tabla(*mt, 12, 1.0);
    TOpcionesGenerador g;
    g.n_muestras = 60;
    // 60 samples are ten hours, too short for a period with 36 valid samples and unrestricted
    // samples on each side.
    GenerarSeries(tabla, *mt, g, corta.string());
    g.n_muestras = 20 * 144;
    // A changed weibull_a gives a series in which none of the five periods reaches its set-point.
    g.weibull_a = 0.5;
    GenerarSeries(tabla, *mt, g, calma.string());
  }
  // The same samples said to be an hour apart: every energy would come out a sixth of its size.
  const fs::path horaria = dir_ / "horaria.sas";
  {
    std::string t = Leer(dir_ / "uno.sas");
    std::size_t p = 0;
    // Skips the first three lines; the fourth, the sampling interval, becomes 1 while its \r is
    // kept before the newline.
    for (int k = 0; k < 3; ++k) p = t.find('\n', p) + 1;
    t.replace(p, t.find('\n', p) - p, "1\r");
    std::ofstream(horaria, std::ios::binary) << t;
  }
  // A 20 MW farm's hour given as one 2 MW turbine's: its power is read against the wrong
  // authorised power.
  const fs::path otra = dir_ / "otra_potencia.sas";
  {
    // Nine columns and 60 samples from 2015-01-01 00:00 at intervals of 1/6, with every line
    // ending in \r\n.
    std::string t =
        "VERSION_FORMATO_SERIES 1\r\n9\r\n2015 1 1 0 0 0\r\n1/6\r\n60\r\n144\r\n.........\r\n"
        "Vel Ang PE Temp Pre HumRel CGM fDisp PE_modelo\r\n";
    for (int k = 1; k <= 60; ++k) {
      // PE is 1 in sample 1, 12.5 in sample 30 and 10 elsewhere; against 2 MW × 1.2 = 2.4 MW, 59
      // of the 60 samples exceed it, the first being sample 2 at 00:10.
      const char* pe = k == 1 ? "1" : k == 30 ? "12.5" : "10";
      t += std::to_string(k) + " 11 250 " + pe + " 15 1013 70 20 1 10\r\n";
    }
    std::ofstream(otra, std::ios::binary) << t;
  }
  struct Caso {
    std::vector<std::string> args;
    std::string mensaje;
  };
  const std::string sas = (dir_ / "uno.sas").string();
  const std::vector<Caso> casos = {
      {{"backtest", "--series", corta.string()},
       "La serie " + corta.string() +
           " no deja sitio para ningún periodo sintético de 1 a 12 horas con 36 muestras "
           "válidas y sin restricción a cada lado"},
      {{"estimar", "--series", corta.string()},
       "La serie " + corta.string() +
           " no deja sitio para ningún periodo sintético de 1 a 12 horas con 36 muestras "
           "válidas y sin restricción a cada lado"},
      {{"backtest", "--series", sas, "--desde", "2015-06-01"},
       "La serie " + sas + " no tiene muestras del 2015-06-01 al final"},
      {{"estimar", "--series", horaria.string()},
       "La serie " + horaria.string() +
           " tiene muestras cada 60 minutos: los estimadores leen muestras de 10 minutos"},
      {{"backtest", "--series", calma.string()},
       "La serie " + calma.string() +
           " no llegó a la consigna en ninguno de sus 5 periodos sintéticos: no hay con qué "
           "comparar los estimadores"},
      {{"estimar", "--series", otra.string()},
       "La serie " + otra.string() +
           " da más de 1.2 veces la potencia autorizada (2 MW, --potencia) en 59 de sus 60 "
           "muestras de la columna PE (la primera, la muestra 2 de 2015-01-01T00:10:00; hasta "
           "12.5 MW): la potencia autorizada no es la de esta serie"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    std::vector<std::string> args = c.args;
    const std::string prefijo = (dir_ / "vacio").string();
    // Every case adds 2 MW, no combined model, five periods and the same prefix, so any file under
    // that prefix would come from a failed run.
    args.insert(args.end(),
                {"--potencia", "2", "--sin-combinado", "--k", "5", "--salida", prefijo});
    EXPECT_EQ(Ejecutar(args), 1);
    EXPECT_THAT(errores_.str(), testing::EndsWith("modelado_ro: " + c.mensaje + "\n"));
    EXPECT_FALSE(fs::exists(prefijo + "_backtest.csv"));
    EXPECT_FALSE(fs::exists(prefijo + "_ens.json"));
  }
}

TEST_F(ComandoBacktestPrueba, LineasMalFormadas) {
  const std::string sas = (dir_ / "uno.sas").string();
  struct Caso {
    std::vector<std::string> args;
    int estado;
    std::string mensaje;
  };
  // Status 2 messages end with the pointer to --help; status 1 messages, about data or files, do
  // not.
  const std::vector<Caso> casos = {
      {{"backtest", "--potencia", "2"},
       2,
       "modelado_ro: falta la serie: --series ARCHIVO.sas (modelado_ro --help)\n"},
      {{"backtest", "--series", sas},
       2,
       "modelado_ro: hace falta --pmt MODELO.pmt o --potencia MW (solo una) (modelado_ro "
       "--help)\n"},
      {{"backtest", "--series", sas, "--potencia", "2", "--pmt", "x.pmt"},
       2,
       "modelado_ro: hace falta --pmt MODELO.pmt o --potencia MW (solo una) (modelado_ro "
       "--help)\n"},
      {{"backtest", "--series", sas, "--potencia", "2", "--k", "0"},
       2,
       "modelado_ro: valor no válido para --k: '0' (modelado_ro --help)\n"},
      {{"backtest", "--series", sas, "--potencia", "2", "--factor-smec", "1"},
       2,
       "modelado_ro: la opción --factor-smec no corresponde al comando backtest (modelado_ro "
       "--help)\n"},
      {{"backtest", "--series", sas, "--potencia", "2", "--desde", "2015-02-30"},
       2,
       "modelado_ro: valor no válido para --desde: '2015-02-30' (modelado_ro --help)\n"},
      {{"backtest", "--series", sas, "--potencia", "2", "--horas-min", "5", "--horas-max", "2"},
       2,
       "modelado_ro: --horas-min 5 es mayor que --horas-max 2 (modelado_ro --help)\n"},
      {{"backtest", "--series", sas, "--potencia", "2", "--horas-min", "0.05"},
       2,
       "modelado_ro: valor no válido para --horas-min: '0.05' (al menos una muestra de 10 "
       "minutos) (modelado_ro --help)\n"},
      {{"estimar", "--series", sas, "--potencia", "2", "--consigna-min", "0"},
       2,
       "modelado_ro: valor no válido para --consigna-min: '0' (mayor que 0 y hasta 1) "
       "(modelado_ro --help)\n"},
      {{"backtest", "--series", sas, "--potencia", "2", "--consigna-max", "1.5"},
       2,
       "modelado_ro: valor no válido para --consigna-max: '1.5' (mayor que 0 y hasta 1) "
       "(modelado_ro --help)\n"},
      {{"backtest", "--series", sas, "--potencia", "2", "--consigna-min", "0.9"},
       2,
       "modelado_ro: --consigna-min 0.9 es mayor que --consigna-max 0.8 (modelado_ro --help)\n"},
      {{"backtest", "--series", sas, "--potencia", "2", "--tolerancia", "-0.01"},
       2,
       "modelado_ro: valor no válido para --tolerancia: '-0.01' (de 0 a 1) (modelado_ro "
       "--help)\n"},
      {{"estimar", "--series", sas, "--potencia", "2", "--diametro", "0"},
       2,
       "modelado_ro: valor no válido para --diametro: '0' (mayor que 0) (modelado_ro --help)\n"},
      {{"estimar", "--series", sas, "--potencia", "2", "--factor-smec", "-1"},
       2,
       "modelado_ro: valor no válido para --factor-smec: '-1' (mayor que 0) (modelado_ro "
       "--help)\n"},
      {{"estimar", "--series", sas, "--potencia", "2", "--salida", (dir_ / "no" / "r").string()},
       1,
       "modelado_ro: No existe la carpeta de los resultados: " + (dir_ / "no").string() +
           " (--salida " + (dir_ / "no" / "r").string() + ")\n"},
      {{"backtest", "--series", (dir_ / "no.sas").string(), "--potencia", "2"},
       1,
       "modelado_ro: No puedo abrir el archivo: " + (dir_ / "no.sas").string() + "\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    EXPECT_EQ(Ejecutar(c.args), c.estado);
    EXPECT_EQ(errores_.str(), c.mensaje);
  }
  // --help writes the command's usage to the output stream and returns 0.
  EXPECT_EQ(Ejecutar({"backtest", "--help"}), 0);
  EXPECT_EQ(salida_.str().rfind("Uso: modelado_ro backtest", 0), 0u);
}

}  // namespace
