#include "uscada_lectura.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "numtext.h"
#include "uinstantes.h"
#include "uscada_ancha.h"
#include "uscada_fechas.h"

namespace scada {

namespace {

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

}  // namespace

const std::string& TFuente::ArchivoDe(std::size_t j) const {
  const auto it =
      std::upper_bound(tramos.begin(), tramos.end(), j,
                       [](std::size_t x, const auto& tramo) { return x < tramo.first; });
  return it == tramos.begin() ? archivo : std::prev(it)->second;
}

std::string TFuente::Donde(std::size_t j) const {
  return ArchivoDe(j) + ", línea " + IntATexto(linea[j]);
}

namespace {

// Where the values of a record go: a source (a fixed one, or the one its turbine column names) and
// the file's column of each of its quantities.
struct TDestino {
  std::array<int, kNMagnitudes> col{};
  std::array<int, kNMagnitudes> indice{};
  int ancho = 0;
  int estado = -1;  // the column of its status code
  NReal factor = 1, factor_consigna = 1;
  std::array<std::optional<TConversion>, kNBuscadas> conversion{};
  std::size_t fuente = std::numeric_limits<std::size_t>::max();
  std::string donde_consigna;
};

// The unit a multiplier to MW stands for, for the column list.
std::string UnidadDe(NReal factor, NReal nominal) {
  if (factor == 1) return "MW";
  if (factor == 1e-3) return "kW";
  if (factor == 1e-6) return "W";
  return "% de " + RealAGeneral(nominal) + " MW";
}

const char* UnidadFija(int m) {
  switch (m) {
    case mVel:
      return "m/s";
    case mDir:
      return "grados";
    case mTemp:
      return "°C";
    case mPre:
      return "hPa";
    case mHum:
      return "%";
    case mDens:
      return "kg/m³";
    default:
      return "";
  }
}

// A status code in one of the lists the user gave: codes compared as numbers when both are,
// names without case or blanks.
bool EnLista(std::string_view codigo, const std::vector<std::string>& lista) {
  const std::string k = NombreComparable(codigo);
  const std::optional<NReal> x = LeerReal(codigo);
  for (const std::string& e : lista) {
    if (NombreComparable(e) == k) return true;
    const std::optional<NReal> y = LeerReal(e);
    if (x && y && *x == *y) return true;
  }
  return false;
}

}  // namespace

void LeerArchivo(const std::string& archivo, const TOpcionesScada& o, bool es_mastil,
                 std::vector<TFuente>& fuentes,
                 std::unordered_map<std::string, std::size_t>& por_nombre,
                 std::vector<TFuente>& central, const TZonaHoraria* zona, TResumenScada& r) {
  TOpcionesCSV opciones_csv = o.csv;
  opciones_csv.es_fecha = PareceFecha;
  TLectorCSV l(archivo, opciones_csv);
  // A wide table: a group of columns per turbine. A turbine column or a power column named by the
  // user says the table is not one.
  std::vector<TGrupoMolino> grupos;
  if (!es_mastil && o.columnas.potencia.empty() &&
      (o.columnas.molino.empty() || o.columnas.molino == "-")) {
    grupos = GruposDeMolinos(l.Cabecera(), o.patron_molino,
                             [](const std::string& n) { return EsNombreDe(mPot, n); });
  } else if (!o.patron_molino.empty()) {
    l.Error(l.LineaCabecera(), -1,
            "--patron-molino no va con --potencia ni con --molino: es para tablas con un grupo "
            "de columnas por molino");
  }
  if (!o.patron_molino.empty() && grupos.empty() && !es_mastil) {
    l.Error(l.LineaCabecera(), -1,
            "--patron-molino «" + o.patron_molino +
                "» no encuentra dos o más molinos con columna de potencia en la cabecera");
  }
  const bool ancha = !grupos.empty();
  std::vector<bool> de_grupo(static_cast<std::size_t>(l.NColumnas()), false);
  for (const TGrupoMolino& g : grupos) {
    for (const int c : g.columnas) de_grupo[static_cast<std::size_t>(c)] = true;
  }
  // The file's own columns: for a wide table, those of no turbine.
  TColumnasScada columnas_archivo = o.columnas;
  if (ancha) columnas_archivo.molino = "-";
  TMapa m = Mapear(l, columnas_archivo, r.supuestos, nullptr, ancha ? &de_grupo : nullptr);
  std::vector<TMapa> mapas_grupo;
  if (ancha) {
    TColumnasScada solo{};
    solo.fecha = solo.hora = solo.secuencia = solo.molino = "-";
    std::vector<std::string> ignorados;
    std::string lista;
    for (const TGrupoMolino& g : grupos) {
      std::vector<std::string> nombres(static_cast<std::size_t>(l.NColumnas()));
      std::vector<bool> fuera(static_cast<std::size_t>(l.NColumnas()), true);
      for (std::size_t j = 0; j < g.columnas.size(); ++j) {
        nombres[static_cast<std::size_t>(g.columnas[j])] = g.restos[j];
        fuera[static_cast<std::size_t>(g.columnas[j])] = false;
      }
      mapas_grupo.push_back(Mapear(l, solo, ignorados, &nombres, &fuera));
    }
    r.supuestos.push_back(archivo + ": tabla ancha de " +
                          IntATexto(static_cast<std::int64_t>(grupos.size())) + " molinos (" +
                          grupos.front().nombre + " … " + grupos.back().nombre + ") por " +
                          (o.patron_molino.empty() ? std::string("el nombre de sus columnas")
                                                   : "--patron-molino " + o.patron_molino));
    // Every turbine's columns as the first one's, or the difference told.
    for (std::size_t g = 0; g < grupos.size(); ++g) {
      std::string texto;
      for (int k = 0; k < kNBuscadas; ++k) {
        const int c = mapas_grupo[g].col[static_cast<std::size_t>(k)];
        if (c >= 0) texto += std::string(" ") + kNombresMagnitud[k] + "=" + l.NombreColumna(c);
      }
      if (mapas_grupo[g].estado >= 0) texto += " estado=" + l.NombreColumna(mapas_grupo[g].estado);
      r.supuestos.push_back(archivo + ": molino " + grupos[g].nombre + ":" + texto);
    }
  }
  if (!es_mastil && !ancha && m.col[mPot] < 0) {
    l.Error(l.LineaCabecera(), -1,
            "no encuentro la columna de potencia: indique --potencia" +
                (l.Busqueda().empty()
                     ? std::string()
                     : " (busqué la cabecera en " + l.Busqueda() +
                           ": ninguna tiene fechas debajo; indique --fila-cabecera N)"));
  }
  const auto factor_de = [&](const TMapa& mapa, TDestino& d) {
    d.col = mapa.col;
    d.estado = mapa.estado;
    d.factor = mapa.col[mPot] >= 0
                   ? FactorPotencia(l, mapa.col[mPot], o.unidad, o.potencia_nominal_mw, r.supuestos)
                   : 1;
    // A set-point is in the unit its name states ("Setpoint (MW)" beside a power in kW), else in
    // the power's.
    const std::optional<NReal> factor_nombrado =
        mapa.col[mCgm] >= 0 ? FactorDelNombre(l, mapa.col[mCgm]) : std::nullopt;
    if (mapa.col[mCgm] >= 0 && mapa.col[mPot] < 0 && !factor_nombrado) {
      l.Error(l.LineaCabecera(), mapa.col[mCgm],
              "una consigna necesita la columna de potencia para su unidad");
    }
    d.factor_consigna = factor_nombrado.value_or(d.factor);
    if (factor_nombrado && mapa.col[mPot] >= 0 && *factor_nombrado != d.factor) {
      const char* unidad = *factor_nombrado == 1 ? "MW" : *factor_nombrado == 1e-3 ? "kW" : "W";
      r.supuestos.push_back(archivo + ": consigna en " + unidad + " (por el nombre de la columna)");
    }
    // A speed in km/h or a temperature in °F is within the plausible range of m/s or °C: only the
    // unit its column states tells them apart.
    for (const int k : {mVel, mDir, mTemp, mPre}) {
      const int col = mapa.col[static_cast<std::size_t>(k)];
      if (col < 0) continue;
      d.conversion[static_cast<std::size_t>(k)] = ConversionDelNombre(l, col, k);
      if (const auto& c = d.conversion[static_cast<std::size_t>(k)]) {
        r.supuestos.push_back(archivo + ": " + kNombresMagnitud[k] + " en " + c->unidad +
                              " (por la unidad de su columna), llevada a " + UnidadFija(k));
      }
    }
    d.donde_consigna = mapa.col[mCgm] >= 0 ? archivo + ", línea " + IntATexto(l.LineaCabecera()) +
                                                 ", columna " + l.NombreColumna(mapa.col[mCgm])
                                           : std::string();
  };
  // The status codes say when a turbine ran and when it was held down, once the codes are given.
  const bool por_estado = !o.estado_disponible.empty() || !o.estado_restringido.empty();
  const auto indices = [&](TDestino& d) {
    d.ancho = 0;
    for (int k = 0; k < kNMagnitudes; ++k) {
      const bool hay =
          k < kNBuscadas ? d.col[static_cast<std::size_t>(k)] >= 0 : por_estado && d.estado >= 0;
      d.indice[static_cast<std::size_t>(k)] = hay ? d.ancho++ : -1;
    }
  };
  std::vector<TDestino> destinos;
  if (ancha) {
    // What the turbines' columns say of their units, once.
    const std::size_t antes = r.supuestos.size();
    for (const TMapa& mg : mapas_grupo) {
      TDestino d;
      factor_de(mg, d);
      indices(d);
      destinos.push_back(std::move(d));
    }
    std::vector<std::string> unicos;
    for (std::size_t i = antes; i < r.supuestos.size(); ++i) {
      if (std::find(unicos.begin(), unicos.end(), r.supuestos[i]) == unicos.end())
        unicos.push_back(r.supuestos[i]);
    }
    r.supuestos.resize(antes);
    r.supuestos.insert(r.supuestos.end(), unicos.begin(), unicos.end());
  } else {
    TDestino d;
    factor_de(m, d);
    indices(d);
    destinos.push_back(std::move(d));
  }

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
    // The first 2000 stamps, each once: a long table repeats a stamp for every turbine, and 2000
    // of its rows may not reach the first midnight that tells day from month.
    std::vector<std::string> muestras;
    while (muestras.size() < 2000 && l.Siguiente(fila)) {
      if (static_cast<std::size_t>(m.fecha) >= fila.campos.size()) continue;
      const std::string_view s = Recortar(fila.campos[static_cast<std::size_t>(m.fecha)]);
      if (muestras.empty() || muestras.back() != s) muestras.emplace_back(s);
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

  // How each column is read, for the summary's preview.
  {
    std::vector<std::string> rol(static_cast<std::size_t>(l.NColumnas()), "sin usar");
    const auto poner = [&](int c, const std::string& que) {
      if (c >= 0) rol[static_cast<std::size_t>(c)] = que;
    };
    poner(m.fecha, "fecha (" + std::string(sin_fecha ? "" : NombreFormato(formato)) +
                       (zona != nullptr ? ", hora de " + zona->Nombre() : std::string()) + ")");
    poner(m.hora, "hora del día");
    poner(m.secuencia, "secuencia");
    poner(m.molino, "molino (nombre de cada fila)");
    const auto magnitudes = [&](const TMapa& mapa, const TDestino& d, const std::string& de) {
      for (int k = 0; k < kNBuscadas; ++k) {
        const int c = mapa.col[static_cast<std::size_t>(k)];
        if (c < 0) continue;
        std::string u = UnidadFija(k);
        if (k == mPot) u = UnidadDe(d.factor, o.potencia_nominal_mw);
        if (k == mCgm) u = UnidadDe(d.factor_consigna, o.potencia_nominal_mw);
        if (const auto& cv = d.conversion[static_cast<std::size_t>(k)]) u = cv->unidad + " → " + u;
        poner(c, std::string(kNombresMagnitud[k]) + (u.empty() ? "" : " [" + u + "]") + de);
      }
      if (mapa.estado >= 0) {
        poner(mapa.estado, std::string("estado") + (por_estado ? "" : " (no usado)") + de);
      }
    };
    if (ancha) {
      for (std::size_t g = 0; g < grupos.size(); ++g)
        magnitudes(mapas_grupo[g], destinos[g], ", molino " + grupos[g].nombre);
    } else {
      magnitudes(m, destinos[0], es_mastil ? ", mástil" : "");
    }
    if (ancha) {
      TMapa sin_potencia = m;
      sin_potencia.col[mPot] = -1;
      magnitudes(sin_potencia, TDestino{}, ", de la central");
    }
    for (int c = 0; c < l.NColumnas(); ++c) {
      r.columnas.push_back(archivo + ", columna " + l.NombreColumna(c) +
                           (l.Unidad(c).empty() ? "" : " [" + std::string(l.Unidad(c)) + "]") +
                           ": " + rol[static_cast<std::size_t>(c)]);
    }
  }

  const std::string base = std::filesystem::path(archivo).stem().string();
  // Turbines are found by their name, so the same turbine in several tables is one source: in
  // UTF-8 (Latin-1 in one export, UTF-8 in another), and without case or blanks ("WTG 01" in one
  // year's export, "wtg01" in the next).
  auto fuente = [&](std::string_view clave, std::int64_t linea, const TDestino& d) -> std::size_t {
    const std::string k = NombreComparable(TextoUTF8(clave));
    const auto it = por_nombre.find(k);
    if (it != por_nombre.end()) {
      TFuente& f = fuentes[it->second];
      if (f.indice != d.indice) {
        l.Error(linea, m.molino,
                "el molino «" + f.nombre + "» tiene otras columnas en " + f.archivo);
      }
      return it->second;
    }
    por_nombre.emplace(k, fuentes.size());
    TFuente f;
    f.nombre = TextoUTF8(clave);
    f.archivo = archivo;
    f.indice = d.indice;
    f.ancho = d.ancho;
    f.donde_consigna = d.donde_consigna;
    fuentes.push_back(std::move(f));
    return fuentes.size() - 1;
  };
  // A file without a turbine column is the turbine of its name: files of the same name (the years
  // of a turbine in folders of their own) are one turbine, apart from the turbine columns' names.
  if (ancha) {
    for (std::size_t g = 0; g < grupos.size(); ++g) {
      const std::size_t antes = fuentes.size();
      destinos[g].fuente = fuente(grupos[g].nombre, l.LineaCabecera(), destinos[g]);
      if (g > 0 && fuentes.size() > antes) fuentes[destinos[g].fuente].eco = true;
    }
    // The farm's own columns: its set-point, its availability, a mast's wind and weather. Its
    // set-point is in the unit its name states, else in the turbines' power's.
    TDestino d;
    d.col = m.col;
    d.col[mPot] = -1;
    d.estado = m.estado;
    if (m.col[mCgm] >= 0) {
      const std::optional<NReal> f = FactorDelNombre(l, m.col[mCgm]);
      d.factor_consigna = f.value_or(destinos.front().factor);
      d.donde_consigna = archivo + ", línea " + IntATexto(l.LineaCabecera()) + ", columna " +
                         l.NombreColumna(m.col[mCgm]);
      if (!f) {
        r.supuestos.push_back(archivo + ": consigna de la central " + l.NombreColumna(m.col[mCgm]) +
                              " en " + UnidadDe(d.factor_consigna, o.potencia_nominal_mw) +
                              ", la unidad de la potencia de los molinos");
      }
    }
    indices(d);
    if (d.ancho > 0) {
      TFuente f;
      f.nombre = "central";
      f.archivo = archivo;
      f.indice = d.indice;
      f.ancho = d.ancho;
      f.donde_consigna = d.donde_consigna;
      f.de_archivo = true;
      d.fuente = central.size();
      central.push_back(std::move(f));
      destinos.push_back(std::move(d));
    }
  } else if (m.molino < 0) {
    const std::string nombre = es_mastil ? "mástil" : base;
    const std::size_t antes = fuentes.size();
    destinos[0].fuente = fuente(std::string(1, '\0') + nombre, l.LineaCabecera(), destinos[0]);
    if (fuentes.size() > antes) {
      fuentes[destinos[0].fuente].nombre = nombre;
      fuentes[destinos[0].fuente].de_archivo = true;
    }
  }
  const std::size_t n_molinos_destino = ancha ? grupos.size() : 1;

  std::set<std::string> estados_no_usados;
  std::vector<char> con_tramo;
  std::int64_t n = 0;
  // Rows of a long table share their stamp with the other turbines': read once.
  std::string fecha_previa;
  std::string fecha_y_hora;
  std::int64_t t_previo = 0;
  bool previo_con_zona = false;
  bool hay_previa = false;
  while (l.Siguiente(fila)) {
    ++n;
    ++r.filas_leidas;
    std::int64_t t = 0;
    bool con_zona = false;
    if (!sin_fecha) {
      std::string_view s = l.Campo(fila, m.fecha);
      if (m.hora >= 0) {
        fecha_y_hora.assign(Recortar(s));
        fecha_y_hora += ' ';
        fecha_y_hora += Recortar(l.Campo(fila, m.hora));
        s = fecha_y_hora;
      }
      if (!hay_previa || s != fecha_previa) {
        const auto seg = LeerSegundos(s, formato, &previo_con_zona);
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
      con_zona = previo_con_zona;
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
      destinos[0].fuente = fuente(nombre, fila.linea, destinos[0]);
    }
    // A wall-clock stamp to UTC; the hour a clock change repeats, by the order it comes in for
    // each turbine (the whole row of a wide table).
    if (zona != nullptr && !sin_fecha && !con_zona) {
      const TZonaHoraria::TInstante i = zona->AUTC(t);
      switch (i.tipo) {
        case TZonaHoraria::TTipo::Unica:
          t = i.primero;
          break;
        case TZonaHoraria::TTipo::Inexistente:
          l.Error(fila.linea, m.fecha,
                  "la hora «" + TextoUTF8(Recortar(fecha_previa).substr(0, 40)) +
                      "» no existe en " + zona->Nombre() + ": el reloj se adelanta a esa hora");
        case TZonaHoraria::TTipo::Repetida: {
          ++r.filas_hora_repetida;
          std::vector<std::int64_t>& vistas = fuentes[destinos[0].fuente].repetidas;
          if (std::find(vistas.begin(), vistas.end(), t) != vistas.end()) {
            t = i.segundo;
          } else {
            vistas.push_back(t);
            t = i.primero;
          }
          break;
        }
      }
    }
    for (std::size_t di = 0; di < destinos.size(); ++di) {
      const TDestino& d = destinos[di];
      TFuente& f = di < n_molinos_destino ? fuentes[d.fuente] : central[d.fuente];
      // Each source gets the file once: its records from here on come from it.
      const std::size_t marca = di < n_molinos_destino ? d.fuente : fuentes.size() + d.fuente;
      if (marca >= con_tramo.size()) con_tramo.resize(marca + 1, 0);
      if (con_tramo[marca] == 0) {
        con_tramo[marca] = 1;
        if (f.tramos.empty() || f.tramos.back().second != archivo)
          f.tramos.emplace_back(f.t.size(), archivo);
      }
      f.t.push_back(t);
      f.linea.push_back(fila.linea);
      for (int k = 0; k < kNBuscadas; ++k) {
        const int col = d.col[static_cast<std::size_t>(k)];
        if (col < 0) continue;
        std::optional<NReal> x = l.Real(fila, col);
        if (x && k == mPot) *x *= d.factor;
        if (x && k == mCgm) *x *= d.factor_consigna;
        if (x && d.conversion[static_cast<std::size_t>(k)]) {
          const TConversion& cv = *d.conversion[static_cast<std::size_t>(k)];
          *x = *x * cv.factor + cv.suma;
        }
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
      if (d.estado >= 0 && por_estado) {
        // Available and held down as shares of the step, so finer records average into it.
        const std::string_view codigo = Recortar(l.Campo(fila, d.estado));
        NReal disponible = std::numeric_limits<NReal>::quiet_NaN();
        NReal restringido = std::numeric_limits<NReal>::quiet_NaN();
        if (EnLista(codigo, o.estado_restringido)) {
          disponible = restringido = 1;
        } else if (EnLista(codigo, o.estado_disponible)) {
          disponible = 1;
          restringido = 0;
        } else if (!codigo.empty()) {
          ++r.estados_desconocidos[TextoUTF8(codigo.substr(0, 40))];
        }
        f.v.push_back(disponible);
        f.v.push_back(restringido);
      } else if (d.estado >= 0 && estados_no_usados.size() < 8) {
        const std::string_view codigo = Recortar(l.Campo(fila, d.estado));
        if (!codigo.empty()) estados_no_usados.insert(TextoUTF8(codigo.substr(0, 40)));
      }
    }
  }
  if (n == 0) l.Error(l.LineaCabecera() + 1, -1, "el archivo no tiene filas de datos");
  if (!estados_no_usados.empty()) {
    std::string lista;
    for (const std::string& e : estados_no_usados) lista += (lista.empty() ? "«" : ", «") + e + "»";
    r.avisos.push_back(archivo + ": la columna de estado no se usa (códigos " + lista +
                       "…): indique --estado-disponible y --estado-restringido para que cuente "
                       "en la disponibilidad y en las consignas");
  }
  // More power columns than turbines: a table of a column per turbine read as one turbine.
  int columnas_potencia = 0;
  std::string nombres;
  for (int c = 0; c < l.NColumnas(); ++c) {
    const std::string k = NombreComparable(l.Cabecera()[static_cast<std::size_t>(c)]);
    bool estadistica = false;
    for (const char* e : {"max", "min", "std", "dev", "desv", "avg", "mean", "media", "count",
                          "cuenta", "central", "park", "farm", "parque", "total", "grid"}) {
      estadistica = estadistica || k.find(e) != std::string::npos;
    }
    if (!estadistica && EsNombreDe(mPot, l.Cabecera()[static_cast<std::size_t>(c)])) {
      if (++columnas_potencia <= 3) nombres += l.NombreColumna(c) + ", ";
    }
  }
  std::int64_t del_archivo = 0;
  for (const TFuente& f : fuentes) {
    for (const auto& tramo : f.tramos) {
      if (tramo.second != archivo) continue;
      ++del_archivo;
      break;
    }
  }
  if (!es_mastil && columnas_potencia > del_archivo) {
    l.Error(l.LineaCabecera(), -1,
            IntATexto(columnas_potencia) + " columnas de potencia de molino (" + nombres + "…) y " +
                IntATexto(del_archivo) + (del_archivo == 1 ? " molino" : " molinos") +
                ": ¿una tabla con columnas de cada molino? Indique --patron-molino con la parte "
                "de sus nombres que nombra al molino (p. ej. \"^(WTG\\d+)\")");
  }
}

}  // namespace scada
