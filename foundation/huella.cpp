/*
 * Folds each byte into h_ by xor then multiply; Texto and Archivo append a line break, and Hex
 * prints h_ as 16 hex digits.
 */
#include "huella.h"

#include <cstdio>
#include <fstream>

void THuella::Bytes(const char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    h_ ^= static_cast<unsigned char>(p[i]);
    h_ *= 0x100000001b3ULL;
  }
}

void THuella::Texto(std::string_view s) {
  Bytes(s.data(), s.size());
  Bytes("\n", 1);
}

void THuella::Archivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) {
    Texto("sin archivo");
    return;
  }
  char buf[1 << 16];
  // The last short read fails the stream, yet gcount still counts its bytes.
  while (f) {
    f.read(buf, sizeof buf);
    Bytes(buf, static_cast<std::size_t>(f.gcount()));
  }
  Texto("");
}

std::string THuella::Hex() const {
  char t[17];
  std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(h_));
  return t;
}
