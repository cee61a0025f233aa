#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xmatdefs.h"

// How a CSV file is cut. A zero character is detected from the file.
struct TOpcionesCSV {
  char delimitador = 0;  // ',', ';', TAB or '|': the one the header line holds most often
  char decimal = 0;      // ',' only when the delimiter is not a comma and the numbers use one
  // The thousands separator, '.' or ','; 0: detected, where numbers show one beside the decimal
  // mark ("1.234,5"), or points in groups of three ("1.234") under a decimal comma given.
  char miles = 0;
  bool cabecera = true;  // false: the first line is data and columns are named by number
  // 1-based line of the header; 0: the first line, or the one `es_fecha` finds.
  std::int64_t fila_cabecera = 0;
  // Exports put a preamble above the header and a row of units under it. Given this test of a
  // stamp, a header whose next line holds none is looked for among the first lines: the first
  // line of three or more fields whose next line, past at most two rows of units, and the line
  // after that hold a stamp in the same column.
  std::function<bool(std::string_view)> es_fecha;
  // An export of a spreadsheet or a SCADA: rows of bare delimiters and repeats of the header line
  // are passed over, and a row holding anything past the header's last column is refused. Off for
  // files whose reader judges each row's width itself.
  bool exportacion = true;
};

// One record of the file; the fields point into the reader and live until the next record.
struct TFilaCSV {
  std::int64_t linea = 0;  // 1-based line where the record starts
  std::vector<std::string_view> campos;
};

// A CSV file held in memory and walked record by record: quoted fields (doubled quotes, line
// breaks inside quotes), CR LF, LF or a lone CR, a UTF-8 byte-order mark or UTF-16 with its mark,
// and a header in UTF-8 or Latin-1 (Latin-1 names are turned into UTF-8). Every error names the
// file, the line and the column.
class TLectorCSV {
 public:
  // Raises ExcepcionES when the file cannot be read, Excepcion when it is empty or binary.
  explicit TLectorCSV(const std::string& archivo, const TOpcionesCSV& opciones = {});
  // The same over a text already in memory; `nombre` names it in messages.
  TLectorCSV(std::string texto, std::string nombre, const TOpcionesCSV& opciones = {});

  [[nodiscard]] const std::string& Archivo() const { return archivo_; }
  [[nodiscard]] char Delimitador() const { return delim_; }
  [[nodiscard]] char Decimal() const { return dec_; }
  [[nodiscard]] char Miles() const { return miles_; }
  [[nodiscard]] const std::vector<std::string>& Cabecera() const { return cabecera_; }
  [[nodiscard]] int NColumnas() const { return static_cast<int>(cabecera_.size()); }
  // The line of the header (after a preamble of '#' lines), for messages about a column.
  [[nodiscard]] std::int64_t LineaCabecera() const { return linea_cabecera_; }
  // The unit a row under the header gives the column ("kW", "m/s"); empty when there is none.
  [[nodiscard]] std::string_view Unidad(int columna) const;
  // Where the header was looked for when it was not found past a preamble: "las líneas 1 a 30",
  // for messages about a column that is not there; empty otherwise.
  [[nodiscard]] const std::string& Busqueda() const { return busqueda_; }

  // 0-based column of a header name (exact first, then ignoring case and blanks) or of a 1-based
  // column number; raises naming the file and the header line when there is none.
  [[nodiscard]] int Columna(std::string_view nombre_o_numero) const;
  [[nodiscard]] std::optional<int> BuscarColumna(std::string_view nombre_o_numero) const;
  // "3 «Wind Speed (m/s)»" for messages.
  [[nodiscard]] std::string NombreColumna(int columna) const;

  // The next record that is not a blank line; false at the end of the file.
  bool Siguiente(TFilaCSV& fila);
  // Back to the first data record.
  void Rebobinar();

  // The field, or an error naming the line and column when the record is too short.
  [[nodiscard]] std::string_view Campo(const TFilaCSV& fila, int columna) const;
  // The field as a real in the file's decimal notation: nothing for an empty field or a missing
  // marker (NA, NaN, null, -, #N/A); an error for anything else that is not a finite number.
  [[nodiscard]] std::optional<NReal> Real(const TFilaCSV& fila, int columna) const;
  [[noreturn]] void Error(std::int64_t linea, int columna, const std::string& motivo) const;

 private:
  void Preparar(const TOpcionesCSV& opciones);
  // Cuts one record at pos_; false at the end of the text.
  bool Cortar(TFilaCSV& fila);
  // The delimiter seen most often outside quotes on the line at `pos`; ',' when none is.
  [[nodiscard]] char DelimitadorDeLinea(std::size_t pos) const;
  // A row that repeats the header's names.
  [[nodiscard]] bool EsCabecera(const TFilaCSV& fila) const;
  // Moves the header past a preamble and the data past rows of units, as `es_fecha` tells.
  void BuscarCabecera(const TOpcionesCSV& o);

  std::string archivo_;
  std::string texto_;
  std::size_t pos_ = 0;
  std::int64_t linea_ = 1;
  std::int64_t linea_cabecera_ = 1;
  std::size_t pos_datos_ = 0;
  std::int64_t linea_datos_ = 1;
  char delim_ = ',';
  char dec_ = '.';
  char miles_ = 0;
  std::vector<std::string> cabecera_;
  bool cabecera_leida_ = false;  // an export's header line, and its data rows are being read
  std::vector<std::string> unidades_;
  std::string busqueda_;
  std::deque<std::string> propios_;  // fields rebuilt from doubled quotes, for the current record
};

// A real in point or comma notation, surrounding blanks allowed; nothing when it is not one whole
// finite number. With `miles`, that separator may split the whole part in groups of three digits.
std::optional<NReal> LeerReal(std::string_view texto, char decimal = '.', char miles = 0);
// True for the texts that stand for a missing value in exported tables.
bool EsMarcaFaltante(std::string_view texto);
// UTF-8 text as it is; any other byte sequence read as Latin-1 and converted.
std::string TextoUTF8(std::string_view texto);
std::string_view Recortar(std::string_view texto);
// Raises ExcepcionES naming `archivo` when it is a folder.
void ComprobarQueNoEsCarpeta(const std::string& archivo);
// A column or key name as the importers compare it: lower case (ASCII), without blanks.
std::string NombreComparable(std::string_view texto);
