// simular, viento and bajar: the theoretical model from the command line.
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "carpetas.h"
#include "errores.h"
#include "numtext.h"
#include "ucalibrador.h"
#include "ucomandos_calibracion.h"
#include "ucomandos_modeloteorico.h"
#include "ulineacomandos_comun.h"
#include "umapaparque.h"
#include "uparquedemo.h"
#include "uparques_modeloteorico.h"
#include "urosx.h"
#include "utokens.h"

namespace {

// The model named on the command line: a central's model in the working folder, a model file or the
// demo farm.
std::unique_ptr<TParque_ModeloTeorico> ModeloDeLaLinea(const TComandoLinea& l) {
  if (l.Interruptor("--demo")) return CrearParqueDemo();
  if (l.Tiene("--pmt")) return TParque_ModeloTeorico::CrearDesdeArchivo(l.Valor("--pmt"));
  const std::int32_t central = CentralDeLaLinea(l);
  // Looking for the model must not create the central's folder.
  const std::string carpeta = CarpetaRaiz() + "/c" + IntATexto(central);
  if (!std::filesystem::is_directory(carpeta)) {
    throw Excepcion("No hay un modelo de la central " + IntATexto(central) + " en " +
                    CarpetaRaiz() + " (modelado_ro bajar --central " + IntATexto(central) + ")");
  }
  return TParque_ModeloTeorico::CrearDesdeArchivo(ArchivoModeloTeorico(central));
}

// What a simulation command asks for besides the model.
struct TPedido {
  TVientoEstacion viento;
  TParametrosModelo parametros;
  // viento: the power to find the free wind for.
  NReal potencia = 50;
};

// The model into the state, then the options over its parameters, as a user would load a farm
// and type in the window; the turbine etha given is applied here.
TPedido PrepararEstado(TEstadoAplicacion& estado, const TComandoLinea& l) {
  const int fuentes = (l.Tiene("--central") ? 1 : 0) + (l.Tiene("--pmt") ? 1 : 0) +
                      (l.Interruptor("--demo") ? 1 : 0) + (l.Tiene("--clp") ? 1 : 0) +
                      (l.Tiene("--pmc") ? 1 : 0);
  if (fuentes != 1) {
    throw ExcepcionUso(std::string(fuentes == 0 ? "falta el modelo" : "un solo modelo") +
                       ": --central NID, --pmt ARCHIVO, --demo, --clp ARCHIVO o --pmc ARCHIVO");
  }
  // A calibrator saved for the central is loaded as the window loads one: its model becomes the
  // current one and brings the empirical figures. So does a calibrator or combined model given.
  bool con_calibrador = false;
  if (l.Tiene("--clp")) {
    (void)CargarCalibrador(estado, l.Valor("--clp"));
    con_calibrador = true;
  } else if (l.Tiene("--pmc")) {
    (void)CargarModeloCombinado(estado, l.Valor("--pmc"));
    con_calibrador = true;
  } else if (l.Tiene("--central")) {
    const std::int32_t central = CentralDeLaLinea(l);
    const std::string clp =
        CarpetaRaiz() + "/c" + IntATexto(central) + "/c" + IntATexto(central) + "_calibrador.clp";
    if (std::filesystem::exists(clp)) {
      (void)CargarCalibrador(estado, clp);
      con_calibrador = true;
    }
  }
  if (!con_calibrador) estado.FijarModeloTeorico(ModeloDeLaLinea(l));
  const TParque_ModeloTeorico& modelo = *estado.ModeloTeorico();
  TPedido p;
  p.viento.direccion = l.ValorReal("--dir", p.viento.direccion);
  p.viento.velocidad = l.ValorReal("--vel", p.viento.velocidad);
  // A direction is an angle from north, a speed not below zero: anything else would be simulated
  // as some other wind.
  if (l.Tiene("--dir") && !(p.viento.direccion >= 0 && p.viento.direccion < 360)) {
    ValorNoValido(l, "--dir", "de 0 a menos de 360 grados");
  }
  if (l.Tiene("--vel") && !(p.viento.velocidad >= 0)) ValorNoValido(l, "--vel", "0 m/s o más");
  // Without a power asked for, half the farm's authorised power: the window's initial 50 MW may
  // pass a small farm's.
  if (l.Nombre() == "viento") {
    p.potencia = l.Tiene("--potencia") ? l.ValorReal("--potencia", p.potencia)
                                       : ComoEnLaVentana(modelo.potencia_autorizada_mw / 2);
  }
  // The turbine etha, as "Cambiar ro" on the selected turbine or on all of them.
  const bool molino = l.Tiene("--molino");
  const bool todos = l.Interruptor("--todos");
  if (l.Tiene("--etha-molino") != (molino || todos) || (molino && todos)) {
    throw ExcepcionUso("--etha-molino va con --molino NRO o con --todos");
  }
  if (l.Tiene("--etha-molino")) {
    if (molino) {
      estado.SeleccionarMolino(
          &MolinoDeLaLinea(*estado.ModeloTeorico(), l.ValorEntero("--molino", 0)));
    }
    CambiarEthaMolino(estado, l.ValorReal("--etha-molino", 0), todos);
  }
  p.parametros = ParametrosDeLaLinea(l, modelo);
  return p;
}

// The options of the commands that simulate a model.
void OpcionesDeSimulacion(TComandoLinea& c) {
  c.Grupo("Modelo (uno de)")
      .Entero("--central", "NID",
              "el modelo que 'bajar' guardó para la central en la carpeta de trabajo")
      .Texto("--pmt", "ARCHIVO", "un archivo de modelo teórico (.pmt)")
      .Interruptor("--demo", "el parque de demostración incorporado (8 molinos de 2 MW)")
      .Texto("--clp", "ARCHIVO", "el modelo de un calibrador, con sus cifras empíricas")
      .Texto("--pmc", "ARCHIVO", "el modelo de un modelo combinado, con sus cifras empíricas")
      .Grupo("Viento en la estación meteorológica (admiten expresiones, p. ej. '2*4.5')")
      .Real("--dir", "GRADOS", "dirección de donde viene el viento (270)")
      .Real("--vel", "M/S", "velocidad medida en la estación (9.9)")
      .Grupo("Parámetros del modelo (por omisión, los del modelo)")
      .Real("--alfa", "X", "alfa terreno")
      .Real("--gamma", "X", "gamma atmósfera")
      .Real("--fpv3pe", "X", "fpv3pe")
      .Real("--perdidas", "X", "factor de pérdidas")
      .Real("--limite", "MW", "límite de potencia (potencia autorizada)")
      .Texto("--etha-meteo", "VECTOR", "corrección de la estación, '[ n| c1;  c2; ...]'")
      .Real("--etha-molino", "X", "etha de molino a aplicar antes de simular, con:")
      .Entero("--molino", "NRO", "el molino de ese número, o")
      .Interruptor("--todos", "todos los molinos");
}

// The simulation of the line: the parameters into the model, then the wind.
TSimulacion SimularPedido(TEstadoAplicacion& estado, const TPedido& p) {
  AplicarParametros(estado, p.parametros);
  return Simular(estado, p.viento);
}

int SimularLinea(const TComandoLinea& l, TContextoLinea& c) {
  const std::int32_t ancho = l.ValorEntero("--ancho", kAnchoMapa);
  const std::int32_t alto = l.ValorEntero("--alto", kAltoMapa);
  if (!l.Tiene("--mapa") &&
      (l.Tiene("--ancho") || l.Tiene("--alto") || l.Interruptor("--mapa-simple"))) {
    throw ExcepcionUso("--ancho, --alto y --mapa-simple van con --mapa");
  }
  TEstadoAplicacion estado(Conexion(c));
  const TSimulacion s = SimularPedido(estado, PrepararEstado(estado, l));
  Mostrar(c.salida, "Viento libre incidente en la central (m/s): ", RealAGeneral(s.viento_libre));
  Mostrar(c.salida, "Potencia Modelo Teórico [MW]: ", RealAGeneral(s.potencia_mw));
  Mostrar(c.salida, "Velocidad E.M. [m/s] reproducida: ", RealAGeneral(s.velocidad_reproducida));
  if (s.potencia_empirica_mw) {
    Mostrar(c.salida, "Potencia Modelo Empírico [MW]: ", RealAGeneral(*s.potencia_empirica_mw));
    Mostrar(c.salida, "Peso del Modelo Empírico: ", RealAGeneral(*s.peso_empirico));
  }
  if (l.Tiene("--mapa")) {
    // The scale fitted to the field, the turbines numbered and a length bar, unless the plain
    // drawing is asked for.
    TOpcionesMapa opciones;
    opciones.escala_ajustada = opciones.marcadores = opciones.barra_escala =
        !l.Interruptor("--mapa-simple");
    const auto mapa = TLienzo::Crear(ancho, alto);
    DibujarMapa(estado.ModeloTeorico().get(), *mapa, opciones);
    mapa->GuardarPNG(l.Valor("--mapa"));
    Mostrar(c.salida, "Mapa: ", l.Valor("--mapa"));
  }
  return 0;
}

int Viento(const TComandoLinea& l, TContextoLinea& c) {
  TEstadoAplicacion estado(Conexion(c));
  const TPedido p = PrepararEstado(estado, l);
  (void)SimularPedido(estado, p);
  const std::optional<NReal> V = VientoParaPotencia(estado, p.potencia);
  if (!V) {
    c.errores << MensajePotenciaAutorizada(estado.ModeloTeorico()->potencia_autorizada_mw) << '\n';
    return 1;
  }
  Mostrar(c.salida, "Viento libre asociado a la potencia generada (m/s): ", RealAGeneral(*V));
  return 0;
}

int Bajar(const TComandoLinea& l, TContextoLinea& c) {
  const std::int32_t central = CentralDeLaLinea(l);
  TEstadoAplicacion estado(Conexion(c));
  BajarParque(estado, central, c.salida);
  return 0;
}

int Reparar(const TComandoLinea& l, TContextoLinea& c) {
  const std::int32_t central = CentralDeLaLinea(l);
  const std::unique_ptr<TDBrosxCon> conexion = Conexion(c);
  c.salida << RepararCentralEnDB(*conexion, central) << std::flush;
  return 0;
}

}  // namespace

void RegistrarComandosModelo(TLineaComandos& linea) {
  TComandoLinea& reparar = linea.Comando(
      "reparar",
      "borra de la base de datos lo que una importación o un 'bajar' interrumpidos\n"
      "dejaron a medias para una central",
      "modelado_ro reparar --central NID [--pasarela HOST[:PUERTO]]",
      "Busca en la base de datos la central y sus modelos teóricos. Un parque sin molinos (o\n"
      "molinos sin su central) se borra entero, con sus modelos, para importarlo de nuevo; un\n"
      "modelo teórico sin parámetros se borra con sus filas de etha, y 'bajar' lo crea de nuevo.\n"
      "Lo completo no se toca. Todo se borra en un solo lote: entero o nada.\n");
  reparar.Entero("--central", "NID", "la central (o supercentral)").Accion(Reparar);

  TComandoLinea& bajar = linea.Comando(
      "bajar",
      "baja de la base de datos el modelo teórico de una central y lo guarda en\n"
      "su carpeta (c<NID>/c<NID>_parque_mt.pmt)",
      "modelado_ro bajar --central NID [--pasarela HOST[:PUERTO]]",
      "Baja de la base de datos el modelo teórico de la central (crea sus filas de modelo la\n"
      "primera vez, con los parámetros por omisión) y lo guarda en la carpeta de la central.\n");
  bajar.Entero("--central", "NID", "la central").Accion(Bajar);

  TComandoLinea& simular = linea.Comando(
      "simular", "simula el modelo teórico para el viento de la estación meteorológica",
      "modelado_ro simular (--central NID | --pmt ARCHIVO | --demo | --clp ARCHIVO |\n"
      "                     --pmc ARCHIVO) [opciones]",
      "Simula el modelo teórico para el viento medido en la estación y muestra el viento libre\n"
      "incidente, la potencia del modelo teórico y la velocidad que el modelo reproduce en la\n"
      "estación.\n");
  OpcionesDeSimulacion(simular);
  simular.Grupo("Mapa")
      .Texto("--mapa", "ARCHIVO.png", "escribe el mapa de velocidades del parque")
      .EnteroPositivo("--ancho", "PX", "ancho del mapa (978)")
      .EnteroPositivo("--alto", "PX", "alto del mapa (616)")
      .Interruptor("--mapa-simple",
                   "el mapa de la ventana: escala de 4 a 10 m/s, sin molinos numerados")
      .Accion(SimularLinea);

  TComandoLinea& viento = linea.Comando(
      "viento", "viento libre incidente para que el parque genere una potencia dada",
      "modelado_ro viento (--central NID | --pmt ARCHIVO | --demo | --clp ARCHIVO |\n"
      "                    --pmc ARCHIVO) --potencia MW [opciones]",
      "Simula primero para la dirección y el viento dados, y busca luego el viento libre\n"
      "incidente (a la densidad base) con el que el parque genera la potencia pedida.\n");
  viento.Grupo("Potencia")
      .Real("--potencia", "MW", "potencia pedida (la mitad de la potencia autorizada)");
  OpcionesDeSimulacion(viento);
  viento.Accion(Viento);
}
