/*
 * Estimates the power a wind farm could not deliver while held under a set-point. MuestrasDeSeries
 * turns raw series into samples. PrepararReferencias builds the reference curves from them
 * (binned, sectored, locally corrected and a supplied combined one) and fits the error models each
 * reference needs: edge contraction, residual spread per level, noise and drift, and residual
 * covariance. TramosRestringidos finds the restricted periods. Each period's estimate comes from
 * edge-corrected references, a rolling measured/modelled ratio, a censored fit or a Gaussian
 * prediction, and only samples held at their set-point are turned into lost power. Apilar blends
 * the estimators' results.
 */
#include "uestimadores.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include "errores.h"
#include "ucalcrestriccionesoperativas.h"
#include "ucurvasaeros.h"
#include "ufiltrosmuestras.h"
#include "ugaussiana.h"
#include "uparques_modeloteorico.h"
#include "useriestemporales.h"

namespace {

constexpr NReal kNaN = std::numeric_limits<NReal>::quiet_NaN();

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Sector (1..ns) of a direction, sectors centred on 0, 360/ns, ...
int SectorDe(NReal dir, int ns) {
  const NReal ancho = 360.0 / ns;
  // Shifting by half a sector makes sector 1 span [-ancho/2, ancho/2). With ns = 4, 350° becomes
  // 35° and falls in sector 1, while 50° becomes 95° and falls in sector 2. fmod keeps the sign of
  // a negative direction, hence the correction below.
  NReal d = std::fmod(dir + ancho / 2, 360.0);
  if (d < 0) d += 360;
  const int s = static_cast<int>(d / ancho);
  return std::clamp(s, 0, ns - 1) + 1;
}

// Linear interpolation in points sorted by abscissa, held flat outside them.
NReal Interpolar(const std::vector<std::pair<NReal, NReal>>& p, NReal x) {
  if (p.empty()) return 0;
  if (x <= p.front().first) return p.front().second;
  if (x >= p.back().first) return p.back().second;
  // Here x lies strictly inside the range, so the first point beyond x exists and is not the first
  // point, and x1 <= x < x2 keeps the division off a zero span.
  const auto it = std::upper_bound(
      p.begin(), p.end(), x, [](NReal y, const std::pair<NReal, NReal>& q) { return y < q.first; });
  const auto& [x1, y1] = *(it - 1);
  const auto& [x2, y2] = *it;
  return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

// Share of the edges' residual at d samples inside a period: linear between the distances it was
// measured at, held flat outside them.
NReal ContraccionA(const std::array<NReal, 4>& k, int d) {
  const auto& D = kDistanciasContraccion;
  if (d <= D.front()) return k.front();
  for (std::size_t j = 0; j + 1 < D.size(); ++j) {
    // Between two measured distances the share blends linearly, so halfway between them it is the
    // mean of their two shares.
    if (d < D[j + 1]) {
      const NReal f = static_cast<NReal>(d - D[j]) / (D[j + 1] - D[j]);
      return (1 - f) * k[j] + f * k[j + 1];
    }
  }
  return k.back();
}

}  // namespace

bool TMuestrasParque::Parada(int i) const {
  // A sample is stopped only when it gave at most 1% of PAut although the normalised wind reached
  // 5. NaN power fails this first test.
  if (!(P[U(i)] <= 0.01 * PAut)) return false;
  // Below 4.6 m/s in air no denser than 1.5 kg/m3 the normalised speed stays under 4.996: the cube
  // root, which the loops over every sample would otherwise take for each calm one, is not needed.
  if (v[U(i)] < 4.6 && rho[U(i)] <= 1.5) return false;
  return VelocidadNormalizada(v[U(i)], rho[U(i)]) >= 5;
}

void TMuestrasParque::Dimensionar(int n) {
  const std::size_t k = U(std::max(n, 0));
  // Negative n gives empty columns. cgm then defaults to PAut, which TramosRestringidos reads as
  // unrestricted, and rho to the standard density, a normalisation factor of 1. Every sample
  // starts valid and unrestricted.
  for (std::vector<NReal>* x : {&v, &dir, &P, &rho, &cgm}) x->assign(k, 0.0);
  cgm.assign(k, PAut);
  rho.assign(k, DensidadEstandar);
  valida.assign(k, 1);
  restringida.assign(k, 0);
}

// Series 0 is speed, 1 direction, 2 power, 3 to 5 the inputs of DensidadAire, and 6 the set-point.
// Fewer than kSeriesRestricciones series throws.
TMuestrasParque MuestrasDeSeries(const TParque_ModeloTeorico& modelo, TSeriesDeDatos& series) {
  if (series.NSeries < kSeriesRestricciones) {
    throw Excepcion("La serie " + series.Archivo + " tiene menos de 8 series");
  }
  TMuestrasParque m;
  m.PAut = modelo.potencia_autorizada_mw;
  m.t0 = series.FechaInicio;
  m.dt = series.PeriodoDias;
  const int n = series.Series[0].n();
  m.Dimensionar(n);
  TFiltrosMuestras f;
  std::ostringstream nada;
  FiltrarMuestras(modelo,
                  {series.Series[0], series.Series[1], series.Series[2], series.Series[3],
                   series.Series[4], series.Series[5], series.Series[6], series.Series[7]},
                  f, false, nada);
  for (int k = 1; k <= n; ++k) {
    const std::size_t i = U(k - 1);
    m.v[i] = series.Series[0].elemento(k);
    m.dir[i] = series.Series[1].elemento(k);
    m.P[i] = series.Series[2].elemento(k);
    m.rho[i] = DensidadAire(series.Series[3].elemento(k), series.Series[4].elemento(k),
                            series.Series[5].elemento(k));
    m.cgm[i] = series.Series[6].elemento(k);
    // Filter flags are read at the series' 1-based position k, samples stored at k - 1. A sample
    // is valid unless it is a gap or fails coherence.
    m.valida[i] = !f.Filt_Huecos[U(k)] && !f.Filt_Coherencia[U(k)];
    m.restringida[i] = f.Filt_CGM[U(k)];
  }
  return m;
}

// Air twice as dense as standard multiplies v by the cube root of 2, about 1.26.
NReal VelocidadNormalizada(NReal v, NReal rho) { return v * std::cbrt(rho / DensidadEstandar); }

TCurvaBinada TCurvaBinada::Ajustar(const TMuestrasParque& m, const std::vector<char>& usar,
                                   int n_sectores, int min_muestras) {
  TCurvaBinada c;
  c.PAut_ = m.PAut;
  const int ns = std::max(n_sectores, 1);
  // Sums per [sector][bin]: count, speed, power; sector 0 all directions.
  struct TSuma {
    int n = 0;
    NReal v = 0, p = 0;
  };
  std::vector<std::vector<TSuma>> s(U(ns + 1));
  for (int i = 0; i < m.n(); ++i) {
    if (!m.Referencia(i) || !usar[U(i)]) continue;
    const NReal vn = VelocidadNormalizada(m.v[U(i)], m.rho[U(i)]);
    if (!(vn >= 0) || !std::isfinite(m.P[U(i)])) continue;
    // Bins are centred on multiples of AnchoBin. With a width of 0.5, 3.74 falls in bin 7 and 3.76
    // in bin 8.
    const int b = static_cast<int>(std::floor(vn / AnchoBin + 0.5));
    // Every sample adds to row 0. With more than one sector it also adds to its direction's row,
    // and -1 marks the absent second row.
    for (const int k : {0, ns > 1 ? SectorDe(m.dir[U(i)], ns) : -1}) {
      if (k < 0) continue;
      auto& fila = s[U(k)];
      if (U(b) >= fila.size()) fila.resize(U(b) + 1);
      TSuma& x = fila[U(b)];
      ++x.n;
      x.v += vn;
      x.p += m.P[U(i)];
    }
  }
  // A single sector gives one curve, otherwise row 0 plus ns rows. Bins are visited in increasing
  // order and each mean speed stays inside its bin, so points come out sorted, as Interpolar
  // needs. Bins below min_muestras are skipped and interpolated across.
  c.curvas_.assign(U(ns > 1 ? ns + 1 : 1), {});
  for (std::size_t k = 0; k < c.curvas_.size(); ++k) {
    for (std::size_t b = 0; b < s[k].size(); ++b) {
      const TSuma& x = s[k][b];
      if (x.n >= min_muestras) {
        c.curvas_[k].emplace_back(x.v / x.n, x.p / x.n);
      } else if (k > 0 && b < s[0].size() && s[0][b].n >= min_muestras) {
        // A thin sector bin borrows the all-direction one.
        c.curvas_[k].emplace_back(s[0][b].v / s[0][b].n, s[0][b].p / s[0][b].n);
      }
    }
  }
  return c;
}

NReal TCurvaBinada::Potencia(NReal v, NReal rho, NReal dir) const {
  const int ns = NSectores();
  // A positive NSectores picks the row of the direction's sector, otherwise row 0. The result is
  // kept within [0, PAut].
  const auto& p = curvas_[U(ns > 0 ? SectorDe(dir, ns) : 0)];
  return std::clamp(Interpolar(p, VelocidadNormalizada(v, rho)), 0.0, PAut_);
}

// Marks stretches where the binned curve expects at least 30% of PAut and the sample gave at least
// 15% of PAut less. With PAut = 50, an expected 20 against a measured 12 qualifies. A curve of
// another length marks nothing.
std::vector<char> MuestrasDerrateadas(const TMuestrasParque& m,
                                      const std::vector<NReal>& p_binada) {
  const int n = m.n();
  std::vector<char> d(U(n), 0);
  if (std::ssize(p_binada) != n) return d;
  const auto bajo = [&](int i) {
    const NReal x = p_binada[U(i)];
    return m.Referencia(i) && std::isfinite(x) && std::isfinite(m.P[U(i)]) && x >= 0.3 * m.PAut &&
           m.P[U(i)] <= x - 0.15 * m.PAut;
  };
  // An hour of 10-minute samples (or its share of the series' step).
  const int minimo = std::max(1, static_cast<int>(std::lround((1.0 / 24) / std::max(m.dt, 1e-9))));
  // With dt = 1/144 day, minimo = 6. Each low run is measured once, marked only if it reaches
  // minimo, and then skipped whole.
  for (int i = 0; i < n;) {
    if (!bajo(i)) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && bajo(j)) ++j;
    if (j - i >= minimo) std::fill(d.begin() + i, d.begin() + j, 1);
    i = j;
  }
  return d;
}

// Corrects the binned curve per sample by the residuals P - p_binada of reference samples in the
// same speed bin. peso acts like that much extra weight at zero residual, pulling thin
// neighbourhoods back to the binned curve. Samples without a binned value stay NaN, as do all
// samples for a curve of another length or a scale that is not positive.
std::vector<NReal> CurvaLocal(const TMuestrasParque& m, const std::vector<NReal>& p_binada,
                              NReal escala, NReal peso, NReal peso_derrateo) {
  const int n = m.n();
  std::vector<NReal> r(U(n), kNaN);
  if (std::ssize(p_binada) != n || !(escala > 0)) return r;
  // With peso_derrateo of 1 or more, derated samples weigh like any other, so they are not
  // searched for.
  const std::vector<char> derrateada =
      peso_derrateo < 1 ? MuestrasDerrateadas(m, p_binada) : std::vector<char>(U(n), 0);
  const auto bin_de = [&](int i) {
    const NReal vn = VelocidadNormalizada(m.v[U(i)], m.rho[U(i)]);
    return vn >= 0 ? static_cast<int>(std::floor(vn / TCurvaBinada::AnchoBin + 0.5)) : -1;
  };
  // Bin of each running free sample with a known curve; -1 for the others.
  std::vector<int> bin(U(n), -1);
  int nb = 0;
  for (int i = 0; i < n; ++i) {
    if (!m.Referencia(i) || !std::isfinite(p_binada[U(i)]) || !std::isfinite(m.P[U(i)])) continue;
    bin[U(i)] = bin_de(i);
    nb = std::max(nb, bin[U(i)] + 1);
  }
  // Weighted residual sums per bin of the samples strictly before (then after) each sample, each
  // weighed by exp(-distance / escala): one pass each way, a bin's sums brought up to date only
  // when it is read or written.
  const NReal decae = std::exp(-1 / escala);
  std::vector<NReal> suma(U(n), 0.0), peso_total(U(n), 0.0);
  // The forward pass gathers the samples before each one and the backward pass those after. A
  // sample reads the sums before adding itself, so its own residual never corrects it.
  for (const int paso : {+1, -1}) {
    // Sums of the samples outside derated stretches (s, c) and inside them (sd, cd).
    std::vector<NReal> s(U(nb), 0.0), c(U(nb), 0.0), sd(U(nb), 0.0), cd(U(nb), 0.0);
    std::vector<int> ultimo(U(nb), 0);
    const auto al_dia = [&](int b, int i) {
      const NReal f = std::pow(decae, std::abs(i - ultimo[U(b)]));
      s[U(b)] *= f;
      c[U(b)] *= f;
      sd[U(b)] *= f;
      cd[U(b)] *= f;
      ultimo[U(b)] = i;
    };
    for (int k = 0; k < n; ++k) {
      const int i = paso > 0 ? k : n - 1 - k;
      if (!std::isfinite(p_binada[U(i)])) continue;
      const int b = bin_de(i);
      if (b >= 0 && b < nb) {
        al_dia(b, i);
        // Inside a derated stretch the curve reads the stretch; beside it, the stretch counts
        // only by its damped weight.
        const NReal w = derrateada[U(i)] ? 1.0 : std::max(peso_derrateo, 0.0);
        suma[U(i)] += s[U(b)] + w * sd[U(b)];
        peso_total[U(i)] += c[U(b)] + w * cd[U(b)];
      }
      // The sample enters the sums of those after it.
      const int bi = bin[U(i)];
      // Only reference samples with finite power and a finite binned value got a bin, so only they
      // feed the sums.
      if (bi >= 0) {
        al_dia(bi, i);
        const NReal x = m.P[U(i)] - p_binada[U(i)];
        if (derrateada[U(i)]) {
          sd[U(bi)] += x;
          cd[U(bi)] += 1;
        } else {
          s[U(bi)] += x;
          c[U(bi)] += 1;
        }
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    const NReal x = p_binada[U(i)];
    if (!std::isfinite(x)) continue;
    // A binned value of 20 with residual sum -6 over weight 2 and peso 1 gives 20 - 6/3 = 18.
    r[U(i)] = std::clamp(x + suma[U(i)] / (peso_total[U(i)] + peso), 0.0, m.PAut);
  }
  return r;
}

// A period opens at a set-point above -1 and more than 0.5 below PAut. It closes, exclusive, at
// the first later set-point above PAut - 0.5, or at n. With PAut = 50 and set-points 50, 30, 30,
// -5, 30, 50 the period is [1, 5), because -5 neither opens nor closes one.
std::vector<TTramo> TramosRestringidos(const TMuestrasParque& m) {
  std::vector<TTramo> r;
  const NReal L = m.PAut - 0.5;
  int i = 0;
  const int n = m.n();
  while (i < n) {
    while (i < n && !(m.cgm[U(i)] > -1 && m.cgm[U(i)] < L)) ++i;
    if (i >= n) break;
    TTramo t{i, n};
    for (int k = i + 1; k < n; ++k) {
      if (m.cgm[U(k)] > -1 && m.cgm[U(k)] > L) {
        t.b = k;
        break;
      }
    }
    r.push_back(t);
    i = t.b + 1;
  }
  return r;
}

// Subtracts from the reference the residual ref - P of up to c.n free samples per side, searched
// within c.alcance steps, taken as the mean or the median.
std::vector<NReal> CorregirLocalmente(const TMuestrasParque& m, const std::vector<NReal>& ref,
                                      TTramo t, const TCorreccionLocal& c) {
  const auto libre = [&](int i) { return m.Referencia(i) && std::isfinite(ref[U(i)]); };
  // Mean (or median) residual of up to c.n free samples walking from `desde` by `paso`.
  const auto residuo = [&](int desde, int paso, bool& hay) {
    std::vector<NReal> r;
    for (int i = desde, d = 0; i >= 0 && i < m.n() && d < c.alcance && std::ssize(r) < c.n;
         i += paso, ++d) {
      if (!libre(i)) continue;
      r.push_back(ref[U(i)] - m.P[U(i)]);
    }
    hay = !r.empty();
    if (!hay) return 0.0;
    if (c.mediana) {
      std::sort(r.begin(), r.end());
      const std::size_t k = r.size() / 2;
      // An even count takes the mean of the middle pair, so 1, 2, 4, 9 gives 3.
      return r.size() % 2 ? r[k] : (r[k - 1] + r[k]) / 2;
    }
    NReal s = 0;
    for (const NReal x : r) s += x;
    return s / static_cast<NReal>(r.size());
  };
  bool hay_antes = false, hay_despues = false;
  const NReal r_antes = residuo(t.a - 1, -1, hay_antes);
  const NReal r_despues = residuo(t.b, +1, hay_despues);
  std::vector<NReal> est(U(t.b - t.a), kNaN);
  const int largo = t.b - t.a;
  for (int i = t.a; i < t.b; ++i) {
    // Weight of the side after the period: 0 at the last sample before it, 1 at the first after.
    const NReal w = static_cast<NReal>(i - t.a + 1) / (largo + 1);
    NReal corr = 0;
    // Both sides blend linearly, one side alone applies flat, and no side leaves the reference as
    // is. With largo = 3 the after-side weights are 1/4, 1/2 and 3/4.
    if (hay_antes && hay_despues) {
      corr = (1 - w) * r_antes + w * r_despues;
    } else if (hay_antes) {
      corr = r_antes;
    } else if (hay_despues) {
      corr = r_despues;
    }
    // Depth counts to the nearer edge, so for largo = 3 it is 1, 2, 1. Samples with a non-finite
    // reference stay NaN.
    corr *= ContraccionA(c.contraccion, std::min(i - t.a + 1, t.b - i));
    const NReal r = ref[U(i)];
    if (std::isfinite(r)) est[U(i - t.a)] = std::clamp(r - corr, 0.0, m.PAut);
  }
  return est;
}

// Gives the least-squares slope, clamped to [0, 1], of each usable residual P - ref on the mean
// residual of the n samples starting distancia away on each side, all of which must be usable.
NReal ContraccionBordes(const TMuestrasParque& m, const std::vector<NReal>& ref, int n,
                        int distancia) {
  if (std::ssize(ref) != m.n() || n < 1) return 1;
  // Each sample is read by 2n others: its flags and residual are worked out once.
  std::vector<char> util(U(m.n()));
  std::vector<NReal> res(U(m.n()));
  for (int i = 0; i < m.n(); ++i) {
    util[U(i)] = m.Referencia(i) && std::isfinite(ref[U(i)]) && std::isfinite(m.P[U(i)]);
    res[U(i)] = m.P[U(i)] - ref[U(i)];
  }
  const auto usable = [&](int i) { return i >= 0 && i < m.n() && util[U(i)] != 0; };
  const auto residuo = [&](int i) { return res[U(i)]; };
  NReal sx = 0, sy = 0, sxx = 0, sxy = 0;
  long long k = 0;
  for (int i = 0; i < m.n(); ++i) {
    if (!usable(i)) continue;
    NReal x = 0;
    bool ok = true;
    for (int j = 0; ok && j < n; ++j) {
      ok = usable(i - distancia - j) && usable(i + distancia + j);
      if (ok) x += residuo(i - distancia - j) + residuo(i + distancia + j);
    }
    if (!ok) continue;
    x /= 2 * n;
    const NReal y = residuo(i);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    ++k;
  }
  // Fewer than 30 points, or edge means with no spread, give the full share 1.
  if (k < 30) return 1;
  const NReal kk = static_cast<NReal>(k);
  // vx and the numerator are k times the variance of the edge means and k times their covariance
  // with the residual.
  const NReal vx = sxx - sx * sx / kk;
  if (!(vx > 0)) return 1;
  return std::clamp((sxy - sx * sy / kk) / vx, 0.0, 1.0);
}

// Scales p_sin by the measured/modelled ratio summed over the last kMuestrasVentana valid,
// unrestricted samples.
std::vector<NReal> EstimacionAjuste24h(const TMuestrasParque& m, const std::vector<NReal>& p_sin,
                                       TTramo t) {
  // The pass starts 4 hours before the period and warms its window up before that.
  const int margen = static_cast<int>(std::lround((1.0 / 6) / m.dt));
  const int k1 = std::max(t.a - margen, 0);
  // Walks back until kMuestrasVentana such samples lie before k1, or the series starts, so the
  // window is full where it can be.
  int i = k1 - 1;
  for (int c = 0; i >= 0 && c < kMuestrasVentana; --i) {
    if (m.valida[U(i)] && !m.restringida[U(i)]) ++c;
  }
  const int kini = i + 1;
  // The window is a ring with j as the next slot and lleno set once it wraps. Empty slots hold 0,
  // so summing every slot sums the filled ones.
  std::vector<NReal> medida(kMuestrasVentana, 0.0), modelada(kMuestrasVentana, 0.0);
  int j = 0;
  bool lleno = false;
  NReal ajuste = 1;
  std::vector<NReal> est(U(t.b - t.a), kNaN);
  for (i = kini; i < t.b; ++i) {
    // The ratio is taken before the sample enters, so each sample is scaled by earlier ones only.
    // An empty window, or a modelled sum of 1e-4 or less, gives 1.
    if (m.valida[U(i)]) {
      ajuste = 1;
      if (lleno || j > 0) {
        // Sums in slot order, modelled first, as the pass adds them.
        NReal sd = 0, sm = 0;
        for (const NReal x : modelada) sd += x;
        if (sd > 1e-4) {
          for (const NReal x : medida) sm += x;
          ajuste = sm / sd;
        }
      }
      // Restricted samples get estimates but never enter the window, since their power was held
      // down.
      if (!m.restringida[U(i)]) {
        medida[U(j)] = m.P[U(i)];
        modelada[U(j)] = p_sin[U(i)];
        j = (j + 1) % kMuestrasVentana;
        if (j == 0) lleno = true;
      }
    }
    if (i < t.a) continue;
    if (!m.valida[U(i)]) continue;
    NReal p_aj = ajuste * p_sin[U(i)];
    if (!(p_aj < m.PAut)) p_aj = m.PAut;
    est[U(i - t.a)] = p_aj;
  }
  return est;
}

// With PAut = 50 and set-point 30, tracking means P strictly between 28.5 and 31.5.
bool SigueConsigna(const TMuestrasParque& m, int i) {
  const NReal cgm = m.cgm[U(i)], P = m.P[U(i)], banda = 0.03 * m.PAut;
  return m.valida[U(i)] && cgm > -1 && cgm < m.PAut - 0.5 && cgm - banda < P && P < cgm + banda;
}

// Lost power is est - P at tracking samples, never negative, and 0 elsewhere. A missing estimate
// is NaN only where the farm tracked, since elsewhere nothing was lost. Estimates are capped at
// PAut, and simple rounds the difference to float precision.
std::vector<NReal> PotenciaNoSuministrada(const TMuestrasParque& m, const std::vector<NReal>& est,
                                          TTramo t, bool simple) {
  std::vector<NReal> r(U(t.b - t.a), 0.0);
  for (int i = t.a; i < t.b; ++i) {
    NReal e = est[U(i - t.a)];
    if (std::isnan(e)) {
      r[U(i - t.a)] = SigueConsigna(m, i) ? kNaN : 0.0;
      continue;
    }
    if (!SigueConsigna(m, i)) continue;
    if (!(e < m.PAut)) e = m.PAut;
    NReal x = e - m.P[U(i)];
    if (simple) x = static_cast<NReal>(static_cast<float>(x));
    r[U(i - t.a)] = x > 0 ? x : 0.0;
  }
  return r;
}

// Residuals P - ref are kept per tenth of PAut for PerdidaEsperada. With distancia > 0 each loses
// contraccion times the mean of its two edge means, and samples lacking full edges are dropped.
TDispersion TDispersion::Ajustar(const TMuestrasParque& m, const std::vector<NReal>& ref, int n,
                                 int distancia, int max_por_nivel, NReal contraccion) {
  TDispersion d;
  d.PAut_ = m.PAut;
  if (ref.empty()) return d;
  const auto usable = [&](int i) {
    return i >= 0 && i < m.n() && m.Referencia(i) && std::isfinite(ref[U(i)]) &&
           std::isfinite(m.P[U(i)]);
  };
  // Mean residual of the n samples from `desde` walking by `paso`, all of them usable.
  const auto media = [&](int desde, int paso, NReal& r) {
    NReal s = 0;
    for (int k = 0, i = desde; k < n; ++k, i += paso) {
      if (!usable(i)) return false;
      s += m.P[U(i)] - ref[U(i)];
    }
    r = s / n;
    return true;
  };
  std::vector<std::vector<NReal>> todos(10);
  for (int i = 0; i < m.n(); ++i) {
    if (!usable(i)) continue;
    const NReal x = ref[U(i)];
    NReal e = m.P[U(i)] - x;
    if (distancia > 0) {
      NReal antes = 0, despues = 0;
      if (!media(i - distancia, -1, antes) || !media(i + distancia, +1, despues)) continue;
      e -= contraccion * (antes + despues) / 2;
    }
    // A reference at 0.37 PAut goes to level 3, and PAut itself to level 9.
    const int k = std::clamp(static_cast<int>(x / m.PAut * 10), 0, 9);
    todos[U(k)].push_back(e);
  }
  d.niveles_.resize(10);
  for (std::size_t k = 0; k < 10; ++k) {
    const std::size_t total = todos[k].size();
    // A whole-number stride keeps under twice max_por_nivel, so 1234 errors with a cap of 500 give
    // stride 2 and 617 kept. Sorting allows the binary search in PerdidaEsperada.
    const std::size_t paso = std::max<std::size_t>(1, total / U(std::max(max_por_nivel, 1)));
    for (std::size_t j = 0; j < total; j += paso) d.niveles_[k].push_back(todos[k][j]);
    std::sort(d.niveles_[k].begin(), d.niveles_[k].end());
  }
  return d;
}

// Averages min(x + e, PAut) - P over the level's errors e with x + e >= piso, which are the true
// powers compatible with holding at the set-point. Without levels, or with no error reaching the
// floor, it falls back to the direct loss.
NReal TDispersion::PerdidaEsperada(NReal x, NReal piso, NReal P) const {
  const NReal directa = std::max(0.0, std::min(x, PAut_) - P);
  if (niveles_.empty()) return directa;
  const auto& e = niveles_[U(std::clamp(static_cast<int>(x / PAut_ * 10), 0, 9))];
  // Errors are sorted: those from the first reaching the floor on.
  const auto desde = std::lower_bound(e.begin(), e.end(), piso - x);
  if (desde == e.end()) return directa;
  NReal s = 0;
  for (auto it = desde; it != e.end(); ++it) s += std::min(x + *it, PAut_) - P;
  return std::max(0.0, s / static_cast<NReal>(e.end() - desde));
}

// Only tracking samples no more than tolerancia × PAut below their set-point count. Lower ones ran
// below it and get 0. Missing estimates are NaN.
std::vector<NReal> PotenciaNoSuministradaEsperada(const TMuestrasParque& m,
                                                  const std::vector<NReal>& est, TTramo t,
                                                  const TDispersion& d, NReal tolerancia) {
  std::vector<NReal> r(U(t.b - t.a), 0.0);
  for (int i = t.a; i < t.b; ++i) {
    if (!SigueConsigna(m, i)) continue;
    const NReal e = est[U(i - t.a)];
    if (std::isnan(e)) {
      r[U(i - t.a)] = kNaN;
      continue;
    }
    const NReal P = m.P[U(i)], sp = m.cgm[U(i)];
    if (P < sp - tolerancia * m.PAut) continue;
    r[U(i - t.a)] = d.PerdidaEsperada(e, sp, P);
  }
  return r;
}

std::size_t TRuido::Nivel(NReal x) const {
  return U(std::clamp(static_cast<int>(x / PAut_ * 10), 0, 9));
}

// Splits each level's residual variation into sample noise sigma and shared drift tau. Half the
// mean square of successive residual differences estimates sigma², since slow drift cancels
// between neighbours. The mean square after removing contracted edge means estimates sigma² +
// tau². The noise sums take every adjacent usable pair, the drift sums only those with full edges.
TRuido TRuido::Ajustar(const TMuestrasParque& m, const std::vector<NReal>& ref, int n,
                       int distancia, NReal contraccion) {
  TRuido r;
  if (ref.empty() || !(m.PAut > 0)) return r;
  r.PAut_ = m.PAut;
  const auto usable = [&](int i) {
    return i >= 0 && i < m.n() && m.Referencia(i) && std::isfinite(ref[U(i)]) &&
           std::isfinite(m.P[U(i)]);
  };
  const auto residuo = [&](int i) { return m.P[U(i)] - ref[U(i)]; };
  std::array<NReal, 10> s2{}, d2{};
  std::array<int, 10> ns{}, nd{};
  for (int i = 1; i < m.n(); ++i) {
    if (!usable(i) || !usable(i - 1)) continue;
    const std::size_t k = r.Nivel(ref[U(i)]);
    const NReal d = residuo(i) - residuo(i - 1);
    s2[k] += d * d / 2;
    ++ns[k];
    NReal antes = 0, despues = 0;
    bool ok = true;
    for (int j = 0; ok && j < n; ++j) {
      ok = usable(i - distancia - j) && usable(i + distancia + j);
      if (ok) {
        antes += residuo(i - distancia - j);
        despues += residuo(i + distancia + j);
      }
    }
    if (!ok) continue;
    const NReal e = residuo(i) - contraccion * (antes + despues) / (2 * n);
    d2[k] += e * e;
    ++nd[k];
  }
  for (std::size_t k = 0; k < 10; ++k) {
    // A level without samples borrows a small share of PAut so that no reading is certain.
    const NReal sigma2 = ns[k] > 0 ? s2[k] / ns[k] : std::pow(0.02 * m.PAut, 2);
    // Without edge evidence the total is twice the noise, so tau equals sigma.
    const NReal total2 = nd[k] > 0 ? d2[k] / nd[k] : 2 * sigma2;
    // sigma is floored at 0.2% of PAut (0.1 for PAut = 50) and tau² at 5% of sigma², so neither
    // collapses to zero.
    r.sigma_[k] = std::sqrt(std::max(sigma2, std::pow(0.002 * m.PAut, 2)));
    r.tau_[k] = std::sqrt(std::max(total2 - sigma2, 0.05 * sigma2));
  }
  return r;
}

namespace {

constexpr NReal kRaiz2Pi = 2.5066282746310002;

// log(1 - Phi(z)), kept finite far in the tail.
NReal LogCola(NReal z) {
  // The floor keeps log finite where 1 - Phi rounds to 0.
  if (z < 5) return std::log(std::max(1 - Phi(z), 1e-300));
  // Mills ratio for large z.
  return -0.5 * z * z - std::log(z * kRaiz2Pi);
}

}  // namespace

// Held samples show only that available power reached the set-point, while samples clearly below
// it show the power exactly. One shift b of the estimate over the period is fitted to both under a
// normal prior. Loss is then the mean above the set-point minus P at held samples, and exact
// readings keep 0.
std::vector<NReal> PotenciaNoSuministradaCensurada(const TMuestrasParque& m,
                                                   const std::vector<NReal>& est, TTramo t,
                                                   const TRuido& ruido, NReal tolerancia) {
  std::vector<NReal> r(U(t.b - t.a), 0.0);
  // Without a noise model the loss is NaN at every tracking sample.
  if (ruido.Vacio()) {
    for (int i = t.a; i < t.b; ++i) {
      if (SigueConsigna(m, i)) r[U(i - t.a)] = kNaN;
    }
    return r;
  }
  // Readings of the period: exact where the farm ran below its set-point, censored at it.
  struct TLectura {
    int i;
    bool censurada;
  };
  std::vector<TLectura> lecturas;
  NReal tau2 = 0;
  int nt = 0;
  for (int i = t.a; i < t.b; ++i) {
    const NReal e = est[U(i - t.a)];
    // Usable samples that give neither kind of reading still count toward tau2, the mean drift
    // variance.
    if (!std::isfinite(e) || !m.valida[U(i)] || m.Parada(i)) continue;
    tau2 += std::pow(ruido.Deriva(e), 2);
    ++nt;
    const NReal sp = m.cgm[U(i)], P = m.P[U(i)];
    if (SigueConsigna(m, i) && !(P < sp - tolerancia * m.PAut)) {
      lecturas.push_back({i, true});
    } else if (sp > -1 && P < sp - tolerancia * m.PAut) {
      lecturas.push_back({i, false});
    }
  }
  if (nt > 0) tau2 /= nt;
  // Log-likelihood of a shift b: concave, so a golden-section search finds its maximum.
  const auto verosimilitud = [&](NReal b) {
    // The prior pulls b toward 0, so with tau2 = 4 a shift of 2 costs 0.5.
    NReal l = tau2 > 0 ? -0.5 * b * b / tau2 : 0;
    for (const TLectura& x : lecturas) {
      const NReal mu = est[U(x.i - t.a)] + b;
      const NReal s = ruido.Muestra(est[U(x.i - t.a)]);
      if (x.censurada) {
        l += LogCola((m.cgm[U(x.i)] - mu) / s);
      } else {
        const NReal z = (m.P[U(x.i)] - mu) / s;
        l += -0.5 * z * z;
      }
    }
    return l;
  };
  // The search spans ±PAut/2, and 60 golden steps shrink the bracket by 0.618^60, about 3e-13.
  NReal lo = -0.5 * m.PAut, hi = 0.5 * m.PAut;
  const NReal g = 0.6180339887498949;
  NReal x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
  NReal f1 = verosimilitud(x1), f2 = verosimilitud(x2);
  for (int it = 0; it < 60; ++it) {
    // When f1 < f2 the maximum lies right of x1, so the left end moves up and x2 becomes x1. The
    // other case mirrors this, and each step evaluates once.
    if (f1 < f2) {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + g * (hi - lo);
      f2 = verosimilitud(x2);
    } else {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - g * (hi - lo);
      f1 = verosimilitud(x1);
    }
  }
  const NReal b = (lo + hi) / 2;
  for (const TLectura& x : lecturas) {
    if (!x.censurada) continue;
    const NReal mu = est[U(x.i - t.a)] + b;
    const NReal s = ruido.Muestra(est[U(x.i - t.a)]);
    const NReal sp = m.cgm[U(x.i)];
    // Mean of the normal above the set-point.
    const NReal z = (sp - mu) / s;
    const NReal cola = 1 - Phi(z);
    // This is the inverse Mills ratio, so mu at the set-point gives mu + 0.80 s. A vanishing tail
    // falls back to the set-point.
    NReal media = cola > 1e-12 ? mu + s * phi(z) / cola : sp;
    media = std::clamp(media, sp, m.PAut);
    r[U(x.i - t.a)] = std::max(0.0, media - m.P[U(x.i)]);
  }
  return r;
}

// Fits residual covariance by lag as C(0) plus a1 rho1^d + a2 rho2^d for lags 1..retardos, and a
// variance factor per level. Fewer than two usable samples, or a C(0) that is not positive, stop
// early with unit factors.
TPersistencia TPersistencia::Ajustar(const TMuestrasParque& m, const std::vector<NReal>& ref,
                                     int retardos) {
  TPersistencia p;
  p.PAut_ = m.PAut;
  p.factor_.fill(1);
  if (ref.empty() || !(m.PAut > 0)) return p;
  const int n = m.n();
  std::vector<char> usable(U(n), 0);
  std::vector<NReal> r(U(n), 0.0);
  NReal suma = 0;
  int cuenta = 0;
  for (int i = 0; i < n; ++i) {
    if (!m.Referencia(i) || !std::isfinite(ref[U(i)]) || !std::isfinite(m.P[U(i)])) continue;
    usable[U(i)] = 1;
    r[U(i)] = m.P[U(i)] - ref[U(i)];
    suma += r[U(i)];
    ++cuenta;
  }
  if (cuenta < 2) return p;
  p.media_ = suma / cuenta;
  const int L = std::max(retardos, 1);
  std::vector<NReal> c(U(L + 1), 0.0);
  std::vector<int> nc(U(L + 1), 0);
  std::array<NReal, 10> v{};
  std::array<int, 10> nv{};
  for (int i = 0; i < n; ++i) {
    if (!usable[U(i)]) continue;
    const NReal x = r[U(i)] - p.media_;
    const auto k = U(std::clamp(static_cast<int>(ref[U(i)] / m.PAut * 10), 0, 9));
    v[k] += x * x;
    ++nv[k];
    for (int d = 0; d <= L && i + d < n; ++d) {
      if (!usable[U(i + d)]) continue;
      c[U(d)] += x * (r[U(i + d)] - p.media_);
      ++nc[U(d)];
    }
  }
  for (int d = 0; d <= L; ++d) c[U(d)] = nc[U(d)] > 0 ? c[U(d)] / nc[U(d)] : 0;
  p.c0_ = c[0];
  if (!(p.c0_ > 0)) return p;
  // a1 rho1^k + a2 rho2^k (a fast and a slow drift) by least squares over a grid of both rates,
  // closed form in the weights for each pair; weights kept non-negative and their sum below C(0)
  // so that some of every reading is noise and the covariance stays positive definite.
  constexpr int kMallas = 48;
  std::vector<std::vector<NReal>> potencias(kMallas + 1, std::vector<NReal>(U(L + 1), 1.0));
  std::vector<NReal> tasas(kMallas + 1);
  for (int g = 0; g <= kMallas; ++g) {
    // Rates run from 0.3 at g = 0 to 0.9995 at g = 48, with 1 - rate spaced geometrically, so slow
    // decays get as many points as fast ones.
    tasas[U(g)] = 1 - 0.7 * std::pow(0.0005 / 0.7, g / static_cast<NReal>(kMallas));
    for (int d = 1; d <= L; ++d) potencias[U(g)][U(d)] = potencias[U(g)][U(d - 1)] * tasas[U(g)];
  }
  NReal mejor = std::numeric_limits<NReal>::infinity();
  const auto error = [&](NReal a1, const std::vector<NReal>& x1, NReal a2,
                         const std::vector<NReal>& x2) {
    NReal e = 0;
    for (int d = 1; d <= L; ++d) {
      if (nc[U(d)] == 0) continue;
      const NReal y = c[U(d)] - a1 * x1[U(d)] - a2 * x2[U(d)];
      e += y * y;
    }
    return e;
  };
  for (int g1 = 0; g1 <= kMallas; ++g1) {
    // g2 >= g1 makes rho1 <= rho2, so the first term is always the faster decay. Equal rates skip
    // straight to the single-rate fallback.
    for (int g2 = g1; g2 <= kMallas; ++g2) {
      const auto& x1 = potencias[U(g1)];
      const auto& x2 = potencias[U(g2)];
      NReal s11 = 0, s12 = 0, s22 = 0, s1y = 0, s2y = 0;
      for (int d = 1; d <= L; ++d) {
        if (nc[U(d)] == 0) continue;
        s11 += x1[U(d)] * x1[U(d)];
        s12 += x1[U(d)] * x2[U(d)];
        s22 += x2[U(d)] * x2[U(d)];
        s1y += x1[U(d)] * c[U(d)];
        s2y += x2[U(d)] * c[U(d)];
      }
      const NReal det = s11 * s22 - s12 * s12;
      NReal a1 = 0, a2 = 0;
      if (g1 != g2 && det > 1e-12 * s11 * s22) {
        a1 = (s1y * s22 - s2y * s12) / det;
        a2 = (s2y * s11 - s1y * s12) / det;
      }
      // Off the feasible set: the best with one rate alone.
      if (!(a1 >= 0 && a2 >= 0)) {
        const NReal b1 = s11 > 0 ? std::max(s1y / s11, 0.0) : 0;
        const NReal b2 = s22 > 0 ? std::max(s2y / s22, 0.0) : 0;
        // Each single-rate weight is its least-squares value clipped at 0, and the smaller error
        // wins.
        const bool uno = error(b1, x1, 0, x2) <= error(0, x1, b2, x2);
        a1 = uno ? b1 : 0;
        a2 = uno ? 0 : b2;
      }
      const NReal tope = 0.98 * p.c0_;
      if (a1 + a2 > tope) {
        const NReal f = tope / (a1 + a2);
        a1 *= f;
        a2 *= f;
      }
      const NReal e = error(a1, x1, a2, x2);
      if (e < mejor) {
        mejor = e;
        p.a_ = a1;
        p.rho_ = tasas[U(g1)];
        p.a2_ = a2;
        p.rho2_ = tasas[U(g2)];
      }
    }
  }
  for (std::size_t k = 0; k < 10; ++k) {
    // Factors need 30 samples, otherwise they stay 1. A factor of 2 means the level varies twice
    // as much as C(0).
    if (nv[k] >= 30) p.factor_[k] = v[k] / nv[k] / p.c0_;
  }
  return p;
}

TPersistencia TPersistencia::De(NReal PAut, NReal media, NReal c0, NReal a1, NReal rho1, NReal a2,
                                NReal rho2) {
  TPersistencia p;
  p.PAut_ = PAut;
  p.media_ = media;
  p.c0_ = c0;
  p.a_ = a1;
  p.rho_ = rho1;
  p.a2_ = a2;
  p.rho2_ = rho2;
  p.factor_.fill(1);
  return p;
}

NReal TPersistencia::FactorNivel(NReal x) const {
  if (!(PAut_ > 0) || !std::isfinite(x)) return 1;
  return factor_[U(std::clamp(static_cast<int>(x / PAut_ * 10), 0, 9))];
}

// Kriges the residual from up to n free samples per side within alcance, centred on the model
// mean. Each sample gets mean + c·K⁻¹y and variance C(0) - c·K⁻¹c, scaled by the level factor, and
// power becomes ref plus that residual within [0, PAut].
TPrediccionLocal PredecirLocalmente(const TMuestrasParque& m, const std::vector<NReal>& ref,
                                    TTramo t, const TPersistencia& p, int n, int alcance) {
  const int largo = t.b - t.a;
  TPrediccionLocal r;
  r.potencia.assign(U(largo), kNaN);
  r.varianza.assign(U(largo), kNaN);
  if (ref.empty()) return r;
  const auto libre = [&](int i) {
    return m.Referencia(i) && std::isfinite(ref[U(i)]) && std::isfinite(m.P[U(i)]);
  };
  std::vector<int> obs;
  for (int i = t.a - 1, d = 0; i >= 0 && d < alcance && std::ssize(obs) < n; --i, ++d) {
    if (libre(i)) obs.push_back(i);
  }
  const int antes = static_cast<int>(obs.size());
  for (int i = t.b, d = 0; i < m.n() && d < alcance && std::ssize(obs) - antes < n; ++i, ++d) {
    if (libre(i)) obs.push_back(i);
  }
  const int k = static_cast<int>(obs.size());
  std::vector<NReal> l, alfa;
  if (k > 0 && !p.Vacia()) {
    std::vector<NReal> kk(U(k * k));
    std::vector<NReal> y(U(k));
    for (int i = 0; i < k; ++i) {
      const int o = obs[U(i)];
      y[U(i)] = m.P[U(o)] - ref[U(o)] - p.Media();
      // A gust or a partial stop beside the period would drag the whole prediction: readings are
      // held within two spreads of their level.
      const NReal lim = 2 * std::sqrt(p.Covarianza(0) * p.FactorNivel(ref[U(o)]));
      y[U(i)] = std::clamp(y[U(i)], -lim, lim);
      for (int j = 0; j < k; ++j) kk[U(i * k + j)] = p.Covarianza(obs[U(i)] - obs[U(j)]);
    }
    // K is factored once, and alfa and every later solve for c reuse the factor.
    l = Cholesky(std::move(kk), k);
    alfa = ResolverCholesky(l, k, y);
  }
  for (int i = t.a; i < t.b; ++i) {
    const NReal x = ref[U(i)];
    if (!std::isfinite(x)) continue;
    // With no observations the prediction is the mean with variance C(0), or 0 for an empty model.
    NReal res = p.Media(), var = p.Vacia() ? 0 : p.Covarianza(0);
    if (!l.empty()) {
      std::vector<NReal> c(U(k));
      for (int j = 0; j < k; ++j) c[U(j)] = p.Covarianza(i - obs[U(j)]);
      const std::vector<NReal> w = ResolverCholesky(l, k, c);
      for (int j = 0; j < k; ++j) {
        res += c[U(j)] * alfa[U(j)];
        var -= w[U(j)] * c[U(j)];
      }
    }
    r.potencia[U(i - t.a)] = std::clamp(x + res, 0.0, m.PAut);
    r.varianza[U(i - t.a)] = std::max(var, 0.0) * p.FactorNivel(x);
  }
  return r;
}

// Loss is the expected min(X, PAut) for X normal with the predicted mean and variance, given X
// above the set-point, minus P. It applies only at tracking samples within tolerance.
std::vector<NReal> PotenciaNoSuministradaPrediccion(const TMuestrasParque& m,
                                                    const TPrediccionLocal& pred, TTramo t,
                                                    NReal tolerancia) {
  std::vector<NReal> r(U(t.b - t.a), 0.0);
  for (int i = t.a; i < t.b; ++i) {
    if (!SigueConsigna(m, i)) continue;
    const NReal mu = pred.potencia[U(i - t.a)];
    if (std::isnan(mu)) {
      r[U(i - t.a)] = kNaN;
      continue;
    }
    const NReal P = m.P[U(i)], sp = m.cgm[U(i)];
    if (P < sp - tolerancia * m.PAut) continue;
    const NReal s = std::sqrt(pred.varianza[U(i - t.a)]);
    // With no spread the prediction stands, but never below the set-point.
    NReal media = std::max(mu, sp);
    if (s > 1e-9 * m.PAut) {
      // Mean of min(X, PAut) for X normal above the set-point.
      const NReal a = (sp - mu) / s, b = (m.PAut - mu) / s;
      const NReal cola = 1 - Phi(a);
      if (cola > 1e-12) {
        const NReal Fb = Phi(b);
        // The mass above PAut counts at PAut. With mu at the set-point and PAut far above, this
        // gives mu + 0.80 s.
        media = (mu * (Fb - Phi(a)) + s * (phi(a) - phi(b)) + m.PAut * (1 - Fb)) / cola;
      } else {
        media = sp;
      }
    }
    media = std::clamp(media, sp, m.PAut);
    r[U(i - t.a)] = std::max(0.0, media - P);
  }
  return r;
}

// Binned curves leave invalid samples NaN. Each reference then gets the models its
// kReferenciasEstimador flags ask for.
TReferencias PrepararReferencias(const TMuestrasParque& m, std::vector<NReal> combinado,
                                 int n_sectores, const TCorreccionLocal& c) {
  TReferencias r;
  r[kReferenciaCombinado].potencia = std::move(combinado);
  const std::vector<char> todas(U(m.n()), 1);
  r.binada = TCurvaBinada::Ajustar(m, todas, 1);
  r.sectores = TCurvaBinada::Ajustar(m, todas, n_sectores);
  std::vector<NReal>& p_binada = r[kReferenciaBinada].potencia;
  std::vector<NReal>& p_sectores = r[kReferenciaSectores].potencia;
  p_binada.assign(U(m.n()), kNaN);
  p_sectores.assign(U(m.n()), kNaN);
  for (int i = 0; i < m.n(); ++i) {
    if (!m.valida[U(i)]) continue;
    p_binada[U(i)] = r.binada.Potencia(m.v[U(i)], m.rho[U(i)], m.dir[U(i)]);
    p_sectores[U(i)] = r.sectores.Potencia(m.v[U(i)], m.rho[U(i)], m.dir[U(i)]);
  }
  r[kReferenciaLocal].potencia =
      CurvaLocal(m, p_binada, c.escala_local, c.peso_local, c.peso_derrateo_local);
  for (int j = 0; j < kNumReferencias; ++j) {
    TPiezasReferencia& x = r[j];
    const unsigned piezas = kReferenciasEstimador[j].piezas;
    // How far the reference's edges hold at each depth inside a period; the spreads are those of
    // the corrections that apply that share.
    if ((piezas & kPiezaContraccion) != 0) {
      for (std::size_t k = 0; k < kDistanciasContraccion.size(); ++k) {
        x.contraccion[k] = ContraccionBordes(m, x.potencia, c.n, kDistanciasContraccion[k]);
      }
    }
    // Contraction is fitted first because dispersion and noise remove the edge share at the third
    // distance, contraccion[2].
    if ((piezas & kPiezaDispersion) != 0) {
      x.dispersion = TDispersion::Ajustar(m, x.potencia, c.n, c.distancia, 500, x.contraccion[2]);
    }
    if ((piezas & kPiezaRuido) != 0) {
      x.ruido = TRuido::Ajustar(m, x.potencia, c.n, c.distancia, x.contraccion[2]);
    }
    if ((piezas & kPiezaPersistencia) != 0) {
      x.persistencia = TPersistencia::Ajustar(m, x.potencia, 2 * c.alcance);
    }
  }
  return r;
}

// Bounds period energy with edge powers: their lowest, their highest and each side's median. A
// missing side takes the other side's median. No edge sample returns r as built.
TRangoBordes EnergiaRangoBordes(const TMuestrasParque& m, TTramo t, int n, int alcance,
                                NReal tolerancia) {
  NReal lo = std::numeric_limits<NReal>::infinity(), hi = -lo;
  std::array<std::vector<NReal>, 2> lados;
  for (const int paso : {-1, +1}) {
    std::vector<NReal>& x = lados[paso < 0 ? 0 : 1];
    for (int i = paso < 0 ? t.a - 1 : t.b, d = 0;
         i >= 0 && i < m.n() && d < alcance && std::ssize(x) < n; i += paso, ++d) {
      if (!m.Referencia(i) || !std::isfinite(m.P[U(i)])) continue;
      lo = std::min(lo, m.P[U(i)]);
      hi = std::max(hi, m.P[U(i)]);
      x.push_back(m.P[U(i)]);
    }
  }
  TRangoBordes r;
  if (!(lo <= hi)) return r;
  const auto mediana = [](std::vector<NReal> x) {
    std::sort(x.begin(), x.end());
    const std::size_t k = x.size() / 2;
    return x.size() % 2 ? x[k] : (x[k - 1] + x[k]) / 2;
  };
  const NReal antes = lados[0].empty() ? mediana(lados[1]) : mediana(lados[0]);
  const NReal despues = lados[1].empty() ? antes : mediana(lados[1]);
  for (int i = t.a; i < t.b; ++i) {
    if (!RetenidaEnConsigna(m, i, tolerancia)) continue;
    const auto perdida = [&](NReal x) {
      // Dividing by 6 counts each sample as a sixth of an hour.
      return std::max(0.0, std::min(x, m.PAut) - m.P[U(i)]) / 6;
    };
    r.bajo += perdida(lo);
    r.alto += perdida(hi);
    r.antes += perdida(antes);
    r.despues += perdida(despues);
  }
  return r;
}

// With PAut = 50 and tolerancia 0.01, a set-point of 30 holds power down to 29.5.
bool RetenidaEnConsigna(const TMuestrasParque& m, int i, NReal tolerancia) {
  return SigueConsigna(m, i) && m.P[U(i)] >= m.cgm[U(i)] - tolerancia * m.PAut;
}

// Weights are used as given, without normalising. Non-positive weights are skipped. A weighted
// non-finite value makes the sample take the adjusted estimator's value. Samples that are not held
// get 0.
std::vector<NReal> Apilar(const TMuestrasParque& m, const std::vector<std::vector<NReal>>& p,
                          TTramo t, const std::vector<NReal>& pesos, NReal tolerancia) {
  const std::vector<NReal>& ajustado = p[U(kEstimadorConjuntoAjustado)];
  if (pesos.empty()) return ajustado;
  std::vector<NReal> r(U(t.b - t.a), 0.0);
  for (int i = t.a; i < t.b; ++i) {
    if (!RetenidaEnConsigna(m, i, tolerancia)) continue;
    NReal suma = 0;
    bool completa = true;
    for (std::size_t e = 0; e < pesos.size() && e < p.size(); ++e) {
      if (!(pesos[e] > 0)) continue;
      const NReal x = p[e][U(i - t.a)];
      if (!std::isfinite(x)) {
        completa = false;
        break;
      }
      suma += pesos[e] * x;
    }
    r[U(i - t.a)] = completa ? suma : ajustado[U(i - t.a)];
  }
  return r;
}
