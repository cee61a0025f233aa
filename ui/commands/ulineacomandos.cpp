#include "ulineacomandos.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <ostream>

#include "carpetas.h"
#include "formatos.h"
#include "numtext.h"
#include "ucomandos_periodo.h"
#include "ulineacomandos_comun.h"
#include "uparalelo.h"
#include "urosx.h"

namespace {

// Each group of commands adds itself to the program here.
// clang-format off
void (*const kRegistros[])(TLineaComandos&) = {
    RegistrarComandosModelo,
    RegistrarComandosCalibracion,
    RegistrarComandosRestricciones,
    RegistrarComandosSupercentral,
    RegistrarComandosImportacion,
    RegistrarComandosEstimacion,
    RegistrarComandosGuardar,
};
// clang-format on

// Every core unless the option asks for fewer (or more); set on every run, since a test process
// runs many.
int HilosDeLaLinea(const std::string& opcion) {
  if (opcion.empty()) return 0;
  std::int32_t n = 0;
  if (!TextoAEnteroOk(opcion, n) || n < 1) {
    throw ExcepcionUso("valor no válido para --hilos: '" + opcion + "'");
  }
  return n;
}

}  // namespace

int ModeladoRO(const std::vector<std::string>& args, std::ostream& salida, std::ostream& errores) {
  try {
    TLineaComandos linea;
    for (const auto registrar : kRegistros) registrar(linea);
    if (!AnalizarLinea(linea.App(), args, salida)) return 0;
    const TComandoLinea* comando = linea.Elegido();
    if (comando == nullptr) throw ExcepcionUso("falta el comando");
    const TOpcionesGenerales& g = linea.Generales();
    // The formats hold for this run only: a test process runs many.
    const TFormatosDePrueba formatos(FormatosDeLaLinea(g.formatos));
    PrepararEjecucion(HilosDeLaLinea(g.hilos), g.raiz, g.basura);
    TContextoLinea contexto{salida, errores, g};
    return comando->Ejecutar(contexto);
  } catch (const ExcepcionUso& e) {
    errores << "modelado_ro: " << e.what() << " (modelado_ro --help)\n";
    return 2;
  } catch (const std::exception& e) {
    errores << "modelado_ro: " << e.what() << '\n';
    // A gateway that does not answer gets a line on what to do about it.
    const std::string ayuda = AyudaConexionRechazada(e.what());
    if (!ayuda.empty()) errores << ayuda << '\n';
    return 1;
  }
}
