/*
 * Checks the progress bar that TBarraProgreso writes to the error stream while a command writes
 * its ordinary output. Time is moved by hand through TRelojDePrueba, whose function goes into
 * TOpcionesBarra, so the elapsed and remaining seconds in the bar are exact. Progress comes from
 * instants found in output lines between desde and hasta, from calls to Instante or to the
 * callable Aviso returns, or from counting output lines against pasos. In line mode the bar writes
 * one line per tenth; in terminal mode it redraws in place with a carriage return and an
 * erase-to-end sequence.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "fechas.h"
#include "formatos.h"
#include "ubarraprogreso.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Splits at each newline; a trailing newline adds no empty last element, so the size equals the
// number of lines written.
std::vector<std::string> Lineas(const std::string& texto) {
  std::vector<std::string> r;
  std::istringstream in(texto);
  for (std::string l; std::getline(in, l);) r.push_back(l);
  return r;
}

// A clock the test moves by hand.
struct TRelojDePrueba {
  std::chrono::steady_clock::time_point ahora{};
  // The lambda captures this, so the clock must outlive every options object holding the function;
  // each call reads the current ahora, which the test advances between samples.
  [[nodiscard]] std::function<std::chrono::steady_clock::time_point()> Funcion() {
    return [this] { return ahora; };
  }
};

TOpcionesBarra Opciones(TModoBarra modo, TRelojDePrueba& reloj) {
  TOpcionesBarra o;
  o.modo = modo;
  o.reloj = reloj.Funcion();
  return o;
}

TEST(TBarraProgreso, EnUnArchivoUnaLineaPorDecimoYLaSalidaIntacta) {
  const TFormatosDePrueba formatos(FormatosIso());
  const TFechaHora desde = CodificarFecha(2015, 1, 1);
  TRelojDePrueba reloj;
  TOpcionesBarra o = Opciones(TModoBarra::Lineas, reloj);
  o.desde = desde;
  // Progress runs from desde to desde + 100, so the output instant desde + k stands for k percent.
  o.hasta = desde + 100;
  std::ostringstream salida, errores;
  std::string esperada;
  {
    // The bar lives only in this block, so it is destroyed before salida and errores are
    // inspected.
    const TBarraProgreso barra(salida, errores, "restricciones", o);
    salida << "Filtros: 3 huecos\n";
    esperada += "Filtros: 3 huecos\n";
    // One sample a day, one second each.
    for (int k = 1; k <= 100; ++k) {
      reloj.ahora += seconds(1);
      const std::string linea = FechaHoraATexto(desde + k) + "\n";
      salida << linea;
      esperada += linea;
    }
    salida << "Fin cálculo del Modelo Combinado\n";
    esperada += "Fin cálculo del Modelo Combinado\n";
  }
  // The bar reads the output lines without altering them: salida holds exactly what was written to
  // it.
  EXPECT_EQ(salida.str(), esperada);
  const std::vector<std::string> e = Lineas(errores.str());
  // Ten lines, one per tenth from 10 % to 100 %; the header and the closing line carry no instant
  // and add none.
  ASSERT_EQ(e.size(), 10U) << errores.str();
  // At k = 50 after 50 s half the span is done, so 50 s × 0.5 / 0.5 = 50 s remain, and the 30
  // marks split 15 full and 15 dots.
  EXPECT_EQ(e[4], "restricciones [###############...............] 50 %, quedan 50 s");
  EXPECT_EQ(e[9], "restricciones [##############################] 100 %, quedan 0 s");
}

TEST(TBarraProgreso, EnUnTerminalSeRedibujaComoMuchoDiezVecesPorSegundo) {
  const TFechaHora desde = CodificarFecha(2015, 1, 1);
  TRelojDePrueba reloj;
  TOpcionesBarra o = Opciones(TModoBarra::Terminal, reloj);
  o.desde = desde;
  o.hasta = desde + 100;
  std::ostringstream salida, errores;
  {
    TBarraProgreso barra(salida, errores, "procesando", o);
    // The computation before the samples are written tells its instants.
    reloj.ahora += seconds(1);
    // After 1 s at 25 %: remaining 1 s × 0.75 / 0.25 = 3 s, and 30 × 0.25 = 7.5 rounds down to 7
    // marks.
    barra.Instante(desde + 25);
    reloj.ahora += milliseconds(50);
    // Only 50 ms after the last draw, so nothing is redrawn and errores still holds just the 25 %
    // bar.
    barra.Instante(desde + 30);
    EXPECT_EQ(errores.str(),
              "\rprocesando [#######.......................] 25 %, quedan 3 s\033[K");
    reloj.ahora += milliseconds(100);
    // 150 ms since the last draw and 1.15 s elapsed at 50 %: remaining 1.15 s, shown as 1 s.
    barra.Aviso()(desde + 50);
    EXPECT_EQ(errores.str().substr(errores.str().rfind('\r')),
              "\rprocesando [###############...............] 50 %, quedan 1 s\033[K");
    // An output line first clears the bar.
    errores.str("");
    reloj.ahora += seconds(1);
    salida << "x\n";
    // The erase sequence reaches errores before the output line is passed on.
    EXPECT_EQ(errores.str().substr(0, 4), "\r\033[K");
  }
  EXPECT_EQ(salida.str(), "x\n");
  // Destroying the bar leaves the terminal line cleared.
  EXPECT_EQ(errores.str().substr(errores.str().size() - 4), "\r\033[K");
}

TEST(TBarraProgreso, PasosContadosYApagadaFueraDeLaSalidaDeErrores) {
  TRelojDePrueba reloj;
  TOpcionesBarra o = Opciones(TModoBarra::Lineas, reloj);
  o.pasos = 4;
  std::ostringstream salida, errores;
  {
    const TBarraProgreso barra(salida, errores, "calibrando", o);
    for (int k = 1; k <= 4; ++k) {
      reloj.ahora += seconds(2);
      salida << k << ", error 0.5\n";
    }
  }
  const std::vector<std::string> e = Lineas(errores.str());
  ASSERT_EQ(e.size(), 4U) << errores.str();
  // With pasos = 4, one line counts one step: after 2 s at 1/4, remaining 2 s × 3 = 6 s, and 30 /
  // 4 = 7.5 gives 7 marks.
  EXPECT_EQ(e[0], "calibrando [#######.......................] 1/4, 2 s, quedan 6 s");
  EXPECT_EQ(e[3], "calibrando [##############################] 4/4, 8 s, quedan 0 s");

  // Errors that do not go to standard error: no bar, and the output stream is left alone.
  std::ostringstream otra_salida, otros_errores;
  std::streambuf* antes = otra_salida.rdbuf();
  {
    TBarraProgreso barra(otra_salida, otros_errores, "procesando", 0);
    // The output stream keeps the very same buffer object.
    EXPECT_EQ(otra_salida.rdbuf(), antes);
    barra.Instante(0);
    otra_salida << "linea\n";
  }
  // Neither Instante nor the written line produces any bar text.
  EXPECT_EQ(otra_salida.str(), "linea\n");
  EXPECT_EQ(otros_errores.str(), "");
}

}  // namespace
