#include "ucomandos_backtest.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "archivoatomico.h"
#include "carpetas.h"
#include "errores.h"
#include "numtext.h"
#include "ubloquestexto.h"
#include "ucalibrador.h"
#include "ucomandos_restricciones.h"
#include "ucurvasaeros.h"
#include "uestabilidadrango.h"
#include "uinstantes.h"
#include "uparalelo.h"
#include "uparques_modelocombinado.h"
#include "uparques_modeloteorico.h"
#include "uparquesreferencia.h"
#include "useriestemporales.h"

namespace fs = std::filesystem;

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

// A scratch working root for the models the trial builds, removed afterwards; the previous root is
// restored so the farm's own folder is never written. The diagnostics folder is a scratch one too:
// the models built here would otherwise write over the calibrator's own diagnostic tables
// (curva_s.xlt); what they leave there is copied, on the way out, to the diagnostics folder's
// `backtest` subfolder (`backtest/curva_s.xlt`, ...), the back-test's own files.
class TRaizProvisional {
 public:
  explicit TRaizProvisional(std::uint64_t semilla)
      : anterior_(CarpetaRaiz()),
        anterior_basura_(BasuraActual()),
        dir_(fs::temp_directory_path() /
             ("veltra_backtest_" + std::to_string(::getpid()) + "_" + std::to_string(semilla))) {
    fs::create_directories(dir_ / "basura");
    FijarCarpetaRaiz(dir_.generic_string());
    FijarCarpetaBasura((dir_ / "basura").generic_string());
  }
  ~TRaizProvisional() {
    FijarCarpetaRaiz(anterior_);
    FijarCarpetaBasura(anterior_basura_.empty() ? CarpetaBasuraDelEntorno() : anterior_basura_);
    std::error_code e;
    // Diagnostic copies only: failing to keep them never fails the trial.
    const fs::path propia = fs::path(anterior_basura_) / "backtest";
    if (!anterior_basura_.empty()) fs::create_directories(propia, e);
    for (fs::directory_iterator it(dir_ / "basura", e), fin;
         !anterior_basura_.empty() && !e && it != fin; it.increment(e)) {
      if (!it->is_regular_file(e)) continue;
      fs::copy_file(it->path(), propia / it->path().filename(),
                    fs::copy_options::overwrite_existing, e);
      e.clear();
    }
    e.clear();
    fs::remove_all(dir_, e);
  }
  TRaizProvisional(const TRaizProvisional&) = delete;
  TRaizProvisional& operator=(const TRaizProvisional&) = delete;
  [[nodiscard]] const fs::path& Dir() const { return dir_; }

 private:
  // The diagnostics folder in force; a folder that cannot be created (no diagnostics anywhere)
  // is the environment's, and nothing is copied to it.
  static std::string BasuraActual() {
    try {
      return CarpetaBasura();
    } catch (const std::exception&) {
      return "";
    }
  }
  std::string anterior_, anterior_basura_;
  fs::path dir_;
};

// The theoretical model the trial starts from: the farm's own, or one turbine of the rated power.
std::shared_ptr<TParque_ModeloTeorico> ModeloInicial(const TOpcionesComandoBacktest& o) {
  if (o.modelo) return o.modelo;
  if (!o.pmt.empty()) return TParque_ModeloTeorico::CrearDesdeArchivo(o.pmt);
  if (!(o.potencia > 0.5)) {
    throw Excepcion(
        "Sin modelo teórico (--pmt) hace falta la potencia del molino (--potencia), "
        "mayor que 0.5 MW");
  }
  // Only its authorised power and turbine count matter for the sample filter.
  std::vector<std::unique_ptr<TMolino>> molinos;
  molinos.push_back(std::make_unique<TMolino>(1, 1, 1, 1, CurvaReferencia2MW(o.diametro), 1.0,
                                              TPosicion(1000, 0)));
  auto p = TParque_ModeloTeorico::Crear("backtest", std::move(molinos), o.potencia);
  p->nid_central = 1;
  return p;
}

// One more CSV field.
void Campo(std::string& linea, const std::string& x) {
  linea += ',';
  linea += x;
}

std::string Real(NReal x) {
  if (!std::isfinite(x)) return "";
  return RealANotacionArchivo(x);
}

}  // namespace

std::unique_ptr<TParque_ModeloTeorico> ParqueDeUnMolino(const TCurvaBinada& curva, NReal potencia,
                                                        NReal diametro) {
  TDAofNReal v, p;
  for (const auto& [x, y] : curva.Puntos(0)) {
    if (!v.empty() && !(x > v.back())) continue;
    v.push_back(x);
    p.push_back(std::clamp(y, 0.0, potencia));
  }
  if (v.size() < 2) throw Excepcion("La curva medida tiene menos de dos bins");
  std::vector<std::unique_ptr<TMolino>> molinos;
  molinos.push_back(std::make_unique<TMolino>(
      1, 1, 1, 1, std::make_unique<TCurvaAerogen>(1, "curva medida", diametro, v, p), 1.0,
      TPosicion(1000, 0)));
  auto m = TParque_ModeloTeorico::Crear("backtest", std::move(molinos), potencia);
  m->nid_central = 1;
  // A lone turbine beside its station needs no fine wake grid.
  m->grilla_rotada_dx = 20;
  m->grilla_rotada_dy = 10;
  return m;
}

void PotenciaSinConsigna(const std::string& pmc, const TMuestrasParque& m,
                         const std::vector<int>& indices, std::vector<NReal>& p,
                         std::ostream* progreso, TPasosTeoricos* pasos) {
  if (indices.empty()) return;
  // One model per thread: the power computation prepares the model it runs on.
  TPorHilo<TParque_ModeloCombinado> modelos(
      [&] { return TParque_ModeloCombinado::CrearDesdeArchivoMC(pmc); });
  // Without a run's passes, still the ones kept between runs.
  TPasosTeoricos propios;
  if (pasos == nullptr && !CarpetaPasosTeoricos().empty()) pasos = &propios;
  if (pasos != nullptr) pasos->Preparar(*modelos[0].modelo_teorico, m.n());
  std::vector<std::exception_ptr> fallos;
  int decimos = 0;
  TAvisoAvance aviso;
  if (progreso != nullptr) {
    aviso = [&](int hechos, int total) {
      const int d = static_cast<int>(10LL * hechos / std::max(total, 1));
      if (d <= decimos) return;
      decimos = d;
      *progreso << "Modelo combinado: " << 10 * d << " % de " << total << " muestras\n"
                << std::flush;
    };
  }
  ParaCadaIndice(
      static_cast<int>(indices.size()),
      [&](int k, int hilo) {
        const auto i = U(indices[U(k)]);
        NReal con = 0, sin = 0;
        TParque_ModeloCombinado& mc = modelos[hilo];
        PotenciaMCConPasos(mc, *mc.modelo_teorico, pasos, indices[U(k)],
                           {m.cgm[i], m.rho[i], m.dir[i], m.v[i]}, con, sin);
        p[i] = sin;
      },
      fallos, aviso);
  for (const std::exception_ptr& f : fallos) {
    if (f) std::rethrow_exception(f);
  }
  if (pasos != nullptr) pasos->Conservar();
}

namespace {

// Combined-model power of the samples marked in `leer` (NaN elsewhere), the model built from the
// samples `rec` of `series` as the farm's own would be: the theoretical model (the farm's, or one
// turbine with the measured curve of rec's free samples), the empirical model of the series with
// rec's power and set-points, the calibrator and the correction. Each sample's power is that of
// its inputs in `medidas`, the samples as measured: a synthetic period's station read its wind
// beside a farm that was free, so the model must not take that wind for a held-down farm's.
std::vector<NReal> PotenciaCombinada(const TOpcionesComandoBacktest& o,
                                     const TParque_ModeloTeorico& inicial,
                                     const TSeriesDeDatos& series, const TMuestrasParque& rec,
                                     const TMuestrasParque& medidas, const std::vector<char>& leer,
                                     std::ostream& progreso) {
  const TRaizProvisional raiz(o.backtest.semilla);
  std::shared_ptr<TParque_ModeloTeorico> mt;
  const bool del_sorteo = o.pmt.empty() && !o.modelo;
  if (del_sorteo) {
    // The curve of the free samples only: restricted samples stay out of it.
    const std::vector<char> todas(U(rec.n()), 1);
    try {
      mt = ParqueDeUnMolino(TCurvaBinada::Ajustar(rec, todas, 1), o.potencia, o.diametro);
    } catch (const Excepcion& e) {
      throw Excepcion("La serie " + o.series + ": " + e.what() +
                      " (sin --pmt el molino toma la curva de sus muestras libres)");
    }
  } else {
    mt = TParque_ModeloTeorico::CrearCopia(inicial);
  }
  const std::string sas = (raiz.Dir() / "serie.sas").generic_string();
  EscribirSeriesRecortadas(series, rec, sas);
  progreso << "Modelo combinado de la serie\n";
  std::ostringstream nada;
  auto cal = TCalibradorParque::CrearDesdeSeries(mt, o.pct_inf, o.pct_sup, sas, nada, false);
  const std::string clp = (raiz.Dir() / "serie.clp").generic_string();
  cal->GuardarEnArchivo(clp);
  cal.reset();
  auto mc = TParque_ModeloCombinado::CrearDesdeCalibrador(clp, nada);
  const std::string pmc = (raiz.Dir() / "serie.pmc").generic_string();
  mc->GuardarMC(pmc);
  mc.reset();
  std::vector<int> indices;
  for (int i = 0; i < rec.n(); ++i) {
    if (leer[U(i)] && rec.valida[U(i)]) indices.push_back(i);
  }
  std::vector<NReal> p(U(rec.n()), std::numeric_limits<NReal>::quiet_NaN());
  // The longest part of a back-test on a large farm. A turbine made from this draw's own curve
  // serves no later run: its passes are not kept in the folder, where they would push out a
  // farm's.
  TPasosTeoricos solo_en_memoria;
  solo_en_memoria.SoloEnMemoria();
  PotenciaSinConsigna(pmc, medidas, indices, p, &progreso, del_sorteo ? &solo_en_memoria : o.pasos);
  return p;
}

// A farm that gives well above the authorised power it was given is another farm's series, or a
// wrong --potencia: the filter would drop those samples as incoherent, the set-points would be read
// against the wrong power and the figure would be 0 or capped far below the truth. A few such
// samples are a meter's glitches; one in a hundred is not.
void ExigirPotenciaAutorizada(const TOpcionesComandoBacktest& o, const TSeriesDeDatos& series,
                              NReal PAut) {
  if (series.NSeries < 3) return;
  const TVectR& pe = series.Series[2];
  int leidas = 0, altas = 0, primera = 0;
  NReal maxima = 0;
  for (int k = 1; k <= pe.n(); ++k) {
    const NReal x = pe.elemento(k);
    if (!(x > -1000)) continue;
    ++leidas;
    if (x > 1.2 * PAut) {
      if (altas++ == 0) primera = k;
      maxima = std::max(maxima, x);
    }
  }
  if (altas < 6 || altas * 100 < leidas) return;
  throw Excepcion("La serie " + o.series + " da más de 1.2 veces la potencia autorizada (" +
                  RealAGeneral(PAut) + " MW" + (o.pmt.empty() ? ", --potencia" : ", del modelo") +
                  ") en " + IntATexto(altas) + " de sus " + IntATexto(leidas) +
                  " muestras de la columna PE (la primera, la muestra " + IntATexto(primera) +
                  " de " + InstanteISO(series.FechaDeMuestra(primera)) + "; hasta " +
                  RealAGeneral(maxima) + " MW): la potencia autorizada no es la de esta serie");
}

struct TDatosComando {
  std::shared_ptr<TParque_ModeloTeorico> inicial;
  TSeriesDeDatos series;
  TMuestrasParque m;
};

TDatosComando LeerDatos(const TOpcionesComandoBacktest& o, std::ostream& progreso) {
  std::shared_ptr<TParque_ModeloTeorico> inicial = ModeloInicial(o);
  TSeriesDeDatos series(o.series);
  // The estimators count a sample's energy as a sixth of an hour's and their windows in 10-minute
  // samples: any other step would scale every energy.
  if (!(std::fabs(series.PeriodoHoras - 1.0 / 6) < 1e-6)) {
    throw Excepcion("La serie " + o.series + " tiene muestras cada " +
                    RealAGeneral(series.PeriodoHoras * 60) +
                    " minutos: los estimadores leen muestras de 10 minutos");
  }
  ExigirPotenciaAutorizada(o, series, inicial->potencia_autorizada_mw);
  TMuestrasParque m = MuestrasDeSeries(*inicial, series);
  progreso << "Muestras: " << m.n() << ", válidas: "
           << std::count_if(m.valida.begin(), m.valida.end(), [](char c) { return c != 0; })
           << '\n';
  return {std::move(inicial), std::move(series), std::move(m)};
}

// A trial without periods would rank the estimators on nothing and give bands of no width: a
// failure, never a recommendation, told before the combined model is built.
void ExigirPeriodos(const TOpcionesComandoBacktest& o, const TMuestrasParque& m) {
  if (!PeriodosDelBacktest(m, o.backtest).empty()) return;
  std::string donde;
  if (o.desde || o.hasta) {
    donde = " del " + (o.desde ? o.desde->texto : std::string("principio")) + " al " +
            (o.hasta ? o.hasta->texto : std::string("final"));
  }
  throw Excepcion(
      "La serie " + o.series + donde + " no deja sitio para ningún periodo sintético de " +
      RealAGeneral(o.backtest.largo_min / 6.0) + " a " + RealAGeneral(o.backtest.largo_max / 6.0) +
      " horas con " + IntATexto(o.backtest.holgura) +
      " muestras válidas y sin restricción a cada lado");
}

TResultadoBacktest Backtest(const TOpcionesComandoBacktest& o, const TDatosComando& d,
                            std::ostream& progreso) {
  ExigirPeriodos(o, d.m);
  TCombinadoDe combinado;
  if (o.con_combinado) {
    combinado = [&](const TMuestrasParque& rec, const std::vector<TPeriodoSintetico>& periodos) {
      return PotenciaCombinada(o, *d.inicial, d.series, rec, d.m,
                               MuestrasLeidasDelCombinado(rec, periodos, o.backtest), progreso);
    };
  }
  TResultadoBacktest r = EjecutarBacktest(d.m, o.backtest, combinado);
  progreso << "Periodos sintéticos: " << r.periodos.size() << '\n';
  // Periods in which the farm never reached its set-point lose nothing whatever the estimator: no
  // ground for a recommendation either.
  if (std::none_of(r.periodos.begin(), r.periodos.end(),
                   [](const TFilaBacktest& f) { return f.siguiendo > 0; })) {
    throw Excepcion("La serie " + o.series + " no llegó a la consigna en ninguno de sus " +
                    IntATexto(static_cast<int>(r.periodos.size())) +
                    " periodos sintéticos: no hay con qué comparar los estimadores");
  }
  return r;
}

// The samples from the start of `desde` to the end of `hasta` as the back-test's window.
TOpcionesComandoBacktest ConVentana(TOpcionesComandoBacktest o, const TMuestrasParque& m) {
  if (!o.desde && !o.hasta) return o;
  // The first sample at or after an instant; a hair of tolerance for instants that land on a
  // sample but come out of the division a rounding error short.
  const auto muestra = [&](TFechaHora t) {
    const double k = std::ceil((t - m.t0) / m.dt - 1e-6);
    return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(m.n())));
  };
  if (o.desde) o.backtest.ventana_desde = muestra(o.desde->dia);
  if (o.hasta) o.backtest.ventana_hasta = muestra(o.hasta->dia + 1);
  const int hasta = o.backtest.ventana_hasta < 0 ? m.n() : o.backtest.ventana_hasta;
  if (hasta <= o.backtest.ventana_desde) {
    throw Excepcion("La serie " + o.series + " no tiene muestras del " +
                    (o.desde ? o.desde->texto : "principio") + " al " +
                    (o.hasta ? o.hasta->texto : "final"));
  }
  return o;
}

}  // namespace

TMuestrasParque MuestrasDelBacktest(const TOpcionesComandoBacktest& o, std::ostream& progreso) {
  return LeerDatos(o, progreso).m;
}

TResultadoBacktest EjecutarComandoBacktest(const TOpcionesComandoBacktest& o,
                                           std::ostream& progreso) {
  const TDatosComando d = LeerDatos(o, progreso);
  return Backtest(ConVentana(o, d.m), d, progreso);
}

TEstimacionRestricciones EjecutarComandoEstimar(const TOpcionesComandoBacktest& o,
                                                TResultadoBacktest& backtest,
                                                std::ostream& progreso) {
  const TDatosComando d = LeerDatos(o, progreso);
  backtest = Backtest(o, d, progreso);
  std::vector<NReal> combinado;
  if (o.con_combinado) {
    combinado = PotenciaCombinada(o, *d.inicial, d.series, d.m, d.m,
                                  MuestrasLeidasEnRestricciones(d.m, o.backtest), progreso);
  }
  return EstimarRestricciones(d.m, std::move(combinado), backtest, o.backtest);
}

std::string TablaBacktest(const TResultadoBacktest& r) {
  std::ostringstream t;
  const auto col = [&](const std::string& s, std::size_t ancho) {
    t << s << std::string(ancho > s.size() ? ancho - s.size() : 1, ' ');
  };
  col("estimador", 22);
  for (const char* h : {"error_total_%", "MAE_periodo", "MAE_hora", "cero_MWh", "P10-P90"}) {
    col(h, 14);
  }
  t << '\n';
  for (int e = 0; e < kNumEstimadores; ++e) {
    const TMetricas& x = r.metricas[U(e)];
    if (!x.disponible) continue;
    col(NombreEstimador(e) + (e == r.recomendado ? " *" : ""), 22);
    col(RealAFijo(x.error_total_pct, 0, 2), 14);
    col(RealAFijo(x.mae_periodo, 0, 4), 14);
    col(RealAFijo(x.mae_hora, 0, 4), 14);
    col(RealAFijo(x.reclamada_cero, 0, 4), 14);
    col(RealAFijo(100 * x.cobertura, 0, 1) + " %", 14);
    t << '\n';
  }
  t << "* recomendado\n";
  return t.str();
}

std::string TextoEstabilidadRango(const TResultadoBacktest& r, int pliegues) {
  const TEstabilidadRango x = EstabilidadDelRango(r, pliegues);
  if (!std::isfinite(x.spearman)) return "";
  const auto rec = U(r.recomendado);
  return "Estabilidad del orden entre pliegues (Spearman medio): " + RealAFijo(x.spearman, 0, 3) +
         "; el recomendado queda entre el puesto " + IntATexto(x.mejor[rec]) + " y el " +
         IntATexto(x.peor[rec]) + "\n";
}

std::string EscribirBacktest(const TResultadoBacktest& r, const TOpcionesComandoBacktest& o) {
  if (o.salida.empty()) return {};
  using nlohmann::ordered_json;
  const TEstabilidadRango estabilidad = EstabilidadDelRango(r, o.backtest.pliegues);
  // 1. figures per estimator.
  std::string csv =
      "estimador,recomendado,energia_MWh,verdad_MWh,error_total_pct,mae_periodo_MWh,"
      "mae_hora_MWh,reclamada_verdad_cero_MWh,cobertura_p10_p90,periodos_con_banda\n";
  ordered_json je = ordered_json::array();
  for (int e = 0; e < kNumEstimadores; ++e) {
    const TMetricas& x = r.metricas[U(e)];
    if (!x.disponible) continue;
    const std::string nombre = NombreEstimador(e);
    csv += nombre + "," + (e == r.recomendado ? "1" : "0") + "," + Real(x.energia) + "," +
           Real(x.verdad) + "," + Real(x.error_total_pct) + "," + Real(x.mae_periodo) + "," +
           Real(x.mae_hora) + "," + Real(x.reclamada_cero) + "," + Real(x.cobertura) + "," +
           IntATexto(x.periodos_banda) + "\n";
    je.push_back({{"estimador", nombre},
                  {"recomendado", e == r.recomendado},
                  {"energia_MWh", x.energia},
                  {"verdad_MWh", x.verdad},
                  {"error_total_pct", x.error_total_pct},
                  {"mae_periodo_MWh", x.mae_periodo},
                  {"mae_hora_MWh", x.mae_hora},
                  {"reclamada_verdad_cero_MWh", x.reclamada_cero},
                  {"cobertura_p10_p90", x.cobertura},
                  {"periodos_con_banda", x.periodos_banda},
                  {"puesto_mejor_pliegue", estabilidad.mejor[U(e)]},
                  {"puesto_peor_pliegue", estabilidad.peor[U(e)]}});
  }
  GrabarArchivoAtomico(o.salida + "_backtest.csv", csv);
  // 2. one row per synthetic period.
  std::string cp = "inicio,fin,consigna_MW,muestras_siguiendo,verdad_MWh";
  for (int e = 0; e < kNumEstimadores; ++e) {
    if (r.metricas[U(e)].disponible) Campo(cp, NombreEstimador(e) + "_MWh");
  }
  cp += ",recomendado_P10_MWh,recomendado_P50_MWh,recomendado_P90_MWh\n";
  ordered_json jp = ordered_json::array();
  const auto rec = U(r.recomendado);
  for (const TFilaBacktest& f : r.periodos) {
    const std::string inicio = InstanteISO(r.t0 + f.p.t.a * r.dt);
    const std::string fin = InstanteISO(r.t0 + f.p.t.b * r.dt);
    ordered_json fila = {{"inicio", inicio},
                         {"fin", fin},
                         {"consigna_MW", f.p.consigna},
                         {"muestras_siguiendo", f.siguiendo},
                         {"verdad_MWh", f.verdad}};
    cp += inicio + "," + fin + "," + Real(f.p.consigna) + "," + IntATexto(f.siguiendo) + "," +
          Real(f.verdad);
    ordered_json en = ordered_json::object();
    for (int e = 0; e < kNumEstimadores; ++e) {
      if (!r.metricas[U(e)].disponible) continue;
      Campo(cp, Real(f.energia[U(e)]));
      en[NombreEstimador(e)] = f.energia[U(e)];
    }
    for (const NReal x : {f.banda[rec].p10, f.banda[rec].p50, f.banda[rec].p90}) Campo(cp, Real(x));
    cp += '\n';
    fila["energia_MWh"] = en;
    fila["recomendado"] = {{"P10_MWh", f.banda[rec].p10},
                           {"P50_MWh", f.banda[rec].p50},
                           {"P90_MWh", f.banda[rec].p90}};
    jp.push_back(fila);
  }
  GrabarArchivoAtomico(o.salida + "_backtest_periodos.csv", cp);
  ordered_json j = {{"series", o.series},
                    {"opciones",
                     {{"K", o.backtest.K},
                      {"semilla", o.backtest.semilla},
                      {"largo_min_muestras", o.backtest.largo_min},
                      {"largo_max_muestras", o.backtest.largo_max},
                      {"consigna_min_pu", o.backtest.consigna_min},
                      {"consigna_max_pu", o.backtest.consigna_max},
                      {"n_correccion", o.backtest.correccion.n}}},
                    {"recomendado", NombreEstimador(r.recomendado)},
                    {"estabilidad_orden_spearman", std::isfinite(estabilidad.spearman)
                                                       ? ordered_json(estabilidad.spearman)
                                                       : ordered_json(nullptr)},
                    {"estimadores", je},
                    {"periodos", jp}};
  if (o.desde) j["opciones"]["desde"] = o.desde->texto;
  if (o.hasta) j["opciones"]["hasta"] = o.hasta->texto;
  std::string texto = j.dump(2) + "\n";
  GrabarArchivoAtomico(o.salida + "_backtest.json", texto);
  return texto;
}

namespace {

// The names of the flags set in `avisos`, as a JSON array.
nlohmann::ordered_json AvisosJson(int avisos) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const int x :
       {kAvisoCeroConMargen, kAvisoBandaAmpliada, kAvisoFamiliasDiscrepan, kAvisoLejosDelCalculo,
        kAvisoSinDatos, kAvisoContrasteEscaso, kAvisoParadoEnConsigna}) {
    if ((avisos & x) != 0) a.push_back(NombreAviso(x));
  }
  return a;
}

// Header and rows of an estimation table (periods or hours).
std::string TablaEstimacion(const TEstimacionRestricciones& r,
                            const std::vector<TFilaEstimacion>& filas, NReal factor_smec,
                            nlohmann::ordered_json& j) {
  std::string t = "inicio,fin,muestras_siguiendo";
  for (int e = 0; e < kNumEstimadores; ++e) {
    if (!r.disponible[U(e)]) continue;
    Campo(t, NombreEstimador(e) + "_SCADA_MWh");
    Campo(t, NombreEstimador(e) + "_SMEC_MWh");
  }
  t += ",recomendado,P10_SCADA_MWh,P50_SCADA_MWh,P90_SCADA_MWh,P10_SMEC_MWh,P50_SMEC_MWh,"
       "P90_SMEC_MWh,cifra_a_citar_SCADA_MWh,retenida_SCADA_MWh,avisos\n";
  const std::string recomendado = NombreEstimador(r.recomendado);
  j = nlohmann::ordered_json::array();
  for (const TFilaEstimacion& f : filas) {
    nlohmann::ordered_json fila = {{"inicio", InstanteISO(f.inicio)},
                                   {"fin", InstanteISO(f.fin)},
                                   {"muestras_siguiendo", f.siguiendo}};
    t += InstanteISO(f.inicio);
    Campo(t, InstanteISO(f.fin));
    Campo(t, IntATexto(f.siguiendo));
    nlohmann::ordered_json en = nlohmann::ordered_json::object();
    for (int e = 0; e < kNumEstimadores; ++e) {
      if (!r.disponible[U(e)]) continue;
      const NReal x = f.energia[U(e)];
      Campo(t, Real(x));
      Campo(t, Real(factor_smec * x));
      en[NombreEstimador(e)] = {{"SCADA_MWh", x}, {"SMEC_MWh", factor_smec * x}};
    }
    Campo(t, recomendado);
    for (const NReal x : {f.banda.p10, f.banda.p50, f.banda.p90}) Campo(t, Real(x));
    for (const NReal x : {f.banda.p10, f.banda.p50, f.banda.p90}) Campo(t, Real(factor_smec * x));
    Campo(t, Real(f.energia[U(r.recomendado)]));
    Campo(t, Real(f.retenida));
    Campo(t, NombresAvisos(f.avisos));
    t += '\n';
    fila["energia"] = en;
    fila["recomendado"] = {{"estimador", recomendado},
                           {"SCADA_MWh", f.energia[U(r.recomendado)]},
                           {"P10_SCADA_MWh", f.banda.p10},
                           {"P50_SCADA_MWh", f.banda.p50},
                           {"P90_SCADA_MWh", f.banda.p90},
                           {"P10_SMEC_MWh", factor_smec * f.banda.p10},
                           {"P50_SMEC_MWh", factor_smec * f.banda.p50},
                           {"P90_SMEC_MWh", factor_smec * f.banda.p90}};
    fila["retenida_SCADA_MWh"] = f.retenida;
    fila["avisos"] = AvisosJson(f.avisos);
    if (f.sin_datos > 0) fila["muestras_sin_datos"] = f.sin_datos;
    if (f.paradas > 0) fila["muestras_paradas"] = f.paradas;
    j.push_back(fila);
  }
  return t;
}

}  // namespace

std::string TextoEstimacion(const TEstimacionRestricciones& r, NReal factor_smec) {
  const auto rec = U(r.recomendado);
  std::ostringstream t;
  t << "Estimador recomendado: " << NombreEstimador(r.recomendado) << '\n';
  // Only a stand-in for a choice that cannot run here: a choice the consistency rules set aside
  // could run, and the figure's own line says why it was left.
  if (r.recomendado_previo != r.recomendado_backtest) {
    t << "(el contraste recomienda " << NombreEstimador(r.recomendado_backtest)
      << ", que aquí no se puede calcular)\n";
  }
  t << "Energía no suministrada SCADA [MWh]: " << RealAFijo(r.total[rec], 0, 3) << " (P10 "
    << RealAFijo(r.banda_total.p10, 0, 3) << ", P50 " << RealAFijo(r.banda_total.p50, 0, 3)
    << ", P90 " << RealAFijo(r.banda_total.p90, 0, 3) << ")\n"
    << "Energía no suministrada SMEC [MWh]: " << RealAFijo(factor_smec * r.total[rec], 0, 3)
    << " (P10 " << RealAFijo(factor_smec * r.banda_total.p10, 0, 3) << ", P50 "
    << RealAFijo(factor_smec * r.banda_total.p50, 0, 3) << ", P90 "
    << RealAFijo(factor_smec * r.banda_total.p90, 0, 3) << ")\n";
  t << TextoCifraACitar(r, factor_smec);
  return t.str();
}

std::string TextoCifraACitar(const TEstimacionRestricciones& r, NReal factor_smec) {
  const auto rec = U(r.recomendado);
  std::ostringstream t;
  t << "Cifra a citar: " << RealAFijo(r.total[rec], 0, 3) << " MWh SCADA (P10 "
    << RealAFijo(r.banda_total.p10, 0, 3) << ", P90 " << RealAFijo(r.banda_total.p90, 0, 3) << "), "
    << RealAFijo(factor_smec * r.total[rec], 0, 3) << " MWh SMEC (P10 "
    << RealAFijo(factor_smec * r.banda_total.p10, 0, 3) << ", P90 "
    << RealAFijo(factor_smec * r.banda_total.p90, 0, 3) << "), estimador "
    << NombreEstimador(r.recomendado);
  if (r.respaldo) {
    t << " (respaldo robusto: " << NombreEstimador(r.recomendado_previo)
      << " incumple las reglas de consistencia)";
  }
  t << '\n';
  t << "Las demás cifras:";
  if (std::isfinite(r.total_calculo)) {
    t << " el total del cálculo de restricciones (ajuste_24h, " << RealAFijo(r.total_calculo, 0, 3)
      << " MWh) es el cálculo reglamentario, no una estimación de lo perdido;";
  }
  t << " los demás estimadores (de " << RealAFijo(r.total_minimo, 0, 3) << " a "
    << RealAFijo(r.total_maximo, 0, 3) << " MWh) son comparaciones, no cifras a citar\n";
  if (r.avisos != 0) t << "Avisos: " << NombresAvisos(r.avisos) << '\n';
  return t.str();
}

std::string TextoAvisos(const TEstimacionRestricciones& r) {
  std::string t;
  for (const std::string& x : r.textos_avisos) t += "Aviso: " + x + "\n";
  return t;
}

nlohmann::ordered_json CifraACitarJson(const TEstimacionRestricciones& r, NReal factor_smec) {
  const auto rec = U(r.recomendado);
  nlohmann::ordered_json avisos = AvisosJson(r.avisos);
  nlohmann::ordered_json j = {{"estimador", NombreEstimador(r.recomendado)},
                              {"SCADA_MWh", r.total[rec]},
                              {"P10_SCADA_MWh", r.banda_total.p10},
                              {"P50_SCADA_MWh", r.banda_total.p50},
                              {"P90_SCADA_MWh", r.banda_total.p90},
                              {"SMEC_MWh", factor_smec * r.total[rec]},
                              {"P10_SMEC_MWh", factor_smec * r.banda_total.p10},
                              {"P50_SMEC_MWh", factor_smec * r.banda_total.p50},
                              {"P90_SMEC_MWh", factor_smec * r.banda_total.p90},
                              {"estimador_del_contraste", NombreEstimador(r.recomendado_previo)},
                              {"respaldo", r.respaldo},
                              {"retenida_SCADA_MWh", r.retenida_total},
                              {"avisos", avisos},
                              {"textos_avisos", r.textos_avisos}};
  nlohmann::ordered_json otras = {{"estimadores_min_SCADA_MWh", r.total_minimo},
                                  {"estimadores_max_SCADA_MWh", r.total_maximo},
                                  {"nota",
                                   "el total del cálculo de restricciones (ajuste_24h) es el "
                                   "cálculo reglamentario, no una estimación "
                                   "de lo perdido; los demás estimadores son comparaciones"}};
  if (std::isfinite(r.total_calculo)) {
    otras["calculo_restricciones_SCADA_MWh"] = r.total_calculo;
  }
  j["otras_cifras"] = otras;
  return j;
}

void EscribirEstimacion(const TEstimacionRestricciones& r, const TOpcionesComandoBacktest& o,
                        NReal factor_smec) {
  if (o.salida.empty()) return;
  nlohmann::ordered_json jp, jh;
  GrabarArchivoAtomico(o.salida + "_ens_periodos.csv",
                       TablaEstimacion(r, r.periodos, factor_smec, jp));
  GrabarArchivoAtomico(o.salida + "_ens_horarias.csv",
                       TablaEstimacion(r, r.horas, factor_smec, jh));
  nlohmann::ordered_json totales = nlohmann::ordered_json::object();
  for (int e = 0; e < kNumEstimadores; ++e) {
    if (r.disponible[U(e)]) totales[NombreEstimador(e)] = r.total[U(e)];
  }
  nlohmann::ordered_json j = {
      {"series", o.series},
      {"factor_smec_scada", factor_smec},
      {"recomendado", NombreEstimador(r.recomendado)},
      {"total_SCADA_MWh", totales},
      {"banda_total_SCADA_MWh",
       {{"P10", r.banda_total.p10}, {"P50", r.banda_total.p50}, {"P90", r.banda_total.p90}}}};
  j["cifra_a_citar"] = CifraACitarJson(r, factor_smec);
  j["periodos"] = jp;
  j["horas"] = jh;
  GrabarArchivoAtomico(o.salida + "_ens.json", j.dump(2) + "\n");
}
