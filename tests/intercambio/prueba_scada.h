#pragma once

// An import of SCADA files written into a folder of the test's own, its series read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "uimportar_scada.h"
#include "useriestemporales.h"

namespace {

namespace fs = std::filesystem;

class ImportarScadaPrueba : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("veltra_importar_scada_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    o_.salida = (dir_ / "c1_series10min.sas").string();
    o_.potencia_autorizada_mw = 4;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Archivo(const std::string& nombre, const std::string& texto) {
    const fs::path p = dir_ / nombre;
    std::ofstream(p, std::ios::binary) << texto;
    return p.string();
  }
  // Imports the one file and reads the result back through the models' reader.
  TSeriesDeDatos Importar(const std::string& texto) {
    o_.archivos = {Archivo("scada.csv", texto)};
    resumen_ = ImportarScada(o_);
    return TSeriesDeDatos(o_.salida);
  }
  std::string Resumen() const {
    std::ostringstream s;
    EscribirResumenScada(s, resumen_);
    return s.str();
  }

  fs::path dir_;
  TOpcionesScada o_;
  TResumenScada resumen_;
};

}  // namespace
