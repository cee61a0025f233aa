#pragma once

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fechas.h"
#include "uregistroestimadores.h"
#include "xmatdefs.h"

class TParque_ModeloTeorico;
class TSeriesDeDatos;

// Estimators of the power a farm could have given while a set-point held it down, side by side,
// and the energy not supplied each of them gives per restriction period. Besides the combined model
// with its 24-hour adjustment, a measured power curve of the farm itself (binned like a
// power-performance test) and the local correction of any reference by its own error just outside
// the period.

// The samples of a farm's 10-minute series as the estimators read them, indexed from 0.
struct TMuestrasParque {
  TFechaHora t0 = 0;  // instant of sample 0
  NReal dt = 0;       // period, days
  NReal PAut = 0;     // authorised power, MW
  std::vector<NReal> v, dir, P, rho, cgm;
  // Neither a gap nor a stuck value: the combined model runs over it.
  std::vector<char> valida;
  // Set-point below 0.99 PAut: never part of any reference fit nor of any correction.
  std::vector<char> restringida;

  [[nodiscard]] int n() const { return static_cast<int>(v.size()); }
  [[nodiscard]] TFechaHora Instante(int i) const { return t0 + i * dt; }
  // Valid and unrestricted: what a reference may learn from.
  [[nodiscard]] bool Libre(int i) const {
    return valida[static_cast<std::size_t>(i)] && !restringida[static_cast<std::size_t>(i)];
  }
  // A stopped farm: no power (1 % of PAut at most) in a wind of 5 m/s or more. What it says of the
  // wind is nothing, so no reference learns from it.
  [[nodiscard]] bool Parada(int i) const;
  // Free and running: what references and corrections learn from.
  [[nodiscard]] bool Referencia(int i) const { return Libre(i) && !Parada(i); }
  // Sizes every array to n samples (valid, unrestricted, set-point PAut).
  void Dimensionar(int n);
};

// The samples of a series file (taken by position: Vel, Ang, PE, Temp, Pre, HumRel, CGM, fDisp)
// with the flags of the sample filter as the restriction computation runs it.
TMuestrasParque MuestrasDeSeries(const TParque_ModeloTeorico& modelo, TSeriesDeDatos& series);

// Density-normalised speed: v (rho / 1.225)^(1/3).
NReal VelocidadNormalizada(NReal v, NReal rho);

// Measured power curve: mean normalised speed and mean power of the unrestricted valid samples in
// 0.5 m/s bins (bin b holds [0.5 b - 0.25, 0.5 b + 0.25)), linear between bin means, optionally one
// curve per direction sector where a sector's bin has enough samples and the all-direction curve
// elsewhere.
class TCurvaBinada {
 public:
  static constexpr NReal AnchoBin = 0.5;
  // Samples i with usar[i] (and Referencia(i)) enter the fit; bins need min_muestras samples.
  static TCurvaBinada Ajustar(const TMuestrasParque& m, const std::vector<char>& usar,
                              int n_sectores = 1, int min_muestras = 3);
  // Power (MW) at speed v, density rho and direction dir; between 0 and PAut. 0 for a curve with
  // no bin.
  [[nodiscard]] NReal Potencia(NReal v, NReal rho, NReal dir) const;
  [[nodiscard]] int NSectores() const { return static_cast<int>(curvas_.size()) - 1; }
  // Bin points (normalised speed, power) of sector s (1-based) or of the all-direction curve (0).
  [[nodiscard]] const std::vector<std::pair<NReal, NReal>>& Puntos(int s) const {
    return curvas_[static_cast<std::size_t>(s)];
  }

 private:
  NReal PAut_ = 0;
  std::vector<std::vector<std::pair<NReal, NReal>>> curvas_;  // [0] all directions
};

// The binned curve followed through the year: at each sample, the year's curve plus the weighted
// mean residual (measured - curve) of the sample's speed bin over the other running free samples,
// each weighed by exp(-distance / escala) (distance in samples), shrunk towards 0 by `peso`
// pseudo-samples. It keeps what the year's curve averages away: a derated plateau for a few days,
// a season's air, a blade's soiling. NaN where `p_binada` is.
// A free sample inside a derated stretch (an hour or more running at least 15 % of PAut below the
// curve where the curve gives 30 % of PAut or more: a cap nobody flagged) enters the sums of the
// samples outside such stretches (a restricted period's among them) with weight `peso_derrateo`
// only, so a derated day does not drag down the curve of the days beside it; inside the stretch
// the curve still reads it.
std::vector<NReal> CurvaLocal(const TMuestrasParque& m, const std::vector<NReal>& p_binada,
                              NReal escala, NReal peso, NReal peso_derrateo = 1);
// Running free samples inside a derated stretch, as CurvaLocal finds them.
std::vector<char> MuestrasDerrateadas(const TMuestrasParque& m, const std::vector<NReal>& p_binada);

// Sample range [a, b) of a restriction period.
struct TTramo {
  int a = 0, b = 0;
};

// Restriction periods of the samples: runs of samples whose set-point is below PAut - 0.5 MW,
// ended by one above it (missing set-points, -1 or below, neither start nor end one).
std::vector<TTramo> TramosRestringidos(const TMuestrasParque& m);

// Depths (samples inside a period) at which the reliability of the edges is measured.
inline constexpr std::array<int, 4> kDistanciasContraccion{3, 9, 18, 36};

// Local correction of a reference over a period: the reference minus its mean residual
// (reference - measured) over the last n samples before the period and the first n after it that
// are free (valid, unrestricted, reference known), looked for at most `alcance` samples away,
// interpolated linearly across the period; one side alone when the other has none, no correction
// when neither has. Returns the corrected power of samples a..b-1, between 0 and PAut.
struct TCorreccionLocal {
  int n = 12;
  int alcance = 36;
  // Set-point tracking tolerance of the expected-loss estimators, per unit of PAut.
  NReal tolerancia = 0.005;
  // The median of each side's residuals instead of their mean: a gust beside the period does not
  // drag the whole estimate.
  bool mediana = true;
  // Share of the edges' residual the correction applies (their reliability on the farm's series)
  // at a sample kDistanciasContraccion samples inside the period, linear between them.
  std::array<NReal, 4> contraccion{1, 1, 1, 1};
  // Half the length of the period the spread of the expected-loss estimators is measured for.
  int distancia = 18;
  // Persistence estimators: free samples read on each side of a period, and how far below its
  // set-point (per unit of PAut) a sample still counts as held at it.
  int n_persistencia = 24;
  NReal tolerancia_persistencia = 0;
  // Local binned curve: the distance (samples) over which a free sample's weight falls by e, and
  // the pseudo-samples of the year's curve its bin means are shrunk towards.
  NReal escala_local = 96;
  NReal peso_local = 3;
  // Weight in the local curve of a free sample inside a derated stretch (CurvaLocal).
  NReal peso_derrateo_local = 0.1;
  // Scale of the adjusted ensemble: the ratio of truth to its estimate on the farm's back-test.
  NReal factor_conjunto = 1;
  // Weight of each estimator (by its number) in the stacked one, learned on the farm's back-test;
  // empty: the stacked estimate is the adjusted ensemble's.
  std::vector<NReal> pesos_apilado;
};
std::vector<NReal> CorregirLocalmente(const TMuestrasParque& m, const std::vector<NReal>& ref,
                                      TTramo t, const TCorreccionLocal& c);

// How much of the residual beside a period holds inside it: the least-squares slope of a running
// free sample's residual on the mean residual of the `n` running free samples `distancia` samples
// before it and the `n` as far after it, within 0..1 (1 without such samples).
NReal ContraccionBordes(const TMuestrasParque& m, const std::vector<NReal>& ref, int n,
                        int distancia);

// The estimate at the 24-hour adjustment: per sample of the period, the ratio of measured to
// modelled power over the last 144 unrestricted valid samples (the window warmed up over up to 144
// such samples from 4 hours before the period) times the modelled power, cut to PAut.
std::vector<NReal> EstimacionAjuste24h(const TMuestrasParque& m, const std::vector<NReal>& p_sin,
                                       TTramo t);

// Samples in which a set-point holds the farm down: a valid sample whose set-point is known and
// below PAut - 0.5 MW and whose power lies strictly within 3 % of PAut of it.
[[nodiscard]] bool SigueConsigna(const TMuestrasParque& m, int i);

// Power not supplied (MW) per sample of the period for an estimate of samples a..b-1: the estimate
// cut to PAut minus the measured power, where positive and where the farm follows the set-point; 0
// elsewhere. `simple` rounds each value to single precision as the 24-hour method does.
std::vector<NReal> PotenciaNoSuministrada(const TMuestrasParque& m, const std::vector<NReal>& est,
                                          TTramo t, bool simple = false);

// Spread of a locally corrected reference's error: at each running free sample, the measured
// minus the reference power, less the mean of the same residual over the `n` running free samples
// `distancia` samples before it and the `n` as far after it (as if the sample stood in a period of
// twice that length); grouped by the reference's power level (tenths of PAut), at most
// `max_por_nivel` per level taken evenly through the series. A distancia of 0 keeps the raw
// residuals.
class TDispersion {
 public:
  // `contraccion`: the share of the edges' mean the correction applies.
  static TDispersion Ajustar(const TMuestrasParque& m, const std::vector<NReal>& ref, int n = 3,
                             int distancia = 18, int max_por_nivel = 500, NReal contraccion = 1);
  // Mean of min(x + e, PAut) - P over the errors e of x's level for which x + e reaches `piso`:
  // the power lost when the farm could give x give or take its usual error and is known to have
  // been able to give at least `piso`. Without such errors, max(0, min(x, PAut) - P).
  [[nodiscard]] NReal PerdidaEsperada(NReal x, NReal piso, NReal P) const;
  [[nodiscard]] bool Vacia() const { return niveles_.empty(); }

 private:
  NReal PAut_ = 0;
  std::vector<std::vector<NReal>> niveles_;  // sorted errors per level
};

// Power not supplied per sample as the expected loss given the farm was held down: 0 where the
// farm follows the set-point but stays more than `tolerancia` (per unit of PAut) below it (it gave
// what the wind gave), and otherwise the loss expected from the estimate and the spread of its
// reference, knowing the farm could reach the set-point.
std::vector<NReal> PotenciaNoSuministradaEsperada(const TMuestrasParque& m,
                                                  const std::vector<NReal>& est, TTramo t,
                                                  const TDispersion& d, NReal tolerancia);

// Noise of a locally corrected reference per power level (tenths of PAut): the sample-to-sample
// part (half the variance of the change of the residual between consecutive running free samples)
// and the drift left after the local correction over a period (the variance of TDispersion's
// errors less the former), both as standard deviations in MW.
class TRuido {
 public:
  static TRuido Ajustar(const TMuestrasParque& m, const std::vector<NReal>& ref, int n = 12,
                        int distancia = 18, NReal contraccion = 1);
  [[nodiscard]] NReal Muestra(NReal x) const { return sigma_[Nivel(x)]; }
  [[nodiscard]] NReal Deriva(NReal x) const { return tau_[Nivel(x)]; }
  [[nodiscard]] bool Vacio() const { return !(PAut_ > 0); }

 private:
  [[nodiscard]] std::size_t Nivel(NReal x) const;
  NReal PAut_ = 0;
  std::array<NReal, 10> sigma_{}, tau_{};
};

// Power not supplied per sample of a period from a locally corrected estimate shifted by what the
// period itself says of its drift: where the farm follows the set-point but stays more than
// `tolerancia` below it, its power is the power it could give (an exact reading); where it sits at
// the set-point, that power is only known to reach the set-point (a censored reading). The shift
// is the most likely one given both kinds of reading and the drift expected after the correction;
// each sample at the set-point then loses its expected excess over the measured power given that
// it reached the set-point.
std::vector<NReal> PotenciaNoSuministradaCensurada(const TMuestrasParque& m,
                                                   const std::vector<NReal>& est, TTramo t,
                                                   const TRuido& ruido, NReal tolerancia);

// How a reference's residual (measured - reference power) over running free samples persists:
// its mean, and a covariance at lag k samples of nugget [k = 0] + a drift part (the fast part of
// the 10-minute noise and drifts that fade: a1 rho1^k + a2 rho2^k), fitted to the residual's
// empirical autocovariance over lags 1..retardos. The spread of the residual also depends on the
// reference's power level (tenths of PAut), whose variance scales the prediction's.
class TPersistencia {
 public:
  static TPersistencia Ajustar(const TMuestrasParque& m, const std::vector<NReal>& ref,
                               int retardos = 72);
  // A given covariance (every power level with the same spread).
  static TPersistencia De(NReal PAut, NReal media, NReal c0, NReal a1, NReal rho1, NReal a2 = 0,
                          NReal rho2 = 0);
  [[nodiscard]] bool Vacia() const { return !(c0_ > 0); }
  [[nodiscard]] NReal Media() const { return media_; }
  [[nodiscard]] NReal Covarianza(int k) const {
    return k == 0 ? c0_ : a_ * std::pow(rho_, std::abs(k)) + a2_ * std::pow(rho2_, std::abs(k));
  }
  // Variance of the residual at the level of reference power x over its overall variance.
  [[nodiscard]] NReal FactorNivel(NReal x) const;

 private:
  NReal PAut_ = 0, media_ = 0, c0_ = 0, a_ = 0, rho_ = 0, a2_ = 0, rho2_ = 0;
  std::array<NReal, 10> factor_{};
};

// The reference over a period corrected by its residual's best linear prediction (simple kriging
// with the fitted covariance) from the last `n` running free samples before the period and the
// first `n` after it, looked for at most `alcance` samples away; a long period's middle falls back
// towards the residual's mean as the edges' information fades; each reading is held within two
// spreads of its level's residual. Rows further apart in time (gaps between them) weigh less by
// the same covariance. Returns per sample the corrected
// power and the variance of its error (scaled to the sample's power level); NaN where the
// reference is unknown.
struct TPrediccionLocal {
  std::vector<NReal> potencia, varianza;
};
TPrediccionLocal PredecirLocalmente(const TMuestrasParque& m, const std::vector<NReal>& ref,
                                    TTramo t, const TPersistencia& p, int n, int alcance);

// Power not supplied per sample: 0 where the farm stays more than `tolerancia` (per unit of
// PAut) below its set-point (it gave what the wind gave: an exact reading), and where it sits at
// the set-point the expected excess over the measured power of a normal variable with the
// prediction's mean and variance, cut to PAut, given that it reached the set-point.
std::vector<NReal> PotenciaNoSuministradaPrediccion(const TMuestrasParque& m,
                                                    const TPrediccionLocal& pred, TTramo t,
                                                    NReal tolerancia);

// Power not supplied per sample from the joint normal model of the reference's residual (the
// persistence's covariance) given every reading of the period and of its edges. Exact readings: the
// last `n` running free samples before the period and the first `n` after it (looked for at most
// `alcance` samples away), and inside it the samples more than `tolerancia` (per unit of PAut)
// below their set-point, where the farm gave what the wind gave. Censored readings: the other
// running samples inside it, where the farm could give at least what it gave. A sample that follows
// the set-point loses its expected power under that truncated posterior, cut to PAut, less its
// measured power. The posterior is sampled by Gibbs sweeps from a seed fixed by the period's start,
// each sweep adding every sample's conditional mean; a period of more than `largo_max` samples
// takes the persistence estimate (its readings alone, no censoring).
struct TOpcionesCondicional {
  int barridos = 400;
  int calentamiento = 150;
  int largo_max = 144;
};
std::vector<NReal> PotenciaNoSuministradaCondicional(const TMuestrasParque& m,
                                                     const std::vector<NReal>& ref, TTramo t,
                                                     const TPersistencia& p, int n, int alcance,
                                                     NReal tolerancia,
                                                     const TOpcionesCondicional& o = {});

// Energies (MWh) lost over the samples of a period held at the set-point (within `tolerancia` per
// unit of PAut) had the farm given, all through it, the lowest (`bajo`) and the highest (`alto`)
// power of its free running samples beside it (up to `n` on each side, within `alcance` samples),
// or the median power of those before it (`antes`) or after it (`despues`). All 0 without such
// samples (`antes` and `despues` the other side's when one side has none).
struct TRangoBordes {
  NReal bajo = 0, alto = 0, antes = 0, despues = 0;
};
TRangoBordes EnergiaRangoBordes(const TMuestrasParque& m, TTramo t, int n, int alcance,
                                NReal tolerancia);
// A sample the ensembles count as held down: it follows the set-point and does not stay more than
// `tolerancia` (per unit of PAut) below it.
[[nodiscard]] bool RetenidaEnConsigna(const TMuestrasParque& m, int i, NReal tolerancia);

// The stacked estimate per sample of a period from every estimator's power not supplied
// (p[estimator][sample - a]): sum over e of pesos[e] p[e] where the sample is held down, 0
// elsewhere; the adjusted ensemble's value at a sample where an estimator with weight is unknown.
std::vector<NReal> Apilar(const TMuestrasParque& m, const std::vector<std::vector<NReal>>& p,
                          TTramo t, const std::vector<NReal>& pesos, NReal tolerancia);

// What a reference gives and what is fitted on it, per row of kReferenciasEstimador (the pieces its
// row does not list stay as built).
struct TPiezasReferencia {
  std::vector<NReal> potencia;  // per sample, NaN where unknown; empty: no such reference
  // Share of the edges' residual each correction applies.
  std::array<NReal, 4> contraccion{1, 1, 1, 1};
  TDispersion dispersion;
  TRuido ruido;
  TPersistencia persistencia;
};

// The references a farm's estimators start from, indexed as kReferenciasEstimador.
struct TReferencias {
  TCurvaBinada binada, sectores;
  std::array<TPiezasReferencia, kNumReferencias> piezas;
  [[nodiscard]] const TPiezasReferencia& operator[](int j) const {
    return piezas[static_cast<std::size_t>(j)];
  }
  [[nodiscard]] TPiezasReferencia& operator[](int j) { return piezas[static_cast<std::size_t>(j)]; }
};
// The binned curves fitted on the free samples and evaluated on every valid sample, then every
// piece each reference's row lists; `combinado` is taken as given (empty: the combined estimators
// give NaN).
TReferencias PrepararReferencias(const TMuestrasParque& m, std::vector<NReal> combinado,
                                 int n_sectores = 36, const TCorreccionLocal& c = {});

// One period as the corrections see it: the reference and what is fitted on it, and the reference
// corrected by its edges (NaN where the reference is missing).
struct TPeriodoEstimado {
  const TMuestrasParque& m;
  TTramo t;
  const TCorreccionLocal& c;
  const TPiezasReferencia& ref;
  const std::vector<NReal>& corregida;
};

// Power not supplied per sample of a period for every estimator ([estimator][sample - a]);
// the estimators whose reference is missing give NaN.
std::vector<std::vector<NReal>> EstimarPeriodo(const TMuestrasParque& m, const TReferencias& r,
                                               TTramo t, const TCorreccionLocal& c);
// EstimarPeriodo of each period, on every thread (a period's figures depend on it alone, so they
// are the same whatever the threads); a failure raises the first period's in order.
std::vector<std::vector<std::vector<NReal>>> EstimarPeriodos(const TMuestrasParque& m,
                                                             const TReferencias& r,
                                                             const std::vector<TTramo>& tramos,
                                                             const TCorreccionLocal& c);
