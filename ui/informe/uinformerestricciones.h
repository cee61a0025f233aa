#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "fechas.h"
#include "ucalcrestriccionesoperativas.h"
#include "uinforme.h"

class TParque_ModeloCombinado;

// The passes a restriction run handed out (one per period, in order): what the report draws.
struct TRegistrosRestricciones {
  std::vector<TPasadaRestriccion> pasadas;
  // A receiver that keeps every pass here; this object must outlive the run.
  [[nodiscard]] TReceptorRestricciones Receptor();
};

// What the reader may choose: the direction sector of the power curve (by default the one with
// the most valid samples) and the wind of the map (by default the curve's direction at 8 m/s at
// the station).
struct TOpcionesInforme {
  std::optional<NReal> direccion_curva;
  std::optional<NReal> direccion_mapa;
  NReal velocidad_mapa = 8;
};

// Everything a restriction run's report shows, from the run's periods and records, the combined
// model it used and the series it read. The table's energies are the run's own numbers.
TDatosInforme DatosInformeRestricciones(TParque_ModeloCombinado& mc, const std::string& archivo_pmc,
                                        const std::string& archivo_series, TFechaHora desde,
                                        TFechaHora hasta,
                                        const std::vector<TResumenPeriodo>& resumen,
                                        const TRegistrosRestricciones& registros,
                                        const TOpcionesInforme& opciones);

// The figure to quote, taken today from the estimation the report shows (the recommended
// estimator's total and band), with the run's consistency flags; nothing without an estimation.
std::optional<TCifraACitar> CifraACitarDeEstimacion(const TDatosInforme& d);

// The samples of the series file in a direction sector with the filter that set each one aside,
// and the three models' curves at the sector's centre.
TCurvaInforme CurvaDelSector(TParque_ModeloCombinado& mc, const std::string& archivo_series,
                             std::optional<NReal> direccion);

// The wind field of the theoretical model for a wind from `direccion` at `velocidad` m/s at the
// station, on a grid of about `celdas` cells along the longer side of the map.
TMapaInforme MapaDelParque(TParque_ModeloCombinado& mc, NReal direccion, NReal velocidad,
                           int celdas = 160);
