#pragma once

#include <vector>

#include "xmatdefs.h"

// The normal distribution and the dense linear algebra the estimators' Gaussian models need:
// distribution and density, the upper tail kept accurate far out, its inverse, the truncated
// normal's moments and draws, and Cholesky factors of small covariance matrices (row-major).

NReal Phi(NReal z);
NReal phi(NReal z);
// 1 - Phi(z) without cancellation for large z.
NReal ColaNormal(NReal z);
// z with Phi(z) = p, 0 < p < 1, to about 1e-15 relative.
NReal InversaNormal(NReal p);
// z with 1 - Phi(z) = q, 0 < q < 1, accurate for q far below machine epsilon.
NReal InversaColaNormal(NReal q);

// E[min(X, tope) | X >= piso] for X normal with mean mu and standard deviation s > 0; piso <= tope.
NReal MediaTruncadaConTope(NReal mu, NReal s, NReal piso, NReal tope);
// A draw of X normal (mu, s) given X >= piso from a uniform u in (0, 1), by inversion.
NReal MuestraNormalTruncada(NReal mu, NReal s, NReal piso, NReal u);

// Cholesky factor (lower, row-major) of a symmetric positive-definite matrix of order n; a small
// ridge keeps it definite when two readings say the same.
std::vector<NReal> Cholesky(std::vector<NReal> a, int n);
// Solves L L' x = b for the factor of Cholesky().
std::vector<NReal> ResolverCholesky(const std::vector<NReal>& l, int n, std::vector<NReal> b);
