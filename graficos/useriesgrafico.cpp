/*
 * Builds chart series and annotation boxes, draws point markers and finds the value range of
 * stacked series. Creating a series takes the next colour and marker from the chart's palette, so
 * the order of creation fixes their look.
 */
#include "useriesgrafico.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numtext.h"

NReal ValorOCero(const TSerieGrafico& s, std::size_t k) {
  // An index past the end or a non-finite value reads as zero, so a short or broken series adds
  // nothing to a stack.
  if (k >= s.valores.size() || !std::isfinite(s.valores[k])) return 0.0;
  return s.valores[k];
}

std::unique_ptr<TSerieGrafico> TSerieGrafico::Crear(const std::string& nombre, TDAofNReal valores,
                                                    TSerieGrafico* serieX, TPaletaGrafico* grafico,
                                                    const std::string& formato, bool abscisa) {
  auto s = std::make_unique<TSerieGrafico>();
  s->nombre = nombre;
  s->valores = std::move(valores);
  s->serieX = serieX;
  s->formato = formato;
  if (grafico != nullptr) {
    const TColor c = grafico->SiguienteColor();
    s->colorRelleno = c;
    s->colorLinea = c;
    s->colorMarcaRelleno = c;
    s->colorMarca = c;
    s->marca = grafico->SiguienteMarca();
    s->tipo = grafico->tipoDefecto;
  }
  // rol is 1 for an abscissa series; otherwise it is 2 when the series has an X series and 0 when
  // it has none.
  s->rol = abscisa ? 1 : (serieX != nullptr ? 2 : 0);
  return s;
}

std::unique_ptr<TCajaGraficoXY> TCajaGraficoXY::Crear(const std::string& texto, NReal x1, NReal y1,
                                                      NReal x2, NReal y2) {
  auto c = std::make_unique<TCajaGraficoXY>();
  c->texto = texto;
  c->x1 = x1;
  c->y1 = y1;
  c->x2 = x2;
  c->y2 = y2;
  return c;
}

void DibujarMarca(TLienzo& l, int x, int y, int s, std::uint8_t forma) {
  // A marker this far off the image cannot show, and its corners would overflow.
  constexpr int kLejos = 1 << 30;
  if (x < -kLejos || x > kLejos || y < -kLejos || y > kLejos) return;
  s = std::clamp(s, -kLejos, kLejos);
  const int x1 = x - s;
  const int x2 = x + s;
  const int y1 = y - s;
  const int y2 = y + s;
  switch (forma) {
    case mcCirculo:
      l.Elipse(x1, y1, x2, y2);
      break;
    case mcCuadrado:
      l.Rectangulo(x1, y1, x2, y2);
      break;
    case mcRombo:
      l.Poligono({{x, y - s}, {x - s, y}, {x, y + s}, {x + s, y}});
      break;
    case mcMas:
      l.Linea(x1, y, x2, y);
      l.Linea(x, y1, x, y2);
      break;
    case mcCruz:
      l.Linea(x1, y1, x2, y2);
      l.Linea(x1, y2, x2, y1);
      break;
    default:
      break;
  }
}

// Widens [bajo, alto] to cover every running sum across the series at each point, counting only as
// many points as the first series has. With no range yet it starts from [0, 0], so zero is always
// inside. For example, values 3 then -5 at one point give sums 3 and -2, so alto becomes at least
// 3 and bajo at most -2.
void RangoApiladas(const std::vector<TSerieGrafico*>& lista, NReal& bajo, NReal& alto,
                   bool& hayRango) {
  if (lista.empty()) return;
  if (!hayRango) {
    bajo = 0;
    alto = 0;
    hayRango = true;
  }
  const std::size_t n = lista.front()->valores.size();
  for (std::size_t k = 0; k < n; ++k) {
    NReal suma = 0;
    for (const TSerieGrafico* s : lista) {
      suma += ValorOCero(*s, k);
      if (suma < bajo) {
        bajo = suma;
      } else if (suma > alto) {
        alto = suma;
      }
    }
  }
}

TColor TPaletaGrafico::SiguienteColor() {
  const TColor c = kPaletaGrafico[static_cast<std::size_t>(iColor)];
  // The index wraps around, so colours repeat after the last palette entry.
  iColor = (iColor + 1) % static_cast<std::int32_t>(kPaletaGrafico.size());
  return c;
}

std::uint8_t TPaletaGrafico::SiguienteMarca() {
  const auto m = static_cast<std::uint8_t>(iMarca);
  // Cycles through the marker numbers 0 to 4.
  iMarca = (iMarca + 1) % 5;
  return m;
}
