#include "uflota.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <utility>

#include "archivoatomico.h"
#include "carpetas.h"
#include "errores.h"
#include "formatos.h"
#include "numtext.h"
#include "ubloquestexto.h"
#include "ucomandos_periodo.h"
#include "uinstantes.h"
#include "ulectorcsv.h"
#include "uparalelo.h"
#include "uperiodo.h"
#include "uresumen_json.h"
#include "urosx.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string LeerTodo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) throw ExcepcionES("No se puede abrir el archivo " + ruta);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The shortest text that reads back as the same double, with '.', whatever the locale.
std::string Numero(NReal x) {
  char b[64];
  const auto r = std::to_chars(b, b + sizeof b, x);
  return {b, r.ptr};
}

// A date as the command line takes it, as YYYY-MM-DD.
std::string FechaISO(const std::string& texto) {
  return InstanteISO(LeerFecha(texto)).substr(0, 10);
}

// The date as YYYY-MM-DD when it reads, else as typed (a failed job shows what it was given).
std::string FechaMostrada(const std::string& texto) {
  try {
    return FechaISO(texto);
  } catch (const Excepcion&) {
    return texto;
  }
}

std::string Central(std::int32_t c) {
  std::string r = "c";
  r += IntATexto(c);
  return r;
}

// A file of the central's folder, looked for without creating the folder.
std::string ArchivoDeLaCentral(std::int32_t c, const std::string& sufijo) {
  return ArchivoEnCarpeta(RutaCarpetaCentral(c), c, sufijo);
}

// What a job reads: a newer input makes its files stale. A back-test builds its combined model
// from the theoretical model and the series.
std::vector<std::string> Entradas(const TTrabajoFlota& t) {
  const std::int32_t c = t.central;
  if (t.comando == TComandoFlota::Backtest) {
    return {ArchivoDeLaCentral(c, "_parque_mt.pmt"), ArchivoDeLaCentral(c, "_series10min.sas")};
  }
  std::vector<std::string> e = {ArchivoDeLaCentral(c, ".pmc"),
                                ArchivoDeLaCentral(c, "_series10min.sas")};
  if (t.comando == TComandoFlota::Restricciones)
    e.push_back(ArchivoDeLaCentral(c, "_calibrador.clp"));
  return e;
}

// A back-test's files carry its period, so the trials of one central's periods stand side by side.
std::string PrefijoBacktest(const TTrabajoFlota& t) {
  return ArchivoDeLaCentral(t.central, "_" + FechaISO(t.desde) + "_" + FechaISO(t.hasta));
}

// The regular files of a folder with their time and size; temporary files are not results.
using TInstantanea = std::map<std::string, std::pair<fs::file_time_type, std::uintmax_t>>;

TInstantanea Instantanea(const std::string& carpeta) {
  TInstantanea r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(carpeta, ec)) {
    if (!e.is_regular_file(ec)) continue;
    const std::string nombre = e.path().filename().string();
    if (nombre.size() >= 4 && nombre.compare(nombre.size() - 4, 4, ".tmp") == 0) continue;
    r[nombre] = {e.last_write_time(ec), e.file_size(ec)};
  }
  return r;
}

std::vector<std::string> Escritos(const TInstantanea& antes, const TInstantanea& despues) {
  std::vector<std::string> r;
  for (const auto& [nombre, marca] : despues) {
    const auto a = antes.find(nombre);
    if (a == antes.end() || a->second != marca) r.push_back(nombre);
  }
  return r;
}

std::string Sha256(const std::string& ruta) { return DescribirEntrada("", ruta).sha256; }

// The folder of a job's files: its own, or the central's.
std::string CarpetaDeLosArchivos(const TTrabajoFlota& t) {
  return t.aparte ? RutaCarpetaCentral(t.central) + "/" + CarpetaPropiaTrabajo(t)
                  : RutaCarpetaCentral(t.central);
}

// A JSON text (a run summary) with the paths of `nombres` in the central's folder turned into
// their copies in the job's own folder: the central's folder holds another period's by then.
std::string ConRutasPropias(std::string texto, const TTrabajoFlota& t,
                            const std::vector<std::string>& nombres) {
  // As the strings appear in the text, with the closing quote so a longer name is left alone.
  const auto en_json = [](const std::string& ruta) {
    const std::string j = json(ruta).dump();
    return j.substr(0, j.size() - 1);
  };
  for (const std::string& n : nombres) {
    const std::string de = en_json(RutaCarpetaCentral(t.central) + "/" + n) + "\"";
    const std::string a = en_json(CarpetaDeLosArchivos(t) + "/" + n) + "\"";
    for (std::size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + a.size())) {
      texto.replace(p, de.size(), a);
    }
  }
  return texto;
}

// Copies the files an `aparte` job wrote into its own folder, which then holds those alone (a
// file of an earlier run of the job that this one did not write is not its any more); the JSON
// summaries among them name the copies. Returns their names relative to the central's folder.
std::vector<std::string> GuardarAparte(const TTrabajoFlota& t,
                                       const std::vector<std::string>& escritos) {
  const std::string central = RutaCarpetaCentral(t.central);
  const std::string propia = CarpetaDeLosArchivos(t);
  AsegurarCarpeta(propia);
  std::vector<fs::path> viejos;
  for (const auto& e : fs::directory_iterator(propia)) {
    if (e.is_regular_file()) viejos.push_back(e.path());
  }
  for (const fs::path& v : viejos) fs::remove(v);
  std::vector<std::string> r;
  for (const std::string& a : escritos) {
    std::string contenido = LeerTodo(central + "/" + a);
    if (a.ends_with(".json")) contenido = ConRutasPropias(std::move(contenido), t, escritos);
    GrabarArchivoAtomico(propia + "/" + a, contenido);
    r.push_back(CarpetaPropiaTrabajo(t) + "/" + a);
  }
  return r;
}

json PeriodoAJson(const TResumenPeriodo& p) {
  return {{"inicio", InstanteISO(p.inicio)},
          {"fin", InstanteISO(p.fin)},
          {"energia_scada_mwh", p.energia_scada},
          {"energia_smec_mwh", p.energia_smec}};
}

// A figure of a record: the JSON writes a NaN (a figure the run's summary left null) as null,
// which must come back as NaN rather than stop the rank that reads it.
NReal FiguraDeJson(const json& j, const char* clave) {
  const json& x = j.at(clave);
  return x.is_null() ? std::numeric_limits<NReal>::quiet_NaN() : x.get<NReal>();
}

TResumenPeriodo PeriodoDeJson(const json& j) {
  TResumenPeriodo p;
  const auto inicio = LeerInstanteISO(j.at("inicio").get<std::string>());
  const auto fin = LeerInstanteISO(j.at("fin").get<std::string>());
  if (!inicio || !fin) throw Excepcion("periodo con un instante no válido");
  p.inicio = *inicio;
  p.fin = *fin;
  p.energia_scada = FiguraDeJson(j, "energia_scada_mwh");
  p.energia_smec = FiguraDeJson(j, "energia_smec_mwh");
  return p;
}

json TrabajoAJson(const TTrabajoFlota& t) {
  json j = {{"central", t.central},
            {"comando", NombreComandoFlota(t.comando)},
            {"desde", t.desde},
            {"hasta", t.hasta}};
  if (t.aparte) j["aparte"] = true;
  return j;
}

TTrabajoFlota TrabajoDeJson(const json& j) {
  TTrabajoFlota t;
  t.central = j.at("central").get<std::int32_t>();
  t.comando = LeerComandoFlota(j.at("comando").get<std::string>());
  t.desde = j.at("desde").get<std::string>();
  t.hasta = j.at("hasta").get<std::string>();
  t.aparte = j.value("aparte", false);
  return t;
}

TEstadoTrabajo LeerEstadoTrabajo(const std::string& s) {
  for (const TEstadoTrabajo e :
       {TEstadoTrabajo::Hecho, TEstadoTrabajo::AlDia, TEstadoTrabajo::Fallido}) {
    if (s == NombreEstadoTrabajo(e)) return e;
  }
  throw Excepcion("estado de trabajo desconocido: '" + s + "'");
}

json ResultadoAJson(const TResultadoTrabajo& r) {
  json j = TrabajoAJson(r.trabajo);
  j["estado"] = NombreEstadoTrabajo(r.estado);
  j["rango"] = r.rango;
  j["segundos"] = r.segundos;
  if (r.estado == TEstadoTrabajo::Fallido) {
    j["motivo"] = r.motivo;
    return j;
  }
  if (r.trabajo.comando != TComandoFlota::Backtest) {
    j["energia_scada_mwh"] = r.energia_scada;
    j["energia_smec_mwh"] = r.energia_smec;
    j["factor_smec"] = r.factor_smec;
  }
  if (r.trabajo.comando == TComandoFlota::Restricciones) {
    json p = json::array();
    for (const TResumenPeriodo& x : r.periodos) p.push_back(PeriodoAJson(x));
    j["periodos"] = std::move(p);
  }
  j["archivos"] = r.archivos;
  if (!r.sha256.empty()) j["sha256"] = r.sha256;
  if (!r.formatos.empty()) j["formatos"] = r.formatos;
  if (!r.ejecucion.empty()) j["ejecucion"] = json::parse(r.ejecucion);
  return j;
}

TResultadoTrabajo ResultadoDeJson(const json& j) {
  TResultadoTrabajo r;
  r.trabajo = TrabajoDeJson(j);
  r.estado = LeerEstadoTrabajo(j.at("estado").get<std::string>());
  r.rango = j.at("rango").get<int>();
  r.segundos = j.at("segundos").get<double>();
  if (r.estado == TEstadoTrabajo::Fallido) {
    r.motivo = j.at("motivo").get<std::string>();
    return r;
  }
  if (r.trabajo.comando != TComandoFlota::Backtest) {
    r.energia_scada = FiguraDeJson(j, "energia_scada_mwh");
    r.energia_smec = FiguraDeJson(j, "energia_smec_mwh");
    r.factor_smec = FiguraDeJson(j, "factor_smec");
  }
  if (j.contains("periodos")) {
    for (const json& p : j.at("periodos")) r.periodos.push_back(PeriodoDeJson(p));
  }
  r.archivos = j.at("archivos").get<std::vector<std::string>>();
  if (j.contains("sha256")) r.sha256 = j.at("sha256").get<std::map<std::string, std::string>>();
  r.formatos = j.value("formatos", "");
  if (j.contains("ejecucion")) r.ejecucion = j.at("ejecucion").dump();
  return r;
}

// The log of a job beside its record.
std::string ArchivoLogTrabajo(const TTrabajoFlota& t) {
  std::string r = ArchivoRegistroTrabajo(t);
  r.replace(r.size() - 5, 5, ".log");
  return r;
}

// The run summary the command writes in the central's folder.
std::string ArchivoResumenEjecucion(const TTrabajoFlota& t) {
  switch (t.comando) {
    case TComandoFlota::Restricciones:
      return ArchivoDeLaCentral(t.central, "_Restricciones.json");
    case TComandoFlota::ProcesarMC:
      return ArchivoDeLaCentral(t.central, "_ProcesarMC.json");
    case TComandoFlota::Backtest:
      break;
  }
  return PrefijoBacktest(t) + "_backtest.json";
}

NReal RealDe(const json& j) { return j.is_number() ? j.get<NReal>() : std::nan(""); }

// The recommended estimator of a restriction run and the band of its total, in SCADA and SMEC
// units, as the estimators' own file gives them (the figures it writes as null, none). A band the
// SMEC factor cannot scale adds nothing: the run's own figures stand without it.
void AgregarEstimacion(const TEstimacionEjecucion& e, NReal factor_smec, json& resumen) {
  const TEstimacionRestricciones& r = e.estimacion;
  const std::pair<const char*, NReal> banda[] = {
      {"P10", r.banda_total.p10}, {"P50", r.banda_total.p50}, {"P90", r.banda_total.p90}};
  const auto cifra = [](NReal x) { return std::isfinite(x) ? json(x) : json(nullptr); };
  json scada = json::object();
  for (const auto& [p, x] : banda) scada[p] = cifra(x);
  json x = {{"estimador", NombreEstimador(r.recomendado)}, {"banda_SCADA_MWh", scada}};
  if (std::isfinite(factor_smec)) {
    json smec = json::object();
    for (const auto& [p, v] : banda) {
      if (!std::isfinite(v)) return;
      smec[p] = factor_smec * v;
    }
    x["banda_SMEC_MWh"] = smec;
  }
  resumen["estimacion"] = {{"recomendado", x}};
  // The figure to quote, its band and the consistency flags, as the estimation's file has them.
  const nlohmann::ordered_json c = CifraACitarJson(r, e.factor_smec);
  json cifra_a_citar = json::object();
  for (const char* k : {"estimador", "SCADA_MWh", "P10_SCADA_MWh", "P90_SCADA_MWh", "SMEC_MWh",
                        "P10_SMEC_MWh", "P90_SMEC_MWh", "respaldo", "avisos"}) {
    if (c.contains(k)) cifra_a_citar[k] = json::parse(c[k].dump());
  }
  resumen["estimacion"]["cifra_a_citar"] = cifra_a_citar;
}

// A figure of a run's summary as its JSON carries it: NaN where it writes null.
NReal Cifra(NReal x) { return std::isfinite(x) ? x : std::numeric_limits<NReal>::quiet_NaN(); }

// The job run by the command's core, in this process: the same files and lines as the command
// line writes for that central, its figures taken from the structs the core returns.
void EnEsteProceso(const TTrabajoFlota& t, const TOpcionesTrabajo& o, std::ostream& log,
                   TResultadoTrabajo& r) {
  const TGeneralesTrabajo& g = o.generales;
  // What a command-line run sets for itself; the formats hold for this job only.
  const TFormatosDePrueba formatos(g.formatos);
  PrepararEjecucion(g.hilos, g.raiz, g.basura);
  // An earlier run's summary must not outlive a failure of this one.
  std::error_code ec;
  fs::remove(ArchivoResumenEjecucion(t), ec);
  // Progress and the back-test's lines, which the command line leaves on standard error.
  std::ostringstream errores;
  const TPeriodoDias periodo = LeerPeriodoDias(t.desde, t.hasta);
  if (t.comando == TComandoFlota::Backtest) {
    TOpcionesComandoBacktest b;
    b.series = ArchivoDeLaCentral(t.central, "_series10min.sas");
    b.pmt = ArchivoDeLaCentral(t.central, "_parque_mt.pmt");
    b.salida = PrefijoBacktest(t);
    b.desde = periodo.desde;
    b.hasta = periodo.hasta;
    json j = json::parse(EjecutarBacktestComando(b, log, errores).texto_json);
    // Its figures per estimator travel; each synthetic period stays in the files.
    j.erase("periodos");
    r.ejecucion = j.dump();
    return;
  }
  TResultadoPeriodo x;
  if (t.comando == TComandoFlota::Restricciones) {
    TPeticionRestricciones p;
    p.central = t.central;
    p.periodo = periodo;
    p.pasarela = g.pasarela;
    x = EjecutarRestricciones(p, log, errores);
  } else {
    TPeticionPeriodo p;
    p.central = t.central;
    p.periodo = periodo;
    p.pasarela = g.pasarela;
    x = EjecutarProcesarMC(p, log, errores);
  }
  r.factor_smec = x.factor_smec;
  r.energia_scada = x.energia_scada;
  r.energia_smec = x.energia_smec;
  json j = json::parse(x.texto_resumen);
  if (t.comando == TComandoFlota::Restricciones) {
    for (const TPeriodoResumen& p : x.resumen.periodos) {
      TResumenPeriodo y;
      y.inicio = p.inicio;
      y.fin = p.fin;
      y.energia_scada = Cifra(p.energia_scada);
      y.energia_smec = Cifra(p.energia_smec);
      r.periodos.push_back(y);
    }
    if (x.estimacion) AgregarEstimacion(*x.estimacion, r.factor_smec, j);
  }
  r.ejecucion = j.dump();
}

// The member `clave` of `j` when it is an object; null otherwise.
const json* Objeto(const json& j, const char* clave) {
  if (!j.is_object()) return nullptr;
  const auto x = j.find(clave);
  return x != j.end() && x->is_object() ? &*x : nullptr;
}

// A band as AgregarEstimacion writes it: {"P10": x, "P50": y, "P90": z}, all three numbers.
void LeerBanda(const json* o, NReal& p10, NReal& p50, NReal& p90) {
  if (o == nullptr) return;
  const NReal v[3] = {RealDe(o->value("P10", json())), RealDe(o->value("P50", json())),
                      RealDe(o->value("P90", json()))};
  if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2])) return;
  p10 = v[0];
  p50 = v[1];
  p90 = v[2];
}

// CSV field: quoted when it holds a separator, a quote or a line break.
std::string Campo(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string q = "\"";
  for (const char c : s) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

}  // namespace

TEstimacionTrabajo EstimacionDelTrabajo(const TResultadoTrabajo& r) {
  TEstimacionTrabajo e;
  if (r.ejecucion.empty()) return e;
  try {
    const json j = json::parse(r.ejecucion);
    // A restriction run's block, as the job wrote it from the estimation (AgregarEstimacion).
    if (const json* est = Objeto(j, "estimacion")) {
      if (const json* rec = Objeto(*est, "recomendado")) {
        if (rec->contains("estimador") && (*rec)["estimador"].is_string()) {
          e.estimador = (*rec)["estimador"];
        }
        LeerBanda(Objeto(*rec, "banda_SCADA_MWh"), e.p10_scada, e.p50_scada, e.p90_scada);
        LeerBanda(Objeto(*rec, "banda_SMEC_MWh"), e.p10_smec, e.p50_smec, e.p90_smec);
      }
      if (const json* c = Objeto(*est, "cifra_a_citar")) {
        e.cifra_scada = RealDe(c->value("SCADA_MWh", json()));
        e.cifra_p10_scada = RealDe(c->value("P10_SCADA_MWh", json()));
        e.cifra_p90_scada = RealDe(c->value("P90_SCADA_MWh", json()));
        e.cifra_smec = RealDe(c->value("SMEC_MWh", json()));
        if (c->contains("avisos") && (*c)["avisos"].is_array()) {
          for (const json& a : (*c)["avisos"]) {
            if (!a.is_string()) continue;
            if (!e.avisos.empty()) e.avisos += ';';
            e.avisos += a.get<std::string>();
          }
        }
      }
    }
    // A back-test's summary: its recommended estimator by name, and that estimator's figures.
    if (j.is_object() && j.contains("recomendado") && j["recomendado"].is_string() &&
        e.estimador.empty()) {
      e.estimador = j["recomendado"];
    }
    if (j.is_object() && j.contains("estimadores") && j["estimadores"].is_array()) {
      for (const json& x : j["estimadores"]) {
        if (!x.is_object() || x.value("recomendado", false) != true) continue;
        if (e.estimador.empty() && x.contains("estimador") && x["estimador"].is_string()) {
          e.estimador = x["estimador"];
        }
        e.error_total_pct = RealDe(x.value("error_total_pct", json()));
        e.cobertura_p10_p90 = RealDe(x.value("cobertura_p10_p90", json()));
      }
    }
  } catch (const std::exception&) {
    // A summary that does not read carries no estimate; the job's own figures still stand.
    return TEstimacionTrabajo{};
  }
  return e;
}

std::string NombreComandoFlota(TComandoFlota c) {
  switch (c) {
    case TComandoFlota::Restricciones:
      return "restricciones";
    case TComandoFlota::ProcesarMC:
      return "procesar-mc";
    case TComandoFlota::Backtest:
      break;
  }
  return "backtest";
}

TComandoFlota LeerComandoFlota(const std::string& texto) {
  for (const TComandoFlota c :
       {TComandoFlota::Restricciones, TComandoFlota::ProcesarMC, TComandoFlota::Backtest}) {
    if (texto == NombreComandoFlota(c)) return c;
  }
  throw Excepcion("comando desconocido: '" + texto + "' (restricciones, procesar-mc o backtest)");
}

std::string NombreEstadoTrabajo(TEstadoTrabajo e) {
  switch (e) {
    case TEstadoTrabajo::Hecho:
      return "hecho";
    case TEstadoTrabajo::AlDia:
      return "al día";
    case TEstadoTrabajo::Fallido:
      break;
  }
  return "fallido";
}

std::vector<TTrabajoFlota> LeerTrabajosFlota(const std::string& archivo) {
  // Comment lines anywhere are blanked, keeping the line numbers of the rest; the header is the
  // first line left.
  std::string texto = LeerTodo(archivo);
  std::int64_t nro = 0;
  std::int64_t cabecera = 0;
  for (std::size_t p = 0; p < texto.size();) {
    ++nro;
    std::size_t fin = texto.find('\n', p);
    if (fin == std::string::npos) fin = texto.size();
    const std::string_view linea = std::string_view(texto).substr(p, fin - p);
    if (!linea.empty() && linea[0] == '#') {
      texto.replace(p, fin - p, "");
      fin = p;
    } else if (cabecera == 0 && !Recortar(linea).empty()) {
      cabecera = nro;
    }
    p = fin + 1;
  }
  if (cabecera == 0) throw Excepcion(archivo + ": no tiene cabecera (central,comando,desde,hasta)");
  TOpcionesCSV o;
  o.delimitador = ',';
  o.decimal = '.';
  o.fila_cabecera = cabecera;
  o.exportacion = false;
  TLectorCSV lector(std::move(texto), archivo, o);
  std::int64_t linea = cabecera;
  auto error = [&](const std::string& que) {
    return Excepcion(archivo + ":" + IntATexto(linea) + ": " + que);
  };
  std::map<std::string, std::size_t> columnas;
  for (std::size_t i = 0; i < lector.Cabecera().size(); ++i) {
    const std::string& n = lector.Cabecera()[i];
    if (n != "central" && n != "comando" && n != "desde" && n != "hasta") {
      throw error("columna desconocida '" + n + "' (central, comando, desde, hasta)");
    }
    if (!columnas.emplace(n, i).second) throw error("columna repetida '" + n + "'");
  }
  for (const char* necesaria : {"central", "desde", "hasta"}) {
    if (columnas.count(necesaria) == 0) {
      throw error(std::string("falta la columna '") + necesaria + "'");
    }
  }
  std::vector<TTrabajoFlota> r;
  TFilaCSV fila;
  while (lector.Siguiente(fila)) {
    linea = fila.linea;
    if (fila.campos.size() != columnas.size()) {
      throw error(IntATexto(std::ssize(fila.campos)) + " campos, la cabecera tiene " +
                  IntATexto(std::ssize(columnas)));
    }
    const auto campo = [&](const char* nombre) {
      return std::string(Recortar(fila.campos[columnas.at(nombre)]));
    };
    TTrabajoFlota t;
    const std::string central = campo("central");
    if (!TextoAEnteroOk(central, t.central) || t.central <= 0) {
      throw error("central: '" + central + "' no es un número de central");
    }
    if (columnas.count("comando") != 0) {
      if (const std::string comando = campo("comando"); !comando.empty()) {
        try {
          t.comando = LeerComandoFlota(comando);
        } catch (const Excepcion& e) {
          throw error(std::string("comando: ") + e.what());
        }
      }
    }
    t.desde = campo("desde");
    t.hasta = campo("hasta");
    for (const auto& [nombre, valor] : {std::pair{"desde", t.desde}, std::pair{"hasta", t.hasta}}) {
      try {
        (void)LeerFecha(valor);
      } catch (const Excepcion& e) {
        throw error(std::string(nombre) + ": " + e.what());
      }
    }
    if (PeriodoAlReves(t.desde, t.hasta)) {
      throw error("hasta: '" + t.hasta + "' es anterior a desde '" + t.desde + "'");
    }
    r.push_back(std::move(t));
  }
  ApartarTrabajosQueChocan(r);
  return r;
}

std::vector<TTrabajoFlota> TrabajosDeLasCentrales(TDBrosxCon& conexion, TComandoFlota comando,
                                                  const std::string& desde,
                                                  const std::string& hasta) {
  if (PeriodoAlReves(desde, hasta)) {
    throw Excepcion("--hasta '" + hasta + "' es anterior a --desde '" + desde + "'");
  }
  const std::unique_ptr<TResultadoQuery> q =
      conexion.QueryOrThrow("SELECT nid FROM centrales ORDER BY nid");
  std::vector<TTrabajoFlota> r;
  for (q->First(); !q->Eof(); q->Next()) {
    r.push_back({q->FieldByName("nid").AsInteger(0), comando, desde, hasta});
  }
  return r;
}

std::string TrabajoATexto(const TTrabajoFlota& t) { return TrabajoAJson(t).dump(); }

TTrabajoFlota TrabajoDeTexto(const std::string& texto) { return TrabajoDeJson(json::parse(texto)); }

std::string ResultadoATexto(const TResultadoTrabajo& r) { return ResultadoAJson(r).dump(); }

TResultadoTrabajo ResultadoDeTexto(const std::string& texto) {
  return ResultadoDeJson(json::parse(texto));
}

std::string CarpetaFlota() { return CarpetaRaiz() + "/flota"; }

std::string CarpetaPropiaTrabajo(const TTrabajoFlota& t) {
  return NombreComandoFlota(t.comando) + "_" + FechaISO(t.desde) + "_" + FechaISO(t.hasta);
}

void ApartarTrabajosQueChocan(std::vector<TTrabajoFlota>& trabajos) {
  // The periods of each central and command; one job listed twice is one period.
  std::map<std::pair<std::int32_t, TComandoFlota>, std::vector<std::string>> periodos;
  const auto periodo = [](const TTrabajoFlota& t) {
    return FechaMostrada(t.desde) + "_" + FechaMostrada(t.hasta);
  };
  for (const TTrabajoFlota& t : trabajos) {
    std::vector<std::string>& p = periodos[{t.central, t.comando}];
    if (std::find(p.begin(), p.end(), periodo(t)) == p.end()) p.push_back(periodo(t));
  }
  for (TTrabajoFlota& t : trabajos) {
    t.aparte = t.comando != TComandoFlota::Backtest && periodos[{t.central, t.comando}].size() > 1;
  }
}

std::vector<std::string> ArchivosPisados(const TResultadoTrabajo& nuevo,
                                         const TResultadoTrabajo& anterior) {
  const TTrabajoFlota& a = anterior.trabajo;
  const TTrabajoFlota& n = nuevo.trabajo;
  if (nuevo.estado != TEstadoTrabajo::Hecho || anterior.estado == TEstadoTrabajo::Fallido ||
      a.central != n.central) {
    return {};
  }
  if (a.comando == n.comando && FechaMostrada(a.desde) == FechaMostrada(n.desde) &&
      FechaMostrada(a.hasta) == FechaMostrada(n.hasta)) {
    return {};
  }
  std::vector<std::string> r;
  std::set_intersection(nuevo.archivos.begin(), nuevo.archivos.end(), anterior.archivos.begin(),
                        anterior.archivos.end(), std::back_inserter(r));
  return r;
}

std::string ArchivoRegistroTrabajo(const TTrabajoFlota& t) {
  return CarpetaFlota() + "/" + Central(t.central) + "_" + NombreComandoFlota(t.comando) + "_" +
         FechaISO(t.desde) + "_" + FechaISO(t.hasta) + ".json";
}

std::optional<TResultadoTrabajo> TrabajoAlDia(const TTrabajoFlota& t, const std::string& formatos) {
  try {
    const std::string registro = ArchivoRegistroTrabajo(t);
    if (!fs::exists(registro)) return std::nullopt;
    TResultadoTrabajo r = ResultadoDeTexto(LeerTodo(registro));
    // A record of the job kept elsewhere (in the central's folder while it now needs its own, or
    // the other way round) does not say where the files are now.
    if (r.estado != TEstadoTrabajo::Hecho || r.trabajo.central != t.central ||
        r.trabajo.comando != t.comando || r.trabajo.aparte != t.aparte || r.archivos.empty() ||
        r.formatos != formatos) {
      return std::nullopt;
    }
    fs::file_time_type entradas = fs::file_time_type::min();
    for (const std::string& e : Entradas(t)) {
      if (!fs::exists(e)) return std::nullopt;
      entradas = std::max(entradas, fs::last_write_time(e));
    }
    fs::file_time_type salidas = fs::last_write_time(registro);
    for (const std::string& a : r.archivos) {
      const std::string ruta = RutaCarpetaCentral(t.central) + "/" + a;
      if (!fs::exists(ruta)) return std::nullopt;
      salidas = std::min(salidas, fs::last_write_time(ruta));
    }
    if (salidas < entradas) return std::nullopt;
    // Newer than the inputs is not enough: another job over another period, or the command line,
    // may have written the same names since. A record without the files' SHA-256 cannot tell.
    for (const std::string& a : r.archivos) {
      const auto h = r.sha256.find(a);
      if (h == r.sha256.end() || Sha256(RutaCarpetaCentral(t.central) + "/" + a) != h->second) {
        return std::nullopt;
      }
    }
    r.trabajo = t;
    return r;
  } catch (const std::exception&) {
    // An unreadable record is no record: the job runs again and writes a new one.
    return std::nullopt;
  }
}

TResultadoTrabajo EjecutarTrabajoFlota(const TTrabajoFlota& t, const TOpcionesTrabajo& o) {
  TResultadoTrabajo r;
  r.trabajo = t;
  r.rango = o.rango;
  const auto inicio = std::chrono::steady_clock::now();
  auto segundos = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  };
  std::string registro;
  try {
    registro = ArchivoRegistroTrabajo(t);
    if (!o.forzar) {
      if (std::optional<TResultadoTrabajo> al_dia = TrabajoAlDia(t, o.formatos)) {
        al_dia->estado = TEstadoTrabajo::AlDia;
        al_dia->rango = o.rango;
        al_dia->segundos = segundos();
        return *al_dia;
      }
    }
    // A record that no longer matches its files must not outlive a failure of this run.
    std::error_code ec;
    fs::remove(registro, ec);
    const std::string carpeta = RutaCarpetaCentral(t.central);
    const TInstantanea antes = Instantanea(carpeta);
    std::ostringstream log;
    EnEsteProceso(t, o, log, r);
    r.archivos = Escritos(antes, Instantanea(carpeta));
    if (t.aparte) {
      r.ejecucion = ConRutasPropias(r.ejecucion, t, r.archivos);
      r.archivos = GuardarAparte(t, r.archivos);
    }
    for (const std::string& a : r.archivos) r.sha256[a] = Sha256(carpeta + "/" + a);
    r.formatos = o.formatos;
    r.segundos = segundos();
    r.estado = TEstadoTrabajo::Hecho;
    AsegurarCarpeta(CarpetaFlota());
    GrabarArchivoAtomico(ArchivoLogTrabajo(t), log.str());
    // Last: the record says the job's files are complete.
    GrabarArchivoAtomico(registro, ResultadoATexto(r) + "\n");
  } catch (const std::exception& e) {
    r = TResultadoTrabajo{};
    r.trabajo = t;
    r.rango = o.rango;
    r.estado = TEstadoTrabajo::Fallido;
    r.motivo = e.what();
    // A gateway that does not answer gets, as on the command line, a line on what to do about it.
    const std::string ayuda = AyudaConexionRechazada(r.motivo);
    if (!ayuda.empty()) r.motivo += "\n" + ayuda;
    r.segundos = segundos();
  }
  return r;
}

TRepartoFlota::TRepartoFlota(std::vector<TTrabajoFlota> trabajos, std::vector<double> pesos)
    : trabajos_(std::move(trabajos)), pesos_(std::move(pesos)), empezado_(trabajos_.size(), 0) {
  pesos_.resize(trabajos_.size(), 0);
}

std::optional<std::size_t> TRepartoFlota::Siguiente() {
  std::optional<std::size_t> elegido;
  std::vector<std::int32_t> vistas = ocupadas_;
  for (std::size_t i = 0; i < trabajos_.size(); ++i) {
    if (empezado_[i] != 0) continue;
    // Only the first job not started of each central may start.
    const std::int32_t c = trabajos_[i].central;
    if (std::find(vistas.begin(), vistas.end(), c) != vistas.end()) continue;
    vistas.push_back(c);
    if (!elegido || pesos_[i] > pesos_[*elegido]) elegido = i;
  }
  if (elegido) {
    empezado_[*elegido] = 1;
    ocupadas_.push_back(trabajos_[*elegido].central);
  }
  return elegido;
}

double PesoTrabajoFlota(const TTrabajoFlota& t) {
  try {
    // A back-test builds its own combined model: its theoretical model stands for the farm's size.
    const std::string modelo = ArchivoDeLaCentral(
        t.central, t.comando == TComandoFlota::Backtest ? "_parque_mt.pmt" : ".pmc");
    std::error_code ec;
    const auto tamano = fs::file_size(modelo, ec);
    if (ec) return 0;
    const double dias = LeerFecha(t.hasta) - LeerFecha(t.desde) + 1;
    return static_cast<double>(tamano) * std::max(dias, 0.0);
  } catch (const std::exception&) {
    return 0;
  }
}

int HilosDelRango(int nucleos_del_nodo, int nucleos_permitidos, int rangos_en_el_nodo) {
  const int reparto = std::max(1, nucleos_del_nodo) / std::max(1, rangos_en_el_nodo);
  return std::max(1, std::min(reparto, std::max(1, nucleos_permitidos)));
}

void TRepartoFlota::Terminado(std::size_t indice) {
  const auto c = std::find(ocupadas_.begin(), ocupadas_.end(), trabajos_.at(indice).central);
  if (c != ocupadas_.end()) ocupadas_.erase(c);
  ++terminados_;
}

bool TRepartoFlota::QuedanPorEmpezar() const {
  return std::find(empezado_.begin(), empezado_.end(), 0) != empezado_.end();
}

void EscribirResumenFlota(const std::vector<TResultadoTrabajo>& resultados,
                          const TTiemposFlota& tiempos, const std::string& prefijo) {
  std::string csv =
      "central,comando,desde,hasta,estado,periodos,energia_scada_mwh,energia_smec_mwh,"
      "factor_smec,estimador,p10_scada_mwh,p50_scada_mwh,p90_scada_mwh,p10_smec_mwh,p50_smec_mwh,"
      "p90_smec_mwh,error_total_pct,cobertura_p10_p90,segundos,rango,motivo,cifra_scada_mwh,"
      "cifra_p10_scada_mwh,cifra_p90_scada_mwh,cifra_smec_mwh,avisos\n";
  // An absent figure is an empty field.
  const auto cifra = [](NReal x) { return std::isfinite(x) ? Numero(x) : std::string(); };
  json trabajos = json::array();
  NReal scada = 0, smec = 0;
  double calculo = 0;
  std::int64_t periodos = 0;
  std::map<TEstadoTrabajo, std::int64_t> cuenta;
  for (const TResultadoTrabajo& r : resultados) {
    const bool fallido = r.estado == TEstadoTrabajo::Fallido;
    const bool con_periodos = !fallido && r.trabajo.comando == TComandoFlota::Restricciones;
    const bool con_energia = !fallido && r.trabajo.comando != TComandoFlota::Backtest;
    const TEstimacionTrabajo e = EstimacionDelTrabajo(r);
    csv += IntATexto(r.trabajo.central) + "," + NombreComandoFlota(r.trabajo.comando) + "," +
           Campo(FechaMostrada(r.trabajo.desde)) + "," + Campo(FechaMostrada(r.trabajo.hasta)) +
           "," + NombreEstadoTrabajo(r.estado) + "," +
           (con_periodos ? IntATexto(std::ssize(r.periodos)) : "") + "," +
           (con_energia ? cifra(r.energia_scada) : "") + "," +
           (con_energia ? cifra(r.energia_smec) : "") + "," +
           (con_energia ? cifra(r.factor_smec) : "") + "," + Campo(e.estimador);
    for (const NReal x : {e.p10_scada, e.p50_scada, e.p90_scada, e.p10_smec, e.p50_smec, e.p90_smec,
                          e.error_total_pct, e.cobertura_p10_p90}) {
      csv += ',';
      csv += cifra(x);
    }
    csv += "," + Numero(r.segundos) + "," + IntATexto(r.rango) + "," + Campo(r.motivo);
    for (const NReal x : {e.cifra_scada, e.cifra_p10_scada, e.cifra_p90_scada, e.cifra_smec}) {
      csv += ',';
      csv += cifra(x);
    }
    csv += "," + Campo(e.avisos) + "\n";
    json j = ResultadoAJson(r);
    json je = json::object();
    if (!e.estimador.empty()) je["estimador"] = e.estimador;
    const std::pair<const char*, NReal> figuras[] = {{"p10_scada_mwh", e.p10_scada},
                                                     {"p50_scada_mwh", e.p50_scada},
                                                     {"p90_scada_mwh", e.p90_scada},
                                                     {"p10_smec_mwh", e.p10_smec},
                                                     {"p50_smec_mwh", e.p50_smec},
                                                     {"p90_smec_mwh", e.p90_smec},
                                                     {"error_total_pct", e.error_total_pct},
                                                     {"cobertura_p10_p90", e.cobertura_p10_p90},
                                                     {"cifra_scada_mwh", e.cifra_scada},
                                                     {"cifra_p10_scada_mwh", e.cifra_p10_scada},
                                                     {"cifra_p90_scada_mwh", e.cifra_p90_scada},
                                                     {"cifra_smec_mwh", e.cifra_smec}};
    for (const auto& [nombre, x] : figuras) {
      if (!std::isnan(x)) je[nombre] = x;
    }
    if (!e.avisos.empty()) je["avisos"] = e.avisos;
    if (!je.empty()) j["estimacion"] = std::move(je);
    j["desde"] = FechaMostrada(r.trabajo.desde);
    j["hasta"] = FechaMostrada(r.trabajo.hasta);
    trabajos.push_back(std::move(j));
    ++cuenta[r.estado];
    if (r.estado == TEstadoTrabajo::Hecho) calculo += r.segundos;
    if (!con_energia) continue;
    scada += r.energia_scada;
    smec += r.energia_smec;
    if (con_periodos) periodos += std::ssize(r.periodos);
  }
  const std::string fallidos = IntATexto(cuenta[TEstadoTrabajo::Fallido]);
  // No band for the total: a sum of P10s is not the P10 of the sum.
  csv += "total,,,,," + IntATexto(periodos) + "," + cifra(scada) + "," + cifra(smec) +
         ",,,,,,,,,,," + Numero(calculo) + ",," +
         (cuenta[TEstadoTrabajo::Fallido] > 0 ? fallidos + " fallidos" : "") + ",,,,,\n";
  // Whatever the ranks did not spend computing: start-up, hand-out, waiting and gathering.
  const double disponible = tiempos.segundos_total * tiempos.rangos;
  const double fuera = disponible > 0 ? std::max(0.0, 1 - calculo / disponible) : 0;
  const json resumen = {{"trabajos", std::move(trabajos)},
                        {"total",
                         {{"trabajos", resultados.size()},
                          {"hechos", cuenta[TEstadoTrabajo::Hecho]},
                          {"al_dia", cuenta[TEstadoTrabajo::AlDia]},
                          {"fallidos", cuenta[TEstadoTrabajo::Fallido]},
                          {"periodos", periodos},
                          {"energia_scada_mwh", scada},
                          {"energia_smec_mwh", smec}}},
                        {"tiempos",
                         {{"rangos", tiempos.rangos},
                          {"segundos_total", tiempos.segundos_total},
                          {"segundos_calculo", calculo},
                          {"fraccion_fuera_del_calculo", fuera}}}};
  GrabarArchivoAtomico(prefijo + ".csv", csv);
  GrabarArchivoAtomico(prefijo + ".json", resumen.dump(2) + "\n");
}
