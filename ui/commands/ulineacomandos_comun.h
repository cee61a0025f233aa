#pragma once

// What the commands of `modelado_ro` share: how a command declares its options and its action, and
// the helpers most of them use. A new command is a file with one registration function, declared at
// the end of this header and called from the list in ulineacomandos.cpp.

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "ubarraprogreso.h"
#include "ucomandos_modeloteorico.h"
#include "uestadoaplicacion.h"
#include "uopcioneslinea.h"
#include "uperiodo.h"
#include "xmatdefs.h"

class TDBrosxCon;
class TMolino;
class TParque_ModeloTeorico;

// The options every command takes, before or after the command's name.
struct TOpcionesGenerales {
  std::string raiz;
  std::string basura;
  std::string pasarela;
  std::string formatos;
  std::string hilos;
};

// Where a command writes, and the general options.
struct TContextoLinea {
  std::ostream& salida;
  std::ostream& errores;
  const TOpcionesGenerales& generales;
};

// One command: its options as declared and, after the parse, as given.
class TComandoLinea {
 public:
  using TAccion = std::function<int(const TComandoLinea&, TContextoLinea&)>;

  explicit TComandoLinea(CLI::App& app) : app_(app) {}

  // The heading the next options are listed under in the help.
  TComandoLinea& Grupo(std::string titulo);
  // Options with a value. Numbers accept expressions ("2*4.95") in the formats in force; dates
  // are DD/MM/AAAA or AAAA-MM-DD. A value that does not read is a bad command line naming the
  // option, checked before the command runs.
  TComandoLinea& Texto(const std::string& nombre, const std::string& tipo,
                       const std::string& ayuda);
  TComandoLinea& Real(const std::string& nombre, const std::string& tipo, const std::string& ayuda);
  TComandoLinea& Entero(const std::string& nombre, const std::string& tipo,
                        const std::string& ayuda);
  TComandoLinea& EnteroPositivo(const std::string& nombre, const std::string& tipo,
                                const std::string& ayuda);
  TComandoLinea& Fecha(const std::string& nombre, const std::string& tipo,
                       const std::string& ayuda);
  TComandoLinea& Interruptor(const std::string& nombre, const std::string& ayuda);
  TComandoLinea& Accion(TAccion accion);

  [[nodiscard]] const std::string& Nombre() const { return app_.get_name(); }
  [[nodiscard]] bool Tiene(const std::string& opcion) const;
  [[nodiscard]] const std::string& Valor(const std::string& opcion) const;
  // The value of an integer option, or `def` when it was not given.
  [[nodiscard]] std::int32_t ValorEntero(const std::string& opcion, std::int32_t def) const;
  // The number of a real option as read before the command ran, or `def` when it was not given.
  [[nodiscard]] NReal ValorReal(const std::string& opcion, NReal def) const;
  // The day of a date option, with its text, as read before the command ran (it must be given).
  [[nodiscard]] TFechaDada ValorFecha(const std::string& opcion) const;
  [[nodiscard]] bool Interruptor(const std::string& opcion) const;

  // Checks the values given, then runs the action.
  int Ejecutar(TContextoLinea& contexto) const;

 private:
  enum class TTipo { Texto, Real, Entero, EnteroPositivo, Fecha };
  struct TValor {
    TTipo tipo = TTipo::Texto;
    std::string texto;
    NReal real = 0;
    TFechaHora fecha = 0;
    CLI::Option* opcion = nullptr;
  };
  TComandoLinea& Agregar(const std::string& nombre, const std::string& tipo,
                         const std::string& ayuda, TTipo t);

  CLI::App& app_;
  std::string grupo_ = "Opciones";
  std::map<std::string, std::unique_ptr<TValor>> valores_;
  std::map<std::string, CLI::Option*> interruptores_;
  TAccion accion_;
};

// The program's parser with its general options; commands are added by the registration functions.
class TLineaComandos {
 public:
  TLineaComandos();

  // A command: its one-line summary for the general help, its usage line (after "Uso: ") and the
  // paragraph that opens its own help.
  TComandoLinea& Comando(const std::string& nombre, const std::string& resumen,
                         const std::string& uso, const std::string& descripcion);

  CLI::App& App() { return app_; }
  [[nodiscard]] const TOpcionesGenerales& Generales() const { return generales_; }
  // The command given, after the parse; null when there was none.
  [[nodiscard]] const TComandoLinea* Elegido() const;

 private:
  CLI::App app_;
  std::shared_ptr<TFormatoAyuda> formato_;
  TOpcionesGenerales generales_;
  std::vector<std::pair<CLI::App*, std::unique_ptr<TComandoLinea>>> comandos_;
};

// --- Helpers the commands share ---

void Mostrar(std::ostream& salida, const char* etiqueta, const std::string& texto);

// The gateway connection: --pasarela over VELTRA_PASARELA, the wait from VELTRA_PASARELA_ESPERA.
std::unique_ptr<TDBrosxCon> Conexion(const TContextoLinea& c);

// A bad command line: "valor no válido para OPCION: 'VALOR' (razon)", the value as given.
[[noreturn]] void ValorNoValido(const TComandoLinea& l, const std::string& opcion,
                                const std::string& razon);

// A missing folder for the results named by --salida (a file or a prefix) is told before the
// work, not after it has run.
void ExigirCarpetaDeSalida(const std::string& salida);

// A bad command line naming both dates when --hasta falls before --desde (both given).
void ExigirPeriodoDeLaLinea(const TComandoLinea& l);
// --desde and --hasta (both given), in order.
TPeriodoDias PeriodoDeLaLinea(const TComandoLinea& l);

// --central as a number; a bad command line when it is missing.
std::int32_t CentralDeLaLinea(const TComandoLinea& l);

// A file of the central's folder that an earlier command wrote, looked up without creating the
// folder; missing, it names the command that writes it.
std::string ArchivoPrevio(std::int32_t central, const std::string& sufijo, const char* comando);

// The calibrator a command works on (--central NID: the central's; --clp ARCHIVO: that file),
// loaded into the state as the window loads one. Returns its file.
void OpcionesCalibrador(TComandoLinea& c);
std::string CargarCalibradorDeLaLinea(const TComandoLinea& l, TEstadoAplicacion& estado);
// The same for a combined model (--central NID or --pmc ARCHIVO); it is also the calibrator.
void OpcionesModeloCombinado(TComandoLinea& c);
std::string CargarModeloCombinadoDeLaLinea(const TComandoLinea& l, TEstadoAplicacion& estado);
// The central of the loaded calibrator: its folder takes the command's results.
std::int32_t CentralCargada(const TEstadoAplicacion& estado);

// The turbine --molino names: the one with that number, or, in a model read from a file (whose
// turbines carry no numbers), the one in that position.
TMolino& MolinoDeLaLinea(TParque_ModeloTeorico& modelo, std::int32_t nro);

// The model's parameters as the window shows them, with the parameter options given (--alfa,
// --gamma, --fpv3pe, --perdidas, --limite, --etha-meteo) over them.
TParametrosModelo ParametrosDeLaLinea(const TComandoLinea& l, const TParque_ModeloTeorico& modelo);

// The S-curve fit range of the command line (the window's initial one where not given).
TRangoAjuste RangoAjuste(const TComandoLinea& l);

// --- The commands, one registration function per file ---

void RegistrarComandosModelo(TLineaComandos& linea);         // simular, viento, bajar
void RegistrarComandosCalibracion(TLineaComandos& linea);    // calibrador ... curvas
void RegistrarComandosRestricciones(TLineaComandos& linea);  // procesar-mc, restricciones
void RegistrarComandosSupercentral(TLineaComandos& linea);   // crear-, borrar-supercentral
void RegistrarComandosImportacion(TLineaComandos& linea);    // importar-scada, importar-parque
void RegistrarComandosEstimacion(TLineaComandos& linea);     // backtest, estimar
void RegistrarComandosGuardar(TLineaComandos& linea);  // subir, guardar-calibrador, cambiar-ro
