#include "ucomandos_importacion.h"

#include <filesystem>
#include <memory>
#include <ostream>

#include "carpetas.h"
#include "errores.h"
#include "numtext.h"
#include "uinstantes.h"
#include "uparques_modeloteorico.h"

namespace {

// A file of the central's folder, named without creating the folder: an input that fails leaves
// no empty folder behind.
std::string EnCarpetaCentral(std::int32_t central, const std::string& sufijo) {
  return ArchivoEnCarpeta(CarpetaRaiz() + "/c" + IntATexto(central), central, sufijo);
}

}  // namespace

namespace {

// The preview: every column with what it was read as, then the first steps of the series.
void EscribirVistaPrevia(std::ostream& s, const TResumenScada& r, const TSeriesSas* series,
                         int pasos) {
  s << "Columnas:\n";
  for (const std::string& c : r.columnas) s << "  " << c << '\n';
  if (series == nullptr) return;
  s << "Primeros pasos (UTC):\n";
  s << "  Fecha\tVelocidad [m/s]\tDirección [grados]\tPotencia [MW]\tTemperatura [°C]\t"
       "Presión [hPa]\tHumedad [%]\tConsigna [MW]\tDisponibilidad\tMolinos\n";
  const std::size_t n = series->series[0].size();
  for (std::size_t k = 0; k < n && k < static_cast<std::size_t>(pasos); ++k) {
    s << "  " << InstanteISO(series->inicio + static_cast<NReal>(k) / 144);
    for (int j = 0; j < kNSeriesSas; ++j) {
      const NReal x = series->series[static_cast<std::size_t>(j)][k];
      s << '\t' << (x == kValorHueco && j != kSasNMolinos ? std::string("hueco") : RealAGeneral(x));
    }
    s << '\n';
  }
}

}  // namespace

TResumenScada ImportarScadaComando(TOpcionesImportarScada o, std::ostream& salida,
                                   std::ostream& errores) {
  const bool de_la_central = o.scada.salida.empty();
  if (de_la_central) {
    if (o.central <= 0) throw Excepcion("Falta la salida: --central NID o --salida ARCHIVO.sas");
    o.scada.salida = EnCarpetaCentral(o.central, "_series10min.sas");
  }
  const std::string pmt = o.central > 0 ? EnCarpetaCentral(o.central, "_parque_mt.pmt") : "";
  const bool sin_autorizada = o.scada.potencia_autorizada_mw <= 0;
  if (!pmt.empty() && (sin_autorizada || o.scada.potencia_nominal_mw <= 0) &&
      std::filesystem::exists(pmt)) {
    std::unique_ptr<TParque_ModeloTeorico> modelo;
    try {
      modelo = TParque_ModeloTeorico::CrearDesdeArchivo(pmt);
    } catch (const Excepcion&) {
      // Only the authorised power cannot do without it; the turbines' ratings are asked for by
      // name where per-turbine set-points need them.
      if (sin_autorizada) throw;
    }
    if (modelo != nullptr) {
      if (sin_autorizada) {
        o.scada.potencia_autorizada_mw = modelo->potencia_autorizada_mw;
        errores << "Potencia autorizada de " << pmt << ": "
                << RealAGeneral(o.scada.potencia_autorizada_mw) << " MW\n";
      }
      for (const auto& m : modelo->molinos)
        o.scada.potencias_modelo_mw.push_back(m->curva != nullptr ? m->curva->P_max : 0);
      o.scada.modelo = pmt;
    }
  }
  TResumenScada r;
  TSeriesSas s;
  try {
    s = LeerScada(o.scada, r);
  } catch (const Excepcion&) {
    // The columns taken so far tell why a file that reads well gives nothing.
    for (const std::string& x : r.supuestos) errores << "  " << x << '\n';
    if (o.vista_previa) EscribirVistaPrevia(salida, r, nullptr, 0);
    throw;
  }
  if (o.vista_previa) {
    EscribirResumenScada(errores, r);
    EscribirVistaPrevia(salida, r, &s, o.pasos_vista);
    errores << "Vista previa: no se ha escrito nada\n";
    return r;
  }
  if (de_la_central) (void)CarpetaCentral(o.central);
  EscribirSas(o.scada.salida, s);
  EscribirResumenScada(errores, r);
  errores << "Series: " << o.scada.salida << '\n';
  return r;
}

TParqueImportado ImportarParqueComando(const TOpcionesImportarParque& o, TDBrosxCon* conexion,
                                       std::ostream& salida, std::ostream& errores) {
  std::string pmt = o.pmt;
  const bool de_la_central = pmt.empty() && o.parque.central > 0;
  if (de_la_central) pmt = EnCarpetaCentral(o.parque.central, "_parque_mt.pmt");
  if (pmt.empty() && !o.base_datos) {
    throw Excepcion("Falta la salida: --central NID, --pmt ARCHIVO o --base-datos");
  }
  if (o.base_datos && conexion == nullptr) throw Excepcion("Falta la conexión con la pasarela");
  RefusarSalidaSobreEntrada(pmt, o.parque.disposicion);
  if (!o.parque.curva.empty()) RefusarSalidaSobreEntrada(pmt, o.parque.curva);
  if (!pmt.empty() && !de_la_central) {
    // The rows go in before the file is written: a file that cannot be written would leave them
    // behind, and the central refused by every later import.
    std::error_code e;
    const std::filesystem::path ruta(pmt);
    const std::filesystem::path carpeta = ruta.has_parent_path() ? ruta.parent_path() : ".";
    if (std::filesystem::is_directory(ruta, e))
      throw ExcepcionES("No puedo escribir el modelo en " + pmt + ": es una carpeta");
    if (!std::filesystem::is_directory(carpeta, e)) {
      throw ExcepcionES("No puedo escribir el modelo en " + pmt + ": no existe la carpeta " +
                        carpeta.string());
    }
  }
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
    if (de_la_central) (void)CarpetaCentral(o.parque.central);
    modelo->GuardarEnArchivo(pmt);
    salida << "Modelo teórico: " << pmt << '\n';
  }
  salida << "Parque: " << p.nombre << "; molinos: " << p.molinos.size()
         << "; potencia autorizada [MW]: " << RealAGeneral(p.potencia_autorizada_mw) << '\n';
  return p;
}
