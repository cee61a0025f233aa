// Compiled with loop vectorisation on and straight-line (SLP) vectorisation off: the latter is what
// turns a multiply and an add into one fused instruction on machines that have it.
#include "upasofila.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "errores.h"

// GCC is told to leave the plain step scalar and to use the full 512-bit width; clang has neither
// knob and is only given the instruction set.
#if defined(__clang__)
#define PASO_SIN_VECTORIZAR
#define PASO_AVX512 "avx512f"
#else
#define PASO_SIN_VECTORIZAR [[gnu::optimize("no-tree-vectorize")]]
#define PASO_AVX512 "avx512f,prefer-vector-width=512"
#endif

namespace {

[[gnu::always_inline]] inline void Cuerpo(const NReal* __restrict p, NReal* __restrict q, int desde,
                                          int hasta, const TCoeficientesPaso& k) {
  const NReal lateral = k.lateral;
  const NReal central = k.central;
  const NReal conserva = k.conserva;
  const NReal retorno = k.retorno;
  for (int c = desde; c <= hasta; ++c) {
    q[c] = (lateral * (p[c - 1] + p[c + 1]) + central * p[c]) * conserva + retorno;
  }
}

PASO_SIN_VECTORIZAR void PasoEscalar(const NReal* p, NReal* q, int desde, int hasta,
                                     const TCoeficientesPaso& k) {
  Cuerpo(p, q, desde, hasta, k);
}

void PasoSSE2(const NReal* p, NReal* q, int desde, int hasta, const TCoeficientesPaso& k) {
  Cuerpo(p, q, desde, hasta, k);
}

[[gnu::target("avx2")]] void PasoAVX2(const NReal* p, NReal* q, int desde, int hasta,
                                      const TCoeficientesPaso& k) {
  Cuerpo(p, q, desde, hasta, k);
}

// Rows that share their alignment (the model's own, see TFilaAlineada) are stepped with aligned
// loads only: the neighbours of a block of eight cells are taken from the blocks beside it
// instead of being loaded again across a cache-line boundary. The arithmetic is the plain loop's,
// lane by lane.
[[gnu::target("avx512f")]] void PasoAVX512Alineado(const NReal* p, NReal* q, int desde, int hasta,
                                                   const TCoeficientesPaso& k) {
  int c = desde;
  while (c <= hasta && (reinterpret_cast<std::uintptr_t>(q + c) & 63) != 0) ++c;
  Cuerpo(p, q, desde, std::min(c - 1, hasta), k);
  // Every load stays within p[c - 1], ..., p[hasta + 1]: the blocks run while the one after them
  // does too.
  if (c + 15 <= hasta + 1) {
    const __m512d lateral = _mm512_set1_pd(k.lateral);
    const __m512d central = _mm512_set1_pd(k.central);
    const __m512d conserva = _mm512_set1_pd(k.conserva);
    const __m512d retorno = _mm512_set1_pd(k.retorno);
    __m512i anterior = _mm512_castpd_si512(_mm512_set1_pd(p[c - 1]));
    __m512i actual = _mm512_castpd_si512(_mm512_load_pd(p + c));
    for (; c + 15 <= hasta + 1; c += 8) {
      const __m512i siguiente = _mm512_castpd_si512(_mm512_load_pd(p + c + 8));
      const __m512d izquierda =
          _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, actual, anterior, 7));
      const __m512d derecha =
          _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, siguiente, actual, 1));
      const __m512d x = _mm512_add_pd(_mm512_mul_pd(lateral, _mm512_add_pd(izquierda, derecha)),
                                      _mm512_mul_pd(central, _mm512_castsi512_pd(actual)));
      _mm512_store_pd(q + c, _mm512_add_pd(_mm512_mul_pd(x, conserva), retorno));
      anterior = actual;
      actual = siguiente;
    }
  }
  Cuerpo(p, q, c, hasta, k);
}

[[gnu::target(PASO_AVX512)]] void PasoAVX512(const NReal* p, NReal* q, int desde, int hasta,
                                             const TCoeficientesPaso& k) {
  const auto desfase = reinterpret_cast<std::uintptr_t>(p) ^ reinterpret_cast<std::uintptr_t>(q);
  if ((desfase & 63) == 0 && hasta - desde >= 32) {
    PasoAVX512Alineado(p, q, desde, hasta, k);
  } else {
    Cuerpo(p, q, desde, hasta, k);
  }
}

struct TVariante {
  const char* nombre;
  TFuncionPasoFila funcion;
  bool (*disponible)();
};

const TVariante kVariantes[] = {
    {"escalar", PasoEscalar, [] { return true; }},
    {"sse2", PasoSSE2, [] { return true; }},
    {"avx2", PasoAVX2, [] { return __builtin_cpu_supports("avx2") != 0; }},
    {"avx512", PasoAVX512, [] { return __builtin_cpu_supports("avx512f") != 0; }},
};

const TVariante& MasAncha() {
  const TVariante* mejor = &kVariantes[0];
  for (const TVariante& v : kVariantes) {
    if (v.disponible()) mejor = &v;
  }
  return *mejor;
}

std::atomic<const TVariante*>& VarianteActual() {
  static std::atomic<const TVariante*> actual{&MasAncha()};
  return actual;
}

}  // namespace

void PasoFila(const NReal* p, NReal* q, int desde, int hasta, const TCoeficientesPaso& k) {
  VarianteActual().load(std::memory_order_relaxed)->funcion(p, q, desde, hasta, k);
}

TFuncionPasoFila FuncionPasoFila() {
  return VarianteActual().load(std::memory_order_relaxed)->funcion;
}

std::vector<std::string> VariantesPasoFila() {
  std::vector<std::string> r;
  for (const TVariante& v : kVariantes) {
    if (v.disponible()) r.emplace_back(v.nombre);
  }
  return r;
}

std::string VariantePasoFila() { return VarianteActual().load()->nombre; }

void FijarVariantePasoFila(const std::string& nombre) {
  if (nombre.empty()) {
    VarianteActual().store(&MasAncha());
    return;
  }
  for (const TVariante& v : kVariantes) {
    if (nombre != v.nombre) continue;
    if (!v.disponible()) {
      throw Excepcion("Variante del paso de fila no disponible en esta máquina: " + nombre);
    }
    VarianteActual().store(&v);
    return;
  }
  throw Excepcion("Variante del paso de fila desconocida: " + nombre);
}
