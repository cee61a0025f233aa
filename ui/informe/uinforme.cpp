/*
 * Builds a self-contained HTML report of a farm's restriction run from a TDatosInforme and can
 * print it to PDF through a headless Chromium. TextoInforme assembles the page in a fixed order:
 * the embedded styles with print headers, the summary, farm and input sections, the periods table,
 * the recommended estimate, one canvas per chart, the glossary, the JSON data block made by
 * DatosGraficos, the embedded chart library and the page script. GraficosEsperados lists the
 * canvas ids and series counts that the data implies, and they match the canvases TextoInforme
 * emits. Exact values are written with NumeroInforme and shown figures with NumeroFijoInforme.
 * Both the page and the PDF reach disk through GrabarArchivoAtomico.
 */
#include "uinforme.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "archivoatomico.h"
#include "errores.h"
#include "ubloquestexto.h"
#include "uinstantes.h"
#include "uresumen_json.h"

// The embedded resources are declared extern here, so their bytes and lengths are defined in
// another translation unit. kHayBibliotecaGraficos records whether the chart library was present
// when the program was built.
extern const unsigned char kBibliotecaGraficos[];
extern const std::size_t kBibliotecaGraficosBytes;
extern const unsigned char kGuionInforme[];
extern const std::size_t kGuionInformeBytes;
extern const unsigned char kEstilosInforme[];
extern const std::size_t kEstilosInformeBytes;
extern const bool kHayBibliotecaGraficos;

namespace {

using json = nlohmann::ordered_json;

// Views the embedded bytes as text without copying them. The arrays need no terminating zero
// because the length is passed along with the pointer.
std::string_view Recurso(const unsigned char* datos, std::size_t bytes) {
  return {reinterpret_cast<const char*>(datos), bytes};
}

// Sent with the curve data as its "filtros" list. Their count, kNumeroFiltros, also sets the curve
// chart's expected series in GraficosEsperados (kNumeroFiltros + 3).
const char* const kNombresFiltros[kNumeroFiltros] = {"Válida", "Hueco", "Incoherente o repetida",
                                                     "Baja disponibilidad", "Con consigna"};

// Instants travel as milliseconds of a clock without zone: the page reads them back with the UTC
// calls, so the browser's zone never moves them.
std::int64_t Milisegundos(TFechaHora t) {
  // Subtracts a fixed day offset and scales days to milliseconds, rounding to the nearest. An
  // instant half a day past the offset becomes 43200000.
  return static_cast<std::int64_t>(std::llround((t - 25569.0) * 86400000.0));
}

// Rewrites the four characters that can break element text or a double-quoted attribute.
// Apostrophes pass through unchanged; every attribute this file writes uses double quotes.
std::string Escapar(std::string_view s) {
  std::string r;
  // The result is at least as long as the input, since escapes only ever add characters.
  r.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      default:
        r += c;
    }
  }
  return r;
}

// A number of the data block: null for NaN or infinities (JSON has no such values), otherwise the
// shortest text that reads back to the same double.
void AgregarNumero(std::string& s, NReal x) {
  if (!std::isfinite(x)) {
    s += "null";
    return;
  }
  s += NumeroInforme(x);
}

// A list of numbers as raw JSON text: the big series are written straight into the page rather
// than through a JSON tree, which keeps a year of samples quick.
std::string ListaNumeros(const std::vector<NReal>& v) {
  std::string s;
  // Eight bytes per number is only a first reservation; the string grows past it when the numbers
  // are longer.
  s.reserve(v.size() * 8 + 2);
  s += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += ',';
    AgregarNumero(s, v[i]);
  }
  s += ']';
  return s;
}

// Numbers rounded for a chart (powers to the kW, speeds to the cm/s): the exact values stay in
// the table and the CSV files; the charts only need to look right and weigh little.
std::string ListaRedondeada(const std::vector<NReal>& v, int decimales) {
  std::string s;
  s.reserve(v.size() * 6 + 2);
  s += '[';
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += ',';
    if (std::isfinite(v[i])) {
      // The fixed form is produced first, so the rounding happens at `decimales` places and the
      // trimming below only removes zeros that rounding left behind.
      std::string t = NumeroFijoInforme(v[i], decimales);
      // Trailing zeros carry nothing for a chart.
      if (t.find('.') != std::string::npos) {
        while (t.back() == '0') t.pop_back();
        // The trailing zeros stop at the dot, so "100.000" becomes "100." and then "100": the
        // zeros of the integer part are never touched.
        if (t.back() == '.') t.pop_back();
      }
      if (t == "-0") t = "0";
      s += t;
    } else {
      s += "null";
    }
  }
  s += ']';
  return s;
}

// The data the page's script draws from, as JSON text. Raw lists are spliced in where the tree
// holds a placeholder string.
std::string DatosGraficos(const TDatosInforme& d) {
  // Pairs each placeholder's JSON text with the raw list that will replace it, kept in the order
  // the placeholders were made.
  std::vector<std::pair<std::string, std::string>> crudos;
  // A control character no name holds, which the JSON text spells as "\u0001".
  auto crudo = [&crudos](std::string texto) {
    const std::string n = std::to_string(crudos.size());
    crudos.emplace_back("\"\\u0001" + n + "\"", std::move(texto));
    return "\x01" + n;
  };
  // An ordered_json keeps its keys in the order they are set. Together with crudo being called as
  // each key is filled, this makes the placeholders appear in the dump in creation order.
  json j;
  j["estimadores"] = d.estimadores;
  json periodos = json::array();
  for (std::size_t k = 0; k < d.periodos.size(); ++k) {
    const TPeriodoInforme& p = d.periodos[k];
    json x;
    // Periods are numbered from 1, the same numbers as the table's N.º column, the rows'
    // data-periodo attribute and the selector's options.
    x["n"] = k + 1;
    x["inicio"] = Milisegundos(p.inicio);
    x["fin"] = Milisegundos(p.fin);
    // Each period's samples are sent as one start instant plus a fixed step in milliseconds, not
    // as one timestamp per sample. A ten-minute step, 1/144 of a day, gives a dt of 600000.
    x["t0"] = Milisegundos(p.muestras_inicio);
    x["dt"] = std::llround(p.muestras_dt * 86400000.0);
    // Powers are rounded to 3 decimals, the curve's sample speeds (mv) to 2, and the filter codes
    // to 0.
    x["medida"] = crudo(ListaRedondeada(p.potencia_medida, 3));
    x["consigna"] = crudo(ListaRedondeada(p.consigna, 3));
    json est = json::array();
    for (const TSerieInforme& s : p.potencias_estimadas) {
      est.push_back({{"nombre", s.nombre}, {"valores", crudo(ListaRedondeada(s.valores, 3))}});
    }
    x["estimadas"] = std::move(est);
    periodos.push_back(std::move(x));
  }
  j["periodos"] = std::move(periodos);

  json meses = json::array();
  // Month bars come from EnergiaPorMes, which includes every month of the span even when it holds
  // no energy. The SMEC value is the SCADA energy times the farm's factor.
  for (const TEnergiaMes& m : EnergiaPorMes(d.energia, d.desde, d.hasta)) {
    meses.push_back({{"mes", m.mes}, {"scada", m.energia}, {"smec", d.factor_smec * m.energia}});
  }
  j["meses"] = std::move(meses);
  // Twenty-four values, index 0 for hour 00 through index 23.
  const std::vector<NReal> horas = EnergiaPorHora(d.energia);
  std::vector<NReal> horas_smec(horas.size());
  for (std::size_t h = 0; h < horas.size(); ++h) horas_smec[h] = d.factor_smec * horas[h];
  j["horas"] = {{"scada", crudo(ListaNumeros(horas))}, {"smec", crudo(ListaNumeros(horas_smec))}};

  if (d.curva) {
    const TCurvaInforme& c = *d.curva;
    // The filter codes are turned into reals only so that ListaRedondeada can write them; with 0
    // decimals, code 2 is written as "2".
    std::vector<NReal> filtros(c.muestra_filtro.size());
    for (std::size_t i = 0; i < filtros.size(); ++i) {
      filtros[i] = static_cast<NReal>(c.muestra_filtro[i]);
    }
    j["curva"] = {{"direccion", c.direccion},
                  {"desde", c.sector_desde},
                  {"hasta", c.sector_hasta},
                  {"v", crudo(ListaRedondeada(c.velocidades, 3))},
                  {"teorica", crudo(ListaRedondeada(c.teorica, 3))},
                  {"empirica", crudo(ListaRedondeada(c.empirica, 3))},
                  {"combinada", crudo(ListaRedondeada(c.combinada, 3))},
                  {"mv", crudo(ListaRedondeada(c.muestra_velocidad, 2))},
                  {"mp", crudo(ListaRedondeada(c.muestra_potencia, 3))},
                  {"mf", crudo(ListaRedondeada(filtros, 0))},
                  {"filtros", std::vector<std::string>(std::begin(kNombresFiltros),
                                                       std::end(kNombresFiltros))}};
  }
  if (d.mapa) {
    const TMapaInforme& m = *d.mapa;
    json molinos = json::array();
    // Each turbine is sent as a compact [number, x, y] array rather than as an object.
    for (const TMolinoInforme& t : m.molinos) molinos.push_back({t.numero, t.x, t.y});
    j["mapa"] = {{"direccion", m.direccion},
                 {"velocidad", m.velocidad},
                 {"x0", m.x0},
                 {"y0", m.y0},
                 {"dx", m.dx},
                 {"dy", m.dy},
                 {"nx", m.nx},
                 {"ny", m.ny},
                 {"campo", crudo(ListaRedondeada(m.campo, 2))},
                 {"molinos", std::move(molinos)}};
  }
  if (d.backtest) {
    json b = json::array();
    for (const TPeriodoBacktest& p : d.backtest->periodos) {
      // These values go through the JSON tree rather than the raw lists; the library writes a
      // non-finite double as null.
      json x{{"inicio", Milisegundos(p.inicio)}, {"real", p.real}, {"estimada", p.estimada}};
      // For a period without bands the p10/p50/p90 keys are left out altogether rather than
      // written as null.
      if (p.bandas) {
        x["p10"] = p.bandas->p10;
        x["p50"] = p.bandas->p50;
        x["p90"] = p.bandas->p90;
      }
      b.push_back(std::move(x));
    }
    j["backtest"] = std::move(b);
  }
  // The canvas ids and series counts from GraficosEsperados travel with the data, so what the page
  // drew can be compared with what the data implies.
  j["esperados"] = json::array();
  for (const TGraficoEsperado& g : GraficosEsperados(d)) {
    j["esperados"].push_back({{"id", g.id}, {"series", g.series}});
  }

  // Inside a script element a '<' could open or close markup: JSON spells it as an escape. The
  // raw lists hold numbers only, so the tree's text is the only one to look at.
  std::string texto;
  // dump() gives compact text. Only '<' is rewritten, so a farm or estimator name holding
  // "</script>" cannot end the data block early.
  for (const char c : j.dump()) {
    if (c == '<') {
      texto += "\\u003c";
    } else {
      texto += c;
    }
  }
  // The placeholders come out in the order they were made: one pass splices the lists in.
  std::size_t largo = texto.size();
  // The exact final length: the dumped text, whose placeholders are removed, plus every raw list,
  // so the reservation is an upper bound.
  for (const auto& x : crudos) largo += x.second.size();
  std::string r;
  r.reserve(largo);
  std::size_t desde = 0;
  for (const auto& [buscada, valor] : crudos) {
    // Each search starts just after the previous placeholder, so splicing every list in takes one
    // pass over the text.
    const std::size_t pos = texto.find(buscada, desde);
    r.append(texto, desde, pos - desde);
    r += valor;
    desde = pos + buscada.size();
  }
  // Copies the text after the last placeholder.
  r.append(texto, desde);
  return r;
}

std::string FechaMinutos(TFechaHora t) {
  // "2015-03-02 14:30": the ISO instant without seconds, readable and the same everywhere.
  std::string s = InstanteISO(t);
  // The separator between date and time, at index 10, becomes a space, and the seconds from index
  // 16 on are dropped. A time of 14:30:59 therefore shows as 14:30: it is truncated, not rounded.
  s[10] = ' ';
  return s.substr(0, 16);
}

// A table cell holding a number: the fixed form shown, the exact value to sort by and to read.
std::string CeldaNumero(NReal x, int decimales) {
  // An absent figure is an empty cell, never "nan" on hover.
  if (!std::isfinite(x)) return "<td class=\"num\" data-v=\"\"></td>";
  // The same round-trip text fills both data-v and the hover title, while the cell itself shows
  // the fixed form.
  const std::string exacto = NumeroInforme(x);
  return "<td class=\"num\" data-v=\"" + exacto + "\" title=\"" + exacto + "\">" +
         NumeroFijoInforme(x, decimales) + "</td>";
}

// One term and its value (already markup) of a definition list.
void FilaDefinicion(std::string& h, const char* termino, const std::string& valor) {
  // The term is inserted as it is; every caller in this file passes fixed text, and the value
  // arrives already as markup.
  h += "<dt>" + std::string(termino) + "</dt><dd>" + valor + "</dd>";
}

// A number to the decimals it carries at most: the trailing zeros of the fixed form go.
std::string NumeroRecortado(NReal x, int decimales) {
  // At 4 decimals, a factor of 0.9750 shows as "0.975" and one of 1.0000 shows as "1".
  std::string t = NumeroFijoInforme(x, decimales);
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  return t;
}

// A figure the run could not give is said so, rather than left as a bare unit.
std::string Energia(NReal x) {
  // A value of 12.3456 shows as "12.346 MWh".
  return std::isfinite(x) ? NumeroFijoInforme(x, 3) + " MWh" : std::string("sin valor");
}

// The exact value of an attribute: empty for a figure the run could not give.
std::string ValorExacto(NReal x) { return std::isfinite(x) ? NumeroInforme(x) : std::string(); }

// The three values are shown only when Completa() holds; each is fixed to 3 decimals.
std::string Banda(const TBandasInforme& b) {
  if (!b.Completa()) return "Banda P10–P90 sin valor";
  return "P10 " + NumeroFijoInforme(b.p10, 3) + " · P50 " + NumeroFijoInforme(b.p50, 3) +
         " · P90 " + NumeroFijoInforme(b.p90, 3) + " MWh";
}

// Sums the same values, in the same order, as the table's SCADA footer total.
NReal TotalScada(const TDatosInforme& d) {
  NReal t = 0;
  for (const TPeriodoInforme& p : d.periodos) t += p.energia_scada;
  return t;
}

// The block a reader looks at first: which farm and span, the figure to quote with its band, the
// SCADA total of the restriction computation beside it and what the run itself found doubtful.
void SeccionCifra(std::string& h, const TDatosInforme& d) {
  const NReal scada = TotalScada(d);
  h += "<section id=\"cifra\"><h2>Resumen</h2><dl>";
  const auto fila = [&h](const char* t, const std::string& v) { FilaDefinicion(h, t, v); };
  fila("Parque", Escapar(d.parque) + " (central " + std::to_string(d.nid_central) + ", " +
                     std::to_string(d.n_molinos) + " aerogeneradores, " +
                     NumeroFijoInforme(d.potencia_autorizada_mw, 3) + " MW autorizados)");
  fila("Período analizado", PeriodoAnalizado(d.desde, d.hasta));
  fila("Períodos de restricción", std::to_string(d.periodos.size()));
  h += "</dl><div class=\"cifra\">";
  // When there is a figure to quote, the SCADA total goes beside it as a reference. When there is
  // none, the SCADA total itself becomes the headline, under the same id "valor-cifra".
  if (d.cifra) {
    const TCifraACitar& c = *d.cifra;
    // data-v is empty when the figure is missing (ValorExacto), while the visible text then says
    // "sin valor".
    h += "<p class=\"etiqueta\">Energía no suministrada a citar</p><p class=\"valor\" "
         "id=\"valor-cifra\" data-v=\"" +
         ValorExacto(c.valor) + "\">" + Energia(c.valor) + "</p><p class=\"banda\">" +
         Banda(c.banda) +
         "</p><p class=\"fuente\">Estimación: " + Escapar(NombreEstimadorLegible(c.fuente)) +
         "</p></div>";
    h += "<div class=\"referencia\"><p>Total SCADA del cálculo de restricciones: <span "
         "id=\"total-scada\" data-v=\"" +
         ValorExacto(scada) + "\">" + Energia(scada) +
         "</span> (SMEC: " + Energia(d.factor_smec * scada) + ")</p>";
    // The note appears only when the figure carries a non-empty diferencia text.
    if (!c.diferencia.empty()) h += "<p class=\"nota\">" + Escapar(c.diferencia) + "</p>";
    h += "</div>";
    // The list of coherence warnings is written only when the run raised at least one.
    if (!c.avisos.empty()) {
      h += "<div class=\"avisos\"><p>Avisos de coherencia de la ejecución:</p><ul>";
      for (const std::string& a : c.avisos) h += "<li>" + Escapar(a) + "</li>";
      h += "</ul></div>";
    }
  } else {
    h += "<p class=\"etiqueta\">Energía no suministrada (total SCADA del cálculo de "
         "restricciones)</p><p class=\"valor\" id=\"valor-cifra\" data-v=\"" +
         ValorExacto(scada) + "\">" + Energia(scada) +
         "</p><p class=\"nota\">Esta ejecución no estimó la energía con los estimadores ni su "
         "banda: la única cifra es la del cálculo de restricciones.</p></div>";
  }
  h += "</section>\n";
}

void SeccionParque(std::string& h, const TDatosInforme& d) {
  h += "<section id=\"parque\"><h2>Parque</h2><dl>";
  const auto fila = [&h](const char* t, const std::string& v) { FilaDefinicion(h, t, v); };
  fila("Nombre", Escapar(d.parque));
  fila("Central", std::to_string(d.nid_central));
  fila("Aerogeneradores", std::to_string(d.n_molinos));
  fila("Potencia autorizada", NumeroFijoInforme(d.potencia_autorizada_mw, 3) + " MW");
  fila("Factor SMEC/SCADA", NumeroRecortado(d.factor_smec, 4) + " p.u.");
  fila("Período analizado", PeriodoAnalizado(d.desde, d.hasta));
  h += "</dl></section>\n";

  h += "<section id=\"entradas\"><h2>Archivos de entrada</h2><table><thead><tr><th>Archivo</th>"
       "<th>Nombre</th><th>Tamaño [bytes]</th><th>SHA-256</th></tr></thead><tbody>";
  for (const TEntradaInforme& e : d.entradas) {
    // The name alone: a path tells where the run happened to be, the checksum which file it was.
    const std::string nombre = std::filesystem::path(e.ruta).filename().string();
    h += "<tr><td>" + Escapar(e.descripcion) + "</td><td>" + Escapar(nombre) +
         "</td><td class=\"num\">" + std::to_string(e.bytes) + "</td><td class=\"hash\">" +
         e.sha256 + "</td></tr>";
  }
  h += "</tbody></table></section>\n";
}

void TablaPeriodos(std::string& h, const TDatosInforme& d) {
  // The three band columns appear when any period has bands. Periods without bands get empty
  // cells, so every row keeps the same number of columns.
  const bool con_bandas =
      std::any_of(d.periodos.begin(), d.periodos.end(),
                  [](const TPeriodoInforme& p) { return p.bandas.has_value(); });
  h += "<section id=\"periodos\"><h2>Períodos de restricción</h2>"
       "<p class=\"nota\">Inicio es el comienzo de la primera muestra restringida y Fin el final "
       "de la última, como en los archivos de la ejecución. Energías con tres decimales.</p>"
       "<p class=\"nota pantalla\">Pulse un encabezado para ordenar; pulse una fila para ver su "
       "gráfico; el valor exacto aparece al pasar el cursor.</p><div class=\"desplazable\"><table "
       "id=\"tabla-periodos\" class=\"ordenable\"><thead><tr>"
       "<th data-tipo=\"num\">N.º</th><th>Inicio</th><th>Fin</th>"
       "<th data-tipo=\"num\">Consigna mínima [MW]</th>"
       "<th data-tipo=\"num\">Energía no suministrada SCADA [MWh]</th>"
       "<th data-tipo=\"num\">Energía no suministrada SMEC [MWh]</th>";
  for (const std::string& e : d.estimadores) {
    h += "<th data-tipo=\"num\">" + Escapar(NombreEstimadorLegible(e)) + " [MWh]</th>";
  }
  if (con_bandas) {
    h += "<th data-tipo=\"num\">P10 [MWh]</th><th data-tipo=\"num\">P50 [MWh]</th>"
         "<th data-tipo=\"num\">P90 [MWh]</th>";
  }
  h += "</tr></thead><tbody>";
  NReal total_scada = 0, total_smec = 0;
  std::vector<NReal> totales(d.estimadores.size(), 0.0);
  for (std::size_t k = 0; k < d.periodos.size(); ++k) {
    const TPeriodoInforme& p = d.periodos[k];
    const std::string n = std::to_string(k + 1);
    // The data-v of the date cells carries the full ISO instant, so a sort by date uses seconds
    // too, while the cell shows minutes only.
    h += "<tr data-periodo=\"" + n + "\"><td class=\"num\" data-v=\"" + n + "\">" + n +
         "</td><td data-v=\"" + InstanteISO(p.inicio) + "\">" + FechaMinutos(p.inicio) +
         "</td><td data-v=\"" + InstanteISO(p.fin) + "\">" + FechaMinutos(p.fin) + "</td>" +
         CeldaNumero(p.consigna_mw, 3) + CeldaNumero(p.energia_scada, 3) +
         CeldaNumero(p.energia_smec, 3);
    total_scada += p.energia_scada;
    total_smec += p.energia_smec;
    for (std::size_t e = 0; e < d.estimadores.size(); ++e) {
      // A period holding fewer estimator values than there are estimator columns gets NaN, shown
      // as an empty cell, so the columns stay aligned.
      const NReal x = e < p.energia_estimadores.size() ? p.energia_estimadores[e] : NAN;
      h += CeldaNumero(x, 3);
      totales[e] += x;
    }
    if (con_bandas) {
      if (p.bandas) {
        h += CeldaNumero(p.bandas->p10, 3) + CeldaNumero(p.bandas->p50, 3) +
             CeldaNumero(p.bandas->p90, 3);
      } else {
        h += "<td></td><td></td><td></td>";
      }
    }
    h += "</tr>";
  }
  // colspan 4 covers N.º, Inicio, Fin and the set-point column, so the totals fall under the
  // energy columns.
  h += "</tbody><tfoot><tr id=\"totales\"><th colspan=\"4\">Total (" +
       std::to_string(d.periodos.size()) + " períodos)</th>" + CeldaNumero(total_scada, 3) +
       CeldaNumero(total_smec, 3);
  for (const NReal t : totales) h += CeldaNumero(t, 3);
  if (con_bandas) {
    // The total's band is the estimate's banda_total rather than a sum of the periods' bands.
    // Without an estimate these cells are left empty.
    if (d.estimacion) {
      const TBandasInforme& b = d.estimacion->banda_total;
      h += CeldaNumero(b.p10, 3) + CeldaNumero(b.p50, 3) + CeldaNumero(b.p90, 3);
    } else {
      h += "<td></td><td></td><td></td>";
    }
  }
  h += "</tr></tfoot></table></div>";
  if (con_bandas) {
    h += "<p class=\"nota\">La banda del total no es la suma de las de los períodos: su P50 es "
         "la estimación más el error medio de los períodos del contraste y la de cada período su "
         "estimación más la mediana de esos errores, y sus extremos suman los errores como "
         "independientes. Por eso el P50 del total puede quedar por debajo del de un período "
         "aunque los demás den 0.</p>";
  }
  h += "</section>\n";
}

std::string Porcentaje(NReal x, int decimales) { return NumeroFijoInforme(x, decimales) + " %"; }

void SeccionEstimacion(std::string& h, const TEstimacionInforme& e) {
  h += "<section id=\"estimacion\"><h2>Estimación recomendada</h2><dl>";
  const auto fila = [&h](const char* t, const std::string& v) { FilaDefinicion(h, t, v); };
  // The back-test's own choice is added in parentheses only when recomendado_contraste is set.
  fila("Estimador", Escapar(NombreEstimadorLegible(e.recomendado)) +
                        (e.recomendado_contraste.empty()
                             ? std::string()
                             : " (el contraste recomienda " +
                                   Escapar(NombreEstimadorLegible(e.recomendado_contraste)) +
                                   ", que aquí no se puede calcular)"));
  fila("Energía no suministrada estimada", NumeroFijoInforme(e.total, 3) + " MWh (P10 " +
                                               NumeroFijoInforme(e.banda_total.p10, 3) + ", P50 " +
                                               NumeroFijoInforme(e.banda_total.p50, 3) + ", P90 " +
                                               NumeroFijoInforme(e.banda_total.p90, 3) + ")");
  // The count of synthetic periods is shown only when it is positive.
  if (e.periodos_contraste > 0) {
    fila("Períodos sintéticos del contraste", std::to_string(e.periodos_contraste));
  }
  fila("Error del total en el contraste", Porcentaje(e.error_total_pct, 1));
  fila("Error absoluto medio por período",
       NumeroFijoInforme(e.mae_periodo, 3) + " MWh (curva de potencia medida: " +
           NumeroFijoInforme(e.mae_periodo_binada, 3) + " MWh)");
  // cobertura is a share, so 0.85 shows as "85.0 %".
  fila("Períodos dentro de su banda P10–P90", Porcentaje(100 * e.cobertura, 1));
  h += "</dl><p class=\"nota\">El estimador es el que el contraste en la propia serie del parque "
       "recomienda: períodos de consigna sintéticos colocados en sus tramos sin restricción, con "
       "la potencia medida recortada a la consigna, y cada estimador calculado como en una "
       "ejecución real. Las bandas salen de sus errores en esos períodos.</p></section>\n";
}

// The words of the page a reader outside the trade may not know, at its end.
void SeccionGlosario(std::string& h) {
  // Thirteen pairs, their count fixed by the array's declared size. They appear in the page in
  // this order.
  static const std::array<std::pair<const char*, const char*>, 13> kTerminos = {{
      {"SCADA",
       "Sistema de supervisión del parque. Sus medidas de potencia cada 10 minutos son "
       "las de la serie analizada; las energías SCADA se cuentan con ellas."},
      {"SMEC",
       "Medida de la energía en el contador de la central, en su frontera con la red. La "
       "energía SMEC es la SCADA por el factor SMEC/SCADA de la central (pérdidas "
       "internas y diferencias de medida)."},
      {"Total SCADA del cálculo de restricciones",
       "Suma, en las muestras que siguieron la consigna, de la potencia del modelo combinado con "
       "ajuste de 24 horas menos la medida."},
      {"Modelo combinado",
       "Modelo teórico del parque (curvas de los aerogeneradores y sus "
       "estelas) corregido con la curva medida del propio parque."},
      {"Curva de potencia medida",
       "Potencia del parque según la velocidad del viento, por "
       "intervalos de 0.5 m/s de las muestras sin restricción; por "
       "sectores, una por cada sector de dirección; local, la del "
       "año seguida a lo largo del tiempo."},
      {"Corrección de bordes",
       "La estimación desplazada por su desvío frente a la potencia "
       "medida justo antes y justo después del período."},
      {"Pérdida esperada",
       "La pérdida de cada muestra como el exceso esperado sobre la potencia "
       "medida, sabiendo que el parque alcanzaba la consigna."},
      {"Ajuste censurado",
       "La estimación desplazada según las lecturas del propio período: "
       "exactas bajo la consigna, cotas inferiores en ella."},
      {"Predicción desde los bordes",
       "La deriva de la estimación predicha desde las lecturas "
       "libres a ambos lados del período."},
      {"Deriva condicionada",
       "La predicción desde los bordes que además tiene en cuenta todas "
       "las lecturas del período."},
      {"Media de curvas medidas",
       "La media de las variantes corregidas de las curvas medidas; "
       "ajustada, multiplicada por su razón frente a la verdad en el "
       "contraste."},
      {"Combinación ponderada de estimadores",
       "Suma de los estimadores con pesos aprendidos en "
       "los períodos del contraste del parque."},
      {"P10, P50, P90",
       "La energía real queda por debajo de P10 una vez de cada diez, por debajo "
       "de P50 la mitad de las veces y por debajo de P90 nueve de cada diez. "
       "Salen de los errores del estimador en el contraste: períodos de "
       "consigna sintéticos en tramos sin restricción de la propia serie."},
  }};
  h += "<section id=\"glosario\"><h2>Glosario</h2><dl>";
  for (const auto& [termino, definicion] : kTerminos) FilaDefinicion(h, termino, definicion);
  h += "</dl></section>\n";
}

// Text for a CSS string: quotes and backslashes escaped, no line breaks. It lies inside the
// page's style element, which any "</style" in a farm's name would close: '<' goes as its code.
std::string CadenaCSS(std::string_view s) {
  // A name such as A "B" becomes "A \"B\"". A '<' becomes "\3c ", and the trailing space ends the
  // CSS escape so that a following hex-looking character is not read as part of it.
  std::string r = "\"";
  for (const char c : s) {
    if (c == '<') {
      r += "\\3c ";
      continue;
    }
    if (c == '"' || c == '\\') r += '\\';
    r += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return r + "\"";
}

// Each chart is a titled section holding an optional note, optional markup placed before the
// canvas (the period selector), and a canvas whose id matches one from GraficosEsperados.
void Lienzo(std::string& h, const std::string& id, const char* titulo, const char* nota,
            const std::string& antes = {}) {
  h += "<section class=\"grafico\"><h2>" + std::string(titulo) + "</h2>";
  // A null or empty note writes no paragraph at all.
  if (nota != nullptr && *nota != '\0') h += "<p class=\"nota\">" + std::string(nota) + "</p>";
  h += antes;
  h += "<div class=\"lienzo\"><canvas id=\"" + id + "\"></canvas></div></section>\n";
}

}  // namespace

std::string NombreEstimadorLegible(const std::string& codigo) {
  // Whole codes are looked up first. Any other code is split at its first '_' into a reference and
  // a variant.
  static const std::map<std::string, std::string, std::less<>> kEnteros = {
      {"ajuste_24h", "Modelo combinado con ajuste de 24 horas"},
      {"combinado", "Modelo combinado"},
      {"curva_binada", "Curva de potencia medida"},
      {"curva_sectores", "Curva de potencia medida por sectores"},
      {"curva_local", "Curva de potencia medida local"},
      {"conjunto_binadas", "Media de curvas medidas"},
      {"conjunto_ajustado", "Media de curvas medidas, ajustada"},
      {"apilado", "Combinación ponderada de estimadores"}};
  if (const auto i = kEnteros.find(codigo); i != kEnteros.end()) return i->second;
  // The rest are a reference and the way its loss is counted: "<referencia>_<variante>".
  static const std::map<std::string, std::string, std::less<>> kReferencias = {
      {"combinado", "Modelo combinado"},
      {"binada", "Curva de potencia medida"},
      {"sectores", "Curva de potencia medida por sectores"},
      {"local", "Curva de potencia medida local"}};
  static const std::map<std::string, std::string, std::less<>> kVariantes = {
      {"corregido", "con corrección de bordes"},
      {"corregida", "con corrección de bordes"},
      {"esperado", "con pérdida esperada"},
      {"esperada", "con pérdida esperada"},
      {"censurado", "con ajuste censurado"},
      {"censurada", "con ajuste censurado"},
      {"persistente", "con predicción desde los bordes"},
      {"condicional", "con deriva condicionada"}};
  const std::size_t guion = codigo.find('_');
  // A code that has no underscore and is not in the whole-code table comes back unchanged.
  if (guion == std::string::npos) return codigo;
  const auto r = kReferencias.find(std::string_view(codigo).substr(0, guion));
  const auto v = kVariantes.find(std::string_view(codigo).substr(guion + 1));
  if (r == kReferencias.end() || v == kVariantes.end()) return codigo;
  // For example, "binada_esperada" gives "Curva de potencia medida, con pérdida esperada". An
  // unknown reference or variant gives back the code itself.
  return r->second + ", " + v->second;
}

std::string PeriodoAnalizado(TFechaHora desde, TFechaHora hasta) {
  // An instant counts as midnight when the time part of its ISO text, from index 11 on, is
  // "00:00:00".
  const auto medianoche = [](TFechaHora t) { return InstanteISO(t).substr(11) == "00:00:00"; };
  if (hasta > desde && medianoche(desde) && medianoche(hasta)) {
    // The span ends at the midnight after its last day: the user named that day.
    const std::string primero = InstanteISO(desde).substr(0, 10);
    // Stepping half a day back from the end lands inside the last day named. A span from midnight
    // of a month's first day to midnight of the next month's first day names that month's first
    // and last days. A span exactly one day long names a single day.
    const std::string ultimo = InstanteISO(hasta - 0.5).substr(0, 10);
    return primero == ultimo ? "el " + primero
                             : "del " + primero + " al " + ultimo + ", ambos incluidos";
  }
  // Spans that are not both at midnight, or that are empty or reversed, show both instants to the
  // minute.
  return "de " + FechaMinutos(desde) + " a " + FechaMinutos(hasta);
}

std::string NumeroInforme(NReal x) {
  // Zero returns "0", so a negative zero never prints as "-0". Any other value uses to_chars's
  // shortest text that reads back to the same double.
  if (x == 0) return "0";
  std::array<char, 32> b{};
  const auto r = std::to_chars(b.data(), b.data() + b.size(), x);
  return {b.data(), r.ptr};
}

std::string NumeroFijoInforme(NReal x, int decimales) {
  if (!std::isfinite(x)) return "";
  std::array<char, 64> b{};
  // Tries the fixed form with the given decimals first. If that does not fit the 64-byte buffer,
  // as with very large magnitudes, it falls back to scientific form with the same number of
  // decimals.
  auto r = std::to_chars(b.data(), b.data() + b.size(), x, std::chars_format::fixed, decimales);
  if (r.ec != std::errc{}) {
    r = std::to_chars(b.data(), b.data() + b.size(), x, std::chars_format::scientific, decimales);
  }
  std::string s(b.data(), r.ptr);
  // A value that rounds to zero shows no sign.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

TEntradaInforme EntradaDeArchivo(const std::string& descripcion, const std::string& ruta) {
  // The size and SHA-256 come from DescribirEntrada, and the path stored is the one it reports.
  const TEntradaUsada u = DescribirEntrada(descripcion, ruta);
  return {descripcion, u.archivo, u.bytes, u.sha256};
}

std::vector<TEnergiaMes> EnergiaPorMes(const std::vector<TEnergiaMuestra>& energia,
                                       TFechaHora desde, TFechaHora hasta) {
  std::map<std::string, NReal> m;
  // Months are pre-seeded only for a forward span; otherwise only the months that have samples
  // appear.
  if (hasta > desde) {
    // The end is exclusive: a span ending on the first of a month leaves that month out.
    const std::string ultimo = InstanteISO(hasta - 1e-6).substr(0, 7);
    TFechaHoraPartes p = DecodificarFechaHora(desde);
    for (;;) {
      // Walks month by month from desde's month. "YYYY-MM" keys compare as text in calendar order,
      // so the loop stops once a month passes ultimo.
      const std::string mes = InstanteISO(CodificarFecha(p.anio, p.mes, 1)).substr(0, 7);
      if (mes > ultimo) break;
      m[mes] = 0;
      if (++p.mes > 12) {
        p.mes = 1;
        ++p.anio;
      }
    }
  }
  // Samples add to their own month even when it lies outside the span. std::map returns the months
  // sorted.
  for (const TEnergiaMuestra& e : energia) m[InstanteISO(e.instante).substr(0, 7)] += e.energia;
  std::vector<TEnergiaMes> r;
  for (const auto& [mes, x] : m) r.push_back({mes, x});
  return r;
}

std::vector<NReal> EnergiaPorHora(const std::vector<TEnergiaMuestra>& energia) {
  std::vector<NReal> h(24, 0.0);
  for (const TEnergiaMuestra& e : energia) {
    // The hour as the files write it, so a sample on the hour is never put in the previous one.
    const std::string iso = InstanteISO(e.instante);
    // The hour is read from characters 11 and 12 of the ISO text, giving an index from 0 to 23.
    h[static_cast<std::size_t>(std::stoi(iso.substr(11, 2)))] += e.energia;
  }
  return h;
}

std::vector<TGraficoEsperado> GraficosEsperados(const TDatosInforme& d) {
  std::vector<TGraficoEsperado> r;
  if (!d.periodos.empty()) {
    // Measured power, set-point and each estimated power of the first period shown.
    r.push_back(
        {"grafico-periodo", 2 + static_cast<int>(d.periodos.front().potencias_estimadas.size())});
  }
  // The month and hour charts are always expected, each with a SCADA and a SMEC series.
  r.push_back({"grafico-meses", 2});
  r.push_back({"grafico-horas", 2});
  // One series per filter class of samples, plus the theoretical, empirical and combined curves
  // the data carries.
  if (d.curva) r.push_back({"grafico-curva", kNumeroFiltros + 3});
  if (d.mapa) r.push_back({"grafico-mapa", 2});
  if (d.backtest) {
    r.push_back({"grafico-backtest-error", 1});
    r.push_back({"grafico-backtest-bandas", 4});
  }
  return r;
}

bool BibliotecaGraficosIncluida() { return kHayBibliotecaGraficos; }

std::string TextoInforme(const TDatosInforme& d) {
  // Throws before building anything, so no page without its chart library is ever produced.
  if (!kHayBibliotecaGraficos) {
    throw Excepcion(
        "La biblioteca de gráficos del informe no se instaló al compilar (scripts/setup-deps.sh)");
  }
  const std::string datos = DatosGraficos(d);
  const std::string_view biblioteca = Recurso(kBibliotecaGraficos, kBibliotecaGraficosBytes);
  std::string h;
  // Reserves room for the library, the data, 64 KiB for the markup and styles, and 512 bytes per
  // period row.
  h.reserve(biblioteca.size() + datos.size() + 64 * 1024 + d.periodos.size() * 512);
  h += "<!DOCTYPE html>\n<html lang=\"es\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
  h += Escapar(d.titulo + " · " + d.parque);
  h += "</title><style>\n";
  h += Recurso(kEstilosInforme, kEstilosInformeBytes);
  // The printed pages carry the farm at the top and the run's date at the foot.
  h += "\n@page { @top-left { content: " + CadenaCSS(d.parque) + "; } }\n";
  // The footer line with the run date is added only when fecha_ejecucion is positive.
  if (d.fecha_ejecucion > 0) {
    h += "@page { @bottom-left { content: " +
         CadenaCSS("Ejecución del " + FechaMinutos(d.fecha_ejecucion) + " UTC") + "; } }\n";
  }
  // Errors of the page's own scripts are kept where a reader (or a test) can find them.
  h += "</style><script>window.erroresInforme=[];window.addEventListener('error',function(e){"
       "window.erroresInforme.push(String(e.message))});</script></head><body>\n<header><h1>";
  h += Escapar(d.titulo);
  h += "</h1><p class=\"subtitulo\">" + Escapar(d.parque) + " — " +
       PeriodoAnalizado(d.desde, d.hasta) + "</p></header>\n<main>\n";
  // The sections always follow this order: summary, farm and inputs, periods table, then the
  // estimate when there is one.
  SeccionCifra(h, d);
  SeccionParque(h, d);
  TablaPeriodos(h, d);
  if (d.estimacion) SeccionEstimacion(h, *d.estimacion);
  // The period chart and its selector appear only when there are periods; GraficosEsperados leaves
  // out "grafico-periodo" in the same case.
  if (!d.periodos.empty()) {
    std::string selector = "<label>Período: <select id=\"selector-periodo\">";
    for (std::size_t k = 0; k < d.periodos.size(); ++k) {
      const std::string n = std::to_string(k + 1);
      selector += "<option value=\"" + n + "\">" + n + " — " + FechaMinutos(d.periodos[k].inicio) +
                  "</option>";
    }
    selector +=
        "</select></label> <button type=\"button\" id=\"deshacer-zoom\">"
        "Ver todo</button>";
    selector +=
        "<p class=\"nota pantalla\">Rueda del ratón o arrastre con el botón izquierdo para "
        "ampliar; mayúsculas y arrastre para desplazar.</p>";
    Lienzo(h, "grafico-periodo", "Potencias alrededor del período",
           "La zona sombreada es la restricción; las muestras descartadas por huecos o "
           "incoherencias no se dibujan.",
           selector);
  }
  const char* const kNotaBarras =
      "Total SCADA del cálculo de restricciones y su equivalente SMEC, no la cifra a citar.";
  Lienzo(h, "grafico-meses", "Energía no suministrada por mes", kNotaBarras);
  Lienzo(h, "grafico-horas", "Energía no suministrada por hora del día", kNotaBarras);
  if (d.curva) {
    Lienzo(h, "grafico-curva", "Curva de potencia medida del parque",
           "Muestras del sector de dirección coloreadas según el filtro que las descartó, "
           "frente a las curvas de los modelos teórico, empírico y combinado. La curva empírica "
           "se corta donde no tiene muestras bastantes.");
  }
  if (d.mapa) {
    Lienzo(h, "grafico-mapa", "Mapa del parque y campo de viento",
           "Velocidad del viento simulada con el modelo teórico; los números son los de los "
           "aerogeneradores y (A) es la estación meteorológica.");
  }
  if (d.backtest) {
    Lienzo(h, "grafico-backtest-error", "Contraste: error de la estimación por período", nullptr);
    Lienzo(h, "grafico-backtest-bandas", "Contraste: banda P10–P90 y valor real", nullptr);
  }
  SeccionGlosario(h);
  h += "</main>\n<footer>Informe generado por modelado_ro" +
       (d.fecha_ejecucion > 0 ? " el " + FechaMinutos(d.fecha_ejecucion) + " UTC" : std::string()) +
       ". Se abre sin conexión: la biblioteca "
       "de gráficos (Chart.js, licencia MIT) va incluida.</footer>\n";
  // The data block is typed application/json, so the browser does not run it. Its '<' characters
  // were already escaped by DatosGraficos.
  h += "<script type=\"application/json\" id=\"datos-informe\">";
  h += datos;
  h += "</script>\n<script>\n";
  h += biblioteca;
  h += "</script>\n<script>\n";
  h += Recurso(kGuionInforme, kGuionInformeBytes);
  h += "</script>\n</body></html>\n";
  return h;
}

void EscribirInforme(const std::string& archivo, const TDatosInforme& d) {
  // The whole text is built first. If TextoInforme throws, the atomic write never starts and any
  // existing file is left as it was.
  GrabarArchivoAtomico(archivo, TextoInforme(d));
}

namespace {

// The file's URL for the browser: every byte of the path but letters, digits, "-._~/" goes
// percent-encoded, or a '#' would end the path, a "%41" name another file and so on.
std::string URLDeArchivo(const std::filesystem::path& ruta) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : ruta.string()) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
        std::string_view("-._~/").find(c) != std::string_view::npos) {
      url += c;
    } else {
      url += '%';
      url += kHex[b >> 4];
      url += kHex[b & 15];
    }
  }
  return url;
}

}  // namespace

// Scans the PATH entries from left to right, trying "chromium" and then "chromium-browser" in
// each, and returns the first regular file found. An empty string means none was found.
std::string NavegadorParaPDF() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string p = path;
  // The bound i <= size lets the last entry, which has no ':' after it, be tried too. A PATH of
  // "/a::/b" yields the entries "/a", "" and "/b".
  for (std::size_t i = 0; i <= p.size();) {
    const std::size_t j = std::min(p.find(':', i), p.size());
    for (const char* nombre : {"chromium", "chromium-browser"}) {
      const std::filesystem::path c = std::filesystem::path(p.substr(i, j - i)) / nombre;
      std::error_code ec;
      // An empty entry gives a bare name with no parent folder and is skipped rather than treated
      // as the current folder.
      if (!c.parent_path().empty() && std::filesystem::is_regular_file(c, ec)) return c.string();
    }
    i = j + 1;
  }
  return {};
}

void ImprimirInformePDF(const std::string& archivo_html, const std::string& archivo_pdf) {
  namespace fs = std::filesystem;
  const std::string navegador = NavegadorParaPDF();
  if (navegador.empty()) {
    throw Excepcion(archivo_pdf +
                    ": no se encontró chromium para imprimir el informe (scripts/setup-deps.sh)");
  }
  std::error_code ec;
  if (!fs::is_regular_file(archivo_html, ec)) {
    throw ExcepcionES(archivo_html + ": no existe el informe que se iba a imprimir");
  }
  // The browser's profile and its PDF in a folder of their own, removed whatever happens: the
  // PDF reaches its place through the atomic writer, never half printed.
  static int contador = 0;
  const fs::path carpeta =
      fs::temp_directory_path() /
      ("informe_pdf_" + std::to_string(::getpid()) + "_" + std::to_string(++contador));
  // Any leftover folder with the same name is removed first. Only the creation's error is checked,
  // just below.
  fs::remove_all(carpeta, ec);
  fs::create_directories(carpeta, ec);
  if (ec) throw ExcepcionES(carpeta.string() + ": no se pudo crear la carpeta temporal");
  // The destructor removes the folder on every way out of the function, exceptions included, and
  // ignores any error it meets.
  struct Limpieza {
    fs::path c;
    ~Limpieza() {
      std::error_code e;
      fs::remove_all(c, e);
    }
  } limpieza{carpeta};
  const std::string pdf = (carpeta / "informe.pdf").string();
  // The script draws the charts before the page is printed: a virtual time budget lets it finish.
  std::vector<std::string> argumentos = {navegador,
                                         "--headless",
                                         "--disable-gpu",
                                         "--no-sandbox",
                                         "--no-first-run",
                                         "--disable-extensions",
                                         "--user-data-dir=" + (carpeta / "perfil").string(),
                                         "--no-pdf-header-footer",
                                         "--virtual-time-budget=10000",
                                         "--print-to-pdf=" + pdf,
                                         URLDeArchivo(fs::absolute(archivo_html))};
  // argv points into argumentos' strings, which stay alive until the spawn returns. a.data()
  // supplies the non-const char* that posix_spawn expects.
  std::vector<char*> argv;
  for (std::string& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  // The browser's stdout and stderr go to /dev/null, so its messages do not mix with this
  // program's output.
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Runs the full path found in PATH, and the child inherits this process's environment.
  const int r = posix_spawn(&pid, navegador.c_str(), &acciones, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acciones);
  if (r != 0) throw Excepcion(archivo_pdf + ": no se pudo ejecutar " + navegador);
  int estado = 0;
  // waitpid is retried when a signal interrupts it; any other error gives up.
  while (waitpid(pid, &estado, 0) < 0) {
    if (errno != EINTR) throw Excepcion(archivo_pdf + ": se perdió el proceso de " + navegador);
  }
  std::ifstream entrada(pdf, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
  // Success requires a normal exit with status 0 and a file starting with "%PDF". A PDF that was
  // never written reads back as empty and fails the same check.
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0 || bytes.rfind("%PDF", 0) != 0) {
    throw Excepcion(archivo_pdf + ": chromium no imprimió el informe " + archivo_html);
  }
  // Only once those checks pass are the PDF's bytes written to their place, atomically.
  GrabarArchivoAtomico(archivo_pdf, bytes);
}
