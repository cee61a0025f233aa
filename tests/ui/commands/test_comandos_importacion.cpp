/*
 * Tests the import commands: a farm's layout and power curve go into an empty farm database and a
 * model file, `bajar` reads the rows back into a model that must match the directly written one,
 * and SCADA files become a central's ten-minute series. The fixture sets a fresh root folder under
 * the gateway base's temporary folder and starts from the small farm's import options, which every
 * test then edits. Failure cases check that a refused or broken import leaves no rows and no model
 * file. The last test drives both commands through `ModeladoRO` and checks exit codes, messages
 * and written files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "carpetas.h"
#include "errores.h"
#include "models/pasarela_prueba.h"
#include "parque_pequeno.h"
#include "ucomandos_importacion.h"
#include "ucomandos_modeloteorico.h"
#include "uestadoaplicacion.h"
#include "ulineacomandos.h"
#include "uparques_modeloteorico.h"
#include "useriestemporales.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// A power curve in kW with 15 points; the repeated 25 m/s row drops to 0 at cut-out. Its 2000 kW
// peak is the 2 MW rating the import reports, and its 15 points are what `curva_v.n()` counts
// after the round trip.
const char* const kCurva =
    "wind_speed_ms,power_kw\n3,0\n4,66\n5,154\n6,282\n7,460\n8,696\n9,996\n10,1341\n11,1661\n"
    "12,1866\n13,1958\n14,1988\n15,2000\n25,2000\n25,0\n";

// A gateway over an empty farm database, a working folder, and a small farm's files.
class ComandosImportacion : public prueba_modelos::BaseDePrueba {
 protected:
  // The base setup may skip or fail fatally; returning then keeps the root folder from being set
  // over a missing temporary folder.
  void SetUp() override {
    BaseDePrueba::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    raiz_ = carpeta_.ruta() + "/raiz";
    FijarCarpetaRaiz(raiz_);
    IniciarCarpetaRaiz();
    o_ = prueba_parque::ParquePequeno(carpeta_.ruta(), kCurva);
    // A mast position and a name with an apostrophe, so the rows must carry a quote character
    // through SQL.
    o_.parque.mastil = "600000,6200000";
    o_.parque.nombre = "Parque O'Higgins";
  }
  // Writes the text in binary, so no line-end translation, and returns the path for use as an
  // input file.
  std::string Archivo(const std::string& nombre, const std::string& texto) {
    const std::string p = carpeta_.ruta() + "/" + nombre;
    std::ofstream(p, std::ios::binary) << texto;
    return p;
  }
  // Reads the whole file byte for byte, so two model files can be compared exactly.
  static std::string Leer(const std::string& ruta) {
    std::ifstream a(ruta, std::ios::binary);
    std::stringstream t;
    t << a.rdbuf();
    return t.str();
  }

  std::string raiz_;
  TOpcionesImportarParque o_;
};

// The rows the importer writes are the farm `bajar` reads: its model computes what the model
// written straight to a file computes, bit for bit.
TEST_P(ComandosImportacion, ParqueEnLaBaseComoEnElArchivo) {
  // With `base_datos` the import writes rows through the connection and also writes the model
  // straight to `pmt`.
  o_.base_datos = true;
  o_.pmt = carpeta_.ruta() + "/directo.pmt";
  std::ostringstream salida, errores;
  (void)ImportarParqueComando(o_, con_.get(), salida, errores);
  EXPECT_THAT(salida.str(), HasSubstr("Central 30 guardada en la base de datos: 3 molinos"));
  // Three turbines of 2 MW give 6 MW nominal, and the authorised power defaults to the same 6 MW.
  EXPECT_THAT(errores.str(),
              HasSubstr("3 molinos de 2 MW: potencia nominal 6 MW, autorizada 6 MW"));

  // A second connection to the same test server, so `bajar` reads only what the import committed.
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
  // Each direction must be prepared on both models before `Simular`; both the return value and the
  // output argument must match exactly.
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
  // The third table's inserts fail after the central and curve rows have gone in. Empty tables
  // afterwards show all the import's rows are undone together.
  motor_->FallarSentencias("INSERT INTO molinos");
  std::ostringstream salida, errores;
  EXPECT_THROW((void)ImportarParqueComando(o_, con_.get(), salida, errores), Excepcion);
  // The failure is cleared so the count queries below can run.
  motor_->FallarSentencias("");
  EXPECT_THAT(motor_->Columna("SELECT count(*) FROM centrales"), testing::ElementsAre("0"));
  EXPECT_THAT(motor_->Columna("SELECT count(*) FROM curvas_aerogen"), testing::ElementsAre("0"));
  EXPECT_THAT(motor_->Columna("SELECT count(*) FROM molinos"), testing::ElementsAre("0"));
  // Nor a model file: the central's is written after the rows.
  EXPECT_FALSE(fs::exists(ArchivoModeloTeorico(30)));
}

// A model file that cannot be written is found out before the rows go in: otherwise the central
// would stay in the database and every later import of it be refused.
TEST_P(ComandosImportacion, ModeloQueNoSePuedeEscribirNoDejaFilas) {
  o_.base_datos = true;
  std::ostringstream salida, errores;
  // Three targets that cannot be written as a model file: a path in a folder that does not exist,
  // the temporary folder itself, and the layout input. Each must be refused, naming the path, with
  // no rows written.
  for (const std::string& pmt :
       {carpeta_.ruta() + "/falta/m.pmt", carpeta_.ruta(), o_.parque.disposicion}) {
    SCOPED_TRACE(pmt);
    o_.pmt = pmt;
    EXPECT_THAT([&] { (void)ImportarParqueComando(o_, con_.get(), salida, errores); },
                testing::ThrowsMessage<Excepcion>(HasSubstr(pmt)));
    EXPECT_THAT(motor_->Columna("SELECT count(*) FROM centrales"), testing::ElementsAre("0"));
    EXPECT_THAT(motor_->Columna("SELECT count(*) FROM molinos"), testing::ElementsAre("0"));
  }
}

// The series land in the central's folder; the authorised power, not given, comes from the
// central's model file as the set-point that means none.
TEST_P(ComandosImportacion, SeriesDeLaCentral) {
  std::ostringstream salida, errores;
  // The authorised power is given only to the farm import, with no connection, so it reaches the
  // series only through the model file.
  o_.parque.potencia_autorizada_mw = 5.5;
  (void)ImportarParqueComando(o_, nullptr, salida, errores);
  EXPECT_THAT(salida.str(), HasSubstr("Modelo teórico: " + ArchivoModeloTeorico(30)));
  TOpcionesImportarScada s;
  s.central = 30;
  s.scada.archivos = {Archivo("s.csv", "t,kw,vel,dir\n2018-03-01 00:00,1000,8,10\n")};
  std::ostringstream resumen;
  (void)ImportarScadaComando(s, resumen, resumen);
  EXPECT_THAT(resumen.str(),
              HasSubstr("Potencia autorizada de " + ArchivoModeloTeorico(30) + ": 5.5 MW"));
  const TSeriesDeDatos sas(ArchivoCentral(30, "_series10min.sas"));
  EXPECT_EQ(sas.Series[6].elemento(1), 5.5);
  // Each turbine's own set-point, capped at its rating in the model (2 MW), goes into the farm's.
  s.scada.archivos = {Archivo("l.csv",
                              "t,turbine,kw,vel,dir,setpoint\n2018-03-01 00:00,A,900,8,10,1000\n"
                              "2018-03-01 00:00,B,1000,8,10,\n")};
  (void)ImportarScadaComando(s, resumen, resumen);
  // Turbine A's set-point is 1000 kW, so 1 MW. Turbine B has none, so it counts at its 2 MW
  // rating. The farm's set-point is 1 + 2 = 3 MW.
  EXPECT_EQ(TSeriesDeDatos(ArchivoCentral(30, "_series10min.sas")).Series[6].elemento(1), 3);
}

// Whatever the farm is called and wherever its turbines stand, the rows carry it back: the model
// `bajar` writes is the file the import writes straight, byte for byte but for the identifiers
// the database hands out.
TEST_P(ComandosImportacion, ParqueRaroIdaYVuelta) {
  // A 20-column grid at 250 m spacing: turbine T21 stands at x 600250, y 6200250.
  std::string trescientos = "name,x_m,y_m\n";
  for (int k = 0; k < 300; ++k) {
    trescientos += 'T';
    trescientos += IntATexto(k);
    trescientos += ',';
    trescientos += IntATexto(600000 + 250 * (k % 20));
    trescientos += ',';
    trescientos += IntATexto(6200000 + 250 * (k / 20));
    trescientos += '\n';
  }
  struct Caso {
    std::string nombre;
    std::string disposicion;  // empty: the small farm's
  };
  const Caso casos[] = {
      {"O'Higgins \"Sur\"", ""},
      {"C:\\parques\\; DROP TABLE molinos; --", ""},
      {"Añelo – Neuquén 風", ""},
      {std::string(1000, 'x'), ""},
      {"a\tb", ""},
      // Coordinates and a mast whose last digits SQLite's own text of a real drops.
      {"Decimales",
       "name,x_m,y_m\nA,600400.12345678912,6200250.9876543211\nB,600700.1,6200290.3\n"},
      {"Grados", "name,lat,lon\nA,-34.5,-57.5\nB,-34.51,-57.5\nC,-34.52,-57.5012345\n"},
      {"Trescientos", trescientos},
  };
  // Each case imports a new central number, since importing one already in the database is
  // refused.
  std::int32_t central = 40;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre.substr(0, 40));
    o_.base_datos = true;
    o_.parque.central = central;
    o_.parque.nombre = c.nombre;
    o_.pmt = carpeta_.ruta() + "/directo" + IntATexto(central) + ".pmt";
    // A case with its own layout replaces the small farm's, drops the mast and sets the zone, left
    // empty for the latitude/longitude layout.
    if (!c.disposicion.empty()) {
      o_.parque.disposicion = Archivo("d" + IntATexto(central) + ".csv", c.disposicion);
      o_.parque.mastil.clear();
      o_.parque.huso = c.nombre == "Grados" ? "" : "21H";
    }
    std::ostringstream salida, errores;
    (void)ImportarParqueComando(o_, con_.get(), salida, errores);
    TEstadoAplicacion estado(
        std::make_unique<TDBrosxCon>("", "localhost", servidor_->puerto(), "/scripts/dovi.php"));
    estado.textos.eNidCentral = IntATexto(central);
    std::ostringstream s;
    (void)btBajarParqueClick(estado, s);
    auto bajado = TParque_ModeloTeorico::CrearDesdeArchivo(ArchivoModeloTeorico(central));
    auto directo = TParque_ModeloTeorico::CrearDesdeArchivo(o_.pmt);
    EXPECT_EQ(bajado->nombre, c.nombre);
    ASSERT_EQ(bajado->n_molinos(), directo->n_molinos());
    // The identifiers the database assigns differ from those in the direct file. Copying them over
    // leaves any other difference to show in the byte comparison.
    bajado->nid_modelo_teorico = directo->nid_modelo_teorico;
    for (std::size_t k = 0; k < bajado->molinos.size(); ++k) {
      bajado->molinos[k]->nid = directo->molinos[k]->nid;
      bajado->molinos[k]->nid_curvaaero = directo->molinos[k]->nid_curvaaero;
      bajado->molinos[k]->curva->nid = directo->molinos[k]->curva->nid;
    }
    // Both models are saved by the same writer, so equal bytes mean equal contents.
    bajado->GuardarEnArchivo(carpeta_.ruta() + "/b.pmt");
    directo->GuardarEnArchivo(carpeta_.ruta() + "/d.pmt");
    EXPECT_EQ(Leer(carpeta_.ruta() + "/b.pmt"), Leer(carpeta_.ruta() + "/d.pmt"));
    ++central;
  }
}

// Runs the fixture once, with the gateway over SQLite.
INSTANTIATE_TEST_SUITE_P(SQLite, ComandosImportacion, testing::Values(std::string("sqlite")));

}  // namespace

namespace {

// The two commands on the command line: exit 0 with the file written, 1 naming the file, line and
// column of a bad input with nothing written, 2 for a bad command line.
TEST(LineaImportacion, ImportarDesdeLaLinea) {
  const prueba::TCarpetaTemporal carpeta;
  const std::string d = carpeta.ruta();
  // Semicolon-separated with decimal commas: "1000,5" kW reads as 1.0005 MW and "8,25" as 8.25
  // m/s, checked below.
  std::ofstream(d + "/s.csv") << "Date/Time;Potencia (kW);Wind Speed;Dir\n"
                                 "01/03/2018 00:00;1000,5;8,25;10\n01/03/2018 00:10;1000;8;10\n";
  // The third line's power column holds "x", the error the second case must locate.
  std::ofstream(d + "/mala.csv")
      << "t,kw,vel,dir\n2018-03-01 00:00,1000,8,10\n2018-03-01 00:10,x,8,10\n";
  std::ofstream(d + "/d.csv") << "name,lat,lon\nA,-34.5,-57.5\nB,-34.51,-57.5\n";
  std::ofstream(d + "/c.csv") << kCurva;
  struct Caso {
    std::vector<std::string> args;
    int codigo;
    const char* errores;
    const char* archivo;
  };
  const Caso casos[] = {
      {{"importar-scada", d + "/s.csv", "--central", "4", "--potencia-autorizada", "2*1.5"},
       0,
       "Desde 2018-03-01T00:00:00 hasta 2018-03-01T00:10:00",
       "/raiz/c4/c4_series10min.sas"},
      {{"importar-scada", d + "/mala.csv", "--salida", d + "/mala.sas"},
       1,
       "mala.csv, línea 3, columna 2 «kw»: no es un número: «x»\n",
       nullptr},
      {{"importar-scada", "--central", "4"}, 2, "faltan los archivos SCADA", nullptr},
      {{"importar-scada", d + "/s.csv", "--central", "4", "--unidad-potencia", "GW"},
       2,
       "valor no válido para --unidad-potencia: 'GW'",
       nullptr},
      {{"importar-scada", d + "/s.csv", "--salida", d + "/vista.sas", "--vista-previa"},
       0,
       "Vista previa: no se ha escrito nada",
       nullptr},
      {{"importar-scada", d + "/s.csv", "--salida", d + "/z.sas", "--zona-horaria", "Europe/Madrid",
        "--desfase-horario", "1"},
       2,
       "--desfase-horario y --zona-horaria dicen dos cosas de la misma hora",
       nullptr},
      {{"importar-scada", d + "/s.csv", "--salida", d + "/z.sas", "--zona-horaria",
        "Europa/Madrid"},
       1,
       "Zona horaria desconocida «Europa/Madrid»",
       nullptr},
      {{"importar-parque", "--disposicion", d + "/d.csv", "--curva", d + "/c.csv", "--diametro",
        "80", "--central", "5"},
       0,
       "latitud y longitud WGS 84 pasadas a UTM huso 21 sur",
       "/raiz/c5/c5_parque_mt.pmt"},
      {{"importar-parque", "--disposicion", d + "/d.csv", "--curva", d + "/c.csv", "--central",
        "6"},
       1,
       "Falta el diámetro del rotor (--diametro)",
       nullptr},
      {{"importar-parque", "--curva", d + "/c.csv", "--central", "6"},
       2,
       "falta la disposición",
       nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = c.args;
    // Every case writes under the temporary root, never the default one.
    args.insert(args.end(), {"--raiz", d + "/raiz"});
    std::ostringstream salida, errores;
    // Printing the error stream on a wrong code shows why the command failed.
    EXPECT_EQ(ModeladoRO(args, salida, errores), c.codigo) << errores.str();
    EXPECT_THAT(errores.str(), HasSubstr(c.errores));
    if (c.archivo != nullptr) {
      EXPECT_TRUE(fs::exists(d + c.archivo));
    }
  }
  // The failed and preview runs wrote no series, and the import refused for a missing diameter
  // created no folder for central 6.
  EXPECT_FALSE(fs::exists(d + "/mala.sas"));
  EXPECT_FALSE(fs::exists(d + "/vista.sas"));
  EXPECT_FALSE(fs::exists(d + "/z.sas"));
  EXPECT_FALSE(fs::exists(d + "/raiz/c6"));
  const TSeriesDeDatos s(d + "/raiz/c4/c4_series10min.sas");
  EXPECT_EQ(s.Series[0].elemento(1), 8.25);
  EXPECT_EQ(s.Series[2].elemento(1), 1.0005);
  // The authorised power given as "2*1.5" lands in the series as 3.
  EXPECT_EQ(s.Series[6].elemento(1), 3);

  // The preview tells how each column was read and the first steps, on standard output.
  std::ostringstream salida, errores;
  // Preview writes nothing but describes the reading on standard output, including how each column
  // was classified.
  ASSERT_EQ(ModeladoRO({"importar-scada", d + "/s.csv", "--salida", d + "/vista.sas",
                        "--vista-previa", "--potencia-autorizada", "3"},
                       salida, errores),
            0);
  EXPECT_THAT(salida.str(), HasSubstr("s.csv, columna 2 «Potencia (kW)»: potencia [kW]\n"));
  EXPECT_THAT(salida.str(), HasSubstr("s.csv, columna 1 «Date/Time»: fecha (día mes año)\n"));
  // The first step shows the series row as written: time, speed 8.25, direction 10, power 1.0005,
  // then the other values, with 3 as the authorised power given here.
  EXPECT_THAT(salida.str(),
              HasSubstr("\n  2018-03-01T00:00:00\t8.25\t10\t1.0005\t15\t1013.25\t50\t3\t1\t1\n"));
}

}  // namespace
