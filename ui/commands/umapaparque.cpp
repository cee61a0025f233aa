#include "umapaparque.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "errores.h"
#include "numtext.h"
#include "uescalacolores.h"

namespace {

constexpr std::int64_t kMaximoRegion = 32767;

// The colour bar, the field and the station at `s` canvas pixels per screen pixel, on the fixed
// scale or one fitted to the field.
void DibujarCampo(TParque_ModeloTeorico& modelo, TLienzo& pb, bool ajustada, int s) {
  const int W = pb.Ancho();
  const int H = pb.Alto();
  const int barra = kAltoBarraColores * s;
  modelo.AjustarVista(0, barra, W, H);
  // The speeds first: a fitted scale needs their range before the first colour.
  const bool hay_campo = modelo.TieneGrilla();
  std::vector<NReal> v;
  NReal vmin = 0, vmax = 0;
  bool alguna = false;
  if (hay_campo) {
    v.resize(static_cast<std::size_t>(W) * static_cast<std::size_t>(H - barra));
    std::size_t k = 0;
    for (int py = barra; py < H; ++py) {
      for (int px = 0; px < W; ++px, ++k) {
        v[k] = VelocidadDePV3(modelo.PV3EnPixel(px, py), DensidadEstandar);
        if (!(v[k] > 0)) continue;
        vmin = alguna ? std::min(vmin, v[k]) : v[k];
        vmax = alguna ? std::max(vmax, v[k]) : v[k];
        alguna = true;
      }
    }
  }
  TEscalaRedonda e{kVelocidadMinimaMapa, kVelocidadMaximaMapa, 1};
  if (ajustada && alguna) {
    // A nearly uniform field still gets a readable half metre per second.
    const NReal centro = (vmin + vmax) / 2;
    e = EscalaRedonda(std::min(vmin, centro - 0.25), std::max(vmax, centro + 0.25));
  }
  const TEscalaColor escala(e.minimo, e.maximo);
  const NReal rango = e.maximo - e.minimo;

  pb.BrochaEstilo(bsSolido);
  pb.BrochaColor(kBlanco);
  pb.RellenarRect(0, 0, W, H);
  for (int i = 0; i < W; ++i) {
    const TColor c = escala.Color(e.minimo + rango * i / W);
    for (int j = 0; j < barra; ++j) pb.Pixel(i, j, c);
  }
  pb.LetraTamano(8 * s);
  pb.LetraColor(kNegro);
  pb.LetraOrientacion(0);
  const int n = static_cast<int>(std::lround(rango / e.paso));
  for (int k = 1; k < n; ++k) {
    const NReal t = e.minimo + k * e.paso;
    const int x = TruncToInt(static_cast<NReal>(W) * k / n);
    for (int a = 0; a < s; ++a) {
      for (int j = 0; j < barra; ++j) pb.Pixel(x + a, j, kNegro);
    }
    pb.Texto(x + 2 * s, 0, RealAGeneral(Nint(t * 100) / 100));
  }
  const std::string fin = RealAGeneral(Nint(e.maximo * 100) / 100);
  pb.Texto(0, 0, RealAGeneral(Nint(e.minimo * 100) / 100));
  pb.Texto(0, 15 * s, "Vel (m/s)");
  pb.Texto(W - pb.AnchoTexto(fin) - s, 0, fin);
  if (hay_campo) {
    std::size_t k = 0;
    for (int py = barra; py < H; ++py) {
      for (int px = 0; px < W; ++px, ++k) {
        if (v[k] > 0) pb.Pixel(px, py, escala.Color(v[k]));
      }
    }
  }
  std::int32_t ax = 0;
  std::int32_t ay = 0;
  modelo.MundoAPixel(0, 0, ax, ay);
  pb.Texto(ax, ay, "(A)");
}

// Every turbine as a ring of its rotor's size (at least a few pixels) with its number beside it.
void DibujarMarcadores(const TParque_ModeloTeorico& modelo, TLienzo& pb, int s) {
  const NReal px_por_m =
      modelo.vista.ancho_m > 0 ? modelo.vista.ancho_px / modelo.vista.ancho_m : 0;
  pb.LetraTamano(8 * s);
  pb.LetraColor(kNegro);
  pb.LetraOrientacion(0);
  int numero = 0;
  for (const auto& m : modelo.molinos) {
    ++numero;
    std::int32_t x = 0;
    std::int32_t y = 0;
    modelo.MundoAPixel(m->posicion.dx, m->posicion.dy, x, y);
    const NReal d = m->curva ? m->curva->diametro : 0;
    const int r = std::max(4 * s, static_cast<int>(std::lround(d * px_por_m / 2)));
    pb.BrochaEstilo(bsVacio);
    pb.PlumaEstilo(psSolido);
    pb.PlumaAncho(s);
    pb.PlumaColor(kNegro);
    pb.Elipse(x - r, y - r, x + r + 1, y + r + 1);
    pb.BrochaEstilo(bsSolido);
    pb.BrochaColor(kBlanco);
    const std::string texto = IntATexto(numero);
    pb.Texto(x + r + s, y - pb.AltoTexto(texto) / 2, texto);
  }
}

// A bar of a round length, at most a quarter of the map's width, at the bottom left.
void DibujarBarraEscala(const TParque_ModeloTeorico& modelo, TLienzo& pb, int s) {
  if (modelo.vista.ancho_px <= 0 || !(modelo.vista.ancho_m > 0)) return;
  const NReal m_por_px = modelo.vista.ancho_m / modelo.vista.ancho_px;
  const NReal largo_m = LongitudRedonda(pb.Ancho() / 4.0 * m_por_px);
  if (!(largo_m > 0)) return;
  const int largo = static_cast<int>(std::lround(largo_m / m_por_px));
  const std::string texto =
      largo_m >= 1000 ? RealAGeneral(largo_m / 1000) + " km" : RealAGeneral(largo_m) + " m";
  pb.LetraTamano(8 * s);
  pb.LetraColor(kNegro);
  pb.LetraOrientacion(0);
  const int alto_texto = pb.AltoTexto(texto);
  const int x0 = 8 * s;
  const int y1 = pb.Alto() - 8 * s;
  const int y0 = y1 - 4 * s;
  // A white ground under the bar and its text keeps both readable on any colour.
  pb.BrochaEstilo(bsSolido);
  pb.BrochaColor(kBlanco);
  pb.RellenarRect(x0 - 3 * s, y0 - alto_texto - 4 * s,
                  x0 + std::max(largo, pb.AnchoTexto(texto)) + 3 * s, y1 + 3 * s);
  pb.BrochaColor(kNegro);
  pb.RellenarRect(x0, y0, x0 + largo, y1);
  pb.BrochaColor(kBlanco);
  pb.RellenarRect(x0 + largo / 2, y0 + s, x0 + largo - s, y1 - s);
  pb.Texto(x0, y0 - alto_texto - s, texto);
}

}  // namespace

int AltoBarraColores(const TOpcionesMapa& opciones) {
  return kAltoBarraColores * std::max(1, opciones.escala_px);
}

TEscalaRedonda EscalaRedonda(NReal minimo, NReal maximo, int marcas) {
  if (!(maximo > minimo)) maximo = minimo + 1;
  const NReal crudo = (maximo - minimo) / std::max(1, marcas);
  const NReal potencia = std::pow(10.0, std::floor(std::log10(crudo)));
  NReal paso = 10 * potencia;
  for (const NReal m : {1.0, 2.0, 5.0}) {
    if (m * potencia >= crudo) {
      paso = m * potencia;
      break;
    }
  }
  TEscalaRedonda e;
  e.paso = paso;
  // A end already on a step stays there despite the rounding of the division.
  e.minimo = std::floor(minimo / paso + 1e-9) * paso;
  e.maximo = std::ceil(maximo / paso - 1e-9) * paso;
  if (e.maximo - e.minimo < paso) e.maximo = e.minimo + paso;
  return e;
}

NReal LongitudRedonda(NReal maximo_m) {
  if (!(maximo_m > 0) || !std::isfinite(maximo_m)) return 0;
  const NReal potencia = std::pow(10.0, std::floor(std::log10(maximo_m)));
  for (const NReal m : {5.0, 2.0, 1.0}) {
    if (m * potencia <= maximo_m) return m * potencia;
  }
  return potencia;
}

void DibujarMapa(TParque_ModeloTeorico* modelo, TLienzo& pb, const TOpcionesMapa& opciones) {
  const int s = std::max(1, opciones.escala_px);
  if (modelo == nullptr || pb.Ancho() <= 0 || pb.Alto() <= kAltoBarraColores * s) return;
  if (!opciones.escala_ajustada && s == 1) {
    VelocidadesMT_To_PB(modelo, pb);
  } else {
    DibujarCampo(*modelo, pb, opciones.escala_ajustada, s);
  }
  if (opciones.marcadores) DibujarMarcadores(*modelo, pb, s);
  if (opciones.barra_escala) DibujarBarraEscala(*modelo, pb, s);
}

void VelocidadesMT_To_PB(TParque_ModeloTeorico* modelo, TLienzo& pb) {
  const int W = pb.Ancho();
  const int H = pb.Alto();
  if (modelo == nullptr || W <= 0 || H <= kAltoBarraColores) return;
  // 1. the speed scale the field and the colour bar share.
  const TEscalaColor escala(kVelocidadMinimaMapa, kVelocidadMaximaMapa);
  // 3. the farm's view fills the canvas below the colour bar.
  modelo->AjustarVista(0, kAltoBarraColores, W, H);
  // 4. a white background, where no cell of the field is drawn.
  pb.BrochaEstilo(bsSolido);
  pb.BrochaColor(kBlanco);
  pb.RellenarRect(0, 0, W, H);
  // 5. colour bar.
  const NReal rango = kVelocidadMaximaMapa - kVelocidadMinimaMapa;
  for (int i = 0; i < W; ++i) {
    const TColor c = escala.Color(kVelocidadMinimaMapa + rango * i / W);
    for (int j = 0; j < kAltoBarraColores; ++j) pb.Pixel(i, j, c);
  }
  // 6. ticks at 5..9 m/s; the texts sit on the brush colour, as after the white fill.
  pb.LetraColor(kNegro);
  pb.LetraOrientacion(0);
  for (int k = 1; k <= 5; ++k) {
    const int x = TruncToInt(static_cast<NReal>(W) * k / 6);
    for (int j = 0; j < kAltoBarraColores; ++j) pb.Pixel(x, j, kNegro);
    pb.Texto(x + 2, 0, RealAGeneral(Nint((k + kVelocidadMinimaMapa) * 10) / 10));
  }
  // 7. the labels of the bar's ends (4 and 10 m/s) and its unit.
  pb.Texto(0, 0, "4");
  pb.Texto(0, 15, "Vel (m/s)");
  pb.Texto(W - 13, 0, "10");
  // 8. the field, only where the model holds a grid.
  if (modelo->TieneGrilla()) {
    for (int px = 0; px < W; ++px) {
      for (int py = kAltoBarraColores; py < H; ++py) {
        const NReal v = VelocidadDePV3(modelo->PV3EnPixel(px, py), DensidadEstandar);
        if (v > 0) pb.Pixel(px, py, escala.Color(v));
      }
    }
  }
  // 9. the station.
  std::int32_t ax = 0;
  std::int32_t ay = 0;
  modelo->MundoAPixel(0, 0, ax, ay);
  pb.Texto(ax, ay, "(A)");
}

std::unique_ptr<TLienzo> DibujarMapaParque(TParque_ModeloTeorico& modelo, int ancho, int alto) {
  auto lienzo = TLienzo::Crear(ancho, alto);
  VelocidadesMT_To_PB(&modelo, *lienzo);
  return lienzo;
}

std::unique_ptr<TLienzo> CopiarRegion(const TLienzo& origen, int x1, int y1, int x2, int y2) {
  // In 64 bits: the corners come from arbitrary world positions.
  const std::int64_t ancho64 = std::int64_t{x2} - x1 + 1;
  const std::int64_t alto64 = std::int64_t{y2} - y1 + 1;
  if (ancho64 <= 0 || alto64 <= 0) return nullptr;
  if (ancho64 > kMaximoRegion || alto64 > kMaximoRegion) {
    throw Excepcion("Región demasiado grande para copiar: " + IntATexto(ancho64) + " x " +
                    IntATexto(alto64));
  }
  const int ancho = static_cast<int>(ancho64);
  const int alto = static_cast<int>(alto64);
  auto copia = TLienzo::Crear(ancho, alto);
  for (int y = 0; y < alto; ++y) {
    for (int x = 0; x < ancho; ++x) copia->Pixel(x, y, origen.Pixel(x1 + x, y1 + y));
  }
  return copia;
}
