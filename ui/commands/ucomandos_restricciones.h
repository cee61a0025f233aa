#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "fechas.h"
#include "ucalcrestriccionesoperativas.h"
#include "ucomandos_calibracion.h"
#include "uperiodo.h"

// Raises Excepcion naming both dates when FechaHasta falls before FechaDesde: the runs over them
// would find nothing and report 0 MWh as if the farm had lost nothing.
void ExigirFechasEnOrden(const TTextosVentana& t);
// The same refusal, in the same words, of a period already read.
void ExigirPeriodoEnOrden(const TPeriodoDias& p);
// The window's date edits, each read where it is named (LeerCampoFecha); the order is checked by
// the command that takes them.
TPeriodoDias PeriodoDeLaVentana(const TTextosVentana& t);
// The instant a restriction run ends: the end date's last day is included whole.
TFechaHora FinRestricciones(const TPeriodoDias& p);

// What the combined powers of a restriction run were computed from: the series and
// combined-model files by path, size and time of writing (empty when either is missing).
std::string HuellaPotenciasRestricciones(const std::string& archivo_series,
                                         const std::string& archivo_pmc);

// "Procesar seris con MC.": ProcesarSeriesConMC over the window's dates.
NReal btProcesarSeriesConMCClick(TEstadoAplicacion& estado, const TArchivoElegido& archivo_series,
                                 std::ostream& salida,
                                 const TReceptorRestricciones* receptor = nullptr);
// The combined model over the measured series from the period's first day to its last (the last
// day counts only its first sample), in the calibrator's central folder. The series file is the
// central's own unless one is picked. Refuses without a calibrator or a combined model, when they
// belong to different farms and when the period ends before it starts. Returns the energy not
// supplied (MWh). The pass also goes to `receptor`, when given.
NReal ProcesarSeriesConMC(TEstadoAplicacion& estado, const TPeriodoDias& periodo,
                          const TArchivoElegido& archivo_series, std::ostream& salida,
                          const TReceptorRestricciones* receptor = nullptr);

// "Calcular solo las R.O.": the restriction periods of the series picked, over the window's dates
// (FechaDesde to the end of FechaHasta), with the calibrator's central's combined model file;
// nothing when the dialog was cancelled. Refuses without a calibrator. The passes and the hourly
// table also go to `receptor`, when given.
std::vector<TResumenPeriodo> btProcesarRestriccionesClick(
    TEstadoAplicacion& estado, const TArchivoElegido& archivo_series, std::ostream& salida,
    const TReceptorRestricciones* receptor = nullptr);

// The run of "Calcular solo las R.O." with a combined model file of the caller's choosing, its
// tables in the folder of `central`, over the window's dates.
std::vector<TResumenPeriodo> ProcesarRestriccionesConModelo(
    TEstadoAplicacion& estado, const std::string& pmc, std::int32_t central,
    const std::string& archivo_series, std::ostream& salida,
    const TReceptorRestricciones* receptor = nullptr);
// The same over `periodo`, from its first day to the end of its last. Refuses a period that ends
// before it starts; the series file must exist before anything else is asked.
std::vector<TResumenPeriodo> ProcesarRestriccionesConModelo(
    TEstadoAplicacion& estado, const std::string& pmc, std::int32_t central,
    const std::string& archivo_series, const TPeriodoDias& periodo, std::ostream& salida,
    const TReceptorRestricciones* receptor = nullptr);

// "Crear supercentral": the supercentral of the centrals in NIDcentralesAunir with the station of
// NIDcentralAnemo, saved as model and calibrator in its folder and made current (not shown). Its
// measured series must already be in that folder. `graficos` false leaves out the empirical
// model's sector charts.
TResultadoComando CrearSupercentralClick(TEstadoAplicacion& estado, std::ostream& salida,
                                         bool graficos = true);
// The same for the centrals, station and range given as numbers.
void CrearSupercentral(TEstadoAplicacion& estado, const std::vector<std::int32_t>& centrales,
                       std::int32_t anemo, TRangoAjuste rango, std::ostream& salida,
                       bool graficos = true);

// Yes/No question (caption, text); true for Yes.
using TConfirmar = std::function<bool(const std::string& titulo, const std::string& texto)>;

// "Borrar supercentral": after confirmation, the model rows of NIDsupercentralBorrar and the
// turbine rows of its newest model; the current model and calibrator go.
TResultadoComando BorrarSupercentralClick(TEstadoAplicacion& estado, const TConfirmar& confirmar);
// The same for the supercentral given as a number; the outcome is in the messages.
TResultadoComando BorrarSupercentral(TEstadoAplicacion& estado, std::int32_t supercentral,
                                     const TConfirmar& confirmar);
