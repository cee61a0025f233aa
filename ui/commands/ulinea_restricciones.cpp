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

#include "errores.h"
#include "numtext.h"
#include "ucomandos_periodo.h"
#include "uinforme.h"
#include "ulineacomandos_comun.h"
#include "utokens.h"

namespace {

// The SMEC/SCADA factor given on the line: a farm kept in files alone runs without a gateway.
std::optional<NReal> FactorSMECDeLaLinea(const TComandoLinea& l) {
  // Without the option the result is empty, which tells the period request that no factor was
  // given on the line.
  if (!l.Tiene("--factor-smec")) return std::nullopt;
  const NReal f = StrToReal(l.Valor("--factor-smec"));
  // Written as !(f >= 0) so that NaN is refused along with negatives, since every comparison with
  // NaN is false. ValorNoValido always throws, so the return below is reached only for f >= 0.
  if (!(f >= 0)) ValorNoValido(l, "--factor-smec", "0 o más");
  return f;
}

// What the period commands read alike: the dates, the factor, the series and the gateway.
void PeticionDeLaLinea(const TComandoLinea& l, const TContextoLinea& c, TPeticionPeriodo& p) {
  // Both dates are required here because PeriodoDeLaLinea only checks their order and skips that
  // check when one is missing. ValorFecha on an absent date would return an unparsed, empty day.
  if (!l.Tiene("--desde") || !l.Tiene("--hasta")) {
    throw ExcepcionUso("faltan las fechas: --desde FECHA --hasta FECHA");
  }
  // Throws a usage error when --hasta falls before --desde; the same day for both is accepted.
  p.periodo = PeriodoDeLaLinea(l);
  p.factor_smec = FactorSMECDeLaLinea(l);
  // When --series is absent, p.series keeps its default.
  if (l.Tiene("--series")) p.series = l.Valor("--series");
  // The gateway comes from the general options, which may be given before or after the command
  // name.
  p.pasarela = c.generales.pasarela;
}

int ProcesarMC(const TComandoLinea& l, TContextoLinea& c) {
  TPeticionPeriodo p;
  PeticionDeLaLinea(l, c, p);
  // Comparing the two Tiene results requires exactly one source: both given (true == true) or
  // neither given (false == false) is refused.
  if (l.Tiene("--central") == l.Tiene("--pmc")) {
    throw ExcepcionUso("un modelo combinado: --central NID o --pmc ARCHIVO");
  }
  // The dates are read first, so a line with neither dates nor model reports the missing dates.
  if (l.Tiene("--pmc")) {
    p.pmc = l.Valor("--pmc");
  } else {
    p.central = CentralDeLaLinea(l);
  }
  (void)EjecutarProcesarMC(p, c.salida, c.errores);
  // The result of EjecutarProcesarMC is discarded, so the exit code is 0 whenever it returns.
  // Failures reach ModeladoRO as exceptions, which it turns into exit code 1, or 2 for usage
  // errors.
  return 0;
}

// "restricciones", with the report when asked for; "informe" always writes it.
int Restricciones(const TComandoLinea& l, TContextoLinea& c) {
  // The report printed to PDF once it is complete: "--pdf" of "informe", "--informe-pdf" of
  // "restricciones", which asks for the report too.
  const char* const opcion_pdf = l.Nombre() == "informe" ? "--pdf" : "--informe-pdf";
  // An empty string stands for "no PDF"; every later check reads p.pdf.empty().
  TPeticionRestricciones p;
  p.pdf = l.Tiene(opcion_pdf) ? l.Valor(opcion_pdf) : std::string();
  // The "informe" command never registers --informe, so Interruptor returns false for it; the
  // command name alone makes the report true there. Asking for a PDF also forces the report.
  p.informe = l.Nombre() == "informe" || l.Interruptor("--informe") || !p.pdf.empty();
  // Only "restricciones" can get here with p.informe false, and it registers the report options
  // too, so they are refused unless the report was asked for.
  if (!p.informe) {
    for (const char* o : {"--salida", "--dir-curva", "--dir-mapa", "--vel-mapa"}) {
      if (l.Tiene(o))
        throw ExcepcionUso(std::string(o) + " es una opción del informe: falta --informe");
    }
  }
  // Counts the model sources given. For example, --central 5 --clp x.clp gives 2 and a line with
  // none gives 0; both are refused.
  const int fuentes =
      (l.Tiene("--central") ? 1 : 0) + (l.Tiene("--clp") ? 1 : 0) + (l.Tiene("--pmc") ? 1 : 0);
  if (fuentes != 1) {
    throw ExcepcionUso("un modelo: --central NID, --clp ARCHIVO o --pmc ARCHIVO");
  }
  // Read after the source check, so a wrong model choice is reported before missing dates;
  // ProcesarMC checks in the opposite order.
  PeticionDeLaLinea(l, c, p);
  // The output folder is checked before any computation, so a bad path fails at once.
  if (p.informe && l.Tiene("--salida")) {
    p.archivo_informe = l.Valor("--salida");
    ExigirCarpetaDeSalida(p.archivo_informe);
  }
  // A bare file name has an empty parent path and goes to the current folder, which is accepted.
  // The error_code overload makes is_directory return false instead of throwing, so an unreadable
  // path is refused too.
  if (!p.pdf.empty()) {
    const std::filesystem::path carpeta = std::filesystem::path(p.pdf).parent_path();
    std::error_code ec;
    if (!carpeta.empty() && !std::filesystem::is_directory(carpeta, ec)) {
      throw Excepcion("No existe la carpeta del PDF: " + carpeta.string() + " (" + opcion_pdf +
                      " " + p.pdf + ")");
    }
    // The browser is looked for before the computation, so a missing chromium stops the run before
    // any work is done.
    if (NavegadorParaPDF().empty()) {
      throw Excepcion(std::string(opcion_pdf) +
                      ": no se encontró chromium para imprimir el informe (scripts/setup-deps.sh)");
    }
  }
  // A reference, so the three assignments below land in the request itself. Options left out keep
  // their TOpcionesInforme defaults.
  TOpcionesInforme& opciones = p.opciones_informe;
  if (l.Tiene("--dir-curva")) opciones.direccion_curva = StrToReal(l.Valor("--dir-curva"));
  if (l.Tiene("--dir-mapa")) opciones.direccion_mapa = StrToReal(l.Valor("--dir-mapa"));
  if (l.Tiene("--vel-mapa")) opciones.velocidad_mapa = StrToReal(l.Valor("--vel-mapa"));
  // The count above guarantees exactly one source, so the final else means --clp was given.
  if (l.Tiene("--pmc")) {
    p.pmc = l.Valor("--pmc");
  } else if (l.Tiene("--central")) {
    p.central = CentralDeLaLinea(l);
  } else {
    p.clp = l.Valor("--clp");
  }
  // The estimators run by default; only --sin-estimadores turns them off.
  p.estimadores = !l.Interruptor("--sin-estimadores");
  (void)EjecutarRestricciones(p, c.salida, c.errores);
  return 0;
}

// The options of the report.
void OpcionesDeInforme(TComandoLinea& c) {
  // Grupo sets the heading for the options added after it and returns the same command, which lets
  // the calls chain.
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
  // The parser does not make these three options exclusive; Restricciones counts them and requires
  // exactly one.
  c.Grupo("Modelo (uno de)")
      .Entero("--central", "NID", "el modelo combinado y el calibrador de la central")
      .Texto("--clp", "ARCHIVO", "un calibrador, con el modelo combinado de su central")
      .Texto("--pmc", "ARCHIVO", "un archivo de modelo combinado");
}

// The options the commands over a period take.
void OpcionesDePeriodo(TComandoLinea& c) {
  // Dates are parsed by TComandoLinea::Ejecutar before the action runs, so an unreadable date is a
  // usage error before any work.
  c.Grupo("Periodo y serie")
      .Fecha("--desde", "FECHA", "primer día (DD/MM/AAAA o AAAA-MM-DD)")
      .Fecha("--hasta", "FECHA", "último día (DD/MM/AAAA o AAAA-MM-DD)")
      .Texto("--series", "ARCHIVO", "la serie medida (por omisión c<NID>_series10min.sas)")
      .Real("--factor-smec", "P.U.",
            "factor SMEC/SCADA de la central, sin preguntarlo a la base de datos");
}

}  // namespace

// Registers three commands. "restricciones" and "informe" share the action Restricciones, which
// tells them apart by l.Nombre().
void RegistrarComandosRestricciones(TLineaComandos& linea) {
  TComandoLinea& procesar = linea.Comando(
      "procesar-mc", "el modelo combinado sobre toda la serie entre dos fechas",
      "modelado_ro procesar-mc (--central NID | --pmc ARCHIVO) --desde FECHA --hasta FECHA\n"
      "                        [--series ARCHIVO]",
      "El modelo combinado de la central (c<NID>.pmc) sobre la serie (por omisión\n"
      "c<NID>_series10min.sas) desde el día --desde hasta el comienzo del día --hasta.\n"
      "Fechas DD/MM/AAAA o AAAA-MM-DD. La tabla ResultadosMC_*.xlt se escribe también como CSV a\n"
      "su lado y el resumen de la ejecución en c<NID>_ProcesarMC.json.\n");
  // Adds --central and --pmc; ProcesarMC checks that exactly one of them is given.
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
  // The option name must match the "--informe-pdf" that Restricciones picks for this command.
  restricciones.Texto("--informe-pdf", "ARCHIVO",
                      "el informe también en PDF, impreso con chromium (implica --informe)");
  restricciones.Interruptor("--sin-estimadores",
                            "sin los estimadores de energía no suministrada y su banda");
  // Registered on "restricciones" as well, but Restricciones refuses these options unless a report
  // is asked for.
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
  // "--pdf" here matches the name Restricciones picks when l.Nombre() is "informe".
  informe.Texto("--pdf", "ARCHIVO", "el informe también en PDF, impreso con chromium");
  informe.Interruptor("--sin-estimadores",
                      "sin los estimadores de energía no suministrada y su banda");
  informe.Accion(Restricciones);
}
