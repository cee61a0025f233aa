/*
 * Turns SCADA files (per-turbine files, an optional mast file and a farm's own columns in wide
 * tables) into one run of 10-minute series, plus a summary of what was assumed and what looks
 * doubtful. LeerScada reads each file with LeerArchivo, joins the farm columns of several tables
 * into one source, puts every source on the 10-minute grid with AGrilla, and picks the wind
 * source. It then spans the grid from the earliest to the latest slot of any source and builds the
 * series with SeriesDeLaCentral. Last come the plausibility checks: a refusal for what cannot be
 * the farm's, a warning in the summary for what the user can judge. ImportarScada writes the
 * result with EscribirSas, and EscribirResumenScada prints the summary.
 */
#include "uimportar_scada.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <unordered_map>

#include "errores.h"
#include "numtext.h"
#include "uinstantes.h"
#include "uscada_central.h"
#include "uscada_grilla.h"
#include "uscada_lectura.h"
#include "uscada_zona.h"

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

// A series that reads but cannot be the farm's is refused before it is written; one that may be
// wrong for a reason the user can judge is written with a warning.
void ComprobarVerosimilitud(const std::vector<TFuente>& molinos, const TSeriesSas& s,
                            std::size_t pasos, const TOpcionesScada& o, TResumenScada& r) {
  // Names that read as numbers point to a measurement column taken for the turbine column. Sources
  // named after their file are skipped. The first three names are kept for the message, and 100 or
  // more refuse.
  std::size_t numericos = 0;
  std::string ejemplos;
  for (const TFuente& f : molinos) {
    if (f.de_archivo || !LeerReal(f.nombre)) continue;
    if (++numericos <= 3) ejemplos += "«" + f.nombre + "», ";
  }
  if (numericos >= 100) {
    throw Excepcion("La columna de molino da " + IntATexto(static_cast<std::int64_t>(numericos)) +
                    " molinos de nombre numérico (" + ejemplos +
                    "…): es una medida, no el nombre de un molino; indique la columna de molino "
                    "con --molino, o --molino - si no la hay");
  }
  const auto serie = [&](int j) -> const std::vector<NReal>& {
    return s.series[static_cast<std::size_t>(j)];
  };
  const auto hueco = [](NReal x) { return x == kValorHueco; };
  // With 1008 steps, 505 gaps refuse (1010 > 1008) and 504 pass.
  if (!o.admitir_huecos && static_cast<std::size_t>(r.huecos) * 2 > pasos) {
    throw Excepcion(IntATexto(r.huecos) + " de " + IntATexto(static_cast<std::int64_t>(pasos)) +
                    " pasos de 10 minutos son huecos, más de la mitad: ¿fechas mal leídas "
                    "(orden, zona horaria), archivos de otros períodos o columnas equivocadas? Si "
                    "la serie es así, indique --admitir-huecos");
  }
  NReal maxima = 0;
  std::size_t altos = 0, primero = 0;
  std::size_t bajo_consigna = 0, sobre_consigna = 0, con_dato = 0;
  const NReal aut = o.potencia_autorizada_mw;
  // One pass over the farm power finds its maximum, the steps above 1.2 times the authorized power
  // (and the first of them), and, where the setpoint has data, the steps with a setpoint under or
  // over the authorized power. Every comparison with the authorized power is skipped when none is
  // given.
  for (std::size_t k = 0; k < pasos; ++k) {
    const NReal pe = serie(kSasPE)[k];
    if (hueco(pe)) continue;
    ++con_dato;
    maxima = std::max(maxima, pe);
    // `altos++ == 0` holds only on the first high step, so `primero` keeps that one.
    if (aut > 0 && pe > 1.2 * aut && altos++ == 0) primero = k;
    const NReal cgm = serie(kSasCGM)[k];
    if (aut > 0 && !hueco(cgm)) {
      // The 1e-9 keeps a setpoint equal to the authorized power from counting as below it through
      // rounding. "Over" means more than 1.01 times the authorized power, e.g. above 50.5 MW for
      // 50 MW.
      bajo_consigna += cgm < aut - 1e-9 ? 1U : 0U;
      sobre_consigna += cgm > 1.01 * aut ? 1U : 0U;
    }
  }
  if (altos > 0) {
    // A step's stamp is s.inicio plus k/144 days (144 ten-minute steps a day), so step 288 is two
    // days after the start.
    throw Excepcion(
        "La potencia de la central pasa de 1.2 veces la autorizada (" + RealAGeneral(aut) +
        " MW) en " + IntATexto(static_cast<std::int64_t>(altos)) + " pasos, el primero " +
        InstanteISO(s.inicio + static_cast<NReal>(primero) / 144) + " con " +
        RealAGeneral(serie(kSasPE)[primero]) +
        " MW: ¿unidad de la potencia, molinos de otra central o potencia autorizada equivocada "
        "(--potencia-autorizada)?");
  }
  const std::size_t n_modelo = o.potencias_modelo_mw.size();
  if (n_modelo > 0 && n_modelo != molinos.size()) {
    r.avisos.push_back("el modelo " + o.modelo + " tiene " +
                       IntATexto(static_cast<std::int64_t>(n_modelo)) + " molinos y los archivos " +
                       IntATexto(static_cast<std::int64_t>(molinos.size())) +
                       ": la potencia de la central no es la de los molinos del modelo");
  }
  // The reference for "too low" is the authorized power. When that is not positive (NaN included,
  // through the negated test), it is the sum of the model's turbine powers; with neither, no
  // warning is given.
  NReal nominal = aut;
  if (!(nominal > 0)) {
    nominal = 0;
    for (const NReal p : o.potencias_modelo_mw) nominal += p;
  }
  // The warning needs at least a week of steps with data (144 × 7 = 1008).
  if (nominal > 0 && con_dato >= 144 * 7 && maxima < 0.5 * nominal) {
    r.avisos.push_back("la potencia de la central no pasa de " + RealAGeneral(maxima) +
                       " MW, menos de la mitad de su potencia autorizada (" +
                       RealAGeneral(nominal) +
                       " MW): ¿faltan molinos, o la potencia está en otra unidad?");
  }
  // The share is integer per cent: 600 setpoints below out of 1000 steps with data prints 60 %.
  if (con_dato > 0 && bajo_consigna * 2 > con_dato) {
    r.avisos.push_back(
        "la consigna está por debajo de la potencia autorizada (" + RealAGeneral(aut) + " MW) en " +
        IntATexto(static_cast<std::int64_t>(bajo_consigna * 100 / con_dato)) +
        " % de los pasos: la central estaría restringida casi siempre; ¿es la consigna de "
        "otra central, o la potencia autorizada la de otro parque?");
  }
  if (con_dato > 0 && sobre_consigna * 2 > con_dato) {
    r.avisos.push_back(
        "la consigna pasa de la potencia autorizada (" + RealAGeneral(aut) + " MW) en " +
        IntATexto(static_cast<std::int64_t>(sobre_consigna * 100 / con_dato)) +
        " % de los pasos: ¿está en otra unidad, o es la potencia autorizada la equivocada?");
  }
  // A humidity written as a fraction (0.65) reads as under 1 %: air that dry is all but unknown,
  // and the neutral value is 50.
  NReal humedad_maxima = -1;
  for (const NReal x : serie(kSasHumRel)) {
    if (!hueco(x)) humedad_maxima = std::max(humedad_maxima, x);
  }
  // A maximum still at -1 means no humidity data at all, and gives no warning.
  if (humedad_maxima >= 0 && humedad_maxima <= 1) {
    r.avisos.push_back("la humedad relativa no pasa de " + RealAGeneral(humedad_maxima) +
                       " % en ningún paso: ¿está en fracción (de 0 a 1)? se toma en %");
  }
}

// Rows a quarter of an hour or more apart (15-minute, half-hourly means) each fill the step nearest
// them and leave the steps between as gaps: under half of them, so the gap count alone lets such a
// series through as if it were a 10-minute one.
void ComprobarPasoNativo(const std::vector<TFuente>& molinos, const std::vector<TFuente>& mastiles,
                         const TOpcionesScada& o, TResumenScada& r) {
  // `paso_nativo` is in seconds: 900 is 15 minutes. Only the first coarse source is reported,
  // since a refusal throws and a warning returns.
  constexpr std::int64_t kPasoGrueso = 15 * 60;
  for (const auto* lista : {&molinos, &mastiles}) {
    for (const TFuente& f : *lista) {
      if (f.paso_nativo < kPasoGrueso) continue;
      const std::string texto = "sus filas van cada " +
                                RealAGeneral(static_cast<NReal>(f.paso_nativo) / 60) +
                                " minutos o más (nueve de cada diez intervalos), no cada 10";
      if (!o.admitir_huecos) {
        throw Excepcion(f.donde_paso + ": " + texto +
                        ": cada fila ocuparía un paso de 10 minutos y los demás serían huecos; si "
                        "la serie es así, indique --admitir-huecos");
      }
      r.avisos.push_back(f.archivo + ": " + texto +
                         "; cada una ocupa un paso de 10 minutos y los demás son huecos");
      return;
    }
  }
}

}  // namespace

// An empty output never matches. The error_code form of equivalent returns false instead of
// throwing when a file does not exist yet, so an output not yet written passes.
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
  if (!o.zona_horaria.empty() && o.desfase_horas != 0) {
    throw Excepcion(
        "--desfase-horario y --zona-horaria dicen dos cosas de la misma hora: indique una");
  }
  std::optional<scada::TZonaHoraria> zona;
  if (!o.zona_horaria.empty()) zona.emplace(o.zona_horaria);
  const scada::TZonaHoraria* z = zona ? &*zona : nullptr;
  std::vector<TFuente> molinos;
  std::unordered_map<std::string, std::size_t> por_nombre;
  std::vector<TFuente> centrales;
  for (const std::string& a : o.archivos)
    LeerArchivo(a, o, false, molinos, por_nombre, centrales, z, r);
  std::vector<TFuente> mastiles;
  std::unordered_map<std::string, std::size_t> mastil;
  if (!o.mastil.empty()) LeerArchivo(o.mastil, o, true, mastiles, mastil, centrales, z, r);
  // The farm's own columns of several wide tables (a year in two files) are one source.
  TFuente* central = centrales.empty() ? nullptr : &centrales.front();
  // Every further table must have the first one's column index. Its segments are shifted by the
  // rows already gathered before those rows are appended: a segment at row 5 of the second table,
  // after 1000 rows, becomes row 1005.
  for (std::size_t i = 1; i < centrales.size(); ++i) {
    TFuente& c = centrales[i];
    if (c.indice != central->indice) {
      throw Excepcion(c.archivo + ": las columnas de la central no son las de " + central->archivo);
    }
    for (const auto& [j, a] : c.tramos) central->tramos.emplace_back(central->t.size() + j, a);
    central->t.insert(central->t.end(), c.t.begin(), c.t.end());
    central->linea.insert(central->linea.end(), c.linea.begin(), c.linea.end());
    central->v.insert(central->v.end(), c.v.begin(), c.v.end());
  }
  // `eco` gathers the summary of turbines marked eco and of the farm columns. It is never read
  // afterwards, so their counts stay out of the user's summary.
  TResumenScada eco;
  for (TFuente& f : molinos) AGrilla(f, f.eco ? eco : r);
  for (TFuente& f : mastiles) AGrilla(f, r);
  if (central != nullptr) AGrilla(*central, eco);
  // A wide table's own wind columns are its mast's.
  if (mastiles.empty() && central != nullptr && central->indice[mVel] >= 0 &&
      central->indice[mDir] >= 0) {
    // `central` is cleared after the move, so the span below never reads the moved-from source.
    mastiles.push_back(std::move(*central));
    central = nullptr;
    r.supuestos.push_back(mastiles.front().archivo +
                          ": viento de las columnas de la central, como de un mástil");
  }

  // The wind source: the mast, the named turbine, or the first one that measures the wind.
  const TFuente* viento = nullptr;
  if (!mastiles.empty()) {
    viento = &mastiles.front();
  } else if (!o.viento.empty()) {
    // Names are compared without blanks or case, and the file name also matches. The loop does not
    // stop at a match, so the last one wins.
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
    // The fallback to the first turbine, when none measures both, ends in the refusals just below,
    // which name the missing column.
    viento = mide != molinos.end() ? &*mide : &molinos.front();
  }
  if (viento->indice[mVel] < 0)
    throw Excepcion(viento->archivo + ": no encuentro la columna de velocidad: indique --vel");
  if (viento->indice[mDir] < 0)
    throw Excepcion(viento->archivo + ": no encuentro la columna de dirección: indique --dir");
  if (mastiles.empty())
    r.supuestos.push_back("viento (velocidad y dirección) del molino " + viento->nombre);

  // The bounds start at the extremes, so the first slot of any source sets them.
  std::int64_t desde = std::numeric_limits<std::int64_t>::max();
  std::int64_t hasta = std::numeric_limits<std::int64_t>::min();
  for (const auto* lista : {&molinos, &mastiles}) {
    for (const TFuente& f : *lista) {
      if (f.ranura.empty()) continue;
      desde = std::min(desde, f.ranura.front());
      hasta = std::max(hasta, f.ranura.back());
    }
  }
  if (central != nullptr && !central->ranura.empty()) {
    desde = std::min(desde, central->ranura.front());
    hasta = std::max(hasta, central->ranura.back());
  }
  // kMaxPasos is 30 × 366 × 144 steps, a little over 30 years.
  if ((hasta - desde) / kPaso >= kMaxPasos) {
    throw Excepcion("Las fechas abarcan de " + InstanteISO(static_cast<NReal>(desde) / kDia) +
                    " a " + InstanteISO(static_cast<NReal>(hasta) / kDia) +
                    ": más de 30 años; ¿alguna fecha equivocada?");
  }
  // The span counts both ends: slots from 00:00 to 23:50 of one day give 143 + 1 = 144 steps.
  const auto pasos = static_cast<std::size_t>((hasta - desde) / kPaso + 1);
  TSeriesSas s = SeriesDeLaCentral(molinos, *viento, central, desde, pasos, o, r);
  // Every step a gap means no step had speed, direction and power together.
  if (r.huecos == static_cast<std::int64_t>(pasos)) {
    // A file of nothing but gaps would be written and taken for a farm's series.
    throw Excepcion(viento->archivo +
                    ": ningún paso de 10 minutos tiene a la vez velocidad, dirección y potencia: "
                    "indique sus columnas con --vel, --dir y --potencia");
  }
  r.n_molinos = static_cast<int>(molinos.size());
  r.n_muestras = static_cast<int>(pasos);
  r.desde = s.inicio;
  // The last stamp is (pasos − 1)/144 days after the first: 144 steps end at 23:50 of the first
  // day.
  r.hasta = s.inicio + static_cast<NReal>(pasos - 1) / 144;
  if (z != nullptr) {
    r.supuestos.push_back(
        "fechas en hora de " + z->Nombre() +
        ", llevadas a UTC: " + IntATexto(z->CambiosEntre(desde, hasta)) +
        " cambios de hora en el período; " + IntATexto(r.filas_hora_repetida) +
        " filas en la hora que se repite, tomadas por su orden (la primera vez antes del "
        "cambio); la hora que se salta no es un hueco");
  } else if (o.inicio == std::nullopt) {
    r.supuestos.push_back(
        "fechas tomadas como UTC (o con la zona que lleve cada una); si son hora local, indique "
        "--zona-horaria (p. ej. Europe/Madrid)");
  }
  // Every unknown state counts in the total, but codes are added to the list only while it is
  // shorter than 200 characters.
  if (!r.estados_desconocidos.empty()) {
    std::string lista;
    std::int64_t total = 0;
    for (const auto& [codigo, cuenta] : r.estados_desconocidos) {
      total += cuenta;
      if (lista.size() < 200)
        lista += (lista.empty() ? "«" : ", «") + codigo + "» " + IntATexto(cuenta);
    }
    r.avisos.push_back(IntATexto(total) +
                       " filas con un estado que no está en --estado-disponible ni en "
                       "--estado-restringido (" +
                       lista + "): cuentan como sin estado");
  }
  // The checks run on the finished series, since the gap count in r and the farm power exist only
  // after SeriesDeLaCentral.
  ComprobarVerosimilitud(molinos, s, pasos, o, r);
  ComprobarPasoNativo(molinos, mastiles, o, r);
  return s;
}

TResumenScada ImportarScada(const TOpcionesScada& o) {
  // The output is required before any file is read, so a missing name costs no reading.
  if (o.salida.empty()) throw Excepcion("Falta el archivo de salida (.sas)");
  TResumenScada r;
  const TSeriesSas s = LeerScada(o, r);
  EscribirSas(o.salida, s);
  return r;
}

// `descartes` holds only some of the discarded rows; the rest are counted as "y N más", e.g. 7
// discarded with 5 described prints "(y 2 más)".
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
  for (const std::string& x : r.avisos) s << "Aviso: " << x << '\n';
}
