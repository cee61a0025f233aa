#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "uscada_lectura.h"
#include "uscada_opciones.h"
#include "xmatdefs.h"

namespace scada {

inline constexpr std::int64_t kPaso = 600;  // seconds of the models' step

// Counts a dropped row in the summary, keeping the first few reasons.
void Descartar(TResumenScada& r, const std::string& texto);

// Sorts a source by instant (the file order kept among equal instants) and averages it on the
// 10-minute grid. Stamps about 10 minutes apart go to the nearest step and one record per step is
// kept, the nearest to the step's instant (the first of the file among equals); finer records are
// averaged into the step they start.
void AGrilla(TFuente& f, TResumenScada& r);

// Values of one source spread over the farm's steps: NaN where the source has nothing.
struct TVistaFuente {
  const TFuente* f = nullptr;
  std::int64_t desde = 0;
  std::vector<std::int32_t> fila;  // slot of the source at each farm step, or -1
  void Preparar(const TFuente& fuente, std::int64_t inicio, std::size_t pasos) {
    f = &fuente;
    desde = inicio;
    fila.assign(pasos, -1);
    for (std::size_t i = 0; i < fuente.ranura.size(); ++i) {
      fila[static_cast<std::size_t>((fuente.ranura[i] - inicio) / kPaso)] =
          static_cast<std::int32_t>(i);
    }
  }
  [[nodiscard]] bool Hay(std::size_t k) const { return fila[k] >= 0; }
  [[nodiscard]] NReal Valor(std::size_t k, int m) const {
    const int idx = f->indice[static_cast<std::size_t>(m)];
    if (idx < 0 || fila[k] < 0) return std::numeric_limits<NReal>::quiet_NaN();
    return f->media[static_cast<std::size_t>(fila[k]) * static_cast<std::size_t>(f->ancho) +
                    static_cast<std::size_t>(idx)];
  }
  [[nodiscard]] bool Tiene(int m) const { return f->indice[static_cast<std::size_t>(m)] >= 0; }
};

}  // namespace scada
