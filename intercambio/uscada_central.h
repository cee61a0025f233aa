#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uscada_lectura.h"
#include "uscada_opciones.h"
#include "useries_sas.h"

namespace scada {

// The farm's nine series on `pasos` steps from `desde` (seconds since 1899-12-30): wind and weather
// from `viento`, power, availability and turbine count from the turbines on the grid, and the
// set-point and availability of the farm's own columns, `central`, when a wide table has them. What
// was assumed goes to r.supuestos, the steps without speed, direction or power to r.huecos.
TSeriesSas SeriesDeLaCentral(const std::vector<TFuente>& molinos, const TFuente& viento,
                             const TFuente* central, std::int64_t desde, std::size_t pasos,
                             const TOpcionesScada& o, TResumenScada& r);

}  // namespace scada
