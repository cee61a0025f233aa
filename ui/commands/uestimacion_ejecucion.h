#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "fechas.h"
#include "uestimacionrestricciones.h"
#include "uperiodo.h"
#include "xmatdefs.h"

class TEstadoAplicacion;
struct TOpcionesComandoBacktest;
struct TResultadoBacktest;

// The estimators of energy not supplied over a restriction run, beside the run's own tables (which
// they never touch): every estimator's energy per period and per hour in SCADA and SMEC units, the
// one the farm's back-test recommends and its P10/P50/P90, in
// c<NID>_Restricciones_ens_periodos.csv, _ens_horarias.csv and _ens.json in the central's folder.
// The recommendation and the bands come from a back-test of the farm's series (its own free
// samples with synthetic set-point periods, never the restricted ones); it is run once and kept
// in c<NID>_ens_backtest.json, keyed by a hash of the series, the theoretical model and the
// back-test's options, so a later run over the same inputs reads it instead.
// The recommended estimator on one synthetic period of the back-test: what the farm gave, the
// estimate and its band (from the other folds' errors), in MWh.
struct TContrastePeriodo {
  TFechaHora inicio = 0;
  NReal verdad = 0, estimada = 0;
  TBanda banda;
};

struct TEstimacionEjecucion {
  TEstimacionRestricciones estimacion;
  NReal factor_smec = 1;
  bool backtest_guardado = false;  // the back-test came from the kept file
  std::string archivo_periodos;
  // The evidence behind the estimate: the back-test's figures of the estimator used (the
  // recommended one, or the binned curve standing in for it) and of the binned curve, and the
  // estimator's periods (empty when the kept back-test predates them or kept another's).
  TMetricas metricas_recomendado, metricas_binada;
  std::vector<TContrastePeriodo> contraste;
};

// The estimation over the restriction periods that start in desde..hasta (days) of the series,
// with the calibrator's central, its theoretical model and combined model. Progress lines go to
// `progreso`.
// `archivo_pmc` is the combined model's file (empty: the central's own).
TEstimacionEjecucion EstimarEjecucionRestricciones(TEstadoAplicacion& estado,
                                                   const std::string& archivo_series,
                                                   TFechaHora desde, TFechaHora hasta,
                                                   std::ostream& progreso,
                                                   const std::string& archivo_pmc = "");

// The lines printed after a run's own: the recommended estimator, its total and band (SCADA and
// SMEC) and the file of the periods.
std::string TextoEstimacionEjecucion(const TEstimacionEjecucion& e);

// After a restriction run over the window's dates (FechaDesde to the end of FechaHasta):
// EstimadoresTrasRestricciones over them.
std::optional<TEstimacionEjecucion> EstimadoresTrasRestricciones(
    TEstadoAplicacion& estado, const std::string& archivo_series, std::ostream& salida,
    std::ostream& progreso, const std::string& archivo_pmc = "");
// After a restriction run over `periodo` (its first day to the end of its last): the
// estimation written and its lines printed on `salida`, and returned for the run's report. A
// failure here is told on `salida` and leaves the run, whose tables are already in place, a
// success (nothing is returned) with no estimation files beside them. A cancellation (TCancelado)
// removes them too and is raised again.
// The back-test's progress lines go to `progreso`.
std::optional<TEstimacionEjecucion> EstimadoresTrasRestricciones(
    TEstadoAplicacion& estado, const std::string& archivo_series, const TPeriodoDias& periodo,
    std::ostream& salida, std::ostream& progreso, const std::string& archivo_pmc = "");

// Prefix of the estimation's files of central `c`, beside a run's own tables: "_ens.json",
// "_ens_periodos.csv" and "_ens_horarias.csv" follow it.
std::string PrefijoEstimacion(std::int32_t c);

// Removes the estimation files of estado's central: after a run whose estimation failed or was
// not asked for, an earlier run's would pass for this run's.
void DescartarEstimacion(const TEstadoAplicacion& estado);

// Hash (64-bit FNV-1a, hexadecimal) of the back-test's inputs: the bytes of the series and of
// the model file, the text of the model in memory (o.modelo, when set) and the options.
std::string ClaveBacktest(const std::string& archivo_series, const std::string& archivo_modelo,
                          const TOpcionesComandoBacktest& o);

// The periods of a back-test as one estimator saw them (by its number; -1: the recommended one).
std::vector<TContrastePeriodo> ContrasteDelBacktest(const TResultadoBacktest& r,
                                                    int estimador = -1);

// The kept back-test: what a restriction run needs of it (recommended estimator, which estimators
// ran, their figures and normalised errors, the recommended estimator's periods) under its key.
// Leer returns false when the file is absent, unreadable or of another key; the periods go to
// `contraste` when asked for (none from a file that predates them).
void GuardarBacktest(const std::string& archivo, const std::string& clave,
                     const TResultadoBacktest& r);
bool LeerBacktestGuardado(const std::string& archivo, const std::string& clave,
                          TResultadoBacktest& r,
                          std::vector<TContrastePeriodo>* contraste = nullptr);
