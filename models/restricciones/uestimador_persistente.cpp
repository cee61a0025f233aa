#include "uregistroestimadores.h"

const TCorreccionEstimador kCorreccionPersistente{
    "persistente", "persistente",
    [](const TReferenciaEstimador& ref) { return ref.persistencia != nullptr; },
    [](const TPeriodoEstimado& x) {
      const TPrediccionLocal p = PredecirLocalmente(
          x.m, x.r.*x.ref.potencia, x.t, x.r.*x.ref.persistencia, x.c.n_persistencia, x.c.alcance);
      return PotenciaNoSuministradaPrediccion(x.m, p, x.t, x.c.tolerancia_persistencia);
    }};
