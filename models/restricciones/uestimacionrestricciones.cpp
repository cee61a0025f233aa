#include "uestimacionrestricciones.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "ucalcrestriccionesoperativas.h"

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

std::vector<char> MuestrasLeidasEnRestricciones(const TMuestrasParque& m,
                                                const TOpcionesBacktest& o) {
  std::vector<char> leer(U(m.n()), 0);
  const int margen = static_cast<int>(std::lround((1.0 / 6) / m.dt));
  for (const TTramo& t : TramosRestringidos(m)) {
    int i = std::max(t.a - margen, 0) - 1;
    for (int c = 0; i >= 0 && c < kMuestrasVentana; --i) {
      if (m.Libre(i)) ++c;
    }
    const int hasta = std::min(m.n(), t.b + o.correccion.alcance);
    for (int k = std::max(i, 0); k < hasta; ++k) leer[U(k)] = 1;
  }
  return leer;
}

TEstimacionRestricciones EstimarRestricciones(const TMuestrasParque& m,
                                              std::vector<NReal> combinado,
                                              const TResultadoBacktest& backtest,
                                              const TOpcionesBacktest& o, TFechaHora desde,
                                              TFechaHora hasta) {
  TEstimacionRestricciones r;
  const bool con_mc = !combinado.empty();
  TCorreccionLocal c = o.correccion;
  c.factor_conjunto = backtest.factor_conjunto;
  c.pesos_apilado = backtest.pesos_apilado;
  const TReferencias ref = PrepararReferencias(m, std::move(combinado), o.n_sectores, c);
  for (int e = 0; e < kNumEstimadores; ++e) {
    r.disponible[U(e)] =
        backtest.metricas[U(e)].disponible && (con_mc || !UsaCombinado(EstimadorN(e)));
  }
  r.recomendado_backtest = backtest.recomendado;
  r.recomendado = r.disponible[U(backtest.recomendado)] ? backtest.recomendado
                                                        : static_cast<int>(TEstimador::Binada);
  const auto rec = U(r.recomendado);
  const std::vector<NReal>& z = backtest.z[rec];

  std::map<long long, TFilaEstimacion> horas;
  NReal suma_s = 0, suma_s2 = 0;
  // The window's first and last samples as a run finds them (each the sample at or just before its
  // instant, from 0 here); a period that starts at the last one is the run's too.
  const auto muestra = [&](TFechaHora t) { return IndiceDeMuestra(t, m.t0, m.dt, m.n()) - 1; };
  const int primera = std::isfinite(desde) ? std::max(muestra(desde), 0) : 0;
  const int ultima = std::isfinite(hasta) ? muestra(hasta) : m.n();
  for (TTramo t : TramosRestringidos(m)) {
    // A restriction under way when the window opens is, like the run's own tables have it, a
    // period from the window's first sample.
    if (m.Instante(t.a) < desde - 1e-9) {
      if (primera >= t.b) continue;
      t.a = std::max(t.a, primera);
    }
    if (t.a > ultima) continue;
    TFilaEstimacion f;
    f.inicio = m.Instante(t.a);
    f.fin = m.Instante(t.b);
    const auto perdidas = EstimarPeriodo(m, ref, t, c);
    for (int i = t.a; i < t.b; ++i) {
      const bool sigue = SigueConsigna(m, i);
      if (sigue) ++f.siguiendo;
      const long long clave = static_cast<long long>(std::floor(m.Instante(i) * 24 + 1e-6));
      TFilaEstimacion& h = horas[clave];
      h.inicio = static_cast<NReal>(clave) / 24;
      h.fin = h.inicio + 1.0 / 24;
      if (sigue) ++h.siguiendo;
      for (int e = 0; e < kNumEstimadores; ++e) {
        const NReal x = perdidas[U(e)][U(i - t.a)];
        if (std::isfinite(x)) h.energia[U(e)] += x / 6;
      }
    }
    for (int e = 0; e < kNumEstimadores; ++e) {
      NReal s = 0;
      for (const NReal x : perdidas[U(e)]) {
        if (std::isfinite(x)) s += x / 6;
      }
      f.energia[U(e)] = s;
      r.total[U(e)] += s;
    }
    const NReal escala = EscalaError(f.siguiendo, f.energia[rec], m.PAut);
    f.banda = BandaDe(f.energia[rec], escala, z);
    suma_s += escala;
    suma_s2 += escala * escala;
    r.periodos.push_back(f);
  }
  for (auto& [clave, h] : horas) {
    h.banda = BandaDe(h.energia[rec], EscalaError(h.siguiendo, h.energia[rec], m.PAut), z);
    r.horas.push_back(h);
  }
  // Total: normal approximation over independent periods.
  NReal media = 0, var = 0;
  for (const NReal x : z) media += x;
  if (!z.empty()) media /= static_cast<NReal>(z.size());
  for (const NReal x : z) var += (x - media) * (x - media);
  if (z.size() > 1) var /= static_cast<NReal>(z.size() - 1);
  const NReal centro = r.total[rec] + media * suma_s;
  const NReal ancho = 1.2815515655446004 * std::sqrt(var * suma_s2);
  r.banda_total = {std::max(0.0, centro - ancho), std::max(0.0, centro),
                   std::max(0.0, centro + ancho)};
  return r;
}
