/*
 * Tests TSeriesDeDatos reading a series file. The header is an optional version line, the series
 * count, the start date and time, the period as an expression in hours, the sample count, samples
 * per cycle, a marks line only when the version is given, and the names. Each data row follows,
 * with its first column read and then dropped. Every failure raises an Excepcion that names the
 * line, the file and the reason. Leer parses from memory under the name "prueba.sas", and
 * CrearDesdeArchivo opens a real file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "errores.h"
#include "fechas.h"
#include "formatos.h"
#include "useriestemporales.h"

namespace fs = std::filesystem;

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

TSeriesDeDatos Leer(const std::string& texto) {
  std::istringstream entrada(texto);
  return TSeriesDeDatos(entrada, "prueba.sas");
}

// CRLF line ends, ';' between start fields and a period of 1/6 hour. The "abc" in the last row is
// a bad first column, which ArchivoEnDisco relies on.
const char* const kCuatroSeries =
    "VERSION_FORMATO_SERIES 1\r\n"
    "4\r\n"
    "2015;3;5;0;10;0\r\n"
    "1/6\r\n"
    "3\r\n"
    "144\r\n"
    "..x.\r\n"
    "vel dir pe temp\r\n"
    "1 5.5 270 1.25 15\r\n"
    "2 6 -1e1 2E-1 16 99 98\r\n"
    "abc 7 90 0.5 17\r\n";

TEST(TSeriesDeDatos, LeeCabeceraMarcasYMuestras) {
  // The leading column is discarded as it is read; it still has to be a number.
  const std::string texto =
      std::string(kCuatroSeries).replace(std::string(kCuatroSeries).find("abc"), 3, "-7.5");
  const TSeriesDeDatos s = Leer(texto);
  EXPECT_EQ(s.Archivo, "prueba.sas");
  EXPECT_EQ(s.VersionFormato, 1);
  EXPECT_EQ(s.NSeries, 4);
  EXPECT_EQ(s.Anio, 2015);
  EXPECT_EQ(s.Minuto, 10);
  EXPECT_DOUBLE_EQ(s.PeriodoHoras, 1.0 / 6);
  EXPECT_EQ(s.NPuntos, 3);
  EXPECT_EQ(s.PuntosPorCiclo, 144);
  // In "..x.", '.' gives true and 'x' gives false.
  EXPECT_EQ(s.Marcas, (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(s.Nombres, (std::vector<std::string>{"vel", "dir", "pe", "temp"}));
  ASSERT_EQ(s.Series.size(), 4U);
  EXPECT_EQ(s.Series[0].n(), 3);
  EXPECT_EQ(s.Series[0].elemento(1), 5.5);
  // Exponent forms are read: "-1e1" is -10 and "2E-1" is 0.2.
  EXPECT_EQ(s.Series[1].elemento(2), -10);
  EXPECT_EQ(s.Series[2].elemento(2), 0.2);  // extra columns ignored
  EXPECT_EQ(s.Series[3].elemento(3), 17);
  EXPECT_EQ(s.FechaInicio, CodificarFecha(2015, 3, 5) + CodificarHora(0, 10, 0));
  EXPECT_EQ(s.FechaDeMuestra(1), s.FechaInicio);
  // 144 samples of 1/6 hour each make 24 hours, so sample 145 falls exactly one day after the
  // start.
  EXPECT_DOUBLE_EQ(s.FechaDeMuestra(145), s.FechaInicio + 1);
  // Reading must leave the neutral-format level back at 0.
  EXPECT_EQ(NivelFormatosNeutros(), 0);
}

TEST(TSeriesDeDatos, SinLineaDeVersion) {
  // No version line: version 0, no marks line, every mark false; LF ends, blanks and expressions.
  const TSeriesDeDatos s = Leer("2\n2016 1 1 0 30 0\n2*0.5\n1\n0\na b\n0 1 2\n");
  EXPECT_EQ(s.VersionFormato, 0);
  EXPECT_EQ(s.Marcas, (std::vector<bool>{false, false}));
  EXPECT_EQ(s.PeriodoHoras, 1);
  EXPECT_EQ(s.PeriodoDias, 1.0 / 24);
  EXPECT_EQ(s.Series[1].elemento(1), 2);
  // A version of 0 leaves the rest of its line as the series-count line.
  const TSeriesDeDatos v0 = Leer("VERSION_FORMATO_SERIES 0 2\n2016 1 1 0 0 0\n1\n0\n0\na b\n");
  EXPECT_EQ(v0.NSeries, 2);
  EXPECT_EQ(v0.NPuntos, 0);
  EXPECT_EQ(v0.Series[0].n(), 0);
}

TEST(TSeriesDeDatos, ErroresConSuLinea) {
  struct Caso {
    const char* nombre;
    std::string texto;
    std::string mensaje;
  };
  const std::string cab = "2\n2016 1 1 0 0 0\n1/6\n2\n144\na b\n";
  // Each error names the line it is in (the missing one when the file ends early), the file and
  // the reason.
  const std::string fin = "el archivo termina antes de esta línea";
  const Caso casos[] = {
      {"vacio", "", "1: " + fin},
      {"cuenta no entera", "2.5\n", "1: '2.5' is not a valid integer value"},
      {"cuenta negativa", "-2\n", "1: cuenta negativa"},
      {"inicio corto", "2\n2016 1 1 0 0\n", "2: '' is not a valid integer value"},
      {"periodo malo", "2\n2016 1 1 0 0 0\nx\n",
       "3: Error: no se puede evaluar \"x\" a un número real"},
      {"muestras no enteras", "2\n2016 1 1 0 0 0\n1\n2.0\n",
       "4: '2.0' is not a valid integer value"},
      {"falta el ciclo", "2\n2016 1 1 0 0 0\n1\n2\n", "5: " + fin},
      {"version con marcas cortas", "VERSION_FORMATO_SERIES 1\n2\n2016 1 1 0 0 0\n1\n0\n0\nx\n",
       "7: línea de marcas corta"},
      {"falta un nombre", "2\n2016 1 1 0 0 0\n1\n0\n0\na\n", "6: faltan nombres"},
      {"dato malo", cab + "0 1 2\n0 1 x\n", "8: valor no válido en la columna 3: 'x'"},
      {"dato como expresion", cab + "0 1 2*2\n", "7: valor no válido en la columna 3: '2*2'"},
      {"linea corta", cab + "0 1\n0 1 2\n0 3 4\n",
       "7: faltan valores: se esperaban 2 series tras la primera columna"},
      {"archivo corto", cab + "0 1 2\n", "8: " + fin},
      // A bad start is blamed on the start line, not on the end of the file.
      {"fecha mala", "2\n2016 13 1 0 0 0\n1\n1\n0\na b\n0 1 2\n",
       "2: fecha u hora de inicio no válida: 2016 13 1 0 0 0"},
      {"hora mala", "2\n2016 1 1 24 0 0\n1\n0\n0\na b\n",
       "2: fecha u hora de inicio no válida: 2016 1 1 24 0 0"},
      {"cuenta enorme", "2\n2016 1 1 0 0 0\n1\n2000000000\n0\na b\n0 1 2\n", "8: " + fin},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // The expected text is split at its first ':'. For example, "3: reason" becomes "Error leyendo
    // línea: 3 del archivo prueba.sas: reason".
    EXPECT_THAT([&] { Leer(c.texto); },
                ThrowsMessage<Excepcion>(
                    StrEq("Error leyendo línea: " + c.mensaje.substr(0, c.mensaje.find(':')) +
                          " del archivo prueba.sas" + c.mensaje.substr(c.mensaje.find(':')))));
    // The neutral-format level must be back at 0 even after a throw.
    EXPECT_EQ(NivelFormatosNeutros(), 0);
  }
}

TEST(TSeriesDeDatos, ArchivoEnDisco) {
  // The process id keeps concurrent runs from sharing a folder.
  const fs::path dir = fs::temp_directory_path() / ("veltra_series_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string ruta = (dir / "c8_series10min.sas").generic_string();
  {
    std::ofstream f(ruta, std::ios::binary);
    f << kCuatroSeries;
  }
  EXPECT_THAT([&] { TSeriesDeDatos::CrearDesdeArchivo(ruta); },
              ThrowsMessage<Excepcion>(StrEq("Error leyendo línea: 11 del archivo " + ruta +
                                             ": valor no válido en la columna 1: 'abc'")));
  {
    std::ofstream f(ruta, std::ios::binary);
    // A UTF-8 byte order mark and an empty line before the data row must both be passed over, so
    // the single value read is 4.
    f << "\xEF\xBB\xBF"
      << "1\r\n2015 3 5 0 0 0\r\n1/6\r\n1\r\n144\r\nv\r\n\r\n0 4\r\n";
  }
  const auto s = TSeriesDeDatos::CrearDesdeArchivo(ruta);
  EXPECT_EQ(s->Archivo, ruta);
  EXPECT_EQ(s->Series[0].elemento(1), 4);
  const std::string falta = (dir / "falta.sas").generic_string();
  // A missing file raises ExcepcionES, not the line-numbered Excepcion.
  EXPECT_THAT([&] { TSeriesDeDatos::CrearDesdeArchivo(falta); },
              ThrowsMessage<ExcepcionES>(StrEq("No puedo abrir el archivo: " + falta)));
  fs::remove_all(dir);
}

TEST(TSeriesDeDatos, FechaCompacta) {
  // The format is year, month, day, hour and minute; the time is left out when it is midnight.
  EXPECT_EQ(FechaCompacta(CodificarFecha(2016, 1, 1) + CodificarHora(0, 30, 0)), "201601010030");
  EXPECT_EQ(FechaCompacta(CodificarFecha(2016, 1, 1)), "20160101");
  EXPECT_EQ(FechaCompacta(CodificarFecha(2015, 3, 5) + CodificarHora(14, 10, 0)), "201503051410");
}

}  // namespace
