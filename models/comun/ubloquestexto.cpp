/*
 * Helpers that keep texts fit for one-line file fields: line breaks become blanks, and a band
 * character outside ASCII letters and digits becomes a blank.
 */
#include "ubloquestexto.h"

#include "archivoatomico.h"
#include "errores.h"
#include "numtext.h"

std::string EnUnaLinea(std::string texto) {
  for (char& c : texto) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return texto;
}

char ZonaUTM(char zona) {
  const bool letra = (zona >= 'A' && zona <= 'Z') || (zona >= 'a' && zona <= 'z');
  const bool digito = zona >= '0' && zona <= '9';
  return letra || digito ? zona : ' ';
}

char ZonaDeTexto(const std::string& texto) { return texto.empty() ? ' ' : texto.front(); }
