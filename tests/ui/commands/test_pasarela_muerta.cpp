// A gateway killed (SIGKILL) just before one of its statements, at every statement of a farm
// import and of a first download: the database holds the whole farm or model or none of it, and
// the next command either works or says what to do. And a database left half-made by older
// versions: the loads name it and 'reparar' clears it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "carpetas.h"
#include "errores.h"
#include "foundation/entorno_prueba.h"
#include "models/pasarela_prueba.h"
#include "parque_pequeno.h"
#include "ucomandos_importacion.h"
#include "ucomandos_modeloteorico.h"
#include "ulineacomandos.h"
#include "umotor.h"
#include "urosx.h"
#include "uservidor.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Counts every statement the clients make the back end run (queries, identifiers, each statement
// of a batch) and kills its own process just before number `corte` (0: never).
class TMotorCortado : public TMotorBD {
 public:
  TMotorCortado(std::unique_ptr<TMotorBD> base, int corte) : base_(std::move(base)), corte_(corte) {
    base_->antesDeSentenciaDeLote = [this](std::size_t) { Contar(); };
  }
  TResultadoTabla Ejecutar(const std::string& sql) override {
    Contar();
    return base_->Ejecutar(sql);
  }
  void EjecutarLote(const std::vector<std::string>& sentencias) override {
    base_->EjecutarLote(sentencias);
  }
  std::int64_t SiguienteNid(const std::string& tabla) override {
    Contar();
    return base_->SiguienteNid(tabla);
  }
  void CrearEsquema() override { base_->CrearEsquema(); }
  void CargarSemilla(const std::string& texto) override { base_->CargarSemilla(texto); }

 private:
  void Contar() {
    if (++cuenta_ == corte_) ::kill(::getpid(), SIGKILL);
  }
  std::unique_ptr<TMotorBD> base_;
  int corte_;
  std::atomic<int> cuenta_{0};
};

// A gateway over the database file in a child process; the child dies at statement `corte`.
class TPasarelaHija {
 public:
  TPasarelaHija(const std::string& archivo, int corte) {
    int tubo[2];
    if (::pipe(tubo) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(tubo[0]);
      // Nothing of the child may get back into the test runner: it ends here whatever happens.
      try {
        TMotorCortado motor(CrearMotorSQLite(archivo), corte);
        TOpcionesServidor op;
        op.direccion = "127.0.0.1";
        op.puerto = 0;
        op.registro = [](const std::string&) {};
        TServidorPasarela s(motor, op);
        s.Iniciar();
        const int puerto = s.puerto();
        (void)!::write(tubo[1], &puerto, sizeof puerto);
        // The parent ends it; should the parent die, it goes after a minute.
        for (int i = 0; i < 600; ++i) ::usleep(100000);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(tubo[1]);
    pollfd p{tubo[0], POLLIN, 0};
    if (pid_ > 0 && ::poll(&p, 1, 10000) == 1) {
      (void)!::read(tubo[0], &puerto_, sizeof puerto_);
    }
    ::close(tubo[0]);
  }
  ~TPasarelaHija() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int estado = 0;
    ::waitpid(pid_, &estado, 0);
  }
  TPasarelaHija(const TPasarelaHija&) = delete;
  TPasarelaHija& operator=(const TPasarelaHija&) = delete;

  [[nodiscard]] int puerto() const { return puerto_; }
  std::unique_ptr<TDBrosxCon> Cliente() const {
    auto c = std::make_unique<TDBrosxCon>("", "127.0.0.1", puerto_, "/scripts/dovi.php");
    c->FijarEsperas(std::chrono::seconds(5), std::chrono::seconds(10));
    return c;
  }

 private:
  pid_t pid_ = -1;
  int puerto_ = 0;
};

const char* const kCurva =
    "wind_speed_ms,power_kw\n3,0\n4,66\n5,154\n6,282\n7,460\n8,696\n9,996\n10,1341\n11,1661\n"
    "12,1866\n13,1958\n14,1988\n15,2000\n25,2000\n";

class PasarelaMuerta : public testing::Test {
 protected:
  void SetUp() override {
    archivo_ = carpeta_.ruta() + "/parques.db";
    {
      const auto m = CrearMotorSQLite(archivo_);
      m->CrearEsquema();
    }
    raiz_ = carpeta_.ruta() + "/raiz";
    FijarCarpetaRaiz(raiz_);
    IniciarCarpetaRaiz();
    o_ = prueba_parque::ParquePequeno(carpeta_.ruta(), kCurva);
    o_.pmt = carpeta_.ruta() + "/m.pmt";
    o_.base_datos = true;
  }
  // Rows of the farm database, read straight from the file once no gateway holds it.
  int Contar(const std::string& sql) {
    const auto m = CrearMotorSQLite(archivo_);
    return std::stoi(m->Ejecutar(sql).filas.at(0).at(0));
  }
  std::string Huella() {
    std::string h;
    for (const char* t : {"centrales", "curvas_aerogen", "molinos", "modelo_teorico",
                          "modelo_teorico_etha_molinos"}) {
      h += std::to_string(Contar(std::string("SELECT count(*) FROM ") + t)) + "/";
    }
    return h;
  }
  // Imports the farm through a gateway that dies at `corte`; true when the import said it worked.
  bool Importar(int corte, std::string& error) {
    const TPasarelaHija hija(archivo_, corte);
    if (hija.puerto() == 0) {
      error = "la pasarela no arrancó";
      return false;
    }
    const auto con = hija.Cliente();
    std::ostringstream salida, errores;
    try {
      (void)ImportarParqueComando(o_, con.get(), salida, errores);
      return true;
    } catch (const Excepcion& e) {
      error = e.what();
      return false;
    }
  }
  int Bajar(int corte, std::string& error) {
    const TPasarelaHija hija(archivo_, corte);
    const std::string destino = "127.0.0.1:" + std::to_string(hija.puerto());
    std::ostringstream salida, errores;
    const int r = ModeladoRO({"bajar", "--central", "30", "--raiz", raiz_, "--pasarela", destino},
                             salida, errores);
    error = errores.str();
    return r;
  }
  int Reparar(std::string& salida_texto) {
    const TPasarelaHija hija(archivo_, 0);
    const std::string destino = "127.0.0.1:" + std::to_string(hija.puerto());
    std::ostringstream salida, errores;
    const int r =
        ModeladoRO({"reparar", "--central", "30", "--pasarela", destino}, salida, errores);
    salida_texto = salida.str() + errores.str();
    return r;
  }

  prueba::TCarpetaTemporal carpeta_;
  std::string archivo_, raiz_;
  TOpcionesImportarParque o_;
};

TEST_F(PasarelaMuerta, ImportacionYPrimeraBajadaCortadasEnCadaSentencia) {
  // A clean import and download count the statements; the database then goes back to empty.
  std::string error;
  const std::string vacia = Huella();
  ASSERT_TRUE(Importar(0, error)) << error;
  const std::string parque = Huella();
  ASSERT_EQ(parque, "1/1/3/0/0/");
  ASSERT_EQ(Bajar(0, error), 0) << error;
  const std::string con_modelo = Huella();
  ASSERT_EQ(con_modelo, "1/1/3/1/3/");
  fs::remove(archivo_);
  fs::remove(archivo_ + "-wal");
  fs::remove(archivo_ + "-shm");
  CrearMotorSQLite(archivo_)->CrearEsquema();
  ASSERT_EQ(Huella(), vacia);

  for (int corte = 1;; ++corte) {
    SCOPED_TRACE("importación cortada en la sentencia " + std::to_string(corte));
    const bool hecha = Importar(corte, error);
    const std::string h = Huella();
    EXPECT_THAT(h, testing::AnyOf(vacia, parque)) << error;
    if (hecha) {
      // The gateway never reached the statement: the import is over and whole.
      EXPECT_EQ(h, parque);
      break;
    }
    // The next import works or says the farm is already whole.
    std::string otra;
    const bool repetida = Importar(0, otra);
    EXPECT_EQ(Huella(), parque);
    if (!repetida) {
      EXPECT_THAT(otra, HasSubstr("La central 30 ya está en la base de datos"));
    }
    if (HasFailure()) return;
    fs::remove(archivo_);
    fs::remove(archivo_ + "-wal");
    fs::remove(archivo_ + "-shm");
    CrearMotorSQLite(archivo_)->CrearEsquema();
    ASSERT_LT(corte, 100);
  }

  fs::remove_all(raiz_ + "/c30");
  for (int corte = 1;; ++corte) {
    SCOPED_TRACE("bajada cortada en la sentencia " + std::to_string(corte));
    const int codigo = Bajar(corte, error);
    const std::string h = Huella();
    EXPECT_THAT(h, testing::AnyOf(parque, con_modelo)) << error;
    if (codigo == 0) {
      EXPECT_EQ(h, con_modelo);
      break;
    }
    EXPECT_EQ(codigo, 1);
    EXPECT_FALSE(fs::exists(raiz_ + "/c30/c30_parque_mt.pmt"));
    // The next download works, whether the model went in or not.
    std::string otra;
    EXPECT_EQ(Bajar(0, otra), 0) << otra;
    EXPECT_EQ(Huella(), con_modelo);
    if (HasFailure()) return;
    fs::remove_all(raiz_ + "/c30");
    const auto m = CrearMotorSQLite(archivo_);
    m->CargarSemilla("DELETE FROM modelo_teorico_etha_molinos; DELETE FROM modelo_teorico;");
    ASSERT_LT(corte, 100);
  }
}

TEST_F(PasarelaMuerta, RestosAMediasSeNombranYSeReparan) {
  std::string error;
  ASSERT_TRUE(Importar(0, error)) << error;
  const auto sembrar = [&](const std::string& sql) {
    CrearMotorSQLite(archivo_)->CargarSemilla(sql);
  };
  // A model row without its parameters, as a download stopped after its first INSERT left it.
  sembrar(
      "INSERT INTO modelo_teorico (nid, central, dt_creacion) VALUES (77, 30, '2030-01-01'); "
      "INSERT INTO modelo_teorico_etha_molinos VALUES (77, 1, 1)");
  EXPECT_EQ(Bajar(0, error), 1);
  EXPECT_THAT(error, HasSubstr("El modelo teórico 77 de la central 30 está a medio crear"));
  EXPECT_THAT(error, HasSubstr("modelado_ro reparar --central 30"));
  EXPECT_FALSE(fs::exists(raiz_ + "/c30"));
  std::string informe;
  ASSERT_EQ(Reparar(informe), 0) << informe;
  EXPECT_THAT(informe, HasSubstr("modelo teórico 77 a medio crear borrado"));
  EXPECT_EQ(Huella(), "1/1/3/0/0/");
  ASSERT_EQ(Bajar(0, error), 0) << error;
  ASSERT_EQ(Reparar(informe), 0);
  EXPECT_THAT(informe, HasSubstr("completa (3 molinos, 1 modelos teóricos); nada que reparar"));
  EXPECT_EQ(Huella(), "1/1/3/1/3/");

  // A farm whose import stopped after its centrales row.
  sembrar("DELETE FROM molinos");
  EXPECT_EQ(Bajar(0, error), 1);
  EXPECT_THAT(error, HasSubstr("La central 30 está a medio importar"));
  EXPECT_THAT(error, HasSubstr("modelado_ro reparar --central 30"));
  ASSERT_EQ(Reparar(informe), 0) << informe;
  EXPECT_THAT(informe, HasSubstr("parque a medio importar (sin molinos) borrado"));
  // The curve row stays: no turbine names it, and nothing reads it.
  EXPECT_EQ(Huella(), "0/1/0/0/0/");
  EXPECT_TRUE(Importar(0, error)) << error;
  ASSERT_EQ(Bajar(0, error), 0) << error;
}

}  // namespace
