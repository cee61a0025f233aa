// Calibrator files (.clp): any text either reads as a calibrator or raises the one exception type;
// one that reads is written, and what it writes reads back and writes again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "errores.h"
#include "ucalibrador.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  std::string escrito;
  try {
    std::istringstream archivo(texto);
    const auto c = TCalibradorParque::CrearDesdeTexto(archivo, "fuzz.clp");
    std::ostringstream salida;
    c->EscribirTexto(salida);
    escrito = salida.str();
  } catch (const Excepcion&) {
    return 0;
  }
  std::istringstream otra(escrito);
  const auto d = TCalibradorParque::CrearDesdeTexto(otra, "fuzz.clp");
  std::ostringstream salida;
  d->EscribirTexto(salida);
  if (salida.str() != escrito) std::abort();
  return 0;
}
