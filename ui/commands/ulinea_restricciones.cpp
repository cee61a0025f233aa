// procesar-mc and restricciones: the combined model over the measured series.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "carpetas.h"
#include "fechas.h"
#include "numtext.h"
#include "ubloquestexto.h"
#include "ucalibrador.h"
#include "ucomandos_calibracion.h"
#include "ucomandos_informe.h"
#include "ucomandos_restricciones.h"
#include "uestimacion_ejecucion.h"
#include "ulineacomandos_comun.h"
#include "uresumen_json.h"
#include "urosx.h"
#include "usalidas_csv.h"
#include "usalidas_ejecucion.h"
#include "useriestemporales.h"
#include "utokens.h"

namespace {

// The dates of the restriction commands.
void Fechas(const TComandoLinea& l, TTextosVentana& t) {
  if (!l.Tiene("--desde") || !l.Tiene("--hasta")) {
    throw ExcepcionUso("faltan las fechas: --desde FECHA --hasta FECHA");
  }
  t.FechaDesde = l.Valor("--desde");
  t.FechaHasta = l.Valor("--hasta");
  ExigirPeriodoDeLaLinea(l);
}

// A period the series holds no sample of would come out as 0 MWh, as if the farm had lost
// nothing: a mistyped year is told instead, with the span the series does cover. The run reads
// the samples from the start of `desde` up to the instant `fin`, which `procesar-mc` includes and
// `restricciones` does not. A series that is not there or does not read is left to the run, which
// names it.
void ExigirMuestrasEnElPeriodo(const std::string& archivo, const TTextosVentana& t, TFechaHora fin,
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
  if (ultima + kHolgura >= LeerFecha(t.FechaDesde) && antes_del_fin) return;
  throw Excepcion("La serie " + archivo + " no tiene muestras del " + t.FechaDesde + " al " +
                  t.FechaHasta + " (va del " + FormatearFechaHora("yyyy-mm-dd hh:mm", primera) +
                  " al " + FormatearFechaHora("yyyy-mm-dd hh:mm", ultima) + ")");
}

// The progress of work over the dates typed, up to the start of the last day plus `dias_extra`.
TOpcionesBarra BarraDeFechas(const TTextosVentana& t, TFechaHora dias_extra) {
  TOpcionesBarra o;
  o.desde = LeerFecha(t.FechaDesde);
  o.hasta = LeerFecha(t.FechaHasta) + dias_extra;
  return o;
}

// The run's receiver, with the bar told how far the computation before the samples has gone.
TReceptorRestricciones ConAvance(const TSalidasAbiertas& salidas, TBarraProgreso& barra) {
  TReceptorRestricciones r = *salidas.Receptor();
  r.avance = barra.Aviso();
  return r;
}

// The SMEC/SCADA factor given on the line: a farm kept in files alone runs without a gateway.
void FactorSMECDeLaLinea(const TComandoLinea& l, TEstadoAplicacion& estado) {
  if (!l.Tiene("--factor-smec")) return;
  const NReal f = StrToReal(l.Valor("--factor-smec"));
  if (!(f >= 0)) ValorNoValido(l, "--factor-smec", "0 o más");
  estado.factor_smec_dado = f;
}

int ProcesarMCLinea(const TComandoLinea& l, TContextoLinea& c) {
  TEstadoAplicacion estado(Conexion(c));
  Fechas(l, estado.textos);
  FactorSMECDeLaLinea(l, estado);
  const std::string pmc = CargarModeloCombinadoDeLaLinea(l, estado);
  const std::int32_t central = CentralCargada(estado);
  TArchivoElegido series;
  if (l.Tiene("--series")) series = l.Valor("--series");
  ExigirMuestrasEnElPeriodo(series ? *series : ArchivoCentral(central, "_series10min.sas"),
                            estado.textos, LeerFecha(estado.textos.FechaHasta), true);
  NReal ens = 0;
  TSalidasAbiertas salidas;
  {
    TBarraProgreso barra(c.salida, c.errores, "procesando", BarraDeFechas(estado.textos, 0));
    const TReceptorRestricciones receptor = ConAvance(salidas, barra);
    ens = btProcesarSeriesConMCClick(estado, series, c.salida, &receptor);
  }
  const TFechaHora desde = LeerFecha(estado.textos.FechaDesde);
  const TFechaHora hasta = LeerFecha(estado.textos.FechaHasta);
  const std::string resumen = salidas.Escribir(
      CarpetaCentral(central) + "/c" + IntATexto(central) + "_ProcesarMC.json", "procesar-mc",
      central, desde, hasta, {{"serie", estado.archivo_series}, {"modelo_combinado", pmc}});
  Mostrar(c.salida, "Energía no suministrada [MWh]: ", RealAGeneral(ens));
  Mostrar(c.salida, "Resultados en: ", CarpetaCentral(central));
  Mostrar(c.salida, "Resumen: ", resumen);
  return 0;
}

// "restricciones", with the report when asked for; "informe" always writes it.
int RestriccionesLinea(const TComandoLinea& l, TContextoLinea& c) {
  // The report printed to PDF once it is complete: "--pdf" of "informe", "--informe-pdf" of
  // "restricciones", which asks for the report too.
  const char* const opcion_pdf = l.Nombre() == "informe" ? "--pdf" : "--informe-pdf";
  const std::string pdf = l.Tiene(opcion_pdf) ? l.Valor(opcion_pdf) : std::string();
  const bool con_informe = l.Nombre() == "informe" || l.Interruptor("--informe") || !pdf.empty();
  if (!con_informe) {
    for (const char* o : {"--salida", "--dir-curva", "--dir-mapa", "--vel-mapa"}) {
      if (l.Tiene(o))
        throw ExcepcionUso(std::string(o) + " es una opción del informe: falta --informe");
    }
  }
  const int fuentes =
      (l.Tiene("--central") ? 1 : 0) + (l.Tiene("--clp") ? 1 : 0) + (l.Tiene("--pmc") ? 1 : 0);
  if (fuentes != 1) {
    throw ExcepcionUso("un modelo: --central NID, --clp ARCHIVO o --pmc ARCHIVO");
  }
  TEstadoAplicacion estado(Conexion(c));
  Fechas(l, estado.textos);
  FactorSMECDeLaLinea(l, estado);
  if (con_informe && l.Tiene("--salida")) ExigirCarpetaDeSalida(l.Valor("--salida"));
  if (!pdf.empty()) {
    const std::filesystem::path carpeta = std::filesystem::path(pdf).parent_path();
    std::error_code ec;
    if (!carpeta.empty() && !std::filesystem::is_directory(carpeta, ec)) {
      throw Excepcion("No existe la carpeta del PDF: " + carpeta.string() + " (" + opcion_pdf +
                      " " + pdf + ")");
    }
    if (NavegadorParaPDF().empty()) {
      throw Excepcion(std::string(opcion_pdf) +
                      ": no se encontró chromium para imprimir el informe (scripts/setup-deps.sh)");
    }
  }
  TOpcionesInforme opciones;
  if (l.Tiene("--dir-curva")) opciones.direccion_curva = StrToReal(l.Valor("--dir-curva"));
  if (l.Tiene("--dir-mapa")) opciones.direccion_mapa = StrToReal(l.Valor("--dir-mapa"));
  if (l.Tiene("--vel-mapa")) opciones.velocidad_mapa = StrToReal(l.Valor("--vel-mapa"));
  std::string pmc, clp;
  if (l.Tiene("--pmc")) {
    pmc = l.Valor("--pmc");
    (void)CargarModeloCombinado(estado, pmc);
  } else {
    if (l.Tiene("--central")) {
      // The combined model is looked for first: it is the one that computes.
      (void)ArchivoPrevio(CentralDeLaLinea(l), ".pmc", "combinado");
      clp = ArchivoPrevio(CentralDeLaLinea(l), "_calibrador.clp", "calibrador");
    } else {
      clp = l.Valor("--clp");
    }
    (void)CargarCalibrador(estado, clp);
    pmc = ArchivoPrevio(CentralCargada(estado), ".pmc", "combinado");
  }
  const std::int32_t central = CentralCargada(estado);
  const std::string series = l.Tiene("--series")
                                 ? l.Valor("--series")
                                 : ArchivoPrevio(central, "_series10min.sas", "calibrador");
  ExigirMuestrasEnElPeriodo(series, estado.textos, FinRestricciones(estado), false);
  TRestriccionesConInforme r;
  TSalidasAbiertas salidas;
  {
    // The last day is included whole.
    TBarraProgreso barra(c.salida, c.errores, "restricciones", BarraDeFechas(estado.textos, 1));
    const TReceptorRestricciones receptor = ConAvance(salidas, barra);
    if (con_informe) {
      r = ProcesarRestriccionesConInforme(estado, pmc, clp, central, series, c.salida,
                                          l.Tiene("--salida") ? l.Valor("--salida") : "", opciones,
                                          &receptor);
    } else {
      r.periodos =
          ProcesarRestriccionesConModelo(estado, pmc, central, series, c.salida, &receptor);
    }
  }
  std::vector<std::pair<const char*, std::string>> entradas = {{"serie", series},
                                                               {"modelo_combinado", pmc}};
  if (!clp.empty()) entradas.emplace_back("calibrador", clp);
  const std::string resumen = salidas.Escribir(
      CarpetaCentral(central) + "/c" + IntATexto(central) + "_Restricciones.json", "restricciones",
      central, LeerFecha(estado.textos.FechaDesde), FinRestricciones(estado), entradas);
  NReal ens = 0;
  for (const auto& p : r.periodos) ens += p.energia_scada;
  Mostrar(c.salida,
          "Periodos de restricción: ", IntATexto(static_cast<std::int32_t>(r.periodos.size())));
  Mostrar(c.salida, "Energía no suministrada [MWh]: ", RealAGeneral(ens));
  Mostrar(c.salida, "Tabla horaria: ",
          CarpetaCentral(central) + "/c" + IntATexto(central) + "_Restricciones_horarias.xlt");
  Mostrar(c.salida, "Resumen: ", resumen);
  if (con_informe) Mostrar(c.salida, "Informe: ", r.informe);
  // The back-test's progress goes to standard error, so a run that reads the kept back-test
  // prints the same lines as the one that ran it.
  if (!l.Interruptor("--sin-estimadores")) {
    const std::optional<TEstimacionEjecucion> e =
        EstimadoresTrasRestricciones(estado, series, c.salida, c.errores, pmc);
    if (e && con_informe) InformeConEstimacion(r, *e);
  } else {
    DescartarEstimacion(estado);
  }
  if (!pdf.empty()) {
    ImprimirInformePDF(r.informe, pdf);
    Mostrar(c.salida, "Informe PDF: ", pdf);
  }
  return 0;
}

// The options of the report.
void OpcionesDeInforme(TComandoLinea& c) {
  c.Grupo("Informe")
      .Texto("--salida", "ARCHIVO",
             "el informe (por omisión c<NID>_informe_restricciones_<desde>_<hasta>.html)")
      .Real("--dir-curva", "GRADOS",
            "sector de la curva de potencia (por omisión el de más muestras válidas)")
      .Real("--dir-mapa", "GRADOS", "dirección del viento del mapa (por omisión la de la curva)")
      .Real("--vel-mapa", "M/S", "velocidad del viento en la estación para el mapa (8)");
}

// The model of "restricciones" and "informe": the combined model that computes and, with it, the
// calibrator the report lists.
void OpcionesDeModelo(TComandoLinea& c) {
  c.Grupo("Modelo (uno de)")
      .Entero("--central", "NID", "el modelo combinado y el calibrador de la central")
      .Texto("--clp", "ARCHIVO", "un calibrador, con el modelo combinado de su central")
      .Texto("--pmc", "ARCHIVO", "un archivo de modelo combinado");
}

// The options the commands over a period take.
void OpcionesDePeriodo(TComandoLinea& c) {
  c.Grupo("Periodo y serie")
      .Fecha("--desde", "FECHA", "primer día (DD/MM/AAAA o AAAA-MM-DD)")
      .Fecha("--hasta", "FECHA", "último día (DD/MM/AAAA o AAAA-MM-DD)")
      .Texto("--series", "ARCHIVO", "la serie medida (por omisión c<NID>_series10min.sas)")
      .Real("--factor-smec", "P.U.",
            "factor SMEC/SCADA de la central, sin preguntarlo a la base de datos");
}

// A farm kept in files alone has no gateway to ask for its SMEC/SCADA factor: a refused connection
// says how to give it.
int SinPasarelaDiceElFactor(const TComandoLinea& l, TContextoLinea& c,
                            int (*comando)(const TComandoLinea&, TContextoLinea&)) {
  try {
    return comando(l, c);
  } catch (const Excepcion& e) {
    if (l.Tiene("--factor-smec") || AyudaConexionRechazada(e.what()).empty()) throw;
    throw Excepcion(std::string(e.what()) +
                    "\nSin base de datos, indique el factor SMEC/SCADA de la central con "
                    "--factor-smec.");
  }
}

int ProcesarMC(const TComandoLinea& l, TContextoLinea& c) {
  return SinPasarelaDiceElFactor(l, c, ProcesarMCLinea);
}

int Restricciones(const TComandoLinea& l, TContextoLinea& c) {
  return SinPasarelaDiceElFactor(l, c, RestriccionesLinea);
}

}  // namespace

void RegistrarComandosRestricciones(TLineaComandos& linea) {
  TComandoLinea& procesar = linea.Comando(
      "procesar-mc", "el modelo combinado sobre toda la serie entre dos fechas",
      "modelado_ro procesar-mc (--central NID | --pmc ARCHIVO) --desde FECHA --hasta FECHA\n"
      "                        [--series ARCHIVO]",
      "El modelo combinado de la central (c<NID>.pmc) sobre la serie (por omisión\n"
      "c<NID>_series10min.sas) desde el día --desde hasta el comienzo del día --hasta.\n"
      "Fechas DD/MM/AAAA o AAAA-MM-DD. La tabla ResultadosMC_*.xlt se escribe también como CSV a\n"
      "su lado y el resumen de la ejecución en c<NID>_ProcesarMC.json.\n");
  OpcionesModeloCombinado(procesar);
  OpcionesDePeriodo(procesar);
  procesar.Accion(ProcesarMC);

  TComandoLinea& restricciones = linea.Comando(
      "restricciones", "energía no suministrada en las restricciones operativas",
      "modelado_ro restricciones (--central NID | --clp ARCHIVO | --pmc ARCHIVO) --desde FECHA\n"
      "                          --hasta FECHA [--series ARCHIVO] [--informe]",
      "Energía no suministrada en los periodos de restricción operativa de la serie (por omisión\n"
      "c<NID>_series10min.sas) desde el día --desde hasta el día --hasta incluido, con el modelo\n"
      "combinado de la central; escribe c<NID>_Restricciones_horarias.xlt. Fechas DD/MM/AAAA o\n"
      "AAAA-MM-DD.\n"
      "Cada tabla se escribe también como CSV a su lado (.csv: UTF-8, comas, instantes ISO-8601,\n"
      "vacío donde no hay valor) y el resumen de la ejecución en c<NID>_Restricciones.json.\n"
      "Después, los estimadores de energía no suministrada de cada periodo y hora, el\n"
      "recomendado por el backtest de la serie y su P10/P50/P90, en\n"
      "c<NID>_Restricciones_ens_periodos.csv, _ens_horarias.csv y _ens.json (el backtest se\n"
      "guarda en c<NID>_ens_backtest.json y se reutiliza mientras no cambien sus entradas).\n");
  OpcionesDeModelo(restricciones);
  OpcionesDePeriodo(restricciones);
  restricciones.Interruptor("--informe", "escribe también el informe HTML (ver 'informe')");
  restricciones.Texto("--informe-pdf", "ARCHIVO",
                      "el informe también en PDF, impreso con chromium (implica --informe)");
  restricciones.Interruptor("--sin-estimadores",
                            "sin los estimadores de energía no suministrada y su banda");
  OpcionesDeInforme(restricciones);
  restricciones.Accion(Restricciones);

  TComandoLinea& informe = linea.Comando(
      "informe", "las restricciones operativas y su informe HTML con gráficos",
      "modelado_ro informe (--central NID | --clp ARCHIVO | --pmc ARCHIVO) --desde FECHA\n"
      "                    --hasta FECHA [--series ARCHIVO] [--salida ARCHIVO]\n"
      "                    [--dir-curva GRADOS] [--dir-mapa GRADOS] [--vel-mapa M/S]\n"
      "                    [--pdf ARCHIVO]",
      "Calcula las restricciones operativas como 'restricciones' y escribe un informe HTML que se\n"
      "abre sin conexión: los archivos de entrada con su SHA-256, la tabla de períodos, las\n"
      "potencias de cada período, la energía no suministrada por mes y por hora, la curva de\n"
      "potencia medida de un sector de dirección y el mapa del parque con su campo de viento.\n"
      "Con --pdf, el mismo informe impreso en PDF (A4, con números de página) por chromium.\n");
  OpcionesDeModelo(informe);
  OpcionesDePeriodo(informe);
  OpcionesDeInforme(informe);
  informe.Texto("--pdf", "ARCHIVO", "el informe también en PDF, impreso con chromium");
  informe.Interruptor("--sin-estimadores",
                      "sin los estimadores de energía no suministrada y su banda");
  informe.Accion(Restricciones);
}
