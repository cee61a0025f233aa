#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "formatos.h"
#include "huella.h"
#include "models/ayuda_calibrador.h"
#include "ubloquestexto.h"
#include "ucurvasaeros.h"
#include "uparques_modelocombinado.h"
#include "upasosteoricos.h"

namespace {

bool MismosBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Samples over every path of the pass: not curtailed, curtailed (its first pass repeated or not),
// a missing set-point, a calm station, the same direction twice in a row.
const std::vector<TEntradaPaso> kEntradas = {{1000000, 1.225, 270, 11}, {5, 1.225, 270, 11},
                                             {5, 1.19, 271.5, 7.3},     {-1, 1.21, 90, 9},
                                             {1000000, 1.225, 90, 0},   {19.8, 1.225, 12.25, 14},
                                             {8, 1.24, 359, 25},        {1000000, 1.1, 180, 4.2}};

// Two combined models of the 10-turbine, 20 MW farm over the same theoretical model, with other
// corrections: the second as a back-test's model would be beside a run's.
class PasosTeoricos : public testing::Test {
 protected:
  void SetUp() override {
    auto mt = ayuda::ParqueGrueso(10, 20);
    mt->factor_perdidas = 0.1 / 3;
    const std::filesystem::path clp = carpetas_.dir / "c8_calibrador.clp";
    ayuda::EscribirArchivo(clp, ayuda::TextoCalibrador(*mt, {}));
    a_ = TParque_ModeloCombinado::CrearDesdeCalibrador(clp.generic_string(), salida_);
    b_ = TParque_ModeloCombinado::CrearDesdeCalibrador(clp.generic_string(), salida_);
    for (int i = 1; i <= b_->correccion.n_filas(); ++i) {
      for (int j = 1; j <= b_->correccion.n_columnas(); ++j) {
        b_->correccion.poner(i, j, 0.8 + 0.003 * i + 0.02 * j);
      }
    }
  }
  // Every sample of kEntradas computed on a's model and kept in the folder in force.
  void GuardarPasosDeA() const {
    TPasosTeoricos pasos;
    const int n = static_cast<int>(kEntradas.size());
    pasos.Preparar(*a_->modelo_teorico, n);
    auto ma = TParque_ModeloTeorico::CrearCopia(*a_->modelo_teorico);
    for (int i = 0; i < n; ++i) {
      double con = 0, sin = 0;
      PotenciaMCConPasos(*a_, *ma, &pasos, i, kEntradas[static_cast<std::size_t>(i)], con, sin);
    }
    pasos.Conservar();
  }
  ayuda::CarpetasPrueba carpetas_{"pasos"};
  std::ostringstream salida_;
  std::unique_ptr<TParque_ModeloCombinado> a_, b_;
};

// The passes another combined model kept give every sample's powers bit for bit as the model's
// own PotenciaMC, without running the theoretical model at all.
TEST_F(PasosTeoricos, LosDeOtroModeloCombinadoDanLasMismasPotencias) {
  TPasosTeoricos pasos;
  pasos.Preparar(*a_->modelo_teorico, static_cast<int>(kEntradas.size()));
  auto ma = TParque_ModeloTeorico::CrearCopia(*a_->modelo_teorico);
  for (std::size_t i = 0; i < kEntradas.size(); ++i) {
    double con = 0, sin = 0;
    PotenciaMCConPasos(*a_, *ma, &pasos, static_cast<int>(i), kEntradas[i], con, sin);
  }
  ASSERT_EQ(pasos.Guardados(), static_cast<int>(kEntradas.size()));

  pasos.Preparar(*b_->modelo_teorico, static_cast<int>(kEntradas.size()));
  ASSERT_EQ(pasos.Guardados(), static_cast<int>(kEntradas.size()));
  // Read from its text, as a thread's copy would be, but never turned to a direction yet.
  std::istringstream texto(TextoModeloTeorico(*b_->modelo_teorico));
  auto mb = TParque_ModeloTeorico::CrearDesdeTexto(texto);
  ASSERT_FALSE(mb->DireccionPreparada());
  for (std::size_t i = 0; i < kEntradas.size(); ++i) {
    const TEntradaPaso& e = kEntradas[i];
    SCOPED_TRACE(testing::Message() << "cgm=" << e.cgm << " dir=" << e.dir << " v=" << e.v);
    double con = 0, sin = 0, con0 = 0, sin0 = 0;
    PotenciaMCConPasos(*b_, *mb, &pasos, static_cast<int>(i), e, con, sin);
    b_->PotenciaMC(e.cgm, e.rho, e.dir, e.v, con0, sin0);
    EXPECT_TRUE(MismosBits(con, con0)) << con << " " << con0;
    EXPECT_TRUE(MismosBits(sin, sin0)) << sin << " " << sin0;
  }
  // Every sample came from the kept passes: the copy never turned to a direction.
  EXPECT_FALSE(mb->DireccionPreparada());
}

TEST_F(PasosTeoricos, SoloLasMismasEntradasYElMismoModelo) {
  TPasosTeoricos pasos;
  pasos.Preparar(*a_->modelo_teorico, 3);
  const TEntradaPaso e = kEntradas[1];
  const TPasoTeorico p =
      TParque_ModeloCombinado::PasoTeorico(*a_->modelo_teorico, e.cgm, e.rho, e.dir, e.v);
  pasos.Guardar(1, e, p);
  TPasoTeorico x;
  EXPECT_TRUE(pasos.Buscar(1, e, x));
  EXPECT_TRUE(MismosBits(x.P_b, p.P_b));
  // One input a bit away, another sample, a sample beyond the series: not kept.
  struct Caso {
    const char* nombre;
    int i;
    TEntradaPaso e;
  };
  const Caso otros[] = {{"cgm", 1, {std::nextafter(e.cgm, 100.0), e.rho, e.dir, e.v}},
                        {"rho", 1, {e.cgm, std::nextafter(e.rho, 2.0), e.dir, e.v}},
                        {"dir", 1, {e.cgm, e.rho, std::nextafter(e.dir, 360.0), e.v}},
                        {"v", 1, {e.cgm, e.rho, e.dir, std::nextafter(e.v, 30.0)}},
                        {"otra muestra", 0, e},
                        {"fuera", 3, e},
                        {"negativa", -1, e}};
  for (const Caso& c : otros) {
    SCOPED_TRACE(c.nombre);
    EXPECT_FALSE(pasos.Buscar(c.i, c.e, x));
  }
  // The first pass of a sample stays: a later one of other inputs (a clipped set-point) does not
  // replace it.
  pasos.Guardar(1, otros[0].e, {});
  EXPECT_TRUE(pasos.Buscar(1, e, x));
  EXPECT_FALSE(pasos.Buscar(1, otros[0].e, x));
  // The same model read back from its text keeps them; a model of another parameter drops them.
  std::istringstream texto(TextoModeloTeorico(*a_->modelo_teorico));
  auto releido = TParque_ModeloTeorico::CrearDesdeTexto(texto);
  pasos.Preparar(*releido, 3);
  EXPECT_EQ(pasos.Guardados(), 1);
  releido->factor_perdidas = std::nextafter(releido->factor_perdidas, 1.0);
  pasos.Preparar(*releido, 3);
  EXPECT_EQ(pasos.Guardados(), 0);
}

// The back-test reads its combined model from the files it wrote; a run reads the farm's. The
// passes are shared by the model's text, so a model read back from its text must give the same
// passes bit for bit as the one in memory (and the same text again).
TEST_F(PasosTeoricos, ElModeloReleidoDeSuTextoDaLosMismosPasos) {
  TParque_ModeloTeorico& mt = *a_->modelo_teorico;
  mt.meteo_etha.poner(2, 0.1 / 3);
  mt.alfa_terreno = 0.1 * 7;
  const std::string t = TextoModeloTeorico(mt);
  std::istringstream texto(t);
  auto releido = TParque_ModeloTeorico::CrearDesdeTexto(texto);
  EXPECT_EQ(TextoModeloTeorico(*releido), t);
  auto copia = TParque_ModeloTeorico::CrearCopia(mt);
  for (const TEntradaPaso& e : kEntradas) {
    SCOPED_TRACE(testing::Message() << "cgm=" << e.cgm << " dir=" << e.dir << " v=" << e.v);
    const TPasoTeorico p = TParque_ModeloCombinado::PasoTeorico(*copia, e.cgm, e.rho, e.dir, e.v);
    const TPasoTeorico q = TParque_ModeloCombinado::PasoTeorico(*releido, e.cgm, e.rho, e.dir, e.v);
    EXPECT_EQ(p.calma, q.calma);
    EXPECT_TRUE(MismosBits(p.P_a, q.P_a)) << p.P_a << " " << q.P_a;
    EXPECT_TRUE(MismosBits(p.P_b, q.P_b)) << p.P_b << " " << q.P_b;
    EXPECT_TRUE(MismosBits(p.d, q.d)) << p.d << " " << q.d;
  }
}

// The folder the passes are kept in for the test's length.
class CarpetaDePasos {
 public:
  explicit CarpetaDePasos(const std::filesystem::path& c) : ruta_(c.generic_string()) {
    FijarCarpetaPasosTeoricos(ruta_);
  }
  ~CarpetaDePasos() { FijarCarpetaPasosTeoricos(""); }
  CarpetaDePasos(const CarpetaDePasos&) = delete;
  CarpetaDePasos& operator=(const CarpetaDePasos&) = delete;
  // The one file kept there.
  [[nodiscard]] std::filesystem::path Archivo() const {
    std::vector<std::filesystem::path> r;
    for (const auto& x : std::filesystem::directory_iterator(ruta_)) r.push_back(x.path());
    EXPECT_EQ(r.size(), 1U);
    return r.empty() ? std::filesystem::path() : r[0];
  }

 private:
  std::string ruta_;
};

std::string Bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Passes kept in a folder by one process serve another's model read from the same text, bit for
// bit, without running the wake model; a model of other text finds none.
TEST_F(PasosTeoricos, LosGuardadosEnUnaCarpetaSirvenAOtroProceso) {
  const CarpetaDePasos carpeta(carpetas_.dir / "pasos");
  const int n = static_cast<int>(kEntradas.size());
  GuardarPasosDeA();
  TPasosTeoricos pasos;
  std::istringstream texto(TextoModeloTeorico(*b_->modelo_teorico));
  auto mb = TParque_ModeloTeorico::CrearDesdeTexto(texto);
  pasos.Preparar(*mb, n);
  ASSERT_EQ(pasos.Guardados(), n);
  for (int i = 0; i < n; ++i) {
    const TEntradaPaso& e = kEntradas[static_cast<std::size_t>(i)];
    SCOPED_TRACE(testing::Message() << "cgm=" << e.cgm << " dir=" << e.dir << " v=" << e.v);
    double con = 0, sin = 0, con0 = 0, sin0 = 0;
    PotenciaMCConPasos(*b_, *mb, &pasos, i, e, con, sin);
    b_->PotenciaMC(e.cgm, e.rho, e.dir, e.v, con0, sin0);
    EXPECT_TRUE(MismosBits(con, con0)) << con << " " << con0;
    EXPECT_TRUE(MismosBits(sin, sin0)) << sin << " " << sin0;
  }
  EXPECT_FALSE(mb->DireccionPreparada());

  mb->factor_perdidas = std::nextafter(mb->factor_perdidas, 1.0);
  TPasosTeoricos otro;
  otro.Preparar(*mb, n);
  EXPECT_EQ(otro.Guardados(), 0);
}

// A kept file that is cut short, of another format, damaged, or written by a wake model that gives
// other numbers (its fingerprint made right again) gives no pass at all; the next passes computed
// replace it with a good one.
TEST_F(PasosTeoricos, UnArchivoQueNoDaLosMismosNumerosSeIgnora) {
  const CarpetaDePasos carpeta(carpetas_.dir / "pasos");
  const int n = static_cast<int>(kEntradas.size());
  GuardarPasosDeA();
  const std::filesystem::path archivo = carpeta.Archivo();
  const std::string bueno = Bytes(archivo);
  const std::size_t huella = 16, por_paso = 72;
  // The result of the first pass (P_a): the first sample's in the file.
  const std::size_t primer_resultado =
      bueno.size() - huella - static_cast<std::size_t>(n) * por_paso + 6 * 8;
  const auto con_huella = [&](std::string b) {
    b.resize(b.size() - huella);
    THuella h;
    h.Bytes(b.data(), b.size());
    return b + h.Hex();
  };
  struct Caso {
    const char* nombre;
    std::function<std::string(std::string)> danio;
  };
  const Caso casos[] = {{"cortado", [](std::string b) { return b.substr(0, b.size() - 5); }},
                        {"otro formato", [](std::string b) { return b.replace(0, 5, "PASOS"); }},
                        {"un bit cambiado",
                         [&](std::string b) {
                           b[primer_resultado + 3] ^= 1;
                           return b;
                         }},
                        {"otro modelo de estelas",
                         [&](std::string b) {
                           b[primer_resultado + 3] ^= 1;
                           return con_huella(b);
                         }},
                        {"vacío", [](const std::string&) { return std::string(); }}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::ofstream(archivo, std::ios::binary | std::ios::trunc) << c.danio(bueno);
    TPasosTeoricos pasos;
    pasos.Preparar(*a_->modelo_teorico, n);
    EXPECT_EQ(pasos.Guardados(), 0);
  }
  GuardarPasosDeA();
  EXPECT_EQ(Bytes(archivo), bueno);
  // Unchanged, the fingerprint made again still reads.
  std::ofstream(archivo, std::ios::binary | std::ios::trunc) << con_huella(bueno);
  TPasosTeoricos pasos;
  pasos.Preparar(*a_->modelo_teorico, n);
  EXPECT_EQ(pasos.Guardados(), n);
}

// Each model tried leaves a file; the folder keeps the last 8 written, the current one among them.
TEST_F(PasosTeoricos, LaCarpetaGuardaLosUltimosOchoModelos) {
  const std::filesystem::path ruta = carpetas_.dir / "pasos";
  const CarpetaDePasos carpeta(ruta);
  auto mt = TParque_ModeloTeorico::CrearCopia(*a_->modelo_teorico);
  const TEntradaPaso& e = kEntradas[0];
  std::filesystem::path ultimo;
  for (int k = 0; k < 10; ++k) {
    mt->factor_perdidas = std::nextafter(mt->factor_perdidas, 1.0);
    TPasosTeoricos pasos;
    pasos.Preparar(*mt, 1);
    pasos.Guardar(0, e, TParque_ModeloCombinado::PasoTeorico(*mt, e.cgm, e.rho, e.dir, e.v));
    pasos.Conservar();
    THuella h;
    h.Texto(TextoModeloTeorico(*mt));
    ultimo = ruta / ("pasos_" + h.Hex() + ".bin");
  }
  int archivos = 0;
  for (const auto& x : std::filesystem::directory_iterator(ruta)) {
    (void)x;
    ++archivos;
  }
  EXPECT_EQ(archivos, 8);
  EXPECT_TRUE(std::filesystem::exists(ultimo));
}

}  // namespace
