// From the public real files to the energy not supplied: a turbine's SCADA and the Horns Rev 1
// layout and curve are imported on the command line, then the chain runs through a real gateway.
// Skipped where the real data folder is absent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../models/pasarela_prueba.h"
#include "carpetas.h"
#include "uinstantes.h"
#include "ulectorcsv.h"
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

// The lines of a table, each cut at its TABs (the line end dropped).
std::vector<std::vector<std::string>> LineasXLT(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::vector<std::vector<std::string>> r;
  std::string linea;
  while (std::getline(f, linea)) {
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    std::vector<std::string> campos;
    std::size_t p = 0;
    for (;;) {
      const std::size_t q = linea.find('\t', p);
      campos.push_back(linea.substr(p, q == std::string::npos ? std::string::npos : q - p));
      if (q == std::string::npos) break;
      p = q + 1;
    }
    r.push_back(std::move(campos));
  }
  return r;
}

std::vector<std::vector<std::string>> FilasCSV(const std::string& ruta) {
  TLectorCSV l(ruta);
  std::vector<std::vector<std::string>> r;
  TFilaCSV f;
  while (l.Siguiente(f)) r.emplace_back(f.campos.begin(), f.campos.end());
  return r;
}

// Both texts read to the same double.
void MismoNumero(const std::string& xlt, const std::string& csv) {
  const auto a = LeerReal(xlt);
  const auto b = LeerReal(csv);
  ASSERT_TRUE(a.has_value()) << xlt;
  ASSERT_TRUE(b.has_value()) << csv;
  EXPECT_EQ(*a, *b) << xlt << " / " << csv;
}

double Numero(const std::string& t) { return LeerReal(t).value_or(-1); }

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

  // The CSV tables and the JSON summary carry the .xlt tables' numbers to the last bit.
  const std::string carpeta = raiz_ + "/c22/";
  std::ifstream fj(carpeta + "c22_Restricciones.json");
  const nlohmann::json resumen = nlohmann::json::parse(fj);
  ASSERT_EQ(resumen["periodos"].size(), 1U);
  const nlohmann::json& periodo = resumen["periodos"][0];
  EXPECT_EQ(periodo["inicio"], "2018-01-13T12:00:00");

  const auto muestras_xlt = LineasXLT(periodo["tabla_xlt"].get<std::string>());
  const auto muestras_csv = FilasCSV(periodo["tabla_csv"].get<std::string>());
  // Samples until the blank line, then the period's own line.
  std::size_t k = 1;
  for (; k < muestras_xlt.size() && muestras_xlt[k].size() > 1; ++k) {
    const auto& x = muestras_xlt[k];
    ASSERT_LT(k - 1, muestras_csv.size());
    const auto& c = muestras_csv[k - 1];
    ASSERT_EQ(x.size(), 7U);
    std::string instante = x[0];
    instante[10] = 'T';
    EXPECT_EQ(c[0], instante);
    for (std::size_t j = 1; j <= 4; ++j) MismoNumero(x[j], c[j]);
    MismoNumero(x[5], c[8]);  // the combined power after the adjustment
    MismoNumero(x[6], c[9]);  // the power not supplied
  }
  EXPECT_EQ(k - 1, muestras_csv.size());
  ASSERT_EQ(muestras_xlt.size(), k + 3);
  const auto& linea_periodo = muestras_xlt[k + 2];
  EXPECT_EQ(Numero(linea_periodo[2]), periodo["energia_no_suministrada_scada_mwh"].get<double>());
  EXPECT_EQ(Numero(linea_periodo[4]), periodo["energia_no_suministrada_smec_mwh"].get<double>());

  const auto horaria_xlt = LineasXLT(carpeta + "c22_Restricciones_horarias.xlt");
  const auto horaria_csv = FilasCSV(carpeta + "c22_Restricciones_horarias.csv");
  ASSERT_EQ(horaria_xlt.size(), horaria_csv.size() + 2);  // its header and its totals
  for (std::size_t h = 0; h < horaria_csv.size(); ++h) {
    const auto& x = horaria_xlt[h + 1];
    const auto& c = horaria_csv[h];
    EXPECT_EQ(c[0], InstanteISO(Numero(x[0])));
    for (std::size_t j = 1; j <= 3; ++j) MismoNumero(x[j], c[j]);
  }
  const auto& totales = horaria_xlt.back();
  EXPECT_EQ(totales[0], "E[MWh] totales");
  EXPECT_EQ(Numero(totales[1]),
            resumen["totales"]["energia_no_suministrada_scada_mwh"].get<double>());
  EXPECT_EQ(Numero(totales[3]),
            resumen["totales"]["energia_no_suministrada_smec_mwh"].get<double>());
  EXPECT_GT(Numero(totales[1]), 0);

  // The farm's files run without a gateway once the SMEC/SCADA factor is given; without it the
  // refused connection says how to give it.
  const auto sin_pasarela = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "restricciones", "--central",         "22",     "--desde", "2018-01-01", "--hasta",
        "2018-01-31",    "--sin-estimadores", "--raiz", raiz_,     "--pasarela", "127.0.0.1:1"};
    args.insert(args.end(), extra.begin(), extra.end());
    salida_.str("");
    errores_.str("");
    return ModeladoRO(args, salida_, errores_);
  };
  EXPECT_EQ(sin_pasarela({}), 1);
  EXPECT_THAT(errores_.str(),
              HasSubstr("Sin base de datos, indique el factor SMEC/SCADA de la central con "
                        "--factor-smec."));
  ASSERT_EQ(sin_pasarela({"--factor-smec", "1.5"}), 0) << errores_.str();
  std::ifstream fj2(carpeta + "c22_Restricciones.json");
  const nlohmann::json sin_base = nlohmann::json::parse(fj2);
  EXPECT_EQ(sin_base["totales"]["energia_no_suministrada_smec_mwh"].get<double>(),
            1.5 * sin_base["totales"]["energia_no_suministrada_scada_mwh"].get<double>());
}

INSTANTIATE_TEST_SUITE_P(SQLite, ImportacionExtremo, testing::Values(std::string("sqlite")));

}  // namespace
