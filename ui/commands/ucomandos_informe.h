#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "fechas.h"
#include "ucalcrestriccionesoperativas.h"
#include "ucomandos_calibracion.h"
#include "uestimacion_ejecucion.h"
#include "uinformerestricciones.h"

// The report of a restriction run of a central from desde to hasta (whole days):
// "c<NID>_informe_restricciones_<YYYYMMDD>_<YYYYMMDD>.html" in the central's folder.
std::string ArchivoInformeRestricciones(std::int32_t central, TFechaHora desde, TFechaHora hasta);

struct TRestriccionesConInforme {
  std::vector<TResumenPeriodo> periodos;
  std::string informe;  // the page written; empty when the dialog was cancelled
  TDatosInforme datos;  // what the page shows
};

// "Calcular solo las R.O." followed by its report, written to `archivo_informe` (the central's
// default name when empty) with the run's own periods and records. Nothing is run when the dialog
// was cancelled. The passes and the hourly table also go to `tambien`, when given.
TRestriccionesConInforme ProcesarRestriccionesConInforme(
    TEstadoAplicacion& estado, const TArchivoElegido& archivo_series, std::ostream& salida,
    const std::string& archivo_informe = {}, const TOpcionesInforme& opciones = {},
    const TReceptorRestricciones* tambien = nullptr);

// The same with a combined model file of the caller's choosing, the tables and the report in the
// folder of `central`, over `periodo`; `clp`, when not empty, is listed among the report's inputs.
TRestriccionesConInforme ProcesarRestriccionesConInforme(
    TEstadoAplicacion& estado, const std::string& pmc, const std::string& clp, std::int32_t central,
    const std::string& archivo_series, const TPeriodoDias& periodo, std::ostream& salida,
    const std::string& archivo_informe = {}, const TOpcionesInforme& opciones = {},
    const TReceptorRestricciones* tambien = nullptr);

// The run's report written again with the estimation of its periods: beside each period the
// energy of the estimator the farm's back-test recommends and its P10/P50/P90, the total's band,
// and the evidence (the back-test's figures and, when kept, its periods). Nothing is done for a
// run without a report.
void InformeConEstimacion(TRestriccionesConInforme& r, const TEstimacionEjecucion& e);

// The window's restriction run: the run with its report, then the estimation over its periods
// written into the report. The run's tables and page are in place before the estimation starts,
// so a cancellation (TCancelado from `salida`) while it runs stops the estimation alone: its
// files are removed and the result's message says what stays. Before that, it stops the run.
TResultadoComando RestriccionesConEstimacion(TEstadoAplicacion& estado,
                                             const TArchivoElegido& archivo_series,
                                             std::ostream& salida,
                                             const TReceptorRestricciones* tambien = nullptr);
