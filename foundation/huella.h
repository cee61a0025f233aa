#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A 64-bit FNV-1a fingerprint of bytes fed in order: the same bytes give the same 16 hexadecimal
// digits on every machine. For telling kept files apart, not for security.
class THuella {
 public:
  void Bytes(const char* p, std::size_t n);
  // The text and a line break, so that "a","bc" and "ab","c" differ.
  void Texto(std::string_view s);
  // The file's bytes and a line break; "sin archivo" for one that does not open.
  void Archivo(const std::string& ruta);
  [[nodiscard]] std::string Hex() const;

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ULL;
};
