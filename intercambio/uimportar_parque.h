#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ulectorcsv.h"
#include "uscada_columnas.h"
#include "xmatdefs.h"

class TDBrosxCon;
class TParque_ModeloTeorico;

struct TMolinoImportado {
  std::string nombre;
  NReal xe = 0, yn = 0;  // UTM metres
};

// A power curve the theoretical model accepts: speeds strictly ascending, powers in MW.
struct TCurvaImportada {
  std::string modelo;
  NReal diametro = 0;  // m
  std::vector<NReal> v, p;
};

// A farm read from files, in the terms of the farm database.
struct TParqueImportado {
  std::string nombre;
  std::int32_t central = 0;
  std::int32_t huso = 0;
  char zona = 'N';
  NReal mastil_xe = 0, mastil_yn = 0, mastil_cota = 0;
  std::vector<TMolinoImportado> molinos;
  TCurvaImportada curva;
  NReal potencia_autorizada_mw = 0;
  NReal potencia_nominal_mw = 0;
  std::vector<std::string> supuestos;  // what was taken from names or assumed
};

struct TOpcionesParque {
  std::string nombre;
  std::int32_t central = 0;
  // Layout: a CSV with a name and x/y (UTM of `huso`) or latitude/longitude (WGS 84) columns, or a
  // windIO farm file (YAML).
  std::string disposicion;
  TOpcionesCSV csv;
  std::string col_nombre, col_x, col_y, col_lat, col_lon;  // empty: found by the usual names
  std::string huso;    // "32N", "30U", "21H" or "32"; for degrees, computed when empty
  std::string mastil;  // "x,y" in the layout's coordinates (or "lat,lon"); empty: first turbine
  NReal cota_mastil = 0;
  // Curve: a CSV of speed and power (or a table with one turbine type per row and speeds as
  // column names, with `modelo` naming the row), or a windIO turbine file (YAML).
  std::string curva;
  std::string col_vel, col_pot;
  std::string modelo;
  TUnidadPotencia unidad = TUnidadPotencia::Auto;
  NReal diametro = 0;                // m; from the curve or layout file when they hold it
  NReal potencia_autorizada_mw = 0;  // 0: the sum of the turbines' rated power
  NReal potencia_nominal_mw = 0;     // 0: the sum of the turbines' rated power
};

// Reads the layout and the curve. Every malformed input raises Excepcion naming the file, the line
// and the column.
TParqueImportado LeerParque(const TOpcionesParque& o);

// The curve points the model accepts: speeds that never go back (a repeated speed is a step, such
// as a cut-out), negative powers as 0, a point written twice once. Descending speeds, powers over
// 50 MW and curves without two speeds raise, naming `origen` and the point's line.
TCurvaImportada LimpiarCurva(const std::string& origen, const std::vector<NReal>& v,
                             const std::vector<NReal>& p_mw,
                             const std::vector<std::int64_t>& lineas,
                             std::vector<std::string>& supuestos);

// UTM of a WGS 84 point in the zone `huso` (north or south), through PROJ.
void LatLonAUTM(NReal lat, NReal lon, std::int32_t huso, bool norte, NReal& xe, NReal& yn);

// The theoretical model of the farm with the default parameters of a new farm.
std::unique_ptr<TParque_ModeloTeorico> ModeloTeoricoDe(const TParqueImportado& p);

// Inserts the farm's rows in centrales, curvas_aerogen and molinos; refuses a central that already
// exists, and takes back what it wrote when a statement fails.
void GuardarParqueEnDB(TDBrosxCon& conexion, const TParqueImportado& p);
