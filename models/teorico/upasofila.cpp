// Compiled with loop vectorisation on and straight-line (SLP) vectorisation off: the latter is what
// turns a multiply and an add into one fused instruction on machines that have it.
#include "upasofila.h"

#include <atomic>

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

using TFuncionPaso = void (*)(const NReal*, NReal*, int, int, const TCoeficientesPaso&);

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

[[gnu::target(PASO_AVX512)]] void PasoAVX512(const NReal* p, NReal* q, int desde, int hasta,
                                             const TCoeficientesPaso& k) {
  Cuerpo(p, q, desde, hasta, k);
}

struct TVariante {
  const char* nombre;
  TFuncionPaso funcion;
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
