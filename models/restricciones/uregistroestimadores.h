#pragma once

#include <array>
#include <string>
#include <vector>

#include "uestimadores.h"

// The estimators as references times corrections. A reference is a power the farm could have given
// at each sample (TReferencias holds it and what is fitted on it); a correction turns one reference
// into the power not supplied over a period. The registry lists the references, then the
// corrections, and builds the estimators from them in their order: the 24-hour adjustment, then for
// each batch of references their own estimates and every correction of each that has what the
// correction needs, then the ensembles. A new correction is a file of its own and a row of the
// registry.

// A reference and the pieces fitted on it; a null piece leaves out the corrections that need it.
struct TReferenciaEstimador {
  const char* nombre;  // its own estimate's name
  const char* raiz;    // its corrected estimates' names begin with it
  bool masculino;      // and their endings agree with it
  // References of a later batch follow every estimator of the earlier ones.
  int tanda;
  std::vector<NReal> TReferencias::*potencia;
  std::array<NReal, 4> TReferencias::*contraccion;
  TDispersion TReferencias::*dispersion;
  TRuido TReferencias::*ruido;
  TPersistencia TReferencias::*persistencia;
};

// One period as the corrections see it: the reference, and the reference corrected by its edges
// (NaN where the reference is missing).
struct TPeriodoEstimado {
  const TMuestrasParque& m;
  TTramo t;
  const TCorreccionLocal& c;
  const TReferencias& r;
  const TReferenciaEstimador& ref;
  const std::vector<NReal>& corregida;
};

struct TCorreccionEstimador {
  const char* terminacion_masculina;
  const char* terminacion_femenina;
  // What the correction needs of a reference.
  bool (*aplica)(const TReferenciaEstimador& ref);
  // Power not supplied per sample of the period.
  std::vector<NReal> (*estimar)(const TPeriodoEstimado& x);
};

// The corrections, one file each.
extern const TCorreccionEstimador kCorreccionCorregida;
extern const TCorreccionEstimador kCorreccionEsperada;
extern const TCorreccionEstimador kCorreccionCensurada;
extern const TCorreccionEstimador kCorreccionPersistente;
extern const TCorreccionEstimador kCorreccionCondicional;
