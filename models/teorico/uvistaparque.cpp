#include "uvistaparque.h"

#include "numtext.h"
#include "uparques_modeloteorico.h"

namespace {

// The station and the turbines get this much room around them on the map (m).
constexpr NReal kMargenVista = 300;

}  // namespace

void TVista::Ajustar(std::int32_t izq, std::int32_t arr, std::int32_t der, std::int32_t aba,
                     const std::vector<std::unique_ptr<TMolino>>& molinos) {
  // 1. the drawing area in pixels.
  px_izq = izq;
  px_arr = arr;
  px_der = der;
  px_aba = aba;
  ancho_px = der - izq;
  alto_px = aba - arr;
  // 2. the station, at (0, 0), is always inside.
  x_min = x_max = y_min = y_max = 0;
  for (const auto& m : molinos) {
    const TPosicion& p = m->posicion;
    if (p.dx < x_min) {
      x_min = p.dx;
    } else if (p.dx > x_max) {
      x_max = p.dx;
    }
    if (p.dy < y_min) {
      y_min = p.dy;
    } else if (p.dy > y_max) {
      y_max = p.dy;
    }
  }
  // 3. room around the station and the turbines, so no mark sits on the edge.
  x_min -= kMargenVista;
  x_max += kMargenVista;
  y_min -= kMargenVista;
  y_max += kMargenVista;
  ancho_m = x_max - x_min;
  alto_m = y_max - y_min;
  // An empty rectangle has no scale to equalise.
  if (Vacia()) return;
  // 4. equal scales: the short side of the world window grows, evenly on both ends.
  const NReal ancho = ancho_px;
  const NReal alto = alto_px;
  if (alto / alto_m >= ancho / ancho_m) {
    const NReal e = (ancho_m / ancho * alto - alto_m) * 0.5;
    y_min -= e;
    y_max += e;
    alto_m = y_max - y_min;
  } else {
    const NReal e = (alto_m / alto * ancho - ancho_m) * 0.5;
    x_min -= e;
    x_max += e;
    ancho_m = x_max - x_min;
  }
}

void TVista::MundoAPixel(NReal x, NReal y, std::int32_t& px, std::int32_t& py) const {
  px = px_izq + NintToInt(ancho_px / ancho_m * (x - x_min));
  // North is up.
  py = px_aba - NintToInt(alto_px / alto_m * (y - y_min));
}

void TVista::PixelAMundo(std::int32_t px, std::int32_t py, NReal& x, NReal& y) const {
  x = ancho_m / ancho_px * (px - px_izq) + x_min;
  y = alto_m / alto_px * (px_aba - py) + y_min;
}
