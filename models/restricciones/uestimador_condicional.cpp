/*
 * Passes the period's samples, reference power, persistence model and edge-search settings to the
 * conditional lost-power calculation.
 */
#include "uestimadores.h"

std::vector<NReal> EstimarCondicional(const TPeriodoEstimado& x) {
  return PotenciaNoSuministradaCondicional(x.m, x.ref.potencia, x.t, x.ref.persistencia,
                                           x.c.n_persistencia, x.c.alcance,
                                           x.c.tolerancia_persistencia);
}
