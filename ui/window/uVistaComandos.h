#pragma once

#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QObject;
class QFileDialog;
class TPaintBox;

// Every dialog the window opens goes through here, so tests answer them without blocking.
struct TDialogosVentana {
  // The message of a command that failed.
  std::function<void(const std::string&)> error;
  // A command's own message.
  std::function<void(const std::string&)> mensaje;
  // Yes/No question with its caption; true for Yes.
  std::function<bool(const std::string& titulo, const std::string& texto)> confirmar;
  // Runs an open or save dialog; the file chosen, or nothing when cancelled.
  std::function<std::optional<std::string>(QFileDialog&)> archivo;
  // Opens a file with the desktop's program for it (a report page in the browser); false when the
  // desktop could not hand it to one.
  std::function<bool(const std::string& archivo)> abrir;
};

// What the commands see of the window they serve: its controls by name, its file dialogs, its
// drawing surfaces and its worker. The window implements it; the commands never see the window's
// own class, so neither side's header needs the other's.
class TVistaComandos {
 public:
  enum class TDialogo { AbrirCalibrador, GuardarCalibrador, AbrirSeries };
  enum class TSuperficie { MapaOriginal, MapaSimple, Curvas };

  // The text of a control by its design name: an edit's text, "1" or "0" for a check box, a date
  // edit's date as year-month-day. Raises Excepcion for a name the window does not have.
  [[nodiscard]] virtual std::string Texto(const std::string& control) const = 0;
  // Writes an edit's text (or the caption, "Caption") as typing does: its change handler fires.
  virtual void FijarTexto(const std::string& control, const std::string& texto) = 0;
  // Runs one of the window's file dialogs; the file chosen, or nothing when cancelled.
  virtual std::optional<std::string> ElegirArchivo(TDialogo dialogo, const QStringList& filtros,
                                                   const std::string& carpeta) = 0;
  virtual TPaintBox& Superficie(TSuperficie superficie) = 0;
  virtual TDialogosVentana& Dialogos() = 0;

  // A function that a piece of work returns, to run on the window's thread when it ends.
  using TAlTerminar = std::function<void()>;
  // Runs `trabajo` off the window's thread; what it returns then runs on the window's thread.
  // False, and nothing runs, while another piece of work is under way.
  virtual bool EnSegundoPlano(const std::string& titulo, std::function<TAlTerminar()> trabajo) = 0;
  [[nodiscard]] virtual bool Ocupado() const = 0;
  // The progress of the work under way: its last line and, when known, the percentage done with
  // the time left. Called on the window's thread.
  virtual void MostrarProgreso(const std::string& linea, std::optional<int> porcentaje,
                               const std::string& restante) = 0;
  // The object whose thread runs the window: work posts its progress there.
  virtual QObject& Contexto() = 0;
  // The result of a restriction run of `central` and the report it wrote (empty: none), shown
  // beside the window. A view without a place for it shows nothing.
  virtual void MostrarResultadoRestricciones(std::int32_t /*central*/,
                                             const std::string& /*informe*/) {}

 protected:
  TVistaComandos() = default;
  ~TVistaComandos() = default;
  TVistaComandos(const TVistaComandos&) = default;
  TVistaComandos& operator=(const TVistaComandos&) = default;
};
