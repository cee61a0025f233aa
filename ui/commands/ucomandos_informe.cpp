/*
 * Runs the restrictions processing for a central, writes an HTML report of it, and can then
 * rewrite that report with the energy-not-supplied estimation. The window overload does the
 * window's checks and finds the central's combined model and calibrator files. It then calls the
 * explicit overload, which records the run's passes while forwarding them to an optional second
 * receiver, reads the combined model again for the report's data and writes the report.
 * InformeConEstimacion fills the same data with the recommended estimator and rewrites the file;
 * RestriccionesConEstimacion chains the two.
 */
#include "ucomandos_informe.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "carpetas.h"
#include "numtext.h"
#include "uavance.h"
#include "ucomandos_restricciones.h"
#include "uinforme.h"
#include "uinstantes.h"
#include "uparques_modelocombinado.h"

namespace {

// Keeps the year, month and day digits of the ISO text (characters 0-3, 5-6 and 8-9) and drops the
// dashes and the time.
std::string DiaCompacto(TFechaHora t) {
  const std::string iso = InstanteISO(t);
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
}

}  // namespace

// The report is named after its first and last day and goes in the central's folder.
std::string ArchivoInformeRestricciones(std::int32_t central, TFechaHora desde, TFechaHora hasta) {
  return ArchivoCentral(
      central, "_informe_restricciones_" + DiaCompacto(desde) + "_" + DiaCompacto(hasta) + ".html");
}

TRestriccionesConInforme ProcesarRestriccionesConInforme(TEstadoAplicacion& estado,
                                                         const TArchivoElegido& archivo_series,
                                                         std::ostream& salida,
                                                         const std::string& archivo_informe,
                                                         const TOpcionesInforme& opciones,
                                                         const TReceptorRestricciones* tambien) {
  // Without a series file only the window command runs, with the extra receiver, and no report is
  // made; the empty `informe` later makes InformeConEstimacion do nothing.
  if (!archivo_series) {
    TRestriccionesConInforme r;
    r.periodos = btProcesarRestriccionesClick(estado, archivo_series, salida, tambien);
    return r;
  }
  // The window's checks first: it refuses without a calibrator before anything is read.
  (void)btProcesarRestriccionesClick(estado, std::nullopt, salida);
  // The central is the calibrator model's; the calibrator file is listed in the report only if the
  // central's file exists.
  const std::int32_t c = estado.ModeloDelCalibrador()->nid_central;
  return ProcesarRestriccionesConInforme(
      estado, ArchivoModeloCombinado(c),
      std::filesystem::exists(ArchivoCalibrador(c)) ? ArchivoCalibrador(c) : std::string(), c,
      *archivo_series, PeriodoDeLaVentana(estado.textos), salida, archivo_informe, opciones,
      tambien);
}

TRestriccionesConInforme ProcesarRestriccionesConInforme(
    TEstadoAplicacion& estado, const std::string& pmc, const std::string& clp, std::int32_t central,
    const std::string& archivo_series, const TPeriodoDias& periodo, std::ostream& salida,
    const std::string& archivo_informe, const TOpcionesInforme& opciones,
    const TReceptorRestricciones* tambien) {
  TRestriccionesConInforme r;
  TRegistrosRestricciones registros;
  TReceptorRestricciones receptor = registros.Receptor();
  // With a second receiver, each pass is both recorded and forwarded, and its hourly and progress
  // callbacks replace those of the records' receiver.
  if (tambien != nullptr) {
    receptor.pasada = [&registros, tambien](const TPasadaRestriccion& p) {
      registros.pasadas.push_back(p);
      if (tambien->pasada) tambien->pasada(p);
    };
    receptor.horaria = tambien->horaria;
    receptor.avance = tambien->avance;
  }
  r.periodos = ProcesarRestriccionesConModelo(estado, pmc, central, archivo_series, periodo, salida,
                                              &receptor);
  const TFechaHora desde = periodo.desde.dia;
  const TFechaHora hasta = periodo.hasta.dia;
  // The combined model the run read, again: the curves and the map move its theoretical model.
  const std::unique_ptr<TParque_ModeloCombinado> mc =
      TParque_ModeloCombinado::CrearDesdeArchivoMC(pmc);
  // The end is passed as the day after the period's last day, so the last day is included whole.
  TDatosInforme datos = DatosInformeRestricciones(*mc, pmc, estado.archivo_series, desde, hasta + 1,
                                                  r.periodos, registros, opciones);
  if (!clp.empty()) datos.entradas.push_back(EntradaDeArchivo("Calibrador", clp));
  // An empty name gives the central's default report file.
  r.informe = archivo_informe.empty() ? ArchivoInformeRestricciones(central, desde, hasta)
                                      : archivo_informe;
  EscribirInforme(r.informe, datos);
  salida << "Informe: " << r.informe << "\n";
  r.datos = std::move(datos);
  return r;
}

void InformeConEstimacion(TRestriccionesConInforme& r, const TEstimacionEjecucion& e) {
  if (r.informe.empty()) return;
  TDatosInforme& d = r.datos;
  const TEstimacionRestricciones& x = e.estimacion;
  // The recommended estimator indexes every per-estimator array below (energies and totals).
  const auto rec = static_cast<std::size_t>(x.recomendado);
  const std::string nombre = NombreEstimador(x.recomendado);
  d.estimadores = {nombre};
  // The same periods as the run's, found by their first restricted sample.
  for (TPeriodoInforme& p : d.periodos) {
    p.energia_estimadores = {std::numeric_limits<NReal>::quiet_NaN()};
    p.bandas.reset();
    for (const TFilaEstimacion& f : x.periodos) {
      // Periods match when their starts differ by under half a minute (0.5/1440 of a day); a
      // period with no match keeps NaN and no bands.
      if (std::fabs(f.inicio - p.inicio) < 0.5 / 1440) {
        p.energia_estimadores = {f.energia[rec]};
        p.bandas = TBandasInforme{f.banda.p10, f.banda.p50, f.banda.p90};
        break;
      }
    }
  }
  TEstimacionInforme s;
  s.recomendado = nombre;
  // The back-test's choice set aside by the consistency rules could run: the lines below say so.
  if (x.recomendado_backtest != x.recomendado_previo) {
    s.recomendado_contraste = NombreEstimador(x.recomendado_backtest);
  }
  s.total = x.total[rec];
  s.banda_total = {x.banda_total.p10, x.banda_total.p50, x.banda_total.p90};
  s.periodos_contraste = static_cast<int>(e.contraste.size());
  s.error_total_pct = e.metricas_recomendado.error_total_pct;
  s.mae_periodo = e.metricas_recomendado.mae_periodo;
  s.mae_periodo_binada = e.metricas_binada.mae_periodo;
  s.cobertura = e.metricas_recomendado.cobertura;
  d.estimacion = s;
  // The figure to cite is derived from the data with the estimation already set; warnings are
  // added only when there is such a figure.
  d.cifra = CifraACitarDeEstimacion(d);
  // The run's consistency rules: the fallback they chose and every flag that bit, as standard
  // error and the estimation's JSON tell them.
  if (d.cifra) {
    if (x.respaldo) {
      d.cifra->avisos.push_back("Las reglas de consistencia descartan " +
                                NombreEstimadorLegible(NombreEstimador(x.recomendado_previo)) +
                                ", que el contraste recomendaba: la cifra es la de " +
                                NombreEstimadorLegible(nombre) + ", la elección robusta.");
    }
    for (const std::string& a : x.textos_avisos) d.cifra->avisos.push_back(a);
  }
  // Cleared first so that a rewrite without contrast periods shows no back-test left from an
  // earlier one.
  d.backtest.reset();
  if (!e.contraste.empty()) {
    TBacktestInforme b;
    for (const TContrastePeriodo& c : e.contraste) {
      b.periodos.push_back(
          {c.inicio, c.verdad, c.estimada, TBandasInforme{c.banda.p10, c.banda.p50, c.banda.p90}});
    }
    d.backtest = std::move(b);
  }
  EscribirInforme(r.informe, d);
}

TResultadoComando RestriccionesConEstimacion(TEstadoAplicacion& estado,
                                             const TArchivoElegido& archivo_series,
                                             std::ostream& salida,
                                             const TReceptorRestricciones* tambien) {
  TResultadoComando r;
  TRestriccionesConInforme ejecucion =
      ProcesarRestriccionesConInforme(estado, archivo_series, salida, {}, {}, tambien);
  // Without a series file there is no report to extend, so no estimation is attempted.
  if (!archivo_series) return r;
  r.informe = ejecucion.informe;
  try {
    if (const std::optional<TEstimacionEjecucion> e =
            EstimadoresTrasRestricciones(estado, estado.archivo_series, salida, salida)) {
      InformeConEstimacion(ejecucion, *e);
    }
  } catch (const TCancelado&) {
    r.mensajes.push_back(
        "Estimación de la energía no suministrada cancelada. Las tablas de la ejecución y su "
        "informe ya estaban escritos y se conservan, sin la estimación.");
  }
  return r;
}
