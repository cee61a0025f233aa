#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archivoatomico.h"
#include "errores.h"
#include "fechas.h"
#include "matreal.h"
#include "numtext.h"
#include "ubloquestexto.h"
#include "ucalcrestriccionesoperativas.h"
#include "ucurvasaeros.h"
#include "ufiltrosmuestras.h"
#include "umatriceserrores.h"
#include "uparalelo.h"
#include "uparques_modelocombinado.h"
#include "usalidatexto.h"
#include "useriestemporales.h"

namespace {

constexpr NReal kSinValor = -111111;

// The measured power against the modelled power without set-point over the last 144 samples that
// were valid and unrestricted.
class TVentanaAjuste {
 public:
  // Ratio of the sums over every slot, in slot order; 1 while the window is empty or its modelled
  // sum is negligible.
  [[nodiscard]] NReal Ajuste() const {
    if (j_ < 1) return 1;
    NReal sm = 0, sd = 0;
    for (int k = 1; k <= kMuestrasVentana; ++k) sd += modelada_.elemento(k);
    if (!(sd > 1e-4)) return 1;
    for (int k = 1; k <= kMuestrasVentana; ++k) sm += medida_.elemento(k);
    return sm / sd;
  }
  void Agregar(NReal medida, NReal modelada) {
    j_ = j_ % kMuestrasVentana + 1;
    medida_.poner(j_, medida);
    modelada_.poner(j_, modelada);
  }

 private:
  TVectR medida_{kMuestrasVentana};
  TVectR modelada_{kMuestrasVentana};
  int j_ = 0;
};

std::string FechaMinutos(TFechaHora t) { return FormatearFechaHora("dd-mm-yyyy hh:mm", t); }

}  // namespace

TSeriesRestricciones PrepararSeriesRestricciones(const TParque_ModeloCombinado& mc,
                                                 const std::string& archivo_series) {
  return PrepararSeriesRestricciones(mc, LeerSeriesRestricciones(archivo_series));
}

TSeriesRestricciones PrepararSeriesRestricciones(const TParque_ModeloCombinado& mc,
                                                 TSeriesDeDatos leidas) {
  TSeriesRestricciones r{std::move(leidas), {}, {}, {}, {}};
  TSeriesDeDatos& series = r.series;
  const int n = series.Series[0].n();
  r.filtros.Dimensionar(n);
  if (n > 0) {
    const TSeriesFiltrado f{series.Series[0], series.Series[1], series.Series[2], series.Series[3],
                            series.Series[4], series.Series[5], series.Series[6], series.Series[7]};
    std::ostringstream informe;
    FiltrarMuestras(*mc.modelo_teorico, f, r.filtros, false, informe);
    r.informe_filtros = std::move(informe).str();
  }
  r.potencias.resize(static_cast<std::size_t>(n) + 1);
  return r;
}

namespace {

// A gap or an incoherent sample: the combined model does not run over it.
bool Invalida(const TFiltrosMuestras& f, int i) {
  return f.Filt_Huecos[static_cast<std::size_t>(i)] ||
         f.Filt_Coherencia[static_cast<std::size_t>(i)];
}
// Under a set-point: the adjustment window leaves it out.
bool Restringida(const TFiltrosMuestras& f, int i) {
  return f.Filt_CGM[static_cast<std::size_t>(i)];
}

// The samples a pass over the window reads: from the first of the up to 144 unrestricted valid
// samples before it that warm its adjustment up (kini) to its last (k2); k1 is its first. The
// window comes back clamped to the series.
struct TMuestrasPasada {
  int kini = 1, k1 = 1, k2 = 0;
};
TMuestrasPasada MuestrasDePasada(const TSeriesRestricciones& s, TFechaHora& inicio_ventana,
                                 TFechaHora& fin_ventana) {
  const TSeriesDeDatos& series = s.series;
  const int n = series.Series[0].n();
  const TFechaHora t0 = series.FechaInicio;
  const NReal dt = series.PeriodoDias;
  if (inicio_ventana < t0) inicio_ventana = t0;
  if (fin_ventana > t0 + (n - 1) * dt) fin_ventana = t0 + (n - 1) * dt;
  TMuestrasPasada m;
  m.k1 = IndiceDeMuestra(inicio_ventana, t0, dt, n);
  m.k2 = std::min(IndiceDeMuestra(fin_ventana, t0, dt, n), n);
  int i = m.k1 - 1;
  for (int c = 0; i >= 1 && c < kMuestrasVentana; --i) {
    if (!Invalida(s.filtros, i) && !Restringida(s.filtros, i)) ++c;
  }
  m.kini = i + 1;
  return m;
}

// The combined power of the valid samples of the ranges desde..hasta not computed yet, in sample
// order, on every thread, each with its own copy of the theoretical model; `avance`, when set,
// hears the instant reached.
void CalcularPotencias(const TParque_ModeloCombinado& mc, TSeriesRestricciones& s,
                       const std::vector<std::pair<int, int>>& rangos,
                       const std::function<void(TFechaHora)>& avance) {
  const TSeriesDeDatos& series = s.series;
  std::vector<char> elegida(s.potencias.size(), 0);
  for (const auto& [desde, hasta] : rangos) {
    for (int i = std::max(desde, 1); i <= hasta; ++i) elegida[static_cast<std::size_t>(i)] = 1;
  }
  std::vector<int> pendientes;
  for (std::size_t u = 1; u < elegida.size(); ++u) {
    if (elegida[u] && !Invalida(s.filtros, static_cast<int>(u)) && !s.potencias[u].calculada) {
      pendientes.push_back(static_cast<int>(u));
    }
  }
  if (!pendientes.empty()) {
    s.pasos.Preparar(*mc.modelo_teorico, static_cast<int>(s.potencias.size()) - 1);
  }
  TPorHilo<TParque_ModeloTeorico> modelos(
      [&mc] { return TParque_ModeloTeorico::CrearCopia(*mc.modelo_teorico); });
  std::vector<std::exception_ptr> errores;
  ParaCadaIndice(
      static_cast<int>(pendientes.size()),
      [&](int j, int hilo) {
        const int i = pendientes[static_cast<std::size_t>(j)];
        TSeriesRestricciones::TPotencias& p = s.potencias[static_cast<std::size_t>(i)];
        const NReal rho = DensidadAire(series.Series[3].elemento(i), series.Series[4].elemento(i),
                                       series.Series[5].elemento(i));
        PotenciaMCConPasos(mc, modelos[hilo], &s.pasos, i - 1,
                           {series.Series[6].elemento(i), rho, series.Series[1].elemento(i),
                            series.Series[0].elemento(i)},
                           p.con_consigna, p.sin_consigna);
      },
      errores,
      avance ? TAvisoAvance([&](int hechos, int) {
        // The items go in sample order, so the last one done is the instant reached.
        if (hechos > 0) {
          avance(series.FechaInicio +
                 (pendientes[static_cast<std::size_t>(hechos - 1)] - 1) * series.PeriodoDias);
        }
      })
             : TAvisoAvance());
  for (std::size_t j = 0; j < pendientes.size(); ++j) {
    TSeriesRestricciones::TPotencias& p = s.potencias[static_cast<std::size_t>(pendientes[j])];
    p.calculada = true;
    p.error = errores[j];
  }
  s.pasos.Conservar();
}

}  // namespace

void CalcularPotenciasDeLasPasadas(const TParque_ModeloCombinado& mc, TSeriesRestricciones& s,
                                   const std::vector<std::pair<TFechaHora, TFechaHora>>& ventanas,
                                   const std::function<void(TFechaHora)>& avance) {
  if (s.series.NSeries < 1 || s.series.Series[0].n() < 1) return;
  std::vector<std::pair<int, int>> rangos;
  for (auto [inicio_ventana, fin_ventana] : ventanas) {
    const TMuestrasPasada m = MuestrasDePasada(s, inicio_ventana, fin_ventana);
    rangos.emplace_back(m.kini, m.k2);
  }
  CalcularPotencias(mc, s, rangos, avance);
}

NReal ProcesarPeriodoMC(TParque_ModeloCombinado& mc, const std::string& archivo_series,
                        const std::string& carpeta, bool con_matrices,
                        std::vector<TEntradaEnergia>& lista_ens, NReal factor_smec,
                        TFechaHora inicio, TFechaHora fin, TFechaHora inicio_ventana,
                        TFechaHora fin_ventana, std::ostream& salida,
                        const TReceptorRestricciones* receptor) {
  TSeriesRestricciones s = PrepararSeriesRestricciones(mc, archivo_series);
  return ProcesarPeriodoMC(mc, s, carpeta, con_matrices, lista_ens, factor_smec, inicio, fin,
                           inicio_ventana, fin_ventana, salida, receptor);
}

NReal ProcesarPeriodoMC(TParque_ModeloCombinado& mc, TSeriesRestricciones& s,
                        const std::string& carpeta, bool con_matrices,
                        std::vector<TEntradaEnergia>& lista_ens, NReal factor_smec,
                        TFechaHora inicio, TFechaHora fin, TFechaHora inicio_ventana,
                        TFechaHora fin_ventana, std::ostream& salida,
                        const TReceptorRestricciones* receptor) {
  TParque_ModeloTeorico& mt = *mc.modelo_teorico;
  const NReal PAut = mt.potencia_autorizada_mw;
  // 1. the combined model's error matrices, only when asked for.
  std::unique_ptr<TMatricesConErroresModelos> matrices;
  if (con_matrices) {
    matrices = TMatricesConErroresModelos::Crear(mc.modelo_empirico->NSectores(),
                                                 mc.modelo_empirico->NBins(), PAut, 7, 20, 360, 25);
  }
  // 2. the series by position, and the range of samples this pass reads and reports.
  const TSeriesDeDatos& series = s.series;
  const TVectR& Vel = series.Series[0];
  const TVectR& Ang = series.Series[1];
  const TVectR& PE = series.Series[2];
  const TVectR& CGM = series.Series[6];
  const TFechaHora t0 = series.FechaInicio;
  const NReal dt = series.PeriodoDias;
  const TMuestrasPasada muestras = MuestrasDePasada(s, inicio_ventana, fin_ventana);
  const int k1 = muestras.k1;
  const int k2 = muestras.k2;
  // 3. filtered when the series were prepared; the report is the pass's all the same.
  const TFiltrosMuestras& filtros = s.filtros;
  salida << s.informe_filtros;
  const auto invalida = [&filtros](int i) { return Invalida(filtros, i); };
  const auto restringida = [&filtros](int i) { return Restringida(filtros, i); };
  // 4. one table per pass, named by the ends of its window.
  const std::string nombre = carpeta + "/ResultadosMC_" + FechaCompacta(inicio_ventana) +
                             FechaCompacta(fin_ventana) + ".xlt";
  std::string tabla;
  AgregarLineaTabla(tabla, {"dt", "Vel[m/s]", "Dir[gr]", "P_MW_Dato[MW]", "CGM_Dato[MW]",
                            "P_MW_MC_conAjCP", "pRed_conAjCP[MW]"});
  // 5. the window is full when the table starts.
  const int kini = muestras.kini;
  int i = kini;
  // Every sample's combined power is independent of the others: all of them first, on every
  // thread; the adjustment window is the sequential pass that follows.
  CalcularPotencias(mc, s, {{kini, k2}},
                    receptor != nullptr ? receptor->avance : std::function<void(TFechaHora)>());
  TPasadaRestriccion pasada;
  const bool con_receptor = receptor != nullptr && receptor->pasada;
  // 6. sample by sample, the power without set-point scaled by the farm's recent ratio of measured
  // to modelled power, against what it delivered while held below its authorised power.
  TVentanaAjuste ventana;
  NReal ajuste = 1;
  NReal suma = 0;
  const NReal umbral = PAut - 0.5;
  const NReal banda = 0.03 * PAut;
  for (i = kini; i <= k2; ++i) {
    // 6.1 the sample's instant and its measured values.
    const TFechaHora t = t0 + (i - 1) * dt;
    const NReal v = Vel.elemento(i), dir = Ang.elemento(i), P = PE.elemento(i),
                cgm = CGM.elemento(i);
    NReal p_con = kSinValor, p_sin = kSinValor;
    // 6.2 an invalid sample leaves the adjustment and the window as they are.
    if (!invalida(i)) {
      // 6.3 the combined powers computed beforehand; free samples feed the adjustment window.
      const TSeriesRestricciones::TPotencias& potencias = s.potencias[static_cast<std::size_t>(i)];
      if (potencias.error) std::rethrow_exception(potencias.error);
      p_con = potencias.con_consigna;
      p_sin = potencias.sin_consigna;
      ajuste = ventana.Ajuste();
      if (!restringida(i)) {
        ventana.Agregar(P, p_sin);
        if (matrices && i >= k1) matrices->Acumular(t, dir, v, p_con - P);
      }
    }
    if (i < k1) continue;
    // 6.4.1 the adjusted power without set-point, capped at the authorised power.
    NReal p_aj = ajuste * p_sin;
    if (!(p_aj < PAut)) p_aj = PAut;
    // 6.4.2 only while the farm follows a set-point below its authorised power.
    NReal p_red = 0;
    if (inicio <= t && t <= fin && cgm > -1 && cgm < umbral && cgm - banda < P && P < cgm + banda) {
      const float r = static_cast<float>(p_aj - P);
      if (r > 0) p_red = static_cast<NReal>(r);
    }
    // 6.4.3 a lost power counts a sixth of an hour's energy.
    if (p_red > 0) {
      lista_ens.push_back({t, p_red / 6});
      suma += p_red / 6;
    }
    if (con_receptor) {
      pasada.muestras.push_back({t, v, dir, P, cgm, p_con, p_sin, ajuste, p_aj, p_red, !invalida(i),
                                 restringida(i), inicio <= t && t <= fin});
    }
    // 6.4.4-5
    const std::string instante = FechaHoraATexto(t);
    salida << instante << "\n";
    AgregarLineaTabla(tabla, {instante, RealANotacionArchivo(v), RealANotacionArchivo(dir),
                              RealANotacionArchivo(P), RealANotacionArchivo(cgm),
                              RealANotacionArchivo(p_aj), RealANotacionArchivo(p_red)});
  }
  // 7. the period's lost energy closes the table; the table is written and handed to the receiver.
  tabla += "\r\n";
  AgregarLineaTabla(tabla, {"Fecha inicio", "Fecha fin", " Energía no suministrada SCADA [MWh]",
                            " Factor SMEC/SCADA [p.u] ", " Energía no suministrada SMEC [MWh]"});
  AgregarLineaTabla(
      tabla, {FechaMinutos(inicio), FechaMinutos(fin - 10.0 / 1440), RealANotacionArchivo(suma),
              RealANotacionArchivo(factor_smec), RealANotacionArchivo(factor_smec * suma)});
  GrabarArchivoAtomico(nombre, tabla);
  if (con_receptor) {
    pasada.archivo_xlt = nombre;
    pasada.inicio = inicio;
    pasada.fin = fin;
    pasada.inicio_ventana = inicio_ventana;
    pasada.fin_ventana = fin_ventana;
    pasada.energia_scada = suma;
    pasada.factor_smec = factor_smec;
    receptor->pasada(pasada);
  }
  // 8. the error matrices, when kept, are written and released.
  if (matrices) {
    matrices->EscribirArchivo(carpeta + "/Matrices_Errores.xlt");
    matrices->Liberar();
  }
  // 9. the closing line of the pass.
  salida << "Fin cálculo del Modelo Combinado\n";
  return suma;
}

NReal ProcesarPeriodoMC(TParque_ModeloCombinado& mc, const std::string& archivo_series,
                        const std::string& carpeta, bool con_matrices,
                        std::vector<TEntradaEnergia>& lista_ens, NReal factor_smec,
                        TFechaHora inicio, TFechaHora fin, TFechaHora inicio_ventana,
                        TFechaHora fin_ventana) {
  return ProcesarPeriodoMC(mc, archivo_series, carpeta, con_matrices, lista_ens, factor_smec,
                           inicio, fin, inicio_ventana, fin_ventana, std::cout);
}
