#pragma once

#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "fechas.h"
#include "uVistaComandos.h"
#include "ucalcrestriccionesoperativas.h"
#include "ucomandos_calibracion.h"
#include "uestadoaplicacion.h"
#include "umapaparque.h"

struct TResultadoComando;
class TPaintBox;
class TSalidaProgreso;

// Filters of the file dialogs. The combined-model dialog lists ".pmc" first: the files it opens
// are combined models, although the dialog is the calibrators' one.
inline const QStringList kFiltroCalibrador{QStringLiteral("*.clp")};
inline const QStringList kFiltroModeloCombinado{QStringLiteral("*.pmc"), QStringLiteral("*.clp")};
inline const QStringList kFiltroSeries{QStringLiteral("*.sas")};

// Where a file dialog for central `central` opens: its folder when it is there (0: none), the
// working folder otherwise.
std::string CarpetaDialogosDe(std::int32_t central);

// What the mouse over a map shows: the position, and the turbine under it when one is near; and
// the same rounded, with units and the turbine's number, for the map's tip.
struct TLecturaRaton {
  std::string coordenadas;
  std::optional<std::string> molino;
  std::string resumen;
};

// A turbine picked on a map: its etha and the region of the map around it (pixels, inclusive).
struct TSeleccionMolino {
  std::string etha;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The window's side of every command: reads the edits a command takes, runs it over the
// application state and writes back what it shows. Handlers of the window call one method each.
// Virtual so tests can stand in for the commands.
class TComandosVentana {
 public:
  explicit TComandosVentana(TVistaComandos& ventana);
  virtual ~TComandosVentana();
  TComandosVentana(const TComandosVentana&) = delete;
  TComandosVentana& operator=(const TComandosVentana&) = delete;

  // Theoretical model
  virtual void btBajarParqueClick();
  virtual void btCalcularClick();
  virtual void CalcularvientoClick();
  virtual void btCambiar_roClick();
  virtual void btUpdateMTinDBClick();
  // Calibration and combined model
  virtual void btCargarCalibradorClick();
  virtual void btGuardarCalibradorClick();
  virtual void btCalibrarParqueClick();
  virtual void btLoadFromArchi_ModeloMTySeriesClick();
  virtual void CalibrarSimpleEthaMeteoClick();
  virtual void btCalcularMCClick();
  virtual void btCargarMCClick();
  virtual void Button1Click();
  // Restrictions and supercentrals
  virtual void btProcesarSeriesConMCClick();
  virtual void btProcesarRestriccionesClick();
  virtual void CrearSupercentralClick();
  virtual void BorrarSupercentralClick();

  // Maps: drawing at the box's size, the read-outs under the mouse (nothing without a model) and
  // the turbine picked with a mouse button (nothing when none is near).
  virtual void VelocidadesMT_To_PB(TPaintBox& pb);
  virtual std::optional<TLecturaRaton> LecturaRaton(int x, int y);
  // Fits the model's map to the given box before a read-out or a pick on it (the two maps may
  // differ in size); nothing before the model's map was first fitted.
  void AjustarVistaA(const TPaintBox& pb);
  virtual std::optional<TSeleccionMolino> SeleccionarMolino(int x, int y);

  // Closing the window: the current objects go before the gateway connection.
  virtual void FormClose();

  // Asks the work under way to stop: its next progress line raises TCancelado on its thread.
  // Work that writes no progress runs to its end. Safe from any thread.
  void Cancelar();
  // The work under way has ended: a cancellation it was asked for is spent, and the progress
  // stream writes again. Called on the window's thread.
  void TrabajoTerminado();

  // How the maps are drawn from now on; the window redraws them.
  TOpcionesMapa opciones_mapa;
  // The power curves on the chart page break where the empirical model has no samples (the
  // chart file keeps the design's drawing).
  bool huecos_en_curvas = false;

  // Asks whether to open a report page a command wrote, and opens it in the desktop's browser.
  virtual void OfrecerInforme(const std::string& archivo);

  // Makes the built-in demonstration farm the current model and shows its parameters.
  void CargarDemo();

  TEstadoAplicacion& Estado() { return estado_; }
  // Where the commands write their progress lines: standard output, and the window's status bar
  // while work runs. It outlives the state, whose models keep writing to it. Once the user asks
  // to cancel, writing to it raises TCancelado.
  std::ostream& Salida() { return salida_; }

 protected:
  // Reads the edits, then runs `orden` off the window's thread; its result is applied at the end.
  // Work that walks the dates of the edits from FechaDesde to FechaHasta (plus `dias_extra`)
  // reports its percentage and the time left.
  // `despues`, when given, runs on the window's thread once the result is applied.
  void EnSegundoPlano(const std::string& titulo,
                      std::function<TResultadoComando(TEstadoAplicacion&, std::ostream&)> orden,
                      std::optional<TFechaHora> dias_extra = std::nullopt,
                      std::function<void()> despues = {});
  // The receiver for the restriction runs of EnSegundoPlano: a pass that computes its samples'
  // powers on every thread before writing them moves the percentage meanwhile, and "Cancelar"
  // stops it after the block of samples under way.
  [[nodiscard]] TReceptorRestricciones ReceptorConAvance();

  TVistaComandos& v_;

 private:
  // The edits the commands read go into the state first; what a command wrote comes back.
  void LeerTextos();
  void Aplicar(const TResultadoComando& r);
  void Orden(TResultadoComando (*orden)(TEstadoAplicacion&));
  TArchivoElegido ElegirSeries();
  // Without a calibrator (or, with `combinado`, without a combined model), the files of the
  // central typed in eNidCentral are loaded, as the command line finds them.
  void CargarLosDeLaCentral(bool combinado);
  // Where the file dialogs open: the folder of the central in use when it exists.
  [[nodiscard]] std::string CarpetaDialogos() const;

  std::unique_ptr<TSalidaProgreso> progreso_;
  std::ostream salida_;
  TEstadoAplicacion estado_;
};
