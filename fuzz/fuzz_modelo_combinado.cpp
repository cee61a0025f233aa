// Combined model files (.pmc): any text either reads as a combined model or raises the one
// exception type; one that reads gives the power of a few samples without crashing.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "errores.h"
#include "uparques_modelocombinado.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  try {
    std::istringstream archivo(texto);
    const auto m = TParque_ModeloCombinado::CrearDesdeTextoMC(archivo, "fuzz.pmc");
    NReal con = 0, sin = 0;
    for (const NReal dir : {0.0, 93.5, 359.9}) {
      for (const NReal v : {0.0, 7.5, 30.0}) m->PotenciaMC(1000000, 1.225, dir, v, con, sin);
    }
  } catch (const Excepcion&) {
  }
  return 0;
}
