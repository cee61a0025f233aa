#pragma once

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "fechas.h"
#include "ubacktest.h"
#include "uestimadores.h"
#include "xmatdefs.h"

// Energy not supplied over a farm's real restriction periods by every estimator, with the band of
// the one its back-test recommends: P10/P50/P90 from the normalised errors of that estimator on the
// farm's synthetic periods, scaled to each period's (or hour's) hours at the set-point and
// estimated loss.

struct TFilaEstimacion {
  TFechaHora inicio = 0, fin = 0;  // first restricted sample; first sample after it (hour rows:
                                   // the hour and the next one)
  int siguiendo = 0;               // samples at the set-point
  std::array<NReal, kNumEstimadores> energia{};  // MWh, SCADA units
  TBanda banda;                                  // of the recommended estimator
  // Energy the data show was held back (MWh): over the samples held at the set-point, the lower
  // of the two locally corrected binned curves (all directions, sectors) less the measured power.
  // The band is widened to hold it.
  NReal retenida = 0;
  // The farm's wind (its binned curve over the samples held at the set-point) and its own power
  // just before or after the period (the median of up to 6 free samples on either side) both
  // reach 5 % of PAut above the set-point: it could have given more.
  bool podia_mas = false;
  // The edges' range (EnergiaRangoBordes, up to 12 free samples on each side within the
  // correction's reach); the band of the figure takes it as TOpcionesBacktest::bandas_bordes says.
  TRangoBordes bordes;
  int avisos = 0;  // TAvisoConsistencia bits that bit in this row
  // Samples of the period that no estimator can count: invalid (a gap, a stuck sensor) or with no
  // set-point known (-1 or below) between restricted ones.
  int sin_datos = 0;
  // Samples of the period in which the farm stood still in a wind that turns it (Parada) under a
  // set-point it was not following: stopped for another cause (nothing lost) or held at nothing
  // under a set-point that says otherwise (all lost); the figures read the first.
  int paradas = 0;
};

// The consistency rules the figure to quote obeys, as flags.
enum TAvisoConsistencia : int {
  // The back-test's choice gave (practically) nothing for a period held at its set-point that
  // could have given more: under a tenth of what was held back.
  kAvisoCeroConMargen = 1,
  // The band of the figure did not hold what was held back; it was widened to hold it.
  kAvisoBandaAmpliada = 2,
  // The totals' P10-P90 bands of estimators of different families do not overlap.
  kAvisoFamiliasDiscrepan = 4,
  // The recommended total and the restriction computation's (ajuste_24h) differ by more than the
  // stated
  // factor.
  kAvisoLejosDelCalculo = 8,
  // Samples inside a period held no usable reading (a gap, a stuck sensor, an unknown set-point):
  // every figure leaves them out, so the period's energy may be more than any of them says. It
  // says nothing against the back-test's choice, which the robust one shares.
  kAvisoSinDatos = 16,
  // The figure's estimator was judged on fewer back-test periods (with samples at the set-point)
  // than TReglasConsistencia::min_contraste: its choice and its P10-P90 rest on a handful of
  // errors. It moves nothing either.
  kAvisoContrasteEscaso = 32,
  // An hour or more of a period with the farm stopped under a set-point it did not follow
  // (TFilaEstimacion::paradas): the figures count it as nothing lost. It moves nothing.
  kAvisoParadoEnConsigna = 64,
};
// Short name of one flag (as written in the JSON and CSV files).
std::string NombreAviso(int aviso);
// The names of the flags set in `avisos`, separated by ';'.
std::string NombresAvisos(int avisos);

// The rules themselves.
struct TReglasConsistencia {
  // Margin above the set-point (per unit of PAut) the wind and the edges must reach for a period
  // to count as one that could have given more.
  NReal margen_podia_mas = 0.05;
  // Factor between the recommended total and the restriction computation's beyond which the run
  // says so.
  NReal factor_calculo = 2;
  // The robust choice the figure falls back to when a rule bites for the back-test's choice: the
  // binned curve locally corrected by the period's own edges, counting every sample held at the
  // set-point; it needs no persistence model (whose readings a hair below the set-point give 0)
  // and beat the back-test's choice on 5 of 6 draws of an unseen year.
  int respaldo = kEstimadorBinadaCorregida;
  // Back-test periods with samples at the set-point below which the run says its figure's band
  // rests on too few errors (a 10th percentile needs ten).
  int min_contraste = 10;
  // Estimators standing for their families in the disagreement rule.
  std::vector<int> familias{kEstimadorBinadaCorregida,
                            PosicionEstimador("binada_esperada"),
                            PosicionEstimador("binada_censurada"),
                            PosicionEstimador("binada_persistente"),
                            PosicionEstimador("binada_condicional"),
                            PosicionEstimador("local_corregida")};
};

struct TEstimacionRestricciones {
  std::vector<TFilaEstimacion> periodos, horas;
  int recomendado = 0;
  // The back-test's choice; `recomendado` is the binned curve instead when that one cannot run
  // here (a combined estimator without the combined model).
  int recomendado_backtest = 0;
  std::array<bool, kNumEstimadores> disponible{};
  std::array<NReal, kNumEstimadores> total{};
  // Band of the total: the periods' errors taken as independent, their normalised mean and
  // spread scaled by the sum and by the root of the sum of squares of their scales, P10 and P90
  // 1.2816 spreads either side (normal approximation); widened to hold the periods' held-back
  // energy.
  TBanda banda_total;
  // The figure to quote is total[recomendado] with banda_total. `recomendado_previo` is what the
  // back-test chose (or the binned curve standing in for it); `respaldo` says the consistency
  // rules moved the recommendation from it to the robust choice.
  int recomendado_previo = 0;
  bool respaldo = false;
  int avisos = 0;                          // TAvisoConsistencia bits of the run
  std::vector<std::string> textos_avisos;  // one line each, in Spanish
  NReal retenida_total = 0;                // MWh
  // The restriction computation's total (ajuste_24h, NaN without the combined model) and the range
  // of the available estimators' totals.
  NReal total_calculo = std::numeric_limits<NReal>::quiet_NaN();
  NReal total_minimo = 0, total_maximo = 0;
  TReglasConsistencia reglas;
};

// The restriction periods of m (runs of set-points below PAut - 0.5 MW) estimated with references
// fitted on m's own free samples; `combinado` is the combined-model power per sample (empty: the
// combined estimators are left out). The recommended estimator and the error distribution come
// from `backtest`; a recommended estimator that cannot run here falls back to the binned curve.
// Only the periods that start in desde..hasta (days; the whole series by default) are estimated,
// one under way at desde from the window's first sample as a run's tables have it; the references
// are fitted on the whole series.
// The consistency rules (TReglasConsistencia) then check the recommended figure: a rule that bites
// for the back-test's choice (a zero where the farm could give more, disagreeing families, a total
// beyond the stated factor from the restriction computation's) moves the recommendation to the
// robust choice, and every band is widened to hold what was held back.
TEstimacionRestricciones EstimarRestricciones(
    const TMuestrasParque& m, std::vector<NReal> combinado, const TResultadoBacktest& backtest,
    const TOpcionesBacktest& o, TFechaHora desde = -std::numeric_limits<NReal>::infinity(),
    TFechaHora hasta = std::numeric_limits<NReal>::infinity(),
    const TReglasConsistencia& reglas = {});

// Samples whose combined-model power the estimation reads (every restriction period with its
// 24-hour window and the reach of the correction on both sides).
std::vector<char> MuestrasLeidasEnRestricciones(const TMuestrasParque& m,
                                                const TOpcionesBacktest& o);
