#include "upasosteoricos.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "formatos.h"

namespace {

// Equal bit for bit: -0 and 0, or two NaNs of other payloads, are other inputs.
bool Iguales(const TEntradaPaso& a, const TEntradaPaso& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

std::string TextoModeloTeorico(const TParque_ModeloTeorico& modelo) {
  const TFormatosNeutros neutros;
  std::ostringstream s;
  modelo.EscribirTexto(s);
  return std::move(s).str();
}

void TPasosTeoricos::Preparar(const TParque_ModeloTeorico& modelo, int n) {
  std::string texto = TextoModeloTeorico(modelo);
  if (texto != modelo_) {
    modelo_ = std::move(texto);
    slots_.clear();
  }
  if (n > static_cast<int>(slots_.size())) slots_.resize(static_cast<std::size_t>(n));
}

bool TPasosTeoricos::Buscar(int i, const TEntradaPaso& e, TPasoTeorico& paso) const {
  if (i < 0 || i >= static_cast<int>(slots_.size())) return false;
  const TSlot& s = slots_[static_cast<std::size_t>(i)];
  if (!s.hay || !Iguales(s.e, e)) return false;
  paso = s.paso;
  return true;
}

void TPasosTeoricos::Guardar(int i, const TEntradaPaso& e, const TPasoTeorico& paso) {
  if (i < 0 || i >= static_cast<int>(slots_.size())) return;
  TSlot& s = slots_[static_cast<std::size_t>(i)];
  if (s.hay) return;
  s = {true, e, paso};
}

int TPasosTeoricos::Guardados() const {
  int k = 0;
  for (const TSlot& s : slots_) k += s.hay ? 1 : 0;
  return k;
}

void PotenciaMCConPasos(const TParque_ModeloCombinado& mc, TParque_ModeloTeorico& mt,
                        TPasosTeoricos* pasos, int i, const TEntradaPaso& e, NReal& p_con_consigna,
                        NReal& p_sin_consigna) {
  TPasoTeorico paso;
  if (pasos == nullptr || !pasos->Buscar(i, e, paso)) {
    paso = TParque_ModeloCombinado::PasoTeorico(mt, e.cgm, e.rho, e.dir, e.v);
    if (pasos != nullptr) pasos->Guardar(i, e, paso);
  }
  mc.Corregir(paso, mt.potencia_autorizada_mw, e.dir, p_con_consigna, p_sin_consigna);
}
