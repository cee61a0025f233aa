/*
 * Writes a farm's nine series as one text file, and finds by bisection the temperature whose air
 * density at 1013.25 hPa matches a given one. EscribirSas checks the series, builds the whole text
 * in memory and hands it to GrabarArchivoAtomico in a single call.
 */
#include "useries_sas.h"

#include <cmath>

#include "archivoatomico.h"
#include "errores.h"
#include "formatos.h"
#include "numtext.h"
#include "usalidatexto.h"

namespace {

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

NReal TemperaturaEquivalente(NReal rho, NReal humedad) {
  // The density falls as the temperature rises (numerator down, denominator up): bisection to the
  // last representable step, then the nearer end.
  NReal lo = -120, hi = 120;
  for (int k = 0; k < 200; ++k) {
    const NReal mid = 0.5 * (lo + hi);
    // A midpoint equal to an end means no representable value lies between them, which ends the
    // search before the 200-pass bound.
    if (mid == lo || mid == hi) break;
    // Density above the target means the temperature is too low, so the lower end moves up.
    if (DensidadFormula(mid, 1013.25, humedad) > rho) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // Ties go to the lower end.
  return std::fabs(DensidadFormula(lo, 1013.25, humedad) - rho) <=
                 std::fabs(DensidadFormula(hi, 1013.25, humedad) - rho)
             ? lo
             : hi;
}

void EscribirSas(const std::string& ruta, const TSeriesSas& s) {
  const TFormatosNeutros neutros;
  const int n = s.NPuntos();
  for (const auto& v : s.series) {
    // Every series must have series[0]'s length, which NPuntos reports; a mismatch raises before
    // anything is written.
    if (static_cast<int>(v.size()) != n) throw Excepcion(ruta + ": series de distinta longitud");
  }
  // Rounding first keeps a stamp a hair under a whole second from printing as the second before.
  const TFechaHoraPartes p = DecodificarFechaHora(RedondearAlMilisegundo(s.inicio));
  std::string t;
  t.reserve(static_cast<std::size_t>(n) * 230 + 256);
  t += "VERSION_FORMATO_SERIES 1\n9\n";
  t += IntATexto(p.anio) + " " + IntATexto(p.mes) + " " + IntATexto(p.dia) + " " +
       IntATexto(p.hora) + " " + IntATexto(p.minuto) + " " + IntATexto(p.segundo) + "\n";
  t += RealANotacionArchivo(1.0 / 6.0) + "\n" + IntATexto(n) + "\n144\n.........\n";
  t += "Vel Ang PE Temp Pre HumRel CGM fDisp NMolinos\n";
  for (int k = 0; k < n; ++k) {
    // Rows are numbered from 1.
    t += IntATexto(k + 1);
    for (const auto& v : s.series) {
      t += ' ';
      t += RealANotacionArchivo(v[static_cast<std::size_t>(k)]);
    }
    t += '\n';
  }
  GrabarArchivoAtomico(ruta, t);
}
