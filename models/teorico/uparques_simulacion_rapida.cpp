// The fast farm computation: the same arithmetic as the plain one over the whole grid, in the same
// order, on two rolling rows. Rows are computed from the first to the last one that holds a turbine
// or a cell the station reads; later rows change no result. Turbines are listed by row so that a
// row asks only its own.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "errores.h"
#include "numtext.h"
#include "uparques_modeloteorico.h"
#include "upasofila.h"

namespace {

bool MismoReal(NReal x, NReal y) {
  return (x == y && std::signbit(x) == std::signbit(y)) || (std::isnan(x) && std::isnan(y));
}

bool MismoVector(const TVectR& a, const TVectR& b) {
  if (a.n() != b.n()) return false;
  for (int k = 1; k <= a.n(); ++k) {
    if (!MismoReal(a.elemento(k), b.elemento(k))) return false;
  }
  return true;
}

// Every field of a curve, so that a curve edited in place is summed again.
bool MismaCurva(const TCurvaAerogen& a, const TCurvaAerogen& b) {
  return a.nid == b.nid && a.modelo == b.modelo && MismoReal(a.diametro, b.diametro) &&
         a.n == b.n && MismoVector(a.curva_v, b.curva_v) && MismoVector(a.curva_P, b.curva_P) &&
         MismoVector(a.pv3, b.pv3) && MismoReal(a.pv3_min, b.pv3_min) &&
         MismoReal(a.pv3_max, b.pv3_max) && MismoReal(a.P_max, b.P_max) && a.k_P_max == b.k_P_max &&
         MismoReal(a.v_P_max, b.v_P_max) && MismoReal(a.pv3_P_max, b.pv3_P_max) &&
         a.k_arranque == b.k_arranque && MismoReal(a.v_arranque, b.v_arranque) &&
         MismoReal(a.pv3_arranque, b.pv3_arranque) && MismoReal(a.area, b.area) &&
         MismoReal(a.alfa_s, b.alfa_s) && MismoReal(a.vm_s, b.vm_s) &&
         MismoReal(a.err2_s, b.err2_s) && a.n_s == b.n_s;
}

// The turbine step of TMolino::AplicarEnFila on a bare row, with the density factor computed once
// per pass.
void AplicarMolino(TMolino& m, NReal* fila, NReal k_rho, NReal factor_ajuste, NReal fp) {
  const TPosicion& pos = m.posicion;
  // 2.
  NReal suma = 0;
  for (int c = pos.col_ini; c <= pos.col_fin; ++c) suma += fila[c];
  m.pv3_medio = suma / (pos.col_fin - pos.col_ini + 1);
  // 3.
  m.potencia = m.curva->PotenciaDePV3(m.etha * m.pv3_medio) * k_rho * factor_ajuste;
  // 4.-5.
  const NReal h = m.pv3_medio < 1e-15 ? 0.01 : fp * (m.potencia / m.curva->area) / m.pv3_medio;
  NReal k = 1 - h;
  if (k > 0.999999) k = 0.999999;
  if (k < 1e-5) k = 1e-5;
  // 6.
  for (int c = pos.col_ini; c <= pos.col_fin; ++c) fila[c] = fila[c] * k;
}

}  // namespace

void TParque_ModeloTeorico::PrepararDerivadosDireccion() {
  PrepararPerdidas();
  TEstadoRapido& e = rapida_;
  bool iguales = curva_parque != nullptr && e.curva_parque_sumada != nullptr &&
                 e.curvas_sumadas.size() == molinos.size() &&
                 MismaCurva(*curva_parque, *e.curva_parque_sumada);
  for (std::size_t i = 0; iguales && i < molinos.size(); ++i) {
    iguales = MismaCurva(*molinos[i]->curva, *e.curvas_sumadas[i]);
  }
  if (iguales) return;
  SumarCurvaParque();
  e.curvas_sumadas.clear();
  e.curva_parque_sumada.reset();
  if (molinos.empty() || !curva_parque) return;
  e.curvas_sumadas.reserve(molinos.size());
  for (const auto& m : molinos) e.curvas_sumadas.push_back(TCurvaAerogen::CrearCopia(*m->curva));
  e.curva_parque_sumada = TCurvaAerogen::CrearCopia(*curva_parque);
}

void TParque_ModeloTeorico::PrepararPasadaRapida() {
  TEstadoRapido& e = rapida_;
  const std::size_t n = molinos.size();
  e.molinos_por_fila.resize(n);
  std::iota(e.molinos_por_fila.begin(), e.molinos_por_fila.end(), 0);
  // Stable: where rotors overlap on one row the later turbine sees the earlier's deficit.
  std::stable_sort(e.molinos_por_fila.begin(), e.molinos_por_fila.end(), [this](int a, int b) {
    return molinos[static_cast<std::size_t>(a)]->posicion.fila <
           molinos[static_cast<std::size_t>(b)]->posicion.fila;
  });
  e.fila_de.resize(n);
  int ultima = 1;
  for (std::size_t k = 0; k < n; ++k) {
    const int f = molinos[static_cast<std::size_t>(e.molinos_por_fila[k])]->posicion.fila;
    e.fila_de[k] = f;
    ultima = std::max(ultima, f);
  }
  e.estacion = UbicarPunto(0, 0, e.filas, e.columnas);
  if (e.estacion.dentro) ultima = std::max(ultima, e.estacion.R2);
  e.ultima_fila = ultima;
  e.est_a = e.est_b = e.est_c = e.est_d = 0;
  const auto celdas = static_cast<std::size_t>(e.columnas) + 1;
  e.fila_1.assign(celdas, 0.0);
  e.fila_2.assign(celdas, 0.0);
  e.primera_valida = false;
}

void TParque_ModeloTeorico::CopiarEstadoRapido(const TParque_ModeloTeorico& o) {
  const TEstadoRapido& f = o.rapida_;
  TEstadoRapido& e = rapida_;
  e.filas = f.filas;
  e.columnas = f.columnas;
  e.ultima_fila = f.ultima_fila;
  e.molinos_por_fila = f.molinos_por_fila;
  e.fila_de = f.fila_de;
  e.estacion = f.estacion;
  e.est_a = f.est_a;
  e.est_b = f.est_b;
  e.est_c = f.est_c;
  e.est_d = f.est_d;
  e.fila_1 = f.fila_1;
  e.fila_2 = f.fila_2;
  e.primera_valida = f.primera_valida;
  e.primera_pv3 = f.primera_pv3;
  e.primera_rho = f.primera_rho;
  e.primera_potencia = f.primera_potencia;
  e.primera_estacion = f.primera_estacion;
  e.primera_k_perdidas = f.primera_k_perdidas;
  e.primera_fpv3pe = f.primera_fpv3pe;
  e.primera_potencias = f.primera_potencias;
  e.primera_pv3_medios = f.primera_pv3_medios;
}

NReal TParque_ModeloTeorico::PasadaRapida(NReal rho, NReal factor_ajuste) {
  TEstadoRapido& e = rapida_;
  const int columnas = e.columnas;
  const TPuntoGrilla& est = e.estacion;
  const NReal k_rho = FactorDensidad(rho);
  const TCoeficientesPaso coef{m_lateral, m_central, r_conserva, r_retorno * pv3_libre};
  const NReal v = pv3_libre;
  // Where the free stream is a fixed point of the row step (nearly always), a cell whose three
  // cells above hold the free stream holds it too: each row is computed only over the columns
  // that hold something else, widened by one on each side, and the rest keeps the free stream.
  // The step is written as PasoFila computes it, so that the test gives its bits.
  const NReal libre = (coef.lateral * (v + v) + coef.central * v) * coef.conserva + coef.retorno;
  const bool acotar = MismoReal(libre, v);
  NReal* p = e.fila_1.data();
  NReal* q = e.fila_2.data();
  // Columns of each row that may hold something other than the free stream (empty: lo > hi).
  int p_lo = columnas + 1, p_hi = 0, q_lo = columnas + 1, q_hi = 0;
  const std::size_t n = e.molinos_por_fila.size();
  std::size_t k = 0;
  const auto molinos_de_la_fila = [&](int r, NReal* fila, int& lo, int& hi) {
    for (; k < n && e.fila_de[k] == r; ++k) {
      TMolino& m = *molinos[static_cast<std::size_t>(e.molinos_por_fila[k])];
      AplicarMolino(m, fila, k_rho, factor_ajuste, fpv3pe);
      lo = std::min(lo, m.posicion.col_ini);
      hi = std::max(hi, m.posicion.col_fin);
    }
    if (acotar) {
      while (lo <= hi && MismoReal(fila[lo], v)) ++lo;
      while (hi >= lo && MismoReal(fila[hi], v)) --hi;
    }
    if (r == est.R) {
      e.est_a = fila[est.C];
      e.est_b = fila[est.C2];
    }
    if (r == est.R2) {
      e.est_c = fila[est.C];
      e.est_d = fila[est.C2];
    }
  };
  // 2.1 boundary, 2.2 the first row.
  std::fill(p + 1, p + columnas + 1, v);
  std::fill(q + 1, q + columnas + 1, v);
  molinos_de_la_fila(1, p, p_lo, p_hi);
  // 2.3
  for (int r = 2; r <= e.ultima_fila; ++r) {
    const int a = acotar ? std::max(2, p_lo - 1) : 2;
    const int b = acotar ? std::min(columnas - 1, p_hi + 1) : columnas - 1;
    // What the row two rows up left outside the columns computed now goes back to the free stream.
    if (q_lo <= q_hi) {
      if (a > b) {
        std::fill(q + q_lo, q + q_hi + 1, v);
      } else {
        if (q_lo < a) std::fill(q + q_lo, q + std::min(q_hi + 1, a), v);
        if (q_hi > b) std::fill(q + std::max(q_lo, b + 1), q + q_hi + 1, v);
      }
    }
    q[1] = v;
    q[columnas] = v;
    q_lo = columnas + 1;
    q_hi = 0;
    if (a <= b) {
      PasoFila(p, q, a, b, coef);
      celdas_calculadas += b - a + 1;
      q_lo = a;
      q_hi = b;
    }
    molinos_de_la_fila(r, q, q_lo, q_hi);
    std::swap(p, q);
    std::swap(p_lo, q_lo);
    std::swap(p_hi, q_hi);
  }
  // 2.4 in list order, like the plain computation.
  NReal S = 0;
  for (const auto& m : molinos) S += m->potencia;
  return S;
}

void TParque_ModeloTeorico::GuardarPrimeraPasada(NReal pv3_libre_entrada, NReal rho,
                                                 NReal potencia) {
  TEstadoRapido& e = rapida_;
  e.primera_valida = true;
  e.primera_pv3 = pv3_libre_entrada;
  e.primera_rho = rho;
  e.primera_potencia = potencia;
  e.primera_k_perdidas = k_perdidas;
  e.primera_fpv3pe = fpv3pe;
  e.primera_estacion = {e.est_a, e.est_b, e.est_c, e.est_d};
  e.primera_potencias.resize(molinos.size());
  e.primera_pv3_medios.resize(molinos.size());
  for (std::size_t i = 0; i < molinos.size(); ++i) {
    e.primera_potencias[i] = molinos[i]->potencia;
    e.primera_pv3_medios[i] = molinos[i]->pv3_medio;
  }
}

NReal TParque_ModeloTeorico::SimularRapido(NReal limite, NReal pv3_libre_entrada, NReal rho,
                                           NReal& pv3_meteo) {
  ExigirDireccion();
  if (!std::isfinite(pv3_libre_entrada)) {
    throw Excepcion(Nombre() + ": pv3 libre no válida: " + RealAGeneral(pv3_libre_entrada));
  }
  if (!std::isfinite(rho)) throw Excepcion(Nombre() + ": densidad no válida: " + RealAGeneral(rho));
  if (std::isnan(limite)) throw Excepcion(Nombre() + ": límite de potencia no válido");
  TEstadoRapido& e = rapida_;
  // 1.
  const NReal L = std::max(0.0, std::min(limite, potencia_autorizada_mw));
  pv3_libre = pv3_libre_entrada;
  NReal factor_ajuste = 1;
  const auto estacion = [&e] {
    return e.estacion.dentro ? Bilineal(e.estacion, e.est_a, e.est_b, e.est_c, e.est_d) : 0.0;
  };
  e.primera_valida = false;
  // 2.
  for (int pasada = 0; pasada <= 10; ++pasada) {
    const NReal S = PasadaRapida(rho, factor_ajuste);
    // 2.4
    const float pp = static_cast<float>(S - S * S * k_perdidas);
    const NReal Pp = pp <= 0 ? 0.0 : static_cast<NReal>(pp);
    if (pasada == 0) GuardarPrimeraPasada(pv3_libre_entrada, rho, Pp);
    // 2.5
    if (Pp <= L) {
      pv3_meteo = estacion() * etha_meteo_dir;
      return Pp;
    }
    // 2.6
    factor_ajuste = factor_ajuste * L / Pp;
  }
  // 3.
  for (auto& m : molinos) m->potencia = m->potencia * factor_ajuste;
  pv3_meteo = estacion() * etha_meteo_dir;
  return L;
}

bool TParque_ModeloTeorico::RepetirPrimeraPasada(NReal limite, NReal pv3_libre_entrada, NReal rho,
                                                 NReal& potencia, NReal& pv3_meteo) {
  TEstadoRapido& e = rapida_;
  // The plain computation computes everything.
  if (grilla || !e.primera_valida) return false;
  if (!MismoReal(e.primera_pv3, pv3_libre_entrada) || !MismoReal(e.primera_rho, rho) ||
      !MismoReal(e.primera_k_perdidas, k_perdidas) || !MismoReal(e.primera_fpv3pe, fpv3pe)) {
    return false;
  }
  if (std::isnan(limite)) return false;
  const NReal L = std::max(0.0, std::min(limite, potencia_autorizada_mw));
  if (!(e.primera_potencia <= L)) return false;
  pv3_libre = pv3_libre_entrada;
  for (std::size_t i = 0; i < molinos.size(); ++i) {
    molinos[i]->potencia = e.primera_potencias[i];
    molinos[i]->pv3_medio = e.primera_pv3_medios[i];
  }
  e.est_a = e.primera_estacion[0];
  e.est_b = e.primera_estacion[1];
  e.est_c = e.primera_estacion[2];
  e.est_d = e.primera_estacion[3];
  potencia = e.primera_potencia;
  pv3_meteo = (e.estacion.dentro ? Bilineal(e.estacion, e.est_a, e.est_b, e.est_c, e.est_d) : 0.0) *
              etha_meteo_dir;
  return true;
}
