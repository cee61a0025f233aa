#include "uregistroestimadores.h"

const TCorreccionEstimador kCorreccionCondicional{
    "condicional", "condicional",
    [](const TReferenciaEstimador& ref) { return ref.persistencia != nullptr; },
    [](const TPeriodoEstimado& x) {
      return PotenciaNoSuministradaCondicional(x.m, x.r.*x.ref.potencia, x.t,
                                               x.r.*x.ref.persistencia, x.c.n_persistencia,
                                               x.c.alcance, x.c.tolerancia_persistencia);
    }};
