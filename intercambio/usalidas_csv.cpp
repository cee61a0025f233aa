/*
 * Builds the CSV text of the two result tables and the CSV file name beside a table. Linea joins
 * each row and NumeroCSV writes each number, and a missing or meaningless value becomes an empty
 * field rather than a mark.
 */
#include "usalidas_csv.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

#include "uinstantes.h"

namespace {

// Appends one row: the fields joined by commas, then a newline. Fields go in unquoted, so each
// must hold no comma, quote or line break.
void Linea(std::string& t, std::initializer_list<std::string> campos) {
  bool primero = true;
  for (const std::string& c : campos) {
    if (!primero) t += ',';
    t += c;
    primero = false;
  }
  t += '\n';
}

// Values below this are the series' marks for "no data" (the filters' own bound).
constexpr NReal kSinDato = -1000;

// A measured value below kSinDato is the series' no-data mark and becomes an empty field: -1500
// gives "", 12.5 gives "12.5".
std::string Medido(NReal x) { return x < kSinDato ? std::string() : NumeroCSV(x); }

const char* Marca(bool b) { return b ? "1" : "0"; }

}  // namespace

std::string NumeroCSV(NReal x) {
  // NaN and infinities give an empty field, never text such as "nan" or "inf".
  if (!std::isfinite(x)) return {};
  char b[32];
  // std::to_chars with no format gives the shortest form that reads back exactly, always with '.',
  // and 32 chars hold any double's shortest form.
  const auto r = std::to_chars(b, b + sizeof b, x);
  return {b, r.ptr};
}

std::string TablaMuestrasCSV(const std::vector<TMuestraRestriccion>& muestras) {
  std::string t;
  Linea(t, {"instante", "vel_m_s", "dir_grados", "potencia_medida_mw", "consigna_mw",
            "potencia_mc_con_consigna_mw", "potencia_mc_sin_consigna_mw", "ajuste",
            "potencia_ajustada_mw", "potencia_no_suministrada_mw", "valida", "restringida",
            "en_periodo"});
  for (const TMuestraRestriccion& m : muestras) {
    // The modelled columns exist only for a valid sample, so an invalid one leaves them empty.
    const auto modelado = [&m](NReal x) { return m.valida ? NumeroCSV(x) : std::string(); };
    // The set-point is empty unless it is above -1. The power not supplied is always written, and
    // each of the three flags as 1 or 0.
    Linea(t,
          {InstanteISO(m.instante), Medido(m.vel), Medido(m.dir), Medido(m.potencia_medida),
           m.consigna > -1 ? NumeroCSV(m.consigna) : std::string(),
           modelado(m.potencia_con_consigna), modelado(m.potencia_sin_consigna), modelado(m.ajuste),
           modelado(m.potencia_ajustada), NumeroCSV(m.potencia_no_suministrada), Marca(m.valida),
           Marca(m.restringida), Marca(m.en_periodo)});
  }
  return t;
}

std::string TablaHorariaCSV(NReal factor_smec, const std::vector<TEntradaEnergia>& horaria) {
  std::string t;
  Linea(t, {"hora", "energia_no_suministrada_scada_mwh", "factor_smec_scada",
            "energia_no_suministrada_smec_mwh"});
  for (const TEntradaEnergia& e : horaria) {
    // The SMEC column is the hour's SCADA energy times the one factor: 2.5 MWh with factor 0.5
    // gives 1.25.
    Linea(t, {InstanteISO(e.instante), NumeroCSV(e.energia), NumeroCSV(factor_smec),
              NumeroCSV(factor_smec * e.energia)});
  }
  return t;
}

std::string ArchivoCSVDe(const std::string& archivo_xlt) {
  const std::string x = ".xlt";
  // Only a trailing, case-sensitive ".xlt" is replaced. "a.xlt" gives "a.csv", while "a.XLT"
  // becomes "a.XLT.csv" and "a" becomes "a.csv".
  if (archivo_xlt.size() >= x.size() &&
      archivo_xlt.compare(archivo_xlt.size() - x.size(), x.size(), x) == 0) {
    return archivo_xlt.substr(0, archivo_xlt.size() - x.size()) + ".csv";
  }
  return archivo_xlt + ".csv";
}
