// Every folder stands above what it uses: a source file may include headers of its own folder and
// of the folders below it in the pipeline, never of one above. Headers are included by their bare
// names (each library exports its folder), so the check maps every header name to the one folder
// that holds it; a name held by two folders would make an include ambiguous and is refused too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// From the bottom up. A folder may use any folder listed before it.
const std::vector<std::string> kCapas = {
    "foundation",
    "db",
    "graficos",
    "models/comun",
    "models/teorico",
    "models/series",
    "models/empirico",
    "models/calibracion",
    "models/restricciones",
    "intercambio",
    "gateway",
    "ui/informe",
    "ui/commands",
    "ui/flota",
    "ui/window",
    "app",
};

bool EsFuente(const fs::path& p) {
  const auto ext = p.extension();
  return ext == ".h" || ext == ".cpp";
}

// The sources of one folder, its sub-folders included (a report's scripts and their packages are
// not C++ and are left alone).
std::vector<fs::path> Fuentes(const fs::path& carpeta) {
  std::vector<fs::path> fuentes;
  if (!fs::is_directory(carpeta)) return fuentes;
  for (auto it = fs::recursive_directory_iterator(carpeta);
       it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && it->path().filename() == "node_modules") {
      it.disable_recursion_pending();
    } else if (it->is_regular_file() && EsFuente(it->path())) {
      fuentes.push_back(it->path());
    }
  }
  return fuentes;
}

// Every include that breaks the layering, and every header name two folders share, one line each.
std::vector<std::string> Infracciones(const fs::path& raiz, const std::vector<std::string>& capas) {
  std::vector<std::string> infracciones;
  std::map<std::string, size_t> capa_de_cabecera;
  for (size_t i = 0; i < capas.size(); ++i) {
    for (const auto& f : Fuentes(raiz / capas[i])) {
      if (f.extension() != ".h") continue;
      const auto nombre = f.filename().string();
      const auto [it, nueva] = capa_de_cabecera.emplace(nombre, i);
      if (!nueva && it->second != i) {
        infracciones.push_back(nombre + " está en " + capas[it->second] + " y en " + capas[i]);
      }
    }
  }
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (size_t i = 0; i < capas.size(); ++i) {
    for (const auto& f : Fuentes(raiz / capas[i])) {
      std::ifstream entrada(f);
      std::string linea;
      for (int n = 1; std::getline(entrada, linea); ++n) {
        std::smatch m;
        if (!std::regex_search(linea, m, include)) continue;
        const auto nombre = fs::path(m[1].str()).filename().string();
        const auto it = capa_de_cabecera.find(nombre);
        if (it != capa_de_cabecera.end() && it->second > i) {
          infracciones.push_back(fs::relative(f, raiz).string() + ":" + std::to_string(n) +
                                 " incluye " + nombre + ", de " + capas[it->second] +
                                 ", que está por encima de " + capas[i]);
        }
      }
    }
  }
  return infracciones;
}

fs::path RaizDelProyecto() {
  const char* datos = std::getenv("VELTRA_TEST_DATA");
  return datos != nullptr ? fs::path(datos).parent_path().parent_path() : fs::path();
}

void Escribir(const fs::path& p, const std::string& texto) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << texto;
}

}  // namespace

TEST(Capas, NingunaCarpetaIncluyeAUnaDeEncima) {
  const auto raiz = RaizDelProyecto();
  ASSERT_TRUE(fs::is_directory(raiz / "foundation")) << raiz;
  for (const auto& capa : kCapas) {
    EXPECT_TRUE(fs::is_directory(raiz / capa)) << capa << " no existe: la lista se quedó atrás";
  }
  const auto infracciones = Infracciones(raiz, kCapas);
  std::string texto;
  for (const auto& i : infracciones) texto += i + "\n";
  EXPECT_TRUE(infracciones.empty()) << texto;
}

// The check itself, on a tree small enough to read: one include down (allowed), one up, one
// header name in two folders, and a package folder that is not looked into.
TEST(Capas, SenalaLaInclusionHaciaArribaYLosNombresRepetidos) {
  const auto raiz = fs::temp_directory_path() / ("veltra_capas_" + std::to_string(::getpid()));
  fs::remove_all(raiz);
  Escribir(raiz / "base/a.h", "#pragma once\n");
  Escribir(raiz / "base/a.cpp", "#include \"a.h\"\n\n  #  include \"b.h\"  // mal\n");
  Escribir(raiz / "base/node_modules/x/c.cpp", "#include \"b.h\"\n");
  Escribir(raiz / "alto/b.h", "#pragma once\n#include \"a.h\"\n#include <vector>\n");
  Escribir(raiz / "alto/sub/a.h", "#pragma once\n");
  const auto infracciones = Infracciones(raiz, {"base", "alto"});
  fs::remove_all(raiz);
  EXPECT_EQ(infracciones, (std::vector<std::string>{
                              "a.h está en base y en alto",
                              "base/a.cpp:3 incluye b.h, de alto, que está por encima de base",
                          }));
}
