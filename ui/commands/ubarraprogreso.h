#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <streambuf>
#include <string>

#include "fechas.h"
#include "uavance.h"

// Where a long command's progress shows: nowhere, on a terminal (one line redrawn in place) or as
// occasional lines for a file or a pipe.
enum class TModoBarra { Apagada, Terminal, Lineas };

struct TOpcionesBarra {
  // With a known number of steps, a progress line's leading count ("3, ...") gives the fraction.
  int pasos = 0;
  // Work over the days desde..hasta: the instants of its sample lines, and those told to
  // Instante(), give the fraction and the time left.
  std::optional<TFechaHora> desde, hasta;
  // By default Terminal when the errors go to a terminal's standard error, Lineas when they go to
  // standard error otherwise, Apagada for any other stream.
  std::optional<TModoBarra> modo;
  // steady_clock::now by default.
  std::function<std::chrono::steady_clock::time_point()> reloj;
};

// The progress of long work on the error stream while its output goes on to the output stream
// unchanged (every line, byte for byte). On a terminal one line is redrawn in place, at most ten
// times a second, and erased at the end; otherwise a line is written at each tenth of the work, or
// every 30 s while the fraction is unknown (then it counts lines and seconds).
class TBarraProgreso : public std::streambuf {
 public:
  using TReloj = std::chrono::steady_clock;

  TBarraProgreso(std::ostream& salida, std::ostream& errores, std::string etiqueta, int pasos);
  TBarraProgreso(std::ostream& salida, std::ostream& errores, std::string etiqueta,
                 TOpcionesBarra opciones);
  ~TBarraProgreso() override;
  TBarraProgreso(const TBarraProgreso&) = delete;
  TBarraProgreso& operator=(const TBarraProgreso&) = delete;

  // The work has reached instant t of its range (work that computes before it writes).
  void Instante(TFechaHora t);
  // Instante as a function, for the receiver of a run.
  [[nodiscard]] std::function<void(TFechaHora)> Aviso();

 protected:
  int overflow(int c) override;
  int sync() override;

 private:
  void Linea();
  void Mostrar();
  [[nodiscard]] std::string Texto() const;
  [[nodiscard]] TReloj::time_point Ahora() const;

  std::ostream& salida_;
  std::ostream& errores_;
  std::streambuf* destino_;
  std::string etiqueta_;
  TOpcionesBarra opciones_;
  TModoBarra modo_;
  TReloj::time_point inicio_;
  std::optional<TAvance> avance_;
  std::optional<TReloj::time_point> dibujo_;  // the last redraw or written line
  bool dibujada_ = false;
  int decimo_ = 0;  // tenths of the work already written as lines
  std::int32_t lineas_ = 0;
  std::int32_t hecho_ = -1;  // the last count of steps read
  std::string linea_;
};
