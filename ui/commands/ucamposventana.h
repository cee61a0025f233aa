#pragma once

#include <string>

#include "uestadoaplicacion.h"

// For the message of a number that could not be read (an expression that does not evaluate, or the
// platform's conversion error), one plain line in Spanish naming the window's field that holds the
// text that failed; empty for any other message, or when no field holds that text.
std::string AyudaCampoNoNumerico(const std::string& mensaje, const TTextosVentana& textos);
