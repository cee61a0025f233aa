#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "uimportar_parque.h"
#include "uimportar_scada.h"

class TDBrosxCon;

struct TOpcionesImportarScada {
  TOpcionesScada scada;  // an empty `salida` means the central's own series file
  std::int32_t central = 0;
  // Prints how each column was read and the first steps to `salida`, and writes nothing.
  bool vista_previa = false;
  int pasos_vista = 12;
};

// Imports SCADA files into a 10-minute series file: `scada.salida`, or the central's
// c<NID>_series10min.sas in its working folder. Without an authorised power the central's model
// file, when there is one, gives it. The summary goes to `errores`; a malformed input raises
// naming its file, line and column and leaves any previous series file as it was.
TResumenScada ImportarScadaComando(TOpcionesImportarScada o, std::ostream& salida,
                                   std::ostream& errores);

struct TOpcionesImportarParque {
  TOpcionesParque parque;
  std::string pmt;  // a model file to write; empty with a central: the central's own
  bool base_datos =
      false;  // the rows of centrales, curvas_aerogen and molinos, through the gateway
};

// Imports a farm: to a model file, to the database (`conexion`, needed with base_datos), or both.
// What was assumed goes to `errores`, the files and rows written to `salida`.
TParqueImportado ImportarParqueComando(const TOpcionesImportarParque& o, TDBrosxCon* conexion,
                                       std::ostream& salida, std::ostream& errores);
