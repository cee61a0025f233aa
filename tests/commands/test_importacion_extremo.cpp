// From the public real files to the energy not supplied: a turbine's SCADA and the Horns Rev 1
// layout and curve are imported on the command line, then the chain runs through a real gateway.
// Skipped where the real data folder is absent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../models/pasarela_prueba.h"
#include "carpetas.h"
#include "ulineacomandos.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

fs::path DatosReales() {
  if (const char* d = std::getenv("VELTRA_DATOS_REALES")) return d;
  return fs::path(VELTRA_DIR_FUENTES) / ".." / "shared" / "data" / "real";
}

class ImportacionExtremo : public prueba_modelos::BaseDePrueba {
 protected:
  void SetUp() override {
    if (!fs::exists(DatosReales() / "scada" / "T1_turkey_2018.csv")) {
      GTEST_SKIP() << "sin datos reales en " << DatosReales();
    }
    BaseDePrueba::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    raiz_ = carpeta_.ruta() + "/raiz";
  }
  int Correr(std::vector<std::string> args) {
    args.insert(args.end(), {"--raiz", raiz_, "--pasarela",
                             "localhost:" + std::to_string(servidor_->puerto())});
    salida_.str("");
    errores_.str("");
    return ModeladoRO(args, salida_, errores_);
  }
  std::string raiz_;
  std::ostringstream salida_, errores_;
};

// January of the turbine's year, the file as it is but for a set-point column the farm's own
// export would have: 1500 kW from 12:00 to 13:00 on the 13th (a day the power stays flat in strong
// wind), empty otherwise. One hour keeps the restriction pass, a farm computation per sample of
// the period and its adjustment window, short.
std::string EneroConConsigna(const std::string& carpeta) {
  std::ifstream f(DatosReales() / "scada" / "T1_turkey_2018.csv", std::ios::binary);
  const std::string ruta = carpeta + "/T1_enero.csv";
  std::ofstream s(ruta, std::ios::binary);
  std::string linea;
  std::getline(f, linea);
  linea.pop_back();  // CR
  s << linea << ",Setpoint (kW)\r\n";
  while (std::getline(f, linea) && linea.compare(3, 2, "01") == 0) {
    linea.pop_back();
    const bool restringido = linea.compare(0, 2, "13") == 0 && linea.compare(11, 3, "12:") == 0;
    s << linea << ',' << (restringido ? "1500" : "") << "\r\n";
  }
  return ruta;
}

TEST_P(ImportacionExtremo, T1YHornsRev) {
  const fs::path capas = DatosReales() / "layouts";
  ASSERT_EQ(
      Correr({"importar-parque", "--central", "22", "--nombre", "Horns Rev 1", "--base-datos",
              "--disposicion", (capas / "horns_rev_1_layout.csv").string(), "--huso", "32N",
              "--curva", (capas / "horns_rev_1_V80_power_ct.csv").string(), "--diametro", "80"}),
      0)
      << errores_.str();
  ASSERT_EQ(Correr({"bajar", "--central", "22"}), 0) << errores_.str();
  ASSERT_EQ(Correr({"importar-scada", "--central", "22", EneroConConsigna(carpeta_.ruta())}), 0)
      << errores_.str();
  EXPECT_THAT(errores_.str(), HasSubstr("consigna=6 «Setpoint (kW)»"));
  EXPECT_THAT(errores_.str(),
              HasSubstr("Potencia autorizada de " + raiz_ + "/c22/c22_parque_mt.pmt: 160 MW"));
  ASSERT_EQ(Correr({"calibrador", "--central", "22"}), 0) << errores_.str();
  ASSERT_EQ(Correr({"combinado", "--central", "22"}), 0) << errores_.str();
  ASSERT_EQ(Correr({"restricciones", "--central", "22", "--desde", "2018-01-01", "--hasta",
                    "2018-01-31"}),
            0)
      << errores_.str();
  EXPECT_THAT(salida_.str(), HasSubstr("Periodos de restricción: 1\n"));
}

INSTANTIATE_TEST_SUITE_P(SQLite, ImportacionExtremo, testing::Values(std::string("sqlite")));

}  // namespace
