// subir, guardar-calibrador and cambiar-ro: what the window keeps, kept from the command line.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

#include "carpetas.h"
#include "errores.h"
#include "numtext.h"
#include "ucalibrador.h"
#include "ucomandos_calibracion.h"
#include "ucomandos_modeloteorico.h"
#include "ulineacomandos_comun.h"
#include "uparques_modeloteorico.h"

namespace {

// The parameter options, as the window's edits, over the loaded model's values.
void Parametros(TComandoLinea& c) {
  // Declares the options that ParametrosDeLaLinea reads. An option left out keeps the loaded
  // model's value.
  c.Grupo("Parámetros del modelo (por omisión, los del modelo)")
      .Real("--alfa", "X", "alfa terreno")
      .Real("--gamma", "X", "gamma atmósfera")
      .Real("--fpv3pe", "X", "fpv3pe")
      .Real("--perdidas", "X", "factor de pérdidas")
      .Real("--limite", "MW", "límite de potencia (potencia autorizada)")
      .Texto("--etha-meteo", "VECTOR", "corrección de la estación, '[ n| c1;  c2; ...]'");
}

// A state with a database connection. It loads the calibrator named by --central or --clp and
// writes its theoretical model through the same routine as the window's button. It then prints the
// central the state holds.
int Subir(const TComandoLinea& l, TContextoLinea& c) {
  TEstadoAplicacion estado(Conexion(c));
  (void)CargarCalibradorDeLaLinea(l, estado);
  (void)btUpdateMTinDBClick(estado);
  Mostrar(c.salida, "Modelo teórico escrito en la base de datos, central: ",
          IntATexto(CentralCargada(estado)));
  return 0;
}

// --como is checked before anything is loaded. The state has no connection, so only files are read
// and written.
int GuardarCalibradorLinea(const TComandoLinea& l, TContextoLinea& c) {
  if (!l.Tiene("--como")) throw ExcepcionUso("falta el archivo: --como ARCHIVO.clp");
  TEstadoAplicacion estado(nullptr);
  (void)CargarCalibradorDeLaLinea(l, estado);
  // The line's parameters are read over the calibrator's own model, so absent options keep its
  // values. The result is written under the --como name.
  GuardarCalibrador(estado, ParametrosDeLaLinea(l, *estado.ModeloTeorico()), l.Valor("--como"));
  Mostrar(c.salida, "Calibrador: ", l.Valor("--como"));
  return 0;
}

int CambiarRo(const TComandoLinea& l, TContextoLinea& c) {
  // Equal presence means both or neither were given. Either case is rejected.
  if (l.Tiene("--central") == l.Tiene("--pmt")) {
    throw ExcepcionUso("un modelo: --central NID o --pmt ARCHIVO");
  }
  const bool molino = l.Tiene("--molino");
  const bool todos = l.Interruptor("--todos");
  if (!l.Tiene("--etha-molino") || molino == todos) {
    throw ExcepcionUso("--etha-molino X va con --molino NRO o con --todos");
  }
  const std::string archivo = l.Tiene("--pmt")
                                  ? l.Valor("--pmt")
                                  : ArchivoPrevio(CentralDeLaLinea(l), "_parque_mt.pmt", "bajar");
  TEstadoAplicacion estado(nullptr);
  // The model comes fresh from the file, so a calibrator's copy is not involved.
  estado.FijarModeloTeorico(TParque_ModeloTeorico::CrearDesdeArchivo(archivo));
  if (molino) {
    estado.SeleccionarMolino(
        &MolinoDeLaLinea(*estado.ModeloTeorico(), l.ValorEntero("--molino", 0)));
  }
  CambiarEthaMolino(estado, l.ValorReal("--etha-molino", 0), todos);
  // The model is written back to the same path it was read from, replacing the previous contents.
  estado.ModeloTeorico()->GuardarEnArchivo(archivo);
  Mostrar(c.salida, "Modelo: ", archivo);
  return 0;
}

}  // namespace

// Registers subir, guardar-calibrador and cambiar-ro. The first two take the calibrator options,
// and guardar-calibrador also takes --como and the parameter options.
void RegistrarComandosGuardar(TLineaComandos& linea) {
  TComandoLinea& subir = linea.Comando(
      "subir", "escribe en la base de datos el modelo teórico de un calibrador",
      "modelado_ro subir (--central NID | --clp ARCHIVO) [--pasarela HOST[:PUERTO]]",
      "Escribe en la base de datos el modelo teórico del calibrador (las etha de los molinos y\n"
      "los parámetros, como la ventana con \"Update MT in DB\"); 'bajar' lo baja luego así.\n");
  OpcionesCalibrador(subir);
  subir.Accion(Subir);

  TComandoLinea& guardar = linea.Comando(
      "guardar-calibrador", "guarda un calibrador con otro nombre y otros parámetros",
      "modelado_ro guardar-calibrador (--central NID | --clp ARCHIVO) --como ARCHIVO.clp\n"
      "                               [parámetros]",
      "Aplica los parámetros dados al modelo del calibrador y lo guarda en --como, como la\n"
      "ventana con \"Guardar Cal.\"; el calibrador de origen no cambia.\n");
  OpcionesCalibrador(guardar);
  guardar.Grupo("Destino").Texto("--como", "ARCHIVO.clp", "el archivo que se escribe");
  Parametros(guardar);
  guardar.Accion(GuardarCalibradorLinea);

  linea
      .Comando("cambiar-ro",
               "cambia la etha de uno o de todos los molinos en el archivo del modelo",
               "modelado_ro cambiar-ro (--central NID | --pmt ARCHIVO) --etha-molino X\n"
               "                       (--molino NRO | --todos)",
               "Como \"Cambiar ro\" en la ventana, y guarda el modelo teórico con el cambio en su\n"
               "archivo (c<NID>_parque_mt.pmt con --central). Un calibrador ya creado conserva su\n"
               "propia copia del modelo: vuelva a crearlo con 'calibrador' para usar el cambio.\n")
      .Grupo("Modelo (uno de)")
      .Entero("--central", "NID", "el modelo de la central (c<NID>_parque_mt.pmt)")
      .Texto("--pmt", "ARCHIVO", "un archivo de modelo teórico")
      .Grupo("Cambio")
      .Real("--etha-molino", "X", "la etha de molino")
      .Entero("--molino", "NRO", "el molino de ese número, o")
      .Interruptor("--todos", "todos los molinos")
      .Accion(CambiarRo);
}
