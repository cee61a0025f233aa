#pragma once

#include <array>
#include <vector>

#include "ubacktest.h"
#include "xmatdefs.h"

// How steadily a back-test orders the estimators. The periods of each fold of the bands (period k
// in fold k mod `pliegues`) rank the estimators by their mean absolute error there; a choice made
// on one fold holds on another as far as their rankings agree. `spearman` is the mean rank
// correlation over every pair of folds (NaN with fewer than two folds of periods), and each
// estimator's best and worst place among the folds say how far its own rank moves (1 the best; 0
// for an estimator that did not run).
struct TEstabilidadRango {
  NReal spearman = 0;
  std::array<int, kNumEstimadores> mejor{}, peor{};
};
TEstabilidadRango EstabilidadDelRango(const TResultadoBacktest& r, int pliegues);
// Mean Spearman correlation over every pair of rankings (places from 1; 0 or less: not ranked
// there), each pair over the estimators both rank; NaN without a pair that ranks two.
NReal CorrelacionMediaDeRangos(const std::vector<std::array<int, kNumEstimadores>>& rangos);
