/*
 * Finds a SCADA table's columns and their units. Mapear first takes the columns the options name
 * and marks each one used. It then looks by name for the date, time of day, sequence, turbine, the
 * nine measured magnitudes and the status. Each search skips columns already taken, so the order
 * of the searches decides contested names. FactorPotencia, FactorDelNombre and ConversionDelNombre
 * turn a column's name or its row of units into a factor to MW or a linear conversion.
 * LeerMapaColumnas fills the column options from a file of key = column lines.
 */
#include "uscada_columnas.h"

#include <fstream>
#include <utility>

#include "errores.h"
#include "numtext.h"

namespace scada {

// Display names in magnitude index order. Mapear's note uses the first kNBuscadas, whose order
// matches Patron's table and the options' array.
const char* const kNombresMagnitud[kNMagnitudes] = {"velocidad",
                                                    "dirección",
                                                    "potencia",
                                                    "temperatura",
                                                    "presión",
                                                    "humedad",
                                                    "densidad",
                                                    "consigna",
                                                    "disponibilidad",
                                                    "disponible por estado",
                                                    "restringido por estado"};

namespace {

// Every key compared in this file goes through NombreComparable, which is why the patterns are
// written lower case without blanks.
std::string Minusculas(std::string_view s) { return NombreComparable(s); }

bool Contiene(const std::string& s, std::string_view p) { return s.find(p) != std::string::npos; }

// The usual names of each column in exported SCADA tables, lower case without blanks. A name
// counts when it equals an entry or, for the longer entries, contains it.
struct TPatron {
  // Entries that match only when the whole key, or the key before its first '(' or '[', equals one
  // of them.
  std::vector<std::string_view> exactos;
  // Entries that match anywhere in the key.
  std::vector<std::string_view> contiene;
  // Entries that reject the key outright, checked before both match lists: "rotor" keeps "Rotor
  // speed" from being the wind speed.
  std::vector<std::string_view> excluye;
};

// The pattern of magnitude m, which must be below kNBuscadas; the array follows the magnitudes'
// index order.
const TPatron& Patron(int m) {
  static const TPatron vel{{"v", "ws", "vel", "wspd", "windspeed", "wind_speed"},
                           {"windspeed", "wind_speed", "velocidad", "speed"},
                           {"rotor", "generator", "gen"}};
  static const TPatron dir{
      {"d", "wd", "dir", "wdir"},
      {"winddirection", "wind_direction", "direcci", "direction", "winddir", "wind_dir"},
      {}};
  // Power accepts very short exact names and unit parts such as "_kw" or "%", so its long
  // exclusion list keeps energy, set-point, availability, weather and machine readings out.
  // "Energy (kWh)" contains "(kw" but is rejected by "kwh".
  static const TPatron pot{
      {"kw", "mw", "w", "p", "y", "power", "pe"},
      {"activepower", "active_power", "power", "potencia", "(kw", "[kw", "_kw", "(mw", "_mw", "[mw",
       "(w)", "[w]", "%"},
      {"theoretical", "curve",     "teóric",   "teoric",   "reactive", "reactiva", "setpoint",
       "consigna",    "available", "availab",  "disponib", "kwh",      "mwh",      "energ",
       "factor",      "apparent",  "aparente", "kva",      "humid",    "humedad",  "rh(",
       "rh[",         "turbul",    "intensi",  "pitch",    "angle",    "ángulo",   "rpm",
       "temp",        "press",     "presi",    "dens",     "hpa",      "kpa",      "mbar",
       "(pa)",        "[pa]"}};
  // The machine parts are excluded, so "Gear bearing temperature" is never taken as the air
  // temperature.
  static const TPatron temp{{"t", "temp"},
                            {"temperature", "temperatura", "ambienttemp"},
                            {"nacelle", "gear", "bearing", "generator", "stator", "rotor", "hub",
                             "oil", "transformer", "converter", "cabinet", "winding", "motor",
                             "hydraulic", "inverter", "controller", "spinner", "tower", "grid"}};
  static const TPatron pre{{"p_air", "pres"}, {"pressure", "presi", "(hpa", "[hpa", "mbar"}, {}};
  static const TPatron hum{{"rh", "hum"}, {"humidity", "humedad"}, {}};
  static const TPatron dens{{"rho"}, {"density", "densidad"}, {}};
  static const TPatron cgm{
      {"cgm"}, {"setpoint", "set-point", "set_point", "consigna", "curtail"}, {}};
  static const TPatron fdisp{{"fdisp"}, {"availability", "disponibilidad"}, {}};
  static const TPatron* const todos[kNBuscadas] = {&vel, &dir,  &pot, &temp, &pre,
                                                   &hum, &dens, &cgm, &fdisp};
  return *todos[m];
}

bool Coincide(const std::string& clave, const TPatron& p) {
  for (const std::string_view e : p.excluye) {
    if (Contiene(clave, e)) return false;
  }
  // "V (m/s)" is an exact "v" once its unit is set aside.
  const std::string_view base = std::string_view(clave).substr(0, clave.find_first_of("(["));
  for (const std::string_view e : p.exactos) {
    if (clave == e || base == e) return true;
  }
  for (const std::string_view e : p.contiene) {
    if (Contiene(clave, e)) return true;
  }
  return false;
}

// The first column not yet taken whose name matches, or -1.
int BuscarPorNombre(const std::vector<std::string>& cab, const std::vector<bool>& usadas,
                    const TPatron& p) {
  // Scans left to right, so of several matching columns the leftmost free one is taken.
  for (std::size_t c = 0; c < cab.size(); ++c) {
    if (!usadas[c] && Coincide(Minusculas(cab[c]), p)) return static_cast<int>(c);
  }
  return -1;
}

bool Alguno(const std::string& clave, std::initializer_list<std::string_view> partes) {
  for (const std::string_view p : partes) {
    if (Contiene(clave, p)) return true;
  }
  return false;
}

// "time", "hora", "Time (UTC)": a name for the time of day alone.
bool EsNombreDeHora(const std::string& clave) {
  // The cut also stops at '_', so "time_utc" counts. "timestamp" does not, as its base is the
  // whole key.
  const std::string_view base = std::string_view(clave).substr(0, clave.find_first_of("([_"));
  return base == "time" || base == "hora" || base == "tiempo" || base == "uhrzeit" ||
         base == "heure";
}

}  // namespace

// Whether a column name reads as magnitude m by the name rules alone, without the
// ambient-temperature preference or the columns already taken.
bool EsNombreDe(int m, const std::string& nombre) {
  return Coincide(Minusculas(nombre), Patron(m));
}

// nombres, when given, replaces the header and needs an entry for each of l's columns. excluidas
// marks columns that no search may take.
TMapa Mapear(const TLectorCSV& l, const TColumnasScada& c, std::vector<std::string>& supuestos,
             const std::vector<std::string>* nombres, const std::vector<bool>* excluidas) {
  TMapa m;
  m.col.fill(-1);
  const std::vector<std::string>& cab = nombres != nullptr ? *nombres : l.Cabecera();
  // A copy, so the searches mark columns taken without changing the caller's excluidas.
  std::vector<bool> usadas =
      excluidas != nullptr ? *excluidas : std::vector<bool>(cab.size(), false);
  // An empty option means search by name and returns false. "-" means the column is absent on
  // purpose: it stays -1, still counts as given, and no search fills it.
  auto dada = [&](const std::string& opcion, int& destino) {
    if (opcion.empty()) return false;
    if (opcion != "-") {
      // The named column is marked taken, so no later search reuses it.
      destino = l.Columna(opcion);
      usadas[static_cast<std::size_t>(destino)] = true;
    }
    return true;
  };
  const std::string* opciones[kNBuscadas] = {&c.vel, &c.dir,      &c.potencia, &c.temp, &c.pre,
                                             &c.hum, &c.densidad, &c.cgm,      &c.fdisp};
  // Given columns first, so the name search never takes one of them.
  std::array<bool, kNBuscadas> fija{};
  for (int k = 0; k < kNBuscadas; ++k)
    fija[static_cast<std::size_t>(k)] = dada(*opciones[k], m.col[static_cast<std::size_t>(k)]);
  // The date, time, sequence, turbine and status options follow the same rule. Only hora_fija is
  // kept in the map.
  const bool fecha_fija = dada(c.fecha, m.fecha);
  m.hora_fija = dada(c.hora, m.hora);
  const bool secuencia_fija = dada(c.secuencia, m.secuencia);
  const bool molino_fijo = dada(c.molino, m.molino);
  const bool estado_fijo = dada(c.estado, m.estado);

  // Takes the first free column whose key contains one of `partes` and none of `fuera`, and marks
  // it taken; -1 when there is none.
  auto buscar = [&](std::initializer_list<std::string_view> partes,
                    std::initializer_list<std::string_view> fuera = {}) {
    for (int k = 0; k < l.NColumnas(); ++k) {
      const std::string clave = Minusculas(cab[static_cast<std::size_t>(k)]);
      if (usadas[static_cast<std::size_t>(k)] || !Alguno(clave, partes) || Alguno(clave, fuera))
        continue;
      usadas[static_cast<std::size_t>(k)] = true;
      return k;
    }
    return -1;
  };
  if (!fecha_fija) {
    // A key exactly "t" or "ts" is tried first, since the contained-word search cannot find such
    // short names. This runs before the magnitudes, so a column "t" becomes the date, not the
    // temperature.
    for (int k = 0; k < l.NColumnas() && m.fecha < 0; ++k) {
      const std::string clave = Minusculas(cab[static_cast<std::size_t>(k)]);
      if (!usadas[static_cast<std::size_t>(k)] && (clave == "t" || clave == "ts")) m.fecha = k;
    }
    if (m.fecha >= 0) {
      usadas[static_cast<std::size_t>(m.fecha)] = true;
    } else {
      // The exclusions keep duration and counter columns such as "Downtime" or "Operating hours"
      // from passing for the date.
      m.fecha = buscar({"date", "time", "fecha", "dttm", "stamp", "hora"},
                       {"down", "uptime", "runtime", "lifetime", "operat", "hours", "horas"});
    }
  }
  // A time-of-day column beside the date, kept only when the rows say so (LeerArchivo).
  if (!m.hora_fija && m.fecha >= 0) {
    // Only columns the date search left free are found here. If "Time" stands left of "Date", the
    // date search has already taken "Time".
    for (int k = 0; k < l.NColumnas() && m.hora < 0; ++k) {
      if (!usadas[static_cast<std::size_t>(k)] &&
          EsNombreDeHora(Minusculas(cab[static_cast<std::size_t>(k)]))) {
        m.hora = k;
        usadas[static_cast<std::size_t>(k)] = true;
      }
    }
  }
  // A sequence column is sought only when no date column was found.
  if (!secuencia_fija && m.fecha < 0) m.secuencia = buscar({"sequence", "secuencia", "seq"});
  if (!molino_fijo)
    // A turbine's state or one of its readings is not its name: each state would be a turbine.
    m.molino =
        buscar({"turbine", "turbid", "wtg", "molino", "aerogenerador", "asset", "device", "unitid",
                "unit_id"},
               {"power",  "potencia", "status",   "state",    "estado",  "temp", "speed",  "veloc",
                "direc",  "alarm",    "fault",    "error",    "fallo",   "mode", "modo",   "hour",
                "hora",   "energ",    "count",    "rpm",      "pitch",   "yaw",  "torque", "angle",
                "ángulo", "avail",    "disponib", "setpoint", "consigna"});
  // The outside air first: machines report many temperatures of their own.
  static const TPatron ambiente{
      {},
      {"ambienttemp", "temperaturaambiente", "outdoortemp", "outsidetemp", "exteriortemp",
       "temperaturaexterior", "airtemp", "temperaturadelaire"},
      {"nacelleair", "inside", "indoor", "interior", "internal"}};
  // Temperature tries the ambient pattern before its general one. Magnitudes claim columns in
  // index order, so speed takes its column before direction, power and the rest.
  for (int k = 0; k < kNBuscadas; ++k) {
    if (fija[static_cast<std::size_t>(k)]) continue;
    int col = k == mTemp ? BuscarPorNombre(cab, usadas, ambiente) : -1;
    if (col < 0) col = BuscarPorNombre(cab, usadas, Patron(k));
    m.col[static_cast<std::size_t>(k)] = col;
    if (col >= 0) usadas[static_cast<std::size_t>(col)] = true;
  }
  // A turbine's status: a code or a name for each record.
  if (!estado_fijo) {
    // The first free column whose key is exactly "status", "state" or "estado", or contains one of
    // the longer status names.
    for (int k = 0; k < static_cast<int>(cab.size()) && m.estado < 0; ++k) {
      const std::string clave = Minusculas(cab[static_cast<std::size_t>(k)]);
      if (usadas[static_cast<std::size_t>(k)]) continue;
      if (clave == "status" || clave == "state" || clave == "estado" ||
          Alguno(clave, {"statuscode", "status_code", "statecode", "codigodeestado",
                         "códigodeestado", "operatingstate", "turbinestatus", "turbinestate"})) {
        m.estado = k;
        usadas[static_cast<std::size_t>(k)] = true;
      }
    }
  }
  // A nacelle position stands in for the wind direction when there is nothing better.
  if (m.col[mDir] < 0 && !fija[mDir]) {
    m.col[mDir] = buscar({"nacelle", "gondola", "góndola", "yaw"});
    m.dir_gondola = m.col[mDir] >= 0;
  }
  // One note per file lists every column found, by role and header name; the time of day is listed
  // only when it was given.
  std::string texto = l.Archivo() + ": columnas";
  auto anotar = [&](const char* que, int col) {
    if (col >= 0) texto += std::string(" ") + que + "=" + l.NombreColumna(col);
  };
  anotar("fecha", m.fecha);
  if (m.hora_fija) anotar("hora", m.hora);
  anotar("secuencia", m.secuencia);
  anotar("molino", m.molino);
  anotar("estado", m.estado);
  for (int k = 0; k < kNBuscadas; ++k)
    anotar(kNombresMagnitud[k], m.col[static_cast<std::size_t>(k)]);
  supuestos.push_back(texto);
  if (m.dir_gondola) {
    supuestos.push_back(l.Archivo() + ": sin dirección del viento; uso la posición de la góndola " +
                        l.NombreColumna(m.col[mDir]));
  }
  return m;
}

namespace {

// The unit a column's lower-case name states; Auto when it states none.
TUnidadPotencia UnidadDelNombre(const std::string& n) {
  // Checked in this order: a '%' anywhere wins, then kW, MW and W. "power(kw)" is kW, "p_mw" is
  // MW, and "power" is Auto.
  if (Contiene(n, "%")) return TUnidadPotencia::Porcentaje;
  if (Contiene(n, "(kw") || Contiene(n, "[kw") || n == "kw" || n.ends_with("_kw") ||
      Contiene(n, "kw)"))
    return TUnidadPotencia::kW;
  if (Contiene(n, "(mw") || Contiene(n, "[mw") || n == "mw" || n.ends_with("_mw"))
    return TUnidadPotencia::MW;
  if (Contiene(n, "(w)") || Contiene(n, "[w]") || n.ends_with("_w")) return TUnidadPotencia::W;
  return TUnidadPotencia::Auto;
}

const char* const kNombresUnidad[] = {"", "W", "kW", "MW", "%"};

// The unit a row of units under the header gives the column: "kW", "[MW]", "(%)".
TUnidadPotencia UnidadDeLaFila(const TLectorCSV& l, int col) {
  std::string u = Minusculas(l.Unidad(col));
  // When the text starts with a bracket, its first and last characters are dropped: "[mw]" gives
  // "mw".
  if (u.size() >= 2 && (u.front() == '(' || u.front() == '[')) u = u.substr(1, u.size() - 2);
  if (u == "w") return TUnidadPotencia::W;
  if (u == "kw") return TUnidadPotencia::kW;
  if (u == "mw") return TUnidadPotencia::MW;
  if (u == "%") return TUnidadPotencia::Porcentaje;
  return TUnidadPotencia::Auto;
}

// Multiplier to MW of W, kW or MW; nothing for a percentage or no unit.
std::optional<NReal> FactorAbsoluto(TUnidadPotencia u) {
  // A percentage depends on the rated power and Auto has no unit, so neither has a fixed factor.
  switch (u) {
    case TUnidadPotencia::W:
      return 1e-6;
    case TUnidadPotencia::kW:
      return 1e-3;
    case TUnidadPotencia::MW:
      return 1;
    case TUnidadPotencia::Porcentaje:
    case TUnidadPotencia::Auto:
      break;
  }
  return std::nullopt;
}

}  // namespace

// The multiplier that turns the column's readings into MW. With Auto the name decides, then the
// row of units, and failing both l.Error reports it; a detected unit is noted in supuestos, a
// given one is not. A percentage needs the rated power: 2.5 MW rated gives 0.025 per %, so 80 %
// reads as 2 MW.
NReal FactorPotencia(const TLectorCSV& l, int col, TUnidadPotencia unidad,
                     NReal potencia_nominal_mw, std::vector<std::string>& supuestos) {
  TUnidadPotencia u = unidad;
  if (u == TUnidadPotencia::Auto) {
    u = UnidadDelNombre(Minusculas(l.Cabecera()[static_cast<std::size_t>(col)]));
    const char* por = " (por el nombre de la columna)";
    if (u == TUnidadPotencia::Auto) {
      u = UnidadDeLaFila(l, col);
      por = " (por la fila de unidades)";
    }
    if (u == TUnidadPotencia::Auto) {
      l.Error(l.LineaCabecera(), col,
              "no sé en qué unidad está la potencia: indique --unidad-potencia (W, kW, MW o %)");
    }
    supuestos.push_back(l.Archivo() + ": potencia en " + kNombresUnidad[static_cast<int>(u)] + por);
  }
  if (u == TUnidadPotencia::Porcentaje) {
    if (!(potencia_nominal_mw > 0)) {
      l.Error(1, col,
              "la potencia está en % de la nominal: indique --potencia-nominal (MW de un molino)");
    }
    return potencia_nominal_mw / 100;
  }
  return FactorAbsoluto(u).value_or(1);
}

// W, kW or MW from the name, else from the row of units, and nothing otherwise, with no note or
// error: "p_kw" gives 0.001. A '%' name gives nothing without consulting the row.
std::optional<NReal> FactorDelNombre(const TLectorCSV& l, int col) {
  const TUnidadPotencia u =
      UnidadDelNombre(Minusculas(l.Cabecera()[static_cast<std::size_t>(col)]));
  return FactorAbsoluto(u != TUnidadPotencia::Auto ? u : UnidadDeLaFila(l, col));
}

namespace {

// The words a column gives for its unit: what stands between brackets in its name, after its last
// underscore, and in the row of units under the header.
std::vector<std::string> PalabrasDeUnidad(const TLectorCSV& l, int col) {
  // Candidates come in this order: each bracketed text, then what follows the last '_', then the
  // row of units. "wind_speed(km/h)" gives "km/h" and then "speed(km/h)".
  const std::string n = Minusculas(l.Cabecera()[static_cast<std::size_t>(col)]);
  std::vector<std::string> r;
  for (std::size_t i = 0; i < n.size(); ++i) {
    if (n[i] != '(' && n[i] != '[') continue;
    const std::size_t fin = n.find(n[i] == '(' ? ')' : ']', i + 1);
    // An unclosed bracket ends the bracket scan, but the underscore and row candidates still
    // follow.
    if (fin == std::string::npos) break;
    r.push_back(n.substr(i + 1, fin - i - 1));
    i = fin;
  }
  const std::size_t barra = n.rfind('_');
  if (barra != std::string::npos) r.push_back(n.substr(barra + 1));
  std::string u = Minusculas(l.Unidad(col));
  if (u.size() >= 2 && (u.front() == '(' || u.front() == '[')) u = u.substr(1, u.size() - 2);
  if (!u.empty()) r.push_back(u);
  return r;
}

// A unit word for one magnitude and its linear conversion: value × factor + suma.
struct TUnidadConocida {
  int magnitud;
  std::string_view palabra, nombre;
  NReal factor, suma;
};

// Metres per second in one knot.
constexpr NReal kNudo = 1852.0 / 3600;
// °C = °F × 5/9 − 32 × 5/9; 50 °F gives 27.78 − 17.78 = 10 °C.
constexpr NReal kFahrenheit = 5.0 / 9;

// Both degree signs spreadsheets write (U+00B0, and U+00BA of Spanish keyboards), and none.
const TUnidadConocida kUnidades[] = {
    {mVel, "km/h", "km/h", 1 / 3.6, 0},
    {mVel, "kmh", "km/h", 1 / 3.6, 0},
    {mVel, "kph", "km/h", 1 / 3.6, 0},
    {mVel, "mph", "mph", 0.44704, 0},
    {mVel, "kn", "nudos", kNudo, 0},
    {mVel, "kt", "nudos", kNudo, 0},
    {mVel, "kts", "nudos", kNudo, 0},
    {mVel, "knots", "nudos", kNudo, 0},
    {mVel, "nudos", "nudos", kNudo, 0},
    {mDir, "rad", "radianes", 180 / 3.14159265358979323846, 0},
    {mTemp, "°f", "°F", kFahrenheit, -32 * kFahrenheit},
    {mTemp, "ºf", "°F", kFahrenheit, -32 * kFahrenheit},
    {mTemp, "degf", "°F", kFahrenheit, -32 * kFahrenheit},
    {mTemp, "f", "°F", kFahrenheit, -32 * kFahrenheit},
    {mTemp, "fahrenheit", "°F", kFahrenheit, -32 * kFahrenheit},
    {mTemp, "k", "K", 1, -273.15},
    {mTemp, "kelvin", "K", 1, -273.15},
    {mPre, "pa", "Pa", 0.01, 0},
    {mPre, "kpa", "kPa", 10, 0},
    {mPre, "bar", "bar", 1000, 0},
    {mPre, "mmhg", "mmHg", 1.33322387415, 0},
    {mPre, "inhg", "inHg", 33.8638866667, 0},
};

}  // namespace

// The first candidate word, in PalabrasDeUnidad's order, that equals a known unit of magnitude m
// gives the conversion. "km/h" counts, but "speed(km/h)" matches nothing. The result is empty when
// no word is known.
std::optional<TConversion> ConversionDelNombre(const TLectorCSV& l, int col, int m) {
  for (const std::string& p : PalabrasDeUnidad(l, col)) {
    for (const TUnidadConocida& u : kUnidades) {
      if (u.magnitud == m && u.palabra == p)
        return TConversion{u.factor, u.suma, std::string(u.nombre)};
    }
  }
  return std::nullopt;
}

}  // namespace scada

using scada::Minusculas;

// Reads an option's unit by its NombreComparable form; "pct" also means percent, and any other
// text gives nothing.
std::optional<TUnidadPotencia> LeerUnidadPotencia(std::string_view s) {
  const std::string k = Minusculas(s);
  if (k == "w") return TUnidadPotencia::W;
  if (k == "kw") return TUnidadPotencia::kW;
  if (k == "mw") return TUnidadPotencia::MW;
  if (k == "%" || k == "pct") return TUnidadPotencia::Porcentaje;
  if (k == "auto") return TUnidadPotencia::Auto;
  return std::nullopt;
}

// Fills the column options from a file of "key = column" lines; '=' and ':' both separate, and '#'
// comments and blank lines are skipped.
void LeerMapaColumnas(const std::string& archivo, TColumnasScada& c) {
  ComprobarQueNoEsCarpeta(archivo);
  std::ifstream f(archivo, std::ios::binary);
  if (!f.is_open()) throw ExcepcionES("No puedo abrir el archivo: " + archivo);
  const std::pair<const char*, std::string*> claves[] = {{"fecha", &c.fecha},
                                                         {"secuencia", &c.secuencia},
                                                         {"hora", &c.hora},
                                                         {"molino", &c.molino},
                                                         {"vel", &c.vel},
                                                         {"dir", &c.dir},
                                                         {"potencia", &c.potencia},
                                                         {"temp", &c.temp},
                                                         {"presion", &c.pre},
                                                         {"humedad", &c.hum},
                                                         {"densidad", &c.densidad},
                                                         {"consigna", &c.cgm},
                                                         {"disponibilidad", &c.fdisp},
                                                         {"estado", &c.estado}};
  std::string linea;
  for (std::int64_t n = 1; std::getline(f, linea); ++n) {
    // A UTF-8 byte order mark on the first line is dropped, so the first key still matches.
    if (n == 1 && linea.rfind("\xEF\xBB\xBF", 0) == 0) linea.erase(0, 3);
    // A comment starts at a '#' outside quotes, so a quoted column name may hold one.
    bool comillas = false;
    for (std::size_t i = 0; i < linea.size(); ++i) {
      // Each '"' toggles the state, so a '#' inside quotes stays in the line while one after the
      // closing quote starts a comment.
      if (linea[i] == '"') comillas = !comillas;
      if (linea[i] == '#' && !comillas) {
        linea.resize(i);
        break;
      }
    }
    const std::string_view l = Recortar(linea);
    if (l.empty()) continue;
    // The first '=' or ':' splits the line, so the column name may contain either: "fecha = Date:
    // UTC" gives "Date: UTC".
    const std::size_t igual = l.find_first_of("=:");
    // The 1-based column of the trimmed line's start, for the messages; the missing-value message
    // adds the separator's offset.
    const std::size_t col = static_cast<std::size_t>(l.data() - linea.data()) + 1;
    if (igual == std::string_view::npos) {
      throw Excepcion(archivo + ", línea " + IntATexto(n) + ", columna " +
                      IntATexto(static_cast<std::int64_t>(col)) +
                      ": se esperaba «clave = columna»");
    }
    // Keys are compared in NombreComparable form against the lower-case names above.
    const std::string clave = Minusculas(l.substr(0, igual));
    std::string valor(Recortar(l.substr(igual + 1)));
    // Surrounding double quotes are removed. Recortar ran first, so blanks inside the quotes stay.
    if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"')
      valor = valor.substr(1, valor.size() - 2);
    std::string* destino = nullptr;
    for (const auto& [k, d] : claves) {
      if (clave == k) destino = d;
    }
    // An unknown key or a line without a separator stops the reading with an error, after earlier
    // lines have already filled their options.
    if (destino == nullptr) {
      throw Excepcion(archivo + ", línea " + IntATexto(n) + ", columna " +
                      IntATexto(static_cast<std::int64_t>(col)) + ": clave desconocida «" + clave +
                      "»");
    }
    if (valor.empty()) {
      throw Excepcion(archivo + ", línea " + IntATexto(n) + ", columna " +
                      IntATexto(static_cast<std::int64_t>(col + igual + 1)) +
                      ": falta la columna de «" + clave + "»");
    }
    // An option already set, by an earlier line with the same key or in c beforehand, is left as
    // it is.
    if (destino->empty()) *destino = TextoUTF8(valor);
  }
}
