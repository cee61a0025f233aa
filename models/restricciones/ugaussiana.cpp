/*
 * Implements the normal-distribution helpers and small dense solvers declared in the header. The
 * distribution, density and tail go through std::erfc, and the inverse is a rational approximation
 * refined once. The truncated normal's capped mean and its draws are both written on the upper
 * tail and its inverse, so values far beyond the floor keep their relative precision. Matrices are
 * row-major vectors of n*n entries, and the factor Cholesky returns is the l that ResolverCholesky
 * reads.
 */
#include "ugaussiana.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr NReal kRaiz2 = 1.4142135623730951;
constexpr NReal kRaiz2Pi = 2.5066282746310002;

std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Writing it as erfc(-z/√2) keeps the lower tail accurate: for z = -10 the result is tiny but
// representable, where 1 - erf would round to zero.
NReal Phi(NReal z) { return 0.5 * std::erfc(-z / kRaiz2); }

NReal phi(NReal z) { return std::exp(-0.5 * z * z) / kRaiz2Pi; }

// Equal to Phi(-z); ColaNormal(0) = 0.5.
NReal ColaNormal(NReal z) { return 0.5 * std::erfc(z / kRaiz2); }

NReal InversaNormal(NReal p) {
  // Written as negations so that a NaN p also returns -HUGE_VAL; p <= 0 gives -infinity and p >= 1
  // gives +infinity.
  if (!(p > 0)) return -HUGE_VAL;
  if (!(p < 1)) return HUGE_VAL;
  // Rational approximation in three regions (relative error about 1e-9), then one Halley step on
  // the exact distribution.
  static constexpr NReal a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                -2.759285104469687e+02, 1.383577518672690e+02,
                                -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr NReal b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                -1.556989798598866e+02, 6.680131188771972e+01,
                                -1.328068155288572e+01};
  static constexpr NReal c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                -2.400758277161838e+00, -2.549732539343734e+00,
                                4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr NReal d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                3.754408661907416e+00};
  // Below bajo the tail formula runs on p itself; above 1 - bajo it runs mirrored, because
  // Phi⁻¹(p) = -Phi⁻¹(1 - p); between them the central formula runs on q = p - 0.5.
  constexpr NReal bajo = 0.02425;
  const auto cola = [&](NReal q) {
    const NReal t = std::sqrt(-2 * std::log(q));
    return (((((c[0] * t + c[1]) * t + c[2]) * t + c[3]) * t + c[4]) * t + c[5]) /
           ((((d[0] * t + d[1]) * t + d[2]) * t + d[3]) * t + 1);
  };
  NReal x = 0;
  if (p < bajo) {
    x = cola(p);
  } else if (p > 1 - bajo) {
    x = -cola(1 - p);
  } else {
    const NReal q = p - 0.5, r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  }
  // In the upper half the error is measured on the tail, which keeps its precision.
  const NReal e = x > 0 ? (1 - p) - ColaNormal(x) : Phi(x) - p;
  // u is the error divided by the density at x, since phi(x) = exp(-x²/2)/√(2π).
  const NReal u = e * kRaiz2Pi * std::exp(0.5 * x * x);
  // A Halley update, which corrects both the value and the curvature of the approximation in one
  // step.
  return x - u / (1 + 0.5 * x * u);
}

// Since the tail branch of InversaNormal runs on q itself and not on 1 - q, tiny q keep their
// precision.
NReal InversaColaNormal(NReal q) { return -InversaNormal(q); }

NReal MediaTruncadaConTope(NReal mu, NReal s, NReal piso, NReal tope) {
  // With no spread (or a NaN s), X is the point mu, so the capped mean is mu clamped to the
  // interval.
  if (!(s > 0)) return std::clamp(mu, piso, tope);
  const NReal a = (piso - mu) / s, b = (tope - mu) / s;
  const NReal qa = ColaNormal(a);
  NReal media = 0;
  if (qa > 1e-280) {
    // Each term over the tail at the floor, so nothing cancels far out in it.
    const NReal rb = ColaNormal(b) / qa;
    // Example: mu 0, s 1, piso 0, tope 10 gives qa 0.5 and rb about 1e-23, so media ≈ 0.3989/0.5 ≈
    // 0.798.
    media = mu * (1 - rb) + s * (phi(a) - phi(b)) / qa + tope * rb;
  } else {
    // Beyond the representable tail the excess over the floor is exponential with mean s / a.
    media = piso + s / a;
  }
  // The asymptotic branch ignores tope, and rounding can stray slightly; the clamp bounds both.
  return std::clamp(media, piso, tope);
}

NReal MuestraNormalTruncada(NReal mu, NReal s, NReal piso, NReal u) {
  // With no spread, every draw is mu lifted to the floor.
  if (!(s > 0)) return std::max(mu, piso);
  const NReal a = (piso - mu) / s;
  const NReal qa = ColaNormal(a);
  NReal z = 0;
  if (qa > 1e-280) {
    // The result solves ColaNormal(z) = (1 - u)·qa, so u = 0 gives the floor a and u → 1 goes to
    // infinity. The max undoes rounding below a. Example: a = 0 and u = 0.5 give ColaNormal(z) =
    // 0.25, so z ≈ 0.674.
    z = std::max(InversaColaNormal((1 - u) * qa), a);
  } else {
    // This is the inverse of an exponential distribution with rate a, starting at a.
    z = a - std::log1p(-u) / a;
  }
  return mu + s * z;
}

std::vector<NReal> Cholesky(std::vector<NReal> a, int n) {
  NReal traza = 0;
  for (int i = 0; i < n; ++i) traza += a[U(i * n + i)];
  // The ridge is 1e-9 times the mean diagonal entry, or 1e-9 when the trace is not positive.
  // Example: diagonal entries 4 and 2 give 3e-9.
  const NReal cresta = 1e-9 * (traza > 0 ? traza / n : 1);
  for (int i = 0; i < n; ++i) a[U(i * n + i)] += cresta;
  for (int j = 0; j < n; ++j) {
    NReal d = a[U(j * n + j)];
    for (int k = 0; k < j; ++k) d -= a[U(j * n + k)] * a[U(j * n + k)];
    // Flooring the pivot at the ridge keeps a singular or slightly indefinite matrix from yielding
    // NaN or dividing by zero.
    d = std::sqrt(std::max(d, cresta));
    a[U(j * n + j)] = d;
    for (int i = j + 1; i < n; ++i) {
      NReal s = a[U(i * n + j)];
      for (int k = 0; k < j; ++k) s -= a[U(i * n + k)] * a[U(j * n + k)];
      a[U(i * n + j)] = s / d;
    }
    // Only the diagonal and lower triangle are read, so the input's upper triangle is discarded
    // here, leaving a purely lower factor.
    for (int k = j + 1; k < n; ++k) a[U(j * n + k)] = 0;
  }
  return a;
}

std::vector<NReal> ResolverCholesky(const std::vector<NReal>& l, int n, std::vector<NReal> b) {
  // The forward substitution solves L y = b.
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < i; ++k) b[U(i)] -= l[U(i * n + k)] * b[U(k)];
    b[U(i)] /= l[U(i * n + i)];
  }
  // The back substitution solves L' x = y, reading column i of L as row i of L'.
  for (int i = n - 1; i >= 0; --i) {
    for (int k = i + 1; k < n; ++k) b[U(i)] -= l[U(k * n + i)] * b[U(k)];
    b[U(i)] /= l[U(i * n + i)];
  }
  return b;
}
