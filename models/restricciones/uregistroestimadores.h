#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xmatdefs.h"

// The estimators as references times corrections. A reference is a power the farm could have given
// at each sample (TReferencias holds it and what is fitted on it); a correction turns one reference
// into the power not supplied over a period. The tables below list the references and the
// corrections; the estimators are their product in a fixed order, counted, numbered and named from
// the rows while compiling: the 24-hour adjustment, then for each batch of references their own
// estimates and every correction of each that has what the correction needs, then the ensembles.
// A new correction is a file of its own (its estimate) and a row of kCorrecciones; a new reference
// is a row of kReferenciasEstimador and its fitted pieces in PrepararReferencias.

struct TPeriodoEstimado;  // uestimadores.h

// What can be fitted on a reference, as bits of TReferenciaEstimador::piezas: a correction needs
// some of them.
inline constexpr unsigned kPiezaContraccion = 1U;   // the share of the edges' residual that holds
inline constexpr unsigned kPiezaDispersion = 2U;    // TDispersion
inline constexpr unsigned kPiezaRuido = 4U;         // TRuido
inline constexpr unsigned kPiezaPersistencia = 8U;  // TPersistencia
inline constexpr unsigned kPiezasTodas =
    kPiezaContraccion | kPiezaDispersion | kPiezaRuido | kPiezaPersistencia;

struct TReferenciaEstimador {
  const char* nombre;  // its own estimate's name
  const char* raiz;    // its corrected estimates' names begin with it
  bool masculino;      // and their endings agree with it
  // References of a later batch follow every estimator of the earlier ones.
  int tanda;
  unsigned piezas;  // kPieza... fitted on it
  // It is the combined model's power: without a calibrator its estimators are unavailable.
  bool usa_combinado;
  // Its corrections that join the ensemble enter the plain ensemble's mean.
  bool en_conjunto;
};

inline constexpr TReferenciaEstimador kReferenciasEstimador[] = {
    // nombre, raiz, masculino, tanda, piezas, usa_combinado, en_conjunto
    {"combinado", "combinado", true, 1, kPiezasTodas, true, false},
    {"curva_binada", "binada", false, 1, kPiezasTodas, false, true},
    {"curva_sectores", "sectores", false, 1, kPiezasTodas, false, true},
    {"curva_local", "local", false, 2, kPiezaContraccion | kPiezaPersistencia, false, false},
};
inline constexpr int kNumReferencias = static_cast<int>(std::size(kReferenciasEstimador));

// Power not supplied per sample of the period, from one reference.
using TEstimacionCorreccion = std::vector<NReal>(const TPeriodoEstimado& x);

struct TCorreccionEstimador {
  const char* terminacion_masculina;
  const char* terminacion_femenina;
  unsigned necesita;  // kPieza... it reads of a reference
  // Its estimates join the plain ensemble (for the references that join it).
  bool en_conjunto;
  TEstimacionCorreccion* estimar;
};

// Each correction's estimate, in its own file uestimador_<nombre>.cpp.
TEstimacionCorreccion EstimarCorregida, EstimarEsperada, EstimarCensurada, EstimarPersistente,
    EstimarCondicional;

inline constexpr TCorreccionEstimador kCorrecciones[] = {
    // terminaciones, necesita, en_conjunto, estimar
    {"corregido", "corregida", kPiezaContraccion, true, EstimarCorregida},
    {"esperado", "esperada", kPiezaDispersion, false, EstimarEsperada},
    {"censurado", "censurada", kPiezaRuido, true, EstimarCensurada},
    {"persistente", "persistente", kPiezaPersistencia, true, EstimarPersistente},
    {"condicional", "condicional", kPiezaPersistencia, true, EstimarCondicional},
};
inline constexpr int kNumCorrecciones = static_cast<int>(std::size(kCorrecciones));

// An estimator not made of a reference and a correction: the 24-hour adjustment before the
// product, the ensembles after it.
struct TEstimadorPropio {
  const char* nombre;
  bool usa_combinado;
};
inline constexpr TEstimadorPropio kEstimadoresPrevios[] = {{"ajuste_24h", true}};
// Per sample, the mean of the members of the plain ensemble (MiembroDelConjunto), then that mean
// times the ratio of truth to its estimate on the farm's own back-test, then a weighted sum of all
// the estimators with the weights that fitted the farm's back-test periods best; the first and the
// last nothing where the farm ran below its set-point.
inline constexpr TEstimadorPropio kEstimadoresConjuntos[] = {
    {"conjunto_binadas", false}, {"conjunto_ajustado", false}, {"apilado", false}};

// One estimator: an estimator of its own, or a reference alone (correccion -1) or corrected.
// The row holds its own estimator by value and says so with a flag, not by a pointer to the
// table: an address compared with null is no constant under the sanitizers' instrumentation.
struct TFilaEstimador {
  TEstimadorPropio propio{"", false};
  bool es_propio = false;
  int referencia = -1;
  int correccion = -1;
};

[[nodiscard]] constexpr bool Aplica(const TCorreccionEstimador& k, const TReferenciaEstimador& r) {
  return (r.piezas & k.necesita) == k.necesita;
}

// Calls f with every estimator's row in the order of the tables, the files and the weights.
template <class F>
constexpr void RecorrerEstimadores(F&& f) {
  for (const TEstimadorPropio& p : kEstimadoresPrevios) f(TFilaEstimador{p, true});
  int ultima = 0;
  for (const TReferenciaEstimador& r : kReferenciasEstimador) ultima = std::max(ultima, r.tanda);
  for (int tanda = 1; tanda <= ultima; ++tanda) {
    for (int j = 0; j < kNumReferencias; ++j) {
      if (kReferenciasEstimador[j].tanda == tanda) f(TFilaEstimador{{"", false}, false, j, -1});
    }
    for (int k = 0; k < kNumCorrecciones; ++k) {
      for (int j = 0; j < kNumReferencias; ++j) {
        if (kReferenciasEstimador[j].tanda == tanda &&
            Aplica(kCorrecciones[k], kReferenciasEstimador[j])) {
          f(TFilaEstimador{{"", false}, false, j, k});
        }
      }
    }
  }
  for (const TEstimadorPropio& p : kEstimadoresConjuntos) f(TFilaEstimador{p, true});
}

inline constexpr int kNumEstimadores = [] {
  int n = 0;
  RecorrerEstimadores([&n](const TFilaEstimador&) { ++n; });
  return n;
}();

// The estimators in their order.
inline constexpr std::array<TFilaEstimador, kNumEstimadores> kEstimadores = [] {
  std::array<TFilaEstimador, kNumEstimadores> a{};
  std::size_t e = 0;
  RecorrerEstimadores([&](const TFilaEstimador& f) { a[e++] = f; });
  return a;
}();

[[nodiscard]] constexpr const TFilaEstimador& FilaEstimador(int e) {
  return kEstimadores[static_cast<std::size_t>(e)];
}

// Short names used in tables and files ("?" out of range).
std::string NombreEstimador(int e);

// Whether estimator e goes by the name `nombre`, compared piece by piece as NombreEstimador joins
// them.
[[nodiscard]] constexpr bool SeLlama(int e, std::string_view nombre) {
  const TFilaEstimador& f = FilaEstimador(e);
  if (f.es_propio) return nombre == f.propio.nombre;
  const TReferenciaEstimador& r = kReferenciasEstimador[f.referencia];
  if (f.correccion < 0) return nombre == r.nombre;
  const TCorreccionEstimador& k = kCorrecciones[f.correccion];
  const std::string_view raiz = r.raiz;
  return nombre.size() > raiz.size() && nombre.substr(0, raiz.size()) == raiz &&
         nombre[raiz.size()] == '_' &&
         nombre.substr(raiz.size() + 1) ==
             (r.masculino ? k.terminacion_masculina : k.terminacion_femenina);
}

// Reached only for a name no row gives; not a constant, so a lookup of such a name while
// compiling stops the build there.
int EstimadorInexistente();

// The number of the estimator or of the reference of that name, fixed while compiling.
consteval int PosicionEstimador(std::string_view nombre) {
  for (int e = 0; e < kNumEstimadores; ++e) {
    if (SeLlama(e, nombre)) return e;
  }
  return EstimadorInexistente();
}
consteval int PosicionReferencia(std::string_view nombre) {
  for (int j = 0; j < kNumReferencias; ++j) {
    if (nombre == kReferenciasEstimador[j].nombre) return j;
  }
  return EstimadorInexistente();
}

// The estimators and references the code names by themselves.
inline constexpr int kEstimadorAjuste24h = PosicionEstimador("ajuste_24h");
inline constexpr int kEstimadorBinada = PosicionEstimador("curva_binada");
inline constexpr int kEstimadorBinadaCorregida = PosicionEstimador("binada_corregida");
inline constexpr int kEstimadorConjunto = PosicionEstimador("conjunto_binadas");
inline constexpr int kEstimadorConjuntoAjustado = PosicionEstimador("conjunto_ajustado");
inline constexpr int kEstimadorApilado = PosicionEstimador("apilado");
inline constexpr int kReferenciaCombinado = PosicionReferencia("combinado");
inline constexpr int kReferenciaBinada = PosicionReferencia("curva_binada");
inline constexpr int kReferenciaSectores = PosicionReferencia("curva_sectores");
inline constexpr int kReferenciaLocal = PosicionReferencia("curva_local");

// The estimators that read the combined model (unavailable without a calibrator).
[[nodiscard]] constexpr bool UsaCombinado(int e) {
  const TFilaEstimador& f = FilaEstimador(e);
  return f.es_propio ? f.propio.usa_combinado : kReferenciasEstimador[f.referencia].usa_combinado;
}
// The estimators the plain ensemble averages: corrected, by a correction that joins it, from a
// reference that joins it.
[[nodiscard]] constexpr bool MiembroDelConjunto(int e) {
  const TFilaEstimador& f = FilaEstimador(e);
  return f.correccion >= 0 && kReferenciasEstimador[f.referencia].en_conjunto &&
         kCorrecciones[f.correccion].en_conjunto;
}
