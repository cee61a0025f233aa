#pragma once

#include <span>
#include <string>

#include "uestadoaplicacion.h"

// One of the window's edits that the commands read.
using TCampoVentana = std::string TTextosVentana::*;

// For the message of a number that could not be read (an expression that does not evaluate, or the
// platform's conversion error), one plain line in Spanish naming the window's field that holds the
// text that failed; empty for any other message, or when no field holds that text.
std::string AyudaCampoNoNumerico(const std::string& mensaje, const TTextosVentana& textos);

// The same for a command that reads `leidos`, in that order: the field named is the first of
// them that can hold the text that failed (a vector also fails on a missing part, shown as an
// empty text), since the command stops at the first one it cannot read. No field is named when
// none of them can.
std::string AyudaCampoNoNumerico(const std::string& mensaje, const TTextosVentana& textos,
                                 std::span<const TCampoVentana> leidos);
