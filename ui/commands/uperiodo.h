#pragma once

// The days a period command works over, read once where the user typed them (the command line's
// --desde/--hasta, the window's date edits, a fleet job's columns) and handed to the commands as
// dates. The text as typed travels beside each date only for the messages that quote it.

#include <string>

#include "fechas.h"

// A date typed as day/month/year ("28/10/2015", separators '/', '-' or '.') or year-month-day
// ("2015-10-28"), as a day number. Raises ExcepcionConversion quoting the text.
TFechaHora LeerFecha(const std::string& texto);
// Whether a period typed as two such dates ends before it starts (a period of one day starts and
// ends on the same date). Raises ExcepcionConversion for a date that does not read.
bool PeriodoAlReves(const std::string& desde, const std::string& hasta);

// A day as read, with the text it was read from.
struct TFechaDada {
  TFechaHora dia = 0;
  std::string texto;
};
TFechaDada LeerFechaDada(const std::string& texto);

// From the first day to the last, both whole days as day numbers (the commands decide how much
// of the last one they take).
struct TPeriodoDias {
  TFechaDada desde, hasta;
  [[nodiscard]] bool AlReves() const { return hasta.dia < desde.dia; }
};
// Both texts read; the order is the caller's to check, each in its own words.
TPeriodoDias LeerPeriodoDias(const std::string& desde, const std::string& hasta);
