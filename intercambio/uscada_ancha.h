#pragma once

#include <functional>
#include <string>
#include <vector>

namespace scada {

// The columns of one turbine in a wide table, a group of columns per turbine.
struct TGrupoMolino {
  std::string nombre;               // the turbine's part of the names: "WTG01"
  std::vector<int> columnas;        // 0-based
  std::vector<std::string> restos;  // each column's name without it: "ActivePower_kW"
};

// The turbines of a wide table's header. With `patron` (a regular expression whose first group,
// or else whole match, is the turbine's name) a column is a turbine's when the pattern is found in
// its name; without it, when its name starts or ends with a turbine's name, set off by a blank,
// '_', '-', '.' or ':' ("WTG01_ActivePower_kW", "Power T03", "Turbine 2 Wind speed"): letters
// followed by digits. Only turbines with a column `es_potencia` takes count, and the table is wide
// only with two or more of them: otherwise the result is empty. Raises when `patron` does not read.
std::vector<TGrupoMolino> GruposDeMolinos(
    const std::vector<std::string>& cabecera, const std::string& patron,
    const std::function<bool(const std::string&)>& es_potencia);

}  // namespace scada
