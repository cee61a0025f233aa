#pragma once

// A small farm's layout and power curve written into a test's folder, and the import options that
// read them.
#include <fstream>
#include <string>

#include "ucomandos_importacion.h"

namespace prueba_parque {

// Three turbines in UTM zone 21H with an 80 m rotor and `curva`, as central 30.
inline TOpcionesImportarParque ParquePequeno(const std::string& carpeta, const char* curva) {
  const auto escribir = [&carpeta](const std::string& nombre, const std::string& texto) {
    const std::string p = carpeta + "/" + nombre;
    std::ofstream(p, std::ios::binary) << texto;
    return p;
  };
  TOpcionesImportarParque o;
  o.parque.disposicion =
      escribir("d.csv", "name,x_m,y_m\nA,600400,6200250\nB,600700,6200290\nC,601000,6200330\n");
  o.parque.curva = escribir("c.csv", curva);
  o.parque.huso = "21H";
  o.parque.diametro = 80;
  o.parque.central = 30;
  return o;
}

}  // namespace prueba_parque
