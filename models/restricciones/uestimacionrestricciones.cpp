/*
 * Turns a farm's real restriction periods into energy-not-supplied figures for every estimator,
 * per period and per hour, then applies consistency rules that can move the figure to quote to a
 * fallback estimator and widen its P10-P90 bands. EstimarRestricciones fits the references once on
 * the whole series and trims the restricted runs to the window. It takes per-sample losses from
 * EstimarPeriodos and sums them into period and hour rows. The rules judge the back-test's choice
 * first, the bands are then built for the final choice, and the informational flags come last.
 */
#include "uestimacionrestricciones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "numtext.h"
#include "ucalcrestriccionesoperativas.h"

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// An hour of 10-minute samples: a stop shorter than that is a turbine's trip, not the farm's.
constexpr int kMuestrasHora = 6;

}  // namespace

// For each restricted run, marks everything from a window of kMuestrasVentana free samples before
// it to the correction's reach after it. Overlapping runs simply mark the same samples again.
std::vector<char> MuestrasLeidasEnRestricciones(const TMuestrasParque& m,
                                                const TOpcionesBacktest& o) {
  std::vector<char> leer(U(m.n()), 0);
  // dt is in days, so this is 4 hours in samples: with 10-minute samples, (1/6)/(1/144) = 24.
  const int margen = static_cast<int>(std::lround((1.0 / 6) / m.dt));
  for (const TTramo& t : TramosRestringidos(m)) {
    // The walk starts below that 4-hour gap and goes back until kMuestrasVentana free samples are
    // counted or the series begins. Samples that are not free are passed over but still fall
    // inside the marked stretch.
    int i = std::max(t.a - margen, 0) - 1;
    for (int c = 0; i >= 0 && c < kMuestrasVentana; --i) {
      if (m.Libre(i)) ++c;
    }
    // Capped at n so that a run near the end marks no sample past the series.
    const int hasta = std::min(m.n(), t.b + o.correccion.alcance);
    for (int k = std::max(i, 0); k < hasta; ++k) leer[U(k)] = 1;
  }
  return leer;
}

std::string NombreAviso(int aviso) {
  // Names one bit at a time: a value with several bits set, or none, gives "?".
  switch (aviso) {
    case kAvisoCeroConMargen:
      return "cero_con_margen";
    case kAvisoBandaAmpliada:
      return "banda_ampliada";
    case kAvisoFamiliasDiscrepan:
      return "familias_discrepan";
    case kAvisoLejosDelCalculo:
      return "lejos_del_calculo";
    case kAvisoSinDatos:
      return "muestras_sin_datos";
    case kAvisoContrasteEscaso:
      return "contraste_escaso";
    case kAvisoParadoEnConsigna:
      return "parado_en_consigna";
    default:
      return "?";
  }
}

std::string NombresAvisos(int avisos) {
  std::string t;
  // Names come out in ascending bit order, whatever order the bits were set in. For example, 2|16
  // gives banda_ampliada;muestras_sin_datos. Bits outside these seven are ignored.
  for (const int a :
       {kAvisoCeroConMargen, kAvisoBandaAmpliada, kAvisoFamiliasDiscrepan, kAvisoLejosDelCalculo,
        kAvisoSinDatos, kAvisoContrasteEscaso, kAvisoParadoEnConsigna}) {
    if ((avisos & a) == 0) continue;
    if (!t.empty()) t += ';';
    t += NombreAviso(a);
  }
  return t;
}

namespace {

// Median of the power of up to `n` free samples walking from `desde` by `paso`, at most `alcance`
// samples away; NaN without any.
NReal MedianaBorde(const TMuestrasParque& m, int desde, int paso, int n, int alcance) {
  std::vector<NReal> x;
  // d counts every step, so alcance bounds the distance walked. Samples that are not references,
  // or not finite, are skipped and do not count towards n.
  for (int i = desde, d = 0; i >= 0 && i < m.n() && d < alcance && std::ssize(x) < n;
       i += paso, ++d) {
    if (m.Referencia(i) && std::isfinite(m.P[U(i)])) x.push_back(m.P[U(i)]);
  }
  if (x.empty()) return std::numeric_limits<NReal>::quiet_NaN();
  std::sort(x.begin(), x.end());
  const std::size_t k = x.size() / 2;
  // With an even count the two middle values are averaged: 1, 2, 5, 9 give 3.5.
  return x.size() % 2 ? x[k] : (x[k - 1] + x[k]) / 2;
}

// The instant as yyyy-mm-ddThh:nn (the settings' separators left out).
std::string Instante(TFechaHora t) {
  const TFechaHoraPartes p = DecodificarFechaHora(t);
  char x[32];
  std::snprintf(x, sizeof x, "%04d-%02d-%02dT%02d:%02d", p.anio, p.mes, p.dia, p.hora, p.minuto);
  return x;
}

std::string Fijo(NReal x) { return RealAFijo(x, 0, 3); }

}  // namespace

TEstimacionRestricciones EstimarRestricciones(const TMuestrasParque& m,
                                              std::vector<NReal> combinado,
                                              const TResultadoBacktest& backtest,
                                              const TOpcionesBacktest& o, TFechaHora desde,
                                              TFechaHora hasta, const TReglasConsistencia& reglas) {
  TEstimacionRestricciones r;
  r.reglas = reglas;
  // An empty combined series means there is no combined-model power, so estimators that use it are
  // marked unavailable below, whatever the back-test said.
  const bool con_mc = !combinado.empty();
  TCorreccionLocal c = o.correccion;
  // The correction takes the set factor and the stacking weights from the back-test.
  c.factor_conjunto = backtest.factor_conjunto;
  c.pesos_apilado = backtest.pesos_apilado;
  const TReferencias ref = PrepararReferencias(m, std::move(combinado), o.n_sectores, c);
  const std::vector<NReal>& p_binada = ref[kReferenciaBinada].potencia;
  for (int e = 0; e < kNumEstimadores; ++e) {
    r.disponible[U(e)] = backtest.metricas[U(e)].disponible && (con_mc || !UsaCombinado(e));
  }
  r.recomendado_backtest = backtest.recomendado;
  // recomendado_previo keeps this choice; the rules below judge it and may later replace
  // recomendado.
  r.recomendado = r.disponible[U(backtest.recomendado)] ? backtest.recomendado : kEstimadorBinada;
  r.recomendado_previo = r.recomendado;

  std::map<long long, TFilaEstimacion> horas;
  // The window's first and last samples as a run finds them (each the sample at or just before its
  // instant, from 0 here); a period that starts at the last one is the run's too.
  const auto muestra = [&](TFechaHora t) { return IndiceDeMuestra(t, m.t0, m.dt, m.n()) - 1; };
  // An infinite hasta leaves ultima at n, past every sample, so no period is cut off at the end.
  const int primera = std::isfinite(desde) ? std::max(muestra(desde), 0) : 0;
  const int ultima = std::isfinite(hasta) ? muestra(hasta) : m.n();
  const auto ibc = U(kEstimadorBinadaCorregida);
  const auto isc = U(PosicionEstimador("sectores_corregida"));
  // Held-back energy per hour, beside the hour rows.
  std::map<long long, NReal> retenida_hora;
  std::vector<int> inicios;  // each period's first sample
  std::vector<TTramo> tramos;
  std::vector<int> primeras;  // each period's first sample before the window cut it
  for (TTramo t : TramosRestringidos(m)) {
    const int a0 = t.a;
    // A restriction under way when the window opens is, like the run's own tables have it, a
    // period from the window's first sample.
    if (m.Instante(t.a) < desde - 1e-9) {
      if (primera >= t.b) continue;
      t.a = std::max(t.a, primera);
    }
    if (t.a > ultima) continue;
    tramos.push_back(t);
    // The untrimmed start is kept because the back-test's per-template errors are keyed by it.
    primeras.push_back(a0);
  }
  // todas[k][e] holds estimator e's loss for each sample of period k, indexed from the trimmed
  // start.
  const std::vector<std::vector<std::vector<NReal>>> todas = EstimarPeriodos(m, ref, tramos, c);
  for (std::size_t k = 0; k < tramos.size(); ++k) {
    const TTramo t = tramos[k];
    const int a0 = primeras[k];
    TFilaEstimacion f;
    f.inicio = m.Instante(t.a);
    f.fin = m.Instante(t.b);
    const auto& perdidas = todas[k];
    NReal curva_retenidas = 0, consigna_retenidas = 0;
    int retenidas = 0;
    for (int i = t.a; i < t.b; ++i) {
      const bool sigue = SigueConsigna(m, i);
      if (sigue) ++f.siguiendo;
      // !(cgm > -1) also catches a NaN set-point. A sample counts as missing data or as stopped,
      // never both, and as stopped only when it is not following the set-point.
      if (!m.valida[U(i)] || !(m.cgm[U(i)] > -1)) {
        ++f.sin_datos;
      } else if (!sigue && m.Parada(i)) {
        ++f.paradas;
      }
      // Hour index from the TFechaHora origin: 0.5 days gives 12. The 1e-6 keeps a sample on the
      // hour from flooring into the previous hour. Samples of different periods within one hour
      // share a row.
      const long long clave = static_cast<long long>(std::floor(m.Instante(i) * 24 + 1e-6));
      TFilaEstimacion& h = horas[clave];
      h.inicio = static_cast<NReal>(clave) / 24;
      h.fin = h.inicio + 1.0 / 24;
      if (sigue) ++h.siguiendo;
      for (int e = 0; e < kNumEstimadores; ++e) {
        const NReal x = perdidas[U(e)][U(i - t.a)];
        // Dividing by 6, the samples per hour, turns a sample's loss into MWh; non-finite losses
        // add nothing.
        if (std::isfinite(x)) h.energia[U(e)] += x / 6;
      }
      // What the corrected curves say was held back: the lower of the two.
      const NReal b = perdidas[ibc][U(i - t.a)], sct = perdidas[isc][U(i - t.a)];
      // Either curve alone is used when the other is not finite; with neither, the sample adds 0.
      NReal x = std::isfinite(b) && std::isfinite(sct) ? std::min(b, sct)
                : std::isfinite(b)                     ? b
                                                       : sct;
      if (!std::isfinite(x)) x = 0;
      f.retenida += x / 6;
      retenida_hora[clave] += x / 6;
      // Only samples held at the set-point with a finite binned power feed the could-give-more
      // test below.
      if (RetenidaEnConsigna(m, i, c.tolerancia) && std::isfinite(p_binada[U(i)])) {
        curva_retenidas += p_binada[U(i)];
        consigna_retenidas += m.cgm[U(i)];
        ++retenidas;
      }
    }
    f.bordes = EnergiaRangoBordes(m, t, c.n, c.alcance, c.tolerancia);
    if (retenidas > 0) {
      // Example with the default margin of 0.05 and PAut of 50 MW: a mean set-point of 20 MW needs
      // 22.5 MW from the mean binned curve, and from the median just before or just after the
      // period.
      const NReal margen = reglas.margen_podia_mas * m.PAut;
      const NReal sp = consigna_retenidas / retenidas;
      const NReal antes = MedianaBorde(m, t.a - 1, -1, 6, c.alcance);
      const NReal despues = MedianaBorde(m, t.b, +1, 6, c.alcance);
      const bool bordes = (std::isfinite(antes) && antes >= sp + margen) ||
                          (std::isfinite(despues) && despues >= sp + margen);
      f.podia_mas = bordes && curva_retenidas / retenidas >= sp + margen;
    }
    // Period totals sum the samples again instead of adding up the hour rows, which may mix
    // periods.
    for (int e = 0; e < kNumEstimadores; ++e) {
      NReal x = 0;
      for (const NReal y : perdidas[U(e)]) {
        if (std::isfinite(y)) x += y / 6;
      }
      f.energia[U(e)] = x;
      r.total[U(e)] += x;
    }
    r.retenida_total += f.retenida;
    r.periodos.push_back(f);
    inicios.push_back(a0);
  }
  for (auto& [clave, h] : horas) {
    // retenida_hora has the same keys as horas, so every hour row gets its share.
    h.retenida = retenida_hora[clave];
    r.horas.push_back(h);
  }

  // The band of the total of estimator e: normal approximation over independent periods.
  const auto banda_total = [&](int e) {
    const std::vector<NReal>& z = backtest.z[U(e)];
    NReal suma_s = 0, suma_s2 = 0;
    for (const TFilaEstimacion& f : r.periodos) {
      const NReal escala = EscalaError(f.siguiendo, f.energia[U(e)], m.PAut);
      suma_s += escala;
      suma_s2 += escala * escala;
    }
    NReal media = 0, var = 0;
    for (const NReal x : z) media += x;
    // With no errors the mean stays 0, and with one error the variance stays 0, so the band
    // collapses onto the total.
    if (!z.empty()) media /= static_cast<NReal>(z.size());
    for (const NReal x : z) var += (x - media) * (x - media);
    if (z.size() > 1) var /= static_cast<NReal>(z.size() - 1);
    const NReal centro = r.total[U(e)] + media * suma_s;
    // 1.2815515655446004 is the standard normal's 90th percentile. Example: a total of 100, mean
    // error -0.1, scale sum 50, variance 0.04 and sum of squared scales 400 give a centre of 95
    // and a half-width of about 5.13, so the band is 89.87..100.13.
    const NReal ancho = 1.2815515655446004 * std::sqrt(var * suma_s2);
    return TBanda{std::max(0.0, centro - ancho), std::max(0.0, centro),
                  std::max(0.0, centro + ancho)};
  };

  // The rules, on the back-test's choice.
  const int previo = r.recomendado;
  const auto ip = U(previo);
  for (TFilaEstimacion& f : r.periodos) {
    // Example: with 2 MWh held back, a choice giving 0.15 MWh is under the 0.2 MWh tenth, so the
    // period is flagged.
    if (f.podia_mas && f.retenida > 0 && f.energia[ip] < 0.1 * f.retenida) {
      f.avisos |= kAvisoCeroConMargen;
      r.avisos |= kAvisoCeroConMargen;
      r.textos_avisos.push_back(
          "El periodo " + Instante(f.inicio) + " estuvo en la consigna pudiendo dar más, y " +
          NombreEstimador(previo) + " le da " + Fijo(f.energia[ip]) + " MWh frente a " +
          Fijo(f.retenida) + " MWh retenidos según las curvas corregidas");
    }
  }
  {
    NReal max_p10 = -1, min_p90 = std::numeric_limits<NReal>::infinity();
    int e_alto = -1, e_bajo = -1;
    std::vector<int> familias = reglas.familias;
    // The back-test's choice always takes part, so a disagreement with it is caught even when its
    // family is not listed.
    if (std::find(familias.begin(), familias.end(), previo) == familias.end()) {
      familias.push_back(previo);
    }
    // Because one estimator's P10 never exceeds its own P90, the flag always involves two distinct
    // estimators whose bands do not overlap.
    for (const int e : familias) {
      if (!r.disponible[U(e)] || backtest.z[U(e)].empty()) continue;
      const TBanda b = banda_total(e);
      if (b.p10 > max_p10) {
        max_p10 = b.p10;
        e_alto = e;
      }
      if (b.p90 < min_p90) {
        min_p90 = b.p90;
        e_bajo = e;
      }
    }
    if (e_alto >= 0 && e_bajo >= 0 && max_p10 > min_p90 + 1e-9) {
      r.avisos |= kAvisoFamiliasDiscrepan;
      r.textos_avisos.push_back(
          "Estimadores de familias distintas no concuerdan: " + NombreEstimador(e_alto) + " da " +
          Fijo(r.total[U(e_alto)]) + " MWh (P10 " + Fijo(max_p10) + ") y " +
          NombreEstimador(e_bajo) + " " + Fijo(r.total[U(e_bajo)]) + " MWh (P90 " + Fijo(min_p90) +
          ")");
    }
  }
  const auto i24 = U(kEstimadorAjuste24h);
  r.total_calculo = r.disponible[i24] ? r.total[i24] : std::numeric_limits<NReal>::quiet_NaN();
  const auto lejos = [&](NReal x) {
    const NReal e = r.total_calculo, k = reglas.factor_calculo;
    // Without a restriction-computation total, or with a factor of 1 or less, the rule never
    // bites. The 0.5 MWh floor keeps small totals quiet: with factor 2, 3 against 1 MWh bites, but
    // 0.4 against 0.1 does not.
    if (!std::isfinite(e) || !(k > 1)) return false;
    const NReal grande = std::max(x, e), chico = std::min(x, e);
    return grande > 0.5 && grande > k * chico;
  };
  if (lejos(r.total[ip])) {
    r.avisos |= kAvisoLejosDelCalculo;
    r.textos_avisos.push_back("El total de " + NombreEstimador(previo) + " (" + Fijo(r.total[ip]) +
                              " MWh) y el del cálculo de restricciones (" + Fijo(r.total_calculo) +
                              " MWh) difieren en más de un factor " + Fijo(reglas.factor_calculo));
  }
  const int respaldo = static_cast<int>(reglas.respaldo);
  // At this point only the three rules above can have set bits. If the fallback is unavailable,
  // the flags stay but the recommendation does not move.
  if (r.avisos != 0 && previo != respaldo && r.disponible[U(respaldo)]) {
    r.recomendado = respaldo;
    r.respaldo = true;
    r.textos_avisos.push_back("Cifra a citar: la de " + NombreEstimador(reglas.respaldo) +
                              " (respaldo robusto) en lugar de " + NombreEstimador(previo));
  }

  // Bands of the figure to quote, each widened to hold what was held back.
  const auto rec = U(r.recomendado);
  const std::vector<NReal>& z = backtest.z[rec];
  bool ampliada = false;
  const auto ampliar = [&](TBanda& b, NReal retenida) {
    // Returns true only when it widened, and leaves P50 where it was. Example: a band of 10..20
    // with 25 MWh held back becomes 10..25.
    if (b.p10 <= retenida + 1e-9 && retenida <= b.p90 + 1e-9) return false;
    b.p10 = std::min(b.p10, retenida);
    b.p90 = std::max(b.p90, retenida);
    return true;
  };
  for (std::size_t k = 0; k < r.periodos.size(); ++k) {
    TFilaEstimacion& f = r.periodos[k];
    // The errors of the synthetic periods placed like this one, when there are enough of them.
    const std::vector<NReal>* zp = &z;
    const auto it = backtest.z_plantilla.find(inicios[k]);
    // Uses the errors of synthetic periods with the same untrimmed start only when there are at
    // least ten, enough for a P10; otherwise it uses the estimator's overall errors.
    if (it != backtest.z_plantilla.end() && it->second[rec].size() >= 10) zp = &it->second[rec];
    f.banda = BandaDe(f.energia[rec], EscalaError(f.siguiendo, f.energia[rec], m.PAut), *zp);
    // The band spans the edges' range: the period's level is no surer than the farm's own power
    // beside it says.
    if (f.siguiendo > 0) AmpliarConBordes(f.banda, f.bordes, o.bandas_bordes);
    if (ampliar(f.banda, f.retenida)) {
      f.avisos |= kAvisoBandaAmpliada;
      ampliada = true;
    }
  }
  for (TFilaEstimacion& h : r.horas) {
    // Hour rows always use the overall errors. Widening them sets only the row's own bit, not the
    // run's flag or text.
    h.banda = BandaDe(h.energia[rec], EscalaError(h.siguiendo, h.energia[rec], m.PAut), z);
    if (ampliar(h.banda, h.retenida)) h.avisos |= kAvisoBandaAmpliada;
  }
  r.banda_total = banda_total(r.recomendado);
  // ampliar is called before the || so that the total's band is widened even when a period's band
  // already was.
  ampliada = ampliar(r.banda_total, r.retenida_total) || ampliada;
  if (ampliada) {
    r.avisos |= kAvisoBandaAmpliada;
    r.textos_avisos.push_back("La banda P10-P90 de " + NombreEstimador(r.recomendado) +
                              " no contenía la energía retenida según las curvas corregidas (" +
                              Fijo(r.retenida_total) + " MWh en total): se amplió hasta ella");
  }
  // Told last: it moves no figure, and no rule above reads it.
  for (TFilaEstimacion& f : r.periodos) {
    if (f.sin_datos == 0) continue;
    f.avisos |= kAvisoSinDatos;
    r.avisos |= kAvisoSinDatos;
    // The period's length in samples, counted from its possibly trimmed start.
    const int muestras = static_cast<int>(std::lround((f.fin - f.inicio) / m.dt));
    r.textos_avisos.push_back("El periodo " + Instante(f.inicio) + " tiene " +
                              IntATexto(f.sin_datos) + " de " + IntATexto(muestras) +
                              " muestras sin datos válidos o sin consigna conocida: ninguna cifra "
                              "cuenta su energía, que puede ser mayor");
  }
  for (TFilaEstimacion& f : r.periodos) {
    // Fewer than an hour of such samples counts as a turbine's trip and is not reported.
    if (f.paradas < kMuestrasHora) continue;
    f.avisos |= kAvisoParadoEnConsigna;
    r.avisos |= kAvisoParadoEnConsigna;
    r.textos_avisos.push_back(
        "El periodo " + Instante(f.inicio) + " tiene " + IntATexto(f.paradas) +
        " muestras con el parque parado con viento bajo una consigna que no seguía: se cuentan "
        "sin pérdida; si la parada fue la propia limitación, la energía no suministrada es mayor");
  }
  // Judged on the errors of the final recommendation; a run with no periods never raises it.
  if (!r.periodos.empty() && std::ssize(z) < reglas.min_contraste) {
    r.avisos |= kAvisoContrasteEscaso;
    r.textos_avisos.push_back("El contraste solo tiene " + IntATexto(std::ssize(z)) +
                              " periodos sintéticos con muestras en la consigna para juzgar " +
                              NombreEstimador(r.recomendado) +
                              ": la elección del estimador y su banda P10-P90 se apoyan en muy "
                              "pocos casos");
  }
  bool primero = true;
  // The range covers available estimators only; with none available, both ends stay 0.
  for (int e = 0; e < kNumEstimadores; ++e) {
    if (!r.disponible[U(e)]) continue;
    r.total_minimo = primero ? r.total[U(e)] : std::min(r.total_minimo, r.total[U(e)]);
    r.total_maximo = primero ? r.total[U(e)] : std::max(r.total_maximo, r.total[U(e)]);
    primero = false;
  }
  return r;
}
