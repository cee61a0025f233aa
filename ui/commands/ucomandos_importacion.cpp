#include "ucomandos_importacion.h"

#include <filesystem>
#include <ostream>

#include "carpetas.h"
#include "errores.h"
#include "numtext.h"
#include "uparques_modeloteorico.h"

TResumenScada ImportarScadaComando(TOpcionesImportarScada o, std::ostream& errores) {
  if (o.scada.salida.empty()) {
    if (o.central <= 0) throw Excepcion("Falta la salida: --central NID o --salida ARCHIVO.sas");
    o.scada.salida = ArchivoCentral(o.central, "_series10min.sas");
  }
  if (o.scada.potencia_autorizada_mw <= 0 && o.central > 0) {
    const std::string pmt = ArchivoModeloTeorico(o.central);
    if (std::filesystem::exists(pmt)) {
      o.scada.potencia_autorizada_mw =
          TParque_ModeloTeorico::CrearDesdeArchivo(pmt)->potencia_autorizada_mw;
      errores << "Potencia autorizada de " << pmt << ": "
              << RealAGeneral(o.scada.potencia_autorizada_mw) << " MW\n";
    }
  }
  const TResumenScada r = ImportarScada(o.scada);
  EscribirResumenScada(errores, r);
  errores << "Series: " << o.scada.salida << '\n';
  return r;
}

TParqueImportado ImportarParqueComando(const TOpcionesImportarParque& o, TDBrosxCon* conexion,
                                       std::ostream& salida, std::ostream& errores) {
  std::string pmt = o.pmt;
  if (pmt.empty() && o.parque.central > 0) pmt = ArchivoModeloTeorico(o.parque.central);
  if (pmt.empty() && !o.base_datos) {
    throw Excepcion("Falta la salida: --central NID, --pmt ARCHIVO o --base-datos");
  }
  if (o.base_datos && conexion == nullptr) throw Excepcion("Falta la conexión con la pasarela");
  const TParqueImportado p = LeerParque(o.parque);
  for (const std::string& s : p.supuestos) errores << "  " << s << '\n';
  // The model is built before anything is written, so a curve or layout the model refuses leaves
  // neither rows nor files behind.
  const auto modelo = ModeloTeoricoDe(p);
  if (o.base_datos) {
    GuardarParqueEnDB(*conexion, p);
    salida << "Central " << p.central << " guardada en la base de datos: " << p.molinos.size()
           << " molinos\n";
  }
  if (!pmt.empty()) {
    modelo->GuardarEnArchivo(pmt);
    salida << "Modelo teórico: " << pmt << '\n';
  }
  salida << "Parque: " << p.nombre << "; molinos: " << p.molinos.size()
         << "; potencia autorizada [MW]: " << RealAGeneral(p.potencia_autorizada_mw) << '\n';
  return p;
}
