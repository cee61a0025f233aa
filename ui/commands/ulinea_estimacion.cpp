// backtest and estimar: the estimators of energy not supplied tried on the farm's own series, and
// run over its real restriction periods with the recommended one's band.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "errores.h"
#include "numtext.h"
#include "ucomandos_backtest.h"
#include "ucomandos_periodo.h"
#include "ulineacomandos_comun.h"
#include "utokens.h"

namespace {

// An option's text read as a real number by StrToReal, or def when the option is absent. No range
// is checked here; the callers check what they read.
NReal RealDe(const TComandoLinea& l, const std::string& o, NReal def) {
  return l.Tiene(o) ? StrToReal(l.Valor(o)) : def;
}

// "--option value" as given, or with its default.
std::string Opcion(const TComandoLinea& l, const std::string& o, NReal def) {
  return o + " " + (l.Tiene(o) ? l.Valor(o) : RealAGeneral(def));
}

// Reads the options shared by backtest and estimar and checks them after reading. Each fault is
// reported through ExcepcionUso or ValorNoValido with the option names as the user typed them. A
// diameter that is not positive is reported only once every earlier check has passed.
TOpcionesComandoBacktest Opciones(const TComandoLinea& l) {
  TOpcionesComandoBacktest o;
  if (!l.Tiene("--series")) throw ExcepcionUso("falta la serie: --series ARCHIVO.sas");
  o.series = l.Valor("--series");
  if (l.Tiene("--pmt")) o.pmt = l.Valor("--pmt");
  o.potencia = RealDe(l, "--potencia", 0);
  // Exactly one model source. The two sides are equal when neither is given (true == true) or both
  // are. For example, --pmt m.pmt with --potencia 2 gives false == false and is rejected. A
  // --potencia of 0, below 0 or NaN counts as not given.
  if (o.pmt.empty() == !(o.potencia > 0)) {
    throw ExcepcionUso("hace falta --pmt MODELO.pmt o --potencia MW (solo una)");
  }
  o.diametro = RealDe(l, "--diametro", o.diametro);
  o.con_combinado = !l.Interruptor("--sin-combinado");
  o.pct_inf = l.ValorEntero("--inf", o.pct_inf);
  o.pct_sup = l.ValorEntero("--sup", o.pct_sup);
  o.salida = l.Tiene("--salida") ? l.Valor("--salida") : "backtest";
  TOpcionesBacktest& b = o.backtest;
  b.K = l.ValorEntero("--k", b.K);
  // The seed defaults to 1 here, not to the struct's value. A negative integer converts to a large
  // unsigned value by modular wrap.
  b.semilla = static_cast<std::uint64_t>(l.ValorEntero("--semilla", 1));
  // Hours to samples, held within an int: no period is longer than a billion samples anyway.
  const auto muestras = [&](const char* opcion, int def) {
    // Hours become 10-minute samples (×6). The default, given in samples, is turned back into
    // hours first, so an absent option yields def again. For example, --horas-max 12 gives 72, and
    // --horas-min 0.05 gives 0.3, which rounds to 0 and is then rejected. The clamp keeps lround
    // and the int cast in range for huge or negative input.
    return static_cast<int>(std::lround(std::clamp(6 * RealDe(l, opcion, def / 6.0), -1.0, 1e9)));
  };
  b.largo_min = muestras("--horas-min", b.largo_min);
  b.largo_max = muestras("--horas-max", b.largo_max);
  b.consigna_min = RealDe(l, "--consigna-min", b.consigna_min);
  b.consigna_max = RealDe(l, "--consigna-max", b.consigna_max);
  // Checked here so the message names the options as the user wrote them, not in samples.
  if (b.largo_min < 1) ValorNoValido(l, "--horas-min", "al menos una muestra de 10 minutos");
  // The message turns samples back into hours. For example, 72 / 6 prints as 12.
  if (b.largo_max < b.largo_min) {
    throw ExcepcionUso(Opcion(l, "--horas-min", b.largo_min / 6.0) + " es mayor que " +
                       Opcion(l, "--horas-max", b.largo_max / 6.0));
  }
  // Each set-point must lie in (0, 1], and NaN fails the test. An absent option reads as 0.5 and
  // passes, so only values actually typed can fail. The order of the two is checked only after
  // both ranges pass.
  for (const char* c : {"--consigna-min", "--consigna-max"}) {
    const NReal x = RealDe(l, c, 0.5);
    if (!(x > 0 && x <= 1)) ValorNoValido(l, c, "mayor que 0 y hasta 1");
  }
  if (b.consigna_max < b.consigna_min) {
    throw ExcepcionUso(Opcion(l, "--consigna-min", b.consigna_min) + " es mayor que " +
                       Opcion(l, "--consigna-max", b.consigna_max));
  }
  b.correccion.n = l.ValorEntero("--n", b.correccion.n);
  b.correccion.tolerancia = RealDe(l, "--tolerancia", b.correccion.tolerancia);
  // A negative tolerance would count every sample as below its set-point: no loss anywhere.
  if (!(b.correccion.tolerancia >= 0 && b.correccion.tolerancia <= 1)) {
    ValorNoValido(l, "--tolerancia", "de 0 a 1");
  }
  if (!(o.diametro > 0)) ValorNoValido(l, "--diametro", "mayor que 0");
  return o;
}

// The period on the line is required before any option is read. --desde and --hasta belong to this
// command only, so they are read outside Opciones. The result is discarded, and the function
// returns 0 whenever it returns.
int Backtest(const TComandoLinea& l, TContextoLinea& c) {
  ExigirPeriodoDeLaLinea(l);
  TOpcionesComandoBacktest o = Opciones(l);
  if (l.Tiene("--desde")) o.desde = l.ValorFecha("--desde");
  if (l.Tiene("--hasta")) o.hasta = l.ValorFecha("--hasta");
  (void)EjecutarBacktestComando(o, c.salida, c.errores);
  return 0;
}

// The order of steps is options, SMEC factor, then the output folder, all before the run. The run
// fills bt with the backtest as well as returning the estimate. bt is printed and written before
// the estimate. The number of folds comes from the struct, since no option sets it.
int Estimar(const TComandoLinea& l, TContextoLinea& c) {
  const TOpcionesComandoBacktest o = Opciones(l);
  const NReal factor_smec = RealDe(l, "--factor-smec", 1);
  // A factor of 0 or below would print the SMEC energies as nothing or negative.
  if (!(factor_smec > 0)) ValorNoValido(l, "--factor-smec", "mayor que 0");
  ExigirCarpetaDeSalida(o.salida);
  TResultadoBacktest bt;
  const TEstimacionRestricciones r = EjecutarComandoEstimar(o, bt, c.errores);
  c.salida << TablaBacktest(bt) << TextoEstabilidadRango(bt, o.backtest.pliegues);
  EscribirBacktest(bt, o);
  c.salida << "Periodos de restricción: " << r.periodos.size() << '\n'
           << TextoEstimacion(r, factor_smec);
  // Warnings go to the error stream, so the output stream holds only tables and figures.
  c.errores << TextoAvisos(r);
  EscribirEstimacion(r, o, factor_smec);
  Mostrar(c.salida, "Resultados: ", o.salida + "_ens_periodos.csv, _ens_horarias.csv, .json");
  return 0;
}

// Declares every option that Opciones reads, once for both commands. The defaults in parentheses
// are help text; the values actually used come from the struct and from Opciones.
void OpcionesComunes(TComandoLinea& c) {
  c.Texto("--series", "ARCHIVO", "la serie medida de la central (.sas)")
      .Texto("--pmt", "ARCHIVO", "el modelo teórico de la central")
      .Real("--potencia", "MW", "sin --pmt: un solo molino de esta potencia con la curva medida")
      .Real("--diametro", "M", "diámetro del rotor de ese molino (80)")
      .EnteroPositivo("--k", "N", "periodos sintéticos (100)")
      .Entero("--semilla", "N", "semilla de los periodos (1)")
      .Real("--horas-min", "H", "largo mínimo de un periodo (1)")
      .Real("--horas-max", "H", "largo máximo de un periodo (12)")
      .Real("--consigna-min", "PU", "consigna mínima, por unidad de la potencia autorizada (0.2)")
      .Real("--consigna-max", "PU", "consigna máxima (0.8)")
      .EnteroPositivo("--n", "N", "muestras a cada lado para la corrección local (12)")
      .Real("--tolerancia", "PU", "tolerancia del seguimiento de la consigna (0.005)")
      .Entero("--inf", "PCT", "percentil inferior del ajuste de las curvas S (5)")
      .Entero("--sup", "PCT", "percentil superior (95)")
      .Texto("--salida", "PREFIJO", "prefijo de los archivos de resultados (backtest)")
      .Interruptor("--sin-combinado", "sin los estimadores del modelo combinado");
}

}  // namespace

// Both commands share OpcionesComunes. Only backtest gets --desde and --hasta, and only estimar
// gets --factor-smec, which each action reads itself.
void RegistrarComandosEstimacion(TLineaComandos& linea) {
  TComandoLinea& backtest = linea.Comando(
      "backtest", "prueba los estimadores de energía no suministrada en la serie de la central",
      "modelado_ro backtest --series ARCHIVO (--pmt ARCHIVO | --potencia MW) [opciones]",
      "Prueba los estimadores de energía no suministrada sobre la propia serie de la central: K\n"
      "periodos de consigna sintéticos (semilla fija; de 1 a 12 horas; consignas del 20 al 80 %\n"
      "de la potencia autorizada; lejos de huecos y de restricciones reales), la potencia medida\n"
      "recortada a la consigna, y cada estimador como en un cálculo real (el modelo combinado se\n"
      "construye con la serie recortada). Escribe PREFIJO_backtest.csv,\n"
      "PREFIJO_backtest_periodos.csv y PREFIJO_backtest.json.\n");
  OpcionesComunes(backtest);
  backtest.Fecha("--desde", "FECHA", "periodos sintéticos desde este día (toda la serie)")
      .Fecha("--hasta", "FECHA", "hasta el final de este día");
  backtest.Accion(Backtest);

  TComandoLinea& estimar = linea.Comando(
      "estimar", "energía no suministrada con todos los estimadores y la banda P10/P50/P90",
      "modelado_ro estimar --series ARCHIVO (--pmt ARCHIVO | --potencia MW) [opciones]",
      "Energía no suministrada de los periodos de restricción de la serie con todos los\n"
      "estimadores, el recomendado por el backtest de la propia serie y su P10/P50/P90 por\n"
      "periodo, por hora y del total. Escribe PREFIJO_ens_periodos.csv,\n"
      "PREFIJO_ens_horarias.csv y PREFIJO_ens.json además de los archivos del backtest.\n");
  OpcionesComunes(estimar);
  estimar.Real("--factor-smec", "F", "factor SMEC/SCADA de la central (1)");
  estimar.Accion(Estimar);
}
