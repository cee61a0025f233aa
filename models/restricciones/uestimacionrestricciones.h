#pragma once

#include <array>
#include <limits>
#include <vector>

#include "fechas.h"
#include "ubacktest.h"
#include "uestimadores.h"
#include "xmatdefs.h"

// Energy not supplied over a farm's real restriction periods by every estimator, with the band of
// the one its back-test recommends: P10/P50/P90 from the normalised errors of that estimator on the
// farm's synthetic periods, scaled to each period's (or hour's) hours at the set-point and
// estimated loss.

struct TFilaEstimacion {
  TFechaHora inicio = 0, fin = 0;  // first restricted sample; first sample after it (hour rows:
                                   // the hour and the next one)
  int siguiendo = 0;               // samples at the set-point
  std::array<NReal, kNumEstimadores> energia{};  // MWh, SCADA units
  TBanda banda;                                  // of the recommended estimator
};

struct TEstimacionRestricciones {
  std::vector<TFilaEstimacion> periodos, horas;
  int recomendado = 0;
  // The back-test's choice; `recomendado` is the binned curve instead when that one cannot run
  // here (a combined estimator without the combined model).
  int recomendado_backtest = 0;
  std::array<bool, kNumEstimadores> disponible{};
  std::array<NReal, kNumEstimadores> total{};
  // Band of the total: the periods' errors taken as independent, their normalised mean and
  // spread scaled by the sum and by the root of the sum of squares of their scales, P10 and P90
  // 1.2816 spreads either side (normal approximation).
  TBanda banda_total;
};

// The restriction periods of m (runs of set-points below PAut - 0.5 MW) estimated with references
// fitted on m's own free samples; `combinado` is the combined-model power per sample (empty: the
// combined estimators are left out). The recommended estimator and the error distribution come
// from `backtest`; a recommended estimator that cannot run here falls back to the binned curve.
// Only the periods that start in desde..hasta (days; the whole series by default) are estimated,
// one under way at desde from the window's first sample as a run's tables have it; the references
// are fitted on the whole series.
TEstimacionRestricciones EstimarRestricciones(
    const TMuestrasParque& m, std::vector<NReal> combinado, const TResultadoBacktest& backtest,
    const TOpcionesBacktest& o, TFechaHora desde = -std::numeric_limits<NReal>::infinity(),
    TFechaHora hasta = std::numeric_limits<NReal>::infinity());

// Samples whose combined-model power the estimation reads (every restriction period with its
// 24-hour window and the reach of the correction on both sides).
std::vector<char> MuestrasLeidasEnRestricciones(const TMuestrasParque& m,
                                                const TOpcionesBacktest& o);
