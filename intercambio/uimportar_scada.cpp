#include "uimportar_scada.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <unordered_map>

#include "errores.h"
#include "numtext.h"
#include "uinstantes.h"
#include "uscada_central.h"
#include "uscada_grilla.h"
#include "uscada_lectura.h"

using scada::AGrilla;
using scada::kDia;
using scada::kPaso;
using scada::LeerArchivo;
using scada::mDir;
using scada::mVel;
using scada::SeriesDeLaCentral;
using scada::TFuente;

namespace {

// A span beyond this is a wrong stamp rather than a farm's history.
constexpr std::int64_t kMaxPasos = 30 * 366 * 144;

}  // namespace

void RefusarSalidaSobreEntrada(const std::string& salida, const std::string& entrada) {
  std::error_code e;
  if (!salida.empty() && std::filesystem::equivalent(salida, entrada, e)) {
    throw Excepcion("La salida " + salida + " es el archivo de entrada " + entrada +
                    ": no lo sobrescribo");
  }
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

  // The wind source: the mast, the named turbine, or the first one that measures the wind.
  const TFuente* viento = nullptr;
  if (!mastiles.empty()) {
    viento = &mastiles.front();
  } else if (!o.viento.empty()) {
    for (const TFuente& f : molinos) {
      if (NombreComparable(f.nombre) == NombreComparable(o.viento) || f.archivo == o.viento)
        viento = &f;
    }
    if (viento == nullptr) {
      std::string lista;
      for (const TFuente& f : molinos) lista += (lista.empty() ? "" : ", ") + f.nombre;
      throw Excepcion("No hay molino «" + o.viento + "» para el viento (hay " + lista + ")");
    }
  } else {
    const auto mide = std::find_if(molinos.begin(), molinos.end(), [](const TFuente& f) {
      return f.indice[mVel] >= 0 && f.indice[mDir] >= 0;
    });
    viento = mide != molinos.end() ? &*mide : &molinos.front();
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
  TSeriesSas s = SeriesDeLaCentral(molinos, *viento, desde, pasos, o, r);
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
