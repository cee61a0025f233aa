#pragma once

// The period commands as a whole run for one central: "procesar-mc", "restricciones" (with its
// report and estimators) and "backtest". The command line reads its options into these structs
// and the fleet fills them from its jobs; both get the run's figures back as structs, and the
// same lines on `salida` and the same files as the command line has always written.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "ucalcrestriccionesoperativas.h"
#include "ucomandos_backtest.h"
#include "uestimacion_ejecucion.h"
#include "uinformerestricciones.h"
#include "uperiodo.h"
#include "uresumen_json.h"

// What every run of a command sets for itself before its work: the threads, and the root and
// scratch folders when given (empty: the ones in force), the root then made ready. The command line
// and each fleet job set them alike.
void PrepararEjecucion(int hilos, const std::string& raiz, const std::string& basura);

// What a period run works on. Exactly one model: `central` (its combined model and, for a
// restriction run, its calibrator), `clp` (a calibrator with its central's combined model;
// restriction runs only) or `pmc` (a combined model file).
struct TPeticionPeriodo {
  std::optional<std::int32_t> central;
  std::string clp, pmc;
  TPeriodoDias periodo;
  std::string series;  // empty: the central's c<NID>_series10min.sas
  // Given, the database is not asked for the farm's SMEC/SCADA factor.
  std::optional<NReal> factor_smec;
  std::string pasarela;  // host:port of the gateway; empty: VELTRA_PASARELA
};

struct TPeticionRestricciones : TPeticionPeriodo {
  bool informe = false;
  std::string archivo_informe;  // empty: the central's default name
  TOpcionesInforme opciones_informe;
  // Not empty: the report is also printed to this PDF once it is complete (implies `informe`).
  std::string pdf;
  bool estimadores = true;
};

struct TResultadoPeriodo {
  std::int32_t central = 0;
  // The run's JSON summary: its figures, its file and its text as written.
  TResumenEjecucion resumen;
  std::string archivo_resumen, texto_resumen;
  // The energy not supplied the run printed (MWh).
  NReal energia = 0;
  // As the summary totals them: the sums over its periods, the factor (NaN where it has none).
  NReal energia_scada = 0, energia_smec = 0, factor_smec = 0;
  // The restriction periods (restricciones).
  std::vector<TResumenPeriodo> periodos;
  // The estimators' run, when it ran and succeeded (restricciones).
  std::optional<TEstimacionEjecucion> estimacion;
  std::string informe;  // the report page (restricciones with `informe`)
};

// "procesar-mc": the combined model over the series of the period, its tables and summary in the
// central's folder. A period that ends before it starts is refused as the window refuses it (see
// ExigirPeriodoEnOrden). Progress goes to `errores`.
TResultadoPeriodo EjecutarProcesarMC(const TPeticionPeriodo& p, std::ostream& salida,
                                     std::ostream& errores);

// "restricciones": the restriction periods of the series over the period (its last day whole),
// their tables and summary in the central's folder, then the report and the estimators when
// asked for. Progress and the back-test's lines go to `errores`.
TResultadoPeriodo EjecutarRestricciones(const TPeticionRestricciones& p, std::ostream& salida,
                                        std::ostream& errores);

struct TResultadoBacktestComando {
  TResultadoBacktest backtest;
  std::string texto_json;  // <salida>_backtest.json as written
};
// "backtest": the trial, its table on `salida`, its three files and the line naming them. Refuses
// a folder of `o.salida` that does not exist before the work. Progress goes to `errores`.
TResultadoBacktestComando EjecutarBacktestComando(const TOpcionesComandoBacktest& o,
                                                  std::ostream& salida, std::ostream& errores);
