/*
 * Tests the synthetic series generator. A TTablaPotencia built from a farm model turns direction
 * and speed into power. GenerarSeries writes a series file from it, which is then read back
 * through TSeriesDeDatos. The same seed and options must give byte-identical files. Gaps,
 * curtailment and unavailability appear only when their options are set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "models/ayuda_empirico.h"
#include "ugeneradorseries.h"
#include "useriestemporales.h"

namespace fs = std::filesystem;

namespace {

// Binary mode, so the two files are compared byte for byte.
std::string Leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(GenerarSeries, MismaSemillaMismoArchivoYDefectosSoloAPedido) {
  const fs::path dir = ayuda::CarpetaTemporal("generador");
  auto mt = ayuda::Parque(10, 20);
  const TTablaPotencia tabla(*mt, 12, 1.0);  // coarse: cheap under the sanitizers
  TOpcionesGenerador o;
  o.n_muestras = 3000;
  o.semilla = 11;
  GenerarSeries(tabla, *mt, o, (dir / "a.sas").generic_string());
  GenerarSeries(tabla, *mt, o, (dir / "b.sas").generic_string());
  EXPECT_EQ(Leer(dir / "a.sas"), Leer(dir / "b.sas"));

  const TSeriesDeDatos s((dir / "a.sas").generic_string());
  // Version 1, nine series, a 10-minute period (1/6 hour), starting on 1 January 2015.
  EXPECT_EQ(s.VersionFormato, 1);
  EXPECT_EQ(s.NSeries, 9);
  EXPECT_EQ(s.NPuntos, 3000);
  EXPECT_EQ(s.PeriodoHoras, 1.0 / 6);
  EXPECT_EQ(s.FechaInicio, CodificarFecha(2015, 1, 1));
  // Without defects: no gap, the set-point at PAut, the farm fully available, power within PAut.
  for (int k = 1; k <= s.NPuntos; ++k) {
    // Gaps are written as -9999, so every value above -1000 means no gap in any series.
    for (const TVectR& v : s.Series) ASSERT_GT(v.elemento(k), -1000) << k;
    // Series 6 is the set-point, equal to PAut 20. Series 7 is availability, equal to 1. Series 8
    // is power and series 1 is direction, kept in [0, 360).
    ASSERT_EQ(s.Series[6].elemento(k), 20);
    ASSERT_EQ(s.Series[7].elemento(k), 1);
    ASSERT_GE(s.Series[2].elemento(k), 0);
    ASSERT_LE(s.Series[8].elemento(k), 20.5);  // density above standard may add a little
    ASSERT_GE(s.Series[1].elemento(k), 0);
    ASSERT_LT(s.Series[1].elemento(k), 360);
  }

  o.semilla = 12;
  o.n_muestras = 20000;
  // A new seed, more samples and all three defects switched on.
  o.huecos = o.consignas = o.disponibilidad = true;
  GenerarSeries(tabla, *mt, o, (dir / "c.sas").generic_string());
  const TSeriesDeDatos d((dir / "c.sas").generic_string());
  int huecos = 0, consignas = 0, fuera = 0;
  for (int k = 1; k <= d.NPuntos; ++k) {
    // A gap sample is counted once and excluded from the set-point and availability counts.
    if (d.Series[0].elemento(k) == -9999) {
      ++huecos;
      continue;
    }
    consignas += d.Series[6].elemento(k) < 20 ? 1 : 0;
    fuera += d.Series[7].elemento(k) < 1 ? 1 : 0;
  }
  EXPECT_GT(huecos, 10);
  EXPECT_GT(consignas, 10);
  EXPECT_GT(fuera, 10);
  EXPECT_NE(Leer(dir / "a.sas"), Leer(dir / "c.sas"));
  fs::remove_all(dir);
}

// Potencia takes direction first, then speed.
TEST(TTablaPotencia, SigueAlModelo) {
  auto mt = ayuda::Parque(1, 2);
  const TTablaPotencia tabla(*mt, 12, 1.0);  // coarse: cheap under the sanitizers
  // Calm, cut-out and beyond the table give nothing; the rated power at 16 m/s.
  EXPECT_EQ(tabla.Potencia(270, 0), 0);
  EXPECT_EQ(tabla.Potencia(270, -3), 0);
  EXPECT_GT(tabla.Potencia(270, 16), 1.5);
  // Speeds beyond the table give the value at its last speed, 30.
  EXPECT_EQ(tabla.Potencia(270, 31), tabla.Potencia(270, 30));
  // Directions wrap.
  EXPECT_DOUBLE_EQ(tabla.Potencia(-90, 9), tabla.Potencia(270, 9));
  EXPECT_DOUBLE_EQ(tabla.Potencia(630, 9), tabla.Potencia(270, 9));
}

}  // namespace
