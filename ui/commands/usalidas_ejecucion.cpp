/*
 * Collects what a run hands out through its receptor. Each restriction pass writes its samples as
 * CSV beside the .xlt and adds a period to the summary. The hourly callback writes its table and
 * totals. Escribir then fills the header and writes the JSON, so it must follow the run.
 */
#include "usalidas_ejecucion.h"

#include <algorithm>
#include <limits>

#include "archivoatomico.h"
#include "ubloquestexto.h"
#include "uopcioneslinea.h"
#include "usalidas_csv.h"

TSalidasAbiertas::TSalidasAbiertas() {
  // These lambdas capture this, so copying is deleted: a copy's receptor would still write into
  // the original.
  receptor_.pasada = [this](const TPasadaRestriccion& p) { Pasada(p); };
  receptor_.horaria = [this](const std::string& xlt, NReal factor,
                             const std::vector<TEntradaEnergia>& horaria) {
    resumen_.horaria_xlt = xlt;
    resumen_.horaria_csv = ArchivoCSVDe(xlt);
    // Reset before summing, so a later hourly table replaces the total instead of adding to it.
    resumen_.horaria_total_scada = 0;
    for (const TEntradaEnergia& e : horaria) resumen_.horaria_total_scada += e.energia;
    resumen_.factor_smec = factor;
    GrabarArchivoAtomico(resumen_.horaria_csv, TablaHorariaCSV(factor, horaria));
  };
}

std::string TSalidasAbiertas::Escribir(
    const std::string& archivo, const std::string& comando, std::int32_t central, TFechaHora desde,
    TFechaHora hasta, const std::vector<std::pair<const char*, std::string>>& entradas) {
  resumen_.programa = std::string("modelado_ro ") + VersionVeltra();
  resumen_.comando = comando;
  resumen_.central = central;
  resumen_.desde = desde;
  resumen_.hasta = hasta;
  for (const auto& [papel, ruta] : entradas) {
    resumen_.entradas.push_back(DescribirEntrada(papel, ruta));
  }
  GrabarArchivoAtomico(archivo, ResumenJSON(resumen_));
  return archivo;
}

void TSalidasAbiertas::Pasada(const TPasadaRestriccion& p) {
  const std::string csv = ArchivoCSVDe(p.archivo_xlt);
  GrabarArchivoAtomico(csv, TablaMuestrasCSV(p.muestras));
  TPeriodoResumen r;
  r.inicio = p.inicio;
  r.fin = p.fin;
  r.energia_scada = p.energia_scada;
  r.energia_smec = p.factor_smec * p.energia_scada;
  r.tabla_xlt = p.archivo_xlt;
  r.tabla_csv = csv;
  // The set-point the farm was held to: the samples that followed one within the period.
  NReal minima = std::numeric_limits<NReal>::infinity(), suma = 0;
  int n = 0;
  for (const TMuestraRestriccion& m : p.muestras) {
    // With no restricted sample in the period, both set-point figures are NaN.
    if (!m.en_periodo || !m.restringida || !(m.consigna > -1)) continue;
    minima = std::min(minima, m.consigna);
    suma += m.consigna;
    ++n;
  }
  r.consigna_minima = n > 0 ? minima : std::numeric_limits<NReal>::quiet_NaN();
  r.consigna_media = n > 0 ? suma / n : std::numeric_limits<NReal>::quiet_NaN();
  // Each pass overwrites the factor, so the summary keeps the last pass's.
  resumen_.factor_smec = p.factor_smec;
  resumen_.periodos.push_back(r);
}
