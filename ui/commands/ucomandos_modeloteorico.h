#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "matreal.h"
#include "uestadoaplicacion.h"

// A pixel rectangle, both corners included.
struct TRectanguloPx {
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// What a command shows: the edits it wrote (control name and new text, in the order written; the
// state's texts already hold them), the messages for the user, whether both maps must be drawn
// again from the current model, and the part of the clicked map to put on the clipboard.
struct TResultadoComando {
  std::vector<std::pair<std::string, std::string>> textos;
  std::vector<std::string> mensajes;
  bool dibujar_mapas = false;
  std::optional<TRectanguloPx> copiar_region;
  // A report page the command wrote, which the window offers to open.
  std::optional<std::string> informe;

  // The last text written to the control, or nothing when the command left it alone.
  [[nodiscard]] const std::string* Texto(std::string_view control) const;
};

// Loads the theoretical model of the central typed in eNidCentral from the database (its model
// rows are created the first time) and writes it to the central's model file; the progress lines
// go to `salida`. The current model is released first, and with it a calibrator or combined model
// that works on it. Neither draws nor fills the parameter edits.
TResultadoComando btBajarParqueClick(TEstadoAplicacion& estado, std::ostream& salida);
void BajarParque(TEstadoAplicacion& estado, std::int32_t central, std::ostream& salida);

// Writes the current calibrator's theoretical model (turbine ethas and parameters as last applied)
// to the database. Refuses without a calibrator.
TResultadoComando btUpdateMTinDBClick(TEstadoAplicacion& estado);

// The message shown when the requested power is above the farm's authorised power.
std::string MensajePotenciaAutorizada(NReal potencia_autorizada_mw);

// The model's parameters as numbers.
struct TParametrosModelo {
  NReal alfa_terreno = 0;
  NReal gamma_atmosfera = 0;
  NReal fpv3pe = 0;
  NReal factor_perdidas = 0;
  NReal potencia_autorizada_mw = 0;
  TVectR meteo_etha;
};
TParametrosModelo ParametrosDe(const TParque_ModeloTeorico& modelo);
// A number as the window shows it and reads back (15 significant digits).
NReal ComoEnLaVentana(NReal x);
// The model's parameters as a user who loads it finds them in the edits. The command line works
// with these, as it always has, so that its figures stay those of the window.
TParametrosModelo ParametrosComoEnLaVentana(const TParque_ModeloTeorico& modelo);

// The parameters into the current model. A meteo_etha without coefficients is refused before any
// value changes. One of the same length is copied into the existing vector, so references to its
// elements stay valid; another length is taken whole and the calibrators working on the model
// rebuild the coefficients they tune.
void AplicarParametros(TEstadoAplicacion& estado, const TParametrosModelo& p);

// The parameter edits into the current model: alfa_terreno, gamma_atmosfera, fpv3pe,
// factor_perdidas, potencia_autorizada_mw and meteo_etha (vector text form). Every text is read
// before any value changes, so a mistyped one leaves the model as it was.
void LeerParametrosModelo(TEstadoAplicacion& estado);

// Sets an edit's text in the state and records it for the window.
void Escribir(TResultadoComando& r, TEstadoAplicacion& estado, std::string TTextosVentana::*campo,
              const char* control, std::string texto);

// The current model's parameters into the parameter edits, in the current number format.
void MostrarParametrosModelo(TEstadoAplicacion& estado, TResultadoComando& r);

// The wind measured at the station.
struct TVientoEstacion {
  NReal direccion = 270;
  NReal velocidad = 9.99;
};

// What a simulation gives: the free wind, the theoretical power, the station speed the model
// reproduces and, with a calibrator, its empirical binned power and the weight of the samples
// behind it.
struct TSimulacion {
  NReal viento_libre = 0;
  NReal potencia_mw = 0;
  NReal velocidad_reproducida = 0;
  std::optional<NReal> potencia_empirica_mw;
  std::optional<NReal> peso_empirico;
};

// Simulates the current model (its parameters as they are) for the station wind. The power limit
// is the calibrator's model's authorised power; without a calibrator the model's own. The model
// keeps the whole grid of this direction for the map. Refuses without a theoretical model.
TSimulacion Simular(TEstadoAplicacion& estado, const TVientoEstacion& viento);

// Free wind at which the farm yields `potencia_mw` for the direction of the last simulation;
// nothing when the farm cannot reach that power. Refuses without a model prepared for a direction.
std::optional<NReal> VientoParaPotencia(TEstadoAplicacion& estado, NReal potencia_mw);

// The etha into every turbine of the current model or into the selected one (none selected: no
// change). Nothing is recomputed.
void CambiarEthaMolino(TEstadoAplicacion& estado, NReal etha, bool todos);

// Simulation for the station wind typed in eVAnemoEntrada and eDir and the parameter edits; the
// results into their edits. Without a calibrator the empirical edits are left as they were.
TResultadoComando btCalcularClick(TEstadoAplicacion& estado);

// Free wind for the power typed in vientoparapot; a power the farm cannot reach gives the
// authorised-power message instead.
TResultadoComando CalcularvientoClick(TEstadoAplicacion& estado);

// eEthaMolino into every turbine (box ticked) or into the selected one.
TResultadoComando btCambiar_roClick(TEstadoAplicacion& estado);

// Mouse over a map at (px, py): the position in metres and, near a turbine, its speed and power.
TResultadoComando pb_Parque_originalMouseMove(TEstadoAplicacion& estado, std::int32_t px,
                                              std::int32_t py);
// Mouse down on a map: selects the turbine near the pixel (or nothing), shows its etha and names
// the part of the map around it, from one diameter west to fifteen east and six north to six
// south, for the clipboard.
TResultadoComando pb_Parque_originalMouseDown(TEstadoAplicacion& estado, std::int32_t px,
                                              std::int32_t py);
