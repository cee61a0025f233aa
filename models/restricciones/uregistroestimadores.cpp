// The registry of the estimators: the table of references, the corrections, and the product of both
// in the order the tables and files list the estimators.
#include "uregistroestimadores.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "errores.h"

namespace {

constexpr NReal kNaN = std::numeric_limits<NReal>::quiet_NaN();

std::size_t U(int i) { return static_cast<std::size_t>(i); }

const TReferenciaEstimador kReferencias[] = {
    {"combinado", "combinado", true, 1, &TReferencias::combinado, &TReferencias::k_combinado,
     &TReferencias::d_combinado, &TReferencias::r_combinado, &TReferencias::q_combinado},
    {"curva_binada", "binada", false, 1, &TReferencias::p_binada, &TReferencias::k_binada,
     &TReferencias::d_binada, &TReferencias::r_binada, &TReferencias::q_binada},
    {"curva_sectores", "sectores", false, 1, &TReferencias::p_sectores, &TReferencias::k_sectores,
     &TReferencias::d_sectores, &TReferencias::r_sectores, &TReferencias::q_sectores},
    {"curva_local", "local", false, 2, &TReferencias::p_local, &TReferencias::k_local, nullptr,
     nullptr, &TReferencias::q_local},
};

const TCorreccionEstimador* const kCorrecciones[] = {
    &kCorreccionCorregida,   &kCorreccionEsperada,    &kCorreccionCensurada,
    &kCorreccionPersistente, &kCorreccionCondicional,
};

// One estimator of the product: a reference alone (no correction) or corrected.
struct TFilaProducto {
  const TReferenciaEstimador* ref = nullptr;
  const TCorreccionEstimador* correccion = nullptr;
};

// The estimators before the product, and the ensembles after it.
const char* const kPrevios[] = {"ajuste_24h"};
const char* const kConjuntos[] = {"conjunto_binadas", "conjunto_ajustado", "apilado"};
constexpr int kNumPrevios = static_cast<int>(std::size(kPrevios));

struct TRegistro {
  std::vector<TFilaProducto> producto;
  std::vector<std::string> nombres;
};

TRegistro Construir() {
  TRegistro g;
  int ultima = 0;
  for (const auto& r : kReferencias) ultima = std::max(ultima, r.tanda);
  for (int tanda = 1; tanda <= ultima; ++tanda) {
    for (const auto& r : kReferencias) {
      if (r.tanda == tanda) g.producto.push_back({&r, nullptr});
    }
    for (const TCorreccionEstimador* k : kCorrecciones) {
      for (const auto& r : kReferencias) {
        if (r.tanda == tanda && k->aplica(r)) g.producto.push_back({&r, k});
      }
    }
  }
  for (const char* n : kPrevios) g.nombres.emplace_back(n);
  for (const TFilaProducto& f : g.producto) {
    if (f.correccion == nullptr) {
      g.nombres.emplace_back(f.ref->nombre);
    } else {
      g.nombres.push_back(std::string(f.ref->raiz) + "_" +
                          (f.ref->masculino ? f.correccion->terminacion_masculina
                                            : f.correccion->terminacion_femenina));
    }
  }
  for (const char* n : kConjuntos) g.nombres.emplace_back(n);
  // The estimators are numbered by TEstimador in tables, files and weights.
  if (static_cast<int>(g.nombres.size()) != kNumEstimadores ||
      g.nombres[U(static_cast<int>(TEstimador::Conjunto))] != kConjuntos[0]) {
    throw Excepcion("Registro de estimadores: " + std::to_string(g.nombres.size()) +
                    " estimadores para " + std::to_string(kNumEstimadores) + " números");
  }
  return g;
}

const TRegistro& Registro() {
  static const TRegistro g = Construir();
  return g;
}

}  // namespace

std::string NombreEstimador(TEstimador e) {
  const auto k = static_cast<int>(e);
  const auto& n = Registro().nombres;
  if (k < 0 || k >= static_cast<int>(n.size())) return "?";
  return n[U(k)];
}

std::vector<std::vector<NReal>> EstimarPeriodo(const TMuestrasParque& m, const TReferencias& r,
                                               TTramo t, const TCorreccionLocal& c) {
  const TRegistro& g = Registro();
  const std::vector<NReal> nada(U(t.b - t.a), kNaN);
  std::vector<std::vector<NReal>> p(kNumEstimadores);
  // 1. the 24-hour adjustment, rounded to single precision as that method does.
  p[static_cast<std::size_t>(TEstimador::Ajuste24h)] = PotenciaNoSuministrada(
      m, r.combinado.empty() ? nada : EstimacionAjuste24h(m, r.combinado, t), t, true);
  // 2. each reference corrected by its edges, once for every correction that starts from it.
  std::vector<std::vector<NReal>> corregidas(std::size(kReferencias));
  for (std::size_t j = 0; j < std::size(kReferencias); ++j) {
    const TReferenciaEstimador& ref = kReferencias[j];
    const std::vector<NReal>& x = r.*ref.potencia;
    if (x.empty()) {
      corregidas[j] = nada;
      continue;
    }
    TCorreccionLocal ck = c;
    ck.contraccion = r.*ref.contraccion;
    corregidas[j] = CorregirLocalmente(m, x, t, ck);
  }
  // 3. the product.
  int k = kNumPrevios;
  for (const TFilaProducto& f : g.producto) {
    std::vector<NReal>& destino = p[U(k++)];
    if (f.correccion == nullptr) {
      const std::vector<NReal>& x = r.*f.ref->potencia;
      std::vector<NReal> e = nada;
      if (!x.empty()) {
        for (int i = t.a; i < t.b; ++i) e[U(i - t.a)] = x[U(i)];
      }
      destino = PotenciaNoSuministrada(m, e, t);
      continue;
    }
    const auto j = static_cast<std::size_t>(f.ref - kReferencias);
    destino = f.correccion->estimar({m, t, c, r, *f.ref, corregidas[j]});
  }
  // 4. the ensembles. Their members' errors are only partly shared, so their mean is steadier than
  // any of them.
  std::vector<NReal>& conjunto = p[static_cast<std::size_t>(TEstimador::Conjunto)];
  conjunto.assign(U(t.b - t.a), 0.0);
  for (int i = t.a; i < t.b; ++i) {
    if (!RetenidaEnConsigna(m, i, c.tolerancia_persistencia)) continue;
    NReal suma = 0;
    int n = 0;
    for (int e = 0; e < kNumEstimadores; ++e) {
      if (!MiembroDelConjunto(EstimadorN(e))) continue;
      const NReal x = p[U(e)][U(i - t.a)];
      if (std::isfinite(x)) {
        suma += x;
        ++n;
      }
    }
    conjunto[U(i - t.a)] = n > 0 ? suma / n : kNaN;
  }
  std::vector<NReal>& ajustado = p[static_cast<std::size_t>(TEstimador::ConjuntoAjustado)];
  ajustado = conjunto;
  for (NReal& x : ajustado) x *= c.factor_conjunto;
  p[static_cast<std::size_t>(TEstimador::Apilado)] =
      Apilar(m, p, t, c.pesos_apilado, c.tolerancia_persistencia);
  return p;
}
