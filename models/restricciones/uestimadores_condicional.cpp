#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>

#include "uestimadores.h"
#include "ugaussiana.h"

namespace {

constexpr NReal kNaN = std::numeric_limits<NReal>::quiet_NaN();

std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::vector<NReal> PotenciaNoSuministradaCondicional(const TMuestrasParque& m,
                                                     const std::vector<NReal>& ref, TTramo t,
                                                     const TPersistencia& p, int n, int alcance,
                                                     NReal tolerancia,
                                                     const TOpcionesCondicional& o) {
  const int largo = t.b - t.a;
  std::vector<NReal> r(U(largo), 0.0);
  if (ref.empty() || p.Vacia()) {
    for (int i = t.a; i < t.b; ++i) {
      if (SigueConsigna(m, i)) r[U(i - t.a)] = kNaN;
    }
    return r;
  }
  if (largo > o.largo_max) {
    return PotenciaNoSuministradaPrediccion(m, PredecirLocalmente(m, ref, t, p, n, alcance), t,
                                            tolerancia);
  }
  const auto libre = [&](int i) {
    return m.Referencia(i) && std::isfinite(ref[U(i)]) && std::isfinite(m.P[U(i)]);
  };
  // 1. Exact readings: the free edges, then the period's samples clearly below their set-point;
  //    censored ones: the period's other samples.
  std::vector<int> obs, cen;
  for (int i = t.a - 1, d = 0; i >= 0 && d < alcance && std::ssize(obs) < n; --i, ++d) {
    if (libre(i)) obs.push_back(i);
  }
  const int antes = static_cast<int>(obs.size());
  for (int i = t.b, d = 0; i < m.n() && d < alcance && std::ssize(obs) - antes < n; ++i, ++d) {
    if (libre(i)) obs.push_back(i);
  }
  for (int i = t.a; i < t.b; ++i) {
    if (!m.valida[U(i)] || !std::isfinite(ref[U(i)]) || !std::isfinite(m.P[U(i)])) {
      if (SigueConsigna(m, i)) r[U(i - t.a)] = kNaN;
      continue;
    }
    // A farm stopped by a set-point of zero is held down like any other; stopped below its
    // set-point, it says nothing of the wind.
    const NReal sp = m.cgm[U(i)];
    const bool debajo = sp > -1 && m.P[U(i)] < sp - tolerancia * m.PAut;
    if (debajo && m.Parada(i)) continue;
    if (debajo) {
      obs.push_back(i);
    } else {
      cen.push_back(i);
    }
  }
  const int no = static_cast<int>(obs.size()), nc = static_cast<int>(cen.size());
  if (nc == 0) return r;
  // Residual deviations from the mean, their covariance by lag. The spread is taken as the same at
  // every power level: scaled by level, a reading at a steady plateau would be stretched to a
  // steep stretch of the curve beside it (tried: the estimate overshot on the real years).
  const int desde = std::min(obs.empty() ? t.a : *std::min_element(obs.begin(), obs.end()), t.a);
  const int hasta =
      std::max(obs.empty() ? t.b : *std::max_element(obs.begin(), obs.end()) + 1, t.b);
  std::vector<NReal> c_retardo(U(hasta - desde));
  for (int k = 0; k < hasta - desde; ++k) c_retardo[U(k)] = p.Covarianza(k);
  const auto cov = [&](int i, int j) { return c_retardo[U(std::abs(i - j))]; };
  const NReal mu = p.Media();
  std::vector<NReal> y(U(no));
  for (int k = 0; k < no; ++k) {
    const int i = obs[U(k)];
    // A gust or a partial stop would drag the whole period: readings are held within two spreads.
    const NReal lim = 2 * std::sqrt(p.Covarianza(0));
    y[U(k)] = std::clamp(m.P[U(i)] - ref[U(i)] - mu, -lim, lim);
  }
  // 2. The censored samples' normal prior given the exact readings: mean and covariance.
  std::vector<NReal> media(U(nc), 0.0), sigma(U(nc * nc));
  for (int a = 0; a < nc; ++a) {
    for (int b = 0; b < nc; ++b) sigma[U(a * nc + b)] = cov(cen[U(a)], cen[U(b)]);
  }
  if (no > 0) {
    std::vector<NReal> koo(U(no * no));
    for (int a = 0; a < no; ++a) {
      for (int b = 0; b < no; ++b) koo[U(a * no + b)] = cov(obs[U(a)], obs[U(b)]);
    }
    const std::vector<NReal> l = Cholesky(std::move(koo), no);
    const std::vector<NReal> alfa = ResolverCholesky(l, no, y);
    // W = K_OO^-1 K_OC, column by column.
    std::vector<std::vector<NReal>> koc(U(nc)), w(U(nc));
    for (int a = 0; a < nc; ++a) {
      std::vector<NReal>& c = koc[U(a)];
      c.resize(U(no));
      for (int k = 0; k < no; ++k) c[U(k)] = cov(obs[U(k)], cen[U(a)]);
      for (int k = 0; k < no; ++k) media[U(a)] += c[U(k)] * alfa[U(k)];
      w[U(a)] = ResolverCholesky(l, no, c);
    }
    for (int a = 0; a < nc; ++a) {
      for (int b = a; b < nc; ++b) {
        NReal s = 0;
        for (int k = 0; k < no; ++k) s += koc[U(a)][U(k)] * w[U(b)][U(k)];
        sigma[U(a * nc + b)] -= s;
        sigma[U(b * nc + a)] = sigma[U(a * nc + b)];
      }
    }
  }
  // 3. Its precision matrix, by which each sample's law given the others is read.
  std::vector<NReal> q(U(nc * nc));
  {
    const std::vector<NReal> l = Cholesky(std::move(sigma), nc);
    for (int b = 0; b < nc; ++b) {
      std::vector<NReal> e(U(nc), 0.0);
      e[U(b)] = 1;
      const std::vector<NReal> x = ResolverCholesky(l, nc, std::move(e));
      for (int a = 0; a < nc; ++a) q[U(a * nc + b)] = x[U(a)];
    }
  }
  // 4. Gibbs sweeps over the deviations z from the prior mean, each truncated at its reading;
  //    d = Q z is kept up to date so a sample's conditional law costs one row.
  std::vector<NReal> z(U(nc)), piso(U(nc)), d(U(nc), 0.0), suma(U(nc), 0.0);
  std::vector<char> sigue(U(nc));
  for (int a = 0; a < nc; ++a) {
    const int i = cen[U(a)];
    piso[U(a)] = m.P[U(i)] - ref[U(i)] - mu - media[U(a)];
    z[U(a)] = std::max(0.0, piso[U(a)]);
    sigue[U(a)] = SigueConsigna(m, i);
  }
  for (int a = 0; a < nc; ++a) {
    for (int b = 0; b < nc; ++b) d[U(a)] += q[U(a * nc + b)] * z[U(b)];
  }
  std::mt19937_64 g(std::uint64_t{0x5eed0000} + static_cast<std::uint64_t>(t.a));
  const auto uniforme = [&] { return (static_cast<NReal>(g() >> 11) + 0.5) * 0x1.0p-53; };
  const int barridos = std::max(o.barridos, 1);
  const int total = o.calentamiento + barridos;
  for (int it = 0; it < total; ++it) {
    const bool cuenta = it >= o.calentamiento;
    for (int a = 0; a < nc; ++a) {
      const NReal qaa = q[U(a * nc + a)];
      const NReal cm = z[U(a)] - d[U(a)] / qaa, s = 1 / std::sqrt(qaa);
      if (cuenta && sigue[U(a)]) {
        const int i = cen[U(a)];
        const NReal base = ref[U(i)] + mu + media[U(a)];
        const NReal P = m.P[U(i)];
        suma[U(a)] += MediaTruncadaConTope(base + cm, s, std::min(P, m.PAut), m.PAut) - P;
      }
      const NReal nuevo = MuestraNormalTruncada(cm, s, piso[U(a)], uniforme());
      const NReal delta = nuevo - z[U(a)];
      if (delta != 0) {
        for (int b = 0; b < nc; ++b) d[U(b)] += q[U(b * nc + a)] * delta;
        z[U(a)] = nuevo;
      }
    }
  }
  for (int a = 0; a < nc; ++a) {
    if (sigue[U(a)]) r[U(cen[U(a)] - t.a)] = std::max(0.0, suma[U(a)] / barridos);
  }
  return r;
}
