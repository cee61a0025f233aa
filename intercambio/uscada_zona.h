#pragma once

#include <cstdint>
#include <string>

namespace scada {

// Wall-clock stamps of an IANA time zone ("Europe/London") taken to UTC, all in seconds since
// 1899-12-30 00:00.
class TZonaHoraria {
 public:
  // Raises naming the zone when the time-zone database does not know it.
  explicit TZonaHoraria(const std::string& nombre);

  enum class TTipo { Unica, Repetida, Inexistente };
  struct TInstante {
    TTipo tipo = TTipo::Unica;
    // The instant; for the hour a clock change repeats, the first and the second time it is
    // shown; for the hour it skips, nothing.
    std::int64_t primero = 0, segundo = 0;
  };
  [[nodiscard]] TInstante AUTC(std::int64_t local) const;
  // How many clock changes fall between two UTC instants.
  [[nodiscard]] int CambiosEntre(std::int64_t desde, std::int64_t hasta) const;
  [[nodiscard]] const std::string& Nombre() const { return nombre_; }

 private:
  std::string nombre_;
  const void* zona_ = nullptr;  // the database's zone, which lives as long as the program
  // The answer for the last local hour asked: stamps come in order, many to an hour.
  mutable std::int64_t hora_ = INT64_MIN;
  mutable bool partida_ = false;  // a clock change falls inside that hour
  mutable TInstante cache_;
};

}  // namespace scada
