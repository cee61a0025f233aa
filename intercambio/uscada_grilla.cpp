#include "uscada_grilla.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "errores.h"
#include "numtext.h"

namespace scada {

namespace {

constexpr std::size_t kMaxDescartes = 5;

}  // namespace

void Descartar(TResumenScada& r, const std::string& texto) {
  ++r.filas_descartadas;
  if (r.descartes.size() < kMaxDescartes) r.descartes.push_back(texto);
}

void AGrilla(TFuente& f, TResumenScada& r) {
  const std::size_t n = f.t.size();
  std::vector<std::size_t> orden(n);
  for (std::size_t i = 0; i < n; ++i) orden[i] = i;
  std::size_t desordenadas = 0;
  std::size_t primera = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (f.t[i] < f.t[i - 1]) {
      if (desordenadas++ == 0) primera = i;
    }
  }
  if (desordenadas > 0) {
    std::stable_sort(orden.begin(), orden.end(),
                     [&](std::size_t a, std::size_t b) { return f.t[a] < f.t[b]; });
    r.supuestos.push_back(
        f.ArchivoDe(primera) + ": " + IntATexto(static_cast<std::int64_t>(desordenadas)) +
        " filas con fecha anterior a la de la fila previa (la primera en la línea " +
        IntATexto(f.linea[primera]) + "); ordenadas por fecha");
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
  // The lower tenth: 10-minute rows with gaps still have some 10 minutes apart. A few rows of a
  // turbine that seldom reported say nothing of the file's step.
  if (difs.size() >= 10) {
    std::nth_element(difs.begin(), difs.begin() + static_cast<std::ptrdiff_t>(difs.size() / 10),
                     difs.end());
    f.paso_nativo = difs[difs.size() / 10];
    for (std::size_t i = 1; i < n; ++i) {
      if (f.t[orden[i]] - f.t[orden[i - 1]] == f.paso_nativo) {
        f.donde_paso = f.Donde(orden[i]);
        break;
      }
    }
  }
  const bool fino = paso < kPaso - 60;
  // A stamp halfway between two steps (the centre of its period, hh:05) may belong to either: it
  // goes to the later one, and a source whose stamps mostly stand so is told the way to the other.
  if (!fino) {
    std::size_t mitad = 0, primera_mitad = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if ((f.t[i] % kPaso + kPaso) % kPaso == kPaso / 2 && mitad++ == 0) primera_mitad = i;
    }
    // Told once, for the first of the turbines of a long table.
    const bool dicho = std::any_of(r.avisos.begin(), r.avisos.end(), [](const std::string& a) {
      return a.find("filas a mitad de dos pasos") != std::string::npos;
    });
    if (mitad * 2 > n && !dicho) {
      r.avisos.push_back(f.Donde(primera_mitad) + ": " +
                         IntATexto(static_cast<std::int64_t>(mitad)) + " de " +
                         IntATexto(static_cast<std::int64_t>(n)) +
                         " filas a mitad de dos pasos de 10 minutos, tomadas en el paso siguiente; "
                         "si la fecha es el centro de su período, indique --desfase-horario "
                         "-0.08333");
    }
  }
  const std::size_t w = static_cast<std::size_t>(f.ancho);
  std::vector<NReal> suma(w), sen(w), cos(w);
  std::vector<int> cuenta(w);
  std::int64_t actual = 0;
  bool abierta = false;
  std::int64_t t_previo = 0;
  std::size_t j_previo = 0;
  std::int64_t distintas = 0;
  std::size_t j_distinta = 0;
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
        Descartar(r, f.Donde(j) + ": fecha repetida (se conserva la primera)");
        bool igual = true;
        for (std::size_t k = 0; k < w && igual; ++k) {
          const NReal a = f.v[j * w + k], b = f.v[j_previo * w + k];
          igual = a == b || (std::isnan(a) && std::isnan(b));
        }
        if (!igual && distintas++ == 0) j_distinta = j;
        continue;
      }
      if (!fino) {
        // Two stamps on one step: the one nearer the step's instant stays.
        if (std::llabs(t - actual) >= std::llabs(t_previo - actual)) {
          Descartar(r, f.Donde(j) + ": otra fila más cerca del mismo paso de 10 minutos");
          continue;
        }
        Descartar(r, f.Donde(j_previo) + ": otra fila más cerca del mismo paso de 10 minutos");
        limpiar();
      }
    } else {
      cerrar();
      actual = ranura;
      abierta = true;
      limpiar();
    }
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
  // recognised, or in files of one name, all but one of which would be dropped.
  if (f.de_archivo && distintas > 0 && distintas * 4 >= static_cast<std::int64_t>(n)) {
    std::string motivo = "¿una tabla de varios molinos? indique su columna con --molino";
    if (f.tramos.size() > 1) {
      motivo = "los archivos de un mismo nombre (" + f.tramos.front().second + ", " +
               f.tramos[1].second + ") son un mismo molino: ¿son molinos distintos? renómbrelos";
    }
    throw Excepcion(f.ArchivoDe(j_distinta) + ": " + IntATexto(distintas) + " de " +
                    IntATexto(static_cast<std::int64_t>(n)) +
                    " filas repiten la fecha de otra con otros valores (la primera en la línea " +
                    IntATexto(f.linea[j_distinta]) + "): " + motivo);
  }
  f.t.clear();
  f.t.shrink_to_fit();
  f.v.clear();
  f.v.shrink_to_fit();
  f.linea.clear();
  f.linea.shrink_to_fit();
}

}  // namespace scada
