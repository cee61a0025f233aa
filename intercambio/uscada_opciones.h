#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fechas.h"
#include "ulectorcsv.h"
#include "uscada_columnas.h"
#include "uscada_fechas.h"
#include "xmatdefs.h"

// What an import of SCADA files is asked to do, and what it tells back.
struct TOpcionesScada {
  std::vector<std::string> archivos;  // one per turbine, or one table (farm or long per turbine)
  std::string mastil;  // a met mast file whose speed and direction (and weather) are used
  std::string viento;  // without a mast: the turbine whose speed and direction are used
  TOpcionesCSV csv;
  TColumnasScada columnas;
  TFormatoFecha formato_fecha = TFormatoFecha::Auto;
  NReal desfase_horas = 0;           // added to every stamp
  std::optional<TFechaHora> inicio;  // files without stamps: first row's instant ...
  NReal paso_minutos = 10;           // ... and the step between rows
  TUnidadPotencia unidad = TUnidadPotencia::Auto;
  NReal potencia_nominal_mw = 0;     // of one turbine: power in % and the unit check need it
  NReal potencia_autorizada_mw = 0;  // the set-point that means "no set-point"; 0: unknown
  NReal velocidad_arranque = 3.5;    // below it a still turbine counts as available
  // Rated power (MW) of each turbine of the farm's model and the model file, when there is one:
  // without potencia_nominal_mw they cap each turbine's own set-point in the farm's.
  std::vector<NReal> potencias_modelo_mw;
  std::vector<std::string> nombres_modelo;  // the model's turbines, to compare with the files'
  std::string modelo;
  std::string salida;
  // A wide table's turbine part of its column names: a regular expression whose first group is the
  // turbine's name; empty: found by itself.
  std::string patron_molino;
  // The IANA zone of the stamps' wall clock; empty: UTC (or the offset each stamp carries).
  std::string zona_horaria;
  // Status codes or names of a turbine that runs free, and of one held down by the grid.
  std::vector<std::string> estado_disponible, estado_restringido;
  bool admitir_huecos = false;  // a series mostly of gaps is written all the same
};

struct TResumenScada {
  std::int64_t filas_leidas = 0;
  std::int64_t filas_descartadas = 0;
  std::vector<std::string> descartes;  // the first few, with file, line and reason
  std::int64_t huecos = 0;             // steps without speed, direction or power
  int n_molinos = 0;
  int n_muestras = 0;
  TFechaHora desde = 0, hasta = 0;
  std::vector<std::string> supuestos;  // columns found, units, neutral values
  std::vector<std::string> avisos;     // what the result may be wrong for, and why
  // How each column of each file was read: file, column, role, unit, turbine.
  std::vector<std::string> columnas;
  std::map<std::string, std::int64_t> estados_desconocidos;  // code → records
  std::int64_t filas_hora_repetida = 0;  // read in the hour a clock change repeats
};
