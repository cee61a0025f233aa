/*
 * Runs a trial of the restriction estimators on a farm's own free samples. It places synthetic
 * set-point periods, either uniformly or like the farm's real restrictions, and clips the measured
 * power to them with Recortar. It then builds the references and per-sample estimates over the
 * clipped copy and scores each estimator against the power the clipping took away. Periods are
 * sorted by start and period k belongs to fold k % pliegues, so the adjusted ensemble's ratio, the
 * stacked weights and the P10/P50/P90 bands of each period all come from the other folds. The file
 * also writes a clipped copy of the input series.
 */
#include "ubacktest.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <tuple>
#include <utility>

#include "archivoatomico.h"
#include "errores.h"
#include "numtext.h"
#include "uapilado.h"
#include "ubloquestexto.h"
#include "ucalcrestriccionesoperativas.h"
#include "useriestemporales.h"

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Uniform draws from the raw 64-bit engine, so a seed gives the same periods with any standard
// library (the library's distributions are not portable).
class TSorteo {
 public:
  explicit TSorteo(std::uint64_t semilla) : g_(semilla) {}
  // The top 53 bits of the engine output times 2^-53 give a value in [0, 1) that never reaches 1,
  // and the same seed gives the same value on any platform.
  NReal Uniforme() { return static_cast<NReal>(g_() >> 11) * 0x1.0p-53; }
  int Entero(int lo, int hi) {
    // Draws an integer in [lo, hi] inclusive. For lo = 6 and hi = 72 the span is 67, so the floor
    // of u*67 lies in 0..66 and the result in 6..72; the min keeps rounding of u near 1 from
    // giving hi + 1.
    return lo + std::min(static_cast<int>(Uniforme() * (hi - lo + 1)), hi - lo);
  }

 private:
  std::mt19937_64 g_;
};

// NaN and infinite samples add nothing, and an empty vector gives 0.
NReal SumaFinita(const std::vector<NReal>& x) {
  NReal s = 0;
  for (const NReal y : x) {
    if (std::isfinite(y)) s += y;
  }
  return s;
}

// Returns false for an empty vector, so a zero-length period never marks an estimator as missing.
bool TodoNaN(const std::vector<NReal>& x) {
  return !x.empty() && std::all_of(x.begin(), x.end(), [](NReal y) { return std::isnan(y); });
}

}  // namespace

std::vector<TPeriodoSintetico> ColocarPeriodos(const TMuestrasParque& m,
                                               const TOpcionesBacktest& o) {
  // Rejects bad lengths before anything is drawn.
  if (o.largo_min < 1 || o.largo_max < o.largo_min) {
    throw Excepcion("Largos de periodo no válidos: " + IntATexto(o.largo_min) + " a " +
                    IntATexto(o.largo_max) + " muestras");
  }
  // The negated comparisons also reject NaN bounds.
  if (!(o.consigna_min > 0) || !(o.consigna_max >= o.consigna_min) || o.consigna_max > 1) {
    throw Excepcion("Consignas no válidas: " + RealAGeneral(o.consigna_min) + " a " +
                    RealAGeneral(o.consigna_max) + " p.u.");
  }
  const int n = m.n();
  // Samples a period may cover: free, with `holgura` free samples on both sides.
  std::vector<int> libres_hasta(U(n + 1), 0);  // prefix count of free samples
  for (int i = 0; i < n; ++i) libres_hasta[U(i + 1)] = libres_hasta[U(i)] + (m.Libre(i) ? 1 : 0);
  const auto todo_libre = [&](int a, int b) {
    return a >= 0 && b <= n && libres_hasta[U(b)] - libres_hasta[U(a)] == b - a;
  };
  // Only a period's own samples are marked. A new period checks its whole [desde, hasta) window
  // against these marks, so any two periods end up at least holgura samples apart.
  std::vector<char> ocupada(U(n), 0);
  TSorteo sorteo(o.semilla);
  std::vector<TPeriodoSintetico> r;
  // Example: PAut 50 MW and consigna_max 0.8 give min(40, 49.49) = 40 MW. A PAut of 0.51 MW or
  // less makes tope non-positive and throws below.
  const NReal tope = std::min(o.consigna_max * m.PAut, m.PAut - 0.51);
  if (!(tope > 0)) {
    throw Excepcion("Con una potencia autorizada de " + RealAGeneral(m.PAut) +
                    " MW no hay consignas de restricción (por debajo de PAut - 0.5 MW) que probar");
  }
  // Where a period may start and end: inside the window, with room for the free samples around.
  const int primera = std::max(o.holgura, o.ventana_desde);
  // ultima is an exclusive end for period samples, with room left for the trailing holgura.
  const int ultima = std::min(n - o.holgura, o.ventana_hasta < 0 ? n : o.ventana_hasta);
  // Whether a period of the shortest length still fits anywhere: once none does, every further try
  // would fail, so the draw stops there with the same periods (a huge K does not spin).
  const auto hay_sitio = [&] {
    // Rebuilt on each call because it runs only after a period failed to place.
    std::vector<int> ocupadas_hasta(U(n + 1), 0);
    for (int i = 0; i < n; ++i) ocupadas_hasta[U(i + 1)] = ocupadas_hasta[U(i)] + ocupada[U(i)];
    for (int a = primera; a + o.largo_min <= ultima; ++a) {
      const int desde = a - o.holgura, hasta = a + o.largo_min + o.holgura;
      if (todo_libre(desde, hasta) && ocupadas_hasta[U(hasta)] == ocupadas_hasta[U(desde)]) {
        return true;
      }
    }
    return false;
  };
  for (int k = 0; k < o.K; ++k) {
    const std::size_t antes = r.size();
    for (int intento = 0; intento < 1000; ++intento) {
      // Both draws happen before any rejection, so every try consumes the same number of engine
      // outputs whatever the series looks like.
      const int largo = sorteo.Entero(o.largo_min, o.largo_max);
      const NReal u = sorteo.Uniforme();
      // The window is too short for this length, so this period gives up instead of drawing more
      // starts.
      if (ultima - primera < largo) break;
      // Drawing a start in [primera, ultima - largo] keeps a + largo <= ultima.
      const int a = sorteo.Entero(primera, ultima - largo);
      const int desde = a - o.holgura, hasta = a + largo + o.holgura;
      if (!todo_libre(desde, hasta)) continue;
      if (std::any_of(ocupada.begin() + desde, ocupada.begin() + hasta,
                      [](char c) { return c != 0; })) {
        continue;
      }
      std::fill(ocupada.begin() + a, ocupada.begin() + a + largo, 1);
      // The set-point is uniform in [piso, tope). Example: PAut 50 with consigna_min 0.2 gives
      // piso 10 and tope 40, and u = 0.5 gives 25 MW.
      const NReal piso = std::min(o.consigna_min * m.PAut, tope);
      r.push_back({{a, a + largo}, piso + u * (tope - piso)});
      break;
    }
    // Stops only when a draw failed and no slot of the shortest length remains; a merely unlucky
    // draw moves on to the next k.
    if (r.size() == antes && !hay_sitio()) break;
  }
  // Sorting by start is what makes the fold index k % pliegues interleave periods through time.
  std::sort(r.begin(), r.end(),
            [](const TPeriodoSintetico& x, const TPeriodoSintetico& y) { return x.t.a < y.t.a; });
  return r;
}

std::vector<TPeriodoSintetico> ColocarPeriodosComoReales(const TMuestrasParque& m,
                                                         const TOpcionesBacktest& o) {
  const int n = m.n();
  std::vector<TPeriodoSintetico> r;
  // With PAut at 0.51 MW or less no set-point can lie below PAut - 0.51, so the result is empty.
  if (n == 0 || !(m.PAut > 0.51)) return r;
  // Power just before a start (mean of the free samples among the 3 before it) and the wind there.
  const auto potencia_antes = [&](int a) {
    NReal s = 0;
    int k = 0;
    for (int i = std::max(a - 3, 0); i < a; ++i) {
      if (m.Libre(i) && std::isfinite(m.P[U(i)])) {
        s += m.P[U(i)];
        ++k;
      }
    }
    return k > 0 ? s / k : std::numeric_limits<NReal>::quiet_NaN();
  };
  const auto viento_antes = [&](int a) {
    // At a start of 0 the wind of sample 0 itself is used.
    const int i = std::max(a - 1, 0);
    return VelocidadNormalizada(m.v[U(i)], m.rho[U(i)]);
  };
  struct TPlantilla {
    NReal P0 = 0, v0 = 0, consigna = 0;  // consigna < 0: a share of P0 drawn per period
    int largo = 0;
    int inicio = -1;  // the real period's first sample
  };
  std::vector<TPlantilla> plantillas;
  const NReal tope = m.PAut - 0.51;
  // Each real restricted run gives a template whose set-point is the mean of its valid cgm values
  // (above -1 and below PAut - 0.5), capped at tope. A run with no known power before it or no
  // such cgm value gives no template.
  for (const TTramo& t : TramosRestringidos(m)) {
    const NReal P0 = potencia_antes(t.a);
    if (!std::isfinite(P0)) continue;
    NReal sp = 0;
    int k = 0;
    for (int i = t.a; i < t.b; ++i) {
      if (m.cgm[U(i)] > -1 && m.cgm[U(i)] < m.PAut - 0.5) {
        sp += m.cgm[U(i)];
        ++k;
      }
    }
    if (k == 0) continue;
    // Real durations are kept up to 144 samples even when largo_max is shorter.
    plantillas.push_back({P0, viento_antes(t.a), std::min(sp / k, tope),
                          std::clamp(t.b - t.a, o.largo_min, std::max(o.largo_max, 6 * 24)), t.a});
  }
  TSorteo sorteo(o.semilla);
  std::vector<int> libres_hasta(U(n + 1), 0);
  for (int i = 0; i < n; ++i) libres_hasta[U(i + 1)] = libres_hasta[U(i)] + (m.Libre(i) ? 1 : 0);
  const auto todo_libre = [&](int a, int b) {
    return a >= 0 && b <= n && libres_hasta[U(b)] - libres_hasta[U(a)] == b - a;
  };
  const bool propias = plantillas.empty();
  // Starts a period may take: free, the power before known.
  const int primera = std::max(o.holgura, o.ventana_desde);
  const int ultima = std::min(n - o.holgura, o.ventana_hasta < 0 ? n : o.ventana_hasta);
  std::vector<NReal> P0(U(n), std::numeric_limits<NReal>::quiet_NaN()), v0(U(n), 0.0);
  std::vector<int> altas;
  // Only free starts inside the window get a finite P0, so no other start can ever be a candidate.
  // Starts whose power before reaches half of PAut feed the farm's own templates.
  for (int a = primera; a < ultima; ++a) {
    if (!m.Libre(a)) continue;
    P0[U(a)] = potencia_antes(a);
    v0[U(a)] = viento_antes(a);
    if (std::isfinite(P0[U(a)]) && P0[U(a)] >= 0.5 * m.PAut) altas.push_back(a);
  }
  std::vector<char> ocupada(U(n), 0);
  std::vector<int> ocupadas_hasta(U(n + 1), 0);
  for (int k = 0; k < o.K; ++k) {
    TPlantilla p;
    if (propias) {
      if (altas.empty()) break;
      const int a = altas[U(sorteo.Entero(0, static_cast<int>(altas.size()) - 1))];
      // A consigna of -1 defers the set-point to a share of the chosen start's power, drawn
      // further down.
      p = {P0[U(a)], v0[U(a)], -1, sorteo.Entero(o.largo_min, o.largo_max), -1};
    } else {
      // Templates are cycled in order, so K larger than their count repeats them.
      p = plantillas[U(k) % plantillas.size()];
    }
    bool puesto = false;
    for (int relajo = 0; relajo < 4 && !puesto; ++relajo) {
      // Tolerances double on each relaxation. For PAut 50 MW the power tolerance runs 5, 10, 20
      // and 40 MW, and the wind tolerance 1.5, 3, 6 and 12 m/s.
      const NReal dP = 0.1 * m.PAut * (1 << relajo), dv = 1.5 * (1 << relajo);
      std::vector<int> candidatas;
      for (int a = primera; a + p.largo <= ultima; ++a) {
        if (!std::isfinite(P0[U(a)]) || std::fabs(P0[U(a)] - p.P0) > dP ||
            std::fabs(v0[U(a)] - p.v0) > dv) {
          continue;
        }
        const int desde = a - o.holgura, hasta = a + p.largo + o.holgura;
        if (!todo_libre(desde, hasta)) continue;
        // The occupancy prefix rejects any overlap with earlier periods or their surroundings.
        if (ocupadas_hasta[U(hasta)] != ocupadas_hasta[U(desde)]) continue;
        candidatas.push_back(a);
      }
      // When all four relaxations find nothing the draw is dropped and k still advances, so fewer
      // than K periods can come back.
      if (candidatas.empty()) continue;
      const int a = candidatas[U(sorteo.Entero(0, static_cast<int>(candidatas.size()) - 1))];
      NReal sp = p.consigna;
      // Example: P0 = 40 MW and u = 0.5 give (0.3 + 0.25) * 40 = 22 MW, before the clamp to [0.05
      // PAut, tope].
      if (sp < 0) sp = (0.3 + 0.5 * sorteo.Uniforme()) * P0[U(a)];
      sp = std::clamp(sp, 0.05 * m.PAut, tope);
      std::fill(ocupada.begin() + a, ocupada.begin() + a + p.largo, 1);
      // The prefix is refreshed after each placement so that later candidates see this period.
      for (int i = 0; i < n; ++i) ocupadas_hasta[U(i + 1)] = ocupadas_hasta[U(i)] + ocupada[U(i)];
      r.push_back({{a, a + p.largo}, sp, p.inicio});
      puesto = true;
    }
  }
  std::sort(r.begin(), r.end(),
            [](const TPeriodoSintetico& x, const TPeriodoSintetico& y) { return x.t.a < y.t.a; });
  return r;
}

std::vector<TPeriodoSintetico> PeriodosDelBacktest(const TMuestrasParque& m,
                                                   const TOpcionesBacktest& o) {
  return o.como_reales ? ColocarPeriodosComoReales(m, o) : ColocarPeriodos(m, o);
}

// Each period's samples get the clipped power and its set-point in a copy of m. A sample counts as
// restricted only when the set-point is below 0.99 PAut.
TMuestrasParque Recortar(const TMuestrasParque& m, const std::vector<TPeriodoSintetico>& p) {
  TMuestrasParque r = m;
  for (const TPeriodoSintetico& x : p) {
    for (int i = x.t.a; i < x.t.b; ++i) {
      r.P[U(i)] = std::min(m.P[U(i)], x.consigna);
      r.cgm[U(i)] = x.consigna;
      r.restringida[U(i)] = x.consigna < 0.99 * m.PAut;
    }
  }
  return r;
}

// Indexed from t.a. Samples where the clipped farm does not follow the set-point stay 0, matching
// how the estimators count.
std::vector<NReal> PotenciaVerdadera(const TMuestrasParque& original,
                                     const TMuestrasParque& recortada, TTramo t) {
  std::vector<NReal> v(U(t.b - t.a), 0.0);
  for (int i = t.a; i < t.b; ++i) {
    if (SigueConsigna(recortada, i)) v[U(i - t.a)] = original.P[U(i)] - recortada.P[U(i)];
  }
  return v;
}

std::vector<char> MuestrasLeidasDelCombinado(const TMuestrasParque& rec,
                                             const std::vector<TPeriodoSintetico>& p,
                                             const TOpcionesBacktest& o) {
  std::vector<char> leer(U(rec.n()), 0);
  // The gap before a period, in samples: 1/6 day is 4 hours, so dt = 1/144 day gives 24.
  const int margen = static_cast<int>(std::lround((1.0 / 6) / rec.dt));
  for (const TPeriodoSintetico& x : p) {
    // Walks back from just before the gap until kMuestrasVentana free samples are counted, or
    // until the series starts.
    int i = std::max(x.t.a - margen, 0) - 1;
    for (int c = 0; i >= 0 && c < kMuestrasVentana; --i) {
      if (rec.Libre(i)) ++c;
    }
    const int hasta = std::min(rec.n(), x.t.b + o.correccion.alcance);
    // Marks from one sample before the earliest counted free sample through the correction's reach
    // after the period's end, clipped to the series.
    for (int k = std::max(i, 0); k < hasta; ++k) leer[U(k)] = 1;
  }
  return leer;
}

NReal EscalaError(int muestras_siguiendo, NReal energia_estimada, NReal PAut) {
  // Zero when nothing followed the set-point; BandaDe then returns the bare estimate.
  if (muestras_siguiendo <= 0) return 0;
  const NReal h = muestras_siguiendo / 6.0;
  // Example: 36 samples give h = 6 hours. With PAut 50 and an estimate of 60 MWh the scale is
  // sqrt(6) * (1.5 + 2.5), about 9.8 MWh. A negative estimate counts as 0.
  return std::sqrt(h) * (0.03 * PAut + 0.25 * std::max(energia_estimada, 0.0) / h);
}

NReal Cuantil(std::vector<NReal> x, NReal q) {
  if (x.empty()) return 0;
  std::sort(x.begin(), x.end());
  // Example: x = {1, 2, 3, 4} and q = 0.1 give pos 0.3, so the result is 1 + 0.3 * (2 - 1) = 1.3.
  // At q = 1, or with one element, the branch below returns the largest value.
  const NReal pos = q * static_cast<NReal>(x.size() - 1);
  const auto k = static_cast<std::size_t>(std::floor(pos));
  if (k + 1 >= x.size()) return x.back();
  return x[k] + (pos - static_cast<NReal>(k)) * (x[k + 1] - x[k]);
}

TBanda BandaDe(NReal energia, NReal escala, std::vector<NReal> z) {
  if (!(escala > 0) || z.empty()) return {energia, energia, energia};
  std::sort(z.begin(), z.end());
  // Each point is clamped at 0. Example: energy 20, scale 5 and a z quantile of -1.2 give 14.
  const auto punto = [&](NReal q) { return std::max(0.0, energia + Cuantil(z, q) * escala); };
  return {punto(0.1), punto(0.5), punto(0.9)};
}

TResultadoBacktest EjecutarBacktest(const TMuestrasParque& m, const TOpcionesBacktest& o,
                                    const TCombinadoDe& combinado) {
  TResultadoBacktest r;
  r.t0 = m.t0;
  r.dt = m.dt;
  const std::vector<TPeriodoSintetico> periodos = PeriodosDelBacktest(m, o);
  const TMuestrasParque rec = Recortar(m, periodos);
  const auto t0 = std::chrono::steady_clock::now();
  // Only the combined model's build is timed. Without a callback the combined power is empty, and
  // the combined estimators are treated as unavailable below.
  std::vector<NReal> pmc = combinado ? combinado(rec, periodos) : std::vector<NReal>{};
  r.segundos_modelo = std::chrono::duration<NReal>(std::chrono::steady_clock::now() - t0).count();
  const TReferencias ref = PrepararReferencias(rec, std::move(pmc), o.n_sectores, o.correccion);

  // Hours are keyed by floor(instant * 24); the 1e-6 keeps an instant that falls exactly on the
  // hour from rounding into the previous one. When two periods share an hour, the later one sets
  // periodo_de_hora.
  std::map<long long, TFilaHora> horas;
  std::map<long long, std::size_t> periodo_de_hora;
  std::array<bool, kNumEstimadores> falta{};
  // Every period's power not supplied per estimator and sample, for the stacked estimator.
  std::vector<TTramo> tramos;
  for (const TPeriodoSintetico& p : periodos) tramos.push_back(p.t);
  // Indexed as [period][estimator][sample from the period's start].
  const std::vector<std::vector<std::vector<NReal>>> todas =
      EstimarPeriodos(rec, ref, tramos, o.correccion);
  for (std::size_t k = 0; k < periodos.size(); ++k) {
    const TPeriodoSintetico& p = periodos[k];
    TFilaBacktest f;
    f.p = p;
    const std::vector<NReal> verdad = PotenciaVerdadera(m, rec, p.t);
    const auto& perdidas = todas[k];
    // Each sample's MW counts for a sixth of an hour, giving MWh.
    f.verdad = SumaFinita(verdad) / 6;
    f.bordes =
        EnergiaRangoBordes(rec, p.t, o.correccion.n, o.correccion.alcance, o.correccion.tolerancia);
    for (int i = p.t.a; i < p.t.b; ++i) {
      if (SigueConsigna(rec, i)) ++f.siguiendo;
    }
    for (int e = 0; e < kNumEstimadores; ++e) {
      f.energia[U(e)] = SumaFinita(perdidas[U(e)]) / 6;
      // An estimator that yields only NaN over a period where the farm followed the set-point is
      // marked unavailable for every figure and for the stacked columns.
      if (TodoNaN(perdidas[U(e)]) && f.siguiendo > 0) falta[U(e)] = true;
    }
    for (int i = p.t.a; i < p.t.b; ++i) {
      const long long clave = static_cast<long long>(std::floor(rec.Instante(i) * 24 + 1e-6));
      periodo_de_hora[clave] = r.periodos.size();
      TFilaHora& h = horas[clave];
      h.hora = static_cast<NReal>(clave) / 24;
      h.verdad += verdad[U(i - p.t.a)] / 6;
      for (int e = 0; e < kNumEstimadores; ++e) {
        const NReal x = perdidas[U(e)][U(i - p.t.a)];
        if (std::isfinite(x)) h.energia[U(e)] += x / 6;
      }
    }
    r.periodos.push_back(f);
  }
  // The adjusted ensemble: each period's scale from the other folds' periods.
  const int pliegues = std::max(o.pliegues, 2);
  {
    const auto ic = static_cast<std::size_t>(kEstimadorConjunto);
    const auto ia = static_cast<std::size_t>(kEstimadorConjuntoAjustado);
    const auto razon = [](NReal verdad, NReal estimada) {
      // Clamped to [0.5, 2], and 1 when the estimate is not positive. Example: truth 120 against
      // estimate 100 gives 1.2.
      return estimada > 0 ? std::clamp(verdad / estimada, 0.5, 2.0) : 1.0;
    };
    NReal verdad = 0, estimada = 0;
    for (const TFilaBacktest& f : r.periodos) {
      verdad += f.verdad;
      estimada += f.energia[ic];
    }
    r.factor_conjunto = razon(verdad, estimada);
    std::vector<NReal> factor(r.periodos.size(), 1.0);
    for (std::size_t k = 0; k < r.periodos.size(); ++k) {
      NReal v = 0, e = 0;
      for (std::size_t j = 0; j < r.periodos.size(); ++j) {
        if (j % U(pliegues) == k % U(pliegues)) continue;
        v += r.periodos[j].verdad;
        e += r.periodos[j].energia[ic];
      }
      factor[k] = razon(v, e);
      r.periodos[k].energia[ia] = factor[k] * r.periodos[k].energia[ic];
    }
    // Each hour takes the factor of its period, so its adjusted energy matches the period's
    // out-of-fold scaling.
    for (auto& [clave, h] : horas) h.energia[ia] = factor[periodo_de_hora[clave]] * h.energia[ic];

    // The stacked estimator: each period's weights fitted on the other folds' periods, shrunk
    // towards the adjusted ensemble with those folds' ratio; a real run's from all of them.
    const std::size_t iap = static_cast<std::size_t>(kEstimadorApilado);
    std::vector<std::size_t> columnas;
    for (int e = 0; e < kEstimadorConjunto; ++e) {
      // Same availability rule as TMetricas::disponible below.
      if (!falta[U(e)] && !(ref[kReferenciaCombinado].potencia.empty() && UsaCombinado(e))) {
        columnas.push_back(U(e));
      }
    }
    std::vector<NReal> previos(columnas.size(), 0.0);
    int miembros = 0;
    for (std::size_t j = 0; j < columnas.size(); ++j) {
      if (MiembroDelConjunto(static_cast<int>(columnas[j]))) {
        previos[j] = 1;
        ++miembros;
      }
    }
    // The prior is the plain ensemble: equal weights over the member columns, for example 0.25
    // each with 4 members, and all 0 when no column is a member.
    for (NReal& w : previos) w /= std::max(miembros, 1);
    const NReal tol = o.correccion.tolerancia_persistencia;
    std::vector<std::vector<NReal>> x(r.periodos.size(), std::vector<NReal>(columnas.size(), 0.0));
    std::vector<NReal> verdades(r.periodos.size(), 0.0);
    for (std::size_t k = 0; k < r.periodos.size(); ++k) {
      const TTramo t = r.periodos[k].p.t;
      verdades[k] = r.periodos[k].verdad;
      for (std::size_t j = 0; j < columnas.size(); ++j) {
        for (int i = t.a; i < t.b; ++i) {
          const NReal y = todas[k][columnas[j]][U(i - t.a)];
          // Only samples retained at the set-point within the tolerance feed the fit, which can
          // differ from the per-period energy summed above.
          if (RetenidaEnConsigna(rec, i, tol) && std::isfinite(y)) x[k][j] += y / 6;
        }
      }
    }
    // fuera drops one fold, while nullopt keeps all periods. The prior is scaled so the pull goes
    // towards the adjusted ensemble, and weights are returned by estimator index with 0 for
    // columns left out.
    const auto ajustar = [&](std::optional<std::size_t> fuera, NReal escala) {
      std::vector<std::vector<NReal>> xe;
      std::vector<NReal> ve;
      for (std::size_t k = 0; k < r.periodos.size(); ++k) {
        if (fuera && k % U(pliegues) == *fuera) continue;
        xe.push_back(x[k]);
        ve.push_back(verdades[k]);
      }
      std::vector<NReal> w0 = previos;
      for (NReal& w : w0) w *= escala;
      const std::vector<NReal> w = AjustarPesosApilados(xe, ve, w0, o.contraccion_apilado);
      std::vector<NReal> pesos(U(kNumEstimadores), 0.0);
      for (std::size_t j = 0; j < columnas.size(); ++j) pesos[columnas[j]] = w[j];
      return pesos;
    };
    r.pesos_apilado = ajustar(std::nullopt, r.factor_conjunto);
    // Hours are reset here because each fold below adds its own periods' stacked power.
    for (auto& [clave, h] : horas) h.energia[iap] = 0;
    // factor[pl] serves the whole fold, since every period k in fold pl got the same ratio from
    // the same other folds. With fewer periods than folds the extra folds have no periods and are
    // skipped.
    for (std::size_t pl = 0; pl < U(pliegues) && pl < r.periodos.size(); ++pl) {
      const std::vector<NReal> pesos = ajustar(pl, factor[pl]);
      for (std::size_t k = pl; k < r.periodos.size(); k += U(pliegues)) {
        const TTramo t = r.periodos[k].p.t;
        const std::vector<NReal> a = Apilar(rec, todas[k], t, pesos, tol);
        r.periodos[k].energia[iap] = SumaFinita(a) / 6;
        for (int i = t.a; i < t.b; ++i) {
          const NReal y = a[U(i - t.a)];
          if (!std::isfinite(y)) continue;
          horas[static_cast<long long>(std::floor(rec.Instante(i) * 24 + 1e-6))].energia[iap] +=
              y / 6;
        }
      }
    }
  }
  // The map yields hours in key order, so r.horas is chronological.
  for (auto& [clave, h] : horas) r.horas.push_back(h);

  // Bands out of sample: each period's from the normalised errors of the other folds.
  for (int e = 0; e < kNumEstimadores; ++e) {
    std::vector<NReal> z(r.periodos.size(), 0.0);
    std::vector<char> con(r.periodos.size(), 0);
    for (std::size_t k = 0; k < r.periodos.size(); ++k) {
      const TFilaBacktest& f = r.periodos[k];
      const NReal s = EscalaError(f.siguiendo, f.energia[U(e)], m.PAut);
      if (s > 0) {
        z[k] = (f.verdad - f.energia[U(e)]) / s;
        con[k] = 1;
        // Pooled z and per-template z include every period with a scale; the period's own band
        // below uses only other folds.
        r.z[U(e)].push_back(z[k]);
        if (f.p.plantilla >= 0) r.z_plantilla[f.p.plantilla][U(e)].push_back(z[k]);
      }
    }
    for (std::size_t k = 0; k < r.periodos.size(); ++k) {
      TFilaBacktest& f = r.periodos[k];
      std::vector<NReal> otros;
      for (std::size_t j = 0; j < r.periodos.size(); ++j) {
        if (con[j] && j % U(pliegues) != k % U(pliegues)) otros.push_back(z[j]);
      }
      f.banda[U(e)] =
          BandaDe(f.energia[U(e)], EscalaError(f.siguiendo, f.energia[U(e)], m.PAut), otros);
      // Edges widen only the bands of periods where something followed the set-point, as in a real
      // run.
      if (f.siguiendo > 0) AmpliarConBordes(f.banda[U(e)], f.bordes, o.bandas_bordes);
    }
  }

  // Figures per estimator.
  NReal mejor = 0;
  r.recomendado = -1;
  for (int e = 0; e < kNumEstimadores; ++e) {
    TMetricas& x = r.metricas[U(e)];
    x.disponible = !falta[U(e)] && !(ref[kReferenciaCombinado].potencia.empty() && UsaCombinado(e));
    int cubiertos = 0;
    for (const TFilaBacktest& f : r.periodos) {
      const NReal E = f.energia[U(e)];
      x.energia += E;
      x.verdad += f.verdad;
      x.mae_periodo += std::fabs(E - f.verdad);
      // Claims over periods whose truth is not positive feed the strict test further down.
      if (f.verdad <= 0) x.reclamada_cero += E;
      if (f.siguiendo > 0) {
        ++x.periodos_banda;
        const TBanda& b = f.banda[U(e)];
        // The 1e-9 slack keeps a truth that equals a band edge from missing by rounding.
        if (b.p10 - 1e-9 <= f.verdad && f.verdad <= b.p90 + 1e-9) ++cubiertos;
      }
    }
    if (!r.periodos.empty()) x.mae_periodo /= static_cast<NReal>(r.periodos.size());
    if (x.verdad > 0) x.error_total_pct = 100 * (x.energia - x.verdad) / x.verdad;
    if (x.periodos_banda > 0) x.cobertura = static_cast<NReal>(cubiertos) / x.periodos_banda;
    for (const TFilaHora& h : r.horas) x.mae_hora += std::fabs(h.energia[U(e)] - h.verdad);
    if (!r.horas.empty()) x.mae_hora /= static_cast<NReal>(r.horas.size());
  }
  // An estimator that claims energy where none was lost, or whose total drifts, is no ground for a
  // claim however close it comes period by period: the lowest per-period error among those that
  // claim at most 0.01 MWh over the periods with nothing lost and keep the total within 2 %, and
  // among all when none does.
  for (const bool exigente : {true, false}) {
    for (int e = 0; e < kNumEstimadores; ++e) {
      const TMetricas& x = r.metricas[U(e)];
      if (!x.disponible) continue;
      if (exigente && !(x.reclamada_cero <= 0.01 && std::fabs(x.error_total_pct) <= 2)) continue;
      if (r.recomendado < 0 || x.mae_periodo < mejor) {
        r.recomendado = e;
        mejor = x.mae_periodo;
      }
    }
    if (r.recomendado >= 0) break;
  }
  // Reached only when no estimator is available.
  if (r.recomendado < 0) r.recomendado = kEstimadorBinada;
  return r;
}

void EscribirSeriesRecortadas(const TSeriesDeDatos& original, const TMuestrasParque& recortada,
                              const std::string& archivo) {
  const int n = recortada.n();
  // The code writes series 2 and 6, so at least 7 are needed, and the sample counts must match.
  if (original.NSeries < 7 || original.Series[0].n() != n) {
    throw Excepcion("La serie " + original.Archivo + " no corresponde a las muestras recortadas");
  }
  std::string t = "VERSION_FORMATO_SERIES 1\r\n" + IntATexto(original.NSeries) + "\r\n";
  for (const int x : {original.Anio, original.Mes, original.Dia, original.Hora, original.Minuto,
                      original.Segundo}) {
    t += IntATexto(x) + " ";
  }
  t += "\r\n" + RealANotacionArchivo(original.PeriodoHoras) + "\r\n" + IntATexto(n) + "\r\n" +
       RealANotacionArchivo(original.PuntosPorCiclo) + "\r\n" +
       std::string(U(original.NSeries), '.') + "\r\n";
  for (const std::string& nombre : original.Nombres) t += nombre + " ";
  t += "\r\n";
  t.reserve(t.size() + U(n) * U(original.NSeries) * 12);
  for (int k = 1; k <= n; ++k) {
    t += IntATexto(k);
    for (int j = 0; j < original.NSeries; ++j) {
      // Series are read with 1-based indices while the clipped samples are 0-based, hence k - 1.
      NReal y = original.Series[U(j)].elemento(k);
      if (j == 2) y = recortada.P[U(k - 1)];
      if (j == 6) y = recortada.cgm[U(k - 1)];
      t += ' ';
      t += RealANotacionArchivo(y);
    }
    t += "\r\n";
  }
  // The whole text is built in memory first and written in a single call.
  GrabarArchivoAtomico(archivo, t);
}
