/*
 * Forwards the model's view fitting and pixel-to-world conversions to its vista member; the two
 * pixel queries first convert the pixel to world coordinates, then search the turbines or ask
 * PV3EnPunto.
 */
#include <limits>

#include "uparques_modeloteorico.h"

void TParque_ModeloTeorico::AjustarVista(std::int32_t izq, std::int32_t arr, std::int32_t der,
                                         std::int32_t aba) {
  vista.Ajustar(izq, arr, der, aba, molinos);
}

void TParque_ModeloTeorico::MundoAPixel(NReal x, NReal y, std::int32_t& px,
                                        std::int32_t& py) const {
  vista.MundoAPixel(x, y, px, py);
}

void TParque_ModeloTeorico::PixelAMundo(std::int32_t px, std::int32_t py, NReal& x,
                                        NReal& y) const {
  vista.PixelAMundo(px, py, x, y);
}

TMolino* TParque_ModeloTeorico::MolinoCercano(std::int32_t px, std::int32_t py) const {
  // An empty view yields no turbine before any conversion is tried.
  if (VistaVacia()) return nullptr;
  NReal x = 0;
  NReal y = 0;
  PixelAMundo(px, py, x, y);
  TMolino* cercano = nullptr;
  NReal distancia = std::numeric_limits<NReal>::infinity();
  for (const auto& m : molinos) {
    const NReal d = Norma2D(x - m->posicion.dx, y - m->posicion.dy);
    // Strictly smaller: the first of equals stays.
    if (d < distancia) {
      distancia = d;
      cercano = m.get();
    }
  }
  // A turbine farther than three of its own rotor diameters counts as no hit; with diameter 100, a
  // point 350 away gives nullptr.
  if (cercano == nullptr || distancia > 3 * cercano->curva->diametro) return nullptr;
  return cercano;
}

NReal TParque_ModeloTeorico::PV3EnPixel(std::int32_t px, std::int32_t py) const {
  NReal x = 0;
  NReal y = 0;
  PixelAMundo(px, py, x, y);
  return PV3EnPunto(x, y);
}
