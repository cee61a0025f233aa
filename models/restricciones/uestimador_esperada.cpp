#include "uregistroestimadores.h"

const TCorreccionEstimador kCorreccionEsperada{
    "esperado", "esperada",
    [](const TReferenciaEstimador& ref) { return ref.dispersion != nullptr; },
    [](const TPeriodoEstimado& x) {
      return PotenciaNoSuministradaEsperada(x.m, x.corregida, x.t, x.r.*x.ref.dispersion,
                                            x.c.tolerancia);
    }};
