/*
 * Tests `TLectorCSV`. It guesses the delimiter and the decimal mark, finds the header past
 * byte-order marks and comment lines, converts Latin-1 and UTF-16 to UTF-8, and numbers records by
 * their first line. Columns are found by name or number, and text becomes a number through `Real`
 * and `LeerReal`. `Registros` drains a reader through `Siguiente`, which each test calls
 * repeatedly until it returns false. Errors name the file, the line and, where known, the column.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errores.h"
#include "ulectorcsv.h"

namespace {

using testing::HasSubstr;

// Every record of a text as its fields, each prefixed by its line number.
std::vector<std::vector<std::string>> Registros(TLectorCSV& l) {
  // The line number is where the record starts. A quoted field spanning two lines makes the next
  // record skip one number.
  std::vector<std::vector<std::string>> r;
  TFilaCSV f;
  while (l.Siguiente(f)) {
    std::vector<std::string> campos{std::to_string(f.linea)};
    for (const auto c : f.campos) campos.emplace_back(c);
    r.push_back(campos);
  }
  return r;
}

// One input text with the delimiter, decimal mark, header and records expected from it.
struct Forma {
  const char* nombre;
  std::string texto;
  char delimitador, decimal;
  std::vector<std::string> cabecera;
  std::vector<std::vector<std::string>> registros;
};

TEST(LectorCSV, FormasDeArchivo) {
  // The semicolon case with a point decimal keeps `2,0.5` as one field, because the comma is not
  // the delimiter there.
  const Forma formas[] = {
      {"coma y punto",
       "a,b\n1.5,2\n3,4.25\n",
       ',',
       '.',
       {"a", "b"},
       {{"2", "1.5", "2"}, {"3", "3", "4.25"}}},
      {"punto y coma, coma decimal, CR LF",
       "fecha;vel\r\n01/01/2018 00:00;5,5\r\n01/01/2018 00:10;6\r\n",
       ';',
       ',',
       {"fecha", "vel"},
       {{"2", "01/01/2018 00:00", "5,5"}, {"3", "01/01/2018 00:10", "6"}}},
      {"punto y coma con punto decimal",
       "a;b\n1.5;2,0.5\n",
       ';',
       '.',
       {"a", "b"},
       {{"2", "1.5", "2,0.5"}}},
      {"tabulador", "a\tb\n1\t2\n", '\t', '.', {"a", "b"}, {{"2", "1", "2"}}},
      {"comillas con delimitador, comillas dobles y salto de línea",
       "\"n, m\",x\n\"dice \"\"hola\"\"\",1\n\"dos\nlíneas\",2\nfin,3\n",
       ',',
       '.',
       {"n, m", "x"},
       {{"2", "dice \"hola\"", "1"}, {"3", "dos\nlíneas", "2"}, {"5", "fin", "3"}}},
      {"cabecera Latin-1",
       "Wind Direction (\xB0),b\n1,2\n",
       ',',
       '.',
       {"Wind Direction (°)", "b"},
       {{"2", "1", "2"}}},
      {"marca de orden UTF-8",
       "\xEF\xBB\xBFvel (m/s),b\n1,2",
       ',',
       '.',
       {"vel (m/s)", "b"},
       {{"2", "1", "2"}}},
      {"líneas en blanco",
       "a,b\n\n1,2\n\r\n3,4\n",
       ',',
       '.',
       {"a", "b"},
       {{"3", "1", "2"}, {"5", "3", "4"}}},
      {"preámbulo de líneas # antes de la cabecera",
       "# Exportado el 2022-01-17, con; otros, separadores\n#\n# Date and time;Power (kW)\n"
       "2016-01-03 00:00:00;5,5\n",
       ';',
       ',',
       {"# Date and time", "Power (kW)"},
       {{"4", "2016-01-03 00:00:00", "5,5"}}},
      {"cabecera que empieza por #", "#,a\n1,2\n", ',', '.', {"#", "a"}, {{"2", "1", "2"}}},
      {"UTF-16 LE con marca, como el «texto Unicode» de las hojas de cálculo",
       std::string("\xFF\xFE"
                   "D\0\xED\0"
                   "a\0\t\0\xAC\x20\r\0\n\0"
                   "1\0\t\0"
                   "2\0\n\0",
                   24),
       '\t',
       '.',
       {"Día", "€"},
       {{"2", "1", "2"}}},
      {"UTF-16 BE con marca",
       std::string("\xFE\xFF\0a\0,\0b\0\n\0"
                   "1\0,\xD8\x3D\xDE\x00",
                   18),
       ',',
       '.',
       {"a", "b"},
       {{"2", "1", "\xF0\x9F\x98\x80"}}},
      {"solo CR, como los CSV de Macintosh",
       "a,b\r1,2\r\r3,\"x\ry\"\r",
       ',',
       '.',
       {"a", "b"},
       {{"2", "1", "2"}, {"4", "3", "x\ny"}}},
      {"campos vacíos de más al final de las filas, como los de las hojas de cálculo",
       "a;b\n1;2;;\n3;4; \n",
       ';',
       '.',
       {"a", "b"},
       {{"2", "1", "2", "", ""}, {"3", "3", "4", " "}}},
      {"exportaciones unidas: la cabecera repetida, con su marca, y filas de solo delimitadores",
       "a;b\n1;2\n\xEF\xBB\xBF"
       "a;b\n3;4\n;\n;;\n",
       ';',
       '.',
       {"a", "b"},
       {{"2", "1", "2"}, {"4", "3", "4"}}},
  };
  // A fresh reader per case, since `Siguiente` consumes the text.
  for (const Forma& f : formas) {
    SCOPED_TRACE(f.nombre);
    TLectorCSV l(f.texto, "f.csv");
    EXPECT_EQ(l.Delimitador(), f.delimitador);
    EXPECT_EQ(l.Decimal(), f.decimal);
    EXPECT_EQ(l.Cabecera(), f.cabecera);
    EXPECT_EQ(Registros(l), f.registros);
  }
}

TEST(LectorCSV, ColumnasPorNombreONumero) {
  // The reader is built on a header alone, so only column lookup is exercised.
  TLectorCSV l("Fecha,Wind Speed (m/s),kw\n", "f.csv");
  EXPECT_EQ(l.Columna("Wind Speed (m/s)"), 1);
  // The name matches despite different case and a missing space.
  EXPECT_EQ(l.Columna("wind speed(M/S)"), 1);
  // `"3"` is a column number counted from 1, so it gives index 2.
  EXPECT_EQ(l.Columna("3"), 2);
  EXPECT_THAT(
      [&] { (void)l.Columna("potencia"); },
      testing::ThrowsMessage<Excepcion>(
          "f.csv, línea 1: no hay columna «potencia» (hay «Fecha», «Wind Speed (m/s)», «kw»)"));
}

TEST(LectorCSV, NumerosYFaltantes) {
  // The semicolon delimiter and `1,5` make the comma the decimal mark.
  TLectorCSV l("a;b;c;d\n1,5;NA;;x\n", "f.csv");
  TFilaCSV f;
  ASSERT_TRUE(l.Siguiente(f));
  EXPECT_EQ(l.Real(f, 0), 1.5);
  // `NA` and an empty field both read as no value, not as an error.
  EXPECT_EQ(l.Real(f, 1), std::nullopt);
  EXPECT_EQ(l.Real(f, 2), std::nullopt);
  EXPECT_THAT(
      [&] { (void)l.Real(f, 3); },
      testing::ThrowsMessage<Excepcion>("f.csv, línea 2, columna 4 «d»: no es un número: «x»"));
  // Index 4 is past the last of the four fields.
  EXPECT_THAT(
      [&] { (void)l.Real(f, 4); },
      testing::ThrowsMessage<Excepcion>(HasSubstr("f.csv, línea 2, columna 5: falta el campo")));
  // A comma number after the rows the decimal mark is guessed from.
  std::string texto = "a;b\n";
  for (int k = 0; k < 200; ++k) texto += "1;2\n";
  TLectorCSV tarde(texto + "3;4,5\n", "f.csv");
  while (tarde.Siguiente(f) && f.linea < 202) {
  }
  EXPECT_THAT([&] { (void)tarde.Real(f, 1); },
              testing::ThrowsMessage<Excepcion>(
                  "f.csv, línea 202, columna 2 «b»: no es un número: «4,5» (si la coma es el "
                  "separador decimal, indique --decimal ,)"));
  // Surrounding blanks, an exponent and a leading `+` are accepted.
  EXPECT_EQ(LeerReal(" -2.5e3 "), -2500);
  EXPECT_EQ(LeerReal("+7"), 7);
  // Infinity is not a value, and neither is a point number when the comma is the decimal mark.
  EXPECT_EQ(LeerReal("inf"), std::nullopt);
  EXPECT_EQ(LeerReal("1.5", ','), std::nullopt);
  EXPECT_EQ(LeerReal("1 5"), std::nullopt);
}

// A thousands separator is taken only where the numbers leave no doubt.
TEST(LectorCSV, SeparadorDeMiles) {
  struct Caso {
    const char* texto;
    char decimal;  // given, or 0
    std::optional<NReal> a, b;
  };
  // In `1.234,5` both marks appear, so the point groups thousands and the comma is the decimal.
  // `5.123` with no comma anywhere stays a fraction. Given `,`, the point in `1.234` can only
  // group thousands. `0.123` has a leading zero, so it cannot be a thousand.
  const Caso casos[] = {
      {"a;b\n1.234,5;12,5\n", 0, 1234.5, 12.5},
      {"a;b\n12.345.678;0,5\n", 0, std::nullopt, 0.5},  // no number with both marks: no point
      {"a;b\n12.345.678;0,5\n", ',', 12345678, 0.5},
      {"a;b\n5.123;7\n", 0, 5.123, 7},
      {"a;b\n0.123;12,5\n", ',', std::nullopt, 12.5},  // a fraction, not a thousand
      {"a\tb\n1,234.5\t2\n", 0, 1234.5, 2},
      {"a;b\n1.234;7\n987;8\n", ',', 1234, 7},
      {"a;b\n1.234;7\n987.5;8\n", 0, 1.234, 7},        // another decimal settles the point
      {"a;b\n1.234;7\n987;8\n1500;9\n", 0, 1.234, 7},  // a writer of thousands points writes 1.500
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    TOpcionesCSV o;
    o.decimal = c.decimal;
    TLectorCSV l(c.texto, "f.csv", o);
    TFilaCSV f;
    ASSERT_TRUE(l.Siguiente(f));
    // Turns a refused field into an empty result, so refusals compare against `nullopt` in the
    // table.
    const auto leer = [&](int col) -> std::optional<NReal> {
      try {
        return l.Real(f, col);
      } catch (const Excepcion&) {
        return std::nullopt;
      }
    };
    EXPECT_EQ(leer(0), c.a);
    EXPECT_EQ(leer(1), c.b);
  }
}

TEST(LectorCSV, EntradasMalFormadas) {
  struct Caso {
    const char* nombre;
    std::string texto;
    const char* mensaje;
  };
  // In `1,034,5,6` the comma splits `034`, giving four fields under a three-column header.
  const Caso casos[] = {
      {"vacío", "", "f.csv, línea 1: el archivo está vacío"},
      {"solo blancos", " \r\n\n", "f.csv, línea 1: el archivo está vacío"},
      {"binario", std::string("a,b\n1,2\n\x7f\0\x01", 11),
       "f.csv, línea 3: el archivo no es texto"},
      {"comillas sin cerrar", "a,b\n1,\"2\n3\n",
       "f.csv, línea 2, columna 2 «b»: comillas sin cerrar"},
      {"texto tras las comillas", "a,b\n\"1\"x,2\n",
       "f.csv, línea 2, columna 1 «a»: texto después de las comillas"},
      {"fila más ancha que su cabecera", "a,b,c\n1,2,3\n1,034,5,6\n",
       "f.csv, línea 3, columna 4: la fila tiene 4 campos y la cabecera 3"},
      {"punto de miles o decimal", "a;b\n987;7\n1.234;8\n",
       "f.csv, línea 3, columna 1 «a»: no sé si el punto separa los decimales o los miles: la "
       "columna tiene números enteros y otros como «1.234»"},
      {"UTF-16 cortado",
       std::string("\xFF\xFE"
                   "a\0,\0b\0\n\0"
                   "1\0,\0"
                   "2",
                   15),
       "f.csv: el archivo UTF-16 termina a mitad de un carácter"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_THAT(
        [&] {
          TLectorCSV l(c.texto, "f.csv");
          TFilaCSV f;
          // Drains every row, since some errors are raised only when their row is read.
          while (l.Siguiente(f)) {
          }
        },
        testing::ThrowsMessage<Excepcion>(HasSubstr(c.mensaje)));
  }
}

// A folder named where a file is expected is refused by name, not read as a file of any size.
TEST(LectorCSV, CarpetaEnLugarDeArchivo) {
  const std::string carpeta = testing::TempDir();
  // The single-argument constructor reads a path, and a folder is refused with `ExcepcionES`.
  EXPECT_THAT([&] { TLectorCSV l(carpeta); },
              testing::ThrowsMessage<ExcepcionES>(HasSubstr(carpeta + ": es una carpeta")));
}

}  // namespace
