// importar-scada and importar-parque: a farm's own CSV and YAML files into the series file, the
// model file and the farm database.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ucomandos_importacion.h"
#include "ucomandos_restricciones.h"
#include "ulineacomandos_comun.h"
#include "urosx.h"
#include "utokens.h"

namespace {

// An option's text read as a real number, or def when the option is absent.
NReal RealDe(const TComandoLinea& l, const std::string& o, NReal def) {
  return l.Tiene(o) ? StrToReal(l.Valor(o)) : def;
}

// A one-character option (a delimiter or a decimal mark); "tab" and "\t" name the TAB.
char CaracterDe(const TComandoLinea& l, const std::string& o) {
  // An absent option yields 0, which goes unchanged into the CSV settings that the help describes
  // as detected.
  if (!l.Tiene(o)) return 0;
  const std::string& v = l.Valor(o);
  // Three spellings of TAB: the word tab, the two characters backslash and t as typed in a shell,
  // and a literal TAB character.
  if (v == "tab" || v == "\\t" || v == "\t") return '\t';
  // Anything other than one character is rejected. For example, ";;" or an empty value fails.
  if (v.size() != 1) ValorNoValido(l, o, "un carácter");
  return v[0];
}

// Absent means Auto. A value that LeerUnidadPotencia cannot read is rejected, so *u is reached
// only with a unit.
TUnidadPotencia UnidadDe(const TComandoLinea& l) {
  if (!l.Tiene("--unidad-potencia")) return TUnidadPotencia::Auto;
  const auto u = LeerUnidadPotencia(l.Valor("--unidad-potencia"));
  if (!u) ValorNoValido(l, "--unidad-potencia", "W, kW, MW o %");
  return *u;
}

// Leaves destino as it was when the option is absent, so the struct's own default stands.
void Texto(const TComandoLinea& l, const std::string& o, std::string& destino) {
  if (l.Tiene(o)) destino = l.Valor(o);
}

// "0, 2, Curtailed": the items of a comma-separated option, trimmed.
std::vector<std::string> ListaDe(const TComandoLinea& l, const std::string& o) {
  // An absent option gives an empty list without complaint. A given option must yield at least one
  // item.
  std::vector<std::string> r;
  if (!l.Tiene(o)) return r;
  const std::string& v = l.Valor(o);
  std::size_t i = 0;
  // The loop scans each comma-separated piece, with find's npos capped at the string's end. For
  // example, "0, 2, Curtailed" gives i=0, j=1 → "0"; then i=2, j=4 → "2"; then i=5, j=end →
  // "Curtailed"; then i passes the end and the loop stops. The <= also visits the empty piece
  // after a trailing comma, which the empty check drops.
  while (i <= v.size()) {
    const std::size_t j = std::min(v.find(',', i), v.size());
    const std::string_view x = Recortar(std::string_view(v).substr(i, j - i));
    if (!x.empty()) r.emplace_back(x);
    i = j + 1;
  }
  // A value made only of commas and spaces, such as " , ", leaves no items and is rejected.
  if (r.empty()) ValorNoValido(l, o, "códigos o nombres separados por comas");
  return r;
}

// Builds the SCADA import options from the positional files and the line. The output and file
// checks come before any column is read. The zone and offset clash is checked after both have been
// read.
int ImportarScadaLinea(const TComandoLinea& l, TContextoLinea& c,
                       const std::vector<std::string>& archivos) {
  TOpcionesImportarScada o;
  TOpcionesScada& s = o.scada;
  s.archivos = archivos;
  if (s.archivos.empty()) throw ExcepcionUso("faltan los archivos SCADA");
  if (l.Tiene("--central")) o.central = CentralDeLaLinea(l);
  Texto(l, "--salida", s.salida);
  // At least one output is needed: a positive central or a --salida path. Both together are not
  // rejected here.
  if (o.central <= 0 && s.salida.empty())
    throw ExcepcionUso("falta la salida: --central NID o --salida ARCHIVO.sas");
  // Each separator is 0 when absent (see CaracterDe).
  s.csv.delimitador = CaracterDe(l, "--delimitador");
  s.csv.decimal = CaracterDe(l, "--decimal");
  s.csv.miles = CaracterDe(l, "--miles");
  TColumnasScada& k = s.columnas;
  Texto(l, "--fecha", k.fecha);
  Texto(l, "--hora", k.hora);
  Texto(l, "--secuencia", k.secuencia);
  Texto(l, "--molino", k.molino);
  Texto(l, "--vel", k.vel);
  Texto(l, "--dir", k.dir);
  Texto(l, "--potencia", k.potencia);
  Texto(l, "--temp", k.temp);
  Texto(l, "--presion", k.pre);
  Texto(l, "--humedad", k.hum);
  Texto(l, "--densidad", k.densidad);
  Texto(l, "--consigna", k.cgm);
  Texto(l, "--disponibilidad", k.fdisp);
  Texto(l, "--estado", k.estado);
  // The columns file is read after the single column options, into the same columns.
  if (l.Tiene("--columnas")) LeerMapaColumnas(l.Valor("--columnas"), k);
  if (l.Tiene("--formato-fecha")) {
    const auto f = LeerFormatoFecha(l.Valor("--formato-fecha"));
    if (!f) ValorNoValido(l, "--formato-fecha", "auto, iso, dmy o mdy");
    s.formato_fecha = *f;
  }
  // Without the option, no hours are added to the dates.
  s.desfase_horas = RealDe(l, "--desfase-horario", 0);
  // --inicio is parsed with LeerFecha from its text, not with ValorFecha.
  if (l.Tiene("--inicio")) s.inicio = LeerFecha(l.Valor("--inicio"));
  // Rows of a file without dates default to 10 minutes apart.
  s.paso_minutos = RealDe(l, "--paso", 10);
  s.unidad = UnidadDe(l);
  s.potencia_nominal_mw = RealDe(l, "--potencia-nominal", 0);
  s.potencia_autorizada_mw = RealDe(l, "--potencia-autorizada", 0);
  s.velocidad_arranque = RealDe(l, "--arranque", 3.5);
  Texto(l, "--mastil", s.mastil);
  Texto(l, "--viento", s.viento);
  Texto(l, "--patron-molino", s.patron_molino);
  Texto(l, "--zona-horaria", s.zona_horaria);
  // The clash is detected by presence alone, so --desfase-horario 0 together with a zone is still
  // rejected.
  if (!s.zona_horaria.empty() && l.Tiene("--desfase-horario")) {
    throw ExcepcionUso(
        "--desfase-horario y --zona-horaria dicen dos cosas de la misma hora: indique una");
  }
  // The header row is set only when given, so the struct's value stands otherwise.
  if (l.Tiene("--fila-cabecera")) s.csv.fila_cabecera = l.ValorEntero("--fila-cabecera", 0);
  s.estado_disponible = ListaDe(l, "--estado-disponible");
  s.estado_restringido = ListaDe(l, "--estado-restringido");
  s.admitir_huecos = l.Interruptor("--admitir-huecos");
  o.vista_previa = l.Interruptor("--vista-previa");
  (void)ImportarScadaComando(o, c.salida, c.errores);
  return 0;
}

// Reads the farm import options. The layout file is required first, then an output: a positive
// central or --pmt.
int ImportarParqueLinea(const TComandoLinea& l, TContextoLinea& c) {
  TOpcionesImportarParque o;
  TOpcionesParque& p = o.parque;
  if (!l.Tiene("--disposicion")) throw ExcepcionUso("falta la disposición: --disposicion ARCHIVO");
  p.disposicion = l.Valor("--disposicion");
  if (l.Tiene("--central")) p.central = CentralDeLaLinea(l);
  o.base_datos = l.Interruptor("--base-datos");
  Texto(l, "--pmt", o.pmt);
  if (p.central <= 0 && o.pmt.empty())
    throw ExcepcionUso("falta la salida: --central NID o --pmt ARCHIVO");
  // Database writing needs a central number even when --pmt also names a file.
  if (o.base_datos && p.central <= 0) throw ExcepcionUso("--base-datos necesita --central NID");
  Texto(l, "--nombre", p.nombre);
  Texto(l, "--curva", p.curva);
  Texto(l, "--huso", p.huso);
  Texto(l, "--mastil", p.mastil);
  Texto(l, "--modelo", p.modelo);
  Texto(l, "--col-nombre", p.col_nombre);
  Texto(l, "--x", p.col_x);
  Texto(l, "--y", p.col_y);
  Texto(l, "--lat", p.col_lat);
  Texto(l, "--lon", p.col_lon);
  Texto(l, "--curva-vel", p.col_vel);
  Texto(l, "--curva-pot", p.col_pot);
  p.csv.delimitador = CaracterDe(l, "--delimitador");
  p.csv.decimal = CaracterDe(l, "--decimal");
  p.unidad = UnidadDe(l);
  p.diametro = RealDe(l, "--diametro", 0);
  p.cota_mastil = RealDe(l, "--cota", 0);
  p.potencia_autorizada_mw = RealDe(l, "--potencia-autorizada", 0);
  p.potencia_nominal_mw = RealDe(l, "--potencia-nominal", 0);
  // The connection is opened only for --base-datos. Otherwise get() passes a null pointer to the
  // import.
  std::unique_ptr<TDBrosxCon> conexion;
  if (o.base_datos) conexion = Conexion(c);
  (void)ImportarParqueComando(o, conexion.get(), c.salida, c.errores);
  return 0;
}

}  // namespace

void RegistrarComandosImportacion(TLineaComandos& linea) {
  // The SCADA files are the command's arguments; CLI11 keeps them here until the action runs.
  auto archivos = std::make_shared<std::vector<std::string>>();
  TComandoLinea& scada =
      linea
          .Comando(
              "importar-scada", "series de 10 minutos de la central desde CSV de SCADA",
              "modelado_ro importar-scada ARCHIVO... (--central NID | --salida ARCHIVO.sas)\n"
              "                                [opciones]",
              "Lee archivos CSV de SCADA (uno por molino, o una tabla con columna de molino) y "
              "escribe\nla serie de 10 minutos de la central (c<NID>_series10min.sas). Las "
              "columnas se buscan por\nsus nombres habituales; cada opción de columna admite "
              "un nombre o un número (- si no hay).\nEl resumen va a la salida de errores.\n")
          .Entero("--central", "NID", "la central (la serie va a su carpeta)")
          .Texto("--salida", "ARCHIVO", "la serie a escribir, en lugar de la de la central")
          .Grupo("Columnas")
          .Texto("--fecha", "COL", "fecha y hora")
          .Texto("--hora", "COL", "hora del día, si va en otra columna que la fecha")
          .Texto("--secuencia", "COL", "número de fila, en archivos sin fecha")
          .Texto("--molino", "COL", "molino, en una tabla de varios")
          .Texto("--vel", "COL", "velocidad del viento (m/s)")
          .Texto("--dir", "COL", "dirección del viento (grados)")
          .Texto("--potencia", "COL", "potencia activa")
          .Texto("--temp", "COL", "temperatura (°C)")
          .Texto("--presion", "COL", "presión (hPa)")
          .Texto("--humedad", "COL", "humedad relativa (%)")
          .Texto("--densidad", "COL", "densidad del aire (kg/m³), sin temperatura")
          .Texto("--consigna", "COL",
                 "consigna de potencia, en la unidad de su nombre o en la de la potencia")
          .Texto("--disponibilidad", "COL", "disponibilidad")
          .Texto("--estado", "COL", "código de estado de cada molino")
          .Texto("--columnas", "ARCHIVO", "las columnas en un archivo, 'clave = columna' por línea")
          .Grupo("Lectura")
          .Texto("--formato-fecha", "ORDEN", "auto, iso, dmy o mdy (auto)")
          .Texto("--zona-horaria", "ZONA",
                 "zona de la hora local de las fechas, p. ej. Europe/Madrid (UTC)")
          .EnteroPositivo("--fila-cabecera", "N",
                          "línea de la cabecera (la primera con fechas debajo)")
          .Texto("--patron-molino", "EXPR",
                 "en una tabla ancha, la parte de cada columna que nombra al molino, p. ej. "
                 "'^(WTG\\d+)_' (detectada)")
          .Texto("--estado-disponible", "CÓDIGOS", "estados de un molino en marcha, p. ej. 0,Run")
          .Texto("--estado-restringido", "CÓDIGOS",
                 "estados de un molino limitado por la red, p. ej. 8,Curtailed")
          .Interruptor("--admitir-huecos", "escribe una serie de más de la mitad de huecos")
          .Interruptor("--vista-previa",
                       "muestra cómo se lee cada columna y los primeros pasos; no escribe nada")
          .Real("--desfase-horario", "HORAS", "horas sumadas a cada fecha (0)")
          .Fecha("--inicio", "FECHA", "primera fila de un archivo sin fechas")
          .Real("--paso", "MIN", "minutos entre filas de un archivo sin fechas (10)")
          .Texto("--unidad-potencia", "UNIDAD", "W, kW, MW o % (por el nombre de la columna)")
          .Real("--potencia-nominal", "MW", "potencia nominal de un molino")
          .Real("--potencia-autorizada", "MW",
                "consigna que significa 'sin consigna' (la del modelo de la central)")
          .Texto("--mastil", "ARCHIVO", "viento y tiempo de un mástil meteorológico")
          .Texto("--viento", "MOLINO",
                 "sin mástil, el molino cuyo viento se usa (el primero que lo mide)")
          .Real("--arranque", "M/S", "velocidad bajo la que un molino parado está disponible (3.5)")
          .Texto("--delimitador", "C", "separador de campos (detectado)")
          .Texto("--decimal", "C", "separador decimal (detectado)")
          .Texto("--miles", "C", "separador de miles (detectado)");
  // The lambda captures the shared pointer by value and reads the files only when the action runs,
  // after parsing has filled the vector.
  scada.Accion([archivos](const TComandoLinea& l, TContextoLinea& c) {
    return ImportarScadaLinea(l, c, *archivos);
  });
  // The positional "archivos" option is added on the CLI11 subcommand, looked up by its name.
  linea.App()
      .get_subcommand("importar-scada")
      ->add_option("archivos", *archivos, "archivos CSV de SCADA")
      ->type_name("ARCHIVO");

  // Registers importar-parque with its layout, curve, farm and column options. All of them are
  // read by ImportarParqueLinea.
  linea
      .Comando("importar-parque", "un parque desde su disposición y su curva",
               "modelado_ro importar-parque --disposicion ARCHIVO [--curva ARCHIVO]\n"
               "                                 (--central NID [--base-datos] | --pmt ARCHIVO) "
               "[opciones]",
               "Lee la disposición de los molinos (CSV con x/y UTM o latitud/longitud, o YAML "
               "windIO) y la\ncurva de potencia (CSV o YAML windIO) y escribe el modelo teórico "
               "(c<NID>_parque_mt.pmt o\n--pmt) y, con --base-datos, las filas de centrales, "
               "curvas_aerogen y molinos.\n")
      .Entero("--central", "NID", "la central")
      .Texto("--nombre", "TEXTO", "nombre del parque")
      .Texto("--disposicion", "ARCHIVO", "los molinos: CSV o YAML windIO")
      .Texto("--curva", "ARCHIVO", "la curva de potencia: CSV o YAML windIO")
      .Texto("--pmt", "ARCHIVO", "el modelo a escribir, en lugar del de la central")
      .Interruptor("--base-datos", "guarda el parque en la base de datos por la pasarela")
      .Grupo("Parque")
      .Texto("--huso", "HUSO", "huso UTM de x/y, p. ej. 32N")
      .Texto("--mastil", "X,Y", "posición del mástil (LAT,LON con grados); si no, el primer molino")
      .Real("--cota", "M", "cota del mástil (0)")
      .Real("--diametro", "M", "diámetro del rotor")
      .Texto("--modelo", "NOMBRE", "fila de una tabla de curvas por tipo de molino")
      .Texto("--unidad-potencia", "UNIDAD", "W, kW o MW de la curva (por su columna o magnitud)")
      .Real("--potencia-autorizada", "MW", "(la suma de las nominales)")
      .Real("--potencia-nominal", "MW", "(la suma de las nominales)")
      .Grupo("Columnas")
      .Texto("--col-nombre", "COL", "nombre del molino")
      .Texto("--x", "COL", "este UTM")
      .Texto("--y", "COL", "norte UTM")
      .Texto("--lat", "COL", "latitud")
      .Texto("--lon", "COL", "longitud")
      .Texto("--curva-vel", "COL", "velocidad de la curva")
      .Texto("--curva-pot", "COL", "potencia de la curva")
      .Texto("--delimitador", "C", "separador de campos (detectado)")
      .Texto("--decimal", "C", "separador decimal (detectado)")
      .Accion(ImportarParqueLinea);
}
