#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "errores.h"
#include "ufields.h"

// An index beyond the end of a list: a field read with the cursor past the last record, a record
// or column that does not exist, a response shorter than it announces.
class ExcepcionIndiceLista : public Excepcion {
 public:
  explicit ExcepcionIndiceLista(std::int64_t indice);
  // The same message, followed by ": " and what was being read.
  ExcepcionIndiceLista(std::int64_t indice, const std::string& detalle);
};

// Column names are compared in ASCII lower case, whatever the process locale.
std::string MinusculasAscii(std::string texto);

struct TDescripcionDeCampo {
  std::string name;  // lower case: the key of every lookup
  std::string info;  // received before the names; kept, never read
};
using TDescripcionDeCampos = std::vector<TDescripcionDeCampo>;

class TDataSetGenerico;

// One row of a set: a view of the set's values, which the set keeps.
class TDataRecord {
 public:
  TDataRecord(TDataSetGenerico& dataSet, std::int32_t fila) : dataSet_(&dataSet), fila_(fila) {}
  virtual ~TDataRecord() = default;
  TDataRecord(const TDataRecord&) = delete;
  TDataRecord& operator=(const TDataRecord&) = delete;

  void SetValue(std::int32_t columna, const std::string& texto);
  [[nodiscard]] std::string GetValue(std::int32_t columna) const;
  // Appends every value, each followed by ", ".
  virtual void ToText(std::string& texto) const;

  [[nodiscard]] TDataSetGenerico& dataSet() const { return *dataSet_; }
  [[nodiscard]] std::int32_t fila() const { return fila_; }

 private:
  friend class TDataSetGenerico;
  TDataSetGenerico* dataSet_;
  std::int32_t fila_;
};

// The records of a set, in row order. A record object is made the first time it is asked for, so
// a large set costs its values and little more.
class TDataRecords {
 public:
  explicit TDataRecords(TDataSetGenerico& dataSet) : dataSet_(&dataSet) {}

  [[nodiscard]] std::int32_t Count() const;
  [[nodiscard]] TDataRecord& Items(std::int32_t i) const;
  void Limpiar() { items_.clear(); }
  [[nodiscard]] TDataSetGenerico& dataSet() const { return *dataSet_; }

 private:
  TDataSetGenerico* dataSet_;
  mutable std::map<std::int32_t, std::unique_ptr<TDataRecord>> items_;
};

// Field list facade: a back reference to its set and nothing else.
class TFieldListEmulator {
 public:
  explicit TFieldListEmulator(TDataSetGenerico& dataSet) : dataSet_(&dataSet) {}
  [[nodiscard]] TDataSetGenerico& dataSet() const { return *dataSet_; }

 private:
  TDataSetGenerico* dataSet_;
};

// A read-only table of texts with a cursor. Values stay texts until a TField converts them.
// Records point back at the set, so a set never moves: it lives where it was created. The values
// are kept one after another in a single text, so the set's memory stays close to the size of the
// answer it came from.
class TDataSetGenerico {
 public:
  TDataSetGenerico(std::int32_t rows, std::int32_t cols);
  virtual ~TDataSetGenerico() = default;
  TDataSetGenerico(const TDataSetGenerico&) = delete;
  TDataSetGenerico& operator=(const TDataSetGenerico&) = delete;

  // Cursor: -1 before the first access, 0 .. count - 1 on a record, count past the end. The record
  // First and Next return is the one under the cursor; it follows the cursor when it moves.
  TDataRecord* First();
  TDataRecord* Next();
  [[nodiscard]] bool Eof();
  [[nodiscard]] TDataRecord& RecordAt(std::int32_t indice) const { return records.Items(indice); }
  [[nodiscard]] std::int32_t IndexOfField(const std::string& nombre) const;
  [[nodiscard]] TField FieldByIndex(std::int32_t columna);
  [[nodiscard]] TField FieldByName(const std::string& nombre);

  // The value of a cell (both indexes checked).
  [[nodiscard]] std::string Valor(std::int32_t fila, std::int32_t columna) const;

  std::int32_t current = -1;
  std::int32_t nRows = 0;
  std::int32_t nCols = 0;
  TDescripcionDeCampos columns;
  TDataRecords records{*this};
  TFieldListEmulator fieldList{*this};

 protected:
  // Back to an empty set of the given size, as a fresh creation leaves it.
  void Inicializar(std::int32_t rows, std::int32_t cols);
  // The next cell's value, row by row and column by column, while a set is being filled.
  void AgregarValor(std::string_view texto);

 private:
  friend class TDataRecord;
  [[nodiscard]] std::int64_t Celda(std::int32_t fila, std::int32_t columna) const;
  void PonerValor(std::int32_t fila, std::int32_t columna, const std::string& texto);

  std::string datos_;                            // the values filled in order, back to back
  std::vector<std::uint32_t> fines_;             // where each filled value ends in datos_
  std::map<std::int64_t, std::string> puestos_;  // values set one by one afterwards
  TDataRecord cursor_{*this, -1};
};

// A key field (an identifier) of the record under the cursor: an integer, never a default. Empty
// or not an integer raises naming the table, the row (from 1) and the field.
std::int32_t ClaveDelRegistro(TDataSetGenerico& r, const std::string& tabla,
                              const std::string& campo);
// The same, and it must be `esperada`: an answer about another key is not the answer asked for.
std::int32_t ClaveDelRegistro(TDataSetGenerico& r, const std::string& tabla,
                              const std::string& campo, std::int64_t esperada);
