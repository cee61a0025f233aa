#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <utility>

#include "xmatdefs.h"

// A blank between the values of a line of the model and series files.
[[nodiscard]] constexpr bool EsBlanco(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reader of the line-oriented blocks of the model files. It counts the lines it takes, so every
// error it raises names the file and the line: "<file>, línea <n>: <message>", keeping the error's
// kind (ExcepcionConversion for a bad number, ExcepcionES for a file cut short). Line ends may be
// LF or CR LF; a UTF-8 byte order mark before the first line is skipped.
class TLectorBloques {
 public:
  explicit TLectorBloques(std::istream& archivo, std::string nombre_archivo = {});
  // A reader that counts nothing: its errors carry the message alone, for blocks read from the
  // middle of a stream whose lines the caller does not know.
  static TLectorBloques SinPosicion(std::istream& archivo);

  // The next line whole, without its line end.
  std::string Linea();
  // The first token of the next line that holds one (blank lines before it are skipped); the
  // rest of that line is skipped.
  std::string Token();
  std::int32_t Entero();
  // A count of elements: a non-negative integer.
  std::int32_t Cuenta();
  // A real in any plain decimal form ('.' only, no expressions).
  NReal Real();
  // The values of the vector file form: a count line, then one element per line. The count is
  // not trusted for allocation: a bogus one ends at the end of the file.
  TDAofNReal Valores();

  // Runs `leer`, which interprets text taken from the current line; its error names the line.
  template <class F>
  auto EnLinea(F&& leer) -> decltype(leer()) {
    if (!con_posicion_) return std::forward<F>(leer)();
    try {
      return std::forward<F>(leer)();
    } catch (...) {
      Relanzar();
    }
  }

  // Takes the next line whole into `linea`; false at the end of the file, whose missing line then
  // counts as taken (so an error blames it).
  bool LeerLinea(std::string& linea);

  [[nodiscard]] int linea() const { return linea_; }
  [[nodiscard]] const std::string& nombre_archivo() const { return nombre_; }

 private:
  std::string TokenSinEnvolver();
  // Raises the error being handled again with the file and the current line before its message.
  [[noreturn]] void Relanzar() const;

  std::istream& archivo_;
  std::string nombre_;
  int linea_ = 0;
  bool con_posicion_ = true;
};

// Raises the error being handled again, keeping its type, with "<file>, línea <n>: " before its
// message (no file part when the name is empty).
[[noreturn]] void RelanzarEnLinea(const std::string& nombre, int linea);
