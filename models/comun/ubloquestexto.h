#pragma once

#include <string>

#include "lectorbloques.h"
#include "matreal.h"

// A text that must stay on one line of a file: CR and LF inside it become blanks.
std::string EnUnaLinea(std::string texto);

// A UTM band letter as files and SQL texts hold it: a letter, a digit or a blank; anything else
// (a quote, a separator, a line break) becomes a blank.
char ZonaUTM(char zona);
// The band letter of a text: its first character, a blank when the text is empty.
char ZonaDeTexto(const std::string& texto);
