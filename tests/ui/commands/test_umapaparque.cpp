#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "uescalacolores.h"
#include "umapaparque.h"
#include "uparquedemo.h"

namespace {

// The demo farm after one simulation of wind from the west at 8 m/s.
std::unique_ptr<TParque_ModeloTeorico> DemoSimulado(double direccion = 270) {
  auto p = CrearParqueDemo();
  p->PrepararDireccion(direccion, true, TModoGrilla::Completa);
  double pv3_meteo = 0;
  (void)p->Simular(100, PV3(8, DensidadEstandar), DensidadEstandar, pv3_meteo);
  return p;
}

TEST(VelocidadesMTToPB, BarraDeColoresYMarcas) {
  auto p = DemoSimulado();
  const auto mapa = DibujarMapaParque(*p);
  ASSERT_EQ(mapa->Ancho(), 978);
  ASSERT_EQ(mapa->Alto(), 616);
  const TEscalaColor escala(4, 10);
  // The bottom row of the bar is clear of the texts; the ticks sit at W k / 6.
  const int marcas[] = {163, 326, 489, 652, 815};
  for (const int x : marcas) {
    SCOPED_TRACE(x);
    for (const int y : {20, 29}) EXPECT_EQ(mapa->Pixel(x, y), kNegro);
  }
  for (const int i : {30, 100, 250, 400, 560, 700, 900, 977}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mapa->Pixel(i, 29), escala.Color(4 + 6.0 * i / 978));
  }
}

TEST(VelocidadesMTToPB, CadaPixelDelCampoTieneElColorDeSuVelocidad) {
  for (const double dir : {270.0, 45.0}) {
    SCOPED_TRACE(dir);
    auto p = DemoSimulado(dir);
    const auto mapa = DibujarMapaParque(*p, 400, 300);
    const TEscalaColor escala(4, 10);
    int blancos = 0;
    int coloreados = 0;
    // Every 7th pixel of the field, away from the "(A)" at the station.
    std::int32_t ax = 0;
    std::int32_t ay = 0;
    p->MundoAPixel(0, 0, ax, ay);
    for (int px = 0; px < 400; px += 7) {
      for (int py = 30; py < 300; py += 7) {
        if (px >= ax - 2 && px <= ax + 40 && py >= ay - 2 && py <= ay + 20) continue;
        const double v = VelocidadDePV3(p->PV3EnPixel(px, py), DensidadEstandar);
        const TColor esperado = v > 0 ? escala.Color(v) : kBlanco;
        ASSERT_EQ(mapa->Pixel(px, py), esperado) << px << ", " << py;
        (v > 0 ? coloreados : blancos) += 1;
      }
    }
    EXPECT_GT(coloreados, 0);
    // Wind from the north-east: the rotated grid leaves the map's corners outside it.
    if (dir == 45.0) {
      EXPECT_GT(blancos, 0);
    }
  }
}

TEST(VelocidadesMTToPB, SinDireccionPreparadaElCampoQuedaBlanco) {
  auto p = CrearParqueDemo();
  const auto mapa = DibujarMapaParque(*p, 300, 200);
  for (const auto& [x, y] : {std::pair{0, 199}, std::pair{150, 60}, std::pair{299, 199}}) {
    EXPECT_EQ(mapa->Pixel(x, y), kBlanco);
  }
  // The bar is drawn all the same.
  EXPECT_EQ(mapa->Pixel(0, 29), ColorRGB(0, 0, 255));
}

TEST(VelocidadesMTToPB, SinModeloOSinLugarNoDibujaNada) {
  auto lienzo = TLienzo::Crear(100, 100);
  lienzo->Pixel(5, 5, kNegro);
  VelocidadesMT_To_PB(nullptr, *lienzo);
  EXPECT_EQ(lienzo->Pixel(5, 5), kNegro);
  EXPECT_EQ(lienzo->Pixel(50, 20), kBlanco);

  auto p = DemoSimulado();
  auto bajo = TLienzo::Crear(100, 30);
  bajo->Pixel(5, 5, kNegro);
  VelocidadesMT_To_PB(p.get(), *bajo);
  EXPECT_EQ(bajo->Pixel(5, 5), kNegro);
  EXPECT_EQ(bajo->Pixel(50, 20), kBlanco);
}

// Demo farm simulated at `v` m/s from the west, drawn with the options on a 400 x 300 canvas.
std::unique_ptr<TLienzo> MapaCon(const TOpcionesMapa& o, double v = 8,
                                 std::unique_ptr<TParque_ModeloTeorico>* modelo = nullptr) {
  auto p = CrearParqueDemo();
  p->PrepararDireccion(270, true, TModoGrilla::Completa);
  double pv3_meteo = 0;
  (void)p->Simular(100, PV3(v, DensidadEstandar), DensidadEstandar, pv3_meteo);
  auto l = TLienzo::Crear(400 * o.escala_px, 300 * o.escala_px);
  DibujarMapa(p.get(), *l, o);
  if (modelo != nullptr) *modelo = std::move(p);
  return l;
}

bool Iguales(const TLienzo& a, const TLienzo& b) {
  if (a.Ancho() != b.Ancho() || a.Alto() != b.Alto()) return false;
  for (int y = 0; y < a.Alto(); ++y) {
    for (int x = 0; x < a.Ancho(); ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    }
  }
  return true;
}

TEST(DibujarMapa, SinOpcionesEsElDibujoDelDiseno) {
  auto p = DemoSimulado();
  const auto diseno = DibujarMapaParque(*p, 400, 300);
  auto l = TLienzo::Crear(400, 300);
  DibujarMapa(p.get(), *l, TOpcionesMapa{});
  EXPECT_TRUE(Iguales(*l, *diseno));
}

TEST(DibujarMapa, EscalaAjustadaDistingueUnParqueConVientoFuerte) {
  // At 16 m/s every speed of the field is above 10 m/s: one red on the fixed scale, the wakes
  // invisible. Fitted to the field, the wakes show in many colours.
  const auto colores = [](const TLienzo& l) {
    std::set<TColor> c;
    for (int y = 60; y < l.Alto(); y += 2) {
      for (int x = 0; x < l.Ancho(); x += 2) c.insert(l.Pixel(x, y));
    }
    c.erase(kBlanco);
    c.erase(kNegro);
    return c.size();
  };
  TOpcionesMapa o;
  o.escala_ajustada = true;
  const std::size_t fija = colores(*MapaCon({}, 16));
  const std::size_t ajustada = colores(*MapaCon(o, 16));
  EXPECT_GT(ajustada, 5 * fija) << fija << " colores en la escala fija";
}

TEST(DibujarMapa, MarcadoresYBarraDeEscalaSoloSeAnaden) {
  std::unique_ptr<TParque_ModeloTeorico> p;
  const auto base = MapaCon({}, 8, &p);
  TOpcionesMapa o;
  o.marcadores = true;
  const auto marcado = MapaCon(o);
  // Every turbine's neighbourhood changed, and far from all of them nothing did.
  for (const auto& m : p->molinos) {
    std::int32_t x = 0, y = 0;
    p->MundoAPixel(m->posicion.dx, m->posicion.dy, x, y);
    int cambios = 0;
    for (int dy = -12; dy <= 12; ++dy) {
      for (int dx = -12; dx <= 12; ++dx) {
        cambios += marcado->Pixel(x + dx, y + dy) != base->Pixel(x + dx, y + dy);
      }
    }
    EXPECT_GT(cambios, 10) << "molino en " << x << ", " << y;
  }
  EXPECT_EQ(marcado->Pixel(1, 299), base->Pixel(1, 299));

  o = {};
  o.barra_escala = true;
  const auto barra = MapaCon(o);
  // The bar's black start at the bottom left.
  EXPECT_EQ(barra->Pixel(9, 300 - 10), kNegro);
  EXPECT_EQ(barra->Pixel(399, 150), base->Pixel(399, 150));
}

TEST(DibujarMapa, ADosPixelesPorPuntoLaBarraDeColoresCrece) {
  TOpcionesMapa o;
  o.escala_px = 2;
  const auto l = MapaCon(o);
  ASSERT_EQ(l->Ancho(), 800);
  EXPECT_EQ(AltoBarraColores(o), 60);
  // Below the texts the bar keeps its column's colour down to row 59; row 60 is the field.
  for (const int x : {1, 450, 799}) {
    SCOPED_TRACE(x);
    EXPECT_NE(l->Pixel(x, 59), kBlanco);
    EXPECT_EQ(l->Pixel(x, 59), l->Pixel(x, 58));
    EXPECT_NE(l->Pixel(x, 61), l->Pixel(x, 59));
  }
}

TEST(EscalaRedonda, ExtremosYPasoRedondos) {
  struct Caso {
    double min, max, emin, emax, paso;
  };
  const Caso casos[] = {{4, 10, 4, 10, 1},
                        {7.3, 9.9, 7, 10, 0.5},
                        {9.61, 10.1, 9.6, 10.1, 0.1},
                        {0.2, 23.7, 0, 25, 5},
                        {8, 8, 8, 9, 0.2}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
    const TEscalaRedonda e = EscalaRedonda(c.min, c.max);
    EXPECT_NEAR(e.minimo, c.emin, 1e-9);
    EXPECT_NEAR(e.maximo, c.emax, 1e-9);
    EXPECT_NEAR(e.paso, c.paso, 1e-9);
  }
  EXPECT_EQ(LongitudRedonda(1234), 1000);
  EXPECT_EQ(LongitudRedonda(480), 200);
  EXPECT_EQ(LongitudRedonda(5), 5);
  EXPECT_EQ(LongitudRedonda(0), 0);
}

TEST(CopiarRegion, CopiaLosPixelesConAmbasEsquinas) {
  auto origen = TLienzo::Crear(20, 10);
  origen->Pixel(3, 2, kNegro);
  origen->Pixel(7, 6, ColorRGB(1, 2, 3));
  const auto copia = CopiarRegion(*origen, 3, 2, 7, 6);
  ASSERT_NE(copia, nullptr);
  EXPECT_EQ(copia->Ancho(), 5);
  EXPECT_EQ(copia->Alto(), 5);
  EXPECT_EQ(copia->Pixel(0, 0), kNegro);
  EXPECT_EQ(copia->Pixel(4, 4), ColorRGB(1, 2, 3));
  EXPECT_EQ(copia->Pixel(2, 2), kBlanco);
  // Beyond the source the copy stays white; an empty rectangle gives nothing.
  const auto fuera = CopiarRegion(*origen, 18, 8, 22, 12);
  ASSERT_NE(fuera, nullptr);
  EXPECT_EQ(fuera->Pixel(4, 4), kBlanco);
  EXPECT_EQ(CopiarRegion(*origen, 5, 5, 4, 9), nullptr);
}

}  // namespace
