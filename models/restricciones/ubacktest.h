#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uestimadores.h"
#include "xmatdefs.h"

class TSeriesDeDatos;

// Trial of the estimators on a farm's own unrestricted samples: seeded synthetic set-point periods
// are placed where the farm ran free, the measured power is clipped to the set-point, every
// estimator runs over the clipped samples exactly as over real restrictions, and the energy it
// gives is compared with the energy the clipping took away. The errors also give each estimator's
// P10/P50/P90 band.

struct TOpcionesBacktest {
  int K = 100;
  std::uint64_t semilla = 1;
  int largo_min = 6, largo_max = 72;             // samples (1 to 12 hours)
  NReal consigna_min = 0.2, consigna_max = 0.8;  // per unit of PAut
  int holgura = 36;                              // free samples required on each side
  int pliegues = 5;                              // folds of the out-of-sample bands
  int n_sectores = 36;                           // direction sectors of the sector curve (10°)
  TCorreccionLocal correccion;
  // The samples a period may cover: [ventana_desde, ventana_hasta), -1 for the end of the series.
  // The free samples around a period may lie outside.
  int ventana_desde = 0, ventana_hasta = -1;
  // Strength of the stacked weights' pull towards the adjusted ensemble's (AjustarPesosApilados).
  NReal contraccion_apilado = 0.1;
  // Periods placed like the farm's real restrictions (ColocarPeriodosComoReales) instead of
  // uniformly.
  bool como_reales = false;
  // How the bands take the edges' range (AmpliarConBordes), in the trial and in a real run.
  NReal bandas_bordes = 2.5;
};

struct TPeriodoSintetico {
  TTramo t;
  NReal consigna = 0;  // MW
  // The first sample of the real restriction period whose template placed it
  // (ColocarPeriodosComoReales); -1 for the others.
  int plantilla = -1;
};

// K periods of lengths uniform in largo_min..largo_max and set-points uniform in
// consigna_min..consigna_max per unit of PAut (kept below PAut - 0.5 MW so the restriction counts),
// each with its samples and `holgura` samples on both sides valid, unrestricted and away from the
// other periods. Sorted by start; fewer than K when the series has no room left (after 1000 tries
// per period).
std::vector<TPeriodoSintetico> ColocarPeriodos(const TMuestrasParque& m,
                                               const TOpcionesBacktest& o);

// Periods placed where a grid operator holds the farm down. Each draw takes a template: one of
// the farm's real restriction periods (its duration, set-point, and the farm's power and wind
// just before it), cycled in order; a farm without real periods gets templates of its own high
// power (the power just before the start, at least half of PAut, drawn from its free samples; a
// set-point of 30 to 80 % of it; lengths as ColocarPeriodos). The period starts at a free sample
// whose farm power (mean of the 3 samples before) lies within 10 % of PAut of the template's and
// whose normalised wind within 1.5 m/s, drawn uniformly among them (the tolerances doubled up to
// three times when none fits); the same rules of room as ColocarPeriodos. Sorted by start.
std::vector<TPeriodoSintetico> ColocarPeriodosComoReales(const TMuestrasParque& m,
                                                         const TOpcionesBacktest& o);
// The one or the other, as o.como_reales says.
std::vector<TPeriodoSintetico> PeriodosDelBacktest(const TMuestrasParque& m,
                                                   const TOpcionesBacktest& o);

// The samples with the measured power of each period clipped to its set-point and the set-point in
// force there (restricted from then on).
TMuestrasParque Recortar(const TMuestrasParque& m, const std::vector<TPeriodoSintetico>& p);

// Power the clipping took away per sample of a period (MW), counted like the estimators: only where
// the clipped farm follows the set-point.
std::vector<NReal> PotenciaVerdadera(const TMuestrasParque& original,
                                     const TMuestrasParque& recortada, TTramo t);

// Combined-model power without set-point per sample of the clipped samples, the model built from
// them and their periods alone (NaN where unknown); an empty result leaves the combined estimators
// out. The power is that of each sample's inputs as measured: a synthetic period's station read
// its wind beside a farm that was free.
using TCombinadoDe = std::function<std::vector<NReal>(const TMuestrasParque& recortada,
                                                      const std::vector<TPeriodoSintetico>& p)>;

// Samples whose combined-model power the estimators read: each period with its 24-hour window
// (warmed up over 144 free samples from 4 hours before it) and the reach of the local correction
// after it. The rest of the series need not be computed.
std::vector<char> MuestrasLeidasDelCombinado(const TMuestrasParque& rec,
                                             const std::vector<TPeriodoSintetico>& p,
                                             const TOpcionesBacktest& o);

// P10, P50, P90 of an energy.
struct TBanda {
  NReal p10 = 0, p50 = 0, p90 = 0;
};
// How a band takes the edges' range (EnergiaRangoBordes): it spans it when the energies at the two
// sides' median power differ by more than `factor` times the band's width (the period's level is
// then no surer than the edges' range); a factor of 0 or less never.
inline void AmpliarConBordes(TBanda& b, const TRangoBordes& r, NReal factor) {
  const NReal discrepancia = r.antes > r.despues ? r.antes - r.despues : r.despues - r.antes;
  if (!(factor > 0) || !(discrepancia > factor * (b.p90 - b.p10))) return;
  b.p10 = b.p10 < r.bajo ? b.p10 : r.bajo;
  b.p90 = b.p90 > r.alto ? b.p90 : r.alto;
}

// Error distribution of an estimator: errors (truth - estimate) divided by each period's scale.
// The scale grows with the hours in which the farm followed the set-point and with the mean power
// the estimate says was lost: s = sqrt(h) (0.03 PAut + 0.25 lost / h) MWh.
NReal EscalaError(int muestras_siguiendo, NReal energia_estimada, NReal PAut);
// The band of an estimate from normalised errors z (any order): estimate + quantile(z) * scale, not
// below 0; no scale (nothing followed the set-point) gives the estimate itself.
TBanda BandaDe(NReal energia, NReal escala, std::vector<NReal> z);
// Quantile q of values, linear between order statistics.
NReal Cuantil(std::vector<NReal> x, NReal q);

struct TMetricas {
  NReal energia = 0, verdad = 0;
  NReal error_total_pct = 0;
  NReal mae_periodo = 0;     // MWh
  NReal mae_hora = 0;        // MWh
  NReal reclamada_cero = 0;  // MWh claimed in periods whose truth is 0
  NReal cobertura = 0;  // share of periods (with samples that followed the set-point) in P10..P90
  int periodos_banda = 0;
  bool disponible = true;
};

struct TFilaBacktest {
  TPeriodoSintetico p;
  NReal verdad = 0;
  // EnergiaRangoBordes of the clipped period: the bands take it as a real run's do.
  TRangoBordes bordes;
  int siguiendo = 0;  // samples that followed the set-point
  std::array<NReal, kNumEstimadores> energia{};
  std::array<TBanda, kNumEstimadores> banda{};
};

struct TFilaHora {
  TFechaHora hora = 0;
  NReal verdad = 0;
  std::array<NReal, kNumEstimadores> energia{};
};

struct TResultadoBacktest {
  std::vector<TFilaBacktest> periodos;
  std::vector<TFilaHora> horas;
  std::array<TMetricas, kNumEstimadores> metricas{};
  // Index of the estimator with the lowest per-period mean absolute error among those that claim
  // at most 0.01 MWh where nothing was lost and keep the total within 2 % (among all if none does).
  int recomendado = 0;
  // Normalised errors of every estimator over all periods, for the bands of a real run.
  std::array<std::vector<NReal>, kNumEstimadores> z;
  // The same per template (the first sample of the real period the synthetic ones were placed
  // like): a real period's band comes from the periods placed like it when they are enough.
  std::map<int, std::array<std::vector<NReal>, kNumEstimadores>> z_plantilla;
  // Ratio of truth to the ensemble's estimate over all periods, kept between 0.5 and 2: the scale
  // of the adjusted ensemble in a real run. Within the trial each period's ratio comes from the
  // other folds' periods only.
  NReal factor_conjunto = 1;
  // Weights of the stacked estimator (by estimator) fitted on all periods, for a real run.
  // Within the trial each period's weights come from the other folds' periods only.
  std::vector<NReal> pesos_apilado;
  NReal segundos_modelo = 0;  // spent building the combined model
  TFechaHora t0 = 0;          // instant of sample 0
  NReal dt = 0;               // days
};

// The whole trial over the free samples of m.
TResultadoBacktest EjecutarBacktest(const TMuestrasParque& m, const TOpcionesBacktest& o,
                                    const TCombinadoDe& combinado);

// A series file whose PE and CGM (third and seventh series) are those of the clipped samples; the
// other series as in `original`. Written to a temporary file beside `archivo` and renamed.
void EscribirSeriesRecortadas(const TSeriesDeDatos& original, const TMuestrasParque& recortada,
                              const std::string& archivo);
