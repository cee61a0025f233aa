#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fechas.h"
#include "ufiltrosmuestras.h"
#include "upasosteoricos.h"
#include "useriestemporales.h"
#include "xmatdefs.h"

class TDBrosxCon;
class TParque_ModeloCombinado;

// Energy not supplied during operational restrictions: the power the farm could have given,
// estimated by the combined model and adjusted to the measured power of the last 24 hours without
// restriction, against the power it gave while it followed a set-point.

struct TPeriodoRestriccion {
  TFechaHora inicio = 0;  // first restricted sample
  TFechaHora fin = 0;     // first sample after the restriction
};

struct TEntradaEnergia {
  TFechaHora instante = 0;
  NReal energia = 0;  // MWh
};

// What a pass over a period found, for the closing summary of a run.
struct TResumenPeriodo {
  TFechaHora inicio = 0, fin = 0;
  NReal energia_scada = 0;  // MWh
  NReal energia_smec = 0;   // MWh
};

// One sample of a pass with what a script needs to check or extend the estimate.
struct TMuestraRestriccion {
  TFechaHora instante = 0;
  NReal vel = 0;                       // m/s at the station, as read
  NReal dir = 0;                       // degrees, as read
  NReal potencia_medida = 0;           // MW, as read
  NReal consigna = 0;                  // MW, as read (-1 or below: none)
  NReal potencia_con_consigna = 0;     // combined model, MW (valid samples only)
  NReal potencia_sin_consigna = 0;     // combined model without the set-point, MW (valid only)
  NReal ajuste = 1;                    // measured over modelled power of the last unrestricted day
  NReal potencia_ajustada = 0;         // adjusted power without set-point, capped at PAut, MW
  NReal potencia_no_suministrada = 0;  // MW (0 outside the restriction)
  bool valida = false;                 // neither a gap nor incoherent
  bool restringida = false;            // the farm followed a set-point
  bool en_periodo = false;             // within the period whose energy is counted
};

// One pass as the ResultadosMC table shows it, with the table's file.
struct TPasadaRestriccion {
  std::string archivo_xlt;
  TFechaHora inicio = 0, fin = 0;  // the period counted (fin: first sample after it)
  TFechaHora inicio_ventana = 0, fin_ventana = 0;
  NReal energia_scada = 0;  // MWh
  NReal factor_smec = 0;
  std::vector<TMuestraRestriccion> muestras;
};

struct TSeriesRestricciones;

// Who else receives the tables a run writes, e.g. to write them in other forms; either may be
// empty. The models know nothing of those forms.
struct TReceptorRestricciones {
  std::function<void(const TPasadaRestriccion&)> pasada;
  std::function<void(const std::string& archivo_xlt, NReal factor_smec,
                     const std::vector<TEntradaEnergia>& horaria)>
      horaria;
  // How far a pass's computation of its samples' powers (the long part of a pass, done on every
  // thread before the samples are written) has gone: the powers of the pass's samples up to
  // instant t are done. Told on the pass's own thread; it may raise to stop the run.
  std::function<void(TFechaHora t)> avance;
  // The series of a whole run and the combined powers its periods computed, once at its end (not
  // for a run without periods), for later work over the same samples.
  std::function<void(const TSeriesRestricciones&)> potencias;
};

// Samples of the adjustment window: 24 hours of 10-minute data.
inline constexpr int kMuestrasVentana = 144;
// The series the computation takes by position: Vel, Ang, PE, Temp, Pre, HumRel, CGM, fDisp.
inline constexpr int kSeriesRestricciones = 8;

// Index (1-based) of the sample at or just before instant t of a series starting at t0 with
// period dt (days). An instant within a millionth of a period below a sample is that sample.
// The result is kept within 0..n + 1.
int IndiceDeMuestra(TFechaHora t, TFechaHora t0, NReal dt, int n);

// The series file read and checked for what this computation needs (at least eight series and a
// positive period).
TSeriesDeDatos LeerSeriesRestricciones(const std::string& archivo_series);

// Restriction periods of the series between desde and hasta, which come back clamped to the
// series. A period starts at a set-point strictly below PAut - 0.5 MW and ends at the first one
// strictly above it (missing set-points, -1 or below, neither start nor end one); a period running
// past hasta is followed to its end.
std::vector<TPeriodoRestriccion> BuscarPeriodosRestriccion(const TSeriesDeDatos& series,
                                                           TFechaHora& desde, TFechaHora& hasta,
                                                           NReal PAut);
std::vector<TPeriodoRestriccion> BuscarPeriodosRestriccion(const std::string& archivo_series,
                                                           TFechaHora& desde, TFechaHora& hasta,
                                                           NReal PAut);

// The series of a run read, checked and filtered once for all its periods, with the filters'
// report; the combined power of a sample, once computed, serves every period that reads it.
struct TSeriesRestricciones {
  struct TPotencias {
    bool calculada = false;
    NReal con_consigna = 0, sin_consigna = 0;
    std::exception_ptr error;
  };
  TSeriesDeDatos series;
  TFiltrosMuestras filtros;
  std::string informe_filtros;
  std::vector<TPotencias> potencias;  // 1..n
  // The theoretical passes behind them, by 0-based sample, for the work that follows the run.
  TPasosTeoricos pasos;
};
TSeriesRestricciones PrepararSeriesRestricciones(const TParque_ModeloCombinado& mc,
                                                 const std::string& archivo_series);
// The same from series already read with LeerSeriesRestricciones.
TSeriesRestricciones PrepararSeriesRestricciones(const TParque_ModeloCombinado& mc,
                                                 TSeriesDeDatos leidas);

// One pass of the combined model over the samples written (inicio_ventana..fin_ventana), after a
// warm-up of up to 144 unrestricted valid samples before them. Energy not supplied is counted in
// inicio..fin and appended to lista_ens. Writes carpeta + "/ResultadosMC_<from><to>.xlt" and, with
// con_matrices, carpeta + "/Matrices_Errores.xlt"; every sample instant and the progress lines go
// to `salida`; the pass's samples to `receptor`, when given. Returns the energy not supplied of the
// pass (MWh, SCADA units).
NReal ProcesarPeriodoMC(TParque_ModeloCombinado& mc, const std::string& archivo_series,
                        const std::string& carpeta, bool con_matrices,
                        std::vector<TEntradaEnergia>& lista_ens, NReal factor_smec,
                        TFechaHora inicio, TFechaHora fin, TFechaHora inicio_ventana,
                        TFechaHora fin_ventana, std::ostream& salida,
                        const TReceptorRestricciones* receptor = nullptr);
NReal ProcesarPeriodoMC(TParque_ModeloCombinado& mc, const std::string& archivo_series,
                        const std::string& carpeta, bool con_matrices,
                        std::vector<TEntradaEnergia>& lista_ens, NReal factor_smec,
                        TFechaHora inicio, TFechaHora fin, TFechaHora inicio_ventana,
                        TFechaHora fin_ventana);
// The same pass over series already prepared for `mc`: the filters' report is written again, and
// the samples' combined powers are computed on every thread (see Hilos) unless an earlier pass
// over the same series computed them.
NReal ProcesarPeriodoMC(TParque_ModeloCombinado& mc, TSeriesRestricciones& s,
                        const std::string& carpeta, bool con_matrices,
                        std::vector<TEntradaEnergia>& lista_ens, NReal factor_smec,
                        TFechaHora inicio, TFechaHora fin, TFechaHora inicio_ventana,
                        TFechaHora fin_ventana, std::ostream& salida,
                        const TReceptorRestricciones* receptor = nullptr);

// The combined powers of every sample the passes over these windows (inicio_ventana,
// fin_ventana) read, on every thread in one go, so that the threads share the work of all the
// passes instead of waiting for each other at the end of each; `avance`, when set, hears the
// instant reached. The passes then find them computed.
void CalcularPotenciasDeLasPasadas(const TParque_ModeloCombinado& mc, TSeriesRestricciones& s,
                                   const std::vector<std::pair<TFechaHora, TFechaHora>>& ventanas,
                                   const std::function<void(TFechaHora)>& avance);

// One entry per hour: an entry opens a bucket at its whole hour, and the next entries join it while
// they fall more than 5 minutes and less than 65 minutes after that hour.
std::vector<TEntradaEnergia> AgruparPorHora(const std::vector<TEntradaEnergia>& lista_ens);

std::string TextoRestriccionesHorarias(NReal factor_smec,
                                       const std::vector<TEntradaEnergia>& horaria);
void EscribirRestriccionesHorarias(const std::string& nombre, NReal factor_smec,
                                   const std::vector<TEntradaEnergia>& horaria);

// SMEC/SCADA factor of a central; a failing query raises the gateway's message, a central without
// a row raises the result set's error, a null value gives 0.
NReal FactorSMEC(TDBrosxCon& conexion, std::int32_t nid_central);

// The whole computation: the farm's combined model file, its SMEC/SCADA factor, the restriction
// periods of the series in desde..hasta, one pass per period with 4 hours of margin on each side,
// and the hourly table carpeta + "/c<nid>_Restricciones_horarias.xlt". Ends with one summary line
// per period on `salida`. Every pass and the hourly table also go to `receptor`, when given. A
// `factor_smec` given stands for the database's, which is then not asked.
std::vector<TResumenPeriodo> ProcesarRestricciones(TDBrosxCon& conexion,
                                                   const std::string& archivo_pmc,
                                                   const std::string& archivo_series,
                                                   TFechaHora desde, TFechaHora hasta,
                                                   const std::string& carpeta, std::ostream& salida,
                                                   const TReceptorRestricciones* receptor = nullptr,
                                                   std::optional<NReal> factor_smec = std::nullopt);
std::vector<TResumenPeriodo> ProcesarRestricciones(TDBrosxCon& conexion,
                                                   const std::string& archivo_pmc,
                                                   const std::string& archivo_series,
                                                   TFechaHora desde, TFechaHora hasta,
                                                   const std::string& carpeta);
