/*
 * Builds and runs the application's main window: a tab widget with four pages, the Ver, Mapa and
 * Gráficos menus, file dialogs and a status bar with progress and cancel controls. Button clicks
 * reach a TComandosVentana through Orden and Ejecutar, which catch every exception and show it
 * through the dialog callbacks. Long work runs on a QThread started by EnSegundoPlano;
 * FijarOcupado disables the window until the thread's finished handler applies the result and
 * re-enables it. Paired edits on the detailed and simplified pages are kept equal by change
 * handlers built on Copiar. Commands read and write controls by object name through Texto and
 * FijarTexto.
 */
#include "uDezodudurAraRIVO.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCompleter>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <exception>

#include "errores.h"
#include "numtext.h"
#include "uComandosVentana.h"
#include "uFormatosQt.h"
#include "uImportacionVentana.h"
#include "uPaintBox.h"
#include "uPanelResultado.h"

// Each callback captures padre, so the message boxes are parented to the window. Callers check a
// callback for emptiness before calling it, as Ejecutar and ElegirArchivo do.
TDialogosVentana DialogosDelEscritorio(QWidget* padre) {
  TDialogosVentana d;
  d.error = [padre](const std::string& texto) {
    QMessageBox::critical(padre, QApplication::applicationName(), QTexto(texto));
  };
  d.mensaje = [padre](const std::string& texto) {
    QMessageBox::information(padre, QApplication::applicationName(), QTexto(texto));
  };
  // No is the default button, so pressing Enter declines; the function returns true only for an
  // explicit Yes.
  d.confirmar = [padre](const std::string& titulo, const std::string& texto) {
    return QMessageBox::warning(padre, QTexto(titulo), QTexto(texto),
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
  };
  d.abrir = [](const std::string& archivo) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QTexto(archivo)));
  };
  // Returns nullopt both when the dialog is cancelled and when it closes with nothing selected.
  // Otherwise it returns the first selected path.
  d.archivo = [](QFileDialog& dialogo) -> std::optional<std::string> {
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) {
      return std::nullopt;
    }
    return TextoStd(dialogo.selectedFiles().constFirst());
  };
  return d;
}

// The static local is initialised once, so the translator is installed at most once per process;
// later calls return the cached result. The translator is parented to the application object so it
// lives as long as the application. A QCoreApplication must exist before the first call.
bool InstalarTraduccionesQt() {
  static const bool instaladas = [] {
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"),
                 QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      // A translator that failed to load is discarded and never installed, so Qt's own dialogs
      // keep their default texts.
      delete t;
      return false;
    }
    return QCoreApplication::installTranslator(t);
  }();
  return instaladas;
}

// Order matters here. The pages must exist before the menus, which take the TabSheet pointers, and
// before ConectarManejadores, which connects widgets on those pages. FormCreate runs last, so the
// texts it sets already go through the mirror handlers.
TFormDezodudurAraRIVO::TFormDezodudurAraRIVO(QWidget* padre)
    : QMainWindow(padre), dialogos(DialogosDelEscritorio(this)) {
  (void)InstalarTraduccionesQt();
  setObjectName(QStringLiteral("FormDezodudurAraRIVO"));
  setWindowTitle(QStringLiteral("FormDezodudurAraRIVO"));

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  setCentralWidget(PageControl1);
  CrearTabSheet2();
  CrearTabSheet3();
  CrearTabSheet4();
  CrearTabSheet5();
  CrearDialogos();
  CrearMenuVer();
  CrearMenuMapa();
  CrearMenuImportar(*this);
  CrearBarraDeEstado();
  ConectarManejadores();

  // The design's client area between the menu bar and the status bar, on a screen large enough;
  // on a smaller one the window takes what the screen offers and the pages fit themselves to it.
  QSize tamano(1484, 821 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
  // For example, an available area of 1366×728 bounds the requested size to 1366×728, and the
  // window is placed at that area's top-left corner.
  if (const QScreen* pantalla = screen(); pantalla != nullptr) {
    const QRect disponible = pantalla->availableGeometry();
    tamano = tamano.boundedTo(disponible.size());
    move(disponible.topLeft());
  }
  resize(tamano);
  FormCreate();
}

// A thread that is still running never delivers its queued finished handler to a window being
// destroyed, so it is waited for and deleted here.
TFormDezodudurAraRIVO::~TFormDezodudurAraRIVO() {
  // The work still running uses the commands' state: it must end before they go.
  if (trabajo_ != nullptr) {
    trabajo_->wait();
    delete trabajo_;
  }
}

void TFormDezodudurAraRIVO::FormCreate() {
  // 1-2. No current model; the commands hold the gateway connection.
  comandos_ = std::make_unique<TComandosVentana>(*this);
  // 3. The change handlers copy these to the twins on the simplified page.
  eVAnemoEntrada->setText(QTexto(RealAGeneral(9.9)));
  eGamma_Atmosfera->setText(QTexto(RealAGeneral(0.4)));
  eAlfaTerreno->setText(QTexto(RealAGeneral(0.5)));
  // 4. Only the simplified page shows its tab.
  PageControl1->setCurrentWidget(TabSheet5);
  // Hiding a page through MostrarPagina also leaves its Ver menu entry unchecked, so the menu and
  // the tabs start in step.
  MostrarPagina(TabSheet2, false);
  MostrarPagina(TabSheet3, false);
  MostrarPagina(TabSheet4, false);
}

// The running work may still use the old commands, so it is waited for before they are replaced.
void TFormDezodudurAraRIVO::FijarComandos(std::unique_ptr<TComandosVentana> comandos) {
  EsperarTrabajo();
  // The map menu's choices stay with the window.
  if (comandos_ && comandos) {
    // Copying the option values keeps the Mapa and Gráficos check marks true to what the new
    // commands draw. When either object is null, nothing is copied.
    comandos->opciones_mapa = comandos_->opciones_mapa;
    comandos->huecos_en_curvas = comandos_->huecos_en_curvas;
  }
  comandos_ = std::move(comandos);
}

// Runs orden synchronously on the calling thread. With no error callback set, an exception is
// swallowed without a trace. Callers cannot tell whether orden failed, which is why EnSegundoPlano
// records success with a flag set at the end of its lambda.
void TFormDezodudurAraRIVO::Ejecutar(const std::function<void()>& orden) {
  // Exceptions must not cross Qt's event loop: this is the one place that shows them.
  try {
    orden();
  } catch (const std::exception& e) {
    // A field that does not read is named, with its page, by the command that read it.
    if (dialogos.error) dialogos.error(e.what());
  } catch (...) {
    if (dialogos.error) dialogos.error("Error desconocido");
  }
}

// A command started while work is running is refused with a status-bar notice; it is not queued.
void TFormDezodudurAraRIVO::Orden(const std::function<void()>& orden) {
  if (Ocupado()) {
    AvisarOcupado();
    return;
  }
  // The outcome of an earlier piece of work does not belong to this one.
  statusBar()->clearMessage();
  Ejecutar(orden);
}

// Returns false and starts nothing while work is already running. trabajo runs on the new thread
// and returns a TAlTerminar. That callback runs later on this window's thread, where it may touch
// widgets. The two shared pointers keep the result and any exception alive between both lambdas.
bool TFormDezodudurAraRIVO::EnSegundoPlano(const std::string& titulo,
                                           std::function<TAlTerminar()> trabajo) {
  if (Ocupado()) return false;
  // Filled by the worker, read on this thread once it has finished.
  auto al_terminar = std::make_shared<TAlTerminar>();
  auto error = std::make_shared<std::exception_ptr>();
  trabajo_ = QThread::create([trabajo = std::move(trabajo), al_terminar, error] {
    try {
      *al_terminar = trabajo();
    } catch (...) {
      *error = std::current_exception();
    }
  });
  // Queued: the thread emits it, this window's thread runs it.
  connect(trabajo_, &QThread::finished, this, [this, al_terminar, error] {
    // The finished signal is emitted before the thread has fully ended, so it is waited for before
    // deletion.
    trabajo_->wait();
    delete trabajo_;
    trabajo_ = nullptr;
    // terminado becomes true only when nothing was rethrown and al_terminar itself did not throw.
    // An exception from either the worker or al_terminar ends in ": falló".
    bool terminado = false;
    // Whatever a cancelled run raised on its way out (the cancellation, or a stream that went bad
    // with it) is the cancellation: no message box.
    const bool cancelado = *error && cancelacion_pedida_;
    // The commands are told the work has ended whatever the outcome, before al_terminar runs.
    if (comandos_) comandos_->TrabajoTerminado();
    if (!cancelado) {
      Ejecutar([&] {
        if (*error) std::rethrow_exception(*error);
        if (*al_terminar) (*al_terminar)();
        terminado = true;
      });
    }
    // The busy state is cleared only after al_terminar has applied the result, so the user cannot
    // start a command in between. titulo_trabajo_ is left as it was, for the message below.
    FijarOcupado(false, titulo_trabajo_);
    statusBar()->showMessage(QTexto(titulo_trabajo_) + (cancelado   ? QStringLiteral(": cancelado")
                                                        : terminado ? QStringLiteral(": terminado")
                                                                    : QStringLiteral(": falló")),
                             5000);
    // Emitted last, when the window is usable again and the status bar already shows the outcome.
    emit TrabajoTerminado();
  });
  // Reset before the thread starts, so a cancellation requested for the previous run cannot mark
  // this run as cancelled.
  cancelacion_pedida_ = false;
  FijarOcupado(true, titulo);
  trabajo_->start();
  return true;
}

void TFormDezodudurAraRIVO::btCancelarClick() {
  // A second click, or a click with nothing running, does nothing. The button is also disabled
  // below, so the commands' Cancelar is called once per run.
  if (!Ocupado() || cancelacion_pedida_) return;
  cancelacion_pedida_ = true;
  if (comandos_) comandos_->Cancelar();
  btCancelar->setEnabled(false);
  // MostrarProgreso ignores reports from now on, so later progress lines cannot overwrite this
  // label.
  lProgreso->setText(QTexto(titulo_trabajo_) + QStringLiteral(" — cancelando…"));
}

// Blocks until the worker ends, then delivers this window's queued finished handler, so the result
// is applied and the busy state cleared before the function returns. User input is excluded, so no
// new command can start during the wait.
void TFormDezodudurAraRIVO::EsperarTrabajo() {
  if (trabajo_ == nullptr) return;
  trabajo_->wait();
  // The thread's end is a call queued to this window; deliver it now.
  while (Ocupado()) {
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // If the finished call is not in the queue yet, other events are processed for up to 10 ms and
    // delivery is tried again.
    if (Ocupado()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  }
}

void TFormDezodudurAraRIVO::FijarOcupado(bool ocupado, const std::string& titulo) {
  // Everything the user could start a command from, maps included, waits for the work.
  centralWidget()->setEnabled(!ocupado);
  menuBar()->setEnabled(!ocupado);
  pbProgreso->setVisible(ocupado);
  btCancelar->setVisible(ocupado);
  btCancelar->setEnabled(ocupado);
  if (ocupado) {
    titulo_trabajo_ = titulo;
    // A temporary status message hides ordinary status-bar widgets such as lProgreso, so it is
    // cleared for the label to show.
    statusBar()->clearMessage();
    // Busy until the work says how far it is.
    pbProgreso->setRange(0, 0);
    // Drops the previous run's format, which may still carry its remaining time.
    pbProgreso->resetFormat();
    lProgreso->setText(QTexto(titulo));
    // The override cursor is pushed on busy and popped on idle. Every FijarOcupado(true) must
    // therefore be matched by exactly one FijarOcupado(false).
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    lProgreso->clear();
    QApplication::restoreOverrideCursor();
  }
}

void TFormDezodudurAraRIVO::AvisarOcupado() {
  statusBar()->showMessage(QStringLiteral("Espere a que termine: ") + QTexto(titulo_trabajo_),
                           5000);
}

void TFormDezodudurAraRIVO::MostrarProgreso(const std::string& linea, std::optional<int> porcentaje,
                                            const std::string& restante) {
  // Reports that arrive while idle or after a cancellation request are dropped.
  if (!Ocupado() || cancelacion_pedida_) return;
  lProgreso->setText(QTexto(titulo_trabajo_ + " — " + linea));
  // A percentage switches the bar from busy to a 0–100 range. For example, porcentaje 42 with
  // restante "3 min" displays "42 %, 3 min", where %p is Qt's placeholder for the percentage.
  if (porcentaje) {
    pbProgreso->setRange(0, 100);
    pbProgreso->setValue(*porcentaje);
    pbProgreso->setFormat(restante.empty() ? QStringLiteral("%p %")
                                           : QStringLiteral("%p %, ") + QTexto(restante));
  }
}

void TFormDezodudurAraRIVO::CrearBarraDeEstado() {
  lProgreso = new QLabel(this);
  lProgreso->setObjectName(QStringLiteral("lProgreso"));
  // Stretch 1 gives the label all the width the permanent widgets on the right leave free.
  statusBar()->addWidget(lProgreso, 1);
  pbProgreso = new QProgressBar(this);
  pbProgreso->setObjectName(QStringLiteral("pbProgreso"));
  // Busy until a piece of work that walks dates reports its percentage.
  pbProgreso->setRange(0, 0);
  pbProgreso->setMinimumWidth(160);
  pbProgreso->setMaximumWidth(260);
  pbProgreso->setVisible(false);
  // Permanent widgets are not hidden by temporary messages, so the bar and the Cancelar button
  // stay visible while showMessage text is displayed.
  statusBar()->addPermanentWidget(pbProgreso);
  btCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  btCancelar->setObjectName(QStringLiteral("btCancelar"));
  btCancelar->setVisible(false);
  statusBar()->addPermanentWidget(btCancelar);
  connect(btCancelar, &QPushButton::clicked, this, &TFormDezodudurAraRIVO::btCancelarClick);
}

void TFormDezodudurAraRIVO::MostrarPagina(QWidget* pagina, bool visible) {
  // A widget that is not one of the tab widget's pages is ignored.
  const int i = PageControl1->indexOf(pagina);
  if (i < 0) return;
  PageControl1->setTabVisible(i, visible);
  if (visible) PageControl1->setCurrentIndex(i);
  // TabSheet5 has no Ver menu entry, so it gets no action to update.
  QAction* accion = pagina == TabSheet2   ? verTabSheet2
                    : pagina == TabSheet3 ? verTabSheet3
                    : pagina == TabSheet4 ? verTabSheet4
                                          : nullptr;
  // Setting the check only when it differs keeps the action's toggled handler, which calls back
  // into this method, from looping.
  if (accion != nullptr && accion->isChecked() != visible) accion->setChecked(visible);
}

// Lets the commands read any control by object name. "Caption" stands for the window title, a
// check box reads as "1" or "0", and a date edit reads as an ISO year-month-day string. Line edits
// are searched first, then check boxes, then date edits. findChild searches recursively, so the
// first widget found with that name wins. An unknown name throws, and Ejecutar shows the error.
std::string TFormDezodudurAraRIVO::Texto(const std::string& control) const {
  if (control == "Caption") return TextoStd(windowTitle());
  const QString nombre = QString::fromStdString(control);
  if (const auto* e = findChild<QLineEdit*>(nombre); e != nullptr) return TextoStd(e->text());
  if (const auto* c = findChild<QCheckBox*>(nombre); c != nullptr)
    return c->isChecked() ? "1" : "0";
  if (const auto* f = findChild<QDateEdit*>(nombre); f != nullptr)
    return f->date().toString(Qt::ISODate).toStdString();
  throw Excepcion("Control desconocido: " + control);
}

// Only line edits and the window title can be written. Setting the text emits textChanged, so a
// mirrored field also updates its twin.
void TFormDezodudurAraRIVO::FijarTexto(const std::string& control, const std::string& texto) {
  if (control == "Caption") {
    setWindowTitle(QTexto(texto));
    return;
  }
  auto* e = findChild<QLineEdit*>(QString::fromStdString(control));
  if (e == nullptr) throw Excepcion("Control desconocido: " + control);
  e->setText(QTexto(texto));
  // Long texts (a vector of ethas) show their beginning.
  e->setCursorPosition(0);
}

// The first filter becomes the selected one, and an empty carpeta keeps whatever directory the
// reused dialog last showed. Without an archivo callback, nullopt is returned and no dialog is
// shown.
std::optional<std::string> TFormDezodudurAraRIVO::ElegirArchivo(QFileDialog* dialogo,
                                                                const QStringList& filtros,
                                                                const std::string& carpeta) {
  dialogo->setNameFilters(filtros);
  if (!filtros.isEmpty()) dialogo->selectNameFilter(filtros.constFirst());
  if (!carpeta.empty()) dialogo->setDirectory(QTexto(carpeta));
  if (!dialogos.archivo) return std::nullopt;
  std::optional<std::string> elegido = dialogos.archivo(*dialogo);
  // The file name's completer list can outlive the dialog on screen and take the next click
  // meant for the window.
  for (const QLineEdit* e : dialogo->findChildren<QLineEdit*>()) {
    if (e->completer() != nullptr && e->completer()->popup() != nullptr) {
      e->completer()->popup()->hide();
    }
  }
  return elegido;
}

std::optional<std::string> TFormDezodudurAraRIVO::ElegirArchivo(TDialogo dialogo,
                                                                const QStringList& filtros,
                                                                const std::string& carpeta) {
  // Any value other than the two calibrator cases selects odProcesarSeries.
  QFileDialog* d = dialogo == TDialogo::AbrirCalibrador     ? odCalibrador
                   : dialogo == TDialogo::GuardarCalibrador ? sdCalibrador
                                                            : odProcesarSeries;
  return ElegirArchivo(d, filtros, carpeta);
}

void TFormDezodudurAraRIVO::MostrarResultadoRestricciones(std::int32_t central,
                                                          const std::string& informe) {
  // The panel is created on first use, parented to the window, and reused afterwards.
  if (PanelResultado == nullptr) PanelResultado = new TPanelResultado(this);
  PanelResultado->Mostrar(LeerResultadoRestricciones(ArchivoEstimacionRestricciones(central)),
                          informe, dialogos.abrir, dialogos.error);
  PanelResultado->show();
  PanelResultado->raise();
}

// Any value other than the two map surfaces returns PaintBox1.
TPaintBox& TFormDezodudurAraRIVO::Superficie(TSuperficie superficie) {
  return superficie == TSuperficie::MapaOriginal ? *pb_Parque_original
         : superficie == TSuperficie::MapaSimple ? *pb_Parque_simple
                                                 : *PaintBox1;
}

void TFormDezodudurAraRIVO::CopiarRegion(const TPaintBox& pb, int x1, int y1, int x2, int y2) {
  // The corners are inclusive: x1 = 10 and x2 = 19 give a width of 10. Reversed corners give a
  // non-positive size, and the clipboard is left unchanged.
  const int ancho = x2 - x1 + 1;
  const int alto = y2 - y1 + 1;
  if (ancho <= 0 || alto <= 0) return;
  // Pixels outside the map come out blank; the picture keeps the size of the region.
  QApplication::clipboard()->setImage(pb.Imagen().copy(x1, y1, ancho, alto));
}

void TFormDezodudurAraRIVO::closeEvent(QCloseEvent* evento) {
  // Work under way has no safe stopping point: the window stays until it ends.
  if (Ocupado()) {
    evento->ignore();
    AvisarOcupado();
    return;
  }
  // An error from FormClose is shown, but the window still closes.
  Ejecutar([this] { comandos_->FormClose(); });
  evento->accept();
}

void TFormDezodudurAraRIVO::Copiar(QLineEdit* de, QLineEdit* a) {
  // An edit that already holds the text is left alone, cursor included: two-way copies stop here.
  if (a->text() == de->text()) return;
  // Copying from A to B fires B's textChanged, which calls Copiar(B, A). The texts are already
  // equal there, so the chain stops after one round.
  a->setText(de->text());
  a->setCursorPosition(0);
}

// Commands ------------------------------------------------------------------------------------

void TFormDezodudurAraRIVO::btBajarParqueClick() {
  // Every handler in this section dereferences comandos_ unchecked, so it relies on FormCreate or
  // FijarComandos having set it.
  Orden([this] { comandos_->btBajarParqueClick(); });
}
void TFormDezodudurAraRIVO::btCalcularClick() {
  Orden([this] { comandos_->btCalcularClick(); });
}
void TFormDezodudurAraRIVO::CalcularvientoClick() {
  Orden([this] { comandos_->CalcularvientoClick(); });
}
void TFormDezodudurAraRIVO::btCambiar_roClick() {
  Orden([this] { comandos_->btCambiar_roClick(); });
}
void TFormDezodudurAraRIVO::btUpdateMTinDBClick() {
  Orden([this] { comandos_->btUpdateMTinDBClick(); });
}
void TFormDezodudurAraRIVO::btCargarCalibradorClick() {
  Orden([this] { comandos_->btCargarCalibradorClick(); });
}
void TFormDezodudurAraRIVO::btGuardarCalibradorClick() {
  Orden([this] { comandos_->btGuardarCalibradorClick(); });
}
void TFormDezodudurAraRIVO::btCalibrarParqueClick() {
  Orden([this] { comandos_->btCalibrarParqueClick(); });
}
void TFormDezodudurAraRIVO::btLoadFromArchi_ModeloMTySeriesClick() {
  Orden([this] { comandos_->btLoadFromArchi_ModeloMTySeriesClick(); });
}
void TFormDezodudurAraRIVO::CalibrarSimpleEthaMeteoClick() {
  Orden([this] { comandos_->CalibrarSimpleEthaMeteoClick(); });
}
void TFormDezodudurAraRIVO::btCalcularMCClick() {
  Orden([this] { comandos_->btCalcularMCClick(); });
}
void TFormDezodudurAraRIVO::btCargarMCClick() {
  Orden([this] { comandos_->btCargarMCClick(); });
}
void TFormDezodudurAraRIVO::Button1Click() {
  Orden([this] { comandos_->Button1Click(); });
}
void TFormDezodudurAraRIVO::btProcesarSeriesConMCClick() {
  Orden([this] { comandos_->btProcesarSeriesConMCClick(); });
}
void TFormDezodudurAraRIVO::btProcesarRestriccionesClick() {
  Orden([this] { comandos_->btProcesarRestriccionesClick(); });
}
void TFormDezodudurAraRIVO::CrearSupercentralClick() {
  Orden([this] { comandos_->CrearSupercentralClick(); });
}
void TFormDezodudurAraRIVO::BorrarSupercentralClick() {
  Orden([this] { comandos_->BorrarSupercentralClick(); });
}

// Maps ----------------------------------------------------------------------------------------

void TFormDezodudurAraRIVO::VelocidadesMT_To_PB(TPaintBox* pb) {
  // pb is dereferenced unchecked, so the caller must pass a live paint box.
  Orden([this, pb] { comandos_->VelocidadesMT_To_PB(*pb); });
}

void TFormDezodudurAraRIVO::RedibujarMapa(TPaintBox* pb) {
  // Drawn once at least, and not while work holds the model.
  if (pb->Imagen().isNull() || Ocupado() || !comandos_) return;
  // Ejecutar is used here rather than Orden, so a redraw neither clears the status bar nor shows
  // the busy notice.
  Ejecutar([this, pb] { comandos_->VelocidadesMT_To_PB(*pb); });
}

void TFormDezodudurAraRIVO::pb_Parque_originalMouseMove(TPaintBox* pb, int x, int y) {
  // Hovering is no command: it neither clears the status bar nor complains while work runs.
  if (Ocupado()) return;
  Ejecutar([this, pb, x, y] {
    // Both maps share this handler, so the commands' view is set to the hovered paint box before
    // the coordinates are interpreted.
    comandos_->AjustarVistaA(*pb);
    const std::optional<TLecturaRaton> l = comandos_->LecturaRaton(x, y);
    if (!l) return;
    eCoordenadasXY->setText(QTexto(l->coordenadas));
    // When the pointer is over no turbine, eMolino keeps its previous text.
    if (l->molino) eMolino->setText(QTexto(*l->molino));
    pb->setToolTip(QTexto(l->resumen));
  });
}

void TFormDezodudurAraRIVO::pb_Parque_originalMouseDown(TPaintBox* pb, int x, int y) {
  Orden([this, pb, x, y] {
    comandos_->AjustarVistaA(*pb);
    // Unlike hovering, a click goes through Orden, so it is refused with a notice while work runs.
    const std::optional<TSeleccionMolino> s = comandos_->SeleccionarMolino(x, y);
    if (!s) return;
    eEthaMolino->setText(QTexto(s->etha));
    // The picture comes from the map that was clicked: the other one may sit on a hidden page.
    CopiarRegion(*pb, s->x1, s->y1, s->x2, s->y2);
  });
}

// Mirrors -------------------------------------------------------------------------------------

void TFormDezodudurAraRIVO::eDirChange() {
  // Handlers from here to eEthaMeteoChange copy detailed-page edits to their twins. They use
  // Ejecutar, not Orden, so the copy still happens while work runs and the status bar is not
  // cleared.
  Ejecutar([this] { Copiar(eDir, eDir1); });
}
void TFormDezodudurAraRIVO::eVAnemoEntradaChange() {
  Ejecutar([this] { Copiar(eVAnemoEntrada, eVAnemoEntrada1); });
}
void TFormDezodudurAraRIVO::eAlfaTerrenoChange() {
  Ejecutar([this] { Copiar(eAlfaTerreno, eAlfaTerreno1); });
}
void TFormDezodudurAraRIVO::eGamma_AtmosferaChange() {
  Ejecutar([this] { Copiar(eGamma_Atmosfera, eGamma_Atmosfera1); });
}
void TFormDezodudurAraRIVO::efpv3peChange() {
  Ejecutar([this] { Copiar(efpv3pe, efpv3pe1); });
}
void TFormDezodudurAraRIVO::eFactorPerdidasParqueChange() {
  Ejecutar([this] { Copiar(eFactorPerdidasParque, eFactorPerdidasParque1); });
}
void TFormDezodudurAraRIVO::eLimiteDePotenciaChange() {
  Ejecutar([this] { Copiar(eLimiteDePotencia, eLimiteDePotencia1); });
}
// eVAnemoResultante, the two power fields and eME_Peso are copied one way only; their twins have
// no handler connected back.
void TFormDezodudurAraRIVO::eVAnemoResultanteChange() {
  Ejecutar([this] { Copiar(eVAnemoResultante, eVAnemoResultante1); });
}
void TFormDezodudurAraRIVO::ePE_MW_ModeloTeoricoChange() {
  Ejecutar([this] { Copiar(ePE_MW_ModeloTeorico, ePE_MW_ModeloTeorico1); });
}
void TFormDezodudurAraRIVO::ePE_MW_RepresentantesChange() {
  Ejecutar([this] { Copiar(ePE_MW_Representantes, ePE_MW_Representantes1); });
}
void TFormDezodudurAraRIVO::eME_PesoChange() {
  Ejecutar([this] { Copiar(eME_Peso, eME_Peso1); });
}
void TFormDezodudurAraRIVO::eEthaMeteoChange() {
  Ejecutar([this] { Copiar(eEthaMeteo, eEthaMeteo2); });
}

// eEthaMeteoChange updates only eEthaMeteo2, so eEthaMeteo1 is brought up to date each time its
// page becomes current.
void TFormDezodudurAraRIVO::TabSheet4Show() {
  Ejecutar([this] { Copiar(eEthaMeteo, eEthaMeteo1); });
}
void TFormDezodudurAraRIVO::eEthaMeteo1Change() {
  // Goes through eEthaMeteo, whose own change handler then carries the text on to eEthaMeteo2.
  Ejecutar([this] { Copiar(eEthaMeteo1, eEthaMeteo); });
}
void TFormDezodudurAraRIVO::eDir1Change() {
  Ejecutar([this] { Copiar(eDir1, eDir); });
}
void TFormDezodudurAraRIVO::eVAnemoEntrada1Change() {
  Ejecutar([this] { Copiar(eVAnemoEntrada1, eVAnemoEntrada); });
}
void TFormDezodudurAraRIVO::eAlfaTerreno1Change() {
  Ejecutar([this] { Copiar(eAlfaTerreno1, eAlfaTerreno); });
}
void TFormDezodudurAraRIVO::eGamma_Atmosfera1Change() {
  Ejecutar([this] { Copiar(eGamma_Atmosfera1, eGamma_Atmosfera); });
}
void TFormDezodudurAraRIVO::efpv3pe1Change() {
  Ejecutar([this] { Copiar(efpv3pe1, efpv3pe); });
}
void TFormDezodudurAraRIVO::eFactorPerdidasParque1Change() {
  Ejecutar([this] { Copiar(eFactorPerdidasParque1, eFactorPerdidasParque); });
}
void TFormDezodudurAraRIVO::eLimiteDePotencia1Change() {
  Ejecutar([this] { Copiar(eLimiteDePotencia1, eLimiteDePotencia); });
}
void TFormDezodudurAraRIVO::eEthaMeteo2Change() {
  Ejecutar([this] { Copiar(eEthaMeteo2, eEthaMeteo); });
}
void TFormDezodudurAraRIVO::FechaDesde1Change() {
  // The dates are copied one way only, from the twins; FechaDesde and FechaHasta have no handler
  // back.
  Ejecutar([this] { FechaDesde->setDate(FechaDesde1->date()); });
}
void TFormDezodudurAraRIVO::FechaHasta1Change() {
  Ejecutar([this] { FechaHasta->setDate(FechaHasta1->date()); });
}

// Wiring --------------------------------------------------------------------------------------

void TFormDezodudurAraRIVO::ConectarManejadores() {
  using V = TFormDezodudurAraRIVO;
  // clicked(bool) connects to a slot taking no arguments, because Qt drops the extra argument.
  // Several buttons on different pages share one handler, such as btCalcular and btCalcular1.
  const auto clic = [this](QPushButton* b, void (V::*m)()) {
    connect(b, &QPushButton::clicked, this, m);
  };
  clic(btBajarParque, &V::btBajarParqueClick);
  clic(btCalcular, &V::btCalcularClick);
  clic(btCalcular1, &V::btCalcularClick);
  clic(Calcularviento, &V::CalcularvientoClick);
  clic(btCambiar_ro, &V::btCambiar_roClick);
  clic(btUpdateMTinDB, &V::btUpdateMTinDBClick);
  clic(btCargarCalibrador, &V::btCargarCalibradorClick);
  clic(btGuardarCalibrador, &V::btGuardarCalibradorClick);
  clic(btCalibrarParque, &V::btCalibrarParqueClick);
  clic(btLoadFromArchi_ModeloMTySeries, &V::btLoadFromArchi_ModeloMTySeriesClick);
  clic(CalibrarSimpleEthaMeteo, &V::CalibrarSimpleEthaMeteoClick);
  clic(btCalcularMC, &V::btCalcularMCClick);
  clic(btCargarMC, &V::btCargarMCClick);
  clic(btCargarMC1, &V::btCargarMCClick);
  clic(Button1, &V::Button1Click);
  clic(btProcesarSeriesConMC, &V::btProcesarSeriesConMCClick);
  clic(btProcesarSeriesConMC1, &V::btProcesarSeriesConMCClick);
  clic(btProcesarRestricciones, &V::btProcesarRestriccionesClick);
  clic(btProcesarRestricciones1, &V::btProcesarRestriccionesClick);
  clic(CrearSupercentral, &V::CrearSupercentralClick);
  clic(BorrarSupercentral, &V::BorrarSupercentralClick);
  clic(btLevantarCurvaAeroADB, &V::btLevantarCurvaAeroADBClick);
  clic(CalcularReduccion, &V::CalcularReduccionClick);

  const auto cambio = [this](QLineEdit* e, void (V::*m)()) {
    connect(e, &QLineEdit::textChanged, this, m);
  };
  cambio(eDir, &V::eDirChange);
  cambio(eVAnemoEntrada, &V::eVAnemoEntradaChange);
  cambio(eAlfaTerreno, &V::eAlfaTerrenoChange);
  cambio(eGamma_Atmosfera, &V::eGamma_AtmosferaChange);
  cambio(efpv3pe, &V::efpv3peChange);
  cambio(eFactorPerdidasParque, &V::eFactorPerdidasParqueChange);
  cambio(eLimiteDePotencia, &V::eLimiteDePotenciaChange);
  cambio(eVAnemoResultante, &V::eVAnemoResultanteChange);
  cambio(ePE_MW_ModeloTeorico, &V::ePE_MW_ModeloTeoricoChange);
  cambio(ePE_MW_Representantes, &V::ePE_MW_RepresentantesChange);
  cambio(eME_Peso, &V::eME_PesoChange);
  cambio(eEthaMeteo, &V::eEthaMeteoChange);
  cambio(eEthaMeteo1, &V::eEthaMeteo1Change);
  cambio(eDir1, &V::eDir1Change);
  cambio(eVAnemoEntrada1, &V::eVAnemoEntrada1Change);
  cambio(eAlfaTerreno1, &V::eAlfaTerreno1Change);
  cambio(eGamma_Atmosfera1, &V::eGamma_Atmosfera1Change);
  cambio(efpv3pe1, &V::efpv3pe1Change);
  cambio(eFactorPerdidasParque1, &V::eFactorPerdidasParque1Change);
  cambio(eLimiteDePotencia1, &V::eLimiteDePotencia1Change);
  cambio(eEthaMeteo2, &V::eEthaMeteo2Change);
  cambio(PorcentajeAjusteCurvaSinf, &V::PorcentajeAjusteCurvaSinfChange);
  cambio(NIDcentralAnemo, &V::NIDcentralAnemoChange);
  cambio(NIDcentralesAunir, &V::NIDcentralesAunirChange);
  connect(FechaDesde1, &QDateEdit::dateChanged, this, &V::FechaDesde1Change);
  connect(FechaHasta1, &QDateEdit::dateChanged, this, &V::FechaHasta1Change);

  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
    // Also runs when MostrarPagina makes TabSheet4 current through the Ver menu.
    if (PageControl1->widget(i) == TabSheet4) TabSheet4Show();
  });

  // Both maps use the same handlers, named after the original map, and each call receives the
  // paint box that raised the event.
  for (TPaintBox* pb : {pb_Parque_original, pb_Parque_simple}) {
    connect(pb, &TPaintBox::MouseMove, this,
            [this, pb](int x, int y) { pb_Parque_originalMouseMove(pb, x, y); });
    connect(pb, &TPaintBox::MouseDown, this,
            [this, pb](int x, int y) { pb_Parque_originalMouseDown(pb, x, y); });
    // One redraw after the user stops resizing, not one per step of the drag.
    auto* espera = new QTimer(pb);
    espera->setSingleShot(true);
    espera->setInterval(150);
    connect(espera, &QTimer::timeout, this, [this, pb] { RedibujarMapa(pb); });
    // Each resize restarts the 150 ms timer, so only the last resize after a pause triggers a
    // redraw. The timer is parented to pb, so it is deleted with it.
    connect(pb, &TPaintBox::Redimensionado, espera, qOverload<>(&QTimer::start));
  }
}

// The dialogs are created once and reused, so each keeps its directory between uses. ElegirArchivo
// replaces the filters set here on every call.
void TFormDezodudurAraRIVO::CrearDialogos() {
  const auto dialogo = [this](const char* nombre, QFileDialog::AcceptMode modo,
                              const QStringList& filtros) {
    auto* d = new QFileDialog(this);
    d->setObjectName(QString::fromLatin1(nombre));
    d->setAcceptMode(modo);
    d->setNameFilters(filtros);
    return d;
  };
  odCalibrador = dialogo("odCalibrador", QFileDialog::AcceptOpen, {QStringLiteral("*.clp")});
  // ExistingFile makes the open dialogs accept only files that already exist.
  odCalibrador->setFileMode(QFileDialog::ExistingFile);
  sdCalibrador = dialogo("sdCalibrador", QFileDialog::AcceptSave, {QStringLiteral("*.clp")});
  // A name typed without an extension gets one appended: "datos" is saved as "datos.clp".
  sdCalibrador->setDefaultSuffix(QStringLiteral("clp"));
  odProcesarSeries =
      dialogo("odProcesarSeries", QFileDialog::AcceptOpen, {QStringLiteral("*.sas")});
  odProcesarSeries->setFileMode(QFileDialog::ExistingFile);
  OpenDialog1 = dialogo("OpenDialog1", QFileDialog::AcceptOpen, {});
}

void TFormDezodudurAraRIVO::CrearMenuVer() {
  QMenu* ver = menuBar()->addMenu(QStringLiteral("&Ver"));
  ver->setObjectName(QStringLiteral("MenuVer"));
  // The action's object name is built from the page's name, for example "verTabSheet2". Toggling
  // the action shows or hides the page through MostrarPagina.
  const auto entrada = [this, ver](QWidget* pagina, const QString& texto) {
    QAction* a = ver->addAction(texto);
    a->setObjectName(QStringLiteral("ver") + pagina->objectName());
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this, pagina](bool on) { MostrarPagina(pagina, on); });
    return a;
  };
  verTabSheet2 = entrada(TabSheet2, QStringLiteral("Simulación detallada (TabSheet2)"));
  verTabSheet3 = entrada(TabSheet3, QStringLiteral("Base de datos y restricciones (TabSheet3)"));
  verTabSheet4 = entrada(TabSheet4, QStringLiteral("Curvas de potencia (TabSheet4)"));
}

void TFormDezodudurAraRIVO::CrearMenuMapa() {
  QMenu* mapa = menuBar()->addMenu(QStringLiteral("&Mapa"));
  mapa->setObjectName(QStringLiteral("MenuMapa"));
  // The pointer to member picks which flag of opciones_mapa an action sets. Both maps are then
  // redrawn; RedibujarMapa skips a map that was never drawn, and any redraw while work runs.
  const auto opcion = [this, mapa](const char* nombre, const QString& texto,
                                   bool TOpcionesMapa::*campo) {
    QAction* a = mapa->addAction(texto);
    a->setObjectName(QString::fromLatin1(nombre));
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this, campo](bool on) {
      if (!comandos_) return;
      comandos_->opciones_mapa.*campo = on;
      RedibujarMapa(pb_Parque_original);
      RedibujarMapa(pb_Parque_simple);
    });
    return a;
  };
  mapaEscalaAjustada =
      opcion("mapaEscalaAjustada", QStringLiteral("Escala de colores ajustada al campo"),
             &TOpcionesMapa::escala_ajustada);
  mapaMarcadores =
      opcion("mapaMarcadores", QStringLiteral("Molinos numerados"), &TOpcionesMapa::marcadores);
  QMenu* grafico = menuBar()->addMenu(QStringLiteral("&Gráficos"));
  grafico->setObjectName(QStringLiteral("MenuGraficos"));
  graficoHuecos = grafico->addAction(QStringLiteral("Celdas sin datos como huecos"));
  graficoHuecos->setObjectName(QStringLiteral("graficoHuecos"));
  graficoHuecos->setCheckable(true);
  // This option only sets the flag, without redrawing anything; the next graph drawn uses it.
  connect(graficoHuecos, &QAction::toggled, this, [this](bool on) {
    if (comandos_) comandos_->huecos_en_curvas = on;
  });
  // The mapa menu captured above still receives this entry, so it appears last in the Mapa menu
  // even though the Gráficos menu was added before it.
  mapaBarraEscala = opcion("mapaBarraEscala", QStringLiteral("Barra de escala en metros"),
                           &TOpcionesMapa::barra_escala);
}
