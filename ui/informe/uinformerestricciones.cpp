#include "uinformerestricciones.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>

#include "errores.h"
#include "ucurvasaeros.h"
#include "ufiltrosmuestras.h"
#include "uparques_modelocombinado.h"
#include "uparques_modeloempirico.h"
#include "uparques_modeloteorico.h"
#include "useriestemporales.h"

namespace {

constexpr NReal kNaN = std::numeric_limits<NReal>::quiet_NaN();

// The sector (1..N) whose centre is nearest to a direction; the centres are 360 (s - 1) / N.
int SectorDe(NReal direccion, int N) {
  NReal a = std::fmod(direccion, 360.0);
  if (a < 0) a += 360;
  return static_cast<int>(std::lround(a * N / 360.0)) % N + 1;
}

TFiltroMuestra FiltroDe(const TFiltrosMuestras& f, int i) {
  const auto k = static_cast<std::size_t>(i);
  if (f.Filt_Huecos[k]) return TFiltroMuestra::hueco;
  if (f.Filt_Coherencia[k]) return TFiltroMuestra::coherencia;
  if (f.Filt_Disponibilidad[k]) return TFiltroMuestra::disponibilidad;
  if (f.Filt_CGM[k]) return TFiltroMuestra::consigna;
  return TFiltroMuestra::valida;
}

}  // namespace

TCurvaInforme CurvaDelSector(TParque_ModeloCombinado& mc, const std::string& archivo_series,
                             std::optional<NReal> direccion) {
  if (!mc.modelo_empirico) throw Excepcion("El modelo combinado no tiene modelo empírico.");
  TParque_ModeloTeorico& mt = *mc.modelo_teorico;
  const TParque_ModeloEmpirico& me = *mc.modelo_empirico;
  const NReal PAut = mt.potencia_autorizada_mw;
  // 1. the samples and why each one was set aside, as the calibrator's filters decide it.
  TSeriesDeDatos series = LeerSeriesRestricciones(archivo_series);
  const TVectR& Vel = series.Series[0];
  const TVectR& Ang = series.Series[1];
  const TVectR& PE = series.Series[2];
  const int n = Vel.n();
  TFiltrosMuestras filtros;
  filtros.Dimensionar(n);
  std::ostream nada(nullptr);
  if (n > 0) {
    const TSeriesFiltrado s{Vel,
                            Ang,
                            series.Series[2],
                            series.Series[3],
                            series.Series[4],
                            series.Series[5],
                            series.Series[6],
                            series.Series[7]};
    FiltrarMuestras(mt, s, filtros, false, nada);
  }
  // A sample off the chart's scales (a gap's placeholder value) is not drawn.
  const auto dibujable = [&](int i) {
    const NReal v = Vel.elemento(i), p = PE.elemento(i), a = Ang.elemento(i);
    return std::isfinite(v) && std::isfinite(p) && std::isfinite(a) && v >= 0 && v < 60 &&
           p > -PAut && p < 2 * PAut;
  };
  // 2. the sector asked for, or the one with the most valid samples.
  const int N = me.NSectores();
  int sector = 1;
  if (direccion) {
    sector = SectorDe(*direccion, N);
  } else {
    std::vector<int> cuenta(static_cast<std::size_t>(N) + 1, 0);
    for (int i = 1; i <= n; ++i) {
      if (filtros.Valida(i) && dibujable(i)) {
        ++cuenta[static_cast<std::size_t>(SectorDe(Ang.elemento(i), N))];
      }
    }
    sector = static_cast<int>(std::max_element(cuenta.begin() + 1, cuenta.end()) - cuenta.begin());
  }
  TCurvaInforme c;
  c.direccion = me.AnguloSector(sector);
  c.sector_desde = std::fmod(c.direccion - 180.0 / N + 360, 360.0);
  c.sector_hasta = std::fmod(c.direccion + 180.0 / N, 360.0);
  for (int i = 1; i <= n; ++i) {
    if (!dibujable(i) || SectorDe(Ang.elemento(i), N) != sector) continue;
    c.muestra_velocidad.push_back(Vel.elemento(i));
    c.muestra_potencia.push_back(PE.elemento(i));
    c.muestra_filtro.push_back(FiltroDe(filtros, i));
  }
  // 3. the three models at the sector's centre over the empirical model's speed bins, computed
  // as the window's chart of the three curves does.
  const NReal d = c.direccion;
  mt.PrepararDireccion(d, false);
  for (int i = 1; i <= me.Pv3Medio.n(); ++i) {
    const NReal v = VelocidadDePV3(me.Pv3Medio.elemento(i), DensidadEstandar);
    const NReal s = PV3(v, DensidadEstandar);
    bool convergido = false;
    NReal pv3_meteo = 0, libre = 0, peso = 0, con = 0, sin = 0;
    c.velocidades.push_back(v);
    c.teorica.push_back(
        mt.SimularDesdeAnemometro(PAut, s, DensidadEstandar, convergido, pv3_meteo, libre));
    // Where the bins hold too few samples the model does not trust its curve: a gap, not a 0.
    const NReal empirica = me.PotenciaBinada(DensidadEstandar, s, d, peso);
    c.empirica.push_back(peso < 0 ? kNaN : empirica);
    mc.PotenciaMC(1000000, DensidadEstandar, d, v, con, sin);
    c.combinada.push_back(sin);
  }
  return c;
}

TMapaInforme MapaDelParque(TParque_ModeloCombinado& mc, NReal direccion, NReal velocidad,
                           int celdas) {
  TParque_ModeloTeorico& mt = *mc.modelo_teorico;
  TMapaInforme m;
  m.direccion = direccion;
  m.velocidad = velocidad;
  // 1. the simulation the map command runs for a wind measured at the station, keeping the whole
  // grid the field is read from.
  mt.PrepararDireccion(direccion, false, TModoGrilla::Completa);
  bool convergido = false;
  NReal pv3_meteo = 0, libre = 0;
  (void)mt.SimularDesdeAnemometro(mt.potencia_autorizada_mw, PV3(velocidad, DensidadEstandar),
                                  DensidadEstandar, convergido, pv3_meteo, libre);
  // 2. the station and every turbine with 300 m around them, in square cells.
  NReal x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  // A model read from a file keeps no turbine numbers (all 0): there a turbine is its place from 1,
  // as the commands that name a turbine take it.
  const bool numerados =
      std::any_of(mt.molinos.begin(), mt.molinos.end(), [](const auto& t) { return t->nro != 0; });
  std::int32_t posicion = 0;
  for (const auto& t : mt.molinos) {
    ++posicion;
    m.molinos.push_back({numerados ? t->nro : posicion, t->posicion.dx, t->posicion.dy});
    x1 = std::min(x1, t->posicion.dx);
    x2 = std::max(x2, t->posicion.dx);
    y1 = std::min(y1, t->posicion.dy);
    y2 = std::max(y2, t->posicion.dy);
  }
  x1 -= 300;
  y1 -= 300;
  x2 += 300;
  y2 += 300;
  const NReal paso = std::max(x2 - x1, y2 - y1) / std::max(celdas, 1);
  m.x0 = x1;
  m.y0 = y1;
  m.dx = m.dy = paso;
  m.nx = static_cast<std::int32_t>(std::ceil((x2 - x1) / paso));
  m.ny = static_cast<std::int32_t>(std::ceil((y2 - y1) / paso));
  // 3. the speed at each cell's centre; nothing outside the model's grid.
  m.campo.reserve(static_cast<std::size_t>(m.nx) * static_cast<std::size_t>(m.ny));
  for (int j = 0; j < m.ny; ++j) {
    for (int i = 0; i < m.nx; ++i) {
      const NReal pv3 = mt.PV3EnPunto(m.x0 + (i + 0.5) * paso, m.y0 + (j + 0.5) * paso);
      m.campo.push_back(pv3 > 0 ? VelocidadDePV3(pv3, DensidadEstandar) : kNaN);
    }
  }
  return m;
}

TReceptorRestricciones TRegistrosRestricciones::Receptor() {
  TReceptorRestricciones r;
  r.pasada = [this](const TPasadaRestriccion& p) { pasadas.push_back(p); };
  return r;
}

TDatosInforme DatosInformeRestricciones(TParque_ModeloCombinado& mc, const std::string& archivo_pmc,
                                        const std::string& archivo_series, TFechaHora desde,
                                        TFechaHora hasta,
                                        const std::vector<TResumenPeriodo>& resumen,
                                        const TRegistrosRestricciones& registros,
                                        const TOpcionesInforme& opciones) {
  const TParque_ModeloTeorico& mt = *mc.modelo_teorico;
  TDatosInforme d;
  d.parque = mt.nombre;
  d.nid_central = mt.nid_central;
  d.n_molinos = mt.n_molinos();
  d.potencia_autorizada_mw = mt.potencia_autorizada_mw;
  if (!registros.pasadas.empty()) d.factor_smec = registros.pasadas.front().factor_smec;
  d.desde = desde;
  d.hasta = hasta;
  d.fecha_ejecucion =
      25569.0 + static_cast<NReal>(std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count()) /
                    86400.0;
  d.entradas.push_back(EntradaDeArchivo("Modelo combinado", archivo_pmc));
  d.entradas.push_back(EntradaDeArchivo("Series de 10 minutos", archivo_series));
  for (std::size_t k = 0; k < resumen.size(); ++k) {
    const TResumenPeriodo& r = resumen[k];
    TPeriodoInforme p;
    p.inicio = r.inicio;
    p.fin = r.fin;
    p.energia_scada = r.energia_scada;
    p.energia_smec = r.energia_smec;
    p.consigna_mw = kNaN;
    TSerieInforme estimada{"modelo combinado con ajuste de 24 horas", {}};
    if (k < registros.pasadas.size() && !registros.pasadas[k].muestras.empty()) {
      const std::vector<TMuestraRestriccion>& m = registros.pasadas[k].muestras;
      p.muestras_inicio = m.front().instante;
      // The samples of a pass follow each other one period apart.
      p.muestras_dt =
          m.size() > 1 ? (m.back().instante - m.front().instante) / static_cast<NReal>(m.size() - 1)
                       : 1.0 / 144;
      for (const TMuestraRestriccion& x : m) {
        const bool con_consigna = x.consigna > -1;
        // An invalid sample (a gap or an incoherent value) has no modelled power.
        p.potencia_medida.push_back(x.valida ? x.potencia_medida : kNaN);
        p.consigna.push_back(con_consigna ? x.consigna : kNaN);
        estimada.valores.push_back(x.valida ? x.potencia_ajustada : kNaN);
        // The set-point the farm was held to: the samples that followed one within the period,
        // as the run's summary takes it.
        if (x.en_periodo && x.restringida && con_consigna && !(x.consigna >= p.consigna_mw)) {
          p.consigna_mw = x.consigna;
        }
        // The energy of each restricted sample as the run counts it.
        if (x.potencia_no_suministrada > 0) {
          d.energia.push_back({x.instante, x.potencia_no_suministrada / 6});
        }
      }
    }
    p.potencias_estimadas.push_back(std::move(estimada));
    d.periodos.push_back(std::move(p));
  }
  d.curva = CurvaDelSector(mc, archivo_series, opciones.direccion_curva);
  d.mapa = MapaDelParque(mc, opciones.direccion_mapa.value_or(d.curva->direccion),
                         opciones.velocidad_mapa);
  return d;
}

std::optional<TCifraACitar> CifraACitarDeEstimacion(const TDatosInforme& d) {
  if (!d.estimacion) return std::nullopt;
  const TEstimacionInforme& e = *d.estimacion;
  TCifraACitar c;
  c.valor = e.total;
  c.banda = e.banda_total;
  c.fuente = e.recomendado;
  c.diferencia =
      "El total SCADA cuenta, en cada muestra que siguió la consigna, la potencia del modelo "
      "combinado con ajuste de 24 horas menos la medida; la cifra a citar es la del estimador que "
      "el contraste en la propia serie del parque recomienda por acertar más en períodos de "
      "consigna sintéticos, y por eso los dos totales difieren.";
  if (!e.recomendado_contraste.empty()) {
    c.avisos.push_back("El contraste recomienda " +
                       NombreEstimadorLegible(e.recomendado_contraste) +
                       ", que aquí no se puede calcular: la cifra es de " +
                       NombreEstimadorLegible(e.recomendado) + ".");
  }
  const TBandasInforme& banda = e.banda_total;
  if (!std::isfinite(e.total)) {
    c.avisos.push_back(
        "El estimador recomendado no dio total: no hay cifra que citar, solo el total SCADA.");
  } else if (!banda.Completa()) {
    c.avisos.push_back("La banda P10–P90 de la cifra no se pudo calcular.");
  } else if (e.total < banda.p10 || e.total > banda.p90) {
    c.avisos.push_back("La cifra queda fuera de su propia banda P10–P90.");
  }
  for (std::size_t n = 0; n < d.estimadores.size(); ++n) {
    const auto sin_valor =
        std::count_if(d.periodos.begin(), d.periodos.end(), [n](const TPeriodoInforme& p) {
          return n >= p.energia_estimadores.size() || !std::isfinite(p.energia_estimadores[n]);
        });
    if (sin_valor > 0) {
      c.avisos.push_back(NombreEstimadorLegible(d.estimadores[n]) + " no dio energía para " +
                         std::to_string(sin_valor) + " de los " +
                         std::to_string(d.periodos.size()) +
                         " períodos: su total en la tabla queda vacío.");
    }
  }
  for (std::size_t k = 0; k < d.periodos.size(); ++k) {
    const std::optional<TBandasInforme>& b = d.periodos[k].bandas;
    if (b && b->p50 > e.banda_total.p50) {
      c.avisos.push_back("El P50 del total (" + NumeroFijoInforme(e.banda_total.p50, 3) +
                         " MWh) queda por debajo del P50 del período " + std::to_string(k + 1) +
                         " (" + NumeroFijoInforme(b->p50, 3) +
                         " MWh): la banda del total no es la suma de las de los períodos (véase "
                         "la nota bajo la tabla).");
      break;
    }
  }
  // Four periods in five should hold the truth inside P10-P90; far fewer is worth telling.
  if (e.periodos_contraste > 0 && e.cobertura < 0.7) {
    c.avisos.push_back("En el contraste, la banda P10–P90 contuvo el valor real en el " +
                       NumeroFijoInforme(100 * e.cobertura, 1) +
                       " % de los períodos, menos del 80 % esperado.");
  }
  return c;
}
