/*
 * Tests the commands that download a wind farm model from the demo farm's database, seeded behind
 * the fixture's gateway server, through both the button handlers and the modelado_ro command line.
 * Each test builds a TEstadoAplicacion or argument list aimed at that server and runs a download.
 * It then checks the console text, the model held in the state, row counts in the model tables and
 * the .pmt file under the test's root folder. Failure cases check the exact message or exit code,
 * and that no rows, files or folders appear.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "carpetas.h"
#include "errores.h"
#include "gateway/puerto_libre.h"
#include "models/pasarela_prueba.h"
#include "ucomandos_modeloteorico.h"
#include "ulineacomandos.h"
#include "uparquedemo.h"
#include "utokens.h"

namespace {

namespace fs = std::filesystem;
using testing::StrEq;
using testing::ThrowsMessage;

// Reads the whole file as bytes. A missing file gives an empty string, so the key-field test can
// compare "no file" before and after a run.
std::string LeerArchivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A gateway over the demo farm's database, and a working folder of the test's own.
class ComandosDB : public prueba_modelos::BaseDePrueba {
 protected:
  // The base setup runs first and may skip or fail, so nothing else happens then. Seeding has to
  // come before any download, and the root folder has to be set before IniciarCarpetaRaiz.
  void SetUp() override {
    BaseDePrueba::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // An empty seed would leave the database without central 8, which every test downloads.
    const std::string semilla = LeerArchivo(VELTRA_SEMILLA_DEMO);
    ASSERT_FALSE(semilla.empty());
    Sembrar(semilla);
    raiz = carpeta_.ruta() + "/raiz";
    FijarCarpetaRaiz(raiz);
    IniciarCarpetaRaiz();
  }

  std::unique_ptr<TDBrosxCon> Conexion(int puerto) {
    // Each connection goes to localhost on the given port, with both waits bounded in seconds, so
    // a dead port fails instead of hanging.
    auto c = std::make_unique<TDBrosxCon>("", "localhost", puerto, "/scripts/dovi.php");
    c->FijarEsperas(std::chrono::seconds(5), std::chrono::seconds(30));
    return c;
  }
  // Defaults to the fixture's running server; the free-port overload builds a gateway nobody
  // answers.
  std::unique_ptr<TDBrosxCon> Conexion() { return Conexion(servidor_->puerto()); }

  std::string raiz;
};

// A stand-in calibrator over `modelo`: the state only stores it.
void CalibradorSobre(TEstadoAplicacion& estado, std::shared_ptr<TParque_ModeloTeorico> modelo,
                     const std::shared_ptr<int>& dueno) {
  // The aliasing constructor shares ownership of the int while only pointing at it. The stored
  // pointer just carries the owner count, which lets a weak_ptr show whether the state still holds
  // the calibrator.
  estado.FijarCalibrador(
      std::shared_ptr<TCalibradorParque>(dueno, reinterpret_cast<TCalibradorParque*>(dueno.get())),
      std::move(modelo), nullptr);
}

TEST_P(ComandosDB, BajarParqueCreaElModeloYSuArchivo) {
  TEstadoAplicacion estado(Conexion());
  // A model in use under a calibrator: both go.
  estado.FijarModeloTeorico(CrearParqueDemo());
  auto dueno = std::make_shared<int>(0);
  const std::weak_ptr<int> calibrador = dueno;
  CalibradorSobre(estado, estado.ModeloTeorico(), dueno);
  // After this reset the state holds the only owner, so an expired weak_ptr proves the download
  // dropped the calibrator.
  dueno.reset();

  estado.textos.eNidCentral = "8";
  std::ostringstream salida;
  const TResultadoComando r = btBajarParqueClick(estado, salida);
  // The path follows the central number, e.g. central 8 gives c8/c8_parque_mt.pmt under the root.
  const std::string archivo = raiz + "/c8/c8_parque_mt.pmt";
  EXPECT_EQ(salida.str(),
            "... espere por favor ... conectando a la DB\n"
            "... el Parque fue guardado en disco: " +
                archivo + "\n");
  EXPECT_TRUE(r.textos.empty());
  EXPECT_FALSE(r.dibujar_mapas);
  EXPECT_EQ(estado.central, 8);
  EXPECT_TRUE(calibrador.expired());
  EXPECT_EQ(estado.Calibrador(), nullptr);

  const auto& m = estado.ModeloTeorico();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nombre, "Parque Demo");
  ASSERT_EQ(m->n_molinos(), 5);
  EXPECT_EQ(m->potencia_autorizada_mw, 10);
  // A fresh download gives every turbine an etha of 1.
  for (const auto& molino : m->molinos) EXPECT_EQ(molino->etha, 1);
  // The model rows were created, and the file holds the same model.
  EXPECT_EQ(Contar("modelo_teorico"), 1);
  EXPECT_EQ(Contar("modelo_teorico_etha_molinos"), 5);
  const auto leido = TParque_ModeloTeorico::CrearDesdeArchivo(archivo);
  EXPECT_EQ(leido->n_molinos(), 5);
  EXPECT_EQ(leido->nombre, "Parque Demo");
  // The parameter edits are not filled.
  EXPECT_EQ(estado.textos.eLimiteDePotencia, "1");

  // Shown and simulated like any other model.
  TResultadoComando p;
  // Fills the parameter texts from the model before the calculation reads them.
  MostrarParametrosModelo(estado, p);
  (void)btCalcularClick(estado);
  EXPECT_GT(StrToReal(estado.textos.ePE_MW_ModeloTeorico), 0);
}

TEST_P(ComandosDB, BajarParqueConErroresNoTocaLaCarpeta) {
  TEstadoAplicacion estado(Conexion());
  estado.FijarModeloTeorico(CrearParqueDemo());
  std::ostringstream salida;
  // A mistyped number keeps the current model.
  estado.textos.eNidCentral = "8x";
  EXPECT_THAT([&] { (void)btBajarParqueClick(estado, salida); },
              ThrowsMessage<ExcepcionConversion>(StrEq("Revise el campo «NID de la central» de la "
                                                       "página TabSheet3: '8x' no es un número "
                                                       "entero válido.")));
  EXPECT_NE(estado.ModeloTeorico(), nullptr);
  // An unknown central.
  estado.textos.eNidCentral = "77";
  EXPECT_THAT([&] { (void)btBajarParqueClick(estado, salida); },
              ThrowsMessage<Excepcion>(StrEq("No existe la central: 77")));
  // Here the lookup reached the database, and the previous model was cleared.
  EXPECT_EQ(estado.ModeloTeorico(), nullptr);
  // A gateway that is not there.
  TEstadoAplicacion sin(Conexion(prueba::PuertoLibre()));
  sin.textos.eNidCentral = "8";
  // A free port means no server; this state never had a model.
  EXPECT_THROW((void)btBajarParqueClick(sin, salida), Excepcion);
  EXPECT_EQ(sin.ModeloTeorico(), nullptr);
  // The root stays an empty folder after all three failures.
  EXPECT_TRUE(fs::is_directory(raiz));
  EXPECT_TRUE(fs::is_empty(raiz));
  EXPECT_EQ(Contar("modelo_teorico"), 0);
}

TEST_P(ComandosDB, ClavesVaciasOAjenasNoDanUnModelo) {
  // A gateway whose answers lose or change a key field: the download stops at that answer, names
  // the table, the row and the field, and writes neither rows nor files.
  const auto columna = [](const TResultadoTabla& t, const std::string& nombre) {
    // Gives the column's index. A name not found gives the count of names, an index no cell has
    // when rows are as wide as the header.
    return static_cast<std::size_t>(std::find(t.nombres.begin(), t.nombres.end(), nombre) -
                                    t.nombres.begin());
  };
  const struct {
    const char* consulta;  // the statement whose answer goes wrong
    // With "*", every field of each matching answer is replaced by valor.
    const char* campo;     // "*": every value empty
    const char* valor;
    const char* mensaje;
    bool con_modelo;  // the second download, of a model already in the database
  } casos[] = {
      {"SELECT * FROM centrales", "*", "", "tabla centrales, fila 1, campo nid", false},
      {"SELECT * FROM centrales", "nid", "9", "tabla centrales, fila 1, campo nid", false},
      {"SELECT * FROM molinos", "nid", "", "tabla molinos, fila 1, campo nid", false},
      {"SELECT * FROM molinos", "nidcentral", "7", "tabla molinos, fila 1, campo nidcentral",
       false},
      {"SELECT * FROM molinos", "nid_curvaaero", "x", "tabla molinos, fila 1, campo nid_curvaaero",
       false},
      {"SELECT * FROM curvas_aerogen", "nid", "", "tabla curvas_aerogen, fila 1, campo nid", false},
      {"SELECT * FROM modelo_teorico", "nid", "", "tabla modelo_teorico, fila 1, campo nid", true},
      {"SELECT * FROM modelo_teorico", "central", "80",
       "tabla modelo_teorico, fila 1, campo central", true},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(std::string(k.consulta) + " " + k.campo + "='" + k.valor + "'");
    // Each case starts without model rows, so counts and written rows belong to this case only.
    Sembrar("DELETE FROM modelo_teorico_etha_molinos; DELETE FROM modelo_teorico;");
    fs::remove_all(raiz + "/c8");
    std::ostringstream salida, errores;
    const std::string destino = "127.0.0.1:" + std::to_string(servidor_->puerto());
    // A first, unaltered download puts a model row in the database and a file on disk for the
    // second download to meet.
    if (k.con_modelo) {
      ASSERT_EQ(ModeladoRO({"bajar", "--central", "8", "--raiz", raiz, "--pasarela", destino},
                           salida, errores),
                0)
          << errores.str();
    }
    // Snapshot of the file (empty when absent) to prove the failed run leaves it byte for byte.
    const std::string archivo = LeerArchivo(raiz + "/c8/c8_parque_mt.pmt");
    const int modelos = Contar("modelo_teorico");
    // Only statements from the altered run are then seen by Escrituras.
    motor_->OlvidarSentencias();
    motor_->AlterarRespuestas([&](const std::string& sql, TResultadoTabla& t) {
      // rfind at position 0 is a prefix test, so only answers to this statement are altered.
      if (sql.rfind(k.consulta, 0) != 0) return;
      for (auto& fila : t.filas) {
        for (std::size_t c = 0; c < fila.size(); ++c) {
          if (std::string(k.campo) == "*" || c == columna(t, k.campo)) fila[c] = k.valor;
        }
      }
    });
    const int codigo = ModeladoRO(
        {"bajar", "--central", "8", "--raiz", raiz, "--pasarela", destino}, salida, errores);
    // The hook is removed before the checks, so a failing case does not alter the next one's
    // answers.
    motor_->AlterarRespuestas(nullptr);
    EXPECT_EQ(codigo, 1);
    EXPECT_THAT(errores.str(), testing::HasSubstr(k.mensaje));
    EXPECT_THAT(Escrituras(), testing::IsEmpty());
    EXPECT_EQ(Contar("modelo_teorico"), modelos);
    EXPECT_EQ(LeerArchivo(raiz + "/c8/c8_parque_mt.pmt"), archivo);
    if (!k.con_modelo) {
      EXPECT_FALSE(fs::exists(raiz + "/c8"));
    }
  }
}

TEST_P(ComandosDB, UpdateMTinDBEscribeElModeloDelCalibrador) {
  TEstadoAplicacion estado(Conexion());
  // Writing needs a calibrator; the empty state throws first.
  EXPECT_THAT([&] { (void)btUpdateMTinDBClick(estado); },
              ThrowsMessage<Excepcion>(StrEq("No hay un calibrador cargado.")));
  estado.textos.eNidCentral = "8";
  std::ostringstream salida;
  (void)btBajarParqueClick(estado, salida);
  auto dueno = std::make_shared<int>(0);
  CalibradorSobre(estado, estado.ModeloTeorico(), dueno);

  // "Cambiar ro" on turbine 2, then the update writes it.
  estado.SeleccionarMolino(estado.ModeloTeorico()->molinos[1].get());
  estado.textos.eEthaMolino = "0.75";
  (void)btCambiar_roClick(estado);
  (void)btUpdateMTinDBClick(estado);
  auto etha = [&](int nid) {
    const auto v = motor_->Columna(
        "SELECT etha FROM modelo_teorico_etha_molinos WHERE nid_molino = " + std::to_string(nid));
    // Any result other than exactly one row gives -1, which fails both checks.
    return v.size() == 1 ? TextoARealArchivo(v[0]) : -1.0;
  };
  EXPECT_EQ(etha(802), 0.75);
  EXPECT_EQ(etha(801), 1.0);
}

TEST_P(ComandosDB, LineaDeComandosBajaYSimula) {
  std::ostringstream salida;
  std::ostringstream errores;
  // The gateway goes as host:port text, the form --pasarela takes.
  const std::string pasarela = "localhost:" + std::to_string(servidor_->puerto());
  ASSERT_EQ(ModeladoRO({"bajar", "--central", "8", "--pasarela", pasarela, "--raiz", raiz}, salida,
                       errores),
            0)
      << errores.str();
  EXPECT_EQ(salida.str(),
            "... espere por favor ... conectando a la DB\n"
            "... el Parque fue guardado en disco: " +
                raiz + "/c8/c8_parque_mt.pmt\n");
  salida.str("");
  // Simulation reads the model back from the root folder and needs no gateway.
  ASSERT_EQ(
      ModeladoRO({"simular", "--central", "8", "--raiz", raiz, "--vel", "8"}, salida, errores), 0)
      << errores.str();
  EXPECT_NE(salida.str().find("Potencia Modelo Teórico [MW]: "), std::string::npos);
  EXPECT_NE(salida.str().find("Velocidad E.M. [m/s] reproducida: 8\n"), std::string::npos)
      << salida.str();

  // An unknown central: one line on standard error, nothing written.
  salida.str("");
  errores.str("");
  EXPECT_EQ(ModeladoRO({"bajar", "--central", "9", "--pasarela", pasarela, "--raiz", raiz}, salida,
                       errores),
            1);
  // Errors carry the program name as a prefix and fit on one line.
  EXPECT_EQ(errores.str(), "modelado_ro: No existe la central: 9\n");
  EXPECT_FALSE(fs::exists(raiz + "/c9"));

  // A gateway nobody answers on: the connection message as the client words it, then a line on
  // what failed and where to point instead.
  const std::string nadie = std::to_string(prueba::PuertoLibre());
  errores.str("");
  EXPECT_EQ(
      ModeladoRO({"bajar", "--central", "8", "--pasarela", "localhost:" + nadie, "--raiz", raiz},
                 salida, errores),
      1);
  const std::string e = errores.str();
  // rfind at 0 checks that the output starts with the client's message; localhost is reported as
  // 127.0.0.1.
  EXPECT_EQ(e.rfind("modelado_ro: No pude abrir el socket. El servidor: 127.0.0.1 en el puerto: " +
                        nadie + " no contesto la solicitud.",
                    0),
            0U)
      << e;
  EXPECT_THAT(e, testing::EndsWith(
                     "\nError 111: conexión rechazada: nadie escucha en esa dirección y puerto. "
                     "La pasarela probada es 127.0.0.1:" +
                     nadie +
                     "; indique otra con --pasarela HOST[:PUERTO] o la variable "
                     "VELTRA_PASARELA.\n"));
}

// The fixture's parameter names the database engine; only sqlite is run.
INSTANTIATE_TEST_SUITE_P(SQLite, ComandosDB, testing::Values(std::string("sqlite")));

}  // namespace
