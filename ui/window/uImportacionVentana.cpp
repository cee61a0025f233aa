/*
 * Adds an Importar menu to the main window with two entries, SCADA series and a farm's layout and
 * curve, each run through Ejecutar so a thrown Excepcion becomes a message box. Each entry first
 * reads the central from eNidCentral, then asks for files through dialogs kept as named children
 * of the window, then runs the import command with EnSegundoPlano. The work thread only writes to
 * its own streams and builds values; the closure it returns runs on the window's thread to show
 * the summary and, for a farm, to install the new theoretical model and refresh the parameter
 * edits.
 */
#include "uImportacionVentana.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <sstream>
#include <string>

#include "carpetas.h"
#include "errores.h"
#include "numtext.h"
#include "uComandosVentana.h"
#include "uDezodudurAraRIVO.h"
#include "ucomandos_importacion.h"
#include "ucomandos_modeloteorico.h"
#include "umapaparque.h"
#include "uparques_modeloteorico.h"

namespace {

// The central the import is for, read from its edit before any dialog opens.
std::int32_t CentralDeLaVentana(const TFormDezodudurAraRIVO& w) {
  // Text that is not a number, or a number of zero or below such as "0" or "-3", is refused, and
  // the message quotes the text as read.
  std::int32_t central = 0;
  const std::string texto = w.Texto("eNidCentral");
  if (!TextoAEnteroOk(texto, central) || central <= 0) {
    throw Excepcion(
        "Importar: el campo «NID de la central eólica a seleccionar» (página de base "
        "de datos, menú Ver) no tiene el número de una central: '" +
        texto + "'");
  }
  return central;
}

QFileDialog* Dialogo(TFormDezodudurAraRIVO& w, const char* nombre) {
  // Each dialog is made once, parented to the window, and found again by its object name on later
  // calls, so both imports reuse the same dialog objects.
  auto* d = w.findChild<QFileDialog*>(QString::fromLatin1(nombre));
  if (d != nullptr) return d;
  d = new QFileDialog(&w);
  d->setObjectName(QString::fromLatin1(nombre));
  // Open mode with a single existing file: the dialog cannot return a new name or several files.
  d->setAcceptMode(QFileDialog::AcceptOpen);
  d->setFileMode(QFileDialog::ExistingFile);
  return d;
}

// A refusal keeps what the import had told so far: the columns it had taken explain why a file
// that reads well gives nothing.
[[noreturn]] void Rechazo(const Excepcion& e, const std::ostringstream& errores) {
  // The command's error stream is appended after the exception's own text, so the message box
  // shows both.
  std::string texto = e.what();
  if (!errores.str().empty()) texto += "\n" + errores.str();
  throw Excepcion(texto);
}

}  // namespace

// The lambdas capture the window by reference, and the menu hangs from the window's menu bar.
void CrearMenuImportar(TFormDezodudurAraRIVO& w) {
  QMenu* menu = w.menuBar()->addMenu(QStringLiteral("&Importar"));
  menu->setObjectName(QStringLiteral("MenuImportar"));
  w.importarScada = menu->addAction(QStringLiteral("Series SCADA de la central…"));
  w.importarScada->setObjectName(QStringLiteral("importarScada"));
  w.importarParque = menu->addAction(QStringLiteral("Disposición y curva del parque…"));
  w.importarParque->setObjectName(QStringLiteral("importarParque"));
  QObject::connect(w.importarScada, &QAction::triggered, &w,
                   [&w] { w.Ejecutar([&w] { ImportarScadaVentana(w); }); });
  QObject::connect(w.importarParque, &QAction::triggered, &w,
                   [&w] { w.Ejecutar([&w] { ImportarParqueVentana(w); }); });
}

void ImportarScadaVentana(TFormDezodudurAraRIVO& w) {
  // While work runs, the command returns at once, before any dialog opens, so the user is not
  // asked for a file that would then be refused.
  if (w.Ocupado()) return;
  const std::int32_t central = CentralDeLaVentana(w);
  const auto archivo =
      w.ElegirArchivo(Dialogo(w, "odImportarScada"),
                      {QStringLiteral("SCADA (*.csv *.txt)"), QStringLiteral("Todos (*)")},
                      CarpetaDialogosDe(central));
  // A cancelled dialog ends the command with nothing run.
  if (!archivo) return;
  TOpcionesImportarScada o;
  o.central = central;
  o.scada.archivos = {*archivo};
  (void)w.EnSegundoPlano("Importando las series SCADA", [o, &w]() -> TVistaComandos::TAlTerminar {
    std::ostringstream salida, errores;
    try {
      (void)ImportarScadaComando(o, salida, errores);
    } catch (const Excepcion& e) {
      Rechazo(e, errores);
    }
    // The summary puts the error stream's notes before the command's output.
    const std::string resumen = "Series SCADA importadas.\n" + errores.str() + salida.str();
    // Runs on the window's thread; the message shows only when the window has a message callback.
    return [&w, resumen] {
      if (w.dialogos.mensaje) w.dialogos.mensaje(resumen);
    };
  });
}

void ImportarParqueVentana(TFormDezodudurAraRIVO& w) {
  if (w.Ocupado()) return;
  const std::int32_t central = CentralDeLaVentana(w);
  const QStringList filtros = {QStringLiteral("CSV o windIO (*.csv *.yaml *.yml)"),
                               QStringLiteral("Todos (*)")};
  const auto disposicion =
      w.ElegirArchivo(Dialogo(w, "odImportarDisposicion"), filtros, CarpetaDialogosDe(central));
  if (!disposicion) return;
  // Cancelled: the layout's own curve (a windIO farm carries its turbine).
  const auto curva =
      w.ElegirArchivo(Dialogo(w, "odImportarCurva"), filtros, CarpetaDialogosDe(central));
  TOpcionesImportarParque o;
  o.parque.central = central;
  o.parque.disposicion = *disposicion;
  // With no curve chosen, o.parque.curva stays empty.
  if (curva) o.parque.curva = *curva;
  (void)w.EnSegundoPlano("Importando el parque", [o, central, &w]() -> TVistaComandos::TAlTerminar {
    std::ostringstream salida, errores;
    try {
      (void)ImportarParqueComando(o, nullptr, salida, errores);
    } catch (const Excepcion& e) {
      Rechazo(e, errores);
    }
    // The model file for this central is read on the work thread, so the window does not wait for
    // it.
    std::shared_ptr<TParque_ModeloTeorico> modelo =
        TParque_ModeloTeorico::CrearDesdeArchivo(ArchivoModeloTeorico(central));
    const std::string resumen = "Parque importado.\n" + errores.str() + salida.str();
    return [&w, modelo, central, resumen] {
      // The farm imported is the one the next commands work on, as after a download.
      TEstadoAplicacion& e = w.Comandos().Estado();
      // The old model is released first, then the central number and the new model are set on the
      // application state.
      e.LiberarModeloTeorico();
      e.central = central;
      e.FijarModeloTeorico(modelo);
      modelo->AjustarVista(0, kAltoBarraColores, kAnchoMapa, kAltoMapa);
      TResultadoComando r;
      // MostrarParametrosModelo fills r.textos with pairs of control name and text; each goes
      // through FijarTexto, which fires the edit's change handler as typing does, so the mirrored
      // edits on the other pages follow.
      MostrarParametrosModelo(e, r);
      for (const auto& [control, texto] : r.textos) w.FijarTexto(control, texto);
      if (w.dialogos.mensaje) w.dialogos.mensaje(resumen);
    };
  });
}
