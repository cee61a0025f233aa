#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fechas.h"
#include "ulectorcsv.h"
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

enum class TUnidadPotencia { Auto, W, kW, MW, Porcentaje };
enum class TFormatoFecha { Auto, ISO, DiaMesAnio, MesDiaAnio };

// Reads "W", "kW", "MW", "%" (any case); nothing otherwise.
std::optional<TUnidadPotencia> LeerUnidadPotencia(std::string_view texto);
// Reads "auto", "iso", "dmy"/"dma", "mdy"/"mda"; nothing otherwise.
std::optional<TFormatoFecha> LeerFormatoFecha(std::string_view texto);
// Seconds since 1899-12-30 00:00 of a stamp in the given order of year, month and day, with the
// time after it (hours, minutes, optional seconds and fraction, optional AM or PM, optional "Z",
// "UTC" or "+hh:mm" offset taken back to UTC); nothing when it is not such a stamp.
std::optional<std::int64_t> LeerSegundos(std::string_view texto, TFormatoFecha formato);

// Columns by header name or 1-based number; empty: found by the usual names; "-": absent. `hora` is
// the time of day of files that keep it apart from the date.
struct TColumnasScada {
  std::string fecha, secuencia, molino, vel, dir, potencia, temp, pre, hum, densidad, cgm, fdisp;
  std::string hora;
};

// Reads a small mapping file into `c`: one "key = column" per line ('#' starts a comment), keys
// fecha, hora, secuencia, molino, vel, dir, potencia, temp, presion, humedad, densidad, consigna,
// disponibilidad; a column name in double quotes may hold '#'. A column already set in `c` (from an
// option) stays. Errors name the line and column of the file.
void LeerMapaColumnas(const std::string& archivo, TColumnasScada& c);

struct TOpcionesScada {
  std::vector<std::string> archivos;  // one per turbine, or one table (farm or long per turbine)
  std::string mastil;  // a met mast file whose speed and direction (and weather) are used
  std::string viento;  // without a mast: the turbine whose speed and direction are used
  TOpcionesCSV csv;
  TColumnasScada columnas;
  TFormatoFecha formato_fecha = TFormatoFecha::Auto;
  NReal desfase_horas = 0;           // added to every stamp
  std::optional<TFechaHora> inicio;  // files without stamps: first row's instant ...
  NReal paso_minutos = 10;           // ... and the step between rows
  TUnidadPotencia unidad = TUnidadPotencia::Auto;
  NReal potencia_nominal_mw = 0;     // of one turbine: power in % and the unit check need it
  NReal potencia_autorizada_mw = 0;  // the set-point that means "no set-point"; 0: unknown
  NReal velocidad_arranque = 3.5;    // below it a still turbine counts as available
  std::string salida;
};

struct TResumenScada {
  std::int64_t filas_leidas = 0;
  std::int64_t filas_descartadas = 0;
  std::vector<std::string> descartes;  // the first few, with file, line and reason
  std::int64_t huecos = 0;             // steps without speed, direction or power
  int n_molinos = 0;
  int n_muestras = 0;
  TFechaHora desde = 0, hasta = 0;
  std::vector<std::string> supuestos;  // columns found, units, neutral values
};

// Raises when `salida` names the same file as `entrada` (an input about to be overwritten).
void RefusarSalidaSobreEntrada(const std::string& salida, const std::string& entrada);

// Reads the SCADA files into the farm's nine 10-minute series. Every malformed input raises
// Excepcion naming the file, the line and the column.
TSeriesSas LeerScada(const TOpcionesScada& o, TResumenScada& resumen);
// LeerScada, then EscribirSas to o.salida.
TResumenScada ImportarScada(const TOpcionesScada& o);
void EscribirResumenScada(std::ostream& s, const TResumenScada& r);
