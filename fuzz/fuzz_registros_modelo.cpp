// Database records into a theoretical model: the whole load of a central against a gateway whose
// answers are the input. The input is the bodies of successive answers separated by "\x1e"; the
// first is the central's record. The load either gives a model that writes out, or raises the one
// exception type.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "errores.h"
#include "uparques_modeloteorico.h"
#include "urosx.h"

namespace {

std::vector<std::string> Lineas(const std::string& t) {
  std::vector<std::string> r;
  std::size_t ini = 0;
  while (ini < t.size()) {
    std::size_t fin = t.find('\n', ini);
    if (fin == std::string::npos) fin = t.size();
    r.push_back(t.substr(ini, fin - ini));
    ini = fin + 1;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> partes(1);
  for (const char c : bytes) {
    if (c == '\x1e') {
      partes.emplace_back();
    } else {
      partes.back() += c;
    }
  }
  std::size_t siguiente = 1;
  TDBrosxCon con("127.0.0.1", "localhost", 80, "/scripts/dovi.php");
  con.FijarMaximoRespuesta(std::size_t{1} << 20);
  con.FijarTransporte([&](const std::string& peticion) {
    const std::size_t xo = peticion.find("\n\nxo=");
    std::string op = peticion.substr(xo + 5);
    op = op.substr(0, op.find_first_of("&\n"));
    const std::string cuerpo = siguiente < partes.size() ? partes[siguiente++] : std::string();
    return std::make_unique<TFuenteMemoria>("+inicio_" + op + "\n+ok\n" + cuerpo + "+fin_" + op +
                                            "\n");
  });
  try {
    const auto c = TResultadoQuery::CrearDesdeLineas(Lineas(partes[0]));
    const auto p = TParque_ModeloTeorico::CrearDesdeDB(con, *c);
    std::ostringstream s;
    p->EscribirTexto(s);
  } catch (const Excepcion&) {
  }
  return 0;
}
