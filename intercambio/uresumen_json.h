#pragma once

// The JSON summary of a restriction or period run: what it found and from which inputs, for a
// script to read without opening the tables.

#include <cstdint>
#include <string>
#include <vector>

#include "fechas.h"
#include "xmatdefs.h"

// An input file as it was used: its name, size and SHA-256.
struct TEntradaUsada {
  std::string papel;  // "serie", "modelo_combinado", "calibrador", ...
  std::string archivo;
  std::uintmax_t bytes = 0;
  std::string sha256;  // hexadecimal
};

// Reads the file to describe it; raises ExcepcionES when it cannot be read.
TEntradaUsada DescribirEntrada(const std::string& papel, const std::string& archivo);

struct TPeriodoResumen {
  TFechaHora inicio = 0;  // first restricted sample
  TFechaHora fin = 0;     // first sample after the restriction
  // Over the samples under a set-point in the period; not finite when there were none.
  NReal consigna_minima = 0, consigna_media = 0;
  NReal energia_scada = 0, energia_smec = 0;  // MWh
  std::string tabla_xlt, tabla_csv;
};

struct TResumenEjecucion {
  std::string programa;  // name and version
  std::string comando;
  std::int32_t central = 0;
  TFechaHora desde = 0, hasta = 0;  // the range asked for, [desde, hasta)
  NReal factor_smec = 0;
  std::vector<TPeriodoResumen> periodos;
  std::string horaria_xlt, horaria_csv;  // empty for a run without hourly table
  NReal horaria_total_scada = 0;         // the hourly table's total row, MWh
  std::vector<TEntradaUsada> entradas;
};

// The summary as JSON text (UTF-8, instants in ISO-8601, energies to the last digit). The totals
// are the sums of the periods' figures; the hourly table's own total (summed hour by hour, as its
// table shows it) goes with the table.
std::string ResumenJSON(const TResumenEjecucion& r);
