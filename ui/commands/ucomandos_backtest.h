#pragma once

#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ubacktest.h"
#include "uestimacionrestricciones.h"
#include "upasosteoricos.h"
#include "uperiodo.h"
#include "xmatdefs.h"

class TParque_ModeloTeorico;

// "backtest": the estimators of energy not supplied tried on a farm's own series with synthetic
// set-point periods (see ubacktest.h). Each draw builds the combined model from the clipped series
// exactly as the farm's own would be built (empirical model, calibrator without calibration,
// correction), in a scratch folder so the farm's own files are never touched.
struct TOpcionesComandoBacktest {
  std::string series;  // the farm's ".sas" file
  // The farm's theoretical model; empty: one turbine whose curve is the measured binned curve of
  // the clipped series, of rated power `potencia` MW.
  std::string pmt;
  NReal potencia = 0;
  // A model already in memory, in place of the file.
  std::shared_ptr<TParque_ModeloTeorico> modelo;
  NReal diametro = 80;
  bool con_combinado = true;
  int pct_inf = 5, pct_sup = 95;
  std::string salida;  // prefix of <salida>_backtest.csv, _backtest_periodos.csv and .json
  // "backtest" only: the days the synthetic periods are placed in, from the start of the first
  // to the end of the last; none: from the series' start or to its end. The models are still
  // built from the whole series.
  std::optional<TFechaDada> desde, hasta;
  TOpcionesBacktest backtest;
  // Theoretical passes already made over the series' samples (a restriction run's), taken and
  // added to by the combined model's powers; none when null.
  TPasosTeoricos* pasos = nullptr;
};

// Combined-model power without set-point of samples `indices` of m, written into p, from the
// combined model in file `pmc`, on every thread (each sample's value is independent of the
// others'); `progreso`, when given, gets a line at every tenth. A sample that fails raises, the
// first in sample order, as a sequential pass would. The theoretical passes kept in `pasos` for the
// same model and inputs are taken from there, and the new ones kept.
void PotenciaSinConsigna(const std::string& pmc, const TMuestrasParque& m,
                         const std::vector<int>& indices, std::vector<NReal>& p,
                         std::ostream* progreso = nullptr, TPasosTeoricos* pasos = nullptr);

// One turbine, 1 km east of the station, whose power curve is the binned curve's all-direction
// points (normalised speed, power), held at `potencia` MW of authorised power.
std::unique_ptr<TParque_ModeloTeorico> ParqueDeUnMolino(const TCurvaBinada& curva, NReal potencia,
                                                        NReal diametro);

// The farm's samples as the trial reads them: the series with the sample filter of its theoretical
// model (the farm's own, or the one turbine of `potencia`). Progress lines go to `progreso`.
TMuestrasParque MuestrasDelBacktest(const TOpcionesComandoBacktest& o, std::ostream& progreso);

// Runs the trial; progress lines go to `progreso`. Raises Excepcion with the file and field at
// fault.
TResultadoBacktest EjecutarComandoBacktest(const TOpcionesComandoBacktest& o,
                                           std::ostream& progreso);

// Figures per estimator, one row each, the recommended one marked.
std::string TablaBacktest(const TResultadoBacktest& r);
// A line after the table: how steadily the folds of the bands rank the estimators (mean Spearman
// correlation) and between which places the recommended one moves.
std::string TextoEstabilidadRango(const TResultadoBacktest& r, int pliegues);
// <prefix>_backtest.csv (figures per estimator), <prefix>_backtest_periodos.csv (one row per
// synthetic period: truth, every estimator's energy, the recommended one's P10/P50/P90) and
// <prefix>_backtest.json (both, with the options), each written whole and renamed into place.
// Returns the text of the JSON file; nothing is written, and nothing returned, without a prefix.
std::string EscribirBacktest(const TResultadoBacktest& r, const TOpcionesComandoBacktest& o);

// "estimar": the farm's back-test, then every estimator over the real restriction periods of its
// series with the recommended one's P10/P50/P90 per period, per hour and of the total. `backtest`
// receives the trial the recommendation and the bands come from.
TEstimacionRestricciones EjecutarComandoEstimar(const TOpcionesComandoBacktest& o,
                                                TResultadoBacktest& backtest,
                                                std::ostream& progreso);
// The recommended estimator and its total with the band, in SCADA and SMEC units, then the lines
// of TextoCifraACitar.
std::string TextoEstimacion(const TEstimacionRestricciones& r, NReal factor_smec);
// The figure to quote (the recommended estimator's total after the consistency rules) with its
// band, what the other figures are, and the flags that bit.
std::string TextoCifraACitar(const TEstimacionRestricciones& r, NReal factor_smec);
// One "Aviso: ..." line per consistency rule that bit (nothing when none did), for standard error.
std::string TextoAvisos(const TEstimacionRestricciones& r);
// The same as the "cifra_a_citar" object of <prefix>_ens.json (what a report's headline shows).
nlohmann::ordered_json CifraACitarJson(const TEstimacionRestricciones& r, NReal factor_smec);
// <prefix>_ens_periodos.csv and <prefix>_ens_horarias.csv (one row per period or hour: every
// estimator's energy in SCADA and SMEC units, the recommended one and its P10/P50/P90) and
// <prefix>_ens.json (both with the totals), each written whole and renamed into place.
void EscribirEstimacion(const TEstimacionRestricciones& r, const TOpcionesComandoBacktest& o,
                        NReal factor_smec);
