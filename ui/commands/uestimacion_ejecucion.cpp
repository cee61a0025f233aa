#include "uestimacion_ejecucion.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "archivoatomico.h"
#include "carpetas.h"
#include "errores.h"
#include "huella.h"
#include "numtext.h"
#include "uavance.h"
#include "ubacktest.h"
#include "ubloquestexto.h"
#include "ucalcrestriccionesoperativas.h"
#include "ucomandos_backtest.h"
#include "ucomandos_restricciones.h"
#include "uestadoaplicacion.h"
#include "uinstantes.h"
#include "uparques_modeloteorico.h"
#include "useriestemporales.h"

namespace fs = std::filesystem;

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// What changes the kept back-test's meaning besides its inputs: a new estimator or a new rule
// makes every kept one stale.
constexpr const char* kVersionEstimadores = "estimadores 8";

// Sum of a kept back-test's content (every field but the sum itself, as JSON text).
std::string SumaContenido(const nlohmann::ordered_json& j) {
  THuella h;
  h.Texto(j.dump());
  return h.Hex();
}

// Combined-model power without set-point of the samples the estimation reads (NaN elsewhere),
// from the central's own combined model. The values of `conocidas` (a run's over the same samples
// and model; NaN where it has none) are taken as they are.
std::vector<NReal> PotenciaDelModeloCombinado(const std::string& pmc, const TMuestrasParque& m,
                                              const TOpcionesBacktest& o,
                                              const std::vector<NReal>& conocidas,
                                              TPasosTeoricos& pasos) {
  std::vector<NReal> p(U(m.n()), std::numeric_limits<NReal>::quiet_NaN());
  const std::vector<char> leer = MuestrasLeidasEnRestricciones(m, o);
  std::vector<int> muestras;
  for (int i = 0; i < m.n(); ++i) {
    if (!leer[U(i)] || !m.valida[U(i)]) continue;
    if (U(i) < conocidas.size() && !std::isnan(conocidas[U(i)])) {
      p[U(i)] = conocidas[U(i)];
    } else {
      muestras.push_back(i);
    }
  }
  PotenciaSinConsigna(pmc, m, muestras, p, nullptr, &pasos);
  return p;
}

}  // namespace

std::string PrefijoEstimacion(std::int32_t c) { return ArchivoCentral(c, "_Restricciones"); }

std::string ClaveBacktest(const std::string& archivo_series, const std::string& archivo_modelo,
                          const TOpcionesComandoBacktest& o) {
  THuella h;
  h.Texto(kVersionEstimadores);
  h.Archivo(archivo_series);
  h.Archivo(archivo_modelo);
  // The model in memory is the one the trial runs with: a combined model given on the command
  // line carries its own, which the central's file need not match.
  if (o.modelo) {
    std::ostringstream t;
    o.modelo->EscribirTexto(t);
    h.Texto(t.str());
  }
  const TOpcionesBacktest& b = o.backtest;
  const TCorreccionLocal& c = b.correccion;
  for (const NReal x : {static_cast<NReal>(b.K),
                        static_cast<NReal>(b.semilla),
                        static_cast<NReal>(b.largo_min),
                        static_cast<NReal>(b.largo_max),
                        b.consigna_min,
                        b.consigna_max,
                        static_cast<NReal>(b.holgura),
                        static_cast<NReal>(b.pliegues),
                        static_cast<NReal>(b.n_sectores),
                        static_cast<NReal>(c.n),
                        static_cast<NReal>(c.alcance),
                        c.tolerancia,
                        static_cast<NReal>(c.mediana),
                        static_cast<NReal>(c.distancia),
                        static_cast<NReal>(c.n_persistencia),
                        c.tolerancia_persistencia,
                        static_cast<NReal>(o.con_combinado),
                        static_cast<NReal>(o.pct_inf),
                        static_cast<NReal>(o.pct_sup),
                        b.contraccion_apilado,
                        static_cast<NReal>(b.como_reales),
                        static_cast<NReal>(b.bandas_bordes)}) {
    h.Texto(RealANotacionArchivo(x));
  }
  return h.Hex();
}

std::vector<TContrastePeriodo> ContrasteDelBacktest(const TResultadoBacktest& r, int estimador) {
  std::vector<TContrastePeriodo> c;
  c.reserve(r.periodos.size());
  const std::size_t e = U(estimador < 0 ? r.recomendado : estimador);
  for (const TFilaBacktest& f : r.periodos) {
    c.push_back({r.t0 + f.p.t.a * r.dt, f.verdad, f.energia[e], f.banda[e]});
  }
  return c;
}

void GuardarBacktest(const std::string& archivo, const std::string& clave,
                     const TResultadoBacktest& r) {
  using nlohmann::ordered_json;
  ordered_json est = ordered_json::array();
  for (int e = 0; e < kNumEstimadores; ++e) {
    const TMetricas& x = r.metricas[U(e)];
    est.push_back({{"estimador", NombreEstimador(e)},
                   {"disponible", x.disponible},
                   {"error_total_pct", x.error_total_pct},
                   {"mae_periodo_MWh", x.mae_periodo},
                   {"cobertura_p10_p90", x.cobertura},
                   {"peso_apilado", U(e) < r.pesos_apilado.size() ? r.pesos_apilado[U(e)] : 0.0},
                   {"errores_normalizados", r.z[U(e)]}});
  }
  ordered_json contraste = ordered_json::array();
  for (const TContrastePeriodo& c : ContrasteDelBacktest(r)) {
    contraste.push_back({{"inicio", InstanteISO(c.inicio)},
                         {"verdad_MWh", c.verdad},
                         {"estimada_MWh", c.estimada},
                         {"p10_MWh", c.banda.p10},
                         {"p50_MWh", c.banda.p50},
                         {"p90_MWh", c.banda.p90}});
  }
  // The errors of the periods placed like each real one, per estimator.
  ordered_json plantillas = ordered_json::array();
  for (const auto& [inicio, z] : r.z_plantilla) {
    ordered_json por = ordered_json::array();
    for (int e = 0; e < kNumEstimadores; ++e) por.push_back(z[U(e)]);
    plantillas.push_back({{"muestra", inicio}, {"errores_normalizados", por}});
  }
  ordered_json j = {{"clave", clave},
                    {"periodos", r.periodos.size()},
                    {"recomendado", NombreEstimador(r.recomendado)},
                    {"factor_conjunto", r.factor_conjunto},
                    {"estimadores", est},
                    {"plantillas", plantillas},
                    {"contraste", contraste}};
  j["suma"] = SumaContenido(j);
  GrabarArchivoAtomico(archivo, j.dump(1) + "\n");
}

bool LeerBacktestGuardado(const std::string& archivo, const std::string& clave,
                          TResultadoBacktest& r, std::vector<TContrastePeriodo>* contraste) {
  std::ifstream f(archivo, std::ios::binary);
  if (!f) return false;
  // A damaged, edited or foreign file is only a cache miss: the back-test runs again and replaces
  // it. The sum of its content catches a figure changed in a file that still parses; a file
  // written before the sum was kept is read as it stands.
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(f, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  if (j.contains("suma")) {
    if (!j["suma"].is_string()) return false;
    const std::string suma = j["suma"].get<std::string>();
    j.erase("suma");
    if (suma != SumaContenido(j)) return false;
  }
  TResultadoBacktest x;
  x.recomendado = -1;
  try {
    if (j.at("clave").get<std::string>() != clave) return false;
    const auto& est = j.at("estimadores");
    if (!est.is_array() || est.size() != U(kNumEstimadores)) return false;
    const std::string recomendado = j.at("recomendado").get<std::string>();
    for (int e = 0; e < kNumEstimadores; ++e) {
      const nlohmann::ordered_json& o = est[U(e)];
      if (o.at("estimador").get<std::string>() != NombreEstimador(e)) return false;
      TMetricas& m = x.metricas[U(e)];
      m.disponible = o.at("disponible").get<bool>();
      m.error_total_pct = o.at("error_total_pct").get<NReal>();
      m.mae_periodo = o.at("mae_periodo_MWh").get<NReal>();
      m.cobertura = o.at("cobertura_p10_p90").get<NReal>();
      x.z[U(e)] = o.at("errores_normalizados").get<std::vector<NReal>>();
      // A file without the stacked weights predates them: a stale cache, run again.
      x.pesos_apilado.push_back(o.at("peso_apilado").get<NReal>());
      if (recomendado == NombreEstimador(e)) x.recomendado = e;
    }
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  if (x.recomendado < 0) return false;
  if (!j.contains("factor_conjunto") || !j["factor_conjunto"].is_number()) return false;
  // A file without the templates' errors predates them: a stale cache, run again.
  if (!j.contains("plantillas") || !j["plantillas"].is_array()) return false;
  try {
    for (const nlohmann::ordered_json& o : j["plantillas"]) {
      const auto& por = o.at("errores_normalizados");
      if (!por.is_array() || por.size() != U(kNumEstimadores)) return false;
      auto& z = x.z_plantilla[o.at("muestra").get<int>()];
      for (int e = 0; e < kNumEstimadores; ++e) z[U(e)] = por[U(e)].get<std::vector<NReal>>();
    }
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  x.factor_conjunto = j["factor_conjunto"].get<NReal>();
  // The periods were kept later than the figures: a file without them still serves.
  std::vector<TContrastePeriodo> periodos;
  if (j.contains("contraste")) {
    const nlohmann::ordered_json& c = j["contraste"];
    if (!c.is_array()) return false;
    try {
      for (const nlohmann::ordered_json& o : c) {
        const std::optional<TFechaHora> inicio = LeerInstanteISO(o.at("inicio").get<std::string>());
        if (!inicio) return false;
        periodos.push_back({*inicio,
                            o.at("verdad_MWh").get<NReal>(),
                            o.at("estimada_MWh").get<NReal>(),
                            {o.at("p10_MWh").get<NReal>(), o.at("p50_MWh").get<NReal>(),
                             o.at("p90_MWh").get<NReal>()}});
      }
    } catch (const nlohmann::json::exception&) {
      return false;
    }
  }
  r = std::move(x);
  if (contraste != nullptr) *contraste = std::move(periodos);
  return true;
}

TEstimacionEjecucion EstimarEjecucionRestricciones(TEstadoAplicacion& estado,
                                                   const std::string& archivo_series,
                                                   TFechaHora desde, TFechaHora hasta,
                                                   std::ostream& progreso,
                                                   const std::string& archivo_pmc) {
  const std::shared_ptr<TParque_ModeloTeorico>& modelo = estado.ModeloDelCalibrador();
  if (!modelo) throw Excepcion("No hay calibrador: falta el modelo teórico de la central");
  const std::int32_t c = modelo->nid_central;
  TOpcionesComandoBacktest o;
  o.series = archivo_series;
  o.modelo = modelo;
  o.pct_inf = estado.porcentaje_ajuste_inf;
  o.pct_sup = estado.porcentaje_ajuste_sup;
  // The synthetic periods are placed like the farm's real restrictions (their power, wind,
  // duration and set-point), so the choice and the bands are measured where they are used.
  o.backtest.como_reales = true;
  o.salida.clear();
  o.pasos = &estado.potencias_restricciones.pasos;
  TEstimacionEjecucion r;
  const std::string guardado = ArchivoCentral(c, "_ens_backtest.json");
  const std::string clave = ClaveBacktest(archivo_series, ArchivoModeloTeorico(c), o);
  TResultadoBacktest bt;
  r.backtest_guardado = LeerBacktestGuardado(guardado, clave, bt, &r.contraste);
  if (!r.backtest_guardado) {
    progreso << "Backtest de los estimadores (" << o.backtest.K << " periodos sintéticos)\n";
    bt = EjecutarComandoBacktest(o, progreso);
    GuardarBacktest(guardado, clave, bt);
    r.contraste = ContrasteDelBacktest(bt);
  }
  TSeriesDeDatos series(archivo_series);
  const TMuestrasParque m = MuestrasDeSeries(*modelo, series);
  std::vector<NReal> combinado;
  const std::string pmc = archivo_pmc.empty() ? ArchivoModeloCombinado(c) : archivo_pmc;
  if (fs::exists(pmc)) {
    // The run just made computed most of them from the same files.
    const TEstadoAplicacion::TPotenciasRestricciones& previas = estado.potencias_restricciones;
    const bool mismas = !previas.huella.empty() &&
                        previas.huella == HuellaPotenciasRestricciones(archivo_series, pmc) &&
                        previas.sin_consigna.size() == U(m.n());
    combinado = PotenciaDelModeloCombinado(pmc, m, o.backtest,
                                           mismas ? previas.sin_consigna : std::vector<NReal>{},
                                           estado.potencias_restricciones.pasos);
  }
  r.estimacion = EstimarRestricciones(m, std::move(combinado), bt, o.backtest, desde, hasta);
  // The evidence is the estimator's that gives the figures: where the binned curve stands in for
  // the recommended one, its own.
  const int usado = r.estimacion.recomendado;
  r.metricas_recomendado = bt.metricas[U(usado)];
  r.metricas_binada = bt.metricas[U(kEstimadorBinada)];
  if (usado != bt.recomendado) {
    r.contraste =
        r.backtest_guardado ? std::vector<TContrastePeriodo>{} : ContrasteDelBacktest(bt, usado);
  }
  r.factor_smec = estado.FactorSMECDe(c);
  o.salida = PrefijoEstimacion(c);
  EscribirEstimacion(r.estimacion, o, r.factor_smec);
  r.archivo_periodos = o.salida + "_ens_periodos.csv";
  return r;
}

std::string TextoEstimacionEjecucion(const TEstimacionEjecucion& e) {
  return TextoEstimacion(e.estimacion, e.factor_smec) +
         "Estimadores por periodo: " + e.archivo_periodos + "\n";
}

void DescartarEstimacion(const TEstadoAplicacion& estado) {
  if (!estado.ModeloDelCalibrador()) return;
  const std::string prefijo = PrefijoEstimacion(estado.ModeloDelCalibrador()->nid_central);
  for (const char* x : {"_ens_periodos.csv", "_ens_horarias.csv", "_ens.json"}) {
    std::error_code ec;
    if (fs::is_regular_file(prefijo + x, ec)) fs::remove(prefijo + x, ec);
  }
}

std::optional<TEstimacionEjecucion> EstimadoresTrasRestricciones(TEstadoAplicacion& estado,
                                                                 const std::string& archivo_series,
                                                                 std::ostream& salida,
                                                                 std::ostream& progreso,
                                                                 const std::string& archivo_pmc) {
  return EstimadoresTrasRestricciones(estado, archivo_series, PeriodoDeLaVentana(estado.textos),
                                      salida, progreso, archivo_pmc);
}

std::optional<TEstimacionEjecucion> EstimadoresTrasRestricciones(
    TEstadoAplicacion& estado, const std::string& archivo_series, const TPeriodoDias& periodo,
    std::ostream& salida, std::ostream& progreso, const std::string& archivo_pmc) {
  try {
    const TFechaHora desde = periodo.desde.dia;
    const TFechaHora hasta = FinRestricciones(periodo);
    TEstimacionEjecucion e =
        EstimarEjecucionRestricciones(estado, archivo_series, desde, hasta, progreso, archivo_pmc);
    salida << TextoEstimacionEjecucion(e);
    // The consistency rules that bit, where a reader of the run's messages sees them.
    progreso << TextoAvisos(e.estimacion) << std::flush;
    return e;
  } catch (const TCancelado&) {
    // Asked to stop: no estimation, and no line on a stream that raises at every write.
    DescartarEstimacion(estado);
    throw;
  } catch (const std::exception& e) {
    // Whatever stops the estimators (a file system error too) leaves the run a success, and no
    // estimation beside its tables: neither the part of this one already written nor an earlier
    // run's.
    DescartarEstimacion(estado);
    salida << "Estimadores de energía no suministrada no calculados: " << e.what() << "\n";
  }
  return std::nullopt;
}
