// calibrador, calibrar, etha-meteo, combinado and curvas: the calibrator and the combined model.
#include <cstdint>
#include <ostream>

#include "carpetas.h"
#include "numtext.h"
#include "ucalibrador.h"
#include "ucomandos_calibracion.h"
#include "ulineacomandos_comun.h"
#include "uparques_modelocombinado.h"

namespace {

int Calibrador(const TComandoLinea& l, TContextoLinea& c) {
  const std::int32_t central = CentralDeLaLinea(l);
  (void)ArchivoPrevio(central, "_parque_mt.pmt", "bajar");
  TEstadoAplicacion estado(nullptr);
  estado.textos.eNidCentral = IntATexto(central);
  RangoAjuste(l, estado.textos);
  {
    const TBarraProgreso barra(c.salida, c.errores, "calibrador", 0);
    (void)btLoadFromArchi_ModeloMTySeriesClick(estado, c.salida, l.Interruptor("--graficos"));
  }
  Mostrar(c.salida, "Calibrador: ", ArchivoCalibrador(central));
  return 0;
}

int Calibrar(const TComandoLinea& l, TContextoLinea& c) {
  if (l.Tiene("--central") == l.Tiene("--clp")) {
    throw ExcepcionUso("un calibrador: --central NID o --clp ARCHIVO");
  }
  TEstadoAplicacion estado(nullptr);
  std::string clp;
  if (l.Tiene("--central")) {
    clp = ArchivoPrevio(CentralDeLaLinea(l), "_calibrador.clp", "calibrador");
    (void)CargarCalibrador(estado, clp);
  } else {
    (void)btCargarCalibradorClick(estado, l.Valor("--clp"));
  }
  estado.Calibrador()->FijarSalida(c.salida);
  if (l.Tiene("--semilla")) {
    estado.Calibrador()->FijarSemillaAleatoria(
        static_cast<std::uint64_t>(l.ValorEntero("--semilla", 1)));
  }
  {
    const TBarraProgreso barra(c.salida, c.errores, "calibrando", 10);
    (void)btCalibrarParqueClick(estado);
  }
  if (!clp.empty()) estado.Calibrador()->GuardarEnArchivo(clp);
  Mostrar(c.salida, "Error cuadrático de la calibración: ", estado.textos.eErr2Calibrar);
  return 0;
}

int EthaMeteo(const TComandoLinea& l, TContextoLinea& c) {
  TEstadoAplicacion estado(nullptr);
  const std::int32_t central = CentralDeLaLinea(l);
  (void)CargarCalibrador(estado, ArchivoPrevio(central, "_calibrador.clp", "calibrador"));
  estado.Calibrador()->FijarSalida(c.salida);
  (void)CalibrarSimpleEthaMeteoClick(estado, c.salida);
  return 0;
}

int Combinado(const TComandoLinea& l, TContextoLinea& c) {
  const std::int32_t central = CentralDeLaLinea(l);
  (void)ArchivoPrevio(central, "_calibrador.clp", "calibrador");
  TEstadoAplicacion estado(nullptr);
  estado.textos.eNidCentral = IntATexto(central);
  {
    const TBarraProgreso barra(c.salida, c.errores, "modelo combinado", 0);
    (void)btCalcularMCClick(estado, c.salida);
  }
  Mostrar(c.salida, "Modelo combinado: ", ArchivoModeloCombinado(central));
  return 0;
}

int Curvas(const TComandoLinea& l, TContextoLinea& c) {
  const std::int32_t central = CentralDeLaLinea(l);
  TEstadoAplicacion estado(nullptr);
  (void)CargarModeloCombinado(estado, ArchivoPrevio(central, ".pmc", "combinado"));
  if (l.Tiene("--dir")) estado.textos.eDir = l.Valor("--dir");
  const TCurvasPotencia cu = Button1Click(estado);
  Mostrar(c.salida, "Curvas: ", cu.archivo_jpg);
  Mostrar(c.salida, "Comparación de curvas: ", ArchivoBasura("compartivacurvas.xlt"));
  return 0;
}

}  // namespace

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

  linea
      .Comando("calibrar", "calibra el calibrador de la central",
               "modelado_ro calibrar (--central NID | --clp ARCHIVO) [--semilla N]",
               "Calibra la corrección de la estación y el factor de pérdidas del calibrador. El "
               "resultado\nqueda en la carpeta de diagnóstico (calibrador_<nombre>_FIN_.clp) y, "
               "con --central, también\nen c<NID>_calibrador.clp para el modelo combinado.\n")
      .Grupo("Calibrador (uno de)")
      .Entero("--central", "NID", "el calibrador de la central (c<NID>_calibrador.clp)")
      .Texto("--clp", "ARCHIVO", "un archivo de calibrador")
      .Grupo("Opciones")
      .EnteroPositivo("--semilla", "N", "semilla de la búsqueda aleatoria (si no, el reloj)")
      .Accion(Calibrar);

  linea
      .Comando("etha-meteo", "calibración simple de la corrección de la estación",
               "modelado_ro etha-meteo --central NID",
               "Calibración simple de la corrección de la estación con el calibrador de la "
               "central; escribe\nEthaMeteoCalibracionSimple.txt en la carpeta de la central.\n")
      .Entero("--central", "NID", "la central")
      .Accion(EthaMeteo);

  linea
      .Comando("combinado", "crea el modelo combinado (c<NID>.pmc) con el calibrador",
               "modelado_ro combinado --central NID",
               "Crea el modelo combinado con el calibrador de la central y lo guarda como "
               "c<NID>.pmc.\n")
      .Entero("--central", "NID", "la central")
      .Accion(Combinado);

  linea
      .Comando("curvas", "gráfico de las potencias teórica, empírica y combinada en una dirección",
               "modelado_ro curvas --central NID [--dir GRADOS]",
               "Potencias de los modelos teórico, empírico y combinado (c<NID>.pmc) contra la "
               "velocidad del\nviento para una dirección, en curvas_MW_PE_MT_<100 dir>.jpg de la "
               "carpeta de\ndiagnóstico; escribe también compartivacurvas.xlt.\n")
      .Entero("--central", "NID", "la central")
      .Real("--dir", "GRADOS", "la dirección (270)")
      .Accion(Curvas);
}
