#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "ucomandos_modeloteorico.h"
#include "ugraficador.h"

// A file picked in a dialog, or nothing when the user cancelled it.
using TArchivoElegido = std::optional<std::string>;

// Makes the calibrator current with its theoretical and empirical models, fits the map, sets the
// caption "Calibrador cargado, Parque: " + the farm's name and writes the model's parameters into
// the parameter edits.
void MostrarCalibrador(TEstadoAplicacion& estado, std::shared_ptr<TCalibradorParque> calibrador,
                       TResultadoComando& r);
// The calibrator of a ".clp" file made current and shown.
TResultadoComando CargarCalibrador(TEstadoAplicacion& estado, const std::string& archivo);
// The combined model of a ".pmc" file made current, as combined model and as calibrator, shown, and
// its curve comparison written to "compartivacurvas.xlt" in the diagnostics folder.
TResultadoComando CargarModeloCombinado(TEstadoAplicacion& estado, const std::string& archivo);

// "Cargar Cal.": the calibrator of the file picked; nothing when the dialog was cancelled.
TResultadoComando btCargarCalibradorClick(TEstadoAplicacion& estado,
                                          const TArchivoElegido& archivo);
// "Guardar Cal.": the parameter edits into the model, then the calibrator to the file picked.
// Nothing without a calibrator or a file.
TResultadoComando btGuardarCalibradorClick(TEstadoAplicacion& estado,
                                           const TArchivoElegido& archivo);
// The parameters into the calibrator's model, then the calibrator to `archivo`. Refuses without a
// calibrator.
void GuardarCalibrador(TEstadoAplicacion& estado, const TParametrosModelo& parametros,
                       const std::string& archivo);
// "Calibrar": without a model the fixed calibrator "calibrador_RURIZ A.clp" of the diagnostics
// folder is loaded first; refuses without a calibrator. The calibrated calibrator is saved as
// "calibrador_" + the farm's name + "_FIN_.clp" in the diagnostics folder. Given `salida`, the
// calibrator writes its progress lines there from now on.
TResultadoComando btCalibrarParqueClick(TEstadoAplicacion& estado, std::ostream* salida = nullptr);
// Calibrates the current calibrator and saves it as in "Calibrar"; returns its squared error.
// Refuses without a calibrator.
NReal CalibrarParque(TEstadoAplicacion& estado, std::ostream* salida = nullptr);
// "Crear archivo .clp con MT y archivo .sas": the central's model file and measured series into a
// new calibrator, saved in the central's folder and shown. Reads the S-curve fit range. `graficos`
// false leaves out the empirical model's sector charts.
TResultadoComando btLoadFromArchi_ModeloMTySeriesClick(TEstadoAplicacion& estado,
                                                       std::ostream& salida, bool graficos = true);
// The same for a central and a range given as numbers; the parameter edits show the new model.
TResultadoComando CalibradorDesdeSeries(TEstadoAplicacion& estado, std::int32_t central,
                                        TRangoAjuste rango, std::ostream& salida,
                                        bool graficos = true);
// "Calibración simple EthaMeteo": the table of the current calibrator, or, without one, of the
// saved calibrator of central 8.
TResultadoComando CalibrarSimpleEthaMeteoClick(TEstadoAplicacion& estado, std::ostream& salida);
// "Calcular MC": the combined model of the central's calibrator file, made current and saved in
// the central's folder.
TResultadoComando btCalcularMCClick(TEstadoAplicacion& estado, std::ostream& salida);
void CalcularModeloCombinado(TEstadoAplicacion& estado, std::int32_t central, std::ostream& salida);
// "Cargar MC": the combined model of the file picked; nothing when the dialog was cancelled.
TResultadoComando btCargarMCClick(TEstadoAplicacion& estado, const TArchivoElegido& archivo);

// Theoretical, empirical and combined power against the wind speed for the direction in eDir.
struct TCurvasPotencia {
  TResultadoComando resultado;
  std::unique_ptr<TGrafico> grafico;
  std::string archivo_jpg;
  // Samples behind each point of the empirical curve (0 or less: no data in that cell).
  TDAofNReal pesos_empirica;
};
// "Button1": the direction in eDir and the parameter edits into the model, then the chart.
TCurvasPotencia Button1Click(TEstadoAplicacion& estado);
// The chart for direction d of the calibrator's model as it is, written as "curvas_MW_PE_MT_" +
// trunc(100 d) + ".jpg" in the diagnostics folder.
TCurvasPotencia CurvasPotencia(TEstadoAplicacion& estado, NReal d);
// The refusals of the chart: without a calibrator or a combined model, and when they belong to
// different farms.
void ExigirCurvasPotencia(TEstadoAplicacion& estado);
// Refuses a combined model and a calibrator of different farms: work that takes figures from both
// would put one farm's beside the other's.
void MismaCentral(const TParque_ModeloCombinado& mc, const TCalibradorParque& c);
// The chart for the screen, not for the file: the empirical curve breaks where its cells hold no
// samples instead of falling to 0 MW there, and the axes label their round ticks without trailing
// zeros ("2", "2.5"). The chart file was written before.
void CurvasLegibles(TCurvasPotencia& c);
// The chart file name for direction d (27000 for 270°).
std::string ArchivoCurvasPotencia(NReal d);
