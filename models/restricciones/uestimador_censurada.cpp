#include "uregistroestimadores.h"

const TCorreccionEstimador kCorreccionCensurada{
    "censurado", "censurada", [](const TReferenciaEstimador& ref) { return ref.ruido != nullptr; },
    [](const TPeriodoEstimado& x) {
      return PotenciaNoSuministradaCensurada(x.m, x.corregida, x.t, x.r.*x.ref.ruido,
                                             x.c.tolerancia);
    }};
