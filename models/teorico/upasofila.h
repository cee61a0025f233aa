#pragma once

#include <string>
#include <vector>

#include "xmatdefs.h"

// The row step of the grid-and-wake model, the loop every computation spends its time in:
//   q[c] = (lateral * (p[c - 1] + p[c + 1]) + central * p[c]) * conserva + retorno,  c =
//   desde..hasta
// p and q are the previous and the current row (1-based like the grid's rows, so element c is
// p[c]). Every variant gives the same bits as the plain loop: the operations are the same, in the
// same order, without fused multiply-adds; only the number of cells per instruction differs.
struct TCoeficientesPaso {
  NReal lateral = 0, central = 0, conserva = 0, retorno = 0;
};

void PasoFila(const NReal* p, NReal* q, int desde, int hasta, const TCoeficientesPaso& k);

// The variants this machine can run, the plain one ("escalar") first and the widest last.
std::vector<std::string> VariantesPasoFila();
// The variant in use: the widest this machine runs unless another was chosen.
std::string VariantePasoFila();
// Chooses a variant by name (for the comparisons and the timings); an empty name goes back to the
// widest. A variant this machine cannot run raises.
void FijarVariantePasoFila(const std::string& nombre);
