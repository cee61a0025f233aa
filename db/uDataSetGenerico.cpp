/*
 * Holds a query result as one packed text buffer plus the cumulative end offset of each value, so
 * a cell is the slice found from its index row*nCols+column. Values set later go into a separate
 * override map that every read checks first. A forward cursor (First, Next, Eof) moves one reused
 * record. Lookups by field name or index read the current row, and start at row 0 if the cursor
 * was never moved. ClaveDelRegistro turns a field of the current row into an integer key. It
 * raises an error naming the table, the 1-based row and the field when the value is empty, is not
 * an integer or is not the key that was asked for.
 */
#include "uDataSetGenerico.h"

#include <limits>

#include "numtext.h"

ExcepcionIndiceLista::ExcepcionIndiceLista(std::int64_t indice)
    : Excepcion("List index out of bounds (" + IntATexto(indice) + ")") {}

ExcepcionIndiceLista::ExcepcionIndiceLista(std::int64_t indice, const std::string& detalle)
    : Excepcion("List index out of bounds (" + IntATexto(indice) + "): " + detalle) {}

// Only ASCII A to Z are folded; any other byte, such as part of a UTF-8 accented letter, passes
// unchanged.
std::string MinusculasAscii(std::string texto) {
  for (char& c : texto) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return texto;
}

void TDataRecord::SetValue(std::int32_t columna, const std::string& texto) {
  dataSet_->PonerValor(fila_, columna, texto);
}

std::string TDataRecord::GetValue(std::int32_t columna) const {
  return dataSet_->Valor(fila_, columna);
}

// Appends to the given text rather than replacing it, and every value, the last included, is
// followed by ", ".
void TDataRecord::ToText(std::string& texto) const {
  for (std::int32_t c = 0; c < dataSet_->nCols; ++c) {
    texto += dataSet_->Valor(fila_, c);
    texto += ", ";
  }
}

// A negative nRows counts as no rows.
std::int32_t TDataRecords::Count() const { return dataSet_->nRows < 0 ? 0 : dataSet_->nRows; }

// Each record is built on first access and kept in items_, so repeated calls for one index return
// the same object.
TDataRecord& TDataRecords::Items(std::int32_t i) const {
  if (i < 0 || i >= Count()) throw ExcepcionIndiceLista(i);
  std::unique_ptr<TDataRecord>& r = items_[i];
  if (r == nullptr) r = std::make_unique<TDataRecord>(*dataSet_, i);
  return *r;
}

TDataSetGenerico::TDataSetGenerico(std::int32_t rows, std::int32_t cols) {
  Inicializar(rows, cols);
}

// Drops every stored value and override and puts the cursor before the first row; a negative cols
// gives no column descriptions, while nCols keeps the value given.
void TDataSetGenerico::Inicializar(std::int32_t rows, std::int32_t cols) {
  nRows = rows;
  nCols = cols;
  columns.assign(static_cast<std::size_t>(cols < 0 ? 0 : cols), TDescripcionDeCampo{});
  records.Limpiar();
  datos_.clear();
  fines_.clear();
  puestos_.clear();
  current = -1;
}

// Values must be appended one per cell in row-major order; each end offset is kept in 32 bits,
// hence the 4 GiB cap checked before appending.
void TDataSetGenerico::AgregarValor(std::string_view texto) {
  if (datos_.size() + texto.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw Excepcion("El conjunto de resultados supera 4 GiB de valores");
  }
  datos_.append(texto);
  fines_.push_back(static_cast<std::uint32_t>(datos_.size()));
}

// With nCols 3, row 2 column 1 is cell 7.
std::int64_t TDataSetGenerico::Celda(std::int32_t fila, std::int32_t columna) const {
  if (fila < 0 || fila >= records.Count()) throw ExcepcionIndiceLista(fila);
  if (columna < 0 || columna >= nCols) throw ExcepcionIndiceLista(columna);
  return std::int64_t{fila} * nCols + columna;
}

std::string TDataSetGenerico::Valor(std::int32_t fila, std::int32_t columna) const {
  const std::int64_t k = Celda(fila, columna);
  if (!puestos_.empty()) {
    const auto it = puestos_.find(k);
    if (it != puestos_.end()) return it->second;
  }
  // A cell that was never appended reads as empty.
  if (k >= static_cast<std::int64_t>(fines_.size())) return {};
  const auto i = static_cast<std::size_t>(k);
  // With fines_ {3, 3, 8}, cell 1 is empty (3 to 3) and cell 2 is the five bytes from offset 3.
  const std::uint32_t ini = i == 0 ? 0 : fines_[i - 1];
  return datos_.substr(ini, fines_[i] - ini);
}

void TDataSetGenerico::PonerValor(std::int32_t fila, std::int32_t columna,
                                  const std::string& texto) {
  // Writes only go to the override map; the packed buffer is left as it is.
  puestos_[Celda(fila, columna)] = texto;
}

TDataRecord* TDataSetGenerico::First() {
  current = 0;
  // current is set to 0 even when there are no rows, so Eof then reports true because 0 >= Count.
  if (nRows <= 0) return nullptr;
  cursor_.fila_ = 0;
  return &cursor_;
}

TDataRecord* TDataSetGenerico::Next() {
  current = current + 1;
  // Past the end, current stays at Count, so further calls keep returning nullptr.
  if (current >= records.Count()) {
    current = records.Count();
    return nullptr;
  }
  cursor_.fila_ = current;
  return &cursor_;
}

bool TDataSetGenerico::Eof() {
  // A cursor that was never moved (current -1) is advanced to row 0 first.
  if (current < 0) Next();
  return current >= records.Count();
}

std::int32_t TDataSetGenerico::IndexOfField(const std::string& nombre) const {
  // Only the requested name is lowered, so a stored column name matches only if it is already
  // lowercase.
  const std::string buscado = MinusculasAscii(nombre);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == buscado) return static_cast<std::int32_t>(i);
  }
  throw Excepcion(" No se encuentra el campo: " + nombre);
}

TField TDataSetGenerico::FieldByIndex(std::int32_t columna) {
  if (current < 0) Next();
  if (current >= records.Count()) throw ExcepcionIndiceLista(current);
  return TField(Valor(current, columna));
}

TField TDataSetGenerico::FieldByName(const std::string& nombre) {
  return FieldByIndex(IndexOfField(nombre));
}

namespace {

std::string LugarDeClave(const TDataSetGenerico& r, const std::string& tabla,
                         const std::string& campo) {
  // The row is widened before adding one and is shown 1-based.
  return "tabla " + tabla + ", fila " + IntATexto(std::int64_t{r.current} + 1) + ", campo " + campo;
}

}  // namespace

std::int32_t ClaveDelRegistro(TDataSetGenerico& r, const std::string& tabla,
                              const std::string& campo) {
  const std::string texto = r.FieldByName(campo).AsString();
  std::int32_t v = 0;
  if (texto.empty()) {
    throw Excepcion("La pasarela respondió sin valor en " + LugarDeClave(r, tabla, campo) +
                    ": un identificador no puede faltar");
  }
  // Text that TextoAEnteroOk rejects is quoted with at most its first 40 characters.
  if (!TextoAEnteroOk(texto, v)) {
    throw Excepcion("La pasarela respondió '" + texto.substr(0, 40) + "' en " +
                    LugarDeClave(r, tabla, campo) + ": no es un identificador entero");
  }
  return v;
}

std::int32_t ClaveDelRegistro(TDataSetGenerico& r, const std::string& tabla,
                              const std::string& campo, std::int64_t esperada) {
  // The key read must equal the one requested, which catches an answer that belongs to a different
  // query.
  const std::int32_t v = ClaveDelRegistro(r, tabla, campo);
  if (v != esperada) {
    throw Excepcion("La pasarela respondió " + IntATexto(v) + " en " +
                    LugarDeClave(r, tabla, campo) + " cuando se pidió " + IntATexto(esperada) +
                    ": la respuesta no es la de la consulta");
  }
  return v;
}
