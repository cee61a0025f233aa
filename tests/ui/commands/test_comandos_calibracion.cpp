#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "carpetas.h"
#include "errores.h"
#include "fechas.h"
#include "foundation/entorno_prueba.h"
#include "models/ayuda_calibrador.h"
#include "models/pasarela_prueba.h"
#include "numtext.h"
#include "uavance.h"
#include "ucalibrador.h"
#include "ucomandos_calibracion.h"
#include "ucomandos_informe.h"
#include "ucomandos_periodo.h"
#include "ucomandos_restricciones.h"
#include "uestimacion_ejecucion.h"
#include "ugeneradorseries.h"
#include "ugraficador.h"
#include "ui/informe/navegador_prueba.h"
#include "ulineacomandos.h"
#include "uparques_modelocombinado.h"
#include "upasosteoricos.h"
#include "useriesgrafico.h"
#include "useriestemporales.h"
#include "utokens.h"

namespace {

namespace fs = std::filesystem;
using testing::StrEq;
using testing::ThrowsMessage;

std::string Leer(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A progress stream that stops the work, as the window's "Cancelar" does, at the first line that
// holds `marca`.
class TSalidaQueCancela : public std::streambuf {
 public:
  explicit TSalidaQueCancela(std::string marca) : marca_(std::move(marca)) {}

 protected:
  int overflow(int c) override {
    if (c == '\n') {
      if (linea_.find(marca_) != std::string::npos) throw TCancelado();
      linea_.clear();
    } else {
      linea_ += static_cast<char>(c);
    }
    return c;
  }

 private:
  std::string marca_;
  std::string linea_;
};

// Every file of a folder tree with a digest of its bytes (short enough to print when they differ).
std::map<std::string, std::size_t> Contenido(const std::string& carpeta) {
  std::map<std::string, std::size_t> r;
  for (const auto& e : fs::recursive_directory_iterator(carpeta)) {
    r[e.path().string()] =
        e.is_regular_file() ? std::hash<std::string>{}(Leer(e.path().string())) : 0;
  }
  return r;
}

// The demo farm's database behind a gateway, a working and a diagnostics folder, and the farm's
// model downloaded with forty days of series generated from it (with set-point periods).
class ComandosCalibracion : public prueba_modelos::BaseDePrueba {
 protected:
  void SetUp() override {
    BaseDePrueba::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Sembrar(Leer(VELTRA_SEMILLA_DEMO));
    raiz = carpeta_.ruta() + "/raiz";
    basura = carpeta_.ruta() + "/basura";
    FijarCarpetaRaiz(raiz);
    FijarCarpetaBasura(basura);
    IniciarCarpetaRaiz();
    fs::create_directories(basura);
    auto c =
        std::make_unique<TDBrosxCon>("", "localhost", servidor_->puerto(), "/scripts/dovi.php");
    c->FijarEsperas(std::chrono::seconds(5), std::chrono::seconds(30));
    estado = std::make_unique<TEstadoAplicacion>(std::move(c));
    estado->textos.eNidCentral = "8";
    (void)btBajarParqueClick(*estado, progreso);
    // A coarse grid (20 m across the wind, 10 m along it) keeps the many farm computations of the
    // calibration quick; the model file is what the calibrator is built from.
    estado->ModeloTeorico()->grilla_rotada_dx = 20;
    estado->ModeloTeorico()->grilla_rotada_dy = 10;
    estado->ModeloTeorico()->GuardarEnArchivo(ArchivoModeloTeorico(8));
    const TTablaPotencia tabla(*estado->ModeloTeorico(), 12, 1.0);
    TOpcionesGenerador o;
    o.n_muestras = 144 * 40;
    o.consignas = true;
    // The first seed whose series holds a set-point period.
    const std::string sas = ArchivoCentral(8, "_series10min.sas");
    const NReal PAut = estado->ModeloTeorico()->potencia_autorizada_mw;
    for (;; ++o.semilla) {
      GenerarSeries(tabla, *estado->ModeloTeorico(), o, sas);
      const TSeriesDeDatos s(sas);
      int restringidas = 0;
      for (int k = 1; k <= s.Series[6].n(); ++k) {
        if (s.Series[6].elemento(k) < PAut - 0.5) ++restringidas;
      }
      if (restringidas > 0 || o.semilla > 50) break;
    }
  }

  // The demo farm's calibrator and combined model, with dates over its first 40 days.
  void ListoParaRestricciones() {
    (void)btLoadFromArchi_ModeloMTySeriesClick(*estado, progreso);
    (void)btCalcularMCClick(*estado, progreso);
    estado->textos.FechaDesde = "2015-01-01";
    estado->textos.FechaHasta = "2015-02-09";
  }

  std::string raiz, basura;
  std::ostringstream progreso;
  std::unique_ptr<TEstadoAplicacion> estado;
};

TEST_P(ComandosCalibracion, ElCaminoDelCalibradorAlModeloCombinado) {
  TEstadoAplicacion& e = *estado;
  // Build the calibrator from the model file and the series.
  e.textos.PorcentajeAjusteCurvaSinf = "10";
  e.textos.PorcentajeAjusteCurvaSsup = "90";
  TResultadoComando r = btLoadFromArchi_ModeloMTySeriesClick(e, progreso);
  EXPECT_TRUE(fs::exists(raiz + "/c8/c8_calibrador.clp"));
  ASSERT_NE(e.Calibrador(), nullptr);
  EXPECT_EQ(e.ModeloTeorico(), e.Calibrador()->modelo_teorico);
  EXPECT_EQ(e.ModeloEmpirico().get(), e.Calibrador()->modelo_empirico.get());
  EXPECT_EQ(e.textos.Caption, "Calibrador cargado, Parque: Parque Demo");
  EXPECT_EQ(e.porcentaje_ajuste_inf, 10);
  EXPECT_EQ(e.porcentaje_ajuste_sup, 90);
  EXPECT_EQ(e.textos.eLimiteDePotencia, "10");

  // The simulation gives the theoretical and the empirical figures.
  e.textos.eDir = "270";
  e.textos.eVAnemoEntrada = "9.99";
  r = btCalcularClick(e);
  EXPECT_GT(StrToReal(e.textos.ePE_MW_ModeloTeorico), 0);
  ASSERT_NE(r.Texto("ePE_MW_Representantes"), nullptr);
  EXPECT_GT(StrToReal(e.textos.eME_Peso), 0);
  EXPECT_NEAR(StrToReal(e.textos.ePE_MW_Representantes), StrToReal(e.textos.ePE_MW_ModeloTeorico),
              1.5);
  // The map's grid is kept for this simulation only: the model's next direction does not keep one.
  EXPECT_TRUE(e.ModeloTeorico()->TieneGrilla());
  e.ModeloTeorico()->PrepararDireccion(90, false);
  EXPECT_FALSE(e.ModeloTeorico()->TieneGrilla());

  // A station correction of another length: the calibrator tunes the new coefficients.
  e.textos.eEthaMeteo = "[ 2| 1; 1]";
  (void)btCalcularClick(e);
  EXPECT_EQ(e.Calibrador()->parametros.size(), 3U);
  EXPECT_EQ(e.Calibrador()->x_mejor.size(), 3U);
  // Calibrating then moves those coefficients and leaves the best ones in the model.
  e.Calibrador()->FijarSemillaAleatoria(1);
  e.Calibrador()->FijarSalida(progreso);
  r = btCalibrarParqueClick(e);
  ASSERT_NE(r.Texto("eErr2Calibrar"), nullptr);
  EXPECT_EQ(e.textos.eErr2Calibrar, RealAGeneral(e.Calibrador()->e_mejor));
  const TParque_ModeloTeorico& mt = *e.ModeloTeorico();
  EXPECT_EQ(mt.meteo_etha.elemento(1), e.Calibrador()->x_mejor[0]);
  EXPECT_EQ(mt.meteo_etha.elemento(2), e.Calibrador()->x_mejor[1]);
  EXPECT_EQ(mt.factor_perdidas, e.Calibrador()->x_mejor[2]);
  // The edits follow, so the next command that reads them keeps the calibrated values.
  EXPECT_EQ(e.textos.eEthaMeteo, mt.meteo_etha.a_texto());
  EXPECT_EQ(e.textos.eFactorPerdidasParque, RealAGeneral(mt.factor_perdidas));
  ASSERT_NE(r.Texto("eEthaMeteo"), nullptr);
  EXPECT_EQ(*r.Texto("eEthaMeteo"), e.textos.eEthaMeteo);
  EXPECT_TRUE(fs::exists(basura + "/calibrador_Parque Demo_FIN_.clp"));

  // Saving: nothing without a file; with one, the calibrator with the edits in force.
  EXPECT_TRUE(btGuardarCalibradorClick(e, std::nullopt).textos.empty());
  e.textos.eFactorPerdidasParque = "0.97";
  (void)btGuardarCalibradorClick(e, raiz + "/guardado.clp");
  EXPECT_EQ(
      TCalibradorParque::CrearDesdeArchivo(raiz + "/guardado.clp")->modelo_teorico->factor_perdidas,
      0.97);

  // The combined model from the central's calibrator file.
  (void)btCalcularMCClick(e, progreso);
  EXPECT_TRUE(fs::exists(raiz + "/c8/c8.pmc"));
  ASSERT_NE(e.ModeloCombinado(), nullptr);

  // The three curves for 270°.
  const TCurvasPotencia curvas = Button1Click(e);
  EXPECT_EQ(curvas.archivo_jpg, basura + "/curvas_MW_PE_MT_27000.jpg");
  EXPECT_TRUE(fs::exists(curvas.archivo_jpg));
  ASSERT_NE(curvas.grafico, nullptr);
  EXPECT_EQ(curvas.grafico->titulo, "Potencias ME y MT para el ángulo: 270.0°");

  // Loading the combined model makes it the calibrator too, and writes the comparison.
  EXPECT_TRUE(btCargarMCClick(e, std::nullopt).textos.empty());
  (void)btCargarMCClick(e, raiz + "/c8/c8.pmc");
  EXPECT_EQ(static_cast<TCalibradorParque*>(e.ModeloCombinado().get()), e.Calibrador().get());
  EXPECT_TRUE(fs::exists(basura + "/compartivacurvas.xlt"));
  // Releasing the calibrator slot leaves the combined model whole.
  e.LiberarCalibrador();
  ASSERT_NE(e.ModeloCombinado(), nullptr);
  EXPECT_EQ(e.ModeloCombinado()->modelo_teorico->nid_central, 8);
}

// With a folder for them, the wake passes procesar-mc computed over the whole series serve a later
// restriction run and its estimators: they compute none (the back-test reads its synthetic
// periods' samples at their measured inputs too), and give the very tables, kept back-test and
// lines that computing them all gives.
TEST_P(ComandosCalibracion, LosPasosGuardadosSirvenALasEjecucionesSiguientes) {
  TEstadoAplicacion& e = *estado;
  ListoParaRestricciones();
  const std::string series = ArchivoCentral(8, "_series10min.sas");
  const std::string tabla = raiz + "/c8/c8_Restricciones_ens_periodos.csv";
  const std::string backtest = ArchivoCentral(8, "_ens_backtest.json");
  const auto restricciones = [&] {
    e.potencias_restricciones = {};
    fs::remove(backtest);
    std::ostringstream lineas;
    EXPECT_FALSE(btProcesarRestriccionesClick(e, series, progreso).empty());
    EstimadoresTrasRestricciones(e, series, lineas, progreso);
    return std::vector<std::string>{Leer(tabla), Leer(backtest), lineas.str()};
  };
  const std::vector<std::string> calculadas = restricciones();
  ASSERT_NE(calculadas[2].find("Estimador recomendado: "), std::string::npos) << calculadas[2];

  const std::string carpeta = basura + "/pasos";
  struct TCarpeta {
    explicit TCarpeta(const std::string& c) { FijarCarpetaPasosTeoricos(c); }
    ~TCarpeta() { FijarCarpetaPasosTeoricos(""); }
  } con_carpeta(carpeta);
  // procesar-mc stops at the first sample of its last day.
  e.textos.FechaHasta = "2015-02-10";
  (void)btProcesarSeriesConMCClick(e, std::nullopt, progreso);
  e.textos.FechaHasta = "2015-02-09";
  std::vector<fs::path> archivos;
  for (const auto& x : fs::directory_iterator(carpeta)) archivos.push_back(x.path());
  ASSERT_EQ(archivos.size(), 1U);
  const std::string guardados = Leer(archivos[0].string());

  EXPECT_EQ(restricciones(), calculadas);
  EXPECT_EQ(Leer(archivos[0].string()), guardados) << "hubo pasos que calcular";
}

TEST_P(ComandosCalibracion, LasRestriccionesConElModeloCombinado) {
  TEstadoAplicacion& e = *estado;
  EXPECT_THAT([&] { (void)btProcesarRestriccionesClick(e, std::nullopt, progreso); },
              ThrowsMessage<Excepcion>(StrEq("No hay un calibrador cargado.")));
  (void)btLoadFromArchi_ModeloMTySeriesClick(e, progreso);
  EXPECT_THAT([&] { (void)btProcesarSeriesConMCClick(e, std::nullopt, progreso); },
              ThrowsMessage<Excepcion>(StrEq("No hay un modelo combinado cargado.")));
  (void)btCalcularMCClick(e, progreso);
  e.textos.FechaDesde = "01/01/2015";
  e.textos.FechaHasta = "2015-02-09";
  // Cancelling the dialog does nothing.
  EXPECT_TRUE(btProcesarRestriccionesClick(e, std::nullopt, progreso).empty());
  const std::string series = ArchivoCentral(8, "_series10min.sas");
  // What a run killed half way left behind goes with the next run.
  const std::string abandonada = raiz + "/c8/.en_curso_999999999_0";
  fs::create_directories(abandonada);
  std::ofstream(abandonada + "/ResultadosMC_x.xlt") << "a medias";
  const auto periodos = btProcesarRestriccionesClick(e, series, progreso);
  EXPECT_FALSE(fs::exists(abandonada));
  EXPECT_FALSE(periodos.empty());
  EXPECT_TRUE(fs::exists(raiz + "/c8/c8_Restricciones_horarias.xlt"));
  for (const auto& p : periodos) EXPECT_LT(p.fin, CodificarFecha(2015, 2, 11));
  {
    // The estimators that follow the run take the combined powers it computed, and the back-test
    // the theoretical passes behind them: the same tables, kept back-test and lines as when they
    // compute them afresh, and values that are really read.
    ASSERT_FALSE(e.potencias_restricciones.sin_consigna.empty());
    const int de_la_pasada = e.potencias_restricciones.pasos.Guardados();
    EXPECT_GT(de_la_pasada, 0);
    const std::string tabla = raiz + "/c8/c8_Restricciones_ens_periodos.csv";
    const std::string backtest = ArchivoCentral(8, "_ens_backtest.json");
    fs::remove(backtest);
    std::ostringstream de_la_corrida, de_nuevo, alterada;
    EstimadoresTrasRestricciones(e, series, de_la_corrida, progreso);
    ASSERT_NE(de_la_corrida.str().find("Estimador recomendado: "), std::string::npos)
        << de_la_corrida.str();
    // The back-test's combined model took them and added its own.
    EXPECT_GT(e.potencias_restricciones.pasos.Guardados(), de_la_pasada);
    const std::string con_la_corrida = Leer(tabla);
    const std::string backtest_con_la_corrida = Leer(backtest);
    const auto guardadas = e.potencias_restricciones;
    e.potencias_restricciones = {};
    fs::remove(backtest);
    EstimadoresTrasRestricciones(e, series, de_nuevo, progreso);
    EXPECT_EQ(Leer(tabla), con_la_corrida);
    EXPECT_EQ(Leer(backtest), backtest_con_la_corrida);
    EXPECT_EQ(de_nuevo.str(), de_la_corrida.str());
    e.potencias_restricciones = guardadas;
    for (NReal& p : e.potencias_restricciones.sin_consigna) p = std::isnan(p) ? p : 0.0;
    EstimadoresTrasRestricciones(e, series, alterada, progreso);
    EXPECT_NE(Leer(tabla), con_la_corrida);
    e.potencias_restricciones = guardadas;
  }
  {
    // The end date is included whole: a run from a period's day to the same day finds it, and
    // nothing of the next day.
    const TFechaHora dia = std::floor(periodos.front().inicio);
    e.textos.FechaDesde = e.textos.FechaHasta = FormatearFechaHora("yyyy-mm-dd", dia);
    const auto del_dia = btProcesarRestriccionesClick(e, series, progreso);
    ASSERT_FALSE(del_dia.empty());
    EXPECT_EQ(del_dia.front().inicio, periodos.front().inicio);
    for (const auto& p : del_dia) EXPECT_LT(p.inicio, dia + 1);
    e.textos.FechaDesde = "01/01/2015";
    e.textos.FechaHasta = "2015-02-09";
  }

  const NReal ens = btProcesarSeriesConMCClick(e, std::nullopt, progreso);
  EXPECT_GE(ens, 0);
  EXPECT_TRUE(fs::exists(raiz + "/c8/ResultadosMC_2015010120150209.xlt")) << progreso.str();

  // Stopped half way, after a restriction period's table was written and before the hourly
  // table, a run leaves every earlier table as it was and nothing of its own.
  for (const auto& [ruta, resumen] : Contenido(raiz + "/c8")) {
    if (ruta.ends_with(".xlt")) std::ofstream(ruta, std::ios::binary) << "previo";
  }
  const std::map<std::string, std::size_t> antes = Contenido(raiz + "/c8");
  const auto cancelar = [&](const char* marca, const auto& orden) {
    TSalidaQueCancela buf(marca);
    std::ostream salida(&buf);
    salida.exceptions(std::ios::badbit);
    EXPECT_THROW(orden(salida), TCancelado) << marca;
    EXPECT_EQ(Contenido(raiz + "/c8"), antes) << marca;
  };
  cancelar("Fin cálculo del Modelo Combinado",
           [&](std::ostream& s) { (void)btProcesarRestriccionesClick(e, series, s); });
  cancelar("2015", [&](std::ostream& s) { (void)btProcesarSeriesConMCClick(e, std::nullopt, s); });

  // Dates the wrong way round: each run refuses before it writes anything, instead of finding
  // nothing and reporting 0 MWh.
  {
    e.textos.FechaDesde = "09/02/2015";
    e.textos.FechaHasta = "2015-01-01";
    const std::string mensaje =
        "La fecha «Hasta» (2015-01-01) es anterior a la fecha «Desde» (09/02/2015).";
    const std::map<std::string, std::size_t> previo = Contenido(raiz + "/c8");
    const std::pair<const char*, std::function<void()>> ordenes[] = {
        {"con MC", [&] { (void)btProcesarSeriesConMCClick(e, std::nullopt, progreso); }},
        {"R.O.", [&] { (void)btProcesarRestriccionesClick(e, series, progreso); }},
        {"informe", [&] { (void)ProcesarRestriccionesConInforme(e, series, progreso); }},
    };
    for (const auto& [nombre, orden] : ordenes) {
      SCOPED_TRACE(nombre);
      EXPECT_THAT(orden, ThrowsMessage<Excepcion>(StrEq(mensaje)));
      EXPECT_EQ(Contenido(raiz + "/c8"), previo);
    }
    e.textos.FechaDesde = "01/01/2015";
    e.textos.FechaHasta = "2015-02-09";
  }

  // A calibrator of another farm beside the combined model: refused.
  e.ModeloDelCalibrador()->nid_central = 9;
  EXPECT_THAT([&] { (void)btProcesarSeriesConMCClick(e, std::nullopt, progreso); },
              ThrowsMessage<Excepcion>(StrEq(
                  "El modelo combinado (central 8) y el calibrador (central 9) son de centrales "
                  "distintas.")));
}

// The window's run cancelled once its tables and page are in place: the estimation alone stops,
// its files (an earlier run's too) go, and the result says what stays instead of passing for a
// run that wrote nothing.
TEST_P(ComandosCalibracion, CancelarLaEstimacionConservaLaEjecucion) {
  TEstadoAplicacion& e = *estado;
  ListoParaRestricciones();
  const std::string series = ArchivoCentral(8, "_series10min.sas");
  const std::string ens = raiz + "/c8/c8_Restricciones_ens.json";
  const TResultadoComando entera = RestriccionesConEstimacion(e, series, progreso);
  EXPECT_TRUE(entera.mensajes.empty());
  ASSERT_TRUE(fs::exists(ens));

  TSalidaQueCancela tb("Estimador recomendado");
  std::ostream salida(&tb);
  salida.exceptions(std::ios::badbit);
  const TResultadoComando r = RestriccionesConEstimacion(e, series, salida);
  ASSERT_EQ(r.mensajes.size(), 1U);
  EXPECT_THAT(r.mensajes[0], testing::HasSubstr("cancelada"));
  ASSERT_TRUE(r.informe);
  EXPECT_TRUE(fs::exists(*r.informe));
  EXPECT_TRUE(fs::exists(raiz + "/c8/c8_Restricciones_horarias.xlt"));
  EXPECT_FALSE(fs::exists(ens));

  // Before the tables are in place the cancellation stops the run.
  TSalidaQueCancela antes("Fin cálculo del Modelo Combinado");
  std::ostream corta(&antes);
  corta.exceptions(std::ios::badbit);
  EXPECT_THROW((void)RestriccionesConEstimacion(e, series, corta), TCancelado);
}

// The period commands' cores as the command line and the fleet call them: a period the wrong way
// round is refused in the window's words before anything is read or written, and the figures a
// run returns are those of the JSON summary it leaves (the fleet takes them from the struct).
TEST_P(ComandosCalibracion, NucleosDeLosComandosDePeriodo) {
  ListoParaRestricciones();
  const auto peticion = [&](const char* desde, const char* hasta) {
    TPeticionRestricciones p;
    p.central = 8;
    p.periodo = LeerPeriodoDias(desde, hasta);
    p.pasarela = "localhost:" + std::to_string(servidor_->puerto());
    p.estimadores = false;
    return p;
  };
  {
    const TPeticionRestricciones p = peticion("09/02/2015", "2015-01-01");
    const std::string mensaje =
        "La fecha «Hasta» (2015-01-01) es anterior a la fecha «Desde» (09/02/2015).";
    const std::map<std::string, std::size_t> previo = Contenido(raiz + "/c8");
    std::ostringstream s;
    EXPECT_THAT([&] { (void)EjecutarRestricciones(p, s, s); },
                ThrowsMessage<Excepcion>(StrEq(mensaje)));
    EXPECT_THAT([&] { (void)EjecutarProcesarMC(p, s, s); },
                ThrowsMessage<Excepcion>(StrEq(mensaje)));
    EXPECT_EQ(Contenido(raiz + "/c8"), previo);
  }
  std::ostringstream salida, errores;
  const TResultadoPeriodo r =
      EjecutarRestricciones(peticion("2015-01-01", "2015-02-09"), salida, errores);
  ASSERT_FALSE(r.periodos.empty());
  EXPECT_EQ(r.texto_resumen, Leer(r.archivo_resumen));
  const nlohmann::json j = nlohmann::json::parse(r.texto_resumen);
  EXPECT_EQ(j["totales"]["energia_no_suministrada_scada_mwh"].get<NReal>(), r.energia_scada);
  EXPECT_EQ(j["totales"]["energia_no_suministrada_smec_mwh"].get<NReal>(), r.energia_smec);
  EXPECT_EQ(j["factor_smec_scada"].get<NReal>(), r.factor_smec);
  ASSERT_EQ(j["periodos"].size(), r.periodos.size());
  EXPECT_THAT(
      salida.str(),
      testing::HasSubstr("Energía no suministrada [MWh]: " + RealAGeneral(r.energia) + "\n"));
}

// The demo farm's restriction run with its report, opened as a reader would: every chart drawn
// with its series, no script error, and the table's totals those of the run's JSON summary.
TEST_P(ComandosCalibracion, ElInformeDeLasRestriccionesEnElNavegador) {
  TEstadoAplicacion& e = *estado;
  ListoParaRestricciones();
  // Cancelling the dialog runs nothing and writes no page.
  EXPECT_TRUE(ProcesarRestriccionesConInforme(e, std::nullopt, progreso).informe.empty());
  const std::string series = ArchivoCentral(8, "_series10min.sas");
  const TRestriccionesConInforme r = ProcesarRestriccionesConInforme(e, series, progreso);
  ASSERT_FALSE(r.periodos.empty());
  EXPECT_EQ(r.informe, raiz + "/c8/c8_informe_restricciones_20150101_20150209.html");
  ASSERT_TRUE(fs::exists(r.informe));
  // The same run as without the report: the same periods and energies.
  const auto sin_informe = btProcesarRestriccionesClick(e, series, progreso);
  ASSERT_EQ(sin_informe.size(), r.periodos.size());
  for (std::size_t k = 0; k < r.periodos.size(); ++k) {
    EXPECT_EQ(sin_informe[k].energia_scada, r.periodos[k].energia_scada);
  }

  // The command line's run: its page, printed to PDF when chromium is there, and its JSON summary.
  const auto navegador = prueba_informe::Navegador();
  std::ostringstream s, errores;
  const std::string pagina = raiz + "/informe.html", pdf = raiz + "/informe.pdf";
  std::vector<std::string> orden = {
      "informe",    "--central",  "8",
      "--desde",    "2015-01-01", "--hasta",
      "2015-02-09", "--salida",   pagina,
      "--raiz",     raiz,         "--basura",
      basura,       "--pasarela", "localhost:" + std::to_string(servidor_->puerto())};
  if (navegador) orden.insert(orden.end(), {"--pdf", pdf});
  ASSERT_EQ(ModeladoRO(orden, s, errores), 0) << errores.str();
  const nlohmann::json resumen = nlohmann::json::parse(Leer(raiz + "/c8/c8_Restricciones.json"));
  const nlohmann::json& totales = resumen["totales"];
  ASSERT_EQ(totales["periodos"], r.periodos.size());

  if (!navegador) GTEST_SKIP() << "chromium no está instalado";
  const std::string dom =
      prueba_informe::VolcarDOM(*navegador, pagina, carpeta_.ruta() + "/perfil");
  const nlohmann::json v = prueba_informe::Verificacion(dom);
  ASSERT_TRUE(v.is_object()) << dom.substr(0, 2000);
  EXPECT_EQ(v["errores"], nlohmann::json::array());
  // Periods, months, hours, the power curve (five filters and three models), the map and the
  // back-test behind the recommended estimate (its errors; its band and the truth).
  const std::vector<std::pair<std::string, int>> esperados = {
      {"grafico-periodo", 3},        {"grafico-meses", 2}, {"grafico-horas", 2},
      {"grafico-curva", 8},          {"grafico-mapa", 2},  {"grafico-backtest-error", 1},
      {"grafico-backtest-bandas", 4}};
  ASSERT_EQ(v["graficos"].size(), esperados.size()) << v.dump();
  for (std::size_t k = 0; k < esperados.size(); ++k) {
    SCOPED_TRACE(esperados[k].first);
    EXPECT_EQ(v["graficos"][k]["id"], esperados[k].first);
    EXPECT_EQ(v["graficos"][k]["series"], esperados[k].second);
    EXPECT_EQ(v["graficos"][k]["dibujado"], true);
  }
  // The run's totals, then the recommended estimator's total and band, as its own summary gives
  // them; the estimator is named on the page.
  const nlohmann::json ens = nlohmann::json::parse(Leer(raiz + "/c8/c8_Restricciones_ens.json"));
  const std::string recomendado = ens["recomendado"];
  const nlohmann::json& banda = ens["banda_total_SCADA_MWh"];
  EXPECT_THAT(
      prueba_informe::ValoresFila(dom, "totales"),
      testing::ElementsAre(
          totales["energia_no_suministrada_scada_mwh"].get<double>(),
          totales["energia_no_suministrada_smec_mwh"].get<double>(),
          testing::DoubleNear(ens["total_SCADA_MWh"][recomendado].get<double>(), 1e-9),
          banda["P10"].get<double>(), banda["P50"].get<double>(), banda["P90"].get<double>()));
  EXPECT_THAT(s.str(), testing::HasSubstr("Estimador recomendado: " + recomendado + "\n"));
  // Named in plain words for the client, not by its name in the files.
  EXPECT_THAT(dom, testing::HasSubstr("<dt>Estimador</dt><dd>" +
                                      NombreEstimadorLegible(recomendado) + "</dd>"));
  // The headline's figure is the recommended total of the estimation's JSON.
  const double cifra = std::stod(prueba_informe::Entre(dom, "id=\"valor-cifra\" data-v=\"", "\""));
  EXPECT_NEAR(cifra, ens["total_SCADA_MWh"][recomendado].get<double>(), 1e-9);

  // The printed report: every period of the summary on one line from its start to its end, the
  // band's columns, the same headline figure and no path of the machine.
  const std::optional<std::string> texto = prueba_informe::TextoPDF(pdf);
  if (!texto) GTEST_SKIP() << "pdftotext no está instalado (poppler-utils)";
  const auto minutos = [](std::string iso) {
    iso[10] = ' ';
    return iso.substr(0, 16);
  };
  std::vector<std::string> lineas;
  std::istringstream flujo(*texto);
  for (std::string l; std::getline(flujo, l);) lineas.push_back(l);
  for (const nlohmann::json& p : resumen["periodos"]) {
    const std::string inicio = minutos(p["inicio"]), fin = minutos(p["fin"]);
    SCOPED_TRACE(inicio);
    EXPECT_TRUE(std::any_of(lineas.begin(), lineas.end(), [&](const std::string& l) {
      return l.find(inicio) != std::string::npos && l.find(fin) != std::string::npos;
    }));
  }
  for (const char* t : {"P10", "P50", "P90", "Página 1 de "}) {
    EXPECT_THAT(*texto, testing::HasSubstr(t));
  }
  const std::size_t etiqueta = texto->find("Energía no suministrada a citar");
  ASSERT_NE(etiqueta, std::string::npos);
  EXPECT_THAT(texto->substr(etiqueta, 200),
              testing::HasSubstr(NumeroFijoInforme(cifra, 3) + " MWh"));
  EXPECT_EQ(texto->find(raiz), std::string::npos);
  EXPECT_EQ(texto->find("file:"), std::string::npos);
}

TEST_P(ComandosCalibracion, SinLosObjetosActualesLasOrdenesSeNiegan) {
  TEstadoAplicacion& e = *estado;
  // A model without a calibrator: nothing to calibrate, no curves.
  EXPECT_THAT([&] { (void)btCalibrarParqueClick(e); },
              ThrowsMessage<Excepcion>(StrEq("No hay un calibrador cargado.")));
  EXPECT_THAT([&] { (void)Button1Click(e); },
              ThrowsMessage<Excepcion>(StrEq("No hay un calibrador cargado.")));
  // No model: the fixed calibrator file is looked for first.
  e.LiberarModeloTeorico();
  EXPECT_THROW((void)btCalibrarParqueClick(e), ExcepcionES);
  // The built-in list of the simple calibration: central 8's calibrator file is not there yet.
  EXPECT_THROW((void)CalibrarSimpleEthaMeteoClick(e, progreso), Excepcion);
  // A mistyped central changes nothing.
  e.textos.eNidCentral = "8x";
  EXPECT_THROW((void)btLoadFromArchi_ModeloMTySeriesClick(e, progreso), ExcepcionConversion);
  EXPECT_FALSE(e.rango_ajuste_leido);
}

TEST_P(ComandosCalibracion, SupercentralesCrearYBorrar) {
  TEstadoAplicacion& e = *estado;
  // An identifier without a model row.
  e.textos.NIDsupercentralBorrar = "77";
  int preguntas = 0;
  const TConfirmar no = [&](const std::string&, const std::string&) {
    ++preguntas;
    return false;
  };
  TResultadoComando r = BorrarSupercentralClick(e, no);
  EXPECT_THAT(r.mensajes, testing::ElementsAre("La supercentral: 77 no existe"));
  EXPECT_EQ(preguntas, 0);

  // The supercentral of the demo farm alone: its series must be in its folder.
  e.textos.NIDcentralesAunir = "8";
  e.textos.NIDcentralAnemo = "8";
  e.textos.PorcentajeAjusteCurvaSinf = "10";
  (void)CrearSupercentralClick(e, progreso);
  ASSERT_NE(e.Calibrador(), nullptr);
  EXPECT_EQ(e.ModeloTeorico()->nid_central, 8);
  EXPECT_TRUE(fs::exists(raiz + "/c8/c8_calibrador.clp"));
  const auto filas = Contar("modelo_teorico");

  // "No" changes nothing.
  e.textos.NIDsupercentralBorrar = "8";
  std::string titulo, texto;
  r = BorrarSupercentralClick(e, [&](const std::string& t, const std::string& x) {
    titulo = t;
    texto = x;
    return false;
  });
  EXPECT_TRUE(r.mensajes.empty());
  EXPECT_EQ(titulo, "ATENCIÓN!");
  EXPECT_EQ(texto, "¿Está seguro que desea borrar la supercentral: 8 ?");
  EXPECT_EQ(Contar("modelo_teorico"), filas);
  EXPECT_NE(e.Calibrador(), nullptr);

  // A delete the database refuses is reported with the database's reason.
  motor_->FallarSentencias("DELETE FROM modelo_teorico WHERE");
  r = BorrarSupercentralClick(e, [](const std::string&, const std::string&) { return true; });
  motor_->FallarSentencias("");
  ASSERT_EQ(r.mensajes.size(), 1u);
  EXPECT_THAT(r.mensajes[0], testing::StartsWith("No se pudo borrar la supercentral 8: "));
  EXPECT_THAT(r.mensajes[0], testing::HasSubstr("falla de prueba"));
  EXPECT_EQ(Contar("modelo_teorico"), filas);

  // "Yes" deletes the model rows and leaves no current model or calibrator.
  r = BorrarSupercentralClick(e, [](const std::string&, const std::string&) { return true; });
  EXPECT_THAT(r.mensajes, testing::ElementsAre("La supercentral 8 ha sido borrada"));
  EXPECT_EQ(Contar("modelo_teorico"), 0);
  EXPECT_EQ(Contar("modelo_teorico_etha_molinos"), 0);
  EXPECT_EQ(Contar("centrales"), 1);
  EXPECT_EQ(e.ModeloTeorico(), nullptr);
  EXPECT_EQ(e.Calibrador(), nullptr);
}

std::vector<std::vector<std::string>> Filas(const std::string& texto, const std::string& fin_linea,
                                            char separador) {
  std::vector<std::vector<std::string>> r;
  for (const std::string& l : ayuda::Partir(texto, fin_linea)) {
    if (!l.empty()) r.push_back(ayuda::Partir(l, std::string(1, separador)));
  }
  return r;
}

double Numero(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return TextoARealArchivo(s);
}

// The CSV tables and the JSON summary of a restriction run hold the .xlt tables' figures to the
// last digit, without totals rows, with empty fields where the xlt shows placeholders.
void CompararSalidasAbiertas(const std::string& carpeta, const std::string& salida) {
  const std::string json_ruta = carpeta + "/c8_Restricciones.json";
  ASSERT_NE(salida.find("Resumen: " + json_ruta + "\n"), std::string::npos) << salida;
  const nlohmann::json j = nlohmann::json::parse(Leer(json_ruta));
  EXPECT_EQ(j["comando"], "restricciones");
  EXPECT_EQ(j["central"], 8);
  EXPECT_EQ(j["desde"], "2015-01-01T00:00:00");
  EXPECT_EQ(j["hasta"], "2015-02-10T00:00:00");
  const auto& periodos = j["periodos"];
  ASSERT_GE(periodos.size(), 1U);
  EXPECT_NE(salida.find("Periodos de restricción: " + std::to_string(periodos.size()) + "\n"),
            std::string::npos);
  double total = 0;
  for (const auto& p : periodos) {
    const std::string xlt = p["tabla_xlt"], csv = p["tabla_csv"];
    SCOPED_TRACE(xlt);
    const auto x = Filas(Leer(xlt), "\r\n", '\t');
    const auto c = Filas(Leer(csv), "\n", ',');
    // The xlt: header, samples, totals heading and totals; the CSV: header and samples.
    ASSERT_EQ(c.size() + 2, x.size());
    ASSERT_EQ(c[0].size(), 13U);
    EXPECT_EQ(c[0][0], "instante");
    NReal suma = 0;
    for (std::size_t k = 1; k < c.size(); ++k) {
      // Command-line runs write ISO dates in the xlt as well.
      EXPECT_EQ(x[k][0].substr(0, 10), c[k][0].substr(0, 10));
      EXPECT_EQ(Numero(x[k][1]), std::stod(c[k][1]));
      EXPECT_EQ(Numero(x[k][3]), std::stod(c[k][3]));
      EXPECT_EQ(Numero(x[k][6]), std::stod(c[k][9]));
      if (c[k][10] == "1") {
        EXPECT_EQ(Numero(x[k][5]), std::stod(c[k][8]));
      } else {
        // The xlt's placeholder for the modelled power of an invalid sample is an empty field.
        EXPECT_EQ(c[k][8], "");
        EXPECT_LT(Numero(x[k][5]), -1000);
      }
      suma += std::stod(c[k][9]) / 6;
    }
    const auto& totales = x.back();
    EXPECT_EQ(p["energia_no_suministrada_scada_mwh"].get<double>(), Numero(totales[2]));
    EXPECT_EQ(p["energia_no_suministrada_smec_mwh"].get<double>(), Numero(totales[4]));
    EXPECT_EQ(p["energia_no_suministrada_scada_mwh"].get<double>(), suma);
    total += p["energia_no_suministrada_scada_mwh"].get<double>();
  }
  EXPECT_EQ(j["totales"]["energia_no_suministrada_scada_mwh"].get<double>(), total);
  EXPECT_NE(salida.find("Energía no suministrada [MWh]: " + RealAGeneral(total) + "\n"),
            std::string::npos);
  // The hourly table: the same hours and energies, its total in the summary.
  const auto hx = Filas(Leer(j["tabla_horaria"]["xlt"]), "\r\n", '\t');
  const auto hc = Filas(Leer(j["tabla_horaria"]["csv"]), "\n", ',');
  ASSERT_EQ(hc.size() + 1, hx.size());
  for (std::size_t k = 1; k < hc.size(); ++k) {
    EXPECT_EQ(Numero(hx[k][1]), std::stod(hc[k][1]));
    EXPECT_EQ(Numero(hx[k][3]), std::stod(hc[k][3]));
    EXPECT_EQ(hc[k][0].size(), 19U);
    EXPECT_EQ(hc[k][0].substr(13), ":00:00");
  }
  EXPECT_EQ(hx.back()[0], "E[MWh] totales");
  EXPECT_EQ(j["tabla_horaria"]["energia_no_suministrada_scada_mwh"].get<double>(),
            Numero(hx.back()[1]));
  // The inputs as they were read.
  ASSERT_EQ(j["entradas"].size(), 3U);
  for (const auto& e : j["entradas"]) {
    EXPECT_EQ(e["bytes"].get<std::uintmax_t>(), fs::file_size(e["archivo"].get<std::string>()));
    EXPECT_EQ(e["sha256"].get<std::string>().size(), 64U);
  }
  EXPECT_EQ(j["entradas"][0]["archivo"], carpeta + "/c8_series10min.sas");
}

// The road of the command line: each command finds what the one before left in the folder.
TEST_P(ComandosCalibracion, LineaDeComandosDelCalibradorALasRestricciones) {
  const std::string pasarela = "localhost:" + std::to_string(servidor_->puerto());
  auto correr = [&](std::vector<std::string> args, std::string& salida, std::string& errores) {
    args.insert(args.end(), {"--raiz", raiz, "--basura", basura, "--pasarela", pasarela});
    std::ostringstream s, e;
    const int rc = ModeladoRO(args, s, e);
    salida = s.str();
    errores = e.str();
    return rc;
  };
  std::string s, e;
  // A command whose input is not there yet names the one that writes it, and writes nothing.
  EXPECT_EQ(correr({"combinado", "--central", "8"}, s, e), 1);
  EXPECT_EQ(e, "modelado_ro: No existe " + raiz +
                   "/c8/c8_calibrador.clp (modelado_ro calibrador "
                   "--central 8)\n");
  EXPECT_FALSE(fs::exists(raiz + "/c8/c8.pmc"));

  ASSERT_EQ(correr({"calibrador", "--central", "8", "--inf", "5", "--sup", "95"}, s, e), 0) << e;
  EXPECT_NE(s.find("Calibrador: " + raiz + "/c8/c8_calibrador.clp\n"), std::string::npos);
  // The sector charts only when asked for.
  const auto jpegs = [&] {
    int n = 0;
    for (const auto& a : fs::directory_iterator(raiz + "/c8")) n += a.path().extension() == ".jpg";
    return n;
  };
  EXPECT_EQ(jpegs(), 0);
  ASSERT_EQ(correr({"combinado", "--central", "8"}, s, e), 0) << e;
  EXPECT_TRUE(fs::exists(raiz + "/c8/c8.pmc"));
  ASSERT_EQ(correr({"simular", "--central", "8"}, s, e), 0) << e;
  EXPECT_NE(s.find("Potencia Modelo Empírico [MW]: "), std::string::npos) << s;
  ASSERT_EQ(correr({"curvas", "--central", "8", "--dir", "22.5"}, s, e), 0) << e;
  EXPECT_TRUE(fs::exists(basura + "/curvas_MW_PE_MT_2250.jpg"));
  ASSERT_EQ(
      correr({"restricciones", "--central", "8", "--desde", "2015-01-01", "--hasta", "2015-02-09"},
             s, e),
      0)
      << e;
  EXPECT_NE(s.find("Energía no suministrada [MWh]: "), std::string::npos);
  CompararSalidasAbiertas(raiz + "/c8", s);
  // After the run's own lines: every estimator per period and hour beside its tables, and the
  // recommended one's figure and band printed last, from a back-test of the farm kept in the
  // central's folder and read again by the next run over the same inputs.
  {
    const std::size_t propias = s.find("Resumen: "),
                      recomendado = s.find("Estimador recomendado: ");
    ASSERT_NE(recomendado, std::string::npos) << s;
    EXPECT_GT(recomendado, propias);
    EXPECT_NE(s.find("Energía no suministrada SMEC [MWh]: ", recomendado), std::string::npos);
    EXPECT_NE(e.find("Backtest de los estimadores"), std::string::npos);
    EXPECT_TRUE(fs::exists(raiz + "/c8/c8_ens_backtest.json"));
    const auto corrida = nlohmann::json::parse(Leer(raiz + "/c8/c8_Restricciones.json"));
    const auto ens = Filas(Leer(raiz + "/c8/c8_Restricciones_ens_periodos.csv"), "\n", ',');
    ASSERT_EQ(ens.size(), corrida["periodos"].size() + 1);
    EXPECT_EQ(ens[0][0], "inicio");
    EXPECT_EQ(ens[0].back(), "avisos");
    EXPECT_TRUE(fs::exists(raiz + "/c8/c8_Restricciones_ens_horarias.csv"));
    ASSERT_EQ(correr({"restricciones", "--central", "8", "--desde", "2015-01-01", "--hasta",
                      "2015-02-09"},
                     s, e),
              0)
        << e;
    EXPECT_EQ(e.find("Backtest de los estimadores"), std::string::npos) << e;
    EXPECT_NE(s.find("Estimador recomendado: "), std::string::npos);
    ASSERT_EQ(correr({"restricciones", "--central", "8", "--desde", "2015-01-01", "--hasta",
                      "2015-02-09", "--sin-estimadores"},
                     s, e),
              0)
        << e;
    EXPECT_EQ(s.find("Estimador recomendado: "), std::string::npos);
    // The earlier run's estimation would pass for this one's.
    EXPECT_FALSE(fs::exists(raiz + "/c8/c8_Restricciones_ens.json"));
    // Estimators that fail halfway leave the run a success and no estimation beside its tables,
    // neither part of this run's nor an earlier run's.
    const std::string ens_prefijo = raiz + "/c8/c8_Restricciones_ens";
    fs::remove(ens_prefijo + "_horarias.csv");
    fs::create_directory(ens_prefijo + "_horarias.csv");
    ASSERT_EQ(correr({"restricciones", "--central", "8", "--desde", "2015-01-01", "--hasta",
                      "2015-02-09"},
                     s, e),
              0)
        << e;
    EXPECT_NE(s.find("Estimadores de energía no suministrada no calculados: "), std::string::npos)
        << s;
    EXPECT_FALSE(fs::exists(ens_prefijo + "_periodos.csv"));
    EXPECT_FALSE(fs::exists(ens_prefijo + ".json"));
    fs::remove(ens_prefijo + "_horarias.csv");
  }
  // The same printed figures and tables on a Spanish machine as on a neutral one.
  {
    std::map<std::string, std::string> vistos;
    for (const char* idioma : {"C.UTF-8", "es_ES.UTF-8"}) {
      SCOPED_TRACE(idioma);
      const TVariableEntorno todo("LC_ALL", idioma);
      const TVariableEntorno formatos("VELTRA_FORMATOS", nullptr);
      ASSERT_EQ(correr({"restricciones", "--central", "8", "--desde", "01/01/2015", "--hasta",
                        "2015-02-09"},
                       s, e),
                0)
          << e;
      std::string todo_escrito = s;
      for (const auto& a : fs::directory_iterator(raiz + "/c8")) {
        const std::string x = a.path().extension();
        if (x == ".xlt" || x == ".csv") todo_escrito += Leer(a.path());
      }
      vistos[idioma] = todo_escrito;
    }
    EXPECT_EQ(vistos["C.UTF-8"], vistos["es_ES.UTF-8"]);
  }
  // The report beside the tables: asked for with --informe, or with the report command.
  EXPECT_FALSE(fs::exists(raiz + "/c8/c8_informe_restricciones_20150101_20150209.html"));
  ASSERT_EQ(correr({"restricciones", "--central", "8", "--desde", "2015-01-01", "--hasta",
                    "2015-02-09", "--informe"},
                   s, e),
            0)
      << e;
  EXPECT_TRUE(fs::exists(raiz + "/c8/c8_informe_restricciones_20150101_20150209.html"));
  ASSERT_EQ(correr({"informe", "--central", "8", "--desde", "2015-01-01", "--hasta", "2015-02-09",
                    "--salida", raiz + "/informe.html", "--dir-curva", "90", "--vel-mapa", "2*5"},
                   s, e),
            0)
      << e;
  EXPECT_NE(s.find("Informe: " + raiz + "/informe.html\n"), std::string::npos) << s;
  EXPECT_EQ(correr({"restricciones", "--central", "8", "--desde", "2015-01-01", "--hasta",
                    "2015-02-09", "--salida", raiz + "/otro.html"},
                   s, e),
            2);
  EXPECT_EQ(e,
            "modelado_ro: --salida es una opción del informe: falta --informe "
            "(modelado_ro --help)\n");
  // A page that could not be written is told before the run, which then writes nothing.
  {
    const auto antes = Contenido(raiz + "/c8");
    EXPECT_EQ(correr({"informe", "--central", "8", "--desde", "2015-01-01", "--hasta", "2015-02-09",
                      "--salida", raiz + "/no/informe.html"},
                     s, e),
              1);
    EXPECT_EQ(e, "modelado_ro: No existe la carpeta de los resultados: " + raiz + "/no (--salida " +
                     raiz + "/no/informe.html)\n");
    EXPECT_EQ(Contenido(raiz + "/c8"), antes);
  }
  // A mistyped date: one line, nothing run.
  EXPECT_EQ(
      correr({"procesar-mc", "--central", "8", "--desde", "2015-13-01", "--hasta", "2015-02-09"}, s,
             e),
      2);
  EXPECT_EQ(e, "modelado_ro: valor no válido para --desde: '2015-13-01' (modelado_ro --help)\n");
  // A period the series has no sample of fails, instead of reporting that nothing was lost; a
  // period the series covers in part runs.
  {
    const auto antes = Contenido(raiz + "/c8");
    const std::string serie = raiz + "/c8/c8_series10min.sas";
    const struct {
      std::vector<std::string> args;
      const char* desde;
      const char* hasta;
    } casos[] = {
        {{"procesar-mc", "--central", "8"}, "2016-01-01", "2016-02-01"},
        {{"restricciones", "--central", "8"}, "01/01/2014", "31/12/2014"},
        {{"informe", "--central", "8"}, "2015-02-10", "2015-03-01"},
        {{"procesar-mc", "--central", "8", "--series", serie}, "2014-12-01", "2014-12-31"},
    };
    for (const auto& c : casos) {
      SCOPED_TRACE(c.args.front() + " " + c.desde);
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--desde", c.desde, "--hasta", c.hasta});
      EXPECT_EQ(correr(args, s, e), 1);
      EXPECT_EQ(e, "modelado_ro: La serie " + serie + " no tiene muestras del " + c.desde + " al " +
                       c.hasta + " (va del 2015-01-01 00:00 al 2015-02-09 23:50)\n");
      EXPECT_EQ(Contenido(raiz + "/c8"), antes);
    }
    ASSERT_EQ(
        correr({"procesar-mc", "--central", "8", "--desde", "2015-02-09", "--hasta", "2015-03-01"},
               s, e),
        0)
        << e;
  }
  ASSERT_EQ(correr({"calibrador", "--central", "8", "--graficos"}, s, e), 0) << e;
  EXPECT_GT(jpegs(), 0);
  // Deleting without --si deletes nothing.
  EXPECT_EQ(correr({"borrar-supercentral", "--supercentral", "8"}, s, e), 1);
  EXPECT_EQ(Contar("modelo_teorico"), 1);
  std::ostringstream ayuda, nada;
  EXPECT_EQ(ModeladoRO({"restricciones", "--help"}, ayuda, nada), 0);
  EXPECT_EQ(ayuda.str().rfind("Uso: modelado_ro restricciones", 0), 0U);
}

TEST(LeerFecha, FormasAdmitidas) {
  const struct {
    const char* texto;
    TFechaHora fecha;
  } casos[] = {{"28/10/2015", CodificarFecha(2015, 10, 28)},
               {"2015-10-28", CodificarFecha(2015, 10, 28)},
               {"1.2.2016", CodificarFecha(2016, 2, 1)}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(LeerFecha(c.texto), c.fecha);
  }
  EXPECT_THAT([] { (void)LeerFecha("31/02/2015"); },
              ThrowsMessage<ExcepcionConversion>(StrEq("'31/02/2015' no es una fecha válida")));
}

// What the window keeps (the model in the database, a calibrator under a name, a turbine's etha in
// the model file) kept from the command line, and calibrator and combined model files given by name
// to every command that uses one.
TEST_P(ComandosCalibracion, LineaDeComandosGuardaLoQueLaVentanaGuarda) {
  const std::string pasarela = "localhost:" + std::to_string(servidor_->puerto());
  std::string s, e;
  auto correr = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"--raiz", raiz, "--basura", basura, "--pasarela", pasarela});
    std::ostringstream so, se;
    const int rc = ModeladoRO(args, so, se);
    s = so.str();
    e = se.str();
    return rc;
  };
  ASSERT_EQ(correr({"calibrador", "--central", "8"}), 0) << e;
  const std::string otro = carpeta_.ruta() + "/otro.clp";
  ASSERT_EQ(correr({"guardar-calibrador", "--central", "8", "--como", otro, "--perdidas", "0.09"}),
            0)
      << e;
  EXPECT_EQ(s, "Calibrador: " + otro + "\n");
  {
    TEstadoAplicacion cargado(nullptr);
    (void)CargarCalibrador(cargado, otro);
    EXPECT_EQ(cargado.ModeloDelCalibrador()->factor_perdidas, 0.09);
  }
  // Into the database and back.
  ASSERT_EQ(correr({"subir", "--clp", otro}), 0) << e;
  EXPECT_EQ(s, "Modelo teórico escrito en la base de datos, central: 8\n");
  ASSERT_EQ(correr({"bajar", "--central", "8"}), 0) << e;
  EXPECT_EQ(TParque_ModeloTeorico::CrearDesdeArchivo(ArchivoModeloTeorico(8))->factor_perdidas,
            0.09);
  // A turbine's etha kept in the model file, the others as they were.
  const auto antes = TParque_ModeloTeorico::CrearDesdeArchivo(ArchivoModeloTeorico(8));
  ASSERT_EQ(correr({"cambiar-ro", "--central", "8", "--etha-molino", "0.5", "--molino", "2"}), 0)
      << e;
  const auto despues = TParque_ModeloTeorico::CrearDesdeArchivo(ArchivoModeloTeorico(8));
  ASSERT_EQ(despues->molinos.size(), antes->molinos.size());
  for (std::size_t i = 0; i < antes->molinos.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(despues->molinos[i]->etha, i == 1 ? 0.5 : antes->molinos[i]->etha);
  }
  // A model file numbers its turbines from 1: number 0 is no turbine, and the file stays.
  EXPECT_EQ(correr({"cambiar-ro", "--central", "8", "--etha-molino", "0.7", "--molino", "0"}), 1);
  EXPECT_EQ(e, "modelado_ro: No existe el molino número 0\n");
  EXPECT_EQ(TParque_ModeloTeorico::CrearDesdeArchivo(ArchivoModeloTeorico(8))->molinos[0]->etha,
            despues->molinos[0]->etha);
  EXPECT_EQ(correr({"cambiar-ro", "--central", "8", "--etha-molino", "0.5"}), 2);
  EXPECT_EQ(e,
            "modelado_ro: --etha-molino X va con --molino NRO o con --todos (modelado_ro "
            "--help)\n");

  // The named calibrator and combined model through the later commands.
  ASSERT_EQ(correr({"etha-meteo", "--clp", otro}), 0) << e;
  ASSERT_EQ(correr({"combinado", "--clp", otro}), 0) << e;
  EXPECT_EQ(s.substr(s.rfind("Modelo combinado: ")), "Modelo combinado: " + raiz + "/c8/c8.pmc\n");
  const std::string pmc = carpeta_.ruta() + "/otro.pmc";
  fs::copy_file(raiz + "/c8/c8.pmc", pmc);
  ASSERT_EQ(correr({"simular", "--pmc", pmc}), 0) << e;
  EXPECT_NE(s.find("Potencia Modelo Empírico [MW]: "), std::string::npos) << s;
  ASSERT_EQ(correr({"viento", "--clp", otro, "--potencia", "1"}), 0) << e;
  ASSERT_EQ(correr({"curvas", "--pmc", pmc, "--dir", "90"}), 0) << e;
  ASSERT_EQ(correr({"procesar-mc", "--pmc", pmc, "--desde", "2015-01-02", "--hasta", "2015-01-03"}),
            0)
      << e;
  ASSERT_EQ(
      correr({"restricciones", "--pmc", pmc, "--desde", "2015-01-01", "--hasta", "2015-02-09"}), 0)
      << e;
  const std::string por_pmc = s;
  ASSERT_EQ(
      correr({"restricciones", "--clp", otro, "--desde", "2015-01-01", "--hasta", "2015-02-09"}), 0)
      << e;
  EXPECT_EQ(s.substr(s.find("Periodos de restricción")),
            por_pmc.substr(por_pmc.find("Periodos de restricción")));
  EXPECT_EQ(correr({"restricciones", "--clp", otro, "--pmc", pmc, "--desde", "2015-01-01",
                    "--hasta", "2015-02-09"}),
            2);
  // The report of a named calibrator's run lists that calibrator among its inputs.
  const std::string informe = carpeta_.ruta() + "/informe.html";
  ASSERT_EQ(correr({"informe", "--clp", otro, "--desde", "2015-01-01", "--hasta", "2015-02-09",
                    "--salida", informe}),
            0)
      << e;
  // The estimators' lines follow the report's.
  EXPECT_EQ(
      s.substr(s.rfind("Informe: "), s.find("Estimador recomendado: ") - s.rfind("Informe: ")),
      "Informe: " + informe + "\n");
  // The same periods and energy as the run without the report.
  const auto totales = [](const std::string& t) {
    const std::size_t i = t.find("Periodos de restricción");
    return t.substr(i, t.find("Resumen: ") - i);
  };
  EXPECT_EQ(totales(s), totales(por_pmc));
  EXPECT_NE(Leer(informe).find("otro.clp"), std::string::npos);

  // A series file that is not there is named before the gateway is asked anything.
  for (const char* modelo : {"--central", "--pmc"}) {
    SCOPED_TRACE(modelo);
    std::vector<std::string> args = {
        "restricciones", modelo,       std::string(modelo) == "--pmc" ? pmc : std::string("8"),
        "--desde",       "2015-01-01", "--hasta",
        "2015-02-09",    "--series",   carpeta_.ruta() + "/no.sas",
        "--raiz",        raiz,         "--pasarela",
        "localhost:1"};
    std::ostringstream so, se;
    EXPECT_EQ(ModeladoRO(args, so, se), 1);
    EXPECT_EQ(se.str(), "modelado_ro: No puedo abrir el archivo: " + carpeta_.ruta() + "/no.sas\n");
  }
}

INSTANTIATE_TEST_SUITE_P(SQLite, ComandosCalibracion, testing::Values(std::string("sqlite")));

}  // namespace

namespace {

TEST(CurvasLegibles, SoloLaCurvaEmpiricaSinMuestras) {
  TCurvasPotencia c;
  c.grafico = TGrafico::Crear("PE_Cluster", 2, 0);
  TSerieGrafico* x = c.grafico->AgregarSerie(
      TSerieGrafico::Crear("v", {5, 10, 15, 20}, nullptr, nullptr, "", true));
  TSerieGrafico* me = c.grafico->AgregarSerie(
      TSerieGrafico::Crear("MW_ME", {1, 5, 0, 0}, x, c.grafico.get(), "", false));
  TSerieGrafico* mt = c.grafico->AgregarSerie(
      TSerieGrafico::Crear("MW_MT", {1, 6, 9, 0}, x, c.grafico.get(), "", false));
  c.pesos_empirica = {12, 3, 0, -1};
  CurvasLegibles(c);
  EXPECT_EQ(me->valores[0], 1);
  EXPECT_EQ(me->valores[1], 5);
  EXPECT_TRUE(std::isnan(me->valores[2]));
  EXPECT_TRUE(std::isnan(me->valores[3]));
  EXPECT_EQ(mt->valores, (TDAofNReal{1, 6, 9, 0}));
  c.grafico->ejeY->primero = 0;
  c.grafico->ejeY->paso = 2.5;
  EXPECT_EQ(c.grafico->ejeY->EtiquetaTick(3), "7.5");
  EXPECT_EQ(c.grafico->ejeY->EtiquetaTick(4), "10");
}

}  // namespace
