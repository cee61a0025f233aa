/*
 * Computes a period's censored lost power from its corrected estimate and the reference's noise
 * model.
 */
#include "uestimadores.h"

std::vector<NReal> EstimarCensurada(const TPeriodoEstimado& x) {
  return PotenciaNoSuministradaCensurada(x.m, x.corregida, x.t, x.ref.ruido, x.c.tolerancia);
}
