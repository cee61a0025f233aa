// The public real files import as they are; skipped where the real data folder is absent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "ucurvasaeros.h"
#include "uimportar_parque.h"
#include "uimportar_scada.h"
#include "uparques_modeloteorico.h"
#include "useriestemporales.h"

namespace {

namespace fs = std::filesystem;

// The VELTRA_DATOS_REALES environment variable, when set, overrides the default data folder, which
// is resolved relative to the source tree.
fs::path DatosReales() {
  if (const char* d = std::getenv("VELTRA_DATOS_REALES")) return d;
  return fs::path(VELTRA_DIR_FUENTES) / ".." / "shared" / "data" / "real";
}

class ImportarReal : public testing::Test {
 protected:
  // Skipping here leaves dir_ empty, which is why TearDown tests it before removing anything.
  void SetUp() override {
    if (!fs::exists(DatosReales() / "scada"))
      GTEST_SKIP() << "sin datos reales en " << DatosReales();
    dir_ = fs::temp_directory_path() / ("veltra_importar_real_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Resolves a path under the real data folder.
  std::string Real(const std::string& relativo) { return (DatosReales() / relativo).string(); }
  // Every test writes to this same output file inside its own temporary folder.
  std::string Salida() { return (dir_ / "serie.sas").string(); }
  fs::path dir_;
};

TEST_F(ImportarReal, T1ConFechasDiaMesAnioYCabeceraLatin1) {
  TOpcionesScada o;
  o.archivos = {Real("scada/T1_turkey_2018.csv")};
  o.salida = Salida();
  o.potencia_autorizada_mw = 3.6;
  const TResumenScada r = ImportarScada(o);
  std::ostringstream texto;
  EscribirResumenScada(texto, r);
  SCOPED_TRACE(texto.str());
  // 365 days × 144 steps = 52560, and the 50530 rows read leave 2030 steps as gaps.
  EXPECT_EQ(r.filas_leidas, 50530);
  EXPECT_EQ(r.filas_descartadas, 0);
  EXPECT_EQ(r.n_muestras, 52560);
  EXPECT_EQ(r.huecos, 2030);
  EXPECT_THAT(texto.str(), testing::HasSubstr("dirección=5 «Wind Direction (°)»"));
  EXPECT_THAT(texto.str(),
              testing::HasSubstr("Desde 2018-01-01T00:00:00 hasta 2018-12-31T23:50:00"));
  const TSeriesDeDatos s(Salida());
  ASSERT_EQ(s.NSeries, 9);
  EXPECT_EQ(s.NPuntos, 52560);
  // A 10-minute step, expressed in hours.
  EXPECT_EQ(s.PeriodoHoras, 1.0 / 6);
  // First row: 380.0477905 kW at 5.31133604 m/s from 259.9949036 degrees.
  EXPECT_EQ(s.Series[kSasVel].elemento(1), 5.31133604);
  EXPECT_EQ(s.Series[kSasAng].elemento(1), 259.9949036);
  // Power is read in kW and stored in MW.
  EXPECT_EQ(s.Series[kSasPE].elemento(1), 380.0477905 * 1e-3);
  // kSasCGM carries the 3.6 that was passed as potencia_autorizada_mw.
  EXPECT_EQ(s.Series[kSasCGM].elemento(1), 3.6);
  EXPECT_EQ(s.Series[kSasFDisp].elemento(1), 1);
}

TEST_F(ImportarReal, NRELConPosicionDeGondolaYFechasConTemblor) {
  TOpcionesScada o;
  o.archivos = {Real("scada/nrel_ge15_10min_2016.csv")};
  o.salida = Salida();
  // No authorised power is given for this file.
  const TResumenScada r = ImportarScada(o);
  std::ostringstream texto;
  EscribirResumenScada(texto, r);
  SCOPED_TRACE(texto.str());
  EXPECT_EQ(r.filas_leidas, 51411);
  EXPECT_EQ(r.n_muestras, 52703);  // to 23:40, the last stamp
  EXPECT_THAT(texto.str(),
              testing::HasSubstr("uso la posición de la góndola 4 «nacelle_position»"));
  EXPECT_THAT(texto.str(), testing::HasSubstr("potencia en kW"));
  // Stamps a few seconds off the grid land on their nearest step; three extra stamps between
  // two steps (17:55:08 beside 18:00:00) give way to the row on the step.
  EXPECT_EQ(r.filas_descartadas, 3);
  EXPECT_THAT(texto.str(), testing::HasSubstr("línea 22935: otra fila más cerca"));
  // Each step is either a gap or exactly one kept row: gaps plus 51411 minus 3 equals 52703.
  EXPECT_EQ(r.huecos + r.filas_leidas - r.filas_descartadas, 52703);
  const TSeriesDeDatos s(Salida());
  // A negative first reading of -7.4 kW is kept as it is, in MW.
  EXPECT_EQ(s.Series[kSasPE].elemento(1), -7.4e-3);
  EXPECT_EQ(s.Series[kSasAng].elemento(1), 0);
}

// Density files without stamps: the row's sequence number places it; the density comes back out
// of the models' density formula from the equivalent temperature.
TEST_F(ImportarReal, DSWESinFechasConDensidadYPorcentaje) {
  // Per file: rows expected, steps expected, and the first row's density, power percentage and
  // humidity.
  struct Caso {
    const char* archivo;
    int filas, pasos;
    double rho1, y1, hum1;
  };
  const Caso casos[] = {
      {"scada/dswe_inland_WT1.csv", 47542, 47542, 1.14022441, 39.31515152, 50},
      {"scada/dswe_offshore_WT5.csv", 16443, 16444, 1.219331311, 11.65333333, 50.082808},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.archivo);
    TOpcionesScada o;
    o.archivos = {Real(c.archivo)};
    o.salida = Salida();
    // With no stamps in the file, this start date anchors the row sequence numbers.
    o.inicio = 40389.0;  // 2010-07-30
    o.potencia_nominal_mw = 2;
    const TResumenScada r = ImportarScada(o);
    std::ostringstream texto;
    EscribirResumenScada(texto, r);
    SCOPED_TRACE(texto.str());
    EXPECT_EQ(r.filas_leidas, c.filas);
    EXPECT_EQ(r.n_muestras, c.pasos);
    // Inland has one row per step; offshore has one gap in 16444 steps.
    EXPECT_EQ(r.huecos, c.pasos - c.filas);
    EXPECT_THAT(texto.str(), testing::HasSubstr("secuencia=1 «Sequence No.»"));
    const TSeriesDeDatos s(Salida());
    // The percentage is taken of the 2 MW nominal power, so 39.3% gives 0.786 MW.
    EXPECT_EQ(s.Series[kSasPE].elemento(1), c.y1 * 0.02);
    // Pressure is filled with the standard 1013.25, which the density check then reuses.
    EXPECT_EQ(s.Series[kSasPre].elemento(1), 1013.25);
    EXPECT_EQ(s.Series[kSasHumRel].elemento(1), c.hum1);
    // The stored temperature must reproduce the file's density through DensidadAire to within
    // 1e-15.
    EXPECT_NEAR(DensidadAire(s.Series[kSasTemp].elemento(1), 1013.25, c.hum1), c.rho1, 1e-15);
  }
}

TEST_F(ImportarReal, DisposicionesYCurvas) {
  // Layout, curve file, UTM zone, model name, rotor diameter, expected turbine count and
  // authorised MW. Horns Rev gives 80 × 2 = 160, Lillgrund 48 × 2.3 = 110.4, and Kelmarsh 6 × 2.05
  // = 12.3.
  struct Caso {
    const char* disposicion;
    const char* curva;
    const char* huso;
    const char* modelo;
    double diametro;
    std::size_t molinos;
    double paut;
  };
  const Caso casos[] = {
      {"layouts/horns_rev_1_layout.csv", "layouts/horns_rev_1_V80_power_ct.csv", "32N", "", 80, 80,
       160},
      {"layouts/lillgrund_layout.csv", "layouts/lillgrund_SWT2.3-93_power_ct.csv", "33N", "", 93,
       48, 110.4},
      {"layouts/kelmarsh_WT_static.csv", "turbines/oedb/power_curves.csv", "", "MM92/2050", 0, 6,
       12.3},
      {"layouts/kelmarsh_layout_utm30n_DERIVED.csv", "turbines/oedb/power_curves.csv", "30U",
       "MM92/2050", 0, 6, 12.3},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.disposicion);
    TOpcionesParque o;
    o.disposicion = Real(c.disposicion);
    o.curva = Real(c.curva);
    o.huso = c.huso;
    o.modelo = c.modelo;
    o.diametro = c.diametro;
    o.central = 5;
    const TParqueImportado p = LeerParque(o);
    EXPECT_EQ(p.molinos.size(), c.molinos);
    EXPECT_NEAR(p.potencia_autorizada_mw, c.paut, 1e-9);
    const auto m = ModeloTeoricoDe(p);
    EXPECT_EQ(m->n_molinos(), static_cast<int>(c.molinos));
    // Saving and reloading the model must keep the turbine count.
    const std::string pmt = (dir_ / "p.pmt").string();
    m->GuardarEnArchivo(pmt);
    EXPECT_EQ(TParque_ModeloTeorico::CrearDesdeArchivo(pmt)->n_molinos(),
              static_cast<int>(c.molinos));
  }
}

// PROJ's conversion of the Kelmarsh latitudes agrees with the UTM the data folder derived by the
// transverse-Mercator series.
TEST_F(ImportarReal, KelmarshLatitudLongitudComoSuUTM) {
  // With no zone or diameter given, the next checks show LeerParque derives zone 30U and a 92 m
  // diameter for this layout.
  TOpcionesParque o;
  o.disposicion = Real("layouts/kelmarsh_WT_static.csv");
  o.curva = Real("turbines/oedb/power_curves.csv");
  o.modelo = "MM92/2050";
  const TParqueImportado p = LeerParque(o);
  EXPECT_EQ(p.huso, 30);
  EXPECT_EQ(p.zona, 'U');
  EXPECT_EQ(p.curva.diametro, 92);
  EXPECT_NEAR(p.molinos[0].xe, 639661.36, 0.01);
  EXPECT_NEAR(p.molinos[0].yn, 5807578.74, 0.01);
  EXPECT_EQ(p.molinos[0].nombre, "Kelmarsh 1");
}

}  // namespace
