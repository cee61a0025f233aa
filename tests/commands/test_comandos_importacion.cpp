/*
 * Runs the farm and SCADA import commands against the test gateway over an empty farm database,
 * checking what they leave in the database, in the central's model file and in its series. SetUp
 * points the root folder into the fixture's temporary folder and fills the import options with a
 * three-turbine farm whose layout and curve files `Archivo` writes there. The first test imports
 * into the database, downloads with the `bajar` handler and compares that model with one written
 * straight to a file. The second makes an insert fail midway, and the third imports without a
 * database before importing SCADA.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../models/pasarela_prueba.h"
#include "carpetas.h"
#include "errores.h"
#include "ucomandos_importacion.h"
#include "ucomandos_modeloteorico.h"
#include "uestadoaplicacion.h"
#include "uparques_modeloteorico.h"
#include "useriestemporales.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Fifteen points, two of them at 25 m/s (2000 kW, then 0), so the downloaded curve must keep n()
// == 15. The 2000 kW peak makes each turbine 2 MW, and three of them 6 MW, as the importer's
// message says.
const char* const kCurva =
    "wind_speed_ms,power_kw\n3,0\n4,66\n5,154\n6,282\n7,460\n8,696\n9,996\n10,1341\n11,1661\n"
    "12,1866\n13,1958\n14,1988\n15,2000\n25,2000\n25,0\n";

// A gateway over an empty farm database, a working folder, and a small farm's files.
class ComandosImportacion : public prueba_modelos::BaseDePrueba {
 protected:
  void SetUp() override {
    BaseDePrueba::SetUp();
    // A skipped or fatally failed base setup leaves no folder or gateway to build on.
    if (IsSkipped() || HasFatalFailure()) return;
    raiz_ = carpeta_.ruta() + "/raiz";
    // The root is set before it is initialised, so the central's files (ArchivoModeloTeorico(30),
    // ArchivoCentral) resolve inside the fixture's folder.
    FijarCarpetaRaiz(raiz_);
    IniciarCarpetaRaiz();
    o_.parque.disposicion =
        Archivo("d.csv", "name,x_m,y_m\nA,600400,6200250\nB,600700,6200290\nC,601000,6200330\n");
    o_.parque.curva = Archivo("c.csv", kCurva);
    o_.parque.huso = "21H";
    o_.parque.diametro = 80;
    o_.parque.mastil = "600000,6200000";
    o_.parque.central = 30;
    o_.parque.nombre = "Parque O'Higgins";
  }
  std::string Archivo(const std::string& nombre, const std::string& texto) {
    const std::string p = carpeta_.ruta() + "/" + nombre;
    // Binary mode writes the text byte for byte, with no line-end translation before the CSV
    // readers see it.
    std::ofstream(p, std::ios::binary) << texto;
    return p;
  }

  std::string raiz_;
  TOpcionesImportarParque o_;
};

// The rows the importer writes are the farm `bajar` reads: its model computes what the model
// written straight to a file computes, bit for bit.
TEST_P(ComandosImportacion, ParqueEnLaBaseComoEnElArchivo) {
  o_.base_datos = true;
  o_.pmt = carpeta_.ruta() + "/directo.pmt";
  std::ostringstream salida, errores;
  (void)ImportarParqueComando(o_, con_.get(), salida, errores);
  EXPECT_THAT(salida.str(), HasSubstr("Central 30 guardada en la base de datos: 3 molinos"));
  EXPECT_THAT(errores.str(),
              HasSubstr("3 molinos de 2 MW: potencia nominal 6 MW, autorizada 6 MW"));

  // A separate connection to the same server port, as the application holds it: the download reads
  // back only what the import committed.
  TEstadoAplicacion estado(
      std::make_unique<TDBrosxCon>("", "localhost", servidor_->puerto(), "/scripts/dovi.php"));
  estado.textos.eNidCentral = "30";
  std::ostringstream s;
  (void)btBajarParqueClick(estado, s);
  auto bajado = TParque_ModeloTeorico::CrearDesdeArchivo(ArchivoModeloTeorico(30));
  auto directo = TParque_ModeloTeorico::CrearDesdeArchivo(o_.pmt);
  EXPECT_EQ(bajado->nombre, "Parque O'Higgins");
  ASSERT_EQ(bajado->n_molinos(), 3);
  EXPECT_EQ(bajado->potencia_autorizada_mw, directo->potencia_autorizada_mw);
  EXPECT_EQ(bajado->molinos[2]->curva->curva_v.n(), 15);
  // Both models must agree in the returned power and in the second output, for each of the three
  // directions.
  for (const double dir : {0.0, 95.0, 270.0}) {
    bajado->PrepararDireccion(dir, false);
    directo->PrepararDireccion(dir, false);
    NReal a = 0, b = 0;
    EXPECT_EQ(bajado->Simular(100, PV3(11, DensidadEstandar), DensidadEstandar, a),
              directo->Simular(100, PV3(11, DensidadEstandar), DensidadEstandar, b));
    EXPECT_EQ(a, b);
  }

  // A second import of the same central is refused and writes nothing.
  const std::size_t antes = Escrituras().size();
  EXPECT_THAT(
      [&] { (void)ImportarParqueComando(o_, con_.get(), salida, errores); },
      testing::ThrowsMessage<Excepcion>(HasSubstr("La central 30 ya está en la base de datos")));
  EXPECT_EQ(Escrituras().size(), antes);
}

TEST_P(ComandosImportacion, FallaAMitadNoDejaFilas) {
  o_.base_datos = true;
  // Statements matching this text fail until the empty text clears it, so the central and curve
  // rows written before must be rolled back.
  motor_->FallarSentencias("INSERT INTO molinos");
  std::ostringstream salida, errores;
  EXPECT_THROW((void)ImportarParqueComando(o_, con_.get(), salida, errores), Excepcion);
  motor_->FallarSentencias("");
  EXPECT_THAT(motor_->Columna("SELECT count(*) FROM centrales"), testing::ElementsAre("0"));
  EXPECT_THAT(motor_->Columna("SELECT count(*) FROM curvas_aerogen"), testing::ElementsAre("0"));
  EXPECT_THAT(motor_->Columna("SELECT count(*) FROM molinos"), testing::ElementsAre("0"));
  // Nor a model file: the central's is written after the rows.
  EXPECT_FALSE(fs::exists(ArchivoModeloTeorico(30)));
}

// The series land in the central's folder; the authorised power, not given, comes from the
// central's model file as the set-point that means none.
TEST_P(ComandosImportacion, SeriesDeLaCentral) {
  std::ostringstream salida, errores;
  o_.parque.potencia_autorizada_mw = 5.5;
  (void)ImportarParqueComando(o_, nullptr, salida, errores);
  EXPECT_THAT(salida.str(), HasSubstr("Modelo teórico: " + ArchivoModeloTeorico(30)));
  TOpcionesImportarScada s;
  s.central = 30;
  s.scada.archivos = {Archivo("s.csv", "t,kw,vel,dir\n2018-03-01 00:00,1000,8,10\n")};
  std::ostringstream resumen;
  (void)ImportarScadaComando(s, resumen);
  EXPECT_THAT(resumen.str(),
              HasSubstr("Potencia autorizada de " + ArchivoModeloTeorico(30) + ": 5.5 MW"));
  const TSeriesDeDatos sas(ArchivoCentral(30, "_series10min.sas"));
  // Series 6 (0-based) is the seventh, CGM, filled with the authorised power wherever the SCADA
  // file has no set-point.
  EXPECT_EQ(sas.Series[6].elemento(1), 5.5);
}

INSTANTIATE_TEST_SUITE_P(SQLite, ComandosImportacion, testing::Values(std::string("sqlite")));

}  // namespace
