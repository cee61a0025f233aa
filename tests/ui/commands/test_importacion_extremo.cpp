// From the public real files to the energy not supplied: a turbine's SCADA and the Horns Rev 1
// layout and curve are imported on the command line, then the chain runs through a real gateway.
// Skipped where the real data folder is absent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "carpetas.h"
#include "models/pasarela_prueba.h"
#include "ui/informe/navegador_prueba.h"
#include "uinforme.h"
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

namespace {

// A six-turbine farm nobody here built, kept in files alone: the Kelmarsh layout, and a wide table
// of its turbines made from the T1 turbine's November and December (power scaled to 2.05 MW) with
// the farm's set-point column: 5 MW for ten hours of strong wind on 2018-12-06, each turbine
// clipped to its share. Its report is printed to PDF and read back as a client would.
std::string TablaAnchaSeisMolinos(const std::string& carpeta) {
  std::ifstream f(DatosReales() / "scada" / "T1_turkey_2018.csv", std::ios::binary);
  const std::string ruta = carpeta + "/kelmarsh_scada.csv";
  std::ofstream s(ruta, std::ios::binary);
  s << "Timestamp";
  for (int m = 1; m <= 6; ++m) {
    s << ";KWF" << m << "_ActivePower_kW;KWF" << m << "_WindSpeed_ms;KWF" << m << "_WindDir_deg";
  }
  s << ";Park_Setpoint_MW\n";
  std::string linea;
  std::getline(f, linea);
  while (std::getline(f, linea)) {
    int d = 0, mes = 0, a = 0, h = 0, mi = 0;
    double kw = 0, v = 0, teo = 0, dir = 0;
    if (std::sscanf(linea.c_str(), "%d %d %d %d:%d,%lf,%lf,%lf,%lf", &d, &mes, &a, &h, &mi, &kw, &v,
                    &teo, &dir) != 9 ||
        mes < 11) {
      continue;
    }
    const bool restringido = mes == 12 && d == 6 && h >= 6 && h < 16;
    const double consigna = restringido ? 5 : 12.3;
    char b[160];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d", a, mes, d, h, mi);
    std::string fila = b;
    for (int m = 1; m <= 6; ++m) {
      double p = std::clamp(kw * 2.05 / 3.6 * (1 + 0.004 * m), 0.0, 2050.0);
      if (restringido) p = std::min(p, consigna * 1000 / 6);
      std::snprintf(b, sizeof b, ";%.2f;%.3f;%.1f", p, v * (1 + 0.003 * m), dir);
      fila += b;
    }
    std::snprintf(b, sizeof b, ";%.1f", consigna);
    s << fila << b << "\n";
  }
  return ruta;
}

TEST(SeisMolinosSinBaseDeDatos, InformeEnPDFDeUnParqueAjeno) {
  if (!fs::exists(DatosReales() / "scada" / "T1_turkey_2018.csv")) {
    GTEST_SKIP() << "sin datos reales en " << DatosReales();
  }
  const auto navegador = prueba_informe::Navegador();
  if (!navegador) GTEST_SKIP() << "chromium no está instalado";
  const fs::path carpeta =
      fs::temp_directory_path() / ("veltra_seis_pdf_" + std::to_string(::getpid()));
  fs::remove_all(carpeta);
  fs::create_directories(carpeta);
  const std::string raiz = (carpeta / "raiz").string();
  std::ostringstream salida, errores;
  const auto correr = [&](std::vector<std::string> args) {
    // No gateway listens there: the farm lives in its files alone.
    args.insert(args.end(), {"--raiz", raiz, "--pasarela", "127.0.0.1:1"});
    salida.str("");
    errores.str("");
    return ModeladoRO(args, salida, errores);
  };
  const fs::path real = DatosReales();
  ASSERT_EQ(
      correr({"importar-parque", "--central", "23", "--nombre", "Kelmarsh", "--disposicion",
              (real / "layouts" / "kelmarsh_layout_utm30n_DERIVED.csv").string(), "--huso", "30N",
              "--curva",
              (real / "turbines" / "nrel_turbine_models" / "VestasV82_1.65MW_82.csv").string(),
              "--diametro", "92"}),
      0)
      << errores.str();
  ASSERT_EQ(correr({"importar-scada", "--central", "23", TablaAnchaSeisMolinos(carpeta.string())}),
            0)
      << errores.str();
  EXPECT_THAT(errores.str(), HasSubstr("tabla ancha de 6 molinos (KWF1 … KWF6)"));
  ASSERT_EQ(correr({"calibrador", "--central", "23"}), 0) << errores.str();
  ASSERT_EQ(correr({"combinado", "--central", "23"}), 0) << errores.str();
  const std::string pdf = (carpeta / "kelmarsh.pdf").string();
  ASSERT_EQ(correr({"informe", "--central", "23", "--desde", "2018-12-01", "--hasta", "2018-12-31",
                    "--factor-smec", "1", "--pdf", pdf}),
            0)
      << errores.str();

  const std::optional<std::string> texto = prueba_informe::TextoPDF(pdf);
  if (!texto) GTEST_SKIP() << "pdftotext no está instalado (poppler-utils)";
  const std::string c = raiz + "/c23/c23_Restricciones";
  std::ifstream fr(c + ".json");
  const nlohmann::json resumen = nlohmann::json::parse(fr);
  std::ifstream fe(c + "_ens.json");
  const nlohmann::json ens = nlohmann::json::parse(fe);
  // Every period on one line from its start to its end, the band's columns, the headline figure
  // of the estimation's JSON, and no path of the machine.
  ASSERT_GE(resumen["periodos"].size(), 1U);
  std::vector<std::string> lineas;
  std::istringstream flujo(*texto);
  for (std::string l; std::getline(flujo, l);) lineas.push_back(l);
  for (const nlohmann::json& p : resumen["periodos"]) {
    std::string inicio = p["inicio"], fin = p["fin"];
    inicio[10] = fin[10] = ' ';
    inicio = inicio.substr(0, 16);
    fin = fin.substr(0, 16);
    SCOPED_TRACE(inicio);
    EXPECT_TRUE(std::any_of(lineas.begin(), lineas.end(), [&](const std::string& l) {
      return l.find(inicio) != std::string::npos && l.find(fin) != std::string::npos;
    }));
  }
  for (const char* t : {"P10", "P50", "P90"}) EXPECT_THAT(*texto, HasSubstr(t));
  const double cifra = ens["cifra_a_citar"]["SCADA_MWh"].get<double>();
  const std::size_t etiqueta = texto->find("Energía no suministrada a citar");
  ASSERT_NE(etiqueta, std::string::npos);
  EXPECT_THAT(texto->substr(etiqueta, 200), HasSubstr(NumeroFijoInforme(cifra, 3) + " MWh"));
  EXPECT_EQ(texto->find(carpeta.string()), std::string::npos);
  EXPECT_EQ(texto->find("file:"), std::string::npos);
  fs::remove_all(carpeta);
}

}  // namespace
