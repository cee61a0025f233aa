// The registry of the estimators: their names from the rows, and the estimate of every estimator
// over a period in the order the tables and files list them.
#include "uregistroestimadores.h"

#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "uestimadores.h"
#include "uparalelo.h"

namespace {

// NaN marks samples with no estimate.
constexpr NReal kNaN = std::numeric_limits<NReal>::quiet_NaN();

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// The names follow kEstimadores. A corrected estimator joins raiz, "_" and the ending agreeing
// with masculino; "binada" with the feminine ending gives "binada_corregida".
std::vector<std::string> Nombres() {
  std::vector<std::string> n;
  for (const TFilaEstimador& f : kEstimadores) {
    if (f.es_propio) {
      n.emplace_back(f.propio.nombre);
      continue;
    }
    const TReferenciaEstimador& r = kReferenciasEstimador[f.referencia];
    if (f.correccion < 0) {
      n.emplace_back(r.nombre);
      continue;
    }
    const TCorreccionEstimador& k = kCorrecciones[f.correccion];
    n.push_back(std::string(r.raiz) + "_" +
                (r.masculino ? k.terminacion_masculina : k.terminacion_femenina));
  }
  return n;
}

}  // namespace

std::string NombreEstimador(int e) {
  // Built once, on the first call.
  static const std::vector<std::string> n = Nombres();
  if (e < 0 || e >= static_cast<int>(n.size())) return "?";
  return n[U(e)];
}

std::vector<std::vector<std::vector<NReal>>> EstimarPeriodos(const TMuestrasParque& m,
                                                             const TReferencias& r,
                                                             const std::vector<TTramo>& tramos,
                                                             const TCorreccionLocal& c) {
  // There is one slot per period. Each task writes only its own slot, so results keep the order of
  // tramos whatever order the tasks run in.
  std::vector<std::vector<std::vector<NReal>>> p(tramos.size());
  std::vector<std::exception_ptr> fallos;
  ParaCadaIndice(
      static_cast<int>(tramos.size()),
      [&](int k, int) { p[U(k)] = EstimarPeriodo(m, r, tramos[U(k)], c); }, fallos);
  // Failures surface only after every task has run; the first recorded one is rethrown.
  for (const std::exception_ptr& f : fallos) {
    if (f) std::rethrow_exception(f);
  }
  return p;
}

std::vector<std::vector<NReal>> EstimarPeriodo(const TMuestrasParque& m, const TReferencias& r,
                                               TTramo t, const TCorreccionLocal& c) {
  // One NaN per sample of [t.a, t.b), standing in wherever a reference has no power.
  const std::vector<NReal> nada(U(t.b - t.a), kNaN);
  std::vector<std::vector<NReal>> p(kNumEstimadores);
  // 1. the 24-hour adjustment, rounded to single precision as that method does.
  const std::vector<NReal>& combinado = r[kReferenciaCombinado].potencia;
  p[U(kEstimadorAjuste24h)] = PotenciaNoSuministrada(
      m, combinado.empty() ? nada : EstimacionAjuste24h(m, combinado, t), t, true);
  // 2. each reference corrected by its edges, once for every correction that starts from it.
  std::array<std::vector<NReal>, kNumReferencias> corregidas;
  for (int j = 0; j < kNumReferencias; ++j) {
    const std::vector<NReal>& x = r[j].potencia;
    if (x.empty()) {
      corregidas[U(j)] = nada;
      continue;
    }
    // Each reference corrects with its own contraccion; every other setting comes from c.
    TCorreccionLocal ck = c;
    ck.contraccion = r[j].contraccion;
    // This is computed once per reference and shared by all its corrections in step 3.
    corregidas[U(j)] = CorregirLocalmente(m, x, t, ck);
  }
  // 3. the product.
  for (int e = 0; e < kNumEstimadores; ++e) {
    const TFilaEstimador& f = FilaEstimador(e);
    // Own estimators are filled in steps 1 and 4.
    if (f.es_propio) continue;
    const TPiezasReferencia& ref = r[f.referencia];
    if (f.correccion < 0) {
      std::vector<NReal> x = nada;
      if (!ref.potencia.empty()) {
        // The reference covers the whole series, so only the period's samples are copied.
        for (int i = t.a; i < t.b; ++i) x[U(i - t.a)] = ref.potencia[U(i)];
      }
      p[U(e)] = PotenciaNoSuministrada(m, x, t);
      continue;
    }
    p[U(e)] = kCorrecciones[f.correccion].estimar({m, t, c, ref, corregidas[U(f.referencia)]});
  }
  // 4. the ensembles. Their members' errors are only partly shared, so their mean is steadier than
  // any of them.
  std::vector<NReal>& conjunto = p[U(kEstimadorConjunto)];
  conjunto.assign(U(t.b - t.a), 0.0);
  for (int i = t.a; i < t.b; ++i) {
    // Samples not held at the set-point keep the 0 from assign, not NaN.
    if (!RetenidaEnConsigna(m, i, c.tolerancia_persistencia)) continue;
    NReal suma = 0;
    int n = 0;
    for (int e = 0; e < kNumEstimadores; ++e) {
      if (!MiembroDelConjunto(e)) continue;
      const NReal x = p[U(e)][U(i - t.a)];
      if (std::isfinite(x)) {
        suma += x;
        ++n;
      }
    }
    // When no member is finite, the sample is NaN.
    conjunto[U(i - t.a)] = n > 0 ? suma / n : kNaN;
  }
  std::vector<NReal>& ajustado = p[U(kEstimadorConjuntoAjustado)];
  ajustado = conjunto;
  // The scaling keeps zeros at 0 and NaN as NaN.
  for (NReal& x : ajustado) x *= c.factor_conjunto;
  // This must come last, because Apilar reads every row of p, including both ensembles just
  // filled.
  p[U(kEstimadorApilado)] = Apilar(m, p, t, c.pesos_apilado, c.tolerancia_persistencia);
  return p;
}
