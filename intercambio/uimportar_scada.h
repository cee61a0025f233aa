#pragma once

#include <iosfwd>
#include <string>

#include "uscada_columnas.h"
#include "uscada_fechas.h"
#include "uscada_opciones.h"
#include "useries_sas.h"

// Raises when `salida` names the same file as `entrada` (an input about to be overwritten).
void RefusarSalidaSobreEntrada(const std::string& salida, const std::string& entrada);

// Reads the SCADA files into the farm's nine 10-minute series. Every malformed input raises
// Excepcion naming the file, the line and the column.
TSeriesSas LeerScada(const TOpcionesScada& o, TResumenScada& resumen);
// LeerScada, then EscribirSas to o.salida.
TResumenScada ImportarScada(const TOpcionesScada& o);
void EscribirResumenScada(std::ostream& s, const TResumenScada& r);
