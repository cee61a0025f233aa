#pragma once

#include <memory>

#include "lienzo.h"
#include "uparques_modeloteorico.h"

// Size of the map's paint boxes and the height of the colour bar above the field.
inline constexpr int kAnchoMapa = 978;
inline constexpr int kAltoMapa = 616;
inline constexpr int kAltoBarraColores = 30;
// Ends of the map's speed scale (m/s).
inline constexpr NReal kVelocidadMinimaMapa = 4;
inline constexpr NReal kVelocidadMaximaMapa = 10;

// Draws the wind field left by the model's last simulation on the canvas: the colour bar with its
// ticks and texts in the top 30 pixels, below it every pixel coloured by the wind speed at that
// place (white outside the grid, or everywhere when no direction was prepared), and "(A)" at the
// station. Fits the model's map to the canvas first. Without a model, or on a canvas with no room
// for the field, nothing is drawn.
void VelocidadesMT_To_PB(TParque_ModeloTeorico* modelo, TLienzo& pb);

// What the map can show beside the design's picture. Everything off, at one canvas pixel per
// screen pixel, is exactly the design's picture.
struct TOpcionesMapa {
  // The colour scale runs from the field's lowest to its highest speed (round ends) instead of
  // 4 to 10 m/s, so a farm in strong wind is not one red.
  bool escala_ajustada = false;
  // Each turbine as a ring with its number (its place in the model's list).
  bool marcadores = false;
  // A bar of a round length in metres at the bottom left.
  bool barra_escala = false;
  // Canvas pixels per screen pixel (a screen's device pixel ratio): the colour bar, the texts
  // and the marks grow with it, so the map reads the same on a dense screen.
  int escala_px = 1;
};

// The map with the options. Fits the model's map to the canvas (below the colour bar, whose
// height is kAltoBarraColores * escala_px) as the design's drawing does.
void DibujarMapa(TParque_ModeloTeorico* modelo, TLienzo& pb, const TOpcionesMapa& opciones);

// Height of the colour bar with the options.
[[nodiscard]] int AltoBarraColores(const TOpcionesMapa& opciones);

// The ends of a colour scale fitted to speeds from `minimo` to `maximo`: rounded outwards to the
// tick step, which is 1, 2 or 5 times a power of ten giving four to ten ticks; at least one step
// wide.
struct TEscalaRedonda {
  NReal minimo = 0;
  NReal maximo = 0;
  NReal paso = 0;
};
[[nodiscard]] TEscalaRedonda EscalaRedonda(NReal minimo, NReal maximo, int marcas = 6);

// A round length (1, 2 or 5 times a power of ten, in metres) no longer than `maximo_m`.
[[nodiscard]] NReal LongitudRedonda(NReal maximo_m);

// A new canvas of the given size with the model's map drawn on it.
std::unique_ptr<TLienzo> DibujarMapaParque(TParque_ModeloTeorico& modelo, int ancho = kAnchoMapa,
                                           int alto = kAltoMapa);

// A copy of the rectangle from (x1, y1) to (x2, y2), both corners included; parts outside the
// source stay white. Nothing when the rectangle has no width or height.
std::unique_ptr<TLienzo> CopiarRegion(const TLienzo& origen, int x1, int y1, int x2, int y2);
