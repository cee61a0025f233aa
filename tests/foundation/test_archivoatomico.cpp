#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archivoatomico.h"
#include "errores.h"

namespace {

namespace fs = std::filesystem;
using testing::StartsWith;
using testing::ThrowsMessage;

std::string Leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void Escribir(const fs::path& p, const std::string& t) { std::ofstream(p, std::ios::binary) << t; }

std::set<std::string> Nombres(const fs::path& carpeta) {
  std::set<std::string> r;
  for (const auto& e : fs::directory_iterator(carpeta)) r.insert(e.path().filename().string());
  return r;
}

// A process id that no longer exists: a child that has already ended.
pid_t PidTerminado() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int estado = 0;
  waitpid(pid, &estado, 0);
  return pid;
}

class ArchivoAtomico : public testing::Test {
 protected:
  void SetUp() override {
    std::string plantilla = (fs::temp_directory_path() / "veltra_atomico_XXXXXX").string();
    ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
    carpeta_ = plantilla;
  }
  void TearDown() override { fs::remove_all(carpeta_); }
  fs::path carpeta_;
};

TEST_F(ArchivoAtomico, ReemplazaEnteroYConservaLosPermisos) {
  const fs::path a = carpeta_ / "modelo.pmt";
  GrabarArchivoAtomico(a.string(), "uno\r\n");
  EXPECT_EQ(Leer(a), "uno\r\n");
  ASSERT_EQ(chmod(a.c_str(), 0640), 0);
  GrabarArchivoAtomico(a.string(), std::string("dos\0tres", 8));
  EXPECT_EQ(Leer(a), std::string("dos\0tres", 8));
  struct stat st {};
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  GrabarArchivoAtomico(a.string(), "");
  EXPECT_EQ(Leer(a), "");
  EXPECT_EQ(Nombres(carpeta_), std::set<std::string>{"modelo.pmt"});
}

TEST_F(ArchivoAtomico, LimpiaSoloLosRestosQueNadieSigueEscribiendo) {
  const std::string aqui = AnfitrionEnTemporales();
  const std::string muerto = std::to_string(PidTerminado());
  const std::string vivo = std::to_string(getppid());
  struct Caso {
    std::string nombre;
    bool viejo;  // last written two days ago
    bool queda;
  };
  const Caso casos[] = {
      // This host's: its process answers whether the write is still going on.
      {"mapa.png." + aqui + "." + muerto + ".0.tmp", false, false},
      {"mapa.png." + aqui + "." + muerto + ".17.tmp", false, false},
      {"mapa.png." + aqui + "." + vivo + ".3.tmp", false, true},
      // ... unless it is so old that the process id now belongs to another process.
      {"mapa.png." + aqui + "." + vivo + ".4.tmp", true, false},
      // Another node's, whatever its process id means here, and the forms that name no host: a
      // write may be going on there until the file is far older than any write.
      {"mapa.png.otro-nodo." + muerto + ".0.tmp", false, true},
      {"mapa.png.otro-nodo." + muerto + ".1.tmp", true, false},
      {"mapa.png." + muerto + ".0.tmp", false, true},
      {"mapa.png." + muerto + ".1.tmp", true, false},
      {"mapa.png.tmp", true, false},
      // Not this writer's temporary files of this target, however old.
      {"otro.png." + aqui + "." + muerto + ".0.tmp", true, true},
      {"mapa.png.x.1.tmp", true, true},
      {"mapa.png.otro.nodo." + muerto + ".0.tmp", true, true},
      {"mapa.png.bak", true, true},
  };
  std::set<std::string> esperados = {"mapa.png"};
  for (const Caso& c : casos) {
    Escribir(carpeta_ / c.nombre, "resto");
    if (c.viejo) {
      fs::last_write_time(carpeta_ / c.nombre,
                          fs::file_time_type::clock::now() - std::chrono::hours(48));
    }
    if (c.queda) esperados.insert(c.nombre);
  }
  GrabarArchivoAtomico((carpeta_ / "mapa.png").string(), "imagen");
  EXPECT_EQ(Nombres(carpeta_), esperados);
}

TEST(AnfitrionEnTemporales, SoloCaracteresQueNoPartenElNombre) {
  const std::string a = AnfitrionEnTemporales();
  ASSERT_FALSE(a.empty());
  EXPECT_LE(a.size(), 64U);
  EXPECT_EQ(a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
            std::string::npos)
      << a;
}

TEST_F(ArchivoAtomico, UnFalloDejaElArchivoAnteriorYNingunTemporal) {
  EXPECT_THAT([&] { GrabarArchivoAtomico((carpeta_ / "no" / "a.txt").string(), "x"); },
              ThrowsMessage<ExcepcionES>(StartsWith("No se puede crear el archivo " +
                                                    (carpeta_ / "no" / "a.txt").string() + ": ")));
  // The rename over a folder fails after the temporary file was written: it goes.
  fs::create_directory(carpeta_ / "destino");
  Escribir(carpeta_ / "destino" / "dentro", "previo");
  EXPECT_THAT([&] { GrabarArchivoAtomico((carpeta_ / "destino").string(), "x"); },
              ThrowsMessage<ExcepcionES>(
                  StartsWith("Error de escritura del archivo " + (carpeta_ / "destino").string())));
  EXPECT_EQ(Leer(carpeta_ / "destino" / "dentro"), "previo");
  EXPECT_EQ(Nombres(carpeta_), std::set<std::string>{"destino"});
}

}  // namespace
