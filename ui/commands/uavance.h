#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "fechas.h"
#include "formatos.h"

// Raised through a command's progress stream once the user has asked the work to stop. Not an
// Excepcion: the handlers that turn a model's errors into messages let it pass.
class TCancelado : public std::exception {
 public:
  [[nodiscard]] const char* what() const noexcept override { return "Cancelado por el usuario"; }
};

// How far work that walks a date range has gone, and how long it still needs. The long commands
// write one progress line per sample, starting with the sample's instant; the share of the range
// behind the newest such line is the fraction done, and the time spent so far, spread over it,
// gives the time left. Lines that carry no instant of the range are ignored, and the fraction
// never goes back (periods are processed in order, each with a margin before it).
class TAvance {
 public:
  using TReloj = std::chrono::steady_clock;

  // The range [desde, hasta]; the clock starts now unless given.
  TAvance(TFechaHora desde, TFechaHora hasta, TReloj::time_point inicio = TReloj::now());

  // Reads one progress line, in the number and date settings in force; true when it moved the
  // fraction.
  bool Linea(const std::string& linea, TReloj::time_point ahora = TReloj::now());
  // Sets the fraction done (limited to 0..1, never lowered).
  void Fijar(double fraccion, TReloj::time_point ahora = TReloj::now());
  // The work has reached instant t of the range (work that computes before it writes a line).
  void Instante(TFechaHora t, TReloj::time_point ahora = TReloj::now());

  [[nodiscard]] double Fraccion() const { return fraccion_; }
  // Whole percent, truncated: 100 only when the range is done.
  [[nodiscard]] int Porcentaje() const;
  // Seconds left; nothing before any progress.
  [[nodiscard]] std::optional<double> SegundosRestantes() const;
  // "quedan 2 min 05 s", or empty while there is no estimate.
  [[nodiscard]] std::string Restante() const;
  // A bar of `ancho` cells, the percentage and the time left: "[######......] 50 %, quedan 12 s".
  [[nodiscard]] std::string Barra(int ancho) const;

 private:
  TFechaHora desde_;
  TFechaHora hasta_;
  TReloj::time_point inicio_;
  TReloj::time_point ultima_;
  double fraccion_ = 0;
};

// The instant at the start of a line written as general date-time text (short date pattern, then
// optionally the time) in the given settings; nothing when the line does not start that way.
// Two-digit years are taken in 1950..2049.
std::optional<TFechaHora> LeerFechaHoraGeneral(const std::string& linea, const TFormatos& f);

// A duration rounded for people: "45 s", "2 min 05 s", "1 h 07 min".
std::string DuracionATexto(double segundos);
