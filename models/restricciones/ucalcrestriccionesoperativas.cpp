#include "ucalcrestriccionesoperativas.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archivoatomico.h"
#include "errores.h"
#include "formatos.h"
#include "numtext.h"
#include "uDataSetGenerico.h"
#include "ubloquestexto.h"
#include "uparques_modelocombinado.h"
#include "urosx.h"
#include "usalidatexto.h"
#include "useriestemporales.h"

int IndiceDeMuestra(TFechaHora t, TFechaHora t0, NReal dt, int n) {
  // An instant on a sample computes a hair below it about half the time.
  const NReal x = std::floor((t - t0) / dt + 1e-6) + 1;
  if (!(x >= 0)) return 0;
  if (x > n + 1) return n + 1;
  return static_cast<int>(x);
}

TSeriesDeDatos LeerSeriesRestricciones(const std::string& archivo_series) {
  TSeriesDeDatos s(archivo_series);
  // The samples are taken by position: a file with fewer series would be read past its end.
  if (s.NSeries < kSeriesRestricciones) {
    throw Excepcion("ERROR en archivo series " + archivo_series + ": tiene " +
                    IntATexto(s.NSeries) + " series y se necesitan al menos " +
                    IntATexto(kSeriesRestricciones));
  }
  if (!(s.PeriodoHoras > 0)) {
    throw Excepcion(
        "ERROR en archivo series " + archivo_series +
        ": el período entre muestras debe ser positivo: " + RealAGeneral(s.PeriodoHoras));
  }
  return s;
}

std::vector<TPeriodoRestriccion> BuscarPeriodosRestriccion(const TSeriesDeDatos& series,
                                                           TFechaHora& desde, TFechaHora& hasta,
                                                           NReal PAut) {
  std::vector<TPeriodoRestriccion> periodos;
  const TVectR& CGM = series.Series[6];
  const int n = CGM.n();
  const TFechaHora t0 = series.FechaInicio;
  const NReal dt = series.PeriodoDias;
  // 1. the range is clipped to the series; a set-point more than half a megawatt below the
  // authorised power is a restriction.
  if (desde < t0) desde = t0;
  const TFechaHora ultimo = t0 + (n - 1) * dt;
  if (hasta > ultimo) hasta = ultimo;
  if (n < 1) return periodos;
  const NReal L = PAut - 0.5;
  // 2. the samples at both ends of the range.
  int k = IndiceDeMuestra(desde, t0, dt, n);
  const int kfin = IndiceDeMuestra(hasta, t0, dt, n);
  for (;;) {
    // 3. the next restricted sample in the range; a set-point of -1 or less is missing and skipped.
    int ks = 0;
    for (int i = k; i <= kfin && i <= n; ++i) {
      const NReal c = CGM.elemento(i);
      if (c <= -1) continue;
      if (c < L) {
        ks = i;
        break;
      }
    }
    if (ks == 0) break;
    // 4. a restriction lasts until the set-point is back above the threshold, even past the range.
    int ke = n + 1;
    for (int i = ks + 1; i <= n; ++i) {
      const NReal c = CGM.elemento(i);
      if (c <= -1) continue;
      if (c > L) {
        ke = i;
        break;
      }
    }
    // 5. the period ends at its first unrestricted sample; the search resumes after it.
    periodos.push_back({t0 + (ks - 1) * dt, t0 + (ke - 1) * dt});
    if (ke >= kfin) break;
    k = ke + 1;
  }
  return periodos;
}

std::vector<TPeriodoRestriccion> BuscarPeriodosRestriccion(const std::string& archivo_series,
                                                           TFechaHora& desde, TFechaHora& hasta,
                                                           NReal PAut) {
  const TSeriesDeDatos s = LeerSeriesRestricciones(archivo_series);
  return BuscarPeriodosRestriccion(s, desde, hasta, PAut);
}

namespace {

// The whole hour of an instant, the instant taken to the millisecond so that an exact hour is
// never put in the previous one.
TFechaHora HoraEntera(TFechaHora t) {
  const TFechaHoraPartes p = DecodificarFechaHora(t);
  return CodificarFecha(p.anio, p.mes, p.dia) + p.hora / 24.0;
}

}  // namespace

std::vector<TEntradaEnergia> AgruparPorHora(const std::vector<TEntradaEnergia>& lista_ens) {
  std::vector<TEntradaEnergia> r;
  for (const TEntradaEnergia& e : lista_ens) {
    if (!r.empty()) {
      const TFechaHora H = r.back().instante;
      if (H + 1.0 / 288 < e.instante && e.instante < H + 1.0 / 24 + 1.0 / 288) {
        r.back().energia += e.energia;
        continue;
      }
    }
    r.push_back({HoraEntera(e.instante), e.energia});
  }
  return r;
}

std::string TextoRestriccionesHorarias(NReal factor_smec,
                                       const std::vector<TEntradaEnergia>& horaria) {
  std::string t;
  AgregarLineaTabla(t, {"Fecha", " Energía no suministrada SCADA [MWh]",
                        " Factor SMEC/SCADA [p.u] ", " Energía no suministrada SMEC [MWh]"});
  NReal total = 0;
  for (const TEntradaEnergia& e : horaria) {
    AgregarLineaTabla(
        t, {RealANotacionArchivo(e.instante), RealANotacionArchivo(e.energia),
            RealANotacionArchivo(factor_smec), RealANotacionArchivo(factor_smec * e.energia)});
    total += e.energia;
  }
  AgregarLineaTabla(t, {"E[MWh] totales", RealANotacionArchivo(total), "",
                        RealANotacionArchivo(factor_smec * total)});
  return t;
}

void EscribirRestriccionesHorarias(const std::string& nombre, NReal factor_smec,
                                   const std::vector<TEntradaEnergia>& horaria) {
  GrabarArchivoAtomico(nombre, TextoRestriccionesHorarias(factor_smec, horaria));
}

NReal FactorSMEC(TDBrosxCon& conexion, std::int32_t nid_central) {
  const TFormatosNeutros neutros;
  const std::unique_ptr<TResultadoQuery> r = conexion.QueryOrThrow(
      "SELECT factor_smec_scada from centrales where nid=" + IntATexto(nid_central));
  // A supercentral made by hand, or a farm kept in files alone, may have no row to read.
  if (r->nRows <= 0) {
    throw Excepcion("La central " + IntATexto(nid_central) +
                    " no tiene fila en la tabla centrales: no hay factor SMEC/SCADA que leer "
                    "(una supercentral necesita la suya, como la crea crear-supercentral)");
  }
  return r->FieldByName("factor_smec_scada").AsFloat(0);
}

std::vector<TResumenPeriodo> ProcesarRestricciones(
    TDBrosxCon& conexion, const std::string& archivo_pmc, const std::string& archivo_series,
    TFechaHora desde, TFechaHora hasta, const std::string& carpeta, std::ostream& salida,
    const TReceptorRestricciones* receptor, std::optional<NReal> factor_dado) {
  // 1. the combined model the lost energy is estimated with.
  const std::unique_ptr<TParque_ModeloCombinado> mc =
      TParque_ModeloCombinado::CrearDesdeArchivoMC(archivo_pmc);
  const TParque_ModeloTeorico& mt = *mc->modelo_teorico;
  // 2. before anything is written.
  const NReal factor_smec = factor_dado ? *factor_dado : FactorSMEC(conexion, mt.nid_central);
  // 3. the series are read once for the whole run.
  TSeriesDeDatos leidas = LeerSeriesRestricciones(archivo_series);
  const std::vector<TPeriodoRestriccion> periodos =
      BuscarPeriodosRestriccion(leidas, desde, hasta, mt.potencia_autorizada_mw);
  // 4. filtered once too, and each sample's combined power computed once for every period that
  // reads it.
  std::vector<TEntradaEnergia> lista_ens;
  std::vector<TResumenPeriodo> resumen;
  std::unique_ptr<TSeriesRestricciones> s;
  // Each pass writes its period with 4 hours of margin on each side.
  std::vector<std::pair<TFechaHora, TFechaHora>> ventanas;
  for (const TPeriodoRestriccion& p : periodos) {
    ventanas.emplace_back(p.inicio - 1.0 / 6, p.fin + 1.0 / 6);
  }
  if (!periodos.empty()) {
    s = std::make_unique<TSeriesRestricciones>(PrepararSeriesRestricciones(*mc, std::move(leidas)));
    CalcularPotenciasDeLasPasadas(
        *mc, *s, ventanas,
        receptor != nullptr ? receptor->avance : std::function<void(TFechaHora)>());
  }
  for (std::size_t k = 0; k < periodos.size(); ++k) {
    const TPeriodoRestriccion& p = periodos[k];
    const NReal e =
        ProcesarPeriodoMC(*mc, *s, carpeta, false, lista_ens, factor_smec, p.inicio, p.fin,
                          ventanas[k].first, ventanas[k].second, salida, receptor);
    resumen.push_back({p.inicio, p.fin, e, factor_smec * e});
  }
  // 5. the lost energy hour by hour, to its table and to the receiver.
  const std::string horaria_xlt =
      carpeta + "/c" + IntATexto(mt.nid_central) + "_Restricciones_horarias.xlt";
  const std::vector<TEntradaEnergia> horaria = AgruparPorHora(lista_ens);
  EscribirRestriccionesHorarias(horaria_xlt, factor_smec, horaria);
  if (receptor != nullptr && receptor->horaria)
    receptor->horaria(horaria_xlt, factor_smec, horaria);
  if (receptor != nullptr && receptor->potencias && s) receptor->potencias(*s);
  // The answer, without opening the tables.
  salida << "Períodos de restricción encontrados: " << IntATexto(std::ssize(resumen)) << "\n";
  for (const TResumenPeriodo& r : resumen) {
    salida << FormatearFechaHora("dd-mm-yyyy hh:mm", r.inicio) << " - "
           << FormatearFechaHora("dd-mm-yyyy hh:mm", r.fin - 1.0 / 144)
           << ": energía no suministrada SCADA " << RealAFijo(r.energia_scada, 0, 3)
           << " MWh, SMEC " << RealAFijo(r.energia_smec, 0, 3) << " MWh\n";
  }
  return resumen;
}

std::vector<TResumenPeriodo> ProcesarRestricciones(TDBrosxCon& conexion,
                                                   const std::string& archivo_pmc,
                                                   const std::string& archivo_series,
                                                   TFechaHora desde, TFechaHora hasta,
                                                   const std::string& carpeta) {
  return ProcesarRestricciones(conexion, archivo_pmc, archivo_series, desde, hasta, carpeta,
                               std::cout);
}
