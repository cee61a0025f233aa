#pragma once

#include <array>
#include <string>
#include <vector>

#include "fechas.h"
#include "xmatdefs.h"

// The nine series of a farm's 10-minute file, in the order the models take them by position.
enum TSerieSas : int {
  kSasVel,
  kSasAng,
  kSasPE,
  kSasTemp,
  kSasPre,
  kSasHumRel,
  kSasCGM,
  kSasFDisp,
  kSasNMolinos,
  kNSeriesSas
};

// Value of every series at a missing step: below every gap threshold of the sample filters (speed
// under -10, the other series under -1000) and of the set-point search (under -1).
inline constexpr NReal kValorHueco = -9999;

// What a farm's 10-minute file holds: the first instant, then one row of nine values per step.
struct TSeriesSas {
  TFechaHora inicio = 0;
  std::array<std::vector<NReal>, kNSeriesSas> series;
  [[nodiscard]] int NPuntos() const { return static_cast<int>(series[0].size()); }
};

// Writes the file the series reader reads (version 1, nine named series, 10-minute period, reals in
// the file notation) to a temporary file beside `ruta` and renames it over `ruta`.
void EscribirSas(const std::string& ruta, const TSeriesSas& s);

// The temperature (°C) that gives the models' air density `rho` at 1013.25 hPa and the relative
// humidity `humedad` (%), so a file that measured density instead of temperature and pressure
// keeps its density.
NReal TemperaturaEquivalente(NReal rho, NReal humedad);
