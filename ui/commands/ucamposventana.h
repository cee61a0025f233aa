#pragma once

#include <cstdint>
#include <string>

#include "matreal.h"
#include "uestadoaplicacion.h"
#include "uperiodo.h"

// One of the window's edits that the commands read.
using TCampoVentana = std::string TTextosVentana::*;

// The numbers of the window's edits, read where the command needs them. A text that does not read
// raises one plain line in Spanish naming the field as the user sees it and the page it is on, so
// the window shows the message as it comes and never has to guess which edit failed.
NReal LeerCampoReal(const TTextosVentana& textos, TCampoVentana campo);
std::int32_t LeerCampoEntero(const TTextosVentana& textos, TCampoVentana campo);
// The vector text form "[ n| c1;  c2; ...]".
TVectR LeerCampoVector(const TTextosVentana& textos, TCampoVentana campo);
// Integers separated by ';' (empty parts skipped).
TDAofNInt LeerCampoLista(const TTextosVentana& textos, TCampoVentana campo);
// A date edit's text as LeerFecha takes it.
TFechaDada LeerCampoFecha(const TTextosVentana& textos, TCampoVentana campo);
