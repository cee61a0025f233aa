#include "ucomandos_informe.h"

#include <filesystem>
#include <memory>
#include <ostream>

#include "carpetas.h"
#include "numtext.h"
#include "ucomandos_restricciones.h"
#include "uinforme.h"
#include "uinstantes.h"
#include "uparques_modelocombinado.h"

namespace {

std::string DiaCompacto(TFechaHora t) {
  const std::string iso = InstanteISO(t);
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
}

}  // namespace

std::string ArchivoInformeRestricciones(std::int32_t central, TFechaHora desde, TFechaHora hasta) {
  return CarpetaCentral(central) + "/c" + IntATexto(central) + "_informe_restricciones_" +
         DiaCompacto(desde) + "_" + DiaCompacto(hasta) + ".html";
}

TRestriccionesConInforme ProcesarRestriccionesConInforme(TEstadoAplicacion& estado,
                                                         const TArchivoElegido& archivo_series,
                                                         std::ostream& salida,
                                                         const std::string& archivo_informe,
                                                         const TOpcionesInforme& opciones,
                                                         const TReceptorRestricciones* tambien) {
  TRestriccionesConInforme r;
  TRegistrosRestricciones registros;
  TReceptorRestricciones receptor = registros.Receptor();
  if (tambien != nullptr) {
    receptor.pasada = [&registros, tambien](const TPasadaRestriccion& p) {
      registros.pasadas.push_back(p);
      if (tambien->pasada) tambien->pasada(p);
    };
    receptor.horaria = tambien->horaria;
  }
  r.periodos = btProcesarRestriccionesClick(estado, archivo_series, salida, &receptor);
  if (!archivo_series) return r;
  const std::int32_t c = estado.ModeloDelCalibrador()->nid_central;
  const TFechaHora desde = LeerFecha(estado.textos.FechaDesde);
  const TFechaHora hasta = LeerFecha(estado.textos.FechaHasta);
  const std::string pmc = ArchivoModeloCombinado(c);
  // The combined model the run read, again: the curves and the map move its theoretical model.
  const std::unique_ptr<TParque_ModeloCombinado> mc =
      TParque_ModeloCombinado::CrearDesdeArchivoMC(pmc);
  TDatosInforme datos = DatosInformeRestricciones(*mc, pmc, estado.archivo_series, desde, hasta + 1,
                                                  r.periodos, registros, opciones);
  if (std::filesystem::exists(ArchivoCalibrador(c))) {
    datos.entradas.push_back(EntradaDeArchivo("Calibrador", ArchivoCalibrador(c)));
  }
  r.informe =
      archivo_informe.empty() ? ArchivoInformeRestricciones(c, desde, hasta) : archivo_informe;
  EscribirInforme(r.informe, datos);
  salida << "Informe: " << r.informe << "\n";
  return r;
}
