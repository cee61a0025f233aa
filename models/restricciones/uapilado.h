#pragma once

#include <vector>

#include "xmatdefs.h"

// Weights of a stacked estimate: non-negative w minimising the absolute error of the periods'
// energies, sum over k of |verdad[k] - sum over e of w[e] x[k][e]|, plus a ridge that pulls w
// towards `previos` (the plain ensemble's weights) with strength `contraccion` per period and per
// mean squared column, so a few dozen periods cannot chase their own noise. Least absolute
// deviations by iteratively reweighted least squares, each weighted problem solved exactly by
// an active set on its normal equations; the same inputs give the same weights on every machine. A
// column that is not finite in some period gets weight 0. x[k] all have previos.size() columns.
std::vector<NReal> AjustarPesosApilados(const std::vector<std::vector<NReal>>& x,
                                        const std::vector<NReal>& verdad,
                                        const std::vector<NReal>& previos, NReal contraccion = 1);
