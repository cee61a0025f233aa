/*
 * Builds tab-separated table lines ending in CR LF; an empty field list appends only CR LF.
 */
#include "usalidatexto.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

void AgregarLineaTabla(std::string& texto, std::initializer_list<std::string> campos) {
  bool primero = true;
  for (const std::string& c : campos) {
    if (!primero) texto += '\t';
    texto += c;
    primero = false;
  }
  texto += "\r\n";
}
