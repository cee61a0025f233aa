#include "uimportar_scada.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <ostream>
#include <unordered_map>
#include <utility>

#include "errores.h"
#include "formatos.h"
#include "numtext.h"
#include "uinstantes.h"
#include "usalidatexto.h"

namespace {

constexpr std::int64_t kPaso = 600;  // seconds of the models' step
constexpr std::int64_t kDia = 86400;
// A span beyond this is a wrong stamp rather than a farm's history.
constexpr std::int64_t kMaxPasos = 30 * 366 * 144;
constexpr std::size_t kMaxDescartes = 5;

// The measured quantities a source can hold, in the order of its stored values.
enum Magnitud : int { mVel, mDir, mPot, mTemp, mPre, mHum, mDens, mCgm, mFdisp, kNMagnitudes };

const char* const kNombresMagnitud[kNMagnitudes] = {"velocidad",   "dirección", "potencia",
                                                    "temperatura", "presión",   "humedad",
                                                    "densidad",    "consigna",  "disponibilidad"};

std::string Minusculas(std::string_view s) { return NombreComparable(s); }

bool Contiene(const std::string& s, std::string_view p) { return s.find(p) != std::string::npos; }

// The usual names of each column in exported SCADA tables, lower case without blanks. A name
// counts when it equals an entry or, for the longer entries, contains it.
struct TPatron {
  std::vector<std::string_view> exactos;
  std::vector<std::string_view> contiene;
  std::vector<std::string_view> excluye;
};

const TPatron& Patron(int m) {
  static const TPatron vel{{"v", "ws", "vel", "wspd", "windspeed", "wind_speed"},
                           {"windspeed", "wind_speed", "velocidad", "speed"},
                           {"rotor", "generator", "gen"}};
  static const TPatron dir{
      {"d", "wd", "dir", "wdir"}, {"winddirection", "wind_direction", "direcci", "direction"}, {}};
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
  static const TPatron* const todos[kNMagnitudes] = {&vel, &dir,  &pot, &temp, &pre,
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
int BuscarPorNombre(const TLectorCSV& l, const std::vector<bool>& usadas, const TPatron& p) {
  for (int c = 0; c < l.NColumnas(); ++c) {
    if (!usadas[static_cast<std::size_t>(c)] &&
        Coincide(Minusculas(l.Cabecera()[static_cast<std::size_t>(c)]), p))
      return c;
  }
  return -1;
}

bool Alguno(const std::string& clave, std::initializer_list<std::string_view> partes) {
  for (const std::string_view p : partes) {
    if (Contiene(clave, p)) return true;
  }
  return false;
}

int GruposDeDigitos(std::string_view s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool d = s[i] >= '0' && s[i] <= '9';
    if (d && (i == 0 || s[i - 1] < '0' || s[i - 1] > '9')) ++n;
  }
  return n;
}

// "14:20", "14:20:00.5" or "2:20 PM": hours and minutes, perhaps seconds, and nothing else.
bool EsHoraDelDia(std::string_view s) {
  s = Recortar(s);
  const std::string k = NombreComparable(s);
  for (const std::string_view fin : {"am", "pm", "a.m.", "p.m."}) {
    if (k.size() > fin.size() && k.ends_with(fin)) {
      s = Recortar(s.substr(0, s.find_last_of("0123456789") + 1));
      break;
    }
  }
  if (s.find(':') == std::string_view::npos) return false;
  if (s.find_first_not_of("0123456789:.") != std::string_view::npos) return false;
  const int g = GruposDeDigitos(s);
  return g == 2 || g == 3 || (g == 4 && s.find('.') != std::string_view::npos);
}

// "time", "hora", "Time (UTC)": a name for the time of day alone.
bool EsNombreDeHora(const std::string& clave) {
  const std::string_view base = std::string_view(clave).substr(0, clave.find_first_of("([_"));
  return base == "time" || base == "hora" || base == "tiempo" || base == "uhrzeit" ||
         base == "heure";
}

// One input file's columns: given by option, found by name, or absent (-1).
struct TMapa {
  int fecha = -1, hora = -1, secuencia = -1, molino = -1;
  bool hora_fija = false;
  std::array<int, kNMagnitudes> col{};
  bool dir_gondola = false;
};

TMapa Mapear(const TLectorCSV& l, const TColumnasScada& c, std::vector<std::string>& supuestos) {
  TMapa m;
  m.col.fill(-1);
  std::vector<bool> usadas(static_cast<std::size_t>(l.NColumnas()), false);
  auto dada = [&](const std::string& opcion, int& destino) {
    if (opcion.empty()) return false;
    if (opcion != "-") {
      destino = l.Columna(opcion);
      usadas[static_cast<std::size_t>(destino)] = true;
    }
    return true;
  };
  const std::string* opciones[kNMagnitudes] = {&c.vel, &c.dir,      &c.potencia, &c.temp, &c.pre,
                                               &c.hum, &c.densidad, &c.cgm,      &c.fdisp};
  // Given columns first, so the name search never takes one of them.
  std::array<bool, kNMagnitudes> fija{};
  for (int k = 0; k < kNMagnitudes; ++k)
    fija[static_cast<std::size_t>(k)] = dada(*opciones[k], m.col[static_cast<std::size_t>(k)]);
  const bool fecha_fija = dada(c.fecha, m.fecha);
  m.hora_fija = dada(c.hora, m.hora);
  const bool secuencia_fija = dada(c.secuencia, m.secuencia);
  const bool molino_fijo = dada(c.molino, m.molino);

  auto buscar = [&](std::initializer_list<std::string_view> partes,
                    std::initializer_list<std::string_view> fuera = {}) {
    for (int k = 0; k < l.NColumnas(); ++k) {
      const std::string clave = Minusculas(l.Cabecera()[static_cast<std::size_t>(k)]);
      if (usadas[static_cast<std::size_t>(k)] || !Alguno(clave, partes) || Alguno(clave, fuera))
        continue;
      usadas[static_cast<std::size_t>(k)] = true;
      return k;
    }
    return -1;
  };
  if (!fecha_fija) {
    for (int k = 0; k < l.NColumnas() && m.fecha < 0; ++k) {
      const std::string clave = Minusculas(l.Cabecera()[static_cast<std::size_t>(k)]);
      if (clave == "t" || clave == "ts") m.fecha = k;
    }
    if (m.fecha >= 0) {
      usadas[static_cast<std::size_t>(m.fecha)] = true;
    } else {
      m.fecha = buscar({"date", "time", "fecha", "dttm", "stamp", "hora"},
                       {"down", "uptime", "runtime", "lifetime", "operat", "hours", "horas"});
    }
  }
  // A time-of-day column beside the date, kept only when the rows say so (LeerArchivo).
  if (!m.hora_fija && m.fecha >= 0) {
    for (int k = 0; k < l.NColumnas() && m.hora < 0; ++k) {
      if (!usadas[static_cast<std::size_t>(k)] &&
          EsNombreDeHora(Minusculas(l.Cabecera()[static_cast<std::size_t>(k)]))) {
        m.hora = k;
        usadas[static_cast<std::size_t>(k)] = true;
      }
    }
  }
  if (!secuencia_fija && m.fecha < 0) m.secuencia = buscar({"sequence", "secuencia", "seq"});
  if (!molino_fijo)
    m.molino = buscar({"turbine", "turbid", "wtg", "molino", "aerogenerador", "asset", "device",
                       "unitid", "unit_id"},
                      {"power", "potencia"});
  // The outside air first: machines report many temperatures of their own.
  static const TPatron ambiente{
      {},
      {"ambienttemp", "temperaturaambiente", "outdoortemp", "outsidetemp", "exteriortemp",
       "temperaturaexterior", "airtemp", "temperaturadelaire"},
      {"nacelleair", "inside", "indoor", "interior", "internal"}};
  for (int k = 0; k < kNMagnitudes; ++k) {
    if (fija[static_cast<std::size_t>(k)]) continue;
    int col = k == mTemp ? BuscarPorNombre(l, usadas, ambiente) : -1;
    if (col < 0) col = BuscarPorNombre(l, usadas, Patron(k));
    m.col[static_cast<std::size_t>(k)] = col;
    if (col >= 0) usadas[static_cast<std::size_t>(col)] = true;
  }
  // A nacelle position stands in for the wind direction when there is nothing better.
  if (m.col[mDir] < 0 && !fija[mDir]) {
    m.col[mDir] = buscar({"nacelle", "gondola", "góndola", "yaw"});
    m.dir_gondola = m.col[mDir] >= 0;
  }
  std::string texto = l.Archivo() + ": columnas";
  auto anotar = [&](const char* que, int col) {
    if (col >= 0) texto += std::string(" ") + que + "=" + l.NombreColumna(col);
  };
  anotar("fecha", m.fecha);
  if (m.hora_fija) anotar("hora", m.hora);
  anotar("secuencia", m.secuencia);
  anotar("molino", m.molino);
  for (int k = 0; k < kNMagnitudes; ++k)
    anotar(kNombresMagnitud[k], m.col[static_cast<std::size_t>(k)]);
  supuestos.push_back(texto);
  if (m.dir_gondola) {
    supuestos.push_back(l.Archivo() + ": sin dirección del viento; uso la posición de la góndola " +
                        l.NombreColumna(m.col[mDir]));
  }
  return m;
}

// Multiplier to MW of the power column: from the option, else from the column's name.
NReal FactorPotencia(const TLectorCSV& l, int col, const TOpcionesScada& o,
                     std::vector<std::string>& supuestos) {
  TUnidadPotencia u = o.unidad;
  if (u == TUnidadPotencia::Auto) {
    const std::string n = Minusculas(l.Cabecera()[static_cast<std::size_t>(col)]);
    if (Contiene(n, "%")) {
      u = TUnidadPotencia::Porcentaje;
    } else if (Contiene(n, "(kw") || Contiene(n, "[kw") || n == "kw" || n.ends_with("_kw") ||
               Contiene(n, "kw)")) {
      u = TUnidadPotencia::kW;
    } else if (Contiene(n, "(mw") || Contiene(n, "[mw") || n == "mw" || n.ends_with("_mw")) {
      u = TUnidadPotencia::MW;
    } else if (Contiene(n, "(w)") || Contiene(n, "[w]") || n.ends_with("_w")) {
      u = TUnidadPotencia::W;
    } else {
      l.Error(l.LineaCabecera(), col,
              "no sé en qué unidad está la potencia: indique --unidad-potencia (W, kW, MW o %)");
    }
    const char* nombres[] = {"", "W", "kW", "MW", "%"};
    supuestos.push_back(l.Archivo() + ": potencia en " + nombres[static_cast<int>(u)] +
                        " (por el nombre de la columna)");
  }
  switch (u) {
    case TUnidadPotencia::W:
      return 1e-6;
    case TUnidadPotencia::kW:
      return 1e-3;
    case TUnidadPotencia::MW:
      return 1;
    case TUnidadPotencia::Porcentaje:
      if (!(o.potencia_nominal_mw > 0)) {
        l.Error(
            1, col,
            "la potencia está en % de la nominal: indique --potencia-nominal (MW de un molino)");
      }
      return o.potencia_nominal_mw / 100;
    case TUnidadPotencia::Auto:
      break;
  }
  return 1;
}

// Measured records of one turbine or of the mast, before they are put on the 10-minute grid.
struct TFuente {
  std::string nombre;
  std::string archivo;
  std::array<int, kNMagnitudes> indice{};  // place of each quantity in a record's values, or -1
  int ancho = 0;
  std::vector<std::int64_t> t;  // seconds since 1899-12-30
  std::vector<std::int64_t> linea;
  std::vector<NReal> v;     // ancho values per record, NaN when missing
  bool de_archivo = false;  // the whole of a file without a turbine column
  // On the grid: the step of each slot (seconds) and its mean values.
  std::vector<std::int64_t> ranura;
  std::vector<NReal> media;
};

// Days from one date to the next when the first two numbers are read in the given order; nothing
// when either is not a date.
std::optional<std::int64_t> SaltoDeDias(const std::array<int, 3>& a, const std::array<int, 3>& b,
                                        bool mes_primero) {
  const int i = mes_primero ? 1 : 0;
  const int j = 1 - i;
  if (!FechaValida(a[2], a[static_cast<std::size_t>(j)], a[static_cast<std::size_t>(i)]) ||
      !FechaValida(b[2], b[static_cast<std::size_t>(j)], b[static_cast<std::size_t>(i)]))
    return std::nullopt;
  return std::llround(
      CodificarFecha(b[2], b[static_cast<std::size_t>(j)], b[static_cast<std::size_t>(i)]) -
      CodificarFecha(a[2], a[static_cast<std::size_t>(j)], a[static_cast<std::size_t>(i)]));
}

// Detects the order of year, month and day from the first stamps: a four-digit first number is
// ISO; otherwise day first unless a middle number above 12 says month first. When no number is
// above 12, the order in which consecutive dates move on by one day wins (a US file of early
// January read day first would jump a month at every midnight).
TFormatoFecha DetectarFormato(const std::vector<std::string>& muestras) {
  bool mes_primero = false;
  std::vector<std::array<int, 3>> fechas;
  for (const std::string& s : muestras) {
    int g[3] = {0, 0, 0};
    int ancho[3] = {0, 0, 0};
    int k = 0;
    for (std::size_t i = 0; i < s.size() && k < 3; ++i) {
      if (s[i] >= '0' && s[i] <= '9') {
        // Long digit runs only count their width: no date part has more than four digits.
        if (ancho[k] < 6) g[k] = g[k] * 10 + (s[i] - '0');
        ++ancho[k];
        if (i + 1 == s.size() || s[i + 1] < '0' || s[i + 1] > '9') ++k;
      }
    }
    if (ancho[0] == 4) return TFormatoFecha::ISO;
    if (g[0] > 12) return TFormatoFecha::DiaMesAnio;
    if (g[1] > 12) mes_primero = true;
    if (fechas.empty() || fechas.back() != std::array<int, 3>{g[0], g[1], g[2]})
      fechas.push_back({g[0], g[1], g[2]});
  }
  if (mes_primero) return TFormatoFecha::MesDiaAnio;
  int dia_primero_seguidas = 0, mes_primero_seguidas = 0;
  for (std::size_t k = 1; k < fechas.size(); ++k) {
    const auto dm = SaltoDeDias(fechas[k - 1], fechas[k], false);
    const auto md = SaltoDeDias(fechas[k - 1], fechas[k], true);
    dia_primero_seguidas += dm && std::llabs(*dm) == 1 ? 1 : 0;
    mes_primero_seguidas += md && std::llabs(*md) == 1 ? 1 : 0;
  }
  return mes_primero_seguidas > dia_primero_seguidas ? TFormatoFecha::MesDiaAnio
                                                     : TFormatoFecha::DiaMesAnio;
}

const char* NombreFormato(TFormatoFecha f) {
  switch (f) {
    case TFormatoFecha::ISO:
      return "año-mes-día";
    case TFormatoFecha::DiaMesAnio:
      return "día mes año";
    case TFormatoFecha::MesDiaAnio:
      return "mes día año";
    case TFormatoFecha::Auto:
      break;
  }
  return "automático";
}

// Limits of a plausible reading in the units the file is read in (power after its factor, MW).
bool Plausible(int m, NReal x) {
  switch (m) {
    case mVel:
      return x >= 0 && x <= 80;
    case mDir:
      return x >= -360 && x <= 360;
    case mTemp:
      return x >= -70 && x <= 70;
    case mPre:
      return x >= 500 && x <= 1100;
    case mHum:
      return x >= 0 && x <= 100.5;
    case mDens:
      return x >= 0.5 && x <= 2;
    case mCgm:
    case mFdisp:
      return x >= 0;
    default:
      return true;
  }
}

const char* Rango(int m) {
  switch (m) {
    case mVel:
      return "entre 0 y 80 m/s";
    case mDir:
      return "entre -360 y 360 grados";
    case mTemp:
      return "entre -70 y 70 °C";
    case mPre:
      return "entre 500 y 1100 hPa";
    case mHum:
      return "entre 0 y 100 %";
    case mDens:
      return "entre 0.5 y 2 kg/m³";
    default:
      return "no negativa";
  }
}

// Reads one file into sources: the file itself, or one per value of its turbine column.
void LeerArchivo(const std::string& archivo, const TOpcionesScada& o, bool es_mastil,
                 std::vector<TFuente>& fuentes,
                 std::unordered_map<std::string, std::size_t>& por_nombre, TResumenScada& r) {
  TLectorCSV l(archivo, o.csv);
  TMapa m = Mapear(l, o.columnas, r.supuestos);
  if (!es_mastil && m.col[mPot] < 0)
    l.Error(l.LineaCabecera(), -1, "no encuentro la columna de potencia: indique --potencia");
  const NReal factor = m.col[mPot] >= 0 ? FactorPotencia(l, m.col[mPot], o, r.supuestos) : 1;
  if (m.col[mCgm] >= 0 && m.col[mPot] < 0)
    l.Error(l.LineaCabecera(), m.col[mCgm],
            "una consigna necesita la columna de potencia para su unidad");

  const bool sin_fecha = m.fecha < 0;
  if (sin_fecha && m.hora >= 0)
    l.Error(l.LineaCabecera(), m.hora, "una columna de hora necesita la de fecha");
  TFilaCSV fila;
  if (m.hora >= 0 && !m.hora_fija) {
    // A column found by its name only joins the date when the first row holds a date alone and a
    // time of day.
    bool junta = false;
    if (l.Siguiente(fila)) {
      const auto campo = [&](int c) {
        return static_cast<std::size_t>(c) < fila.campos.size()
                   ? fila.campos[static_cast<std::size_t>(c)]
                   : std::string_view();
      };
      junta = GruposDeDigitos(campo(m.fecha)) == 3 && EsHoraDelDia(campo(m.hora));
    }
    l.Rebobinar();
    if (!junta) m.hora = -1;
  }
  if (m.hora >= 0) {
    r.supuestos.push_back(archivo + ": fecha y hora en dos columnas: " + l.NombreColumna(m.fecha) +
                          " y " + l.NombreColumna(m.hora));
  }
  if (sin_fecha && !o.inicio) {
    l.Error(l.LineaCabecera(), -1,
            "no encuentro la columna de fecha: indique --fecha, o --inicio y --paso si el archivo "
            "no tiene fechas");
  }
  const std::int64_t paso_dado = std::llround(o.paso_minutos * 60);
  const std::int64_t desfase = std::llround(o.desfase_horas * 3600);

  // The stamp order, once for the file, from its first stamps.
  TFormatoFecha formato = o.formato_fecha;
  if (!sin_fecha && formato == TFormatoFecha::Auto) {
    std::vector<std::string> muestras;
    while (muestras.size() < 2000 && l.Siguiente(fila)) {
      if (static_cast<std::size_t>(m.fecha) < fila.campos.size())
        muestras.emplace_back(Recortar(fila.campos[static_cast<std::size_t>(m.fecha)]));
    }
    l.Rebobinar();
    formato = DetectarFormato(muestras);
    r.supuestos.push_back(archivo + ": fechas " + NombreFormato(formato));
  }
  std::int64_t inicio = 0;
  if (sin_fecha) {
    inicio = std::llround(*o.inicio * kDia);
    r.supuestos.push_back(archivo + ": sin fechas; la fila " +
                          (m.secuencia >= 0 ? "de secuencia n" : "n") + " está en " +
                          InstanteISO(*o.inicio) + " + (n - 1) × " + RealAGeneral(o.paso_minutos) +
                          " min");
  }

  const std::string base = std::filesystem::path(archivo).stem().string();
  std::array<int, kNMagnitudes> indice{};
  int ancho = 0;
  for (int k = 0; k < kNMagnitudes; ++k) {
    indice[static_cast<std::size_t>(k)] = m.col[static_cast<std::size_t>(k)] >= 0 ? ancho++ : -1;
  }
  // Turbines are found by their raw name, so the same turbine in several tables is one source.
  auto fuente = [&](std::string_view clave, std::int64_t linea) -> TFuente& {
    // In UTF-8, so a name written in Latin-1 by one export and UTF-8 by another is one turbine.
    const std::string k = TextoUTF8(clave);
    const auto it = por_nombre.find(k);
    if (it != por_nombre.end()) {
      TFuente& f = fuentes[it->second];
      if (f.indice != indice) {
        l.Error(linea, m.molino,
                "el molino «" + f.nombre + "» tiene otras columnas en " + f.archivo);
      }
      return f;
    }
    por_nombre.emplace(k, fuentes.size());
    TFuente f;
    f.nombre = TextoUTF8(clave);
    f.archivo = archivo;
    f.indice = indice;
    f.ancho = ancho;
    fuentes.push_back(std::move(f));
    return fuentes.back();
  };
  // A file without a turbine column is one turbine of its own, whatever its name.
  std::size_t propia = fuentes.size();
  if (m.molino < 0) {
    TFuente f;
    f.nombre = es_mastil ? "mástil" : base;
    f.archivo = archivo;
    f.de_archivo = true;
    f.indice = indice;
    f.ancho = ancho;
    fuentes.push_back(std::move(f));
  }

  std::int64_t n = 0;
  // Rows of a long table share their stamp with the other turbines': read once.
  std::string fecha_previa;
  std::string fecha_y_hora;
  std::int64_t t_previo = 0;
  bool hay_previa = false;
  while (l.Siguiente(fila)) {
    ++n;
    ++r.filas_leidas;
    std::int64_t t = 0;
    if (!sin_fecha) {
      std::string_view s = l.Campo(fila, m.fecha);
      if (m.hora >= 0) {
        fecha_y_hora.assign(Recortar(s));
        fecha_y_hora += ' ';
        fecha_y_hora += Recortar(l.Campo(fila, m.hora));
        s = fecha_y_hora;
      }
      if (!hay_previa || s != fecha_previa) {
        const auto seg = LeerSegundos(s, formato);
        if (!seg) {
          l.Error(fila.linea, m.fecha,
                  std::string("fecha no reconocida «") + TextoUTF8(Recortar(s).substr(0, 40)) +
                      "» (orden " + NombreFormato(formato) + ")");
        }
        fecha_previa.assign(s);
        t_previo = *seg + desfase;
        hay_previa = true;
      }
      t = t_previo;
    } else if (m.secuencia >= 0) {
      const auto x = l.Real(fila, m.secuencia);
      if (!x || *x < 1 || *x > 1e8 || *x != std::floor(*x)) {
        l.Error(fila.linea, m.secuencia, "el número de secuencia debe ser un entero positivo");
      }
      t = inicio + (static_cast<std::int64_t>(*x) - 1) * paso_dado;
    } else {
      t = inicio + (n - 1) * paso_dado;
    }
    if (m.molino >= 0) {
      const std::string_view nombre = Recortar(l.Campo(fila, m.molino));
      if (nombre.empty()) l.Error(fila.linea, m.molino, "molino sin nombre");
      propia = static_cast<std::size_t>(&fuente(nombre, fila.linea) - fuentes.data());
    }
    TFuente& f = fuentes[propia];
    f.t.push_back(t);
    f.linea.push_back(fila.linea);
    for (int k = 0; k < kNMagnitudes; ++k) {
      const int col = m.col[static_cast<std::size_t>(k)];
      if (col < 0) continue;
      std::optional<NReal> x = l.Real(fila, col);
      if (x && (k == mPot || k == mCgm)) *x *= factor;
      if (x && !Plausible(k, *x)) {
        l.Error(fila.linea, col,
                std::string(kNombresMagnitud[k]) + " imposible: " + RealAGeneral(*x) +
                    " (debe estar " + Rango(k) + ")");
      }
      if (x && k == mPot && o.potencia_nominal_mw > 0 &&
          std::fabs(*x) > 1.5 * o.potencia_nominal_mw) {
        l.Error(fila.linea, col,
                "potencia de " + RealAGeneral(*x) +
                    " MW, más de 1.5 veces la nominal de un molino (" +
                    RealAGeneral(o.potencia_nominal_mw) + " MW): ¿unidad equivocada?");
      }
      f.v.push_back(x ? *x : std::numeric_limits<NReal>::quiet_NaN());
    }
  }
  if (n == 0) l.Error(l.LineaCabecera() + 1, -1, "el archivo no tiene filas de datos");
}

void Descartar(TResumenScada& r, const std::string& texto) {
  ++r.filas_descartadas;
  if (r.descartes.size() < kMaxDescartes) r.descartes.push_back(texto);
}

// Sorts a source by instant (the file order kept among equal instants) and averages it on the
// 10-minute grid. Stamps about 10 minutes apart go to the nearest step and one record per step is
// kept, the nearest to the step's instant (the first of the file among equals); finer records are
// averaged into the step they start.
void AGrilla(TFuente& f, TResumenScada& r) {
  const std::size_t n = f.t.size();
  std::vector<std::size_t> orden(n);
  for (std::size_t i = 0; i < n; ++i) orden[i] = i;
  std::size_t desordenadas = 0;
  std::int64_t primera = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (f.t[i] < f.t[i - 1]) {
      if (desordenadas++ == 0) primera = f.linea[i];
    }
  }
  if (desordenadas > 0) {
    std::stable_sort(orden.begin(), orden.end(),
                     [&](std::size_t a, std::size_t b) { return f.t[a] < f.t[b]; });
    r.supuestos.push_back(
        f.archivo + ": " + IntATexto(static_cast<std::int64_t>(desordenadas)) +
        " filas con fecha anterior a la de la fila previa (la primera en la línea " +
        IntATexto(primera) + "); ordenadas por fecha");
  }
  // Native step: the median of the positive differences.
  std::vector<std::int64_t> difs;
  for (std::size_t i = 1; i < n; ++i) {
    const std::int64_t d = f.t[orden[i]] - f.t[orden[i - 1]];
    if (d > 0) difs.push_back(d);
  }
  std::int64_t paso = kPaso;
  if (!difs.empty()) {
    std::nth_element(difs.begin(), difs.begin() + static_cast<std::ptrdiff_t>(difs.size() / 2),
                     difs.end());
    paso = difs[difs.size() / 2];
  }
  const bool fino = paso < kPaso - 60;
  const std::size_t w = static_cast<std::size_t>(f.ancho);
  std::vector<NReal> suma(w), sen(w), cos(w);
  std::vector<int> cuenta(w);
  std::int64_t actual = 0;
  bool abierta = false;
  std::int64_t t_previo = 0;
  std::int64_t linea_previa = 0;
  std::size_t j_previo = 0;
  std::int64_t distintas = 0, linea_distinta = 0;
  auto cerrar = [&]() {
    if (!abierta) return;
    f.ranura.push_back(actual);
    for (std::size_t k = 0; k < w; ++k) {
      NReal x = std::numeric_limits<NReal>::quiet_NaN();
      if (cuenta[k] == 1) {
        x = suma[k];
      } else if (cuenta[k] > 1) {
        x = suma[k] / cuenta[k];
        if (static_cast<int>(k) == f.indice[mDir]) {
          x = std::atan2(sen[k], cos[k]) * 180 / std::numbers::pi;
        }
      }
      if (static_cast<int>(k) == f.indice[mDir] && std::isfinite(x)) {
        x = std::fmod(x, 360.0);
        if (x < 0) x += 360;
      }
      f.media.push_back(x);
    }
    abierta = false;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = orden[i];
    const std::int64_t t = f.t[j];
    const std::int64_t ranura = fino ? (t >= 0 ? t / kPaso : (t - kPaso + 1) / kPaso) * kPaso
                                     : ((t >= 0 ? t + kPaso / 2 : t - kPaso / 2) / kPaso) * kPaso;
    const auto limpiar = [&]() {
      std::fill(suma.begin(), suma.end(), 0.0);
      std::fill(sen.begin(), sen.end(), 0.0);
      std::fill(cos.begin(), cos.end(), 0.0);
      std::fill(cuenta.begin(), cuenta.end(), 0);
    };
    if (abierta && ranura == actual) {
      if (t == t_previo) {
        Descartar(r, f.archivo + ", línea " + IntATexto(f.linea[j]) +
                         ": fecha repetida (se conserva la primera)");
        bool igual = true;
        for (std::size_t k = 0; k < w && igual; ++k) {
          const NReal a = f.v[j * w + k], b = f.v[j_previo * w + k];
          igual = a == b || (std::isnan(a) && std::isnan(b));
        }
        if (!igual && distintas++ == 0) linea_distinta = f.linea[j];
        continue;
      }
      if (!fino) {
        // Two stamps on one step: the one nearer the step's instant stays.
        if (std::llabs(t - actual) >= std::llabs(t_previo - actual)) {
          Descartar(r, f.archivo + ", línea " + IntATexto(f.linea[j]) +
                           ": otra fila más cerca del mismo paso de 10 minutos");
          continue;
        }
        Descartar(r, f.archivo + ", línea " + IntATexto(linea_previa) +
                         ": otra fila más cerca del mismo paso de 10 minutos");
        limpiar();
      }
    } else {
      cerrar();
      actual = ranura;
      abierta = true;
      limpiar();
    }
    linea_previa = f.linea[j];
    j_previo = j;
    t_previo = t;
    for (std::size_t k = 0; k < w; ++k) {
      const NReal x = f.v[j * w + k];
      if (std::isnan(x)) continue;
      suma[k] += x;
      ++cuenta[k];
      if (static_cast<int>(k) == f.indice[mDir]) {
        sen[k] += std::sin(x * std::numbers::pi / 180);
        cos[k] += std::cos(x * std::numbers::pi / 180);
      }
    }
  }
  cerrar();
  // Many stamps twice with other values: several turbines in a table whose turbine column was not
  // recognised, all but one of which would be dropped.
  if (f.de_archivo && distintas > 0 && distintas * 4 >= static_cast<std::int64_t>(n)) {
    throw Excepcion(f.archivo + ": " + IntATexto(distintas) + " de " +
                    IntATexto(static_cast<std::int64_t>(n)) +
                    " filas repiten la fecha de otra con otros valores (la primera en la línea " +
                    IntATexto(linea_distinta) +
                    "): ¿una tabla de varios molinos? indique su columna con --molino");
  }
  f.t.clear();
  f.t.shrink_to_fit();
  f.v.clear();
  f.v.shrink_to_fit();
  f.linea.clear();
  f.linea.shrink_to_fit();
}

// Values of one source spread over the farm's steps: NaN where the source has nothing.
struct TVista {
  const TFuente* f = nullptr;
  std::int64_t desde = 0;
  std::vector<std::int32_t> fila;  // slot of the source at each farm step, or -1
  void Preparar(const TFuente& fuente, std::int64_t inicio, std::size_t pasos) {
    f = &fuente;
    desde = inicio;
    fila.assign(pasos, -1);
    for (std::size_t i = 0; i < fuente.ranura.size(); ++i) {
      fila[static_cast<std::size_t>((fuente.ranura[i] - inicio) / kPaso)] =
          static_cast<std::int32_t>(i);
    }
  }
  [[nodiscard]] bool Hay(std::size_t k) const { return fila[k] >= 0; }
  [[nodiscard]] NReal Valor(std::size_t k, int m) const {
    const int idx = f->indice[static_cast<std::size_t>(m)];
    if (idx < 0 || fila[k] < 0) return std::numeric_limits<NReal>::quiet_NaN();
    return f->media[static_cast<std::size_t>(fila[k]) * static_cast<std::size_t>(f->ancho) +
                    static_cast<std::size_t>(idx)];
  }
  [[nodiscard]] bool Tiene(int m) const { return f->indice[static_cast<std::size_t>(m)] >= 0; }
};

NReal DensidadFormula(NReal t, NReal p, NReal h) {
  // The models' air density without its plausibility clamp.
  using Ext = long double;
  const Ext te = static_cast<Ext>(t);
  const Ext r =
      (0.34848L * static_cast<Ext>(p) - 0.009L * static_cast<Ext>(h) * std::exp(0.061L * te)) /
      (te + 273.16L);
  return static_cast<NReal>(r);
}

}  // namespace

void RefusarSalidaSobreEntrada(const std::string& salida, const std::string& entrada) {
  std::error_code e;
  if (!salida.empty() && std::filesystem::equivalent(salida, entrada, e)) {
    throw Excepcion("La salida " + salida + " es el archivo de entrada " + entrada +
                    ": no lo sobrescribo");
  }
}

NReal TemperaturaEquivalente(NReal rho, NReal humedad) {
  // The density falls as the temperature rises (numerator down, denominator up): bisection to the
  // last representable step, then the nearer end.
  NReal lo = -120, hi = 120;
  for (int k = 0; k < 200; ++k) {
    const NReal mid = 0.5 * (lo + hi);
    if (mid == lo || mid == hi) break;
    if (DensidadFormula(mid, 1013.25, humedad) > rho) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return std::fabs(DensidadFormula(lo, 1013.25, humedad) - rho) <=
                 std::fabs(DensidadFormula(hi, 1013.25, humedad) - rho)
             ? lo
             : hi;
}

std::optional<TUnidadPotencia> LeerUnidadPotencia(std::string_view s) {
  const std::string k = Minusculas(s);
  if (k == "w") return TUnidadPotencia::W;
  if (k == "kw") return TUnidadPotencia::kW;
  if (k == "mw") return TUnidadPotencia::MW;
  if (k == "%" || k == "pct") return TUnidadPotencia::Porcentaje;
  if (k == "auto") return TUnidadPotencia::Auto;
  return std::nullopt;
}

std::optional<TFormatoFecha> LeerFormatoFecha(std::string_view s) {
  const std::string k = Minusculas(s);
  if (k == "auto") return TFormatoFecha::Auto;
  if (k == "iso" || k == "ymd" || k == "amd") return TFormatoFecha::ISO;
  if (k == "dmy" || k == "dma") return TFormatoFecha::DiaMesAnio;
  if (k == "mdy" || k == "mda") return TFormatoFecha::MesDiaAnio;
  return std::nullopt;
}

std::optional<std::int64_t> LeerSegundos(std::string_view s, TFormatoFecha formato) {
  s = Recortar(s);
  // Suffixes of exported stamps: a UTC mark and a 12-hour clock's AM or PM.
  const auto quitar = [&s](std::string_view fin) {
    if (s.size() <= fin.size()) return false;
    for (std::size_t i = 0; i < fin.size(); ++i) {
      const char c = s[s.size() - fin.size() + i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != fin[i]) return false;
    }
    const char antes = s[s.size() - fin.size() - 1];
    if (antes != ' ' && (antes < '0' || antes > '9')) return false;
    s = Recortar(s.substr(0, s.size() - fin.size()));
    return true;
  };
  (void)(quitar("utc") || quitar("gmt"));
  int meridiano = 0;  // 1: AM, 2: PM
  if (quitar("am") || quitar("a.m.")) {
    meridiano = 1;
  } else if (quitar("pm") || quitar("p.m.")) {
    meridiano = 2;
  }
  std::int64_t g[6] = {0, 0, 0, 0, 0, 0};
  int ancho[6] = {0, 0, 0, 0, 0, 0};
  int k = 0;
  std::size_t i = 0;
  NReal fraccion = 0;
  std::int64_t desfase = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (k >= 6) return std::nullopt;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (ancho[k] >= 9) return std::nullopt;
        g[k] = g[k] * 10 + (s[i] - '0');
        ++ancho[k];
        ++i;
      }
      ++k;
      continue;
    }
    if ((c == '.' || c == ',') && k == 6) {
      // Fraction of a second.
      ++i;
      NReal escala = 0.1;
      if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        fraccion += (s[i] - '0') * escala;
        escala /= 10;
        ++i;
      }
      continue;
    }
    if (k >= 5 && (c == 'Z' || c == 'z') && i + 1 == s.size()) break;
    if (k >= 5 && (c == '+' || (c == '-' && k >= 5))) {
      // Offset from UTC: +hh:mm, +hhmm or +hh.
      const int signo = c == '-' ? -1 : 1;
      std::int64_t h = 0, mi = 0;
      int dig = 0;
      ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9' && dig < 4) {
        (dig < 2 ? h : mi) = (dig < 2 ? h : mi) * 10 + (s[i] - '0');
        ++dig;
        ++i;
        if (dig == 2 && i < s.size() && s[i] == ':') ++i;
      }
      if ((dig != 2 && dig != 4) || i != s.size() || h > 14 || mi > 59) return std::nullopt;
      desfase = signo * (h * 3600 + mi * 60);
      break;
    }
    if (c == ' ' || c == '-' || c == '/' || c == ':' || c == '.' || c == 'T' || c == 't' ||
        c == '_') {
      ++i;
      continue;
    }
    return std::nullopt;
  }
  if (k != 3 && k != 5 && k != 6) return std::nullopt;
  std::int64_t anio = 0, mes = 0, dia = 0;
  int ancho_anio = 0;
  switch (formato) {
    case TFormatoFecha::ISO:
    case TFormatoFecha::Auto:
      anio = g[0], mes = g[1], dia = g[2], ancho_anio = ancho[0];
      break;
    case TFormatoFecha::DiaMesAnio:
      dia = g[0], mes = g[1], anio = g[2], ancho_anio = ancho[2];
      break;
    case TFormatoFecha::MesDiaAnio:
      mes = g[0], dia = g[1], anio = g[2], ancho_anio = ancho[2];
      break;
  }
  // A two-digit year could be any century: refused rather than guessed.
  if (ancho_anio != 4 || anio < 1900 || anio > 2200) return std::nullopt;
  if (!FechaValida(static_cast<int>(anio), static_cast<int>(mes), static_cast<int>(dia)))
    return std::nullopt;
  if (meridiano != 0) {
    // 12:10 AM is ten past midnight, 12:10 PM ten past noon.
    if (k < 5 || g[3] < 1 || g[3] > 12) return std::nullopt;
    g[3] = g[3] % 12 + (meridiano == 2 ? 12 : 0);
  }
  if (g[3] > 24 || g[4] > 59 || g[5] > 60 || (g[3] == 24 && (g[4] != 0 || g[5] != 0)))
    return std::nullopt;
  const auto dias = static_cast<std::int64_t>(std::llround(
      CodificarFecha(static_cast<int>(anio), static_cast<int>(mes), static_cast<int>(dia))));
  return dias * kDia + g[3] * 3600 + g[4] * 60 + g[5] + std::llround(fraccion) - desfase;
}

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
                                                         {"disponibilidad", &c.fdisp}};
  std::string linea;
  for (std::int64_t n = 1; std::getline(f, linea); ++n) {
    if (n == 1 && linea.rfind("\xEF\xBB\xBF", 0) == 0) linea.erase(0, 3);
    // A comment starts at a '#' outside quotes, so a quoted column name may hold one.
    bool comillas = false;
    for (std::size_t i = 0; i < linea.size(); ++i) {
      if (linea[i] == '"') comillas = !comillas;
      if (linea[i] == '#' && !comillas) {
        linea.resize(i);
        break;
      }
    }
    const std::string_view l = Recortar(linea);
    if (l.empty()) continue;
    const std::size_t igual = l.find_first_of("=:");
    const std::size_t col = static_cast<std::size_t>(l.data() - linea.data()) + 1;
    if (igual == std::string_view::npos) {
      throw Excepcion(archivo + ", línea " + IntATexto(n) + ", columna " +
                      IntATexto(static_cast<std::int64_t>(col)) +
                      ": se esperaba «clave = columna»");
    }
    const std::string clave = Minusculas(l.substr(0, igual));
    std::string valor(Recortar(l.substr(igual + 1)));
    if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"')
      valor = valor.substr(1, valor.size() - 2);
    std::string* destino = nullptr;
    for (const auto& [k, d] : claves) {
      if (clave == k) destino = d;
    }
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
    if (destino->empty()) *destino = TextoUTF8(valor);
  }
}

void EscribirSas(const std::string& ruta, const TSeriesSas& s) {
  const TFormatosNeutros neutros;
  const int n = s.NPuntos();
  for (const auto& v : s.series) {
    if (static_cast<int>(v.size()) != n) throw Excepcion(ruta + ": series de distinta longitud");
  }
  const TFechaHoraPartes p = DecodificarFechaHora(RedondearAlMilisegundo(s.inicio));
  std::string t;
  t.reserve(static_cast<std::size_t>(n) * 230 + 256);
  t += "VERSION_FORMATO_SERIES 1\n9\n";
  t += IntATexto(p.anio) + " " + IntATexto(p.mes) + " " + IntATexto(p.dia) + " " +
       IntATexto(p.hora) + " " + IntATexto(p.minuto) + " " + IntATexto(p.segundo) + "\n";
  t += RealANotacionArchivo(1.0 / 6.0) + "\n" + IntATexto(n) + "\n144\n.........\n";
  t += "Vel Ang PE Temp Pre HumRel CGM fDisp NMolinos\n";
  for (int k = 0; k < n; ++k) {
    t += IntATexto(k + 1);
    for (const auto& v : s.series) {
      t += ' ';
      t += RealANotacionArchivo(v[static_cast<std::size_t>(k)]);
    }
    t += '\n';
  }
  EscribirTextoAtomico(ruta, t);
}

TSeriesSas LeerScada(const TOpcionesScada& o, TResumenScada& r) {
  if (o.archivos.empty()) throw Excepcion("No hay archivos SCADA que importar");
  // The series written over one of its own inputs would lose the user's data.
  for (const std::string& a : o.archivos) RefusarSalidaSobreEntrada(o.salida, a);
  if (!o.mastil.empty()) RefusarSalidaSobreEntrada(o.salida, o.mastil);
  // Bounded so that no stamp leaves the calendar the series file can hold.
  if (!(o.paso_minutos >= 1.0 / 60 && o.paso_minutos <= 1440)) {
    throw Excepcion("El paso entre filas debe estar entre 1 s y 1 día (1440 min): " +
                    RealAGeneral(o.paso_minutos));
  }
  if (!(std::fabs(o.desfase_horas) <= 87600)) {
    throw Excepcion("El desfase horario debe estar entre -87600 y 87600 horas (10 años): " +
                    RealAGeneral(o.desfase_horas));
  }
  std::vector<TFuente> molinos;
  std::unordered_map<std::string, std::size_t> por_nombre;
  for (const std::string& a : o.archivos) LeerArchivo(a, o, false, molinos, por_nombre, r);
  std::vector<TFuente> mastiles;
  std::unordered_map<std::string, std::size_t> mastil;
  if (!o.mastil.empty()) LeerArchivo(o.mastil, o, true, mastiles, mastil, r);
  for (TFuente& f : molinos) AGrilla(f, r);
  for (TFuente& f : mastiles) AGrilla(f, r);

  // The wind source: the mast, the named turbine, or the first one.
  const TFuente* viento = nullptr;
  if (!mastiles.empty()) {
    viento = &mastiles.front();
  } else if (!o.viento.empty()) {
    for (const TFuente& f : molinos) {
      if (f.nombre == o.viento || f.archivo == o.viento) viento = &f;
    }
    if (viento == nullptr) {
      std::string lista;
      for (const TFuente& f : molinos) lista += (lista.empty() ? "" : ", ") + f.nombre;
      throw Excepcion("No hay molino «" + o.viento + "» para el viento (hay " + lista + ")");
    }
  } else {
    viento = &molinos.front();
  }
  if (viento->indice[mVel] < 0)
    throw Excepcion(viento->archivo + ": no encuentro la columna de velocidad: indique --vel");
  if (viento->indice[mDir] < 0)
    throw Excepcion(viento->archivo + ": no encuentro la columna de dirección: indique --dir");
  if (mastiles.empty())
    r.supuestos.push_back("viento (velocidad y dirección) del molino " + viento->nombre);

  std::int64_t desde = std::numeric_limits<std::int64_t>::max();
  std::int64_t hasta = std::numeric_limits<std::int64_t>::min();
  for (const auto* lista : {&molinos, &mastiles}) {
    for (const TFuente& f : *lista) {
      if (f.ranura.empty()) continue;
      desde = std::min(desde, f.ranura.front());
      hasta = std::max(hasta, f.ranura.back());
    }
  }
  if ((hasta - desde) / kPaso >= kMaxPasos) {
    throw Excepcion("Las fechas abarcan de " + InstanteISO(static_cast<NReal>(desde) / kDia) +
                    " a " + InstanteISO(static_cast<NReal>(hasta) / kDia) +
                    ": más de 30 años; ¿alguna fecha equivocada?");
  }
  const auto pasos = static_cast<std::size_t>((hasta - desde) / kPaso + 1);
  TVista vv;
  vv.Preparar(*viento, desde, pasos);
  std::vector<TVista> vm(molinos.size());
  for (std::size_t i = 0; i < molinos.size(); ++i) vm[i].Preparar(molinos[i], desde, pasos);

  const NReal neutra_cgm = o.potencia_autorizada_mw > 0 ? o.potencia_autorizada_mw : 1e6;
  const bool dens = vv.Tiene(mDens) && !vv.Tiene(mTemp);
  if (vv.Tiene(mDens) && vv.Tiene(mTemp))
    r.supuestos.push_back("densidad del aire no usada: hay temperatura");
  if (dens) {
    r.supuestos.push_back("densidad del aire llevada a la temperatura que la da a 1013.25 hPa y " +
                          std::string(vv.Tiene(mHum) ? "la humedad medida" : "50 % de humedad"));
  } else {
    if (!vv.Tiene(mTemp)) r.supuestos.push_back("sin temperatura: 15 °C");
    if (!vv.Tiene(mPre)) r.supuestos.push_back("sin presión: 1013.25 hPa");
  }
  if (!vv.Tiene(mHum)) r.supuestos.push_back("sin humedad: 50 %");
  if (!vv.Tiene(mCgm)) {
    r.supuestos.push_back(
        o.potencia_autorizada_mw > 0
            ? "sin consigna: la potencia autorizada, " + RealAGeneral(neutra_cgm) + " MW"
            : "sin consigna: 1000000 MW (sin límite; indique --potencia-autorizada)");
  }
  // Availability measured per turbine is the farm's as their mean: one turbine's would stand for
  // the farm.
  std::size_t con_disponibilidad = 0;
  for (const TVista& m : vm) con_disponibilidad += m.Tiene(mFdisp) ? 1U : 0U;
  if (con_disponibilidad > 1) {
    r.supuestos.push_back("disponibilidad: media de la de los " +
                          IntATexto(static_cast<std::int64_t>(con_disponibilidad)) +
                          " molinos que la miden (0 en los pasos en que un molino no informa)");
  }
  if (con_disponibilidad == 0 && !vv.Tiene(mFdisp)) {
    r.supuestos.push_back("disponibilidad: parte de los " +
                          IntATexto(static_cast<std::int64_t>(molinos.size())) +
                          " molinos que informan y producen (o con viento bajo " +
                          RealAGeneral(o.velocidad_arranque) + " m/s)");
  }

  TSeriesSas s;
  s.inicio = static_cast<NReal>(desde / kDia) + CodificarHora(static_cast<int>(desde % kDia / 3600),
                                                              static_cast<int>(desde % 3600 / 60),
                                                              static_cast<int>(desde % 60), 0);
  for (auto& v : s.series) v.resize(pasos);
  const NReal nan = std::numeric_limits<NReal>::quiet_NaN();
  for (std::size_t k = 0; k < pasos; ++k) {
    NReal vel = vv.Valor(k, mVel), dir = vv.Valor(k, mDir);
    NReal temp = vv.Tiene(mTemp) ? vv.Valor(k, mTemp) : 15;
    NReal pre = vv.Tiene(mPre) ? vv.Valor(k, mPre) : 1013.25;
    NReal hum = vv.Tiene(mHum) ? vv.Valor(k, mHum) : 50;
    if (dens) {
      const NReal rho = vv.Valor(k, mDens);
      pre = 1013.25;
      temp = std::isnan(rho) || std::isnan(hum) ? nan : TemperaturaEquivalente(rho, hum);
    }
    NReal cgm = vv.Tiene(mCgm) ? vv.Valor(k, mCgm) : neutra_cgm;
    if (std::isnan(cgm)) cgm = neutra_cgm;  // an empty set-point cell means none in force
    const bool restringido = vv.Tiene(mCgm) && cgm < neutra_cgm - 0.5;
    NReal pe = 0;
    int informan = 0, disponibles = 0;
    for (std::size_t i = 0; i < vm.size(); ++i) {
      const NReal p = vm[i].Valor(k, mPot);
      if (std::isnan(p)) continue;
      pe += p;
      ++informan;
      NReal v = vm[i].Tiene(mVel) ? vm[i].Valor(k, mVel) : vel;
      if (std::isnan(v)) v = vel;
      if (p > 0 || restringido || (!std::isnan(v) && v < o.velocidad_arranque)) ++disponibles;
    }
    NReal fd = static_cast<NReal>(disponibles) / static_cast<NReal>(vm.size());
    if (con_disponibilidad > 0) {
      // A turbine without a row counts as unavailable; an empty cell is left out.
      NReal suma = 0;
      std::size_t cuenta = 0;
      for (const TVista& m : vm) {
        if (!m.Tiene(mFdisp)) continue;
        const NReal a = m.Hay(k) ? m.Valor(k, mFdisp) : 0;
        if (std::isnan(a)) continue;
        suma += a;
        ++cuenta;
      }
      fd = cuenta > 0 ? suma / static_cast<NReal>(cuenta) : nan;
    } else if (vv.Tiene(mFdisp)) {
      fd = vv.Valor(k, mFdisp);
    }
    if (informan == 0) pe = nan;
    const NReal valores[kNSeriesSas] = {
        vel, dir, pe, temp, pre, hum, cgm, fd, static_cast<NReal>(informan)};
    const bool hueco = std::isnan(vel) || std::isnan(dir) || std::isnan(pe);
    if (hueco) ++r.huecos;
    for (int j = 0; j < kNSeriesSas; ++j) {
      NReal x = valores[j];
      if (std::isnan(x) || (hueco && j != kSasNMolinos)) x = kValorHueco;
      s.series[static_cast<std::size_t>(j)][k] = x;
    }
  }
  if (r.huecos == static_cast<std::int64_t>(pasos)) {
    // A file of nothing but gaps would be written and taken for a farm's series.
    throw Excepcion(viento->archivo +
                    ": ningún paso de 10 minutos tiene a la vez velocidad, dirección y potencia: "
                    "indique sus columnas con --vel, --dir y --potencia");
  }
  r.n_molinos = static_cast<int>(molinos.size());
  r.n_muestras = static_cast<int>(pasos);
  r.desde = s.inicio;
  r.hasta = s.inicio + static_cast<NReal>(pasos - 1) / 144;
  return s;
}

TResumenScada ImportarScada(const TOpcionesScada& o) {
  if (o.salida.empty()) throw Excepcion("Falta el archivo de salida (.sas)");
  TResumenScada r;
  const TSeriesSas s = LeerScada(o, r);
  EscribirSas(o.salida, s);
  return r;
}

void EscribirResumenScada(std::ostream& s, const TResumenScada& r) {
  for (const std::string& x : r.supuestos) s << "  " << x << '\n';
  s << "Filas leídas: " << r.filas_leidas << "; descartadas: " << r.filas_descartadas << '\n';
  for (const std::string& x : r.descartes) s << "  " << x << '\n';
  if (r.filas_descartadas > static_cast<std::int64_t>(r.descartes.size())) {
    s << "  (y " << r.filas_descartadas - static_cast<std::int64_t>(r.descartes.size())
      << " más)\n";
  }
  s << "Molinos: " << r.n_molinos << "; pasos de 10 minutos: " << r.n_muestras
    << "; huecos: " << r.huecos << '\n';
  s << "Desde " << InstanteISO(r.desde) << " hasta " << InstanteISO(r.hasta) << '\n';
}
