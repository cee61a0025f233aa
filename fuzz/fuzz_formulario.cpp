// The gateway's side of a request: the form body and its percent-decoding, and the answer it
// builds. Any body either parses or is refused; a value encoded as the client encodes it comes back
// unchanged; and whatever the parameters, the answer is one the client reads whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "umotor.h"
#include "urosx.h"
#include "uservidor.h"

namespace {

// Answers every statement with its own text split into rows, so the answer carries the input.
class TMotorEco : public TMotorBD {
 public:
  TResultadoTabla Ejecutar(const std::string& sql) override {
    VerificarSentencia(sql);
    TResultadoTabla t;
    t.infos = {"text", "int4"};
    t.nombres = {"Valor", "n"};
    std::size_t ini = 0;
    for (int n = 0; ini <= sql.size() && n < 8; ++n) {
      const std::size_t fin = std::min(sql.size(), ini + 16);
      t.filas.push_back({sql.substr(ini, fin - ini), std::to_string(n)});
      ini = fin + 1;
    }
    return t;
  }
  void EjecutarLote(const std::vector<std::string>& sentencias) override {
    VerificarLote(sentencias);
  }
  std::int64_t SiguienteNid(const std::string& tabla) override {
    if (!EsTablaConNid(tabla)) throw ExcepcionRechazo("no");
    return 7;
  }
  void CrearEsquema() override {}
  void CargarSemilla(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Any body.
  std::map<std::string, std::string> campos;
  const bool ok = LeerFormulario(bytes, campos);
  // The client's encoding always decodes back.
  std::map<std::string, std::string> vuelta;
  if (!LeerFormulario("xo=query&sql=" + URLEncode(bytes), vuelta) || vuelta["sql"] != bytes) {
    std::abort();
  }
  if (!ok) return 0;
  TMotorEco motor;
  const std::string op = campos.count("xo") != 0 ? campos["xo"] : std::string();
  std::string rechazo;
  std::string respuesta;
  try {
    respuesta = ResponderOperacion(motor, op, campos, rechazo);
  } catch (const ExcepcionRechazo&) {
    return 0;  // an operation name that cannot be echoed in the markers
  }
  TFuenteMemoria fuente(respuesta);
  TLectorLineas lector(fuente, std::size_t{1} << 24, "grande");
  try {
    const std::vector<std::string> lineas = LeerRespuesta(lector, op);
    if (op == "query") (void)TResultadoQuery::CrearDesdeLineas(lineas);
  } catch (const ConsultaSQLException& e) {
    // Only the gateway's own "+error" may fail here: a cut or unreadable answer never.
    if (std::string(e.what()).find("respuesta cortada") != std::string::npos) std::abort();
  } catch (const Excepcion&) {
    std::abort();
  }
  return 0;
}
