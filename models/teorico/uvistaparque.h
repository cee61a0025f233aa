#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "xmatdefs.h"

class TMolino;

// Pixel/metre mapping of the park map: the pixel rectangle and the world window, in metres east
// and north of the station, drawn in it.
struct TVista {
  std::int32_t px_izq = 0, px_arr = 0, px_der = 0, px_aba = 0;
  std::int32_t ancho_px = 0, alto_px = 0;
  NReal x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  NReal ancho_m = 0, alto_m = 0;

  // Fits the world window to the pixel rectangle: it always holds the station and every turbine
  // plus 300 m, widened so that metres are square on screen.
  void Ajustar(std::int32_t izq, std::int32_t arr, std::int32_t der, std::int32_t aba,
               const std::vector<std::unique_ptr<TMolino>>& molinos);
  // True while the pixel rectangle has no area: nothing can be drawn or picked on it.
  [[nodiscard]] bool Vacia() const { return ancho_px <= 0 || alto_px <= 0; }
  void MundoAPixel(NReal x, NReal y, std::int32_t& px, std::int32_t& py) const;
  void PixelAMundo(std::int32_t px, std::int32_t py, NReal& x, NReal& y) const;
};
