#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lienzo.h"
#include "xmatdefs.h"

// The palette SiguienteColor walks through.
inline constexpr std::array<TColor, 15> kPaletaGrafico = {
    ColorRGB(0, 0, 0),       ColorRGB(128, 0, 0),   ColorRGB(0, 128, 0),   ColorRGB(128, 128, 0),
    ColorRGB(0, 0, 128),     ColorRGB(128, 0, 128), ColorRGB(0, 128, 128), ColorRGB(128, 128, 128),
    ColorRGB(192, 192, 192), ColorRGB(255, 0, 0),   ColorRGB(0, 255, 0),   ColorRGB(255, 255, 0),
    ColorRGB(0, 0, 255),     ColorRGB(255, 0, 255), ColorRGB(0, 255, 255)};

// What a chart hands to the series created for it: palette colours and marker shapes in turn,
// and its default drawing kind.
class TPaletaGrafico {
 public:
  explicit TPaletaGrafico(std::uint8_t tipoDefecto_) : tipoDefecto(tipoDefecto_) {}
  TColor SiguienteColor();
  std::uint8_t SiguienteMarca();

  std::uint8_t tipoDefecto;
  std::int32_t iColor = 0;
  std::int32_t iMarca = 0;
};

// Drawing kinds of a series.
inline constexpr std::uint8_t tgNoPintada = 0;
inline constexpr std::uint8_t tgAreasApiladas = 1;
inline constexpr std::uint8_t tgLineasYMarcas = 2;
inline constexpr std::uint8_t tgBarras = 3;
inline constexpr std::uint8_t tgBandasPorcentaje = 4;

// Marker shapes.
inline constexpr std::uint8_t mcCirculo = 0;
inline constexpr std::uint8_t mcCuadrado = 1;
inline constexpr std::uint8_t mcRombo = 2;
inline constexpr std::uint8_t mcMas = 3;
inline constexpr std::uint8_t mcCruz = 4;

// A named array of values: an abscissa series that supplies x values (rol 1), or an ordinate
// series that is drawn (rol 2 when created with an abscissa series, 0 without one).
class TSerieGrafico {
 public:
  // With a chart the series takes the chart's next palette colour, next marker shape and its
  // default kind; abscissa series are created without a chart so they consume neither.
  static std::unique_ptr<TSerieGrafico> Crear(const std::string& nombre, TDAofNReal valores,
                                              TSerieGrafico* serieX, TPaletaGrafico* grafico,
                                              const std::string& formato, bool abscisa);

  std::string nombre;
  TColor colorRelleno = 0;
  TColor colorLinea = 0;
  TColor colorMarcaRelleno = 0;
  TColor colorMarca = 0;
  std::uint8_t marca = mcMas;
  std::uint8_t tipo = tgNoPintada;
  std::uint8_t rol = 0;
  TDAofNReal valores;
  std::int32_t tamMarca = 3;
  std::int32_t anchoLinea = 1;
  std::vector<std::string> etiquetas;
  TSerieGrafico* serieX = nullptr;  // not owned: the chart owns its abscissa series
  bool ejeDerecho = false;
  std::string formato;
};

// A rectangle in data coordinates with an optional centred text.
class TCajaGraficoXY {
 public:
  static std::unique_ptr<TCajaGraficoXY> Crear(const std::string& texto, NReal x1, NReal y1,
                                               NReal x2, NReal y2);

  NReal x1 = 0;
  NReal y1 = 0;
  NReal x2 = 0;
  NReal y2 = 0;
  std::string texto;
  TColor colorRelleno = ninguno;
  TColor colorBorde = 0;
  TColor colorTexto = 0;
  bool ejeDerecho = false;
  std::int32_t estiloBorde = psSolido;
  std::int32_t estiloRelleno = bsSolido;
};

// Draws one marker of the given half-size centred at (x, y) with the canvas' pen and brush.
void DibujarMarca(TLienzo& lienzo, int x, int y, int s, std::uint8_t forma);

// Value k of a series, 0 where the series is short or the value is not finite, so that one bad
// sample does not break a stacked outline.
[[nodiscard]] NReal ValorOCero(const TSerieGrafico& s, std::size_t k);

// Widens [bajo, alto] with the running sums of the stacked series (the range starts at 0..0 when
// hayRango is false).
void RangoApiladas(const std::vector<TSerieGrafico*>& lista, NReal& bajo, NReal& alto,
                   bool& hayRango);
