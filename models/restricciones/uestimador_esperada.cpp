/*
 * Turns the corrected estimate and the reference's error spread into expected lost power per
 * sample.
 */
#include "uestimadores.h"

std::vector<NReal> EstimarEsperada(const TPeriodoEstimado& x) {
  return PotenciaNoSuministradaEsperada(x.m, x.corregida, x.t, x.ref.dispersion, x.c.tolerancia);
}
