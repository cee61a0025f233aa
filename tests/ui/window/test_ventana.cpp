#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCompleter>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "carpetas.h"
#include "errores.h"
#include "formatos.h"
#include "numtext.h"
#include "uComandosVentana.h"
#include "uDezodudurAraRIVO.h"
#include "uFormatosQt.h"
#include "uPaintBox.h"
#include "uPanelResultado.h"
#include "ucalibrador.h"
#include "ucomandos_restricciones.h"
#include "ugeneradorseries.h"
#include "uparquedemo.h"
#include "uparques_modelocombinado.h"
#include "uparques_modeloteorico.h"
#include "uservidor.h"
#include "utokens.h"

namespace {

// Stands in for the commands: records which one ran, answers the maps with fixed read-outs, and
// can fail after writing an edit, as a command that stops half way does.
class TComandosDePrueba : public TComandosVentana {
 public:
  using TComandosVentana::TComandosVentana;

  std::vector<std::string> llamadas;
  std::optional<TLecturaRaton> lectura;
  std::optional<TSeleccionMolino> seleccion;
  bool fallar = false;

  void Registrar(const char* nombre) {
    llamadas.emplace_back(nombre);
    if (fallar) {
      v_.FijarTexto("eVAnemoResultante", "7.5");
      throw ExcepcionConversion("Error: no se puede evaluar \"9,x\"");
    }
  }
  void btBajarParqueClick() override { Registrar("btBajarParqueClick"); }
  void btCalcularClick() override { Registrar("btCalcularClick"); }
  void CalcularvientoClick() override { Registrar("CalcularvientoClick"); }
  void btCambiar_roClick() override { Registrar("btCambiar_roClick"); }
  void btUpdateMTinDBClick() override { Registrar("btUpdateMTinDBClick"); }
  void btCargarCalibradorClick() override { Registrar("btCargarCalibradorClick"); }
  void btGuardarCalibradorClick() override { Registrar("btGuardarCalibradorClick"); }
  void btCalibrarParqueClick() override { Registrar("btCalibrarParqueClick"); }
  void btLoadFromArchi_ModeloMTySeriesClick() override {
    Registrar("btLoadFromArchi_ModeloMTySeriesClick");
  }
  void CalibrarSimpleEthaMeteoClick() override { Registrar("CalibrarSimpleEthaMeteoClick"); }
  void btCalcularMCClick() override { Registrar("btCalcularMCClick"); }
  void btCargarMCClick() override { Registrar("btCargarMCClick"); }
  void Button1Click() override { Registrar("Button1Click"); }
  void btProcesarSeriesConMCClick() override { Registrar("btProcesarSeriesConMCClick"); }
  void btProcesarRestriccionesClick() override { Registrar("btProcesarRestriccionesClick"); }
  void CrearSupercentralClick() override { Registrar("CrearSupercentralClick"); }
  void BorrarSupercentralClick() override { Registrar("BorrarSupercentralClick"); }
  void FormClose() override { llamadas.emplace_back("FormClose"); }
  std::optional<TLecturaRaton> LecturaRaton(int /*x*/, int /*y*/) override { return lectura; }
  std::optional<TSeleccionMolino> SeleccionarMolino(int /*x*/, int /*y*/) override {
    return seleccion;
  }
};

TFormatos FormatosConDecimal(char decimal) {
  TFormatos f;
  f.separador_decimal = decimal;
  f.separador_miles = decimal == ',' ? '.' : ',';
  return f;
}

template <typename T>
T* Control(QWidget& w, const char* nombre) {
  T* c = w.findChild<T*>(QString::fromLatin1(nombre));
  if (c == nullptr) qFatal("no control %s", nombre);
  return c;
}

QString Texto(QWidget& w, const char* nombre) { return Control<QLineEdit>(w, nombre)->text(); }

using TAlTerminar = TFormDezodudurAraRIVO::TAlTerminar;

// Points the working and diagnostics folders at a fresh temporary folder for one test.
class TCarpetasDePrueba {
 public:
  TCarpetasDePrueba() : raiz_(CarpetaRaiz()), basura_(CarpetaBasura()) {
    FijarCarpetaRaiz(Ruta("raiz"));
    FijarCarpetaBasura(Ruta("basura"));
    IniciarCarpetaRaiz();
  }
  ~TCarpetasDePrueba() {
    FijarCarpetaRaiz(raiz_);
    FijarCarpetaBasura(basura_);
  }
  TCarpetasDePrueba(const TCarpetasDePrueba&) = delete;
  TCarpetasDePrueba& operator=(const TCarpetasDePrueba&) = delete;
  [[nodiscard]] std::string Ruta(const char* nombre) const {
    return TextoStd(dir_.filePath(QString::fromLatin1(nombre)));
  }

 private:
  std::string raiz_, basura_;
  QTemporaryDir dir_;
};

// A calibrator of the demo farm with distinctive parameters, built from ten days of series
// generated from the farm itself, saved as the central's ".clp" file; under another central's
// number when given.
std::string CalibradorDelDemo(const TCarpetasDePrueba& carpetas, std::int32_t central = 0) {
  std::shared_ptr<TParque_ModeloTeorico> m = CrearParqueDemo();
  if (central != 0) m->nid_central = central;
  // A coarse grid keeps the power table quick.
  m->grilla_rotada_dx = 20;
  m->grilla_rotada_dy = 10;
  m->alfa_terreno = 0.25;
  m->gamma_atmosfera = 0.125;
  m->fpv3pe = 1.7;
  m->factor_perdidas = 0.04;
  m->potencia_autorizada_mw = 14.5;
  const std::string sas = carpetas.Ruta("demo.sas");
  TOpcionesGenerador o;
  o.n_muestras = 144 * 10;
  GenerarSeries(TTablaPotencia(*m, 12, 1.0), *m, o, sas);
  std::ostringstream progreso;
  const std::unique_ptr<TCalibradorParque> c =
      TCalibradorParque::CrearDesdeSeries(m, 5, 95, sas, progreso, false);
  // Where the combined-model command looks for it.
  AsegurarCarpeta(CarpetaCentral(m->nid_central));
  const std::string clp = ArchivoCalibrador(m->nid_central);
  c->GuardarEnArchivo(clp);
  return clp;
}

// A window over the demo farm's calibrator file, its dialogs answered: errors are collected, and
// every file dialog records its filters and picks `elegido` (the calibrator at first).
struct TVentanaDePrueba {
  TVentanaDePrueba() {
    w.dialogos.error = [this](const std::string& m) { mensajes.push_back(m); };
    w.dialogos.archivo = [this](QFileDialog& d) -> std::optional<std::string> {
      filtros = d.nameFilters();
      return elegido;
    };
  }
  // Clicks a button whose command runs in the background and waits for its end.
  bool ClicYEspera(QPushButton* boton) {
    fin.clear();
    boton->click();
    return fin.wait(120000);
  }

  TCarpetasDePrueba carpetas;
  std::string elegido = CalibradorDelDemo(carpetas);
  TFormDezodudurAraRIVO w;
  std::vector<std::string> mensajes;
  QStringList filtros;
  QSignalSpy fin{&w, &TFormDezodudurAraRIVO::TrabajoTerminado};
};

// A gateway on a free loopback port over the demo farm's database, which the windows made while it
// lives connect to.
class TPasarelaDePrueba {
 public:
  TPasarelaDePrueba() {
    motor_ = CrearMotorSQLite(TextoStd(dir_.filePath(QStringLiteral("parques.db"))));
    motor_->CrearEsquema();
    std::ifstream f(VELTRA_SEMILLA_DEMO, std::ios::binary);
    std::ostringstream semilla;
    semilla << f.rdbuf();
    motor_->CargarSemilla(semilla.str());
    TOpcionesServidor o;
    o.puerto = 0;
    o.registro = [](const std::string&) {};
    servidor_ = std::make_unique<TServidorPasarela>(*motor_, o);
    servidor_->Iniciar();
    qputenv("VELTRA_PASARELA", QByteArray("127.0.0.1:") + QByteArray::number(servidor_->puerto()));
  }
  ~TPasarelaDePrueba() {
    qunsetenv("VELTRA_PASARELA");
    servidor_->Detener();
  }
  TPasarelaDePrueba(const TPasarelaDePrueba&) = delete;
  TPasarelaDePrueba& operator=(const TPasarelaDePrueba&) = delete;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<TMotorBD> motor_;
  std::unique_ptr<TServidorPasarela> servidor_;
};

// A month of the central's measured series with set-point periods, and the calibrator and combined
// model an earlier session built from them, in the central's folder: what the restriction commands
// look for.
void MesDeLaCentral(std::int32_t central) {
  std::shared_ptr<TParque_ModeloTeorico> m =
      TParque_ModeloTeorico::CrearDesdeArchivo(ArchivoModeloTeorico(central));
  // A coarse grid keeps the power table quick.
  m->grilla_rotada_dx = 20;
  m->grilla_rotada_dy = 10;
  TOpcionesGenerador o;
  o.semilla = 3;
  o.n_muestras = 144 * 31;
  o.consignas = true;
  const std::string sas = ArchivoCentral(central, "_series10min.sas");
  GenerarSeries(TTablaPotencia(*m, 12, 1.0), *m, o, sas);
  std::ostringstream progreso;
  TCalibradorParque::CrearDesdeSeries(m, 5, 95, sas, progreso, false)
      ->GuardarEnArchivo(ArchivoCalibrador(central));
  TParque_ModeloCombinado::CrearDesdeCalibrador(ArchivoCalibrador(central), progreso)
      ->GuardarMC(ArchivoModeloCombinado(central));
}

std::string Escribir(const TCarpetasDePrueba& carpetas, const char* nombre,
                     const std::string& texto) {
  const std::string ruta = carpetas.Ruta(nombre);
  std::ofstream(ruta, std::ios::binary) << texto;
  return ruta;
}

}  // namespace

class TestVentana : public QObject {
  Q_OBJECT

 private slots:
  void InicioMuestraSoloLaPaginaSimplificada_data() {
    QTest::addColumn<char>("decimal");
    QTest::newRow("punto") << '.';
    QTest::newRow("coma") << ',';
  }
  void InicioMuestraSoloLaPaginaSimplificada() {
    QFETCH(char, decimal);
    TFormatosDePrueba formatos(FormatosConDecimal(decimal));
    TFormDezodudurAraRIVO w;
    QCOMPARE(w.windowTitle(), QStringLiteral("FormDezodudurAraRIVO"));
    QTabWidget* pc = Control<QTabWidget>(w, "PageControl1");
    QCOMPARE(pc->currentWidget(), Control<QWidget>(w, "TabSheet5"));
    for (const char* pagina : {"TabSheet2", "TabSheet3", "TabSheet4", "TabSheet5"}) {
      const bool esperado = std::string(pagina) == "TabSheet5";
      QCOMPARE(pc->isTabVisible(pc->indexOf(Control<QWidget>(w, pagina))), esperado);
    }
    // The start-up writes, in the current number format, reach both pages.
    const QString v = QTexto(RealAGeneral(9.9));
    const QString g = QTexto(RealAGeneral(0.4));
    const QString a = QTexto(RealAGeneral(0.5));
    QCOMPARE(v, decimal == ',' ? QStringLiteral("9,9") : QStringLiteral("9.9"));
    QCOMPARE(Texto(w, "eVAnemoEntrada"), v);
    QCOMPARE(Texto(w, "eVAnemoEntrada1"), v);
    QCOMPARE(Texto(w, "eGamma_Atmosfera"), g);
    QCOMPARE(Texto(w, "eGamma_Atmosfera1"), g);
    QCOMPARE(Texto(w, "eAlfaTerreno"), a);
    QCOMPARE(Texto(w, "eAlfaTerreno1"), a);
    // Untouched edits keep their design texts.
    QCOMPARE(Texto(w, "eDir1"), QStringLiteral("270"));
    QCOMPARE(Texto(w, "ePE_MW_ModeloTeorico1"), QStringLiteral("ePE_MW_ModeloTeorico"));
    QCOMPARE(Texto(w, "NIDsupercentralBorrar"), QStringLiteral("202128"));
    QCOMPARE(Control<QDateEdit>(w, "FechaDesde1")->date(), QDate(2015, 10, 28));
    QCOMPARE(Control<QDateEdit>(w, "FechaHasta")->date(), QDate(2016, 1, 15));
    // The drawing boxes ask for the design's sizes; the maps grow and shrink with the window.
    QCOMPARE(Control<TPaintBox>(w, "pb_Parque_simple")->sizeHint(), QSize(978, 616));
    QCOMPARE(Control<TPaintBox>(w, "PaintBox1")->sizeHint(), QSize(797, 501));
    // The dates read as the design's texts, whatever the desktop's settings.
    QCOMPARE(Control<QDateEdit>(w, "FechaDesde1")->text(), QStringLiteral("28/10/2015"));
    QCOMPARE(Control<QDateEdit>(w, "FechaHasta")->text(), QStringLiteral("15/01/2016"));
  }

  void DialogosConSusFiltros() {
    TFormDezodudurAraRIVO w;
    QCOMPARE(w.odCalibrador->nameFilters(), QStringList{QStringLiteral("*.clp")});
    QCOMPARE(w.sdCalibrador->defaultSuffix(), QStringLiteral("clp"));
    QCOMPARE(w.odProcesarSeries->nameFilters(), QStringList{QStringLiteral("*.sas")});
  }

  void EdicionEnDir1LlegaADirYVuelta() {
    TFormDezodudurAraRIVO w;
    QLineEdit* eDir = Control<QLineEdit>(w, "eDir");
    QLineEdit* eDir1 = Control<QLineEdit>(w, "eDir1");
    QSignalSpy cambiosDir(eDir, &QLineEdit::textChanged);
    QSignalSpy cambiosDir1(eDir1, &QLineEdit::textChanged);
    eDir1->selectAll();
    QTest::keyClicks(eDir1, QStringLiteral("90"));
    QCOMPARE(eDir->text(), QStringLiteral("90"));
    // One change per keystroke on each side: the copy back stops at the equal text.
    QCOMPARE(cambiosDir.count(), 2);
    QCOMPARE(cambiosDir1.count(), 2);

    eDir->setText(QStringLiteral("22.5"));
    QCOMPARE(eDir1->text(), QStringLiteral("22.5"));
    QCOMPARE(cambiosDir1.count(), 3);
    QCOMPARE(cambiosDir.count(), 3);
  }

  void EspejosDeSalidaSonDeUnSentido() {
    TFormDezodudurAraRIVO w;
    w.eVAnemoResultante->setText(QStringLiteral("8.25"));
    QCOMPARE(w.eVAnemoResultante1->text(), QStringLiteral("8.25"));
    w.eVAnemoResultante1->setText(QStringLiteral("1"));
    QCOMPARE(w.eVAnemoResultante->text(), QStringLiteral("8.25"));
    w.eEthaMeteo2->setText(QStringLiteral("1.1"));
    QCOMPARE(w.eEthaMeteo->text(), QStringLiteral("1.1"));
    w.FechaDesde1->setDate(QDate(2015, 11, 2));
    QCOMPARE(w.FechaDesde->date(), QDate(2015, 11, 2));
    w.FechaHasta->setDate(QDate(2016, 2, 1));
    QCOMPARE(w.FechaHasta1->date(), QDate(2016, 1, 15));
  }

  void TextosPorNombreDeControl() {
    TFormDezodudurAraRIVO w;
    w.FijarTexto("Caption", "Calibrador cargado, Parque: Ruiz A");
    QCOMPARE(w.windowTitle(), QStringLiteral("Calibrador cargado, Parque: Ruiz A"));
    QCOMPARE(w.Texto("Caption"), std::string("Calibrador cargado, Parque: Ruiz A"));
    // Written like typing: the twin follows.
    w.FijarTexto("eGamma_Atmosfera", "0.12");
    QCOMPARE(w.eGamma_Atmosfera1->text(), QStringLiteral("0.12"));
    QCOMPARE(w.Texto("eDir"), std::string("270"));
    w.cbCambiarTodosLosRo->setChecked(true);
    QCOMPARE(w.Texto("cbCambiarTodosLosRo"), std::string("1"));
    try {
      w.FijarTexto("eNoExiste", "1");
      QFAIL("sin error");
    } catch (const Excepcion& e) {
      QCOMPARE(std::string(e.what()), std::string("Control desconocido: eNoExiste"));
    }
  }

  void ElegirArchivoConLosFiltrosDados() {
    TFormDezodudurAraRIVO w;
    QStringList vistos;
    w.dialogos.archivo = [&](QFileDialog& d) -> std::optional<std::string> {
      vistos = d.nameFilters();
      return std::nullopt;
    };
    QCOMPARE(w.ElegirArchivo(w.odCalibrador, kFiltroModeloCombinado), std::nullopt);
    QCOMPARE(vistos, (QStringList{QStringLiteral("*.pmc"), QStringLiteral("*.clp")}));
    QCOMPARE(w.odCalibrador->selectedNameFilter(), QStringLiteral("*.pmc"));
  }

  void MenuVerMuestraLasPaginasOcultas() {
    TFormDezodudurAraRIVO w;
    w.eEthaMeteo->setText(QStringLiteral("0.97"));
    w.verTabSheet4->trigger();
    QVERIFY(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.TabSheet4)));
    QCOMPARE(w.PageControl1->currentWidget(), w.TabSheet4);
    // Showing the curves page brings the station etha along.
    QCOMPARE(w.eEthaMeteo1->text(), QStringLiteral("0.97"));
    w.verTabSheet4->trigger();
    QVERIFY(!w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.TabSheet4)));
  }

  void CadaBotonLlamaASuOrden_data() {
    QTest::addColumn<QString>("boton");
    QTest::addColumn<QString>("orden");
    const char* filas[][2] = {
        {"btBajarParque", "btBajarParqueClick"},
        {"btCalcular", "btCalcularClick"},
        {"btCalcular1", "btCalcularClick"},
        {"Calcularviento", "CalcularvientoClick"},
        {"btCambiar_ro", "btCambiar_roClick"},
        {"btUpdateMTinDB", "btUpdateMTinDBClick"},
        {"btCargarCalibrador", "btCargarCalibradorClick"},
        {"btGuardarCalibrador", "btGuardarCalibradorClick"},
        {"btCalibrarParque", "btCalibrarParqueClick"},
        {"btLoadFromArchi_ModeloMTySeries", "btLoadFromArchi_ModeloMTySeriesClick"},
        {"CalibrarSimpleEthaMeteo", "CalibrarSimpleEthaMeteoClick"},
        {"btCalcularMC", "btCalcularMCClick"},
        {"btCargarMC", "btCargarMCClick"},
        {"btCargarMC1", "btCargarMCClick"},
        {"Button1", "Button1Click"},
        {"btProcesarSeriesConMC", "btProcesarSeriesConMCClick"},
        {"btProcesarSeriesConMC1", "btProcesarSeriesConMCClick"},
        {"btProcesarRestricciones", "btProcesarRestriccionesClick"},
        {"btProcesarRestricciones1", "btProcesarRestriccionesClick"},
        {"CrearSupercentral", "CrearSupercentralClick"},
        {"BorrarSupercentral", "BorrarSupercentralClick"},
        {"btProcesarSeries", ""},
        {"btLevantarCurvaAeroADB", ""},
        {"CalcularReduccion", ""},
    };
    for (const auto& f : filas) {
      QTest::newRow(f[0]) << QString::fromLatin1(f[0]) << QString::fromLatin1(f[1]);
    }
  }
  void CadaBotonLlamaASuOrden() {
    QFETCH(QString, boton);
    QFETCH(QString, orden);
    TFormDezodudurAraRIVO w;
    auto comandos = std::make_unique<TComandosDePrueba>(w);
    TComandosDePrueba& c = *comandos;
    w.FijarComandos(std::move(comandos));
    w.findChild<QPushButton*>(boton)->click();
    const std::vector<std::string> esperado = orden.isEmpty()
                                                  ? std::vector<std::string>{}
                                                  : std::vector<std::string>{orden.toStdString()};
    QCOMPARE(c.llamadas, esperado);
  }

  void CerrarLiberaElEstado() {
    TFormDezodudurAraRIVO w;
    w.show();
    auto comandos = std::make_unique<TComandosDePrueba>(w);
    TComandosDePrueba& c = *comandos;
    w.FijarComandos(std::move(comandos));
    w.close();
    QCOMPARE(c.llamadas, std::vector<std::string>{"FormClose"});
  }

  void OrdenQueFallaMuestraSuMensajeYSigueUsable() {
    TFormDezodudurAraRIVO w;
    std::vector<std::string> mensajes;
    w.dialogos.error = [&](const std::string& m) { mensajes.push_back(m); };
    // The calibrator dialog that a simulation without a model opens is cancelled.
    w.dialogos.archivo = [](QFileDialog&) { return std::optional<std::string>(); };

    // Without the current objects the commands refuse.
    w.Button1->click();
    w.btCalcular1->click();
    QCOMPARE(mensajes, (std::vector<std::string>{"No hay un calibrador cargado.",
                                                 "No hay un modelo teórico cargado."}));

    auto comandos = std::make_unique<TComandosDePrueba>(w);
    comandos->fallar = true;
    w.FijarComandos(std::move(comandos));
    mensajes.clear();
    w.btCalcular1->click();
    QCOMPARE(mensajes, std::vector<std::string>{"Error: no se puede evaluar \"9,x\""});
    // What the command wrote before failing stays, mirrors included.
    QCOMPARE(w.eVAnemoResultante1->text(), QStringLiteral("7.5"));
    // The window still works.
    w.eDir1->setText(QStringLiteral("180"));
    QCOMPARE(w.eDir->text(), QStringLiteral("180"));
  }

  void TrabajoLargoDejaLaVentanaVivaYAplicaAlFinal() {
    TFormDezodudurAraRIVO w;
    auto comandos = std::make_unique<TComandosDePrueba>(w);
    TComandosDePrueba& c = *comandos;
    w.FijarComandos(std::move(comandos));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    std::atomic<bool> soltar{false};
    std::thread::id hilo_del_trabajo;
    bool aplicado_en_la_ventana = false;
    QVERIFY(w.EnSegundoPlano("Calibrando el parque", [&]() -> TAlTerminar {
      hilo_del_trabajo = std::this_thread::get_id();
      w.Comandos().Salida() << "reducciones: 3\n" << std::flush;
      while (!soltar) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return [&] { aplicado_en_la_ventana = QThread::currentThread() == w.thread(); };
    }));
    QVERIFY(w.Ocupado());
    QVERIFY(!w.centralWidget()->isEnabled());
    QVERIFY(!w.menuBar()->isEnabled());
    QVERIFY(w.pbProgreso->isVisible());
    // The window's loop runs meanwhile and shows the work's progress lines.
    QTRY_COMPARE(w.lProgreso->text(), QStringLiteral("Calibrando el parque — reducciones: 3"));
    // Nothing else starts until it ends: no second piece of work, no command, no closing.
    QVERIFY(!w.EnSegundoPlano("otro", [] { return TAlTerminar{}; }));
    w.btCalcularClick();
    QCOMPARE(c.llamadas, std::vector<std::string>{});
    QVERIFY(!w.close());

    soltar = true;
    QTRY_VERIFY(!w.Ocupado());
    QVERIFY(hilo_del_trabajo != std::this_thread::get_id());
    QVERIFY(aplicado_en_la_ventana);
    QVERIFY(w.centralWidget()->isEnabled());
    QVERIFY(!w.pbProgreso->isVisible());
    w.btCalcularClick();
    QCOMPARE(c.llamadas, std::vector<std::string>{"btCalcularClick"});
  }

  void TrabajoQueFallaMuestraSuMensaje() {
    const TCarpetasDePrueba carpetas;
    TFormDezodudurAraRIVO w;
    std::vector<std::string> mensajes;
    w.dialogos.error = [&](const std::string& m) { mensajes.push_back(m); };
    QSignalSpy fin(&w, &TFormDezodudurAraRIVO::TrabajoTerminado);
    QVERIFY(w.EnSegundoPlano("Cargando", []() -> TAlTerminar {
      throw ExcepcionES("No se puede abrir el archivo: x.clp");
    }));
    QVERIFY(fin.wait(10000));
    QCOMPARE(mensajes, std::vector<std::string>{"No se puede abrir el archivo: x.clp"});
    QVERIFY(w.centralWidget()->isEnabled());
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Cargando: falló"));

    // A real command that fails on its worker: "Calibrar" without a model looks for the fixed
    // calibrator in the diagnostics folder, which is not there.
    mensajes.clear();
    w.btCalibrarParque->click();
    QVERIFY(fin.wait(10000));
    QCOMPARE(mensajes.size(), std::size_t{1});
    QVERIFY2(mensajes[0].find("calibrador_RURIZ A.clp") != std::string::npos, mensajes[0].c_str());
    QVERIFY(!w.Ocupado());
  }

  void CerrarConTrabajoEnCursoLoEspera() {
    std::atomic<bool> termino{false};
    {
      TFormDezodudurAraRIVO w;
      QVERIFY(w.EnSegundoPlano("Calculando", [&]() -> TAlTerminar {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)w.Comandos().Estado().ModeloTeorico();
        termino = true;
        return {};
      }));
    }
    QVERIFY(termino);
  }

  void CargarCalibradorLlenaAmbasPaginasYElTitulo() {
    TVentanaDePrueba v;
    QVERIFY(v.ClicYEspera(v.w.btCargarCalibrador));
    TFormDezodudurAraRIVO& w = v.w;
    const std::vector<std::string>& mensajes = v.mensajes;
    QCOMPARE(mensajes, std::vector<std::string>{});
    QCOMPARE(v.filtros, QStringList{QStringLiteral("*.clp")});
    const TParque_ModeloTeorico& m = *w.Comandos().Estado().ModeloTeorico();
    QCOMPARE(w.windowTitle(), QStringLiteral("Calibrador cargado, Parque: ") + QTexto(m.nombre));
    const std::pair<const char*, NReal> parametros[] = {
        {"eGamma_Atmosfera", m.gamma_atmosfera},
        {"eAlfaTerreno", m.alfa_terreno},
        {"efpv3pe", m.fpv3pe},
        {"eFactorPerdidasParque", m.factor_perdidas},
        {"eLimiteDePotencia", m.potencia_autorizada_mw}};
    for (const auto& [nombre, valor] : parametros) {
      QCOMPARE(Texto(w, nombre), QTexto(RealAGeneral(valor)));
      QCOMPARE(Texto(w, (std::string(nombre) + "1").c_str()), QTexto(RealAGeneral(valor)));
    }
    QCOMPARE(w.eGamma_Atmosfera1->text(), QTexto(RealAGeneral(0.125)));
    QCOMPARE(w.eLimiteDePotencia1->text(), QTexto(RealAGeneral(14.5)));
    QVERIFY(w.eEthaMeteo->text().startsWith(QStringLiteral("[ ")));
    QCOMPARE(w.eEthaMeteo2->text(), w.eEthaMeteo->text());

    // The calibrator's model simulates from the simplified page and paints both maps.
    w.btCalcular1->click();
    QCOMPARE(mensajes, std::vector<std::string>{});
    QVERIFY(!w.pb_Parque_simple->Imagen().isNull());
    for (TPaintBox* pb : {w.pb_Parque_original, w.pb_Parque_simple}) {
      QCOMPARE(pb->Imagen().size(), pb->TamanoImagen());
    }
  }

  void CurvasDePotenciaConElModeloCombinado() {
    TVentanaDePrueba v;
    QVERIFY(v.ClicYEspera(v.w.btCargarCalibrador));
    TFormDezodudurAraRIVO& w = v.w;
    const std::vector<std::string>& mensajes = v.mensajes;
    const std::int32_t central = w.Comandos().Estado().ModeloTeorico()->nid_central;

    // "Calcular MC" builds the correction from the central's calibrator file and saves it.
    w.eNidCentral->setText(QString::number(central));
    QVERIFY(v.ClicYEspera(w.btCalcularMC));
    QCOMPARE(mensajes, std::vector<std::string>{});
    const std::string pmc = ArchivoModeloCombinado(central);
    QVERIFY(QFile::exists(QTexto(pmc)));

    // The three curves of one direction, drawn on the chart page and written as a picture.
    w.eDir->setText(QStringLiteral("22.5"));
    w.Button1->click();
    QCOMPARE(mensajes, std::vector<std::string>{});
    QCOMPARE(w.PaintBox1->Imagen().size(), QSize(797, 501));
    const QString jpg = QTexto(ArchivoBasura("curvas_MW_PE_MT_2250.jpg"));
    QVERIFY(QFile::exists(jpg));

    // On screen, the empirical curve can break where its cells hold no samples; the file keeps
    // the design's drawing, byte for byte.
    const auto bytes = [](const QString& f) {
      QFile a(f);
      return a.open(QIODevice::ReadOnly) ? a.readAll() : QByteArray();
    };
    const QByteArray antes = bytes(jpg);
    const QImage continua = w.PaintBox1->Imagen();
    w.graficoHuecos->trigger();
    w.Button1->click();
    QCOMPARE(mensajes, std::vector<std::string>{});
    QCOMPARE(bytes(jpg), antes);
    QVERIFY(w.PaintBox1->Imagen() != continua);
    if (const QByteArray dir = qgetenv("VELTRA_CAPTURAS"); !dir.isEmpty()) {
      continua.save(QString::fromLocal8Bit(dir) + QStringLiteral("/curvas_continuas.png"));
      w.PaintBox1->Imagen().save(QString::fromLocal8Bit(dir) +
                                 QStringLiteral("/curvas_huecos.png"));
    }

    // "Cargar MC" lists combined models first, and writes the curve comparison when loading.
    v.elegido = pmc;
    QVERIFY(v.ClicYEspera(w.btCargarMC1));
    QCOMPARE(mensajes, std::vector<std::string>{});
    QCOMPARE(v.filtros, (QStringList{QStringLiteral("*.pmc"), QStringLiteral("*.clp")}));
    QVERIFY(QFile::exists(QTexto(ArchivoBasura("compartivacurvas.xlt"))));
    QVERIFY(w.windowTitle().startsWith(QStringLiteral("Calibrador cargado, Parque: ")));
    QCOMPARE(w.Comandos().Estado().Calibrador().get(),
             static_cast<const void*>(w.Comandos().Estado().ModeloCombinado().get()));
  }

  void FechasAlRevesSeRechazanAntesDelDialogo() {
    TVentanaDePrueba v;
    QVERIFY(v.ClicYEspera(v.w.btCargarCalibrador));
    TFormDezodudurAraRIVO& w = v.w;
    w.eNidCentral->setText(QString::number(w.Comandos().Estado().ModeloTeorico()->nid_central));
    QVERIFY(v.ClicYEspera(w.btCalcularMC));
    QCOMPARE(v.mensajes, std::vector<std::string>{});
    w.FechaDesde1->setDate(QDate(2016, 1, 15));
    w.FechaHasta1->setDate(QDate(2015, 10, 28));
    for (QPushButton* b : {w.btProcesarSeriesConMC1, w.btProcesarRestricciones1}) {
      v.mensajes.clear();
      v.filtros.clear();
      b->click();
      // Refused on the spot: no series dialog, no work, no "terminado".
      QVERIFY(!w.Ocupado());
      QCOMPARE(v.filtros, QStringList{});
      QCOMPARE(v.mensajes, std::vector<std::string>{
                               "La fecha «Hasta» (2015-10-28) es anterior a la fecha «Desde» "
                               "(2016-01-15)."});
    }
  }

  void CurvasDeUnModeloCombinadoDeOtraCentralSeRechazan() {
    TVentanaDePrueba v;
    QVERIFY(v.ClicYEspera(v.w.btCargarCalibrador));
    TFormDezodudurAraRIVO& w = v.w;
    const std::int32_t central = w.Comandos().Estado().ModeloTeorico()->nid_central;
    // "Calcular MC" for another central whose calibrator is on disk: the chart would put its
    // combined curve beside this farm's theoretical and empirical ones.
    const std::int32_t otra = central + 1;
    (void)CalibradorDelDemo(v.carpetas, otra);
    w.eNidCentral->setText(QString::number(otra));
    QVERIFY(v.ClicYEspera(w.btCalcularMC));
    QCOMPARE(v.mensajes, std::vector<std::string>{});
    w.Button1->click();
    QCOMPARE(v.mensajes,
             std::vector<std::string>{"El modelo combinado (central " + IntATexto(otra) +
                                      ") y el calibrador (central " + IntATexto(central) +
                                      ") son de centrales distintas."});
    QVERIFY(w.PaintBox1->Imagen().isNull());
  }

  void InformeQueElEscritorioNoAbreLoDice() {
    const std::string pagina = "/tmp/c8/c8_informe_restricciones_20150101_20150209.html";
    const struct {
      const char* nombre;
      bool si, abre;
      std::size_t abiertos;
      std::vector<std::string> mensajes;
    } casos[] = {
        {"abierto", true, true, 1, {}},
        {"sin navegador",
         true,
         false,
         1,
         {"No se pudo abrir el informe en el navegador: " + pagina}},
        {"no pedido", false, false, 0, {}},
    };
    for (const auto& c : casos) {
      TFormDezodudurAraRIVO w;
      std::vector<std::string> mensajes, abiertos;
      w.dialogos.error = [&](const std::string& m) { mensajes.push_back(m); };
      w.dialogos.confirmar = [&](const std::string&, const std::string&) { return c.si; };
      w.dialogos.abrir = [&](const std::string& a) {
        abiertos.push_back(a);
        return c.abre;
      };
      w.Comandos().OfrecerInforme(pagina);
      QVERIFY2(abiertos.size() == c.abiertos, c.nombre);
      QVERIFY2(mensajes == c.mensajes, c.nombre);
      if (!abiertos.empty()) QCOMPARE(abiertos.front(), pagina);
    }
  }

  void RatonSobreElMapaMuestraLecturas() {
    TFormDezodudurAraRIVO w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto comandos = std::make_unique<TComandosDePrueba>(w);
    TComandosDePrueba& c = *comandos;
    w.FijarComandos(std::move(comandos));

    // Without a model nothing changes.
    QTest::mouseMove(w.pb_Parque_simple, QPoint(100, 200));
    QCOMPARE(w.eCoordenadasXY->text(), QStringLiteral("eCoordenadasXY"));

    c.lectura = TLecturaRaton{"x: -250, y: 125.5", std::string("v: 8.3, P:1.2"), {}};
    // On a real X server the move reaches the window through the server: wait for it.
    QTest::mouseMove(w.pb_Parque_simple, QPoint(120, 200));
    QTRY_COMPARE(w.eCoordenadasXY->text(), QStringLiteral("x: -250, y: 125.5"));
    QCOMPARE(w.eMolino->text(), QStringLiteral("v: 8.3, P:1.2"));

    // Far from every turbine the turbine read-out keeps its text.
    c.lectura = TLecturaRaton{"x: 900, y: 0", std::nullopt, {}};
    QTest::mouseMove(w.pb_Parque_simple, QPoint(300, 300));
    QTRY_COMPARE(w.eCoordenadasXY->text(), QStringLiteral("x: 900, y: 0"));
    QCOMPARE(w.eMolino->text(), QStringLiteral("v: 8.3, P:1.2"));
  }

  void RatonAbajoSeleccionaYCopiaDelMapaPulsado() {
    TFormDezodudurAraRIVO w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto comandos = std::make_unique<TComandosDePrueba>(w);
    TComandosDePrueba& c = *comandos;
    w.FijarComandos(std::move(comandos));
    w.pb_Parque_original->Rellenar(Qt::blue);
    w.pb_Parque_simple->Rellenar(Qt::red);
    QApplication::clipboard()->clear();

    c.seleccion = TSeleccionMolino{"0.95", 100, 50, 259, 149};
    QTest::mouseClick(w.pb_Parque_simple, Qt::LeftButton, {}, QPoint(110, 100));
    QCOMPARE(w.eEthaMolino->text(), QStringLiteral("0.95"));
    const QImage copia = QApplication::clipboard()->image();
    QCOMPARE(copia.size(), QSize(160, 100));
    // The simplified page's map was clicked, and the other map sits on a hidden page.
    QCOMPARE(copia.pixelColor(5, 5), QColor(Qt::red));

    // A region of no width puts nothing on the clipboard.
    QApplication::clipboard()->clear();
    c.seleccion = TSeleccionMolino{"1", 100, 50, 99, 149};
    QTest::mouseClick(w.pb_Parque_simple, Qt::RightButton, {}, QPoint(110, 100));
    QCOMPARE(w.eEthaMolino->text(), QStringLiteral("1"));
    QVERIFY(QApplication::clipboard()->image().isNull());
  }

  void SimularPintaAmbosMapasYLlenaLasSalidas() {
    TFormDezodudurAraRIVO w;
    std::vector<std::string> mensajes;
    w.dialogos.error = [&](const std::string& m) { mensajes.push_back(m); };
    w.Comandos().CargarDemo();
    QCOMPARE(w.eLimiteDePotencia1->text(), QStringLiteral("15"));
    w.btCalcular1->click();
    QCOMPARE(mensajes, std::vector<std::string>{});
    for (QLineEdit* e : {w.VientoLibre, w.ePE_MW_ModeloTeorico1, w.eVAnemoResultante1}) {
      bool ok = false;
      e->text().toDouble(&ok);
      QVERIFY2(ok, qPrintable(e->objectName() + QStringLiteral(": ") + e->text()));
    }
    for (TPaintBox* pb : {w.pb_Parque_original, w.pb_Parque_simple}) {
      QCOMPARE(pb->Imagen().size(), pb->TamanoImagen());
      const int W = pb->Imagen().width();
      const int H = pb->Imagen().height();
      // The colour bar starts blue, and the field below it is coloured.
      const QColor barra = pb->Imagen().pixelColor(30, 5);
      QCOMPARE(barra.red(), 0);
      QCOMPARE(barra.blue(), 255);
      int coloreados = 0;
      for (int y = 30 * pb->EscalaPx(); y < H; y += 4) {
        for (int x = 0; x < W; x += 4)
          coloreados += pb->Imagen().pixel(x, y) != qRgb(255, 255, 255);
      }
      QVERIFY(coloreados > 1000);
    }

    // The map menu's additions redraw the maps; switched off, the design's picture is back.
    const QImage diseno = w.pb_Parque_simple->Imagen();
    for (QAction* a : {w.mapaEscalaAjustada, w.mapaMarcadores, w.mapaBarraEscala}) {
      a->trigger();
      QVERIFY2(w.pb_Parque_simple->Imagen() != diseno, qPrintable(a->objectName()));
      a->trigger();
      QCOMPARE(w.pb_Parque_simple->Imagen(), diseno);
    }
  }

  void UnNumeroInvalidoNombraElCampo_data() {
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("expresion") << "eAlfaTerreno"
                               << "0,5x"
                               << "Revise el campo «alfa terreno» de la página TabSheet5: "
                                  "'0,5x' no es un número válido.";
    // The vector fails on an empty part the user never typed: the message shows what was typed,
    // on the page it was typed on, and not the central's NID, empty as well.
    QTest::newRow("vector sin corchetes")
        << "eEthaMeteo2"
        << "0"
        << "Revise el campo «etha meteo» de la página TabSheet5: '0' no es un vector válido, "
           "'[ n| c1; c2; ...]'.";
  }
  void UnNumeroInvalidoNombraElCampo() {
    QFETCH(QString, campo);
    QFETCH(QString, texto);
    QFETCH(QString, mensaje);
    TFormDezodudurAraRIVO w;
    std::vector<std::string> mensajes;
    w.dialogos.error = [&](const std::string& m) { mensajes.push_back(m); };
    w.Comandos().CargarDemo();
    QCOMPARE(w.eNidCentral->text(), QString());
    Control<QLineEdit>(w, campo.toLatin1().constData())->setText(texto);
    w.btCalcular->click();
    QCOMPARE(mensajes, std::vector<std::string>{TextoStd(mensaje)});
  }

  void RatonSobreUnMolinoDelParqueDemo() {
    TFormDezodudurAraRIVO w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Comandos().CargarDemo();
    w.btCalcular1->click();
    const TParque_ModeloTeorico& m = *w.Comandos().Estado().ModeloTeorico();
    const TMolino& molino = *m.molinos.front();
    std::int32_t px = 0;
    std::int32_t py = 0;
    m.MundoAPixel(molino.posicion.dx, molino.posicion.dy, px, py);

    QTest::mouseMove(w.pb_Parque_simple, QPoint(px, py) / w.pb_Parque_simple->EscalaPx());
    QTRY_VERIFY2(w.eMolino->text().startsWith(QStringLiteral("v: ")),
                 qPrintable(w.eMolino->text()));
    QVERIFY(w.eCoordenadasXY->text().startsWith(QStringLiteral("x: ")));
    // The map's tip says the same rounded, with units and the turbine's number.
    const QString tip = w.pb_Parque_simple->toolTip();
    QVERIFY2(tip.contains(QRegularExpression(QStringLiteral(
                 "^x: -?\\d+ m, y: -?\\d+ m\nMolino 1: \\d+[.,]\\d m/s, \\d+[.,]\\d\\d MW$"))),
             qPrintable(tip));

    QApplication::clipboard()->clear();
    QTest::mouseClick(w.pb_Parque_simple, Qt::LeftButton, {},
                      QPoint(px, py) / w.pb_Parque_simple->EscalaPx());
    QCOMPARE(w.eEthaMolino->text(), QStringLiteral("1"));
    const NReal D = molino.curva->diametro;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    m.MundoAPixel(molino.posicion.dx - D, molino.posicion.dy + 6 * D, x1, y1);
    m.MundoAPixel(molino.posicion.dx + 15 * D, molino.posicion.dy - 6 * D, x2, y2);
    QCOMPARE(QApplication::clipboard()->image().size(), QSize(x2 - x1 + 1, y2 - y1 + 1));
  }

  void CancelarDetieneElTrabajoSinMensaje() {
    TFormDezodudurAraRIVO w;
    auto comandos = std::make_unique<TComandosDePrueba>(w);
    TComandosDePrueba& c = *comandos;
    w.FijarComandos(std::move(comandos));
    std::vector<std::string> mensajes;
    w.dialogos.error = [&](const std::string& m) { mensajes.push_back(m); };
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy fin(&w, &TFormDezodudurAraRIVO::TrabajoTerminado);
    std::atomic<bool> aplicado{false};
    std::atomic<int> lineas{0};
    // Work that would never end by itself, writing its progress as the models do.
    QVERIFY(w.EnSegundoPlano("Procesando las series", [&]() -> TAlTerminar {
      for (;;) {
        w.Comandos().Salida() << "01/01/2015 00:10:00\n";
        ++lineas;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return [&] { aplicado = true; };
    }));
    QVERIFY(w.btCancelar->isVisible());
    QVERIFY(w.btCancelar->isEnabled());
    QTRY_VERIFY(lineas > 0);
    // A piece of work that knows its range shows the percentage and the time left.
    w.MostrarProgreso("01/01/2015", 40, "quedan 1 min 30 s");
    QCOMPARE(w.pbProgreso->maximum(), 100);
    QCOMPARE(w.pbProgreso->value(), 40);
    QCOMPARE(w.pbProgreso->text(), QStringLiteral("40 %, quedan 1 min 30 s"));

    QTest::mouseClick(w.btCancelar, Qt::LeftButton);
    QVERIFY(fin.wait(10000));
    QCOMPARE(mensajes, std::vector<std::string>{});
    QVERIFY(!aplicado);
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Procesando las series: cancelado"));
    QVERIFY(!w.btCancelar->isVisible());
    QVERIFY(w.centralWidget()->isEnabled());

    // The next command starts afresh: the old outcome leaves the status bar, and the progress
    // stream writes again.
    w.btCalcular1->click();
    QCOMPARE(c.llamadas, std::vector<std::string>{"btCalcularClick"});
    QCOMPARE(w.statusBar()->currentMessage(), QString());
    QVERIFY(w.EnSegundoPlano("Otra", [&]() -> TAlTerminar {
      w.Comandos().Salida() << "sigue\n";
      return [&] { aplicado = true; };
    }));
    QVERIFY(fin.wait(10000));
    QVERIFY(aplicado);
    QCOMPARE(mensajes, std::vector<std::string>{});
  }

  void ProgresoDeUnTrabajoSobreUnRangoDeFechas() {
    // Work that walks the dates of the edits, one progress line per day, as the restriction
    // runs do per sample; it waits half way until the test has looked.
    struct TComandosQueRecorren : TComandosVentana {
      using TComandosVentana::TComandosVentana;
      std::atomic<bool> seguir{false};
      void btProcesarRestriccionesClick() override {
        EnSegundoPlano(
            "Recorriendo",
            [this](TEstadoAplicacion& e, std::ostream& s) {
              const TFechaHora desde = LeerFecha(e.textos.FechaDesde);
              for (int d = 0; d <= 10; ++d) {
                s << FechaHoraATexto(desde + d + 0.5) << '\n' << std::flush;
                while (d == 5 && !seguir) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              return TResultadoComando{};
            },
            0);
      }
    };
    TFormDezodudurAraRIVO w;
    auto comandos = std::make_unique<TComandosQueRecorren>(w);
    TComandosQueRecorren& c = *comandos;
    w.FijarComandos(std::move(comandos));
    w.FechaDesde->setDate(QDate(2015, 1, 1));
    w.FechaHasta->setDate(QDate(2015, 1, 11));
    QSignalSpy fin(&w, &TFormDezodudurAraRIVO::TrabajoTerminado);
    w.btProcesarRestricciones->click();
    QVERIFY(w.Ocupado());
    // Day 5 and a half of ten.
    QTRY_COMPARE(w.pbProgreso->value(), 55);
    QCOMPARE(w.pbProgreso->maximum(), 100);
    QVERIFY2(w.pbProgreso->text().startsWith(QStringLiteral("55 %, quedan ")),
             qPrintable(w.pbProgreso->text()));
    c.seguir = true;
    QVERIFY(fin.wait(10000));
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Recorriendo: terminado"));
  }

  void ProgresoDeLaEstimacionTrasLasRestricciones() {
    // A run that walks its dates to the end, then an estimation whose back-test builds its
    // combined model; it waits half way through it until the test has looked.
    struct TComandosQueEstiman : TComandosVentana {
      using TComandosVentana::TComandosVentana;
      std::atomic<bool> seguir{false};
      void btProcesarRestriccionesClick() override {
        EnSegundoPlano(
            "Estimando",
            [this](TEstadoAplicacion& e, std::ostream& s) {
              const TFechaHora desde = LeerFecha(e.textos.FechaDesde);
              for (int d = 0; d <= 10; ++d) s << FechaHoraATexto(desde + d + 0.5) << '\n';
              s << "Backtest de los estimadores (5 periodos sintéticos)\n"
                << "Muestras: 1440, válidas: 1400\n"
                << "Modelo combinado de la serie\n"
                << "Modelo combinado: 50 % de 1400 muestras\n"
                << std::flush;
              while (!seguir) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              return TResultadoComando{};
            },
            0);
      }
    };
    TFormDezodudurAraRIVO w;
    auto comandos = std::make_unique<TComandosQueEstiman>(w);
    TComandosQueEstiman& c = *comandos;
    w.FijarComandos(std::move(comandos));
    w.FechaDesde->setDate(QDate(2015, 1, 1));
    w.FechaHasta->setDate(QDate(2015, 1, 11));
    QSignalSpy fin(&w, &TFormDezodudurAraRIVO::TrabajoTerminado);
    w.btProcesarRestricciones->click();
    // The estimation counts from 0 on its own: half its samples is about half the bar, not the
    // run's end.
    QTRY_VERIFY2(w.lProgreso->text().contains(QStringLiteral("Modelo combinado: 50 %")),
                 qPrintable(w.lProgreso->text()));
    QVERIFY2(w.pbProgreso->value() >= 45 && w.pbProgreso->value() <= 55,
             qPrintable(w.pbProgreso->text()));
    QVERIFY2(w.pbProgreso->text().contains(QStringLiteral("quedan ")),
             qPrintable(w.pbProgreso->text()));
    c.seguir = true;
    QVERIFY(fin.wait(10000));
  }

  void AvanceYCancelarDuranteElCalculoEnParalelo() {
    // A pass that computes its samples on every thread before it writes a line: the bar moves from
    // what it tells, and "Cancelar" stops it there.
    struct TComandosQueCalculan : TComandosVentana {
      using TComandosVentana::TComandosVentana;
      std::atomic<int> avisos{0};
      void btProcesarSeriesConMCClick() override {
        EnSegundoPlano(
            "Calculando",
            [this, receptor = ReceptorConAvance()](TEstadoAplicacion& e, std::ostream&) {
              const TFechaHora desde = LeerFecha(e.textos.FechaDesde);
              for (int k = 0;; ++k) {
                receptor.avance(desde + std::min(k, 40) * 0.1);
                ++avisos;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              return TResultadoComando{};
            },
            0);
      }
    };
    TFormDezodudurAraRIVO w;
    auto comandos = std::make_unique<TComandosQueCalculan>(w);
    TComandosQueCalculan& c = *comandos;
    w.FijarComandos(std::move(comandos));
    std::vector<std::string> mensajes;
    w.dialogos.error = [&](const std::string& m) { mensajes.push_back(m); };
    w.FechaDesde->setDate(QDate(2015, 1, 1));
    w.FechaHasta->setDate(QDate(2015, 1, 11));
    QSignalSpy fin(&w, &TFormDezodudurAraRIVO::TrabajoTerminado);
    w.btProcesarSeriesConMC->click();
    QVERIFY(w.Ocupado());
    // Four days of ten.
    QTRY_COMPARE(w.pbProgreso->value(), 40);
    QCOMPARE(w.pbProgreso->maximum(), 100);
    QTest::mouseClick(w.btCancelar, Qt::LeftButton);
    QVERIFY(fin.wait(10000));
    QVERIFY(c.avisos > 0);
    QCOMPARE(mensajes, std::vector<std::string>{});
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Calculando: cancelado"));
  }

  void DialogosEstandarEnCastellano() {
    if (!InstalarTraduccionesQt()) QSKIP("sin las traducciones de Qt (qt6-translations-l10n)");
    TFormDezodudurAraRIVO w;
    QMessageBox caja(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("x"),
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(caja.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Sí"));
    QCOMPARE(caja.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
             QStringLiteral("Cancelar"));
  }

  // Every control of every page on the screen the test runs on: the window fits the screen,
  // no two controls overlap, every control shows whole. Run on screens of 1920 x 1080,
  // 1366 x 768 and 2560 x 1440 at 200 % (see the CMake file).
  void DisposicionEnLaPantalla() {
    TFormDezodudurAraRIVO w;
    w.Comandos().CargarDemo();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.btCalcular1->click();
    const QRect pantalla = w.screen()->availableGeometry();
    const QString tam = QStringLiteral("%1x%2@%3")
                            .arg(pantalla.width())
                            .arg(pantalla.height())
                            .arg(w.devicePixelRatioF());
    for (QWidget* pagina : {w.TabSheet5, w.TabSheet2, w.TabSheet3, w.TabSheet4}) {
      w.MostrarPagina(pagina, true);
      // The maps are drawn again at their new size once the resizing stops.
      QTest::qWait(400);
      const QString donde = tam + QStringLiteral(" ") + pagina->objectName();
      QVERIFY2(pantalla.contains(w.frameGeometry()), qPrintable(donde));
      // The controls: edits, buttons, labels, dates, check boxes and drawing boxes; the parts
      // of a date edit are its own.
      std::vector<QWidget*> controles;
      for (QWidget* c : pagina->findChildren<QWidget*>()) {
        const bool control =
            qobject_cast<QAbstractButton*>(c) || qobject_cast<QLabel*>(c) ||
            qobject_cast<QAbstractSpinBox*>(c) || qobject_cast<TPaintBox*>(c) ||
            (qobject_cast<QLineEdit*>(c) && !qobject_cast<QAbstractSpinBox*>(c->parentWidget()));
        if (control && c->isVisible()) controles.push_back(c);
      }
      QVERIFY(controles.size() >= 4);
      const QRect cliente = w.centralWidget()->geometry();
      for (QWidget* c : controles) {
        const QString quien = donde + QStringLiteral(" ") + c->objectName() + QStringLiteral(" ") +
                              QString::fromLatin1(c->metaObject()->className());
        const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
        QVERIFY2(cliente.contains(r), qPrintable(quien));
        // Whole: nothing clips it, and it has the room its text needs.
        QVERIFY2(c->visibleRegion().boundingRect() == c->rect(), qPrintable(quien));
        if (!qobject_cast<TPaintBox*>(c)) {
          QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(quien));
          QVERIFY2(c->height() >= c->minimumSizeHint().height(), qPrintable(quien));
        }
        for (QWidget* d : controles) {
          if (d <= c) continue;
          const QRect q(d->mapTo(&w, QPoint(0, 0)), d->size());
          QVERIFY2(!r.intersects(q), qPrintable(quien + QStringLiteral(" / ") + d->objectName()));
        }
      }
      // Pictures of the window for the documentation, when asked for.
      if (const QByteArray dir = qgetenv("VELTRA_CAPTURAS"); !dir.isEmpty()) {
        w.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/ventana_") + tam +
                      QStringLiteral("_") + pagina->objectName() + QStringLiteral(".png"));
      }
    }
    // The status bar's controls fit too.
    w.MostrarPagina(w.TabSheet5, true);
    if (const QByteArray dir = qgetenv("VELTRA_CAPTURAS"); !dir.isEmpty()) {
      for (QAction* a : {w.mapaEscalaAjustada, w.mapaMarcadores, w.mapaBarraEscala}) a->trigger();
      w.pb_Parque_simple->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/mapa_") + tam +
                                      QStringLiteral(".png"));
      for (QAction* a : {w.mapaEscalaAjustada, w.mapaMarcadores, w.mapaBarraEscala}) a->trigger();
    }
    QVERIFY(w.EnSegundoPlano("Esperando", [] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return TAlTerminar{};
    }));
    QApplication::processEvents();
    QVERIFY(w.btCancelar->visibleRegion().boundingRect() == w.btCancelar->rect());
    w.EsperarTrabajo();
  }

  void FormatosDelEscritorio_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<char>("decimal");
    QTest::addColumn<char>("miles");
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<char>("sepFecha");
    QTest::addColumn<QString>("hora");
    QTest::newRow("es_ES") << "es_ES" << ',' << '.' << "d/m/yy" << '/' << "h:nn:ss";
    QTest::newRow("en_US") << "en_US" << '.' << ',' << "m/d/yy" << '/' << "h:nn:ss";
    QTest::newRow("de_DE") << "de_DE" << ',' << '.' << "dd.mm.yy" << '.' << "hh:nn:ss";
  }
  void FormatosDelEscritorio() {
    QFETCH(QString, locale);
    QFETCH(char, decimal);
    QFETCH(char, miles);
    QFETCH(QString, fecha);
    QFETCH(char, sepFecha);
    QFETCH(QString, hora);
    const TFormatos f = FormatosDeQLocale(QLocale(locale));
    QCOMPARE(f.separador_decimal, decimal);
    QCOMPARE(f.separador_miles, miles);
    QCOMPARE(QString::fromStdString(f.formato_fecha_corta), fecha);
    QCOMPARE(f.separador_fecha, sepFecha);
    QCOMPARE(QString::fromStdString(f.formato_hora_larga), hora);
    QCOMPARE(f.separador_hora, ':');
  }

  void PatronDeLasFechas_data() {
    QTest::addColumn<QString>("corta");
    QTest::addColumn<char>("separador");
    QTest::addColumn<QString>("qt");
    QTest::newRow("diseno") << "dd/mm/yyyy" << '/' << "dd/MM/yyyy";
    QTest::newRow("dos cifras") << "d/m/yy" << '/' << "d/M/yyyy";
    QTest::newRow("separador") << "dd/mm/yyyy" << '-' << "dd-MM-yyyy";
    QTest::newRow("puntos") << "dd.mm.yy" << '.' << "dd.MM.yyyy";
  }
  void PatronDeLasFechas() {
    QFETCH(QString, corta);
    QFETCH(char, separador);
    QFETCH(QString, qt);
    TFormatos f;
    f.formato_fecha_corta = corta.toStdString();
    f.separador_fecha = separador;
    QCOMPARE(PatronFechaQt(f), qt);
  }

  // A newcomer's road without the demo: download a farm, simulate it, compute a month's
  // restrictions and read the figure in the window, then import SCADA data and a layout.
  void CaminoDeUnUsuarioNuevo() {
    TCarpetasDePrueba carpetas;
    TPasarelaDePrueba pasarela;
    TFormDezodudurAraRIVO w;
    QSignalSpy fin(&w, &TFormDezodudurAraRIVO::TrabajoTerminado);
    std::vector<std::string> errores, mensajes, abiertos;
    std::deque<std::optional<std::string>> respuestas;
    QStringList carpetas_dialogos;
    w.dialogos.error = [&](const std::string& m) { errores.push_back(m); };
    w.dialogos.mensaje = [&](const std::string& m) { mensajes.push_back(m); };
    w.dialogos.abrir = [&](const std::string& a) {
      abiertos.push_back(a);
      return true;
    };
    w.dialogos.archivo = [&](QFileDialog& d) -> std::optional<std::string> {
      carpetas_dialogos << d.directory().absolutePath();
      if (respuestas.empty()) return std::nullopt;
      auto r = respuestas.front();
      respuestas.pop_front();
      return r;
    };
    const auto espera = [&](const std::function<void()>& accion) {
      fin.clear();
      accion();
      return fin.wait(300000);
    };

    // Download: the edits of both pages show the farm's own parameters.
    w.eNidCentral->setText(QStringLiteral("8"));
    QVERIFY(espera([&] { w.btBajarParque->click(); }));
    QCOMPARE(errores, std::vector<std::string>{});
    QCOMPARE(w.eLimiteDePotencia1->text(), QTexto(RealAGeneral(10)));
    QCOMPARE(w.efpv3pe1->text(), QTexto(RealAGeneral(1.8)));
    QCOMPARE(w.eFactorPerdidasParque1->text(), QTexto(RealAGeneral(0.035)));
    QVERIFY(w.eEthaMeteo2->text().startsWith(QStringLiteral("[ ")));

    // Simulation from the simplified page, with what the download put in the edits.
    w.btCalcular1->click();
    QCOMPARE(errores, std::vector<std::string>{});
    const NReal p = StrToReal(TextoStd(w.ePE_MW_ModeloTeorico1->text()));
    QVERIFY2(p > 0 && p <= 10, qPrintable(w.ePE_MW_ModeloTeorico1->text()));

    // A month's restrictions with no calibrator loaded: the central's own is found, and the series
    // dialog opens in the central's folder.
    MesDeLaCentral(8);
    const QString carpeta_central = QDir(QTexto(CarpetaCentral(8))).absolutePath();
    w.FechaDesde1->setDate(QDate(2015, 1, 1));
    w.FechaHasta1->setDate(QDate(2015, 1, 31));
    respuestas = {ArchivoCentral(8, "_series10min.sas")};
    carpetas_dialogos.clear();
    QVERIFY(espera([&] { w.btProcesarRestricciones1->click(); }));
    QCOMPARE(errores, std::vector<std::string>{});
    QCOMPARE(carpetas_dialogos, QStringList{carpeta_central});
    QCOMPARE(w.Comandos().Estado().ModeloDelCalibrador()->nid_central, 8);

    // The figure to quote, its band and the periods, as the estimation's file gives them.
    QVERIFY(w.PanelResultado != nullptr);
    QVERIFY(w.PanelResultado->isVisible());
    std::ifstream f(ArchivoEstimacionRestricciones(8));
    const nlohmann::json j = nlohmann::json::parse(f);
    const nlohmann::json& cifra = j.at("cifra_a_citar");
    QCOMPARE(w.PanelResultado->lCifraACitar->text(),
             QTexto(RealAFijo(cifra.at("SCADA_MWh").get<double>(), 0, 3) + " MWh"));
    QVERIFY(w.PanelResultado->lBanda->text().contains(
        QTexto("P90 " + RealAFijo(cifra.at("P90_SCADA_MWh").get<double>(), 0, 3))));
    QVERIFY(!j.at("periodos").empty());
    QCOMPARE(w.PanelResultado->tPeriodos->rowCount(), static_cast<int>(j.at("periodos").size()));
    QCOMPARE(w.PanelResultado->tPeriodos->item(0, 0)->text(),
             QTexto(j.at("periodos")[0].at("inicio").get<std::string>()));
    // The report is offered by the panel's button, not by a question.
    QCOMPARE(abiertos, std::vector<std::string>{});
    w.PanelResultado->btAbrirInforme->click();
    QCOMPARE(abiertos.size(), std::size_t{1});
    QVERIFY(QFile::exists(QTexto(abiertos[0])));
    QVERIFY(abiertos[0].rfind(CarpetaCentral(8), 0) == 0);

    // SCADA import from the menu: the summary is shown, and a file it cannot read is refused with
    // its name.
    mensajes.clear();
    respuestas = {
        Escribir(carpetas, "scada.csv",
                 "t,kw,vel,dir\n2018-03-01 00:00,1000,8,10\n2018-03-01 00:10,1200,8.5,12\n")};
    QVERIFY(espera([&] { w.importarScada->trigger(); }));
    QCOMPARE(errores, std::vector<std::string>{});
    QCOMPARE(mensajes.size(), std::size_t{1});
    QVERIFY2(
        mensajes[0].find("Series: " + ArchivoCentral(8, "_series10min.sas")) != std::string::npos,
        mensajes[0].c_str());
    QCOMPARE(carpetas_dialogos.last(), carpeta_central);
    const std::string malo = Escribir(carpetas, "malo.csv", "a,b\n1,2\n");
    respuestas = {malo};
    QVERIFY(espera([&] { w.importarScada->trigger(); }));
    QCOMPARE(errores.size(), std::size_t{1});
    QVERIFY2(errores[0].find(malo) != std::string::npos, errores[0].c_str());
    errores.clear();

    // A layout in degrees with its curve: the farm becomes the current model, its parameters in
    // the edits.
    respuestas = {Escribir(carpetas, "disposicion.csv",
                           "name,lat,lon,diameter\nA,-34.9,-56.1,80\nB,-34.9,-56.095,80\n"
                           "C,-34.9,-56.09,80\n"),
                  Escribir(carpetas, "curva.csv",
                           "wind_speed_ms,power_kw\n3,0\n5,154\n8,696\n11,1661\n13,1958\n"
                           "15,2000\n25,2000\n")};
    mensajes.clear();
    QVERIFY(espera([&] { w.importarParque->trigger(); }));
    QCOMPARE(errores, std::vector<std::string>{});
    QCOMPARE(mensajes.size(), std::size_t{1});
    QVERIFY2(mensajes[0].find("molinos: 3") != std::string::npos, mensajes[0].c_str());
    QCOMPARE(w.Comandos().Estado().ModeloTeorico()->n_molinos(), 3);
    QCOMPARE(w.eLimiteDePotencia1->text(), QTexto(RealAGeneral(6)));
  }

  // A restriction command without a calibrator and without the central's files says which files
  // it looked for and how the window makes them.
  void RestriccionesSinArchivosDeLaCentralLoDicen() {
    TCarpetasDePrueba carpetas;
    TFormDezodudurAraRIVO w;
    std::vector<std::string> errores;
    w.dialogos.error = [&](const std::string& m) { errores.push_back(m); };
    w.dialogos.archivo = [](QFileDialog&) { return std::optional<std::string>(); };
    w.eNidCentral->setText(QStringLiteral("8"));
    w.btProcesarRestricciones1->click();
    QCOMPARE(errores.size(), std::size_t{1});
    QVERIFY2(errores[0].find("c8.pmc") != std::string::npos, errores[0].c_str());
    QVERIFY2(errores[0].find("«Calcular MC»") != std::string::npos, errores[0].c_str());
  }

  // The file name's completer list is put away when a dialog returns: left on screen it would take
  // the next click meant for the window.
  void ListaDelCompletadorNoQuedaEnPantalla() {
    TVentanaDePrueba v;
    TFormDezodudurAraRIVO& w = v.w;
    std::vector<QWidget*> listas;
    w.dialogos.archivo = [&](QFileDialog& d) -> std::optional<std::string> {
      // Qt's own dialog, whose widgets hold the completer.
      d.setOption(QFileDialog::DontUseNativeDialog);
      for (const QLineEdit* e : d.findChildren<QLineEdit*>()) {
        if (e->completer() != nullptr && e->completer()->popup() != nullptr) {
          e->completer()->popup()->show();
          listas.push_back(e->completer()->popup());
        }
      }
      return v.elegido;
    };
    QVERIFY(v.ClicYEspera(w.btCargarCalibrador));
    QVERIFY(!listas.empty());
    for (const QWidget* l : listas) QVERIFY(!l->isVisible());
  }

  void TextosLatin1SobrevivenComoTexto() {
    QCOMPARE(QTexto("Energ\xC3\xAD"
                    "a"),
             QStringLiteral("Energía"));
    QCOMPARE(QTexto("Energ\xED"
                    "a"),
             QStringLiteral("Energía"));
  }
};

QTEST_MAIN(TestVentana)
#include "test_ventana.moc"
