#pragma once

// The restriction and period tables as CSV a script or a spreadsheet reads as it is: UTF-8,
// comma-separated, one header line, ISO-8601 instants, the decimal point, one table per file, no
// totals inside the data (they go to the run's JSON summary), and an empty field wherever a value
// does not exist (an invalid sample has no modelled power; a missing set-point is no set-point).

#include <string>
#include <vector>

#include "ucalcrestriccionesoperativas.h"

// The samples of one pass (the ResultadosMC table and the columns behind it).
std::string TablaMuestrasCSV(const std::vector<TMuestraRestriccion>& muestras);

// The hourly energy not supplied (the Restricciones_horarias table, without its totals row).
std::string TablaHorariaCSV(NReal factor_smec, const std::vector<TEntradaEnergia>& horaria);

// The CSV file beside a table: the same name with ".csv" for ".xlt".
std::string ArchivoCSVDe(const std::string& archivo_xlt);

// A number as the shortest text that reads back to the same double; empty when it is not finite.
std::string NumeroCSV(NReal x);
