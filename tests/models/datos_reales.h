#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "numtext.h"

namespace prueba {

// The real public data beside the source tree, unless VELTRA_DATOS_REALES says otherwise.
inline std::filesystem::path CarpetaDatosReales() {
  if (const char* e = std::getenv("VELTRA_DATOS_REALES")) return e;
  return std::filesystem::path(VELTRA_DIR_FUENTES) / ".." / "shared" / "data" / "real";
}

// Rows of comma-separated reals after the title line.
inline std::vector<std::vector<double>> LeerCsv(const std::filesystem::path& archivo) {
  std::ifstream f(archivo);
  std::vector<std::vector<double>> filas;
  std::string linea;
  std::getline(f, linea);
  while (std::getline(f, linea)) {
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    if (linea.empty()) continue;
    std::vector<double> fila;
    for (std::size_t desde = 0; desde <= linea.size();) {
      const std::size_t hasta = std::min(linea.find(',', desde), linea.size());
      fila.push_back(TextoARealArchivo(linea.substr(desde, hasta - desde)));
      desde = hasta + 1;
    }
    filas.push_back(std::move(fila));
  }
  return filas;
}

}  // namespace prueba
