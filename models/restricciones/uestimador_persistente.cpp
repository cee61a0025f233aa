/*
 * Predicts the period from edge residuals under the persistence model, then prices lost power from
 * that prediction.
 */
#include "uestimadores.h"

std::vector<NReal> EstimarPersistente(const TPeriodoEstimado& x) {
  const TPrediccionLocal p = PredecirLocalmente(x.m, x.ref.potencia, x.t, x.ref.persistencia,
                                                x.c.n_persistencia, x.c.alcance);
  return PotenciaNoSuministradaPrediccion(x.m, p, x.t, x.c.tolerancia_persistencia);
}
