// The conversions the command line puts its numbers, dates and gateway address through: each
// either converts or raises the one exception type, and what converts writes back and reads again
// to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "errores.h"
#include "fechas.h"
#include "numtext.h"
#include "ucomandos_restricciones.h"
#include "urosx.h"
#include "utokens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string texto(reinterpret_cast<const char*>(data), size);
  std::int32_t v = 0;
  if (TextoAEnteroOk(texto, v)) {
    std::int32_t w = 0;
    if (!TextoAEnteroOk(IntATexto(v), w) || w != v) std::abort();
  }
  try {
    const TFechaHora f = LeerFecha(texto);
    TFechaHoraPartes p = DecodificarFechaHora(f);
    const std::string dma =
        std::to_string(p.dia) + "/" + std::to_string(p.mes) + "/" + std::to_string(p.anio);
    if (LeerFecha(dma) != f) std::abort();
  } catch (const Excepcion&) {
  }
  try {
    const TDestinoPasarela d = LeerDestinoPasarela(texto);
    if (d.port < 1 || d.port > 65535) std::abort();
  } catch (const Excepcion&) {
  }
  try {
    (void)StrToReal(texto);
  } catch (const Excepcion&) {
  }
  return 0;
}
