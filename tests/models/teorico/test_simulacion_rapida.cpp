// The fast farm computation against the plain one over the whole grid: every power, free wind and
// station value equal bit for bit, on small and large farms, a real layout and random inputs, for
// every variant of the row step this machine runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "errores.h"
#include "models/datos_reales.h"
#include "numtext.h"
#include "uparques_modeloteorico.h"
#include "uparquesreferencia.h"
#include "upasofila.h"

namespace {

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

using prueba::CarpetaDatosReales;
using prueba::LeerCsv;

// The real layout with its own curve, the station 1 km west of it; nothing when the data is absent.
std::unique_ptr<TParque_ModeloTeorico> HornsRev() {
  const std::filesystem::path dir = CarpetaDatosReales() / "layouts";
  if (!std::filesystem::exists(dir / "horns_rev_1_layout.csv")) return nullptr;
  TDAofNReal v, p;
  for (const auto& f : LeerCsv(dir / "horns_rev_1_V80_power_ct.csv")) {
    v.push_back(f.at(0));
    p.push_back(f.at(1) / 1000);
  }
  std::vector<std::unique_ptr<TMolino>> molinos;
  double x_min = 1e300, y_media = 0;
  const auto posiciones = LeerCsv(dir / "horns_rev_1_layout.csv");
  for (const auto& f : posiciones) {
    const int nid = static_cast<int>(f.at(0)) + 1;
    molinos.push_back(std::make_unique<TMolino>(nid, nid, 1, 1,
                                                std::make_unique<TCurvaAerogen>(1, "V80", 80, v, p),
                                                1.0, TPosicion(32, 'U', f.at(1), f.at(2))));
    x_min = std::min(x_min, f.at(1));
    y_media += f.at(2) / static_cast<double>(posiciones.size());
  }
  auto parque = TParque_ModeloTeorico::Crear("Horns Rev 1", std::move(molinos), 160);
  parque->meteo_utm_xe = x_min - 1000;
  parque->meteo_utm_yn = y_media;
  parque->CalcularPosicionesRelativas();
  return parque;
}

// Two turbines whose rotors overlap on one row (the later sees the earlier's deficit), one on the
// station and one at the edge of the grid.
std::unique_ptr<TParque_ModeloTeorico> Solapados() {
  std::vector<std::unique_ptr<TMolino>> molinos;
  const std::pair<double, double> pos[] = {{-300, 0}, {-300, 40}, {0, 0}, {400, -700}};
  int nid = 1;
  for (const auto& [x, y] : pos) {
    molinos.push_back(
        std::make_unique<TMolino>(nid, nid, 1, 1, CurvaReferencia2MW(), 1.0, TPosicion(x, y)));
    ++nid;
  }
  return TParque_ModeloTeorico::Crear("Solapados", std::move(molinos), 8);
}

struct TEntrada {
  double dir, v, limite, rho;
  bool sin_etha;
};

void AgregarMolinos(const TParque_ModeloTeorico& p, std::vector<std::uint64_t>& r) {
  for (const auto& m : p.molinos) {
    r.push_back(Bits(m->potencia));
    r.push_back(Bits(m->pv3_medio));
  }
}

// Simular, SimularDesdeAnemometro and the uncurtailed computation at the free wind found: every
// result and every turbine's power and mean density, as bits.
std::vector<std::uint64_t> Calcular(TParque_ModeloTeorico& p, const TEntrada& e) {
  std::vector<std::uint64_t> r;
  p.PrepararDireccion(e.dir, e.sin_etha);
  const double pv3 = PV3(e.v, e.rho);
  double meteo = 0;
  r.push_back(Bits(p.Simular(e.limite, pv3, e.rho, meteo)));
  r.push_back(Bits(meteo));
  r.push_back(Bits(p.PV3EnPunto(0, 0)));
  AgregarMolinos(p, r);
  bool convergido = false;
  double simulada = 0, libre = 0;
  r.push_back(Bits(p.SimularDesdeAnemometro(e.limite, pv3, e.rho, convergido, simulada, libre)));
  r.push_back(convergido ? 1 : 0);
  r.push_back(Bits(simulada));
  r.push_back(Bits(libre));
  AgregarMolinos(p, r);
  // The fast computation takes the first pass it already made when it can.
  const double PAut = p.potencia_autorizada_mw;
  double P = 0;
  if (!p.RepetirPrimeraPasada(PAut, libre, e.rho, P, meteo))
    P = p.Simular(PAut, libre, e.rho, meteo);
  r.push_back(Bits(P));
  r.push_back(Bits(meteo));
  r.push_back(Bits(p.PV3EnPunto(0, 0)));
  AgregarMolinos(p, r);
  return r;
}

void Comparar(TParque_ModeloTeorico& ref, TParque_ModeloTeorico& rap, const TEntrada& e) {
  SCOPED_TRACE(testing::Message() << "dir=" << e.dir << " v=" << e.v << " limite=" << e.limite
                                  << " rho=" << e.rho << " sin_etha=" << e.sin_etha);
  const auto esperado = Calcular(ref, e);
  ASSERT_TRUE(ref.TieneGrilla());
  for (const std::string& variante : VariantesPasoFila()) {
    SCOPED_TRACE(variante);
    FijarVariantePasoFila(variante);
    EXPECT_EQ(Calcular(rap, e), esperado);
    ASSERT_FALSE(rap.TieneGrilla());
  }
  FijarVariantePasoFila("");
}

// Random directions, speeds, limits (negative, below, at and above the authorised power),
// densities, station corrections and turbine etha.
std::vector<TEntrada> Entradas(int n, double PAut, std::uint64_t semilla) {
  std::mt19937_64 g(semilla);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<TEntrada> r;
  for (int i = 0; i < n; ++i) {
    const double limites[] = {-1, 0.3 * PAut * u(g), PAut * u(g), PAut, 2 * PAut};
    r.push_back({360 * u(g), 27 * u(g), limites[i % 5], 1.1 + 0.2 * u(g), i % 3 == 0});
  }
  return r;
}

void Desordenar(TParque_ModeloTeorico& p, std::uint64_t semilla) {
  std::mt19937_64 g(semilla);
  std::uniform_real_distribution<double> u(0, 1);
  for (auto& m : p.molinos) m->etha = 0.85 + 0.25 * u(g);
  p.meteo_etha.poner(2, 0.1 * (u(g) - 0.5));
  p.meteo_etha.poner(7, 0.1 * (u(g) - 0.5));
}

void CompararParque(const TParque_ModeloTeorico& base, int n, std::uint64_t semilla) {
  auto ref = TParque_ModeloTeorico::CrearCopia(base);
  auto rap = TParque_ModeloTeorico::CrearCopia(base);
  ref->UsarReferencia(true);
  Desordenar(*ref, semilla);
  Desordenar(*rap, semilla);
  for (const TEntrada& e : Entradas(n, base.potencia_autorizada_mw, semilla)) {
    Comparar(*ref, *rap, e);
  }
}

TEST(SimulacionRapida, ParquesPequenos) {
  CompararParque(*Solapados(), 30, 1);
  CompararParque(*ParqueEnFilasDeCinco("Filas", 10, 18, 1), 20, 2);
}

TEST(SimulacionRapida, OchentaMolinosEnRejilla) {
  CompararParque(*ParqueEnRejilla("Rejilla", 8, 10, 1), 3, 3);
}

TEST(SimulacionRapida, ParqueReal) {
  auto p = HornsRev();
  if (!p) GTEST_SKIP() << "sin datos reales en " << CarpetaDatosReales();
  CompararParque(*p, 3, 4);
}

TEST(SimulacionRapida, VientoParaPotenciaYCeldasGrandes) {
  // Coarse cells put rotors on the first and last columns and the station next to the last row.
  auto base = ParqueEnFilasDeCinco("Filas", 7, 14, 1);
  base->grilla_rotada_dx = 170;
  base->grilla_rotada_dy = 45;
  base->grilla_rotada_margen_dx = 60;
  auto ref = TParque_ModeloTeorico::CrearCopia(*base);
  auto rap = TParque_ModeloTeorico::CrearCopia(*base);
  ref->UsarReferencia(true);
  for (const TEntrada& e : Entradas(30, 14, 5)) Comparar(*ref, *rap, e);
  for (const double dir : {0.0, 93.0, 181.5, 270.0}) {
    SCOPED_TRACE(dir);
    ref->PrepararDireccion(dir, true);
    rap->PrepararDireccion(dir, true);
    for (const double objetivo : {0.0, 3.3, 7.0, 13.99}) {
      EXPECT_EQ(Bits(ref->VientoParaPotencia(objetivo)), Bits(rap->VientoParaPotencia(objetivo)));
    }
  }
}

TEST(SimulacionRapida, VientoLibreQueElPasoDeFilaRedondea) {
  // Mostly the row step leaves a free-stream row as it is, bit for bit, and the columns the wakes
  // have not reached are not computed; where it moves it by a rounding they all are.
  auto base = Solapados();
  auto ref = TParque_ModeloTeorico::CrearCopia(*base);
  auto rap = TParque_ModeloTeorico::CrearCopia(*base);
  ref->UsarReferencia(true);
  int fijos = 0, movidos = 0;
  for (double dir = 0.25; dir < 360 && (fijos < 3 || movidos < 3); dir += 7.5) {
    for (double v = 4; v < 16; v += 1.3) {
      base->PrepararDireccion(dir, true);
      const double x = PV3(v, 1.2);
      const double f = (base->m_lateral * (x + x) + base->m_central * x) * base->r_conserva +
                       base->r_retorno * x;
      int& cuenta = Bits(f) == Bits(x) ? fijos : movidos;
      if (cuenta >= 3) continue;
      ++cuenta;
      Comparar(*ref, *rap, {dir, v, 0.7 * base->potencia_autorizada_mw, 1.2, true});
    }
  }
  EXPECT_EQ(fijos, 3);
  EXPECT_EQ(movidos, 3);
}

TEST(SimulacionRapida, CurvaEditadaEntreDirecciones) {
  // The farm curve follows a turbine curve edited in place, as when it is summed every time.
  auto ref = Solapados();
  auto rap = Solapados();
  ref->UsarReferencia(true);
  for (auto* p : {ref.get(), rap.get()}) {
    p->PrepararDireccion(10, true);
    p->molinos[2]->curva->curva_P.poner(12, 1.5);
    p->molinos[2]->curva->CalcularCaracteristicas();
    p->PrepararDireccion(10, true);
  }
  ASSERT_EQ(ref->curva_parque->curva_P.n(), rap->curva_parque->curva_P.n());
  for (int k = 1; k <= ref->curva_parque->curva_P.n(); ++k) {
    EXPECT_EQ(Bits(ref->curva_parque->curva_P.elemento(k)),
              Bits(rap->curva_parque->curva_P.elemento(k)));
  }
  EXPECT_EQ(ref->curva_parque->P_max, rap->curva_parque->P_max);
}

TEST(SimulacionRapida, SinGrillaSoloLasCeldasDeLaEstacion) {
  auto p = Solapados();
  p->PrepararDireccion(270, true);
  double meteo = 0;
  (void)p->Simular(8, PV3(9, 1.225), 1.225, meteo);
  EXPECT_EQ(p->PV3EnPunto(0, 0), meteo);
  EXPECT_THAT([&] { (void)p->PV3EnPunto(500, 500); },
              testing::ThrowsMessage<Excepcion>(testing::StrEq(
                  "Parque Solapados: sin la grilla completa solo se conservan las celdas de la "
                  "estación")));
  EXPECT_EQ(p->PV3EnPunto(p->xr_min - 1, 0), 0.0);
  EXPECT_THAT([&] { p->PropagarFila(2); },
              testing::ThrowsMessage<Excepcion>(testing::StrEq(
                  "Parque Solapados: la dirección se preparó sin la grilla completa")));
}

// Every variant against the plain loop on rows that share their alignment or not, from every
// start within a block of eight cells and with widths around the block sizes: the bits of every
// cell written, and no cell outside desde..hasta touched.
TEST(SimulacionRapida, VariantesDelPasoBitABit) {
  std::mt19937_64 azar(7);
  std::uniform_real_distribution<NReal> valor(0.5, 2.0);
  const TCoeficientesPaso k{0.2137, 0.5726, 0.99987, 1.3e-4};
  TFilaAlineada p(300), q(300), esperado(300);
  for (NReal& x : p) x = valor(azar);
  for (const std::string& variante : VariantesPasoFila()) {
    for (const int desfase : {0, 1, 3}) {  // q's start against p's, in cells
      for (int desde = 2; desde < 10; ++desde) {
        for (const int ancho : {0, 1, 7, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65, 200}) {
          const int hasta = desde + ancho - 1;
          SCOPED_TRACE(variante + " desfase " + std::to_string(desfase) + " desde " +
                       std::to_string(desde) + " ancho " + std::to_string(ancho));
          std::fill(q.begin(), q.end(), -1.0);
          std::fill(esperado.begin(), esperado.end(), -1.0);
          FijarVariantePasoFila("escalar");
          PasoFila(p.data(), esperado.data() + desfase, desde, hasta, k);
          FijarVariantePasoFila(variante);
          PasoFila(p.data(), q.data() + desfase, desde, hasta, k);
          for (std::size_t c = 0; c < q.size(); ++c) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(q[c]), std::bit_cast<std::uint64_t>(esperado[c]))
                << "celda " << c;
          }
        }
      }
    }
  }
  FijarVariantePasoFila("");
}

TEST(SimulacionRapida, Variantes) {
  const auto v = VariantesPasoFila();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.front(), "escalar");
  EXPECT_EQ(VariantePasoFila(), v.back());
  EXPECT_THROW(FijarVariantePasoFila("neon"), Excepcion);
}

}  // namespace
