#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "uscada_columnas.h"
#include "uscada_opciones.h"
#include "uscada_zona.h"
#include "xmatdefs.h"

namespace scada {

// Measured records of one turbine or of the mast, before they are put on the 10-minute grid.
struct TFuente {
  std::string nombre;
  std::string archivo;
  std::array<int, kNMagnitudes> indice{};  // place of each quantity in a record's values, or -1
  int ancho = 0;
  std::vector<std::int64_t> t;  // seconds since 1899-12-30
  std::vector<std::int64_t> linea;
  // The files the records come from, each with its first record: a turbine split over several
  // files (a year in two folders, two tables) is one source.
  std::vector<std::pair<std::size_t, std::string>> tramos;
  std::vector<NReal> v;     // ancho values per record, NaN when missing
  bool de_archivo = false;  // the whole of a file without a turbine column
  // A wide table's turbine after the first: its stamps are the first one's, and so is what the grid
  // drops or sorts of them, told once.
  bool eco = false;
  // "file, línea L, columna C «name»" of its set-point column, for messages.
  std::string donde_consigna;
  // On the grid: the step of each slot (seconds) and its mean values.
  std::vector<std::int64_t> ranura;
  std::vector<NReal> media;
  // The interval between its rows (seconds) that nine in ten reach or pass, and "file, línea N" of
  // a row ending one such.
  std::int64_t paso_nativo = 0;
  std::string donde_paso;
  // Local stamps of the hour a clock change repeats, already seen once: the next time they stand
  // for the second pass of that hour.
  std::vector<std::int64_t> repetidas;

  // The file of record j, and "file, línea N" of it, for messages.
  [[nodiscard]] const std::string& ArchivoDe(std::size_t j) const;
  [[nodiscard]] std::string Donde(std::size_t j) const;
};

// Reads one file into sources: the file itself (the turbine of its name), one per value of its
// turbine column, or one per turbine group of a wide table, whose columns of the whole farm (its
// set-point, a mast's wind) go to `central`. `por_nombre` finds the turbines already read from
// other files, so the same turbine in several files is one source. With `zona` the stamps are
// that zone's wall clock. A file with more power columns than turbines is refused.
void LeerArchivo(const std::string& archivo, const TOpcionesScada& o, bool es_mastil,
                 std::vector<TFuente>& fuentes,
                 std::unordered_map<std::string, std::size_t>& por_nombre,
                 std::vector<TFuente>& central, const TZonaHoraria* zona, TResumenScada& r);

}  // namespace scada
