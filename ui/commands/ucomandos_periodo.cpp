#include "ucomandos_periodo.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <utility>

#include "carpetas.h"
#include "errores.h"
#include "fechas.h"
#include "numtext.h"
#include "ubarraprogreso.h"
#include "ucomandos_calibracion.h"
#include "ucomandos_informe.h"
#include "ucomandos_restricciones.h"
#include "uinforme.h"
#include "ulineacomandos_comun.h"
#include "uparalelo.h"
#include "upasosteoricos.h"
#include "urosx.h"
#include "usalidas_ejecucion.h"
#include "useriestemporales.h"

namespace {

// A period the series holds no sample of would come out as 0 MWh, as if the farm had lost
// nothing: a mistyped year is told instead, with the span the series does cover. The run reads
// the samples from the start of the first day up to the instant `fin`, which `procesar-mc`
// includes and `restricciones` does not. A series that is not there or does not read is left to
// the run, which names it.
void ExigirMuestrasEnElPeriodo(const std::string& archivo, const TPeriodoDias& p, TFechaHora fin,
                               bool fin_incluido) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archivo, ec)) return;
  const TSeriesDeDatos s(archivo);
  if (s.NPuntos < 1) return;
  const TFechaHora primera = s.FechaInicio;
  const TFechaHora ultima = s.FechaDeMuestra(s.NPuntos);
  // A hair of tolerance for sample instants that come out of the arithmetic a rounding error off.
  constexpr TFechaHora kHolgura = 1e-6;
  const bool antes_del_fin = fin_incluido ? primera - kHolgura <= fin : primera + kHolgura < fin;
  if (ultima + kHolgura >= p.desde.dia && antes_del_fin) return;
  throw Excepcion("La serie " + archivo + " no tiene muestras del " + p.desde.texto + " al " +
                  p.hasta.texto + " (va del " + FormatearFechaHora("yyyy-mm-dd hh:mm", primera) +
                  " al " + FormatearFechaHora("yyyy-mm-dd hh:mm", ultima) + ")");
}

// The progress of work over the period, up to the start of its last day plus `dias_extra`.
TOpcionesBarra BarraDelPeriodo(const TPeriodoDias& p, TFechaHora dias_extra) {
  TOpcionesBarra o;
  o.desde = p.desde.dia;
  o.hasta = p.hasta.dia + dias_extra;
  return o;
}

// The run's receiver, with the bar told how far the computation before the samples has gone.
TReceptorRestricciones ConAvance(const TSalidasAbiertas& salidas, TBarraProgreso& barra) {
  TReceptorRestricciones r = *salidas.Receptor();
  r.avance = barra.Aviso();
  return r;
}

// A farm kept in files alone has no gateway to ask for its SMEC/SCADA factor: a refused connection
// says how to give it.
template <class F>
TResultadoPeriodo SinPasarelaDiceElFactor(const TPeticionPeriodo& p, F&& ejecutar) {
  try {
    return ejecutar();
  } catch (const Excepcion& e) {
    if (p.factor_smec || AyudaConexionRechazada(e.what()).empty()) throw;
    throw Excepcion(std::string(e.what()) +
                    "\nSin base de datos, indique el factor SMEC/SCADA de la central con "
                    "--factor-smec.");
  }
}

// The figures of the summary as its JSON totals them; a figure it writes as null is NaN.
void CifrasDelResumen(TResultadoPeriodo& r) {
  const auto numero = [](NReal x) {
    return std::isfinite(x) ? x : std::numeric_limits<NReal>::quiet_NaN();
  };
  NReal scada = 0, smec = 0;
  for (const TPeriodoResumen& p : r.resumen.periodos) {
    scada += p.energia_scada;
    smec += p.energia_smec;
  }
  r.energia_scada = numero(scada);
  r.energia_smec = numero(smec);
  r.factor_smec = numero(r.resumen.factor_smec);
}

TResultadoPeriodo ProcesarMC(const TPeticionPeriodo& p, std::ostream& salida,
                             std::ostream& errores) {
  TEstadoAplicacion estado(TDBrosxCon::CrearDesdeEntorno(p.pasarela));
  if (p.factor_smec) estado.factor_smec_dado = *p.factor_smec;
  if (p.central.has_value() == !p.pmc.empty()) {
    throw Excepcion("un modelo combinado: --central NID o --pmc ARCHIVO");
  }
  // Refused before anything is read: the run over it would find nothing and report 0 MWh.
  ExigirPeriodoEnOrden(p.periodo);
  const std::string pmc = !p.pmc.empty() ? p.pmc : ArchivoPrevio(*p.central, ".pmc", "combinado");
  (void)CargarModeloCombinado(estado, pmc);
  const std::int32_t central = CentralCargada(estado);
  TArchivoElegido series;
  if (!p.series.empty()) series = p.series;
  ExigirMuestrasEnElPeriodo(series ? *series : ArchivoCentral(central, "_series10min.sas"),
                            p.periodo, p.periodo.hasta.dia, true);
  TResultadoPeriodo r;
  r.central = central;
  TSalidasAbiertas salidas;
  {
    TBarraProgreso barra(salida, errores, "procesando", BarraDelPeriodo(p.periodo, 0));
    const TReceptorRestricciones receptor = ConAvance(salidas, barra);
    r.energia = ProcesarSeriesConMC(estado, p.periodo, series, salida, &receptor);
  }
  r.archivo_resumen = salidas.Escribir(
      ArchivoCentral(central, "_ProcesarMC.json"), "procesar-mc", central, p.periodo.desde.dia,
      p.periodo.hasta.dia, {{"serie", estado.archivo_series}, {"modelo_combinado", pmc}});
  r.resumen = salidas.Resumen();
  r.texto_resumen = ResumenJSON(r.resumen);
  CifrasDelResumen(r);
  Mostrar(salida, "Energía no suministrada [MWh]: ", RealAGeneral(r.energia));
  Mostrar(salida, "Resultados en: ", CarpetaCentral(central));
  Mostrar(salida, "Resumen: ", r.archivo_resumen);
  return r;
}

TResultadoPeriodo Restricciones(const TPeticionRestricciones& p, std::ostream& salida,
                                std::ostream& errores) {
  const bool con_informe = p.informe || !p.pdf.empty();
  TEstadoAplicacion estado(TDBrosxCon::CrearDesdeEntorno(p.pasarela));
  if (p.factor_smec) estado.factor_smec_dado = *p.factor_smec;
  if ((p.central ? 1 : 0) + (p.clp.empty() ? 0 : 1) + (p.pmc.empty() ? 0 : 1) != 1) {
    throw Excepcion("un modelo: --central NID, --clp ARCHIVO o --pmc ARCHIVO");
  }
  ExigirPeriodoEnOrden(p.periodo);
  std::string pmc, clp;
  if (!p.pmc.empty()) {
    pmc = p.pmc;
    (void)CargarModeloCombinado(estado, pmc);
  } else {
    if (p.central) {
      // The combined model is looked for first: it is the one that computes.
      (void)ArchivoPrevio(*p.central, ".pmc", "combinado");
      clp = ArchivoPrevio(*p.central, "_calibrador.clp", "calibrador");
    } else {
      clp = p.clp;
    }
    (void)CargarCalibrador(estado, clp);
    pmc = ArchivoPrevio(CentralCargada(estado), ".pmc", "combinado");
  }
  const std::int32_t central = CentralCargada(estado);
  const std::string series =
      !p.series.empty() ? p.series : ArchivoPrevio(central, "_series10min.sas", "calibrador");
  ExigirMuestrasEnElPeriodo(series, p.periodo, FinRestricciones(p.periodo), false);
  TResultadoPeriodo r;
  r.central = central;
  TRestriccionesConInforme corrida;
  TSalidasAbiertas salidas;
  {
    // The last day is included whole.
    TBarraProgreso barra(salida, errores, "restricciones", BarraDelPeriodo(p.periodo, 1));
    const TReceptorRestricciones receptor = ConAvance(salidas, barra);
    if (con_informe) {
      corrida =
          ProcesarRestriccionesConInforme(estado, pmc, clp, central, series, p.periodo, salida,
                                          p.archivo_informe, p.opciones_informe, &receptor);
    } else {
      corrida.periodos = ProcesarRestriccionesConModelo(estado, pmc, central, series, p.periodo,
                                                        salida, &receptor);
    }
  }
  std::vector<std::pair<const char*, std::string>> entradas = {{"serie", series},
                                                               {"modelo_combinado", pmc}};
  if (!clp.empty()) entradas.emplace_back("calibrador", clp);
  r.archivo_resumen =
      salidas.Escribir(ArchivoCentral(central, "_Restricciones.json"), "restricciones", central,
                       p.periodo.desde.dia, FinRestricciones(p.periodo), entradas);
  r.resumen = salidas.Resumen();
  r.texto_resumen = ResumenJSON(r.resumen);
  CifrasDelResumen(r);
  for (const auto& x : corrida.periodos) r.energia += x.energia_scada;
  Mostrar(salida, "Periodos de restricción: ",
          IntATexto(static_cast<std::int32_t>(corrida.periodos.size())));
  Mostrar(salida, "Energía no suministrada [MWh]: ", RealAGeneral(r.energia));
  Mostrar(salida, "Tabla horaria: ", ArchivoCentral(central, "_Restricciones_horarias.xlt"));
  Mostrar(salida, "Resumen: ", r.archivo_resumen);
  if (con_informe) Mostrar(salida, "Informe: ", corrida.informe);
  // The back-test's progress goes to standard error, so a run that reads the kept back-test
  // prints the same lines as the one that ran it.
  if (p.estimadores) {
    r.estimacion = EstimadoresTrasRestricciones(estado, series, p.periodo, salida, errores, pmc);
    if (r.estimacion && con_informe) InformeConEstimacion(corrida, *r.estimacion);
  } else {
    DescartarEstimacion(estado);
  }
  if (!p.pdf.empty()) {
    ImprimirInformePDF(corrida.informe, p.pdf);
    Mostrar(salida, "Informe PDF: ", p.pdf);
  }
  r.periodos = std::move(corrida.periodos);
  r.informe = std::move(corrida.informe);
  return r;
}

}  // namespace

void PrepararEjecucion(int hilos, const std::string& raiz, const std::string& basura) {
  FijarHilos(hilos);
  if (!raiz.empty()) FijarCarpetaRaiz(raiz);
  if (!basura.empty()) FijarCarpetaBasura(basura);
  IniciarCarpetaRaiz();
  // The wake model's passes of one run serve the next ones over the same samples and model.
  FijarCarpetaPasosTeoricos(RutaCarpetaBasura() + "/pasos");
}

TResultadoPeriodo EjecutarProcesarMC(const TPeticionPeriodo& p, std::ostream& salida,
                                     std::ostream& errores) {
  return SinPasarelaDiceElFactor(p, [&] { return ProcesarMC(p, salida, errores); });
}

TResultadoPeriodo EjecutarRestricciones(const TPeticionRestricciones& p, std::ostream& salida,
                                        std::ostream& errores) {
  return SinPasarelaDiceElFactor(p, [&] { return Restricciones(p, salida, errores); });
}

TResultadoBacktestComando EjecutarBacktestComando(const TOpcionesComandoBacktest& o,
                                                  std::ostream& salida, std::ostream& errores) {
  ExigirCarpetaDeSalida(o.salida);
  TResultadoBacktestComando r;
  r.backtest = EjecutarComandoBacktest(o, errores);
  salida << TablaBacktest(r.backtest) << TextoEstabilidadRango(r.backtest, o.backtest.pliegues);
  r.texto_json = EscribirBacktest(r.backtest, o);
  Mostrar(salida, "Resultados: ", o.salida + "_backtest.csv, .json");
  return r;
}
