// Downloading a farm through a gateway whose answers go wrong one at a time: whichever exchange is
// damaged and however, the command fails, says what the gateway did wrong, and leaves the model
// files and the database rows as they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "carpetas.h"
#include "errores.h"
#include "foundation/entorno_prueba.h"
#include "models/pasarela_prueba.h"
#include "pasarela_saboteada.h"
#include "ucomandos_modeloteorico.h"
#include "ulineacomandos.h"
#include "urosx.h"

namespace {

namespace fs = std::filesystem;
using prueba::Sabotaje;
using prueba::TPasarelaSaboteada;

std::string LeerArchivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct TSalida {
  int codigo = 0;
  std::string errores;
  int intercambios = 0;
};

class PasarelaSaboteada : public prueba_modelos::BaseDePrueba {
 protected:
  void SetUp() override {
    BaseDePrueba::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Sembrar(LeerArchivo(VELTRA_SEMILLA_DEMO));
    raiz_ = carpeta_.ruta() + "/raiz";
    FijarCarpetaRaiz(raiz_);
    IniciarCarpetaRaiz();
  }

  // "bajar" of the demo central from the command line, through a proxy that damages one answer.
  TSalida Bajar(Sabotaje s, int victima) {
    TPasarelaSaboteada proxy(servidor_->puerto(), s, victima);
    const std::string destino = "127.0.0.1:" + std::to_string(proxy.puerto());
    const TVariableEntorno pasarela("VELTRA_PASARELA", destino.c_str());
    const TVariableEntorno espera("VELTRA_PASARELA_ESPERA", "5");
    std::ostringstream salida, errores;
    TSalida r;
    r.codigo = ModeladoRO({"bajar", "--central", "8", "--raiz", raiz_}, salida, errores);
    r.errores = errores.str();
    r.intercambios = proxy.Intercambios();
    return r;
  }

  // The same command in the process with short time-outs, for the shapes that are about time.
  TSalida BajarConEsperasCortas(Sabotaje s, int victima) {
    return BajarConEsperasCortas(std::map<int, Sabotaje>{{victima, s}});
  }
  TSalida BajarConEsperasCortas(const std::map<int, Sabotaje>& plan) {
    TPasarelaSaboteada proxy(servidor_->puerto(), plan);
    auto con = std::make_unique<TDBrosxCon>("", "127.0.0.1", proxy.puerto(), "/scripts/dovi.php");
    con->FijarEsperas(std::chrono::seconds(2), std::chrono::milliseconds(300),
                      std::chrono::milliseconds(800));
    TEstadoAplicacion estado(std::move(con));
    estado.textos.eNidCentral = "8";
    std::ostringstream salida;
    TSalida r;
    try {
      (void)btBajarParqueClick(estado, salida);
    } catch (const Excepcion& e) {
      r.codigo = 1;
      r.errores = e.what();
    }
    EXPECT_EQ(estado.ModeloTeorico(), nullptr);
    r.intercambios = proxy.Intercambios();
    return r;
  }

  // Every model row and efficiency row, as text.
  std::vector<std::string> Filas() {
    std::vector<std::string> r = motor_->Columna(
        "SELECT nid || ',' || central || ',' || coalesce(dt_actualizacion, '') || ',' || "
        "coalesce(alfa_terreno, '') || ',' || coalesce(meteo_etha, '') FROM modelo_teorico ORDER "
        "BY nid");
    for (const std::string& f :
         motor_->Columna("SELECT nid_modelo || ',' || nid_molino || ',' || etha FROM "
                         "modelo_teorico_etha_molinos ORDER BY nid_modelo, nid_molino")) {
      r.push_back(f);
    }
    return r;
  }

  // After a failed first download the database holds its model whole or not at all: a whole one
  // is what a batch whose answer was lost after the gateway committed it leaves. It is removed
  // again, so that every case starts from the same database.
  void EnteroONada() {
    const std::vector<std::string> f = Filas();
    if (f.empty()) return;
    ASSERT_EQ(f.size(), 6u) << testing::PrintToString(f);
    EXPECT_THAT(f[0], testing::HasSubstr(",0.5,[ 11| 1;"));  // the parameters came with it
    Sembrar("DELETE FROM modelo_teorico_etha_molinos; DELETE FROM modelo_teorico;");
  }

  // Every shape at every exchange of a download that takes `n` of them.
  void CadaDanoFalla(int n, const std::string& archivo_previo) {
    const std::string archivo = raiz_ + "/c8/c8_parque_mt.pmt";
    const std::vector<std::string> filas = Filas();
    const struct {
      Sabotaje s;
      std::vector<std::string> motivos;  // the message names one of these
    } formas[] = {
        {Sabotaje::CortarTrasOk, {"respuesta cortada, no se recibió +fin_"}},
        {Sabotaje::SinCierre, {"respuesta cortada, no se recibió +fin_"}},
        {Sabotaje::Basura,
         {"valor mal codificado", "'basura' is not a valid integer value",
          "respuesta al lote de 12 sentencias no reconocida: 'basura'"}},
        {Sabotaje::CuentasEnormes,
         {"la respuesta anuncia 2000000000 filas", "'99999999999' is not a valid integer",
          "respuesta al lote de 12 sentencias no reconocida: '2000000000'"}},
    };
    for (const auto& f : formas) {
      for (int k = 1; k <= n; ++k) {
        SCOPED_TRACE(std::string(prueba::NombreSabotaje(f.s)) + " en el intercambio " +
                     std::to_string(k));
        const TSalida r = Bajar(f.s, k);
        EXPECT_EQ(r.codigo, 1);
        EXPECT_EQ(r.errores.rfind("modelado_ro: ", 0), 0u) << r.errores;
        bool nombrado = false;
        for (const std::string& m : f.motivos) {
          nombrado = nombrado || r.errores.find(m) != std::string::npos;
        }
        EXPECT_TRUE(nombrado) << r.errores;
        if (filas.empty()) {
          EnteroONada();
        } else {
          EXPECT_EQ(Filas(), filas);
        }
        if (archivo_previo.empty()) {
          EXPECT_FALSE(fs::exists(raiz_ + "/c8"));
        } else {
          EXPECT_EQ(LeerArchivo(archivo), archivo_previo);
        }
        if (HasFailure()) return;  // one case in detail is enough
      }
    }
    // The shapes about time, at the first exchange, one in the middle and the last.
    for (const Sabotaje s : {Sabotaje::Callar, Sabotaje::Gotear}) {
      for (const int k : {1, n / 2, n}) {
        SCOPED_TRACE(std::string(prueba::NombreSabotaje(s)) + " en el intercambio " +
                     std::to_string(k));
        const auto inicio = std::chrono::steady_clock::now();
        const TSalida r = BajarConEsperasCortas(s, k);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
        EXPECT_EQ(r.codigo, 1);
        EXPECT_THAT(r.errores, testing::AnyOf(testing::HasSubstr("tiempo de espera agotado"),
                                              testing::HasSubstr("no terminó en 800 ms")));
        if (filas.empty()) {
          EnteroONada();
        } else {
          EXPECT_EQ(Filas(), filas);
        }
        if (archivo_previo.empty()) {
          EXPECT_FALSE(fs::exists(raiz_ + "/c8"));
        } else {
          EXPECT_EQ(LeerArchivo(archivo), archivo_previo);
        }
      }
    }
  }

  std::string raiz_;
};

TEST_P(PasarelaSaboteada, PrimeraDescargaNoDejaModeloNiArchivo) {
  // A clean download counts the exchanges; its rows and folder then go, as if it never ran.
  const TSalida limpia = Bajar(Sabotaje::Ninguno, 0);
  ASSERT_EQ(limpia.codigo, 0) << limpia.errores;
  ASSERT_GT(limpia.intercambios, 10);
  Sembrar("DELETE FROM modelo_teorico_etha_molinos; DELETE FROM modelo_teorico;");
  fs::remove_all(raiz_ + "/c8");
  CadaDanoFalla(limpia.intercambios, "");
  EXPECT_EQ(Contar("modelo_teorico"), 0);
}

TEST_P(PasarelaSaboteada, DescargaDeUnModeloExistenteNoLoCambia) {
  ASSERT_EQ(Bajar(Sabotaje::Ninguno, 0).codigo, 0);
  const TSalida segunda = Bajar(Sabotaje::Ninguno, 0);
  ASSERT_EQ(segunda.codigo, 0) << segunda.errores;
  const std::string archivo = LeerArchivo(raiz_ + "/c8/c8_parque_mt.pmt");
  ASSERT_FALSE(archivo.empty());
  CadaDanoFalla(segunda.intercambios, archivo);
  EXPECT_EQ(Contar("modelo_teorico"), 1);
}

TEST_P(PasarelaSaboteada, UnaRespuestaPerdidaAlEscribirDejaElModeloEnteroONada) {
  // Where the model row is written, and the last exchange, of a clean first download.
  std::vector<std::string> peticiones;
  {
    TPasarelaSaboteada proxy(servidor_->puerto(), Sabotaje::Ninguno, 0);
    const std::string destino = "127.0.0.1:" + std::to_string(proxy.puerto());
    const TVariableEntorno pasarela("VELTRA_PASARELA", destino.c_str());
    std::ostringstream salida, errores;
    ASSERT_EQ(ModeladoRO({"bajar", "--central", "8", "--raiz", raiz_}, salida, errores), 0)
        << errores.str();
    peticiones = proxy.Peticiones();
  }
  Sembrar("DELETE FROM modelo_teorico_etha_molinos; DELETE FROM modelo_teorico;");
  fs::remove_all(raiz_ + "/c8");
  int insercion = 0;
  for (std::size_t i = 0; i < peticiones.size() && insercion == 0; ++i) {
    if (URLDecode(peticiones[i]).find("INSERT INTO modelo_teorico (") != std::string::npos) {
      insercion = static_cast<int>(i) + 1;
    }
  }
  ASSERT_GT(insercion, 0);
  const int ultimo = static_cast<int>(peticiones.size());
  // The writes go in one batch, the last exchange: the answer that drips past the time limit comes
  // after the gateway committed it, and the gateway then stays silent for two more exchanges.
  EXPECT_EQ(insercion, ultimo);
  for (const int k : {insercion - 1, insercion}) {
    SCOPED_TRACE("gotear en el intercambio " + std::to_string(k));
    const TSalida r = BajarConEsperasCortas(
        {{k, Sabotaje::Gotear}, {k + 1, Sabotaje::Callar}, {k + 2, Sabotaje::Callar}});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_THAT(r.errores, testing::HasSubstr("no terminó en 800 ms"));
    if (k == insercion) {
      ASSERT_EQ(Filas().size(), 6u);
    } else {
      EXPECT_THAT(Filas(), testing::IsEmpty());
    }
    EnteroONada();
    EXPECT_FALSE(fs::exists(raiz_ + "/c8"));
  }
  // Nothing half-made is left for the next download to trip over.
  const TSalida despues = Bajar(Sabotaje::Ninguno, 0);
  EXPECT_EQ(despues.codigo, 0) << despues.errores;
  EXPECT_EQ(Contar("modelo_teorico"), 1);
}

INSTANTIATE_TEST_SUITE_P(SQLite, PasarelaSaboteada, testing::Values(std::string("sqlite")));

}  // namespace
