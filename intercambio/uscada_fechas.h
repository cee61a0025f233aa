#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TFormatoFecha { Auto, ISO, DiaMesAnio, MesDiaAnio };

// Reads "auto", "iso", "dmy"/"dma", "mdy"/"mda"; nothing otherwise.
std::optional<TFormatoFecha> LeerFormatoFecha(std::string_view texto);
// Seconds since 1899-12-30 00:00 of a stamp in the given order of year, month and day, with the
// time after it (hours, minutes, optional seconds and fraction, optional AM or PM, optional "Z",
// "UTC" or "+hh:mm" offset taken back to UTC); nothing when it is not such a stamp. `con_zona`,
// when given, tells whether the stamp carried such a mark.
std::optional<std::int64_t> LeerSegundos(std::string_view texto, TFormatoFecha formato,
                                         bool* con_zona = nullptr);
// Whether a text is a stamp in some order of year, month and day.
bool PareceFecha(std::string_view texto);

// The SCADA importer's own pieces, shared by its files (stamps, columns, reading, the grid, the
// farm's series) and by nothing else.
namespace scada {

inline constexpr std::int64_t kDia = 86400;

// The order of year, month and day of a file, from its first stamps.
TFormatoFecha DetectarFormato(const std::vector<std::string>& muestras);
// "año-mes-día", "día mes año", ... for messages.
const char* NombreFormato(TFormatoFecha f);
// How many runs of digits the text holds.
int GruposDeDigitos(std::string_view s);
// "14:20", "14:20:00.5" or "2:20 PM": hours and minutes, perhaps seconds, and nothing else.
bool EsHoraDelDia(std::string_view s);

}  // namespace scada
