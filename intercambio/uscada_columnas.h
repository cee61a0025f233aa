#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ulectorcsv.h"
#include "xmatdefs.h"

enum class TUnidadPotencia { Auto, W, kW, MW, Porcentaje };

// Reads "W", "kW", "MW", "%" (any case); nothing otherwise.
std::optional<TUnidadPotencia> LeerUnidadPotencia(std::string_view texto);

// Columns by header name or 1-based number; empty: found by the usual names; "-": absent. `hora` is
// the time of day of files that keep it apart from the date.
struct TColumnasScada {
  std::string fecha, secuencia, molino, vel, dir, potencia, temp, pre, hum, densidad, cgm, fdisp;
  std::string hora;
  std::string estado;  // a turbine's status code
};

// Reads a small mapping file into `c`: one "key = column" per line ('#' starts a comment), keys
// fecha, hora, secuencia, molino, vel, dir, potencia, temp, presion, humedad, densidad, consigna,
// disponibilidad; a column name in double quotes may hold '#'. A column already set in `c` (from an
// option) stays. Errors name the line and column of the file.
void LeerMapaColumnas(const std::string& archivo, TColumnasScada& c);

namespace scada {

// The measured quantities a source can hold, in the order of its stored values. The columns of the
// first kNBuscadas are looked for by name; the last two come from a turbine's status code: the
// share of the step it was available, and the share it was held down.
enum Magnitud : int {
  mVel,
  mDir,
  mPot,
  mTemp,
  mPre,
  mHum,
  mDens,
  mCgm,
  mFdisp,
  mEstadoDisponible,
  mEstadoRestringido,
  kNMagnitudes
};
inline constexpr int kNBuscadas = mEstadoDisponible;

extern const char* const kNombresMagnitud[kNMagnitudes];

// One input file's columns: given by option, found by name, or absent (-1).
struct TMapa {
  int fecha = -1, hora = -1, secuencia = -1, molino = -1, estado = -1;
  bool hora_fija = false;
  std::array<int, kNMagnitudes> col{};
  bool dir_gondola = false;
};

// The columns of one file: those given in `c`, then the others found by their usual names. What was
// taken goes to `supuestos`. `nombres` stands for the header's names when given (a turbine's
// columns of a wide table without its name); `excluidas` marks the columns never to take.
TMapa Mapear(const TLectorCSV& l, const TColumnasScada& c, std::vector<std::string>& supuestos,
             const std::vector<std::string>* nombres = nullptr,
             const std::vector<bool>* excluidas = nullptr);

// Multiplier to MW of the power column `col`: from `unidad`, else from the column's name; a
// percentage needs the rated power of one turbine.
NReal FactorPotencia(const TLectorCSV& l, int col, TUnidadPotencia unidad,
                     NReal potencia_nominal_mw, std::vector<std::string>& supuestos);

// Whether a column's name is one of the usual names of magnitude `m` (< kNBuscadas).
bool EsNombreDe(int m, const std::string& nombre);

// Multiplier to MW of a column whose name states W, kW or MW ("Setpoint (MW)"); nothing otherwise.
std::optional<NReal> FactorDelNombre(const TLectorCSV& l, int col);

// A reading in the unit its column states, taken to the models' unit: x * factor + suma.
struct TConversion {
  NReal factor = 1, suma = 0;
  std::string unidad;  // as the column states it
};

// How a speed, direction, temperature or pressure column whose name (or units row) states another
// unit than the models' (km/h, mph, knots; radians; °F, K; Pa, kPa, bar, mmHg, inHg) is taken to
// theirs; nothing when it states theirs or none.
std::optional<TConversion> ConversionDelNombre(const TLectorCSV& l, int col, int m);

}  // namespace scada
