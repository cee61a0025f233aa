#pragma once

#include <string>
#include <vector>

#include "uparques_modelocombinado.h"
#include "xmatdefs.h"

// The inputs of one sample's combined power, as PotenciaMC takes them.
struct TEntradaPaso {
  NReal cgm = 0, rho = 0, dir = 0, v = 0;
};

// The theoretical passes of a series' samples, kept per sample beside the exact inputs they came
// from, for one theoretical model known by its text. A restriction run, the back-test's combined
// model (fitted on other samples over the same theoretical model) and the estimation all need the
// wake model at the same samples: a pass is taken from here only for the same model text and the
// same inputs bit for bit, so it is the number the pass itself would give. Slots are written once;
// threads may fill and read different samples at the same time.
class TPasosTeoricos {
 public:
  // Ready for `modelo` over n samples: what was kept for a model of the same text stays, anything
  // else is dropped.
  void Preparar(const TParque_ModeloTeorico& modelo, int n);
  // The pass of sample i when one was kept for exactly these inputs.
  bool Buscar(int i, const TEntradaPaso& e, TPasoTeorico& paso) const;
  // Keeps the pass of sample i unless the slot already holds one (of other inputs too: the first
  // ones are the series' own, the ones worth keeping).
  void Guardar(int i, const TEntradaPaso& e, const TPasoTeorico& paso);
  [[nodiscard]] int Guardados() const;

 private:
  struct TSlot {
    bool hay = false;
    TEntradaPaso e;
    TPasoTeorico paso;
  };
  std::string modelo_;
  std::vector<TSlot> slots_;
};

// The text a theoretical model is written as, locale-independent: two models of the same text
// compute the same numbers.
std::string TextoModeloTeorico(const TParque_ModeloTeorico& modelo);

// PotenciaMC of sample i on `mt` (a copy of mc's theoretical model), taking the theoretical pass
// from `pasos` when it holds it and keeping it there otherwise; without `pasos`, PotenciaMC.
void PotenciaMCConPasos(const TParque_ModeloCombinado& mc, TParque_ModeloTeorico& mt,
                        TPasosTeoricos* pasos, int i, const TEntradaPaso& e, NReal& p_con_consigna,
                        NReal& p_sin_consigna);
