/*
 * Sits between a command's output stream and its buffer, forwarding every byte to the original
 * buffer while watching finished lines to report progress on the error stream. The constructor
 * installs itself as salida_'s buffer and the destructor puts destino_ back, so the object must
 * outlive every write made through it. Each finished line goes to Linea, which reads a leading
 * step count or, through TAvance, an instant of the range. Mostrar then throttles and draws Texto,
 * either as a line redrawn on a terminal or as an occasional appended line. Instante and Aviso let
 * work that writes nothing still move the fraction.
 */
#include "ubarraprogreso.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <utility>

#include "numtext.h"

namespace {

constexpr int kAncho = 30;
constexpr auto kEntreDibujos = std::chrono::milliseconds(100);
constexpr auto kEntreLineasSinFraccion = std::chrono::seconds(30);

// Only std::cerr itself gets a bar by default; any other error stream gets none unless a mode is
// given.
TModoBarra ModoPorOmision(const std::ostream& errores) {
  if (&errores != &std::cerr) return TModoBarra::Apagada;
  return isatty(STDERR_FILENO) != 0 ? TModoBarra::Terminal : TModoBarra::Lineas;
}

}  // namespace

TBarraProgreso::TBarraProgreso(std::ostream& salida, std::ostream& errores, std::string etiqueta,
                               int pasos)
    : TBarraProgreso(salida, errores, std::move(etiqueta), TOpcionesBarra{pasos, {}, {}, {}, {}}) {}

TBarraProgreso::TBarraProgreso(std::ostream& salida, std::ostream& errores, std::string etiqueta,
                               TOpcionesBarra opciones)
    : salida_(salida),
      errores_(errores),
      destino_(salida.rdbuf()),
      etiqueta_(std::move(etiqueta)),
      opciones_(std::move(opciones)),
      modo_(opciones_.modo.value_or(ModoPorOmision(errores))),
      inicio_(Ahora()) {
  if (opciones_.desde && opciones_.hasta) {
    avance_.emplace(*opciones_.desde, *opciones_.hasta, inicio_);
  } else if (opciones_.pasos > 0) {
    // The steps as a fraction of a nominal range, for the same estimate of the time left.
    avance_.emplace(0, 1, inicio_);
  }
  // When the bar is off, the output's buffer is never replaced, so the destructor has nothing to
  // restore.
  if (modo_ != TModoBarra::Apagada) salida_.rdbuf(this);
}

TBarraProgreso::~TBarraProgreso() {
  if (modo_ == TModoBarra::Apagada) return;
  salida_.rdbuf(destino_);
  // "\r\033[K" returns to the line's start and erases to its end, removing the last bar.
  if (modo_ == TModoBarra::Terminal) errores_ << "\r\033[K" << std::flush;
}

TBarraProgreso::TReloj::time_point TBarraProgreso::Ahora() const {
  // An injected clock lets the throttling be driven without real waiting.
  return opciones_.reloj ? opciones_.reloj() : TReloj::now();
}

void TBarraProgreso::Instante(TFechaHora t) {
  // With steps, the count alone sets the fraction, so instants are ignored.
  if (modo_ == TModoBarra::Apagada || !avance_ || opciones_.pasos > 0) return;
  avance_->Instante(t, Ahora());
  Mostrar();
}

std::function<void(TFechaHora)> TBarraProgreso::Aviso() {
  // The function captures this and must not be called after the bar is destroyed.
  return [this](TFechaHora t) { Instante(t); };
}

int TBarraProgreso::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  // Erasing the drawn bar before the first byte of a new output line keeps output and bar off the
  // same terminal line.
  if (linea_.empty() && dibujada_) {
    // The output's line starts at the beginning of the terminal's line.
    errores_ << "\r\033[K" << std::flush;
    dibujada_ = false;
  }
  destino_->sputc(static_cast<char>(c));
  if (c == '\n') {
    // Flushing at each newline keeps the real output in step with what the bar reports.
    destino_->pubsync();
    ++lineas_;
    Linea();
    linea_.clear();
  } else {
    linea_ += static_cast<char>(c);
  }
  return c;
}

int TBarraProgreso::sync() { return destino_->pubsync(); }

void TBarraProgreso::Linea() {
  if (opciones_.pasos > 0) {
    std::int32_t hecho = 0;
    // The count is the text before the first comma; a prefix that is not an integer leaves hecho_
    // and the fraction unchanged. For example, "3, ..." with 12 steps gives 0.25.
    if (TextoAEnteroOk(linea_.substr(0, linea_.find(',')), hecho)) {
      hecho_ = hecho;
      avance_->Fijar(static_cast<double>(hecho) / opciones_.pasos, Ahora());
    }
  } else if (avance_) {
    (void)avance_->Linea(linea_, Ahora());
  }
  Mostrar();
}

std::string TBarraProgreso::Texto() const {
  const auto segundos = static_cast<std::int32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(Ahora() - inicio_).count());
  std::string t = etiqueta_ + ' ';
  // Until a count has been read (hecho_ is -1), the display falls back to counting lines and
  // seconds.
  if (opciones_.pasos > 0 && hecho_ >= 0) {
    // For example, 3 of 12 steps over 30 cells gives 7 '#'.
    const int llenos = std::clamp(hecho_ * kAncho / opciones_.pasos, 0, kAncho);
    t += '[' + std::string(static_cast<std::size_t>(llenos), '#') +
         std::string(static_cast<std::size_t>(kAncho - llenos), '.') + "] " + IntATexto(hecho_) +
         '/' + IntATexto(opciones_.pasos) + ", " + IntATexto(segundos) + " s";
    if (const std::string q = avance_->Restante(); !q.empty() && hecho_ > 0) t += ", " + q;
  } else if (avance_ && opciones_.pasos <= 0) {
    t += avance_->Barra(kAncho);
  } else {
    t += IntATexto(lineas_) + " líneas, " + IntATexto(segundos) + " s";
  }
  return t;
}

void TBarraProgreso::Mostrar() {
  const TReloj::time_point ahora = Ahora();
  if (modo_ == TModoBarra::Terminal) {
    // At most one redraw per 100 ms; lines arriving faster update the state without drawing.
    if (dibujo_ && ahora - *dibujo_ < kEntreDibujos) return;
    errores_ << '\r' << Texto() << "\033[K" << std::flush;
    dibujo_ = ahora;
    dibujada_ = true;
  } else if (modo_ == TModoBarra::Lineas) {
    // A log or a pipe takes a line per tenth of the work, not one per sample.
    const bool con_fraccion = avance_ && (opciones_.pasos <= 0 || hecho_ >= 0);
    if (con_fraccion) {
      const int decimo = avance_->Porcentaje() / 10;
      // decimo_ starts at 0, so the first line appears at 10 % and each tenth is written once.
      if (decimo <= decimo_) return;
      decimo_ = decimo;
    } else if ((dibujo_ ? ahora - *dibujo_ : ahora - inicio_) < kEntreLineasSinFraccion) {
      return;
    }
    errores_ << Texto() << '\n' << std::flush;
    dibujo_ = ahora;
  }
}
