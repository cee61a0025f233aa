#include "ucomandos_informe.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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
  if (!archivo_series) {
    TRestriccionesConInforme r;
    r.periodos = btProcesarRestriccionesClick(estado, archivo_series, salida, tambien);
    return r;
  }
  // The window's checks first: it refuses without a calibrator before anything is read.
  (void)btProcesarRestriccionesClick(estado, std::nullopt, salida);
  const std::int32_t c = estado.ModeloDelCalibrador()->nid_central;
  return ProcesarRestriccionesConInforme(
      estado, ArchivoModeloCombinado(c),
      std::filesystem::exists(ArchivoCalibrador(c)) ? ArchivoCalibrador(c) : std::string(), c,
      *archivo_series, salida, archivo_informe, opciones, tambien);
}

TRestriccionesConInforme ProcesarRestriccionesConInforme(
    TEstadoAplicacion& estado, const std::string& pmc, const std::string& clp, std::int32_t central,
    const std::string& archivo_series, std::ostream& salida, const std::string& archivo_informe,
    const TOpcionesInforme& opciones, const TReceptorRestricciones* tambien) {
  TRestriccionesConInforme r;
  TRegistrosRestricciones registros;
  TReceptorRestricciones receptor = registros.Receptor();
  if (tambien != nullptr) {
    receptor.pasada = [&registros, tambien](const TPasadaRestriccion& p) {
      registros.pasadas.push_back(p);
      if (tambien->pasada) tambien->pasada(p);
    };
    receptor.horaria = tambien->horaria;
    receptor.avance = tambien->avance;
  }
  r.periodos =
      ProcesarRestriccionesConModelo(estado, pmc, central, archivo_series, salida, &receptor);
  const TFechaHora desde = LeerFecha(estado.textos.FechaDesde);
  const TFechaHora hasta = LeerFecha(estado.textos.FechaHasta);
  // The combined model the run read, again: the curves and the map move its theoretical model.
  const std::unique_ptr<TParque_ModeloCombinado> mc =
      TParque_ModeloCombinado::CrearDesdeArchivoMC(pmc);
  TDatosInforme datos = DatosInformeRestricciones(*mc, pmc, estado.archivo_series, desde, hasta + 1,
                                                  r.periodos, registros, opciones);
  if (!clp.empty()) datos.entradas.push_back(EntradaDeArchivo("Calibrador", clp));
  r.informe = archivo_informe.empty() ? ArchivoInformeRestricciones(central, desde, hasta)
                                      : archivo_informe;
  EscribirInforme(r.informe, datos);
  salida << "Informe: " << r.informe << "\n";
  return r;
}
