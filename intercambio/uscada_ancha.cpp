/*
 * Splits a wide table's header into per-turbine column groups. A cutter function takes each column
 * name apart into a turbine name and the rest. Repartir groups the columns by that name, keeps
 * only turbines with a power column, and empties the result unless two or more remain. Without a
 * user pattern, both a prefix and a suffix reading are tried, and the one that places more columns
 * wins.
 */
#include "uscada_ancha.h"

#include <map>
#include <regex>

#include "errores.h"
#include "ulectorcsv.h"

namespace scada {

namespace {

// The characters that set a turbine's name off from the rest of a column name; they are trimmed
// from both ends of each part.
constexpr const char* kSeparadores = " _-.:";

// Trims only at the ends: "_ Power_" gives "Power", and a string made only of separators gives
// empty.
std::string SinSeparadores(std::string s) {
  const std::size_t a = s.find_first_not_of(kSeparadores);
  if (a == std::string::npos) return {};
  const std::size_t b = s.find_last_not_of(kSeparadores);
  return s.substr(a, b - a + 1);
}

// One grouping's result: the groups kept and the total columns they hold, which decides between
// the prefix and suffix readings.
struct TReparto {
  std::vector<TGrupoMolino> grupos;
  std::size_t columnas = 0;
};

// Groups the columns by the turbine part `corte` finds in each name, keeping only the turbines
// with a power column.
TReparto Repartir(const std::vector<std::string>& cabecera,
                  const std::function<bool(const std::string&, std::string&, std::string&)>& corte,
                  const std::function<bool(const std::string&)>& es_potencia) {
  // Maps each name's NombreComparable form to its index in grupos. Names it makes equal fall in
  // one group, groups stay in first-seen order, and the first spelling is the group's name.
  std::map<std::string, std::size_t> por_clave;
  std::vector<TGrupoMolino> grupos;
  for (std::size_t c = 0; c < cabecera.size(); ++c) {
    std::string nombre, resto;
    // A column the cutter rejects, or one that leaves an empty name or rest, belongs to no
    // turbine.
    if (!corte(cabecera[c], nombre, resto) || resto.empty() || nombre.empty()) continue;
    const std::string clave = NombreComparable(nombre);
    auto [it, nueva] = por_clave.emplace(clave, grupos.size());
    if (nueva) grupos.push_back({nombre, {}, {}});
    grupos[it->second].columnas.push_back(static_cast<int>(c));
    grupos[it->second].restos.push_back(resto);
  }
  TReparto r;
  for (TGrupoMolino& g : grupos) {
    bool potencia = false;
    // A turbine is kept when any one of its rests is a power column.
    for (const std::string& x : g.restos) potencia = potencia || es_potencia(x);
    if (!potencia) continue;
    r.columnas += g.columnas.size();
    r.grupos.push_back(std::move(g));
  }
  // Fewer than two turbines means the table is not wide, so the whole result is reset to empty,
  // column count included.
  if (r.grupos.size() < 2) r = {};
  return r;
}

}  // namespace

std::vector<TGrupoMolino> GruposDeMolinos(
    const std::vector<std::string>& cabecera, const std::string& patron,
    const std::function<bool(const std::string&)>& es_potencia) {
  if (!patron.empty()) {
    std::regex re;
    try {
      // Matching ignores case, so "wtg" also finds "WTG01".
      re = std::regex(patron, std::regex::ECMAScript | std::regex::icase);
    } catch (const std::regex_error& e) {
      throw Excepcion("--patron-molino «" + patron + "»: no es una expresión regular válida (" +
                      e.what() + ")");
    }
    const auto corte = [&](const std::string& n, std::string& nombre, std::string& resto) {
      std::smatch m;
      if (!std::regex_search(n, m, re)) return false;
      // The name is the first group when the pattern has one and it took part, else the whole
      // match. With "T(\d+)" on "Power T03" the name is "03".
      nombre = SinSeparadores(m.size() > 1 && m[1].matched ? m[1].str() : m[0].str());
      // The rest joins what stands before and after the match with a blank and trims separators;
      // in that example it is "Power".
      resto = SinSeparadores(m.prefix().str() + " " + m.suffix().str());
      return true;
    };
    return Repartir(cabecera, corte, es_potencia).grupos;
  }
  // The default readings take a name of optional letters, an optional ' ', '_' or '-', and digits,
  // either at the start before separators or at the end after them. By prefix,
  // "WTG01_ActivePower_kW" gives name "WTG01" and rest "ActivePower_kW"; the suffix reading finds
  // no digits at its end.
  static const std::regex prefijo(R"(^\s*([A-Za-z]*[ _-]?[0-9]+)[ _.:-]+(.*\S)\s*$)");
  static const std::regex sufijo(R"(^\s*(.*?\S)[ _.:-]+([A-Za-z]*[ _-]?[0-9]+)\s*$)");
  // Makes a cutter from one regex and the groups that hold the name and the rest. The regexes are
  // static, so the captured reference stays valid.
  const auto por = [](const std::regex& re, std::size_t i_nombre, std::size_t i_resto) {
    return [&re, i_nombre, i_resto](const std::string& n, std::string& nombre, std::string& resto) {
      std::smatch m;
      if (!std::regex_match(n, m, re)) return false;
      nombre = m[i_nombre].str();
      resto = SinSeparadores(m[i_resto].str());
      return true;
    };
  };
  TReparto a = Repartir(cabecera, por(prefijo, 1, 2), es_potencia);
  TReparto b = Repartir(cabecera, por(sufijo, 2, 1), es_potencia);
  // The reading that places more columns wins, and on a tie the prefix reading is kept.
  return (b.columnas > a.columnas ? b : a).grupos;
}

}  // namespace scada
