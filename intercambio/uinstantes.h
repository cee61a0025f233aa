#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fechas.h"

// ISO-8601 instants without a zone ("2018-01-01T00:10:00"), the form every CSV and JSON file
// of the tool writes whatever the machine's regional settings. Seconds are rounded to the
// nearest millisecond first, so a 10-minute step never prints as 00:09:59.
std::string InstanteISO(TFechaHora t);

// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS]" or the same with a blank for the "T"; nothing when
// the text is not such an instant or names an impossible date or time.
std::optional<TFechaHora> LeerInstanteISO(std::string_view texto);
