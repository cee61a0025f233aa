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
//
// With a folder set (FijarCarpetaPasosTeoricos) the passes also outlive the process: Preparar reads
// the ones kept there for the model's text and Conservar writes the new ones back, so a
// restriction run or a back-test after procesar-mc over the same series takes them instead of
// running the wake model again. A kept file is trusted only after a few of its passes, run again
// here, give the same bits; otherwise it is ignored and written anew.
class TPasosTeoricos {
 public:
  // Ready for `modelo` over n samples: what was kept for a model of the same text stays, anything
  // else is dropped (and, with a folder set, the passes kept there for this model are read).
  void Preparar(const TParque_ModeloTeorico& modelo, int n);
  // The pass of sample i when one was kept for exactly these inputs.
  bool Buscar(int i, const TEntradaPaso& e, TPasoTeorico& paso) const;
  // Keeps the pass of sample i unless the slot already holds one of this process (of other inputs
  // too: the first ones are the series' own, the ones worth keeping); one read from the folder
  // gives way.
  void Guardar(int i, const TEntradaPaso& e, const TPasoTeorico& paso);
  [[nodiscard]] int Guardados() const;
  // Writes every pass held to the folder when some are new since it was read; nothing without a
  // folder. A file that cannot be written costs only the time of computing them again: the error
  // is dropped. The folder keeps the files of the last 8 models written.
  void Conservar();
  // Never read from nor written to the folder: for a model no later run will use.
  void SoloEnMemoria() { en_memoria_ = true; }

 private:
  struct TSlot {
    bool hay = false;
    bool leido = false;  // read from the folder, not computed here
    bool nuevo = false;  // computed here and not written yet
    TEntradaPaso e;
    TPasoTeorico paso;
  };
  void LeerDeCarpeta(const TParque_ModeloTeorico& modelo);
  void PodarCarpeta();
  std::string modelo_;
  std::string archivo_;  // where this model's passes are kept, empty without a folder
  bool en_memoria_ = false;
  std::vector<TSlot> slots_;
};

// The folder the passes of every model are kept in between runs; empty (the default) keeps them
// only in memory.
void FijarCarpetaPasosTeoricos(const std::string& carpeta);
const std::string& CarpetaPasosTeoricos();

// The text a theoretical model is written as, locale-independent: two models of the same text
// compute the same numbers.
std::string TextoModeloTeorico(const TParque_ModeloTeorico& modelo);

// PotenciaMC of sample i on `mt` (a copy of mc's theoretical model), taking the theoretical pass
// from `pasos` when it holds it and keeping it there otherwise; without `pasos`, PotenciaMC.
void PotenciaMCConPasos(const TParque_ModeloCombinado& mc, TParque_ModeloTeorico& mt,
                        TPasosTeoricos* pasos, int i, const TEntradaPaso& e, NReal& p_con_consigna,
                        NReal& p_sin_consigna);
