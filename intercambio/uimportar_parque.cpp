/*
 * Reads a wind farm's turbine positions from a windIO YAML or CSV file, in UTM metres or in
 * latitude and longitude, and a power curve from windIO YAML or CSV in W, kW or MW. It checks
 * both, converts degrees to UTM with PROJ, and fills a TParqueImportado with turbines, mast,
 * curve, rotor diameter and rated powers, noting each guess in `supuestos`. LeerParque runs the
 * steps in order: layout, mast, curve, diameter and spacing check, then powers. LimpiarCurva turns
 * every curve into a monotone curve in MW and tests it against TCurvaAerogen before anything is
 * written. ModeloTeoricoDe and GuardarParqueEnDB then take the finished farm, one to the
 * theoretical model and the other to the database.
 */
#include "uimportar_parque.h"

#include <proj.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

#include "errores.h"
#include "formatos.h"
#include "matreal.h"
#include "numtext.h"
#include "uparques_modeloteorico.h"
#include "urosx.h"

namespace {

// Header names, file extensions and the name patterns below are all compared through this one key,
// so both sides of a comparison are normalised the same way.
std::string Clave(std::string_view s) { return NombreComparable(s); }

bool Contiene(const std::string& s, std::string_view p) { return s.find(p) != std::string::npos; }

// The first column whose lower-case name equals one of `exactos` or contains one of `partes`.
int Buscar(const TLectorCSV& l, const std::string& dada,
           std::initializer_list<std::string_view> exactos,
           std::initializer_list<std::string_view> partes,
           std::initializer_list<std::string_view> fuera = {}) {
  // A name given as an option ends the search: "-" means the column is meant to be absent (-1),
  // and any other name is looked up as written, with no guessing.
  if (!dada.empty()) return dada == "-" ? -1 : l.Columna(dada);
  // Two passes so that an exact name anywhere in the header beats a partial match in an earlier
  // column; for speed, a header "wind_dir,v" gives column 1 through the exact "v" on pass 0,
  // before pass 1 could take "wind_dir" through "wind".
  for (int pasada = 0; pasada < 2; ++pasada) {
    for (int c = 0; c < l.NColumnas(); ++c) {
      const std::string k = Clave(l.Cabecera()[static_cast<std::size_t>(c)]);
      // "X (m)" is an exact "x" once its unit is set aside.
      const std::string base = k.substr(0, k.find_first_of("(["));
      // Exclusions apply on both passes: a power column named "power_coef" contains "power" but is
      // skipped because it also contains "coef".
      bool excluida = false;
      for (const std::string_view f : fuera) excluida = excluida || Contiene(k, f);
      if (excluida) continue;
      for (const std::string_view e : pasada == 0 ? exactos : partes) {
        // On the exact pass a column also matches through its base, the key up to the first "(" or
        // "[".
        if (pasada == 0 ? k == e || base == e : Contiene(k, e)) return c;
      }
    }
  }
  // -1 when nothing matched; callers treat any negative index as a missing column.
  return -1;
}

// Unit of a power column from its name; Auto when the name does not say.
TUnidadPotencia UnidadDeNombre(const std::string& nombre) {
  // "%" is tested first, then "kw" before "mw"; plain W needs "(w)", "[w]" or a "_w" ending
  // because a bare "w" occurs in "power", "kw" and "mw". "power_kw" gives kW, "power (w)" gives W,
  // "power" gives Auto.
  const std::string n = Clave(nombre);
  if (Contiene(n, "%")) return TUnidadPotencia::Porcentaje;
  if (Contiene(n, "kw")) return TUnidadPotencia::kW;
  if (Contiene(n, "mw")) return TUnidadPotencia::MW;
  if (Contiene(n, "(w)") || Contiene(n, "[w]") || n.ends_with("_w")) return TUnidadPotencia::W;
  return TUnidadPotencia::Auto;
}

// MW and anything else, including Auto and Porcentaje, give 1; so a rated-power column with no
// unit in its name is read as MW.
NReal FactorMW(TUnidadPotencia u) {
  switch (u) {
    case TUnidadPotencia::W:
      return 1e-6;
    case TUnidadPotencia::kW:
      return 1e-3;
    default:
      return 1;
  }
}

// The unit of a curve whose name gives none, from its largest power: no turbine is rated below
// 50 kW or above 50 MW.
TUnidadPotencia UnidadPorMagnitud(NReal maximo) {
  // Example: a largest value of 3000 gives kW (3 MW), 3e6 gives W, 3 gives MW.
  if (maximo > 50000) return TUnidadPotencia::W;
  if (maximo > 50) return TUnidadPotencia::kW;
  return TUnidadPotencia::MW;
}

// Used only in assumption messages; Auto and Porcentaje both print "%", and LeerCurvaCSV calls it
// only after refusing % and resolving Auto.
const char* NombreUnidad(TUnidadPotencia u) {
  switch (u) {
    case TUnidadPotencia::W:
      return "W";
    case TUnidadPotencia::kW:
      return "kW";
    case TUnidadPotencia::MW:
      return "MW";
    default:
      return "%";
  }
}

// "32N" → 32 and 'N'; "32" → 32 and 'N'.
bool LeerHuso(const std::string& texto, std::int32_t& huso, char& zona) {
  // The text is trimmed and a trailing letter is taken, upper-cased, as the zone; the rest must be
  // a whole number from 1 to 60. "30s" gives 30 and 'S'; "61N" and "N" fail.
  std::string s(Recortar(texto));
  zona = 'N';
  if (!s.empty() && std::isalpha(static_cast<unsigned char>(s.back()))) {
    zona = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
    s.pop_back();
  }
  return TextoAEnteroOk(s, huso) && huso >= 1 && huso <= 60;
}

// Latitude band letter of the UTM grid.
char BandaLatitud(NReal lat) {
  static const char bandas[] = "CDEFGHJKLMNPQRSTUVWX";
  const int k = std::clamp(static_cast<int>(std::floor((lat + 80) / 8)), 0, 19);
  return bandas[k];
}

// Why a coordinate in metres cannot be UTM (no easting or northing is negative or reaches
// 10 000 km), or nothing when it can be one.
const char* MotivoFueraDeUTM(NReal x) {
  // Written as a negated range so that NaN is refused too; the message ends ready for the
  // offending value to be appended.
  if (!(x >= 0 && x <= 1e7)) {
    return "coordenada UTM fuera de 0 a 10000000 m (¿grados? --lat y --lon para grados): ";
  }
  return nullptr;
}

bool LeerPar(const std::string& texto, NReal& a, NReal& b) {
  // Splits at the first comma or semicolon, so "40.1,-3.5" and "40.1;-3.5" both read; on any
  // failure a and b are left as they were.
  const std::size_t p = texto.find_first_of(",;");
  if (p == std::string::npos) return false;
  const auto x = LeerReal(std::string_view(texto).substr(0, p));
  const auto y = LeerReal(std::string_view(texto).substr(p + 1));
  if (!x || !y) return false;
  a = *x;
  b = *y;
  return true;
}

// ---------------------------------------------------------------------------------------------
// windIO (YAML)

[[noreturn]] void ErrorYaml(const std::string& archivo, const YAML::Mark& m,
                            const std::string& motivo) {
  // yaml-cpp marks count from zero and are shown from one; a null mark gives only the file and the
  // reason.
  if (m.is_null()) throw Excepcion(archivo + ": " + motivo);
  throw Excepcion(archivo + ", línea " + IntATexto(m.line + 1) + ", columna " +
                  IntATexto(m.column + 1) + ": " + motivo);
}

YAML::Node CargarYaml(const std::string& archivo) {
  // A folder is refused before parsing; an unopenable file becomes an I/O error and a parse error
  // keeps its line and column. ErrorYaml never returns, so no path falls off the end.
  ComprobarQueNoEsCarpeta(archivo);
  try {
    return YAML::LoadFile(archivo);
  } catch (const YAML::BadFile&) {
    throw ExcepcionES("No puedo abrir el archivo: " + archivo);
  } catch (const YAML::Exception& e) {
    ErrorYaml(archivo, e.mark, e.msg);
  }
}

// A node that may be "!include other.yaml", relative to the including file.
YAML::Node Resolver(const YAML::Node& n, std::string& archivo) {
  // Only a scalar tagged !include is followed, and its path is taken relative to the folder of the
  // file being read.
  if (n.IsScalar() && n.Tag() == "!include") {
    const std::string incluido =
        (std::filesystem::path(archivo).parent_path() / n.Scalar()).string();
    // Only a plain file: a device or a folder would hang or puzzle the parser.
    std::error_code e;
    // The error_code overload makes a missing or unreadable path yield false instead of throwing,
    // so it gets this message.
    if (!std::filesystem::is_regular_file(incluido, e)) {
      ErrorYaml(archivo, n.Mark(), "no puedo incluir «" + n.Scalar() + "»: no es un archivo");
    }
    // Only from the including file's folder or below, links resolved: a farm file must not make
    // the import read whatever the process can read.
    const auto carpeta =
        std::filesystem::weakly_canonical(std::filesystem::absolute(archivo, e).parent_path(), e);
    const auto real = std::filesystem::weakly_canonical(incluido, e);
    // weakly_canonical resolves links for the parts that exist; a path on another root gives an
    // empty relative path and one outside starts with "..", and both are refused, as is any error
    // from the calls above.
    const auto relativa = real.lexically_relative(carpeta);
    if (e || relativa.empty() || *relativa.begin() == "..") {
      ErrorYaml(
          archivo, n.Mark(),
          "no puedo incluir «" + n.Scalar() + "»: está fuera de la carpeta " + carpeta.string());
    }
    // archivo is updated through the reference so later error messages name the included file.
    archivo = incluido;
    return CargarYaml(archivo);
  }
  return n;
}

YAML::Node Hijo(const YAML::Node& n, const std::string& clave, const std::string& archivo) {
  // Refuses a non-map as well as a missing key, and points at the parent node's position.
  if (!n.IsMap() || !n[clave]) ErrorYaml(archivo, n.Mark(), "falta «" + clave + "»");
  return n[clave];
}

NReal RealYaml(const YAML::Node& n, const std::string& archivo) {
  if (!n.IsScalar()) ErrorYaml(archivo, n.Mark(), "se esperaba un número");
  const auto x = LeerReal(n.Scalar());
  // The bad text is cut to 40 characters so a long value cannot flood the message.
  if (!x) ErrorYaml(archivo, n.Mark(), "no es un número: «" + n.Scalar().substr(0, 40) + "»");
  return *x;
}

std::vector<NReal> ListaYaml(const YAML::Node& n, const std::string& archivo) {
  if (!n.IsSequence()) ErrorYaml(archivo, n.Mark(), "se esperaba una lista de números");
  std::vector<NReal> r;
  // Each element goes through RealYaml, so an error points at the element itself rather than the
  // list.
  for (const YAML::Node& e : n) r.push_back(RealYaml(e, archivo));
  return r;
}

// A windIO turbine: diameter and power curve (SI units: W).
TCurvaImportada TurbinaWindIO(const YAML::Node& t, const std::string& archivo,
                              std::vector<std::string>& supuestos) {
  if (!t.IsMap()) ErrorYaml(archivo, t.Mark(), "la turbina debe ser un mapa");
  const NReal d = RealYaml(Hijo(t, "rotor_diameter", archivo), archivo);
  if (!(d > 0)) ErrorYaml(archivo, t["rotor_diameter"].Mark(), "diámetro de rotor no positivo");
  const YAML::Node perf = Hijo(t, "performance", archivo);
  YAML::Node curva = perf["power_curve"];
  if (!curva) ErrorYaml(archivo, perf.Mark(), "falta «power_curve» (la curva de potencia)");
  const YAML::Node nv = Hijo(curva, "power_wind_speeds", archivo);
  const YAML::Node np = Hijo(curva, "power_values", archivo);
  const std::vector<NReal> v = ListaYaml(nv, archivo);
  std::vector<NReal> p = ListaYaml(np, archivo);
  if (v.size() != p.size()) {
    ErrorYaml(archivo, np.Mark(),
              IntATexto(static_cast<std::int64_t>(v.size())) + " velocidades y " +
                  IntATexto(static_cast<std::int64_t>(p.size())) + " potencias");
  }
  // windIO powers are in W; the factor 1e-6 gives MW, the unit LimpiarCurva checks against.
  for (NReal& x : p) x *= 1e-6;
  std::vector<std::int64_t> lineas;
  // Each point's source line comes from its speed node, so LimpiarCurva can name the line of a bad
  // point.
  for (std::size_t k = 0; k < v.size(); ++k) lineas.push_back(nv[k].Mark().line + 1);
  TCurvaImportada c = LimpiarCurva(archivo, v, p, lineas, supuestos);
  c.diametro = d;
  // The turbine's own name when it is a scalar, else the stem of the file it was read from.
  c.modelo = t["name"] && t["name"].IsScalar() ? t["name"].Scalar()
                                               : std::filesystem::path(archivo).stem().string();
  return c;
}

// ---------------------------------------------------------------------------------------------
// PROJ

struct TContextoProj {
  // The context is created with the object and destroyed with it; copying is deleted so it is
  // destroyed once.
  PJ_CONTEXT* ctx = proj_context_create();
  ~TContextoProj() { proj_context_destroy(ctx); }
  TContextoProj() = default;
  TContextoProj(const TContextoProj&) = delete;
  TContextoProj& operator=(const TContextoProj&) = delete;
};

struct TTransformacion {
  // Owns one PJ; null means there is nothing to destroy.
  PJ* pj = nullptr;
  ~TTransformacion() {
    if (pj != nullptr) proj_destroy(pj);
  }
  TTransformacion() = default;
  TTransformacion(const TTransformacion&) = delete;
  TTransformacion& operator=(const TTransformacion&) = delete;
};

// ---------------------------------------------------------------------------------------------
// CSV layout and curve

struct TLeido {
  bool grados = false;
  std::vector<std::string> nombres;
  // Whether a and b hold metres or degrees is set by grados.
  std::vector<NReal> a, b;  // x, y or lat, lon
  // Filled from the first row that has a readable value in the column, if such a column exists.
  std::optional<NReal> diametro, nominal_kw;
};

TLeido LeerDisposicionCSV(const TOpcionesParque& o, std::vector<std::string>& supuestos) {
  TLectorCSV l(o.disposicion, o.csv);
  TLeido r;
  // Names containing "farm", "parque", "type" or "model" are skipped so that columns such as
  // "farm_name" or "turbine_model" are not taken as turbine names.
  const int cn =
      Buscar(l, o.col_nombre, {"name", "nombre", "turbine", "molino", "id", "title"},
             {"alternativetitle", "name", "nombre", "turbine", "molino", "index", "id", "title"},
             {"farm", "parque", "type", "model"});
  int cx = Buscar(l, o.col_x, {"x", "x_m", "xe", "este", "easting", "utm_x"},
                  {"easting", "utm_x", "este"});
  int cy = Buscar(l, o.col_y, {"y", "y_m", "yn", "norte", "northing", "utm_y"},
                  {"northing", "utm_y", "norte"});
  const int clat = Buscar(l, o.col_lat, {"lat", "latitude", "latitud"}, {"latitud"});
  const int clon =
      Buscar(l, o.col_lon, {"lon", "long", "lng", "longitude", "longitud"}, {"longitud"});
  // The diameter and rated-power columns have no option and are always guessed from the header.
  const int cd = Buscar(l, "", {"d", "diameter", "diametro"},
                        {"rotordiameter", "diameter", "diámetro", "diametro"});
  const int cp = Buscar(l, "", {}, {"ratedpower", "rated_kw", "potencianominal", "rated"});
  // Latitude and longitude are used only when x or y is missing; then a holds latitude and b
  // longitude.
  if (cx < 0 || cy < 0) {
    if (clat < 0 || clon < 0) {
      l.Error(l.LineaCabecera(), -1,
              "no encuentro columnas x/y ni latitud/longitud: indique --x y --y, o --lat y --lon");
    }
    r.grados = true;
    cx = clat;
    cy = clon;
  }
  // Records which columns were taken, so a wrong guess shows in the report.
  supuestos.push_back(o.disposicion + ": columnas " +
                      (cn >= 0 ? "nombre=" + l.NombreColumna(cn) + " " : "") +
                      (r.grados ? "latitud=" : "x=") + l.NombreColumna(cx) +
                      (r.grados ? " longitud=" : " y=") + l.NombreColumna(cy));
  TFilaCSV f;
  while (l.Siguiente(f)) {
    const auto a = l.Real(f, cx);
    const auto b = l.Real(f, cy);
    if (!a) l.Error(f.linea, cx, "falta la coordenada");
    if (!b) l.Error(f.linea, cy, "falta la coordenada");
    // Latitudes beyond 84 degrees either way and longitudes beyond 180 are refused; metres go
    // through the UTM range test instead.
    if (r.grados && std::fabs(*a) > 84)
      l.Error(f.linea, cx, "latitud fuera de la cuadrícula UTM: " + RealAGeneral(*a));
    if (r.grados && std::fabs(*b) > 180)
      l.Error(f.linea, cy, "longitud imposible: " + RealAGeneral(*b));
    if (!r.grados) {
      if (const char* m = MotivoFueraDeUTM(*a)) l.Error(f.linea, cx, m + RealAGeneral(*a));
      if (const char* m = MotivoFueraDeUTM(*b)) l.Error(f.linea, cy, m + RealAGeneral(*b));
    }
    r.a.push_back(*a);
    r.b.push_back(*b);
    // The name is trimmed and made UTF-8; an empty one, or a file with no name column, gets its
    // 1-based position, so the third turbine is "3".
    std::string nombre = cn >= 0 ? TextoUTF8(Recortar(l.Campo(f, cn))) : std::string();
    if (nombre.empty()) nombre = IntATexto(static_cast<std::int64_t>(r.a.size()));
    r.nombres.push_back(std::move(nombre));
    // Only the first row with a readable diameter counts; later rows are not read for it.
    if (cd >= 0 && !r.diametro) {
      if (const auto d = l.Real(f, cd)) r.diametro = *d;
    }
    if (cp >= 0 && !r.nominal_kw) {
      // Stored in kW: "rated_kw" 3000 gives 3000 × 1e-3 × 1000 = 3000; a column named "rated" with
      // 3 is taken as MW and also gives 3000.
      if (const auto p = l.Real(f, cp)) {
        r.nominal_kw =
            *p * FactorMW(UnidadDeNombre(l.Cabecera()[static_cast<std::size_t>(cp)])) * 1000;
      }
    }
  }
  // The error points at the first line after the header.
  if (r.a.empty()) l.Error(l.LineaCabecera() + 1, -1, "no hay molinos");
  // Every pair is compared on exact coordinates, and the earlier turbine of a clash is named
  // first.
  for (std::size_t i = 0; i < r.nombres.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (r.a[i] == r.a[j] && r.b[i] == r.b[j]) {
        throw Excepcion(o.disposicion + ": los molinos «" + r.nombres[j] + "» y «" + r.nombres[i] +
                        "» están en el mismo sitio");
      }
    }
  }
  return r;
}

TCurvaImportada LeerCurvaCSV(const TOpcionesParque& o, std::vector<std::string>& supuestos) {
  TLectorCSV l(o.curva, o.csv);
  std::vector<NReal> v, p;
  std::vector<std::int64_t> lineas;
  TUnidadPotencia u = o.unidad;
  TFilaCSV f;
  // A table with one turbine type per row: every column name after the first is a speed.
  bool ancha = l.NColumnas() > 3;
  for (int c = 1; c < l.NColumnas() && ancha; ++c)
    ancha = LeerReal(l.Cabecera()[static_cast<std::size_t>(c)]).has_value();
  std::string modelo = std::filesystem::path(o.curva).stem().string();
  if (ancha) {
    if (o.modelo.empty())
      l.Error(l.LineaCabecera(), -1,
              "tabla de curvas por tipo de molino: indique --modelo (el nombre de su fila)");
    bool hallada = false;
    // Stops at the first row whose trimmed first field equals the trimmed --modelo.
    while (!hallada && l.Siguiente(f)) {
      if (Recortar(l.Campo(f, 0)) != Recortar(o.modelo)) continue;
      hallada = true;
      // Also bounded by the row's own fields so a short row ends early; empty cells are skipped,
      // so the curve keeps only the speeds the row fills. Each header speed is known to parse from
      // the test above.
      for (int c = 1; c < l.NColumnas() && static_cast<std::size_t>(c) < f.campos.size(); ++c) {
        const auto x = l.Real(f, c);
        if (!x) continue;
        v.push_back(*LeerReal(l.Cabecera()[static_cast<std::size_t>(c)]));
        p.push_back(*x);
        lineas.push_back(f.linea);
      }
    }
    if (!hallada) l.Error(l.LineaCabecera(), 0, "no hay fila «" + o.modelo + "»");
    modelo = o.modelo;
  } else {
    const int cv = Buscar(l, o.col_vel, {"v", "ws", "speed", "vel", "velocidad", "wind_speed_ms"},
                          {"speed", "velocidad", "wind"});
    // Columns naming a coefficient (Cp, Ct) are excluded so they are not taken as power.
    const int cp = Buscar(l, o.col_pot, {"p", "power", "potencia", "kw", "mw", "power_kw"},
                          {"power", "potencia"}, {"coef", "cp", "ct"});
    if (cv < 0)
      l.Error(l.LineaCabecera(), -1, "no encuentro la columna de velocidad: indique --curva-vel");
    if (cp < 0)
      l.Error(l.LineaCabecera(), -1, "no encuentro la columna de potencia: indique --curva-pot");
    // A unit given as an option beats the header; a wide table keeps the option's unit, and Auto
    // left here is settled by magnitude below.
    if (u == TUnidadPotencia::Auto) u = UnidadDeNombre(l.Cabecera()[static_cast<std::size_t>(cp)]);
    while (l.Siguiente(f)) {
      const auto x = l.Real(f, cv);
      const auto y = l.Real(f, cp);
      if (!x) l.Error(f.linea, cv, "falta la velocidad");
      if (!y) l.Error(f.linea, cp, "falta la potencia");
      // Speeds outside 0 to 100 m/s are refused.
      if (*x < 0 || *x > 100) l.Error(f.linea, cv, "velocidad imposible: " + RealAGeneral(*x));
      v.push_back(*x);
      p.push_back(*y);
      lineas.push_back(f.linea);
    }
  }
  if (v.empty()) l.Error(l.LineaCabecera() + 1, -1, "la curva no tiene puntos");
  // A percent curve has no absolute scale, so it is refused rather than guessed.
  if (u == TUnidadPotencia::Porcentaje)
    l.Error(l.LineaCabecera(), -1, "una curva en % no dice la potencia: dela en W, kW o MW");
  if (u == TUnidadPotencia::Auto) {
    u = UnidadPorMagnitud(*std::max_element(p.begin(), p.end()));
    supuestos.push_back(o.curva + ": potencia en " + NombreUnidad(u) + " (por su magnitud)");
  } else {
    supuestos.push_back(o.curva + ": potencia en " + NombreUnidad(u));
  }
  // Converted to MW before LimpiarCurva, whose 50 MW limit assumes MW.
  for (NReal& x : p) x *= FactorMW(u);
  TCurvaImportada c = LimpiarCurva(o.curva, v, p, lineas, supuestos);
  c.modelo = modelo;
  return c;
}

// Rotors closer than half a diameter would strike each other: such a layout was written in other
// units than metres (degrees under x/y names, or kilometres), and taken as metres it would give a
// farm a few centimetres wide.
void ComprobarSeparacion(const std::string& archivo, const std::vector<TMolinoImportado>& m,
                         NReal diametro) {
  // Every pair is compared; the message rounds the distance to millimetres.
  for (std::size_t i = 0; i < m.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const NReal d = std::hypot(m[i].xe - m[j].xe, m[i].yn - m[j].yn);
      if (d < diametro / 2) {
        throw Excepcion(archivo + ": los molinos «" + m[j].nombre + "» y «" + m[i].nombre +
                        "» están a " + RealAGeneral(std::round(d * 1000) / 1000) +
                        " m, menos de medio diámetro de rotor (" + RealAGeneral(diametro / 2) +
                        " m): ¿coordenadas en grados o en km? (--lat y --lon para grados)");
      }
    }
  }
}

// Quotes text as an SQL literal by doubling each single quote: l'Alba becomes 'l''Alba'.
std::string Comillas(const std::string& s) {
  std::string r = "'";
  for (const char c : s) {
    r += c;
    if (c == '\'') r += '\'';
  }
  return r + "'";
}

}  // namespace

// Turns raw speeds and powers in MW into a curve the model accepts, or refuses it with the source
// line of the point at fault.
TCurvaImportada LimpiarCurva(const std::string& origen, const std::vector<NReal>& v,
                             const std::vector<NReal>& p, const std::vector<std::int64_t>& lineas,
                             std::vector<std::string>& supuestos) {
  TCurvaImportada c;
  // Names the source line of point k when one was recorded; otherwise only the source.
  auto donde = [&](std::size_t k) {
    return origen + (k < lineas.size() ? ", línea " + IntATexto(lineas[k]) : std::string()) + ": ";
  };
  bool negativas = false;
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (!std::isfinite(v[k]) || !std::isfinite(p[k]))
      throw Excepcion(donde(k) + "valor no finito en la curva");
    // More than 50 MW for one turbine means the powers were in a smaller unit than the one
    // assumed.
    if (p[k] > 50)
      throw Excepcion(donde(k) + "potencia de " + RealAGeneral(p[k]) + " MW: ¿unidad equivocada?");
    // A repeated speed is a step, the cut-out of a manufacturer's curve, which the model takes as
    // it is; only a point written twice goes.
    if (!c.v.empty() && v[k] == c.v.back() && p[k] == c.p.back()) continue;
    // A speed below the last kept one is refused; equal speeds pass as a step.
    if (!c.v.empty() && v[k] < c.v.back()) {
      throw Excepcion(donde(k) + "las velocidades deben crecer (" + RealAGeneral(v[k]) +
                      " después de " + RealAGeneral(c.v.back()) + ")");
    }
    c.v.push_back(v[k]);
    negativas = negativas || p[k] < 0;
    // Negative powers are kept as 0 and reported once in the assumptions, not once per point.
    c.p.push_back(std::max(0.0, p[k]));
  }
  if (negativas) supuestos.push_back(origen + ": potencias negativas de la curva tomadas como 0");
  // Fewer than two kept points, after duplicates are dropped, cannot make a curve.
  if (c.v.size() < 2)
    throw Excepcion(origen + ": la curva necesita al menos dos velocidades distintas");
  // A curve whose powers are all 0 is refused.
  if (!(*std::max_element(c.p.begin(), c.p.end()) > 0))
    throw Excepcion(origen + ": la curva no tiene potencia");
  // The model fits a logistic line to the rising part when it builds the curve; a curve it cannot
  // fit is refused here with the reason, before anything is written.
  try {
    // The curve is built once only to see whether the model accepts it; the 80 m diameter plays no
    // part in the result.
    const TCurvaAerogen prueba(1, origen, 80, TVectR(c.v), TVectR(c.p));
  } catch (const Excepcion& e) {
    // The fit failure is told apart from other failures by the text of the model's message; any
    // other failure is passed on with that text.
    if (std::string(e.what()).find("AproximacionLineal") == std::string::npos) {
      throw Excepcion(origen + ": el modelo no acepta la curva: " + e.what());
    }
    // The fit window, as the model takes it: from 1.1 m/s past the start (the first power of 1 %
    // of the maximum) to 90 % of the speed of the maximum.
    const NReal maximo = *std::max_element(c.p.begin(), c.p.end());
    // arranque is the first point with at least 1 % of the maximum and nominal the first point
    // within 1e-10 of it. Example: maximum 3 MW, first 0.05 at 4 m/s and 3 first at 12 m/s give a
    // window from 5.1 to 10.8 m/s.
    std::size_t arranque = 0, nominal = 0;
    while (arranque + 1 < c.p.size() && !(c.p[arranque] >= 0.01 * maximo)) ++arranque;
    while (nominal + 1 < c.p.size() && !(std::fabs(c.p[nominal] - maximo) <= 1e-10)) ++nominal;
    const NReal desde = c.v[arranque] + 1.1;
    const NReal hasta = 0.9 * c.v[nominal];
    throw Excepcion(
        origen + ": el modelo no acepta la curva: ajusta su curva S con las velocidades de " +
        RealAGeneral(desde) + " m/s (arranque " + RealAGeneral(c.v[arranque]) + " m/s + 1.1) a " +
        RealAGeneral(hasta) + " m/s (90 % de la velocidad de potencia máxima, " +
        RealAGeneral(c.v[nominal]) +
        " m/s) sin incluirla, y la curva tiene ahí una sola velocidad: añada puntos en ese "
        "tramo");
  }
  return c;
}

void LatLonAUTM(NReal lat, NReal lon, std::int32_t huso, bool norte, NReal& xe, NReal& yn) {
  const TContextoProj ctx;
  // WGS 84 UTM codes are 32600 plus the zone in the north and 32700 plus the zone in the south:
  // zone 30 north gives EPSG:32630.
  const std::string destino = "EPSG:" + IntATexto((norte ? 32600 : 32700) + huso);
  TTransformacion t;
  t.pj = proj_create_crs_to_crs(ctx.ctx, "EPSG:4326", destino.c_str(), nullptr);
  if (t.pj == nullptr) throw Excepcion("PROJ no puede pasar de WGS 84 a " + destino);
  // Normalised so that coordinates go in as longitude, latitude, the order proj_coord is given
  // below.
  PJ* normal = proj_normalize_for_visualization(ctx.ctx, t.pj);
  if (normal == nullptr) throw Excepcion("PROJ no puede pasar de WGS 84 a " + destino);
  // The normalised transformation replaces the first one, which is destroyed here; if normalising
  // fails, t still owns the first and destroys it.
  proj_destroy(t.pj);
  t.pj = normal;
  const PJ_COORD r = proj_trans(t.pj, PJ_FWD, proj_coord(lon, lat, 0, 0));
  // Points PROJ cannot convert come back as non-finite values and are refused.
  if (!std::isfinite(r.xy.x) || !std::isfinite(r.xy.y)) {
    throw Excepcion("PROJ no puede convertir " + RealAGeneral(lat) + ", " + RealAGeneral(lon));
  }
  xe = r.xy.x;
  yn = r.xy.y;
}

TParqueImportado LeerParque(const TOpcionesParque& o) {
  TParqueImportado r;
  r.central = o.central;
  if (o.disposicion.empty()) throw Excepcion("Falta la disposición de los molinos (--disposicion)");

  // The layout: windIO farm YAML or CSV.
  TLeido d;
  std::optional<TCurvaImportada> curva_yaml;
  // The extension is compared through the key, so ".YML" or ".Yaml" also counts as YAML.
  const std::string ext = Clave(std::filesystem::path(o.disposicion).extension().string());
  if (ext == ".yaml" || ext == ".yml") {
    std::string archivo = o.disposicion;
    try {
      const YAML::Node raiz = CargarYaml(archivo);
      if (!raiz.IsMap()) ErrorYaml(archivo, raiz.Mark(), "se esperaba un mapa con «wind_farm»");
      if (raiz["name"] && raiz["name"].IsScalar()) r.nombre = raiz["name"].Scalar();
      const YAML::Node granja = Hijo(raiz, "wind_farm", archivo);
      YAML::Node disp = Hijo(granja, "layouts", archivo);
      // A list of layouts gives its first; a map of named layouts gives its first entry, unless
      // the map itself has the coordinates.
      if (disp.IsSequence()) {
        if (disp.size() == 0) ErrorYaml(archivo, disp.Mark(), "no hay disposiciones");
        // reset, not assignment: assigning a node writes through to the document.
        disp.reset(disp[0]);
      } else if (disp.IsMap() && !disp["coordinates"] && disp.size() > 0) {
        disp.reset(disp.begin()->second);
      }
      const YAML::Node coord = Hijo(disp, "coordinates", archivo);
      d.a = ListaYaml(Hijo(coord, "x", archivo), archivo);
      d.b = ListaYaml(Hijo(coord, "y", archivo), archivo);
      // The values are read again node by node so an out-of-range error points at the element's
      // own line; windIO coordinates are taken as metres, so grados stays false.
      for (const char* eje : {"x", "y"}) {
        for (const YAML::Node& n : coord[eje]) {
          if (const char* m = MotivoFueraDeUTM(RealYaml(n, archivo))) {
            ErrorYaml(archivo, n.Mark(), m + n.Scalar());
          }
        }
      }
      // Refuses unequal lists and a layout with no turbines.
      if (d.a.size() != d.b.size() || d.a.empty()) {
        ErrorYaml(archivo, coord.Mark(),
                  IntATexto(static_cast<std::int64_t>(d.a.size())) + " x y " +
                      IntATexto(static_cast<std::int64_t>(d.b.size())) + " y");
      }
      // YAML turbines have no names, so they are numbered from 1 in list order.
      for (std::size_t k = 0; k < d.a.size(); ++k)
        d.nombres.push_back(IntATexto(static_cast<std::int64_t>(k + 1)));
      // Read only when no --curva is given; the turbine may be an !include, and archivo then names
      // the included file for later messages.
      YAML::Node turbina = granja["turbine"] ? granja["turbine"] : granja["turbines"];
      if (turbina && o.curva.empty()) {
        std::string archivo_t = archivo;
        const YAML::Node t = Resolver(turbina, archivo_t);
        archivo = archivo_t;
        curva_yaml = TurbinaWindIO(t, archivo, r.supuestos);
      }
    } catch (const YAML::Exception& e) {
      ErrorYaml(archivo, e.mark, e.msg);
    }
  } else {
    d = LeerDisposicionCSV(o, r.supuestos);
  }
  // --nombre wins, then the YAML name, then the layout file's stem.
  if (r.nombre.empty())
    r.nombre = o.nombre.empty() ? std::filesystem::path(o.disposicion).stem().string() : o.nombre;
  if (!o.nombre.empty()) r.nombre = o.nombre;

  // Coordinates to UTM.
  if (d.grados) {
    // The mean position of all turbines chooses the zone and hemisphere, so every turbine and the
    // mast share one UTM zone.
    NReal lat_media = 0, lon_media = 0;
    for (std::size_t k = 0; k < d.a.size(); ++k) {
      lat_media += d.a[k];
      lon_media += d.b[k];
    }
    lat_media /= static_cast<NReal>(d.a.size());
    lon_media /= static_cast<NReal>(d.a.size());
    if (!o.huso.empty()) {
      if (!LeerHuso(o.huso, r.huso, r.zona))
        throw Excepcion("Huso UTM no válido: «" + o.huso + "» (p. ej. 32N)");
    } else {
      // Zones are 6 degrees wide from 180 W: longitude -3.7 gives floor(176.3 / 6) + 1 = 30.
      r.huso = std::clamp(static_cast<std::int32_t>(std::floor((lon_media + 180) / 6)) + 1, 1, 60);
    }
    // The band letter always comes from the mean latitude, even when --huso gave a letter.
    r.zona = BandaLatitud(lat_media);
    const bool norte = lat_media >= 0;
    r.supuestos.push_back("latitud y longitud WGS 84 pasadas a UTM huso " + IntATexto(r.huso) +
                          (norte ? " norte" : " sur"));
    for (std::size_t k = 0; k < d.a.size(); ++k) {
      TMolinoImportado m;
      m.nombre = d.nombres[k];
      LatLonAUTM(d.a[k], d.b[k], r.huso, norte, m.xe, m.yn);
      r.molinos.push_back(std::move(m));
    }
    if (!o.mastil.empty()) {
      NReal lat = 0, lon = 0;
      if (!LeerPar(o.mastil, lat, lon))
        throw Excepcion("Posición del mástil no válida: «" + o.mastil + "» (lat,lon)");
      LatLonAUTM(lat, lon, r.huso, norte, r.mastil_xe, r.mastil_yn);
    }
  } else {
    // Metres say nothing of their zone, so it must be given.
    if (o.huso.empty())
      throw Excepcion(o.disposicion +
                      ": coordenadas x/y: indique su huso UTM con --huso (p. ej. 32N)");
    if (!LeerHuso(o.huso, r.huso, r.zona))
      throw Excepcion("Huso UTM no válido: «" + o.huso + "» (p. ej. 32N)");
    // No UTM easting reaches 1000 km, while northings do north of about 9°: x beyond it with y
    // within it is a layout with its columns the other way round, which would mirror the farm.
    const auto [ymin, ymax] = std::minmax_element(d.b.begin(), d.b.end());
    // Refused when every x is above 1000 km and every y lies between 0 and 1000 km.
    if (*std::min_element(d.a.begin(), d.a.end()) > 1e6 && *ymax < 1e6 && *ymin > 0) {
      throw Excepcion(o.disposicion + ": la x (" + RealAGeneral(d.a.front()) +
                      ") parece un norte y la y (" + RealAGeneral(d.b.front()) +
                      ") un este: ¿columnas intercambiadas? (indíquelas con --x y --y)");
    }
    // Names and coordinates are used as read, in the layout's order.
    for (std::size_t k = 0; k < d.a.size(); ++k)
      r.molinos.push_back({d.nombres[k], d.a[k], d.b[k]});
    if (!o.mastil.empty() && !LeerPar(o.mastil, r.mastil_xe, r.mastil_yn)) {
      throw Excepcion("Posición del mástil no válida: «" + o.mastil + "» (x,y)");
    }
  }
  // Without --mastil the first turbine stands in for the mast, and this is recorded.
  if (o.mastil.empty()) {
    r.mastil_xe = r.molinos.front().xe;
    r.mastil_yn = r.molinos.front().yn;
    r.supuestos.push_back("estación meteorológica en el molino " + r.molinos.front().nombre +
                          " (sin --mastil)");
  }
  r.mastil_cota = o.cota_mastil;
  if (!o.mastil.empty()) {
    // The farm's wind is measured there: a mast tens of kilometres from every turbine is a
    // position in other coordinates or in the other order.
    NReal cerca = std::numeric_limits<NReal>::infinity();
    for (const TMolinoImportado& m : r.molinos)
      cerca = std::min(cerca, std::hypot(m.xe - r.mastil_xe, m.yn - r.mastil_yn));
    // Written as a negated test so that a non-finite distance is refused too.
    if (!(cerca <= 50000)) {
      throw Excepcion("Posición del mástil no válida: el mástil («" + o.mastil + "») está a " +
                      RealAGeneral(std::round(cerca / 1000)) +
                      " km del molino más cercano (más de 50 km): ¿coordenadas en otro orden o en "
                      "otro sistema?");
    }
  }

  // The curve.
  if (!o.curva.empty()) {
    // --curva beats a turbine in the YAML layout; its extension chooses YAML or CSV.
    const std::string ext_c = Clave(std::filesystem::path(o.curva).extension().string());
    if (ext_c == ".yaml" || ext_c == ".yml") {
      const std::string& archivo = o.curva;
      try {
        r.curva = TurbinaWindIO(CargarYaml(archivo), archivo, r.supuestos);
      } catch (const YAML::Exception& e) {
        ErrorYaml(archivo, e.mark, e.msg);
      }
    } else {
      r.curva = LeerCurvaCSV(o, r.supuestos);
    }
  } else if (curva_yaml) {
    r.curva = *curva_yaml;
  } else {
    throw Excepcion("Falta la curva de potencia (--curva)");
  }
  // 0 means not given; negative, NaN or infinite values are refused.
  if (o.diametro != 0 && !(o.diametro > 0 && std::isfinite(o.diametro))) {
    throw Excepcion("Diámetro de rotor no válido (--diametro): " + RealAGeneral(o.diametro) +
                    " m; debe ser positivo");
  }
  // --diametro first, then the curve's own diameter (from windIO), then the layout's column, which
  // is recorded as an assumption.
  if (o.diametro > 0) {
    r.curva.diametro = o.diametro;
  } else if (r.curva.diametro <= 0 && d.diametro) {
    r.curva.diametro = *d.diametro;
    r.supuestos.push_back("diámetro de rotor " + RealAGeneral(*d.diametro) + " m, de " +
                          o.disposicion);
  }
  if (!(r.curva.diametro > 0)) throw Excepcion("Falta el diámetro del rotor (--diametro)");
  // Runs only once the diameter is known, since the allowed spacing is half of it.
  ComprobarSeparacion(o.disposicion, r.molinos, r.curva.diametro);

  // Per turbine: the layout's rated column in kW turned into MW, else the curve's maximum; 12
  // turbines of 3 MW give 36 MW.
  const NReal nominal_molino =
      d.nominal_kw ? *d.nominal_kw / 1000 : *std::max_element(r.curva.p.begin(), r.curva.p.end());
  const NReal suma = nominal_molino * static_cast<NReal>(r.molinos.size());
  r.potencia_nominal_mw = o.potencia_nominal_mw > 0 ? o.potencia_nominal_mw : suma;
  r.potencia_autorizada_mw =
      o.potencia_autorizada_mw > 0 ? o.potencia_autorizada_mw : r.potencia_nominal_mw;
  // Recorded whenever either power was derived rather than given.
  if (o.potencia_nominal_mw <= 0 || o.potencia_autorizada_mw <= 0) {
    r.supuestos.push_back(IntATexto(static_cast<std::int64_t>(r.molinos.size())) + " molinos de " +
                          RealAGeneral(nominal_molino) + " MW: potencia nominal " +
                          RealAGeneral(r.potencia_nominal_mw) + " MW, autorizada " +
                          RealAGeneral(r.potencia_autorizada_mw) + " MW");
  }
  return r;
}

std::unique_ptr<TParque_ModeloTeorico> ModeloTeoricoDe(const TParqueImportado& p) {
  std::vector<std::unique_ptr<TMolino>> molinos;
  std::int32_t nro = 1;
  // Each turbine gets its own copy of the curve, and turbines are numbered from 1 in layout order,
  // the same numbers GuardarParqueEnDB writes.
  for (const TMolinoImportado& m : p.molinos) {
    auto curva = std::make_unique<TCurvaAerogen>(1, p.curva.modelo, p.curva.diametro,
                                                 TVectR(p.curva.v), TVectR(p.curva.p));
    molinos.push_back(std::make_unique<TMolino>(nro, nro, 1, p.central, std::move(curva), 1.0,
                                                TPosicion(p.huso, p.zona, m.xe, m.yn)));
    ++nro;
  }
  auto modelo =
      TParque_ModeloTeorico::Crear(p.nombre, std::move(molinos), p.potencia_autorizada_mw);
  modelo->nid_central = p.central;
  modelo->meteo_utm_huso = p.huso;
  modelo->meteo_utm_zona = p.zona;
  modelo->meteo_utm_xe = p.mastil_xe;
  modelo->meteo_utm_yn = p.mastil_yn;
  modelo->meteo_cota = p.mastil_cota;
  modelo->potencia_nominal = p.potencia_nominal_mw;
  // Relative positions and derived values are computed last, once every field above is set.
  modelo->CalcularPosicionesRelativas();
  modelo->PrepararDerivados();
  return modelo;
}

void GuardarParqueEnDB(TDBrosxCon& conexion, const TParqueImportado& p) {
  const TFormatosNeutros neutros;
  if (p.central <= 0) throw Excepcion("Falta el número de la central (--central)");
  const std::string nid = IntATexto(p.central);
  // The default -1 is non-zero, so a failed query refuses the import just as an existing farm
  // does.
  if (conexion.QueryInt("SELECT count(*) FROM centrales WHERE nid = " + nid, -1) != 0) {
    throw Excepcion("La central " + nid + " ya está en la base de datos (o la consulta falló: " +
                    conexion.LastError() + ")");
  }
  // Numbers are written in file notation, taken from the neutral formats set up above.
  auto real = [](NReal x) { return RealANotacionArchivo(x); };
  // The identifiers first (they write nothing of the farm), then every row in one batch: the
  // database holds the whole farm or none of it.
  const std::string curva = IntATexto(conexion.NextNid("curvas_aerogen"));
  // One curve row is shared by all turbines; its id and one id per turbine are reserved before any
  // row is written.
  std::vector<std::string> ids;
  for (std::size_t k = 0; k < p.molinos.size(); ++k) {
    ids.push_back(IntATexto(conexion.NextNid("molinos")));
  }
  // The farm row and the curve row come first, ahead of the turbine rows that refer to both.
  std::vector<std::string> lote{
      "INSERT INTO centrales (nid, centralgeneradora, potencia_autorizada_mw, meteo_utm_zona, "
      "meteo_utm_huso, meteo_utm_xe, meteo_utm_yn, meteo_cota, factor_smec_scada) VALUES (" +
          nid + ", " + Comillas(p.nombre) + ", " + real(p.potencia_autorizada_mw) + ", " +
          Comillas(std::string(1, p.zona)) + ", " + IntATexto(p.huso) + ", " + real(p.mastil_xe) +
          ", " + real(p.mastil_yn) + ", " + real(p.mastil_cota) + ", 1)",
      "INSERT INTO curvas_aerogen (nid, modelo, diametro, curva_v, curva_P) VALUES (" + curva +
          ", " + Comillas(p.curva.modelo) + ", " + real(p.curva.diametro) + ", " +
          Comillas(TVectR(p.curva.v).a_texto_exacto()) + ", " +
          Comillas(TVectR(p.curva.p).a_texto_exacto()) + ")"};
  for (std::size_t k = 0; k < p.molinos.size(); ++k) {
    const TMolinoImportado& m = p.molinos[k];
    // nro counts from 1 in layout order, and etha is written as 1.
    lote.push_back(
        "INSERT INTO molinos (nid, nid_curvaaero, nidcentral, nro, etha, zona_utm, huso_utm, xe, "
        "yn) VALUES (" +
        ids[k] + ", " + curva + ", " + nid + ", " + IntATexto(static_cast<std::int64_t>(k + 1)) +
        ", 1, " + Comillas(std::string(1, p.zona)) + ", " + IntATexto(p.huso) + ", " + real(m.xe) +
        ", " + real(m.yn) + ")");
  }
  try {
    // The whole list goes in one call, so a failure leaves either no farm or the whole farm in the
    // database.
    conexion.EjecutarLote(lote);
  } catch (const Excepcion& e) {
    throw Excepcion("No puedo guardar el parque: " + std::string(e.what()) +
                    "\nLa base guarda el parque entero o nada de él: repita la importación (si "
                    "responde que la central ya está en la base, quedó entera)");
  }
}
