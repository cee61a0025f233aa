#include "uscada_lectura.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "numtext.h"
#include "uinstantes.h"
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

void LeerArchivo(const std::string& archivo, const TOpcionesScada& o, bool es_mastil,
                 std::vector<TFuente>& fuentes,
                 std::unordered_map<std::string, std::size_t>& por_nombre, TResumenScada& r) {
  TLectorCSV l(archivo, o.csv);
  TMapa m = Mapear(l, o.columnas, r.supuestos);
  if (!es_mastil && m.col[mPot] < 0)
    l.Error(l.LineaCabecera(), -1, "no encuentro la columna de potencia: indique --potencia");
  const NReal factor = m.col[mPot] >= 0 ? FactorPotencia(l, m.col[mPot], o.unidad,
                                                         o.potencia_nominal_mw, r.supuestos)
                                        : 1;
  // A set-point is in the unit its name states ("Setpoint (MW)" beside a power in kW), else in the
  // power's.
  const std::optional<NReal> factor_nombrado =
      m.col[mCgm] >= 0 ? FactorDelNombre(l, m.col[mCgm]) : std::nullopt;
  if (m.col[mCgm] >= 0 && m.col[mPot] < 0 && !factor_nombrado) {
    l.Error(l.LineaCabecera(), m.col[mCgm],
            "una consigna necesita la columna de potencia para su unidad");
  }
  const NReal factor_consigna = factor_nombrado.value_or(factor);
  if (factor_nombrado && m.col[mPot] >= 0 && *factor_nombrado != factor) {
    const char* unidad = *factor_nombrado == 1 ? "MW" : *factor_nombrado == 1e-3 ? "kW" : "W";
    r.supuestos.push_back(archivo + ": consigna en " + unidad + " (por el nombre de la columna)");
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

  const std::string base = std::filesystem::path(archivo).stem().string();
  const std::string donde_consigna = m.col[mCgm] >= 0
                                         ? archivo + ", línea " + IntATexto(l.LineaCabecera()) +
                                               ", columna " + l.NombreColumna(m.col[mCgm])
                                         : std::string();
  std::array<int, kNMagnitudes> indice{};
  int ancho = 0;
  for (int k = 0; k < kNMagnitudes; ++k) {
    indice[static_cast<std::size_t>(k)] = m.col[static_cast<std::size_t>(k)] >= 0 ? ancho++ : -1;
  }
  // Turbines are found by their name, so the same turbine in several tables is one source: in
  // UTF-8 (Latin-1 in one export, UTF-8 in another), and without case or blanks ("WTG 01" in one
  // year's export, "wtg01" in the next).
  auto fuente = [&](std::string_view clave, std::int64_t linea) -> TFuente& {
    const std::string k = NombreComparable(TextoUTF8(clave));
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
    f.donde_consigna = donde_consigna;
    fuentes.push_back(std::move(f));
    return fuentes.back();
  };
  // A file without a turbine column is the turbine of its name: files of the same name (the years
  // of a turbine in folders of their own) are one turbine, apart from the turbine columns' names.
  std::size_t propia = 0;
  if (m.molino < 0) {
    const std::string nombre = es_mastil ? "mástil" : base;
    const std::size_t antes = fuentes.size();
    propia = static_cast<std::size_t>(&fuente(std::string(1, '\0') + nombre, l.LineaCabecera()) -
                                      fuentes.data());
    if (fuentes.size() > antes) {
      fuentes[propia].nombre = nombre;
      fuentes[propia].de_archivo = true;
    }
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
    if (f.tramos.empty() || f.tramos.back().second != archivo)
      f.tramos.emplace_back(f.t.size(), archivo);
    f.t.push_back(t);
    f.linea.push_back(fila.linea);
    for (int k = 0; k < kNMagnitudes; ++k) {
      const int col = m.col[static_cast<std::size_t>(k)];
      if (col < 0) continue;
      std::optional<NReal> x = l.Real(fila, col);
      if (x && k == mPot) *x *= factor;
      if (x && k == mCgm) *x *= factor_consigna;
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

}  // namespace scada
