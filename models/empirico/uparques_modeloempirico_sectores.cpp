// The two fitting passes of the empirical model: sector clusters, S curves with their
// completion, and the bin lines.
#include <algorithm>
#include <cmath>
#include <exception>
#include <ostream>
#include <utility>
#include <vector>

#include "math01.h"
#include "numtext.h"
#include "ucurvasaeros.h"
#include "uparalelo.h"
#include "uparques_modeloempirico.h"

namespace {

constexpr int kMuestrasCurvaPropia = 50;  // a sector's own S curve stands above this
constexpr int kMuestrasAjuste = 10;       // an S-curve fit needs more than this

// What every sector needs of a valid sample, computed once per pass.
struct TMuestraValida {
  int k;
  NReal ang, pv3, pe;
};

}  // namespace

void TParque_ModeloEmpirico::AjustarSectores(int NS, int NB, int pct_sup, int pct_inf, int pasada,
                                             NReal fraccion) {
  // A model read from text holds the curves only.
  if (datos == nullptr) throw Excepcion("Modelo empírico sin series: no se puede ajustar");
  const TCurvaAerogen* curva = modelo_teorico->curva_parque.get();
  if (curva == nullptr) throw Excepcion("Modelo empírico: el modelo teórico no tiene molinos");
  // L0 = ln((Pmax - 0.1) / 0.1) has no value for such a curve.
  if (!(curva->P_max > 0.1)) {
    throw Excepcion("Modelo empírico: potencia máxima de la curva del parque no válida: " +
                    RealAGeneral(curva->P_max));
  }
  // 1. the curves of a previous pass are replaced.
  clusters.assign(static_cast<std::size_t>(NS), TCluster{});
  // 2. a sector's window: half a sector either side of its centre, widened by the overlap fraction.
  const NReal h = 360.0 / NS * 0.5 * (1 + fraccion);
  // 3.-4. the valid samples with their density and extracted power, and the highest speed.
  NReal vmax = 0;
  std::vector<TMuestraValida> validas;
  for (int k = 1; k <= n_muestras; ++k) {
    if (!filtros.Valida(k)) continue;
    vmax = std::max(vmax, Vel->elemento(k));
    const NReal rho = DensidadAire(Temp->elemento(k), Pre->elemento(k), HumRel->elemento(k));
    validas.push_back(
        {k, Ang->elemento(k), PV3(Vel->elemento(k), rho), PE->elemento(k) / FactorDensidad(rho)});
  }
  pv3_bordes = TVectR(NB + 1);
  for (int b = 1; b <= NB + 1; ++b) pv3_bordes.poner(b, PV3((b - 1) * vmax / NB, 1.225));
  Pv3Medio = TVectR(NB);
  for (int b = 1; b <= NB; ++b) {
    Pv3Medio.poner(b, (pv3_bordes.elemento(b) + pv3_bordes.elemento(b + 1)) / 2);
  }
  // 5. fresh tables for every sector and bin; the known S-curve parameters start at zero, which
  // marks a sector without a curve of its own.
  cnt_bin = TMatR(NS, NB);
  a0 = TMatR(NS, NB);
  a1 = TMatR(NS, NB);
  F0 = TMatR(NS, NB);
  alfa = TVectR(NS);
  vm = TVectR(NS);
  errc2 = TVectR(NS);
  cntMuestras = TVectE(NS);
  TMatR alfa_conocido(NS, 1);
  TMatR vm_conocido(NS, 1);

  // 6. the sectors are independent of each other: fitted on every thread, each on a cluster of its
  // own, every result in its sector's row.
  std::vector<TTrabajoSector> trabajo(static_cast<std::size_t>(NS));
  std::vector<std::exception_ptr> errores;
  ParaCadaIndice(
      NS,
      [&](int j, int /*hilo*/) {
        const int s = j + 1;
        TTrabajoSector& t = trabajo[static_cast<std::size_t>(j)];
        const NReal c = 360.0 * (s - 1) / NS;
        // 6.1 the window around the centre, any direction reduced to an angular distance.
        std::vector<const TMuestraValida*> dentro;
        for (const TMuestraValida& m : validas) {
          NReal d = std::fmod(std::fabs(m.ang - c), 360.0);
          if (d > 180) d = 360 - d;
          if (d <= h) dentro.push_back(&m);
        }
        const int n = static_cast<int>(dentro.size());
        t.pv3 = TVectR(n);
        t.pe = TVectR(n);
        t.extra = TVectR(n);
        t.tiempo = TVectR(n);
        for (int i = 1; i <= n; ++i) {
          const TMuestraValida& m = *dentro[static_cast<std::size_t>(i - 1)];
          t.pv3.poner(i, m.pv3);
          t.pe.poner(i, m.pe);
          t.extra.poner(i, extra->elemento(m.k));
          t.tiempo.poner(i, tiempos.elemento(m.k));
        }
        // 6.2 the sector's samples in the order of their extracted power.
        TDAofNInt idx(static_cast<std::size_t>(n) + 1);
        for (int i = 0; i <= n; ++i) idx[static_cast<std::size_t>(i)] = i;
        t.pv3.ordenar(true, idx);
        t.pe.reordenar(idx);
        t.extra.reordenar(idx);
        t.tiempo.reordenar(idx);
        // 6.3-6.4
        AjustarCurvaS(s, pct_sup, pct_inf, t);
        if (cntMuestras.elemento(s) > kMuestrasCurvaPropia) {
          alfa_conocido.poner(s, 1, alfa.elemento(s));
          vm_conocido.poner(s, 1, vm.elemento(s));
        }
        // 6.5 each bin's own fit.
        for (int b = 1; b <= NB; ++b) AjustarBin(s, b, t);
        // 6.6 the sector keeps its samples for the charts and the distance filter.
        TCluster& cl = clusters[static_cast<std::size_t>(s - 1)];
        cl.pv3 = t.pv3;
        cl.pe = t.pe;
        cl.tiempo = t.tiempo;
      },
      errores);
  // The diagnostic table of the S curves fitted, in sector order, up to the first sector that
  // failed, which fails the fit: each would replace the one before, so only the last is written,
  // once for all of them.
  const TTrabajoSector* ultima = nullptr;
  int ajustadas = 0;
  std::size_t fallida = trabajo.size();
  for (std::size_t j = 0; j < trabajo.size() && fallida == trabajo.size(); ++j) {
    if (trabajo[j].ajustada) {
      ultima = &trabajo[j];
      ++ajustadas;
    }
    if (errores[j]) fallida = j;
  }
  if (ultima != nullptr) {
    EscribirCurvaSDepuracion(ultima->v, ultima->y, modelo_teorico->curva_parque->P_max,
                             ultima->alfa_s, ultima->vm_s, ajustadas);
  }
  if (fallida < trabajo.size()) std::rethrow_exception(errores[fallida]);
  // The last sector's cluster stays at hand.
  if (NS > 0) {
    TTrabajoSector& t = trabajo.back();
    cl_pv3 = std::move(t.pv3);
    cl_pe = std::move(t.pe);
    cl_extra = std::move(t.extra);
    cl_tiempo = std::move(t.tiempo);
  }

  // 7.-8. sectors without enough samples of their own take the relaxed values of their
  // neighbours.
  alfa_completo = TMatR(NS, 1);
  vm_completo = TMatR(NS, 1);
  NReal cambio = 0;
  int barridos = 0;
  RellenarHuecos(alfa_completo, alfa_conocido, cambio, barridos, *salida_);
  RellenarHuecos(vm_completo, vm_conocido, cambio, barridos, *salida_);
  for (int s = 1; s <= NS; ++s) {
    if (cntMuestras.elemento(s) <= kMuestrasCurvaPropia) {
      alfa.poner(s, alfa_completo.elemento(s, 1));
      vm.poner(s, vm_completo.elemento(s, 1));
    }
  }
  // 9. charts of sectors with more than three samples when asked for, then the completed curves.
  if (graficos_) {
    for (int s = 1; s <= NS; ++s) {
      if (clusters[static_cast<std::size_t>(s - 1)].pv3.n() > 3) GraficarSector(s, pasada);
    }
  }
  EscribirCurvasCompletadas();
}

void TParque_ModeloEmpirico::AjustarCurvaS(int s, int pct_sup, int pct_inf, TTrabajoSector& t) {
  // 1. the fitting band as a share of the authorised power; L0 pins the curve to 0.1 at zero wind.
  const NReal Pmax = modelo_teorico->curva_parque->P_max;
  const NReal PAut = modelo_teorico->potencia_autorizada_mw;
  const NReal lo = pct_inf * PAut / 100;
  const NReal hi = pct_sup * PAut / 100;
  const NReal L0 = std::log((Pmax - 0.1) / 0.1);
  // 2. a power at or above Pmax, or not above 0, has no logarithm and stays out of the fit.
  std::vector<NReal> v;
  std::vector<NReal> y;
  for (int i = 1; i <= t.pe.n(); ++i) {
    const NReal pe = t.pe.elemento(i);
    if (!(lo <= pe && pe <= hi) || !(pe > 0 && pe < Pmax)) continue;
    v.push_back(VelocidadDePV3(t.pv3.elemento(i), 1.225));
    y.push_back(std::log(Pmax / pe - 1) - L0);
  }
  const int n = static_cast<int>(v.size());
  cntMuestras.poner(s, n);
  errc2.poner(s, 0);
  // 3. until a fit succeeds the sector has no curve of its own; too few samples end it here.
  alfa.poner(s, -1);
  vm.poner(s, -1);
  if (n <= kMuestrasAjuste) return;
  // 4. least squares through the origin, in the sorted order of the cluster.
  NReal syv = 0;
  NReal svv = 0;
  for (std::size_t j = 0; j < v.size(); ++j) {
    syv += y[j] * v[j];
    svv += v[j] * v[j];
  }
  if (svv == 0) return;
  const NReal b1 = syv / svv;
  if (b1 == 0 || !std::isfinite(b1)) return;
  const NReal vm_s = -L0 / b1;
  const NReal alfa_s = L0 / vm_s;
  // 5. a fit without a finite curve counts as failed.
  if (!std::isfinite(vm_s) || !std::isfinite(alfa_s)) return;
  alfa.poner(s, alfa_s);
  vm.poner(s, vm_s);
  NReal e = 0;
  for (std::size_t j = 0; j < v.size(); ++j) {
    const NReal r = b1 * v[j] - y[j];
    e += r * r;
  }
  errc2.poner(s, e / n);
  t.ajustada = true;
  t.alfa_s = alfa_s;
  t.vm_s = vm_s;
  t.v = std::move(v);
  t.y = std::move(y);
}

void TParque_ModeloEmpirico::AjustarBin(int s, int b, const TTrabajoSector& t) {
  const int n = t.pv3.n();
  // 1. positions clamped before they become integers, so an extrapolation far beyond the
  // cluster never overflows.
  int i1 = 1;
  int i2 = 0;
  if (n > 0) {
    auto posicion = [n](NReal x) { return std::clamp(x, 1.0, static_cast<NReal>(n)); };
    i1 = CeilToInt(posicion(t.pv3.inv_interpol(pv3_bordes.elemento(b))));
    i2 = FloorToInt(posicion(t.pv3.inv_interpol(pv3_bordes.elemento(b + 1))));
  }
  if (i1 < i2) {
    // 2. a least-squares line through the cluster's samples inside the bin.
    const int m = i2 - i1 + 1;
    NReal sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (int i = i1; i <= i2; ++i) {
      const NReal x = t.pv3.elemento(i);
      const NReal y = t.pe.elemento(i);
      sx += x;
      sxx += x * x;
      sy += y;
      sxy += x * y;
    }
    TMatR A(2, 2);
    A.poner(1, 1, m);
    A.poner(1, 2, sx);
    A.poner(2, 1, sx);
    A.poner(2, 2, sxx);
    TMatR B(2, 1);
    B.poner(1, 1, sy);
    B.poner(2, 1, sxy);
    bool invertible = false;
    int exponente = 0;
    A.resolver_sistema(B, invertible, exponente);
    if (!invertible) {
      throw Excepcion(
          "Atención!!!! sistema lineal no invertible en la aproximación de un tramo!!!");
    }
    cnt_bin.poner(s, b, m);
    a0.poner(s, b, B.elemento(1, 1));
    a1.poner(s, b, B.elemento(2, 1));
  } else {
    // 3. a bin with fewer than two samples gets no line; its count of -1 marks it empty.
    cnt_bin.poner(s, b, -1);
    a0.poner(s, b, 0);
    a1.poner(s, b, 0);
  }
  // 4. the line's value at the bin's centre.
  F0.poner(s, b, a0.elemento(s, b) + a1.elemento(s, b) * Pv3Medio.elemento(b));
}
