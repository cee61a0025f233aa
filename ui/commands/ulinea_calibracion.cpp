// calibrador, calibrar, etha-meteo, combinado and curvas: the calibrator and the combined model.
#include <cstdint>
#include <memory>
#include <ostream>

#include "carpetas.h"
#include "numtext.h"
#include "ucalibrador.h"
#include "ucomandos_calibracion.h"
#include "ulineacomandos_comun.h"
#include "uparques_modelocombinado.h"

namespace {

// Runs the calibrator build with a fresh application state that is never shown in a window, then
// prints where the calibrator file lies. The result of CalibradorDesdeSeries is discarded: the
// printed path comes from ArchivoCalibrador for the same central.
int Calibrador(const TComandoLinea& l, TContextoLinea& c) {
  const std::int32_t central = CentralDeLaLinea(l);
  (void)ArchivoPrevio(central, "_parque_mt.pmt", "bajar");
  TEstadoAplicacion estado(nullptr);
  {
    // The bar lives only inside this block, so it is destroyed before Mostrar writes the file's
    // line to the same output.
    const TBarraProgreso barra(c.salida, c.errores, "calibrador", 0);
    (void)CalibradorDesdeSeries(estado, central, RangoAjuste(l), c.salida,
                                l.Interruptor("--graficos"));
  }
  Mostrar(c.salida, "Calibrador: ", ArchivoCalibrador(central));
  return 0;
}

// The calibrator comes from --central or --clp, as CargarCalibradorDeLaLinea reads the line, and
// clp is the file it was loaded from. That path is the one written back after calibration.
int Calibrar(const TComandoLinea& l, TContextoLinea& c) {
  TEstadoAplicacion estado(nullptr);
  const std::string clp = CargarCalibradorDeLaLinea(l, estado);
  estado.Calibrador()->FijarSalida(c.salida);
  // The seed is set only when given. The default of 1 is never read, because ValorEntero runs only
  // after Tiene has found the option.
  if (l.Tiene("--semilla")) {
    estado.Calibrador()->FijarSemillaAleatoria(
        static_cast<std::uint64_t>(l.ValorEntero("--semilla", 1)));
  }
  NReal error = 0;
  {
    const TBarraProgreso barra(c.salida, c.errores, "calibrando", 10);
    // The squared error returned here is the only figure printed. The calibrated state itself is
    // kept only through GuardarEnArchivo below.
    error = CalibrarParque(estado);
  }
  // The central's calibrator is replaced; a file given by name stays as it was.
  if (l.Tiene("--central")) estado.Calibrador()->GuardarEnArchivo(clp);
  Mostrar(c.salida, "Error cuadrático de la calibración: ", RealAGeneral(error));
  return 0;
}

// Loads the calibrator as Calibrar does and runs the simple station correction on it. Its result
// is discarded and nothing is saved here.
int EthaMeteo(const TComandoLinea& l, TContextoLinea& c) {
  TEstadoAplicacion estado(nullptr);
  (void)CargarCalibradorDeLaLinea(l, estado);
  estado.Calibrador()->FijarSalida(c.salida);
  (void)CalibrarSimpleEthaMeteoClick(estado, c.salida);
  return 0;
}

int Combinado(const TComandoLinea& l, TContextoLinea& c) {
  // Equal answers mean both options or neither were given. Either case is a usage error, so
  // exactly one calibrator source reaches the branches below.
  if (l.Tiene("--central") == l.Tiene("--clp")) {
    throw ExcepcionUso("un calibrador: --central NID o --clp ARCHIVO");
  }
  TEstadoAplicacion estado(nullptr);
  std::int32_t central = 0;
  if (l.Tiene("--central")) {
    central = CentralDeLaLinea(l);
    (void)ArchivoPrevio(central, "_calibrador.clp", "calibrador");
    const TBarraProgreso barra(c.salida, c.errores, "modelo combinado", 0);
    CalcularModeloCombinado(estado, central, c.salida);
  } else {
    // A calibrator file: its farm's combined model goes to that farm's folder, as the central's
    // would.
    const TBarraProgreso barra(c.salida, c.errores, "modelo combinado", 0);
    std::shared_ptr<TParque_ModeloCombinado> mc =
        TParque_ModeloCombinado::CrearDesdeCalibrador(l.Valor("--clp"), c.salida);
    central = mc->modelo_teorico->nid_central;
    mc->GuardarMC(ArchivoModeloCombinado(central));
  }
  Mostrar(c.salida, "Modelo combinado: ", ArchivoModeloCombinado(central));
  return 0;
}

int Curvas(const TComandoLinea& l, TContextoLinea& c) {
  TEstadoAplicacion estado(nullptr);
  (void)CargarModeloCombinadoDeLaLinea(l, estado);
  // The theoretical model's parameters are applied as the window would set them, so the curves
  // match what the interface draws.
  AplicarParametros(estado, ParametrosComoEnLaVentana(*estado.ModeloTeorico()));
  // The direction defaults to 270 degrees when --dir is absent.
  const TCurvasPotencia cu = CurvasPotencia(estado, l.ValorReal("--dir", 270));
  Mostrar(c.salida, "Curvas: ", cu.archivo_jpg);
  Mostrar(c.salida, "Comparación de curvas: ", ArchivoBasura("compartivacurvas.xlt"));
  return 0;
}

}  // namespace

// Each command is declared with its summary, usage and help text, then its options, then the
// function that runs it. Accion closes the chain, so options added after it would not belong to
// the command in the same way.
void RegistrarComandosCalibracion(TLineaComandos& linea) {
  linea
      .Comando("calibrador",
               "crea el calibrador (c<NID>_calibrador.clp) con el modelo y la serie\n"
               "medida de la central (c<NID>_series10min.sas)",
               "modelado_ro calibrador --central NID [--inf PCT] [--sup PCT]",
               "Crea el calibrador de la central con su modelo teórico (c<NID>_parque_mt.pmt, de "
               "'bajar') y\nsu serie medida (c<NID>_series10min.sas) y lo guarda como "
               "c<NID>_calibrador.clp.\n")
      .Entero("--central", "NID", "la central")
      .Grupo("Rango de ajuste de las curvas S en % de la potencia")
      .Entero("--inf", "PCT", "límite inferior (5)")
      .Entero("--sup", "PCT", "límite superior (95)")
      .Grupo("Opciones")
      .Interruptor("--graficos",
                   "escribe también los gráficos de los sectores del modelo empírico (unos\n"
                   "150 JPEG en la carpeta de la central; la ventana los escribe siempre)")
      .Accion(Calibrador);

  TComandoLinea& calibrar = linea.Comando(
      "calibrar", "calibra el calibrador de la central",
      "modelado_ro calibrar (--central NID | --clp ARCHIVO) [--semilla N]",
      "Calibra la corrección de la estación y el factor de pérdidas del calibrador. El "
      "resultado\nqueda en la carpeta de diagnóstico (calibrador_<nombre>_FIN_.clp) y, "
      "con --central, también\nen c<NID>_calibrador.clp para el modelo combinado.\n");
  // The shared calibrator options come first; the command's own --semilla follows under its own
  // group.
  OpcionesCalibrador(calibrar);
  calibrar.Grupo("Opciones")
      .EnteroPositivo("--semilla", "N", "semilla de la búsqueda aleatoria (si no, el reloj)")
      .Accion(Calibrar);

  TComandoLinea& etha =
      linea.Comando("etha-meteo", "calibración simple de la corrección de la estación",
                    "modelado_ro etha-meteo (--central NID | --clp ARCHIVO)",
                    "Calibración simple de la corrección de la estación con el calibrador; "
                    "escribe\nEthaMeteoCalibracionSimple.txt en la carpeta de su central.\n");
  OpcionesCalibrador(etha);
  etha.Accion(EthaMeteo);

  TComandoLinea& combinado =
      linea.Comando("combinado", "crea el modelo combinado (c<NID>.pmc) con el calibrador",
                    "modelado_ro combinado (--central NID | --clp ARCHIVO)",
                    "Crea el modelo combinado con el calibrador y lo guarda como c<NID>.pmc en la "
                    "carpeta de su\ncentral.\n");
  OpcionesCalibrador(combinado);
  combinado.Accion(Combinado);

  TComandoLinea& curvas = linea.Comando(
      "curvas", "gráfico de las potencias teórica, empírica y combinada en una dirección",
      "modelado_ro curvas (--central NID | --pmc ARCHIVO) [--dir GRADOS]",
      "Potencias de los modelos teórico, empírico y combinado (c<NID>.pmc) contra la "
      "velocidad del\nviento para una dirección, en curvas_MW_PE_MT_<100 dir>.jpg de la "
      "carpeta de\ndiagnóstico; escribe también compartivacurvas.xlt.\n");
  // Curvas reads a combined model, so it takes the combined-model options (--central or --pmc)
  // rather than the calibrator's.
  OpcionesModeloCombinado(curvas);
  curvas.Grupo("Opciones").Real("--dir", "GRADOS", "la dirección (270)").Accion(Curvas);
}
