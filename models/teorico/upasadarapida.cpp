// The fast farm computation: the same arithmetic as the plain one over the whole grid, in the same
// order, on two rolling rows. Rows are computed from the first to the last one that holds a turbine
// or a cell the station reads; later rows change no result. Turbines are listed by row so that a
// row asks only its own.
#include "upasadarapida.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

#include "uparques_modeloteorico.h"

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
  // 2. mean over the rotor's columns.
  NReal suma = 0;
  for (int c = pos.col_ini; c <= pos.col_fin; ++c) suma += fila[c];
  m.pv3_medio = suma / (pos.col_fin - pos.col_ini + 1);
  // 3. the turbine's power at that mean seen through its efficiency, corrected for density and
  // scaled as this pass asks.
  m.potencia = m.curva->PotenciaDePV3(m.etha * m.pv3_medio) * k_rho * factor_ajuste;
  // 4.-5. share of the power density the rotor takes out of the stream.
  const NReal h = m.pv3_medio < 1e-15 ? 0.01 : fp * (m.potencia / m.curva->area) / m.pv3_medio;
  NReal k = 1 - h;
  if (k > 0.999999) k = 0.999999;
  if (k < 1e-5) k = 1e-5;
  // 6. the deficit the following rows carry downwind.
  for (int c = pos.col_ini; c <= pos.col_fin; ++c) fila[c] = fila[c] * k;
}

TCoeficientesPaso Coeficientes(const TParque_ModeloTeorico& m) {
  return {m.m_lateral, m.m_central, m.r_conserva, m.r_retorno * m.pv3_libre};
}

}  // namespace

bool TPasadaRapida::CurvasSumadasIguales(const TParque_ModeloTeorico& m) const {
  const auto& molinos = m.molinos;
  bool iguales = m.curva_parque != nullptr && curva_parque_sumada_ != nullptr &&
                 curvas_sumadas_.size() == molinos.size() &&
                 MismaCurva(*m.curva_parque, *curva_parque_sumada_);
  for (std::size_t i = 0; iguales && i < molinos.size(); ++i) {
    iguales = MismaCurva(*molinos[i]->curva, *curvas_sumadas_[i]);
  }
  return iguales;
}

void TPasadaRapida::RecordarCurvasSumadas(const TParque_ModeloTeorico& m) {
  curvas_sumadas_.clear();
  curva_parque_sumada_.reset();
  if (m.molinos.empty() || !m.curva_parque) return;
  curvas_sumadas_.reserve(m.molinos.size());
  for (const auto& t : m.molinos) curvas_sumadas_.push_back(TCurvaAerogen::CrearCopia(*t->curva));
  curva_parque_sumada_ = TCurvaAerogen::CrearCopia(*m.curva_parque);
}

void TPasadaRapida::Preparar(const TParque_ModeloTeorico& m, int filas, int columnas,
                             const TPuntoGrilla& estacion) {
  const auto& molinos = m.molinos;
  filas_ = filas;
  columnas_ = columnas;
  const std::size_t n = molinos.size();
  molinos_por_fila_.resize(n);
  std::iota(molinos_por_fila_.begin(), molinos_por_fila_.end(), 0);
  // List order within a row: where rotors overlap on one row the later turbine sees the earlier's
  // deficit.
  std::sort(molinos_por_fila_.begin(), molinos_por_fila_.end(), [&molinos](int a, int b) {
    const int fa = molinos[static_cast<std::size_t>(a)]->posicion.fila;
    const int fb = molinos[static_cast<std::size_t>(b)]->posicion.fila;
    return fa < fb || (fa == fb && a < b);
  });
  fila_de_.resize(n);
  int ultima = 1;
  for (std::size_t k = 0; k < n; ++k) {
    const int f = molinos[static_cast<std::size_t>(molinos_por_fila_[k])]->posicion.fila;
    fila_de_[k] = f;
    ultima = std::max(ultima, f);
  }
  estacion_ = estacion;
  if (estacion_.dentro) ultima = std::max(ultima, estacion_.R2);
  ultima_fila_ = ultima;
  // From the last row up: the turbine cells and station cells of each row, and what the next row
  // needs widened by one.
  const auto filas_alcance = static_cast<std::size_t>(ultima) + 2;
  alcanza_lo_.assign(filas_alcance, columnas_ + 1);
  alcanza_hi_.assign(filas_alcance, 0);
  const auto marcar = [this](int r, int lo, int hi) {
    auto& a = alcanza_lo_[static_cast<std::size_t>(r)];
    auto& b = alcanza_hi_[static_cast<std::size_t>(r)];
    a = std::min(a, lo);
    b = std::max(b, hi);
  };
  for (std::size_t k = 0; k < n; ++k) {
    const TPosicion& pos = molinos[static_cast<std::size_t>(molinos_por_fila_[k])]->posicion;
    marcar(fila_de_[k], pos.col_ini, pos.col_fin);
  }
  if (estacion_.dentro) {
    const int lo = std::min(estacion_.C, estacion_.C2);
    const int hi = std::max(estacion_.C, estacion_.C2);
    marcar(estacion_.R, lo, hi);
    marcar(estacion_.R2, lo, hi);
  }
  for (int r = ultima - 1; r >= 1; --r) {
    const auto s = static_cast<std::size_t>(r);
    if (alcanza_lo_[s + 1] <= alcanza_hi_[s + 1]) {
      marcar(r, std::max(1, alcanza_lo_[s + 1] - 1), std::min(columnas_, alcanza_hi_[s + 1] + 1));
    }
    // Once a row's columns cover every cell a row step computes, so do those of every row above.
    if (alcanza_lo_[s] <= 2 && alcanza_hi_[s] >= columnas_ - 1) {
      std::fill(alcanza_lo_.begin() + 1, alcanza_lo_.begin() + r, 1);
      std::fill(alcanza_hi_.begin() + 1, alcanza_hi_.begin() + r, columnas_);
      break;
    }
  }
  est_a_ = est_b_ = est_c_ = est_d_ = 0;
  const auto celdas = static_cast<std::size_t>(columnas_) + 1;
  fila_1_.assign(celdas, 0.0);
  fila_2_.assign(celdas, 0.0);
  primera_valida_ = false;
}

void TPasadaRapida::CopiarEstado(const TPasadaRapida& o) {
  filas_ = o.filas_;
  columnas_ = o.columnas_;
  ultima_fila_ = o.ultima_fila_;
  molinos_por_fila_ = o.molinos_por_fila_;
  fila_de_ = o.fila_de_;
  estacion_ = o.estacion_;
  est_a_ = o.est_a_;
  est_b_ = o.est_b_;
  alcanza_lo_ = o.alcanza_lo_;
  alcanza_hi_ = o.alcanza_hi_;
  est_c_ = o.est_c_;
  est_d_ = o.est_d_;
  fila_1_ = o.fila_1_;
  fila_2_ = o.fila_2_;
  primera_valida_ = o.primera_valida_;
  primera_pv3_ = o.primera_pv3_;
  primera_rho_ = o.primera_rho_;
  primera_potencia_ = o.primera_potencia_;
  primera_estacion_ = o.primera_estacion_;
  primera_k_perdidas_ = o.primera_k_perdidas_;
  primera_fpv3pe_ = o.primera_fpv3pe_;
  primera_potencias_ = o.primera_potencias_;
  primera_pv3_medios_ = o.primera_pv3_medios_;
}

void TPasadaRapida::IniciarPasada(TParque_ModeloTeorico& m, NReal rho, NReal factor_ajuste) {
  TEnCurso& x = pasada_;
  const int columnas = columnas_;
  const NReal v = m.pv3_libre;
  // Where the free stream is a fixed point of the row step (nearly always), a cell whose three
  // cells above hold the free stream holds it too: each row is computed only over the columns
  // that hold something else, widened by one on each side, and the rest keeps the free stream.
  // The step is written as PasoFila computes it, so that the test gives its bits.
  const TCoeficientesPaso coef = Coeficientes(m);
  const NReal libre = (coef.lateral * (v + v) + coef.central * v) * coef.conserva + coef.retorno;
  x.acotar = std::bit_cast<std::uint64_t>(libre) == std::bit_cast<std::uint64_t>(v);
  x.k_rho = FactorDensidad(rho);
  x.factor_ajuste = factor_ajuste;
  x.p = fila_1_.data();
  x.q = fila_2_.data();
  x.p_lo = x.q_lo = columnas + 1;
  x.p_hi = x.q_hi = 0;
  x.molino = 0;
  x.fila = 1;
  // 2.1 boundary, 2.2 the first row.
  std::fill(x.p + 1, x.p + columnas + 1, v);
  std::fill(x.q + 1, x.q + columnas + 1, v);
  AvanzarPasada(m, 1);
}

void TPasadaRapida::AvanzarPasada(TParque_ModeloTeorico& m, int hasta) {
  TEnCurso& x = pasada_;
  const int columnas = columnas_;
  const TPuntoGrilla& est = estacion_;
  const TCoeficientesPaso coef = Coeficientes(m);
  const NReal v = m.pv3_libre;
  const NReal fpv3pe = m.fpv3pe;
  const auto& molinos = m.molinos;
  const std::size_t n = molinos_por_fila_.size();
  const TFuncionPasoFila paso = FuncionPasoFila();
  const auto molinos_de_la_fila = [&](int r, NReal* fila, int& lo, int& hi) {
    for (; x.molino < n && fila_de_[x.molino] == r; ++x.molino) {
      TMolino& t = *molinos[static_cast<std::size_t>(molinos_por_fila_[x.molino])];
      AplicarMolino(t, fila, x.k_rho, x.factor_ajuste, fpv3pe);
      lo = std::min(lo, t.posicion.col_ini);
      hi = std::max(hi, t.posicion.col_fin);
    }
    if (x.acotar) {
      const auto bits = std::bit_cast<std::uint64_t>(v);
      while (lo <= hi && std::bit_cast<std::uint64_t>(fila[lo]) == bits) ++lo;
      while (hi >= lo && std::bit_cast<std::uint64_t>(fila[hi]) == bits) --hi;
    }
    if (r == est.R) {
      est_a_ = fila[est.C];
      est_b_ = fila[est.C2];
    }
    if (r == est.R2) {
      est_c_ = fila[est.C];
      est_d_ = fila[est.C2];
    }
  };
  if (x.fila == 1 && hasta >= 1) {
    molinos_de_la_fila(1, x.p, x.p_lo, x.p_hi);
    x.fila = 2;
  }
  // 2.3 the rows from upwind to downwind, each from the one before, then the turbines on it.
  for (; x.fila <= hasta; ++x.fila) {
    const int r = x.fila;
    NReal* q = x.q;
    // Cells no result depends on are left out, whatever they hold.
    const auto s = static_cast<std::size_t>(r);
    const int a = std::max(x.acotar ? std::max(2, x.p_lo - 1) : 2, alcanza_lo_[s]);
    const int b =
        std::min(x.acotar ? std::min(columnas - 1, x.p_hi + 1) : columnas - 1, alcanza_hi_[s]);
    // What the row two rows up left outside the columns computed now goes back to the free stream.
    if (x.q_lo <= x.q_hi) {
      if (a > b) {
        std::fill(q + x.q_lo, q + x.q_hi + 1, v);
      } else {
        if (x.q_lo < a) std::fill(q + x.q_lo, q + std::min(x.q_hi + 1, a), v);
        if (x.q_hi > b) std::fill(q + std::max(x.q_lo, b + 1), q + x.q_hi + 1, v);
      }
    }
    q[1] = v;
    q[columnas] = v;
    x.q_lo = columnas + 1;
    x.q_hi = 0;
    if (a <= b) {
      paso(x.p, q, a, b, coef);
      celdas_calculadas_ += b - a + 1;
      x.q_lo = a;
      x.q_hi = b;
    }
    molinos_de_la_fila(r, q, x.q_lo, x.q_hi);
    std::swap(x.p, x.q);
    std::swap(x.p_lo, x.q_lo);
    std::swap(x.p_hi, x.q_hi);
  }
}

NReal TPasadaRapida::TerminarPasada(TParque_ModeloTeorico& m) {
  AvanzarPasada(m, ultima_fila_);
  // 2.4 in list order, like the plain computation.
  NReal S = 0;
  for (const auto& t : m.molinos) S += t->potencia;
  return S;
}

NReal TPasadaRapida::Pasada(TParque_ModeloTeorico& m, NReal rho, NReal factor_ajuste) {
  IniciarPasada(m, rho, factor_ajuste);
  return TerminarPasada(m);
}

void TPasadaRapida::GuardarPrimeraPasada(const TParque_ModeloTeorico& m, NReal pv3_libre_entrada,
                                         NReal rho, NReal potencia) {
  const auto& molinos = m.molinos;
  primera_valida_ = true;
  primera_pv3_ = pv3_libre_entrada;
  primera_rho_ = rho;
  primera_potencia_ = potencia;
  primera_k_perdidas_ = m.k_perdidas;
  primera_fpv3pe_ = m.fpv3pe;
  primera_estacion_ = {est_a_, est_b_, est_c_, est_d_};
  primera_potencias_.resize(molinos.size());
  primera_pv3_medios_.resize(molinos.size());
  for (std::size_t i = 0; i < molinos.size(); ++i) {
    primera_potencias_[i] = molinos[i]->potencia;
    primera_pv3_medios_[i] = molinos[i]->pv3_medio;
  }
}

NReal TPasadaRapida::Simular(TParque_ModeloTeorico& m, NReal limite, NReal pv3_libre_entrada,
                             NReal rho, NReal& pv3_meteo) {
  // 1. a negative limit (a missing set-point) means no power at all.
  const NReal L = std::max(0.0, std::min(limite, m.potencia_autorizada_mw));
  m.pv3_libre = pv3_libre_entrada;
  NReal factor_ajuste = 1;
  primera_valida_ = false;
  // 2. each pass recomputes the rows: the wakes depend on the scaled powers.
  for (int pasada = 0; pasada <= 10; ++pasada) {
    const NReal S = Pasada(m, rho, factor_ajuste);
    // 2.4 electrical losses, the result held in single precision.
    const float pp = static_cast<float>(S - S * S * m.k_perdidas);
    const NReal Pp = pp <= 0 ? 0.0 : static_cast<NReal>(pp);
    if (pasada == 0) GuardarPrimeraPasada(m, pv3_libre_entrada, rho, Pp);
    // 2.5 within the limit: the station's reading is taken from this pass.
    if (Pp <= L) {
      pv3_meteo = PV3Estacion() * m.etha_meteo_dir;
      return Pp;
    }
    // 2.6 above the limit: the next pass scales every turbine down by limit over power.
    factor_ajuste = factor_ajuste * L / Pp;
  }
  // 3. still above the limit after the eleventh pass: the turbines take the last scaling and the
  // farm yields the limit.
  for (auto& t : m.molinos) t->potencia = t->potencia * factor_ajuste;
  pv3_meteo = PV3Estacion() * m.etha_meteo_dir;
  return L;
}

bool TPasadaRapida::RepetirPrimeraPasada(TParque_ModeloTeorico& m, NReal limite,
                                         NReal pv3_libre_entrada, NReal rho, NReal& potencia,
                                         NReal& pv3_meteo) {
  if (!primera_valida_) return false;
  if (!MismoReal(primera_pv3_, pv3_libre_entrada) || !MismoReal(primera_rho_, rho) ||
      !MismoReal(primera_k_perdidas_, m.k_perdidas) || !MismoReal(primera_fpv3pe_, m.fpv3pe)) {
    return false;
  }
  if (std::isnan(limite)) return false;
  const NReal L = std::max(0.0, std::min(limite, m.potencia_autorizada_mw));
  if (!(primera_potencia_ <= L)) return false;
  m.pv3_libre = pv3_libre_entrada;
  for (std::size_t i = 0; i < m.molinos.size(); ++i) {
    m.molinos[i]->potencia = primera_potencias_[i];
    m.molinos[i]->pv3_medio = primera_pv3_medios_[i];
  }
  est_a_ = primera_estacion_[0];
  est_b_ = primera_estacion_[1];
  est_c_ = primera_estacion_[2];
  est_d_ = primera_estacion_[3];
  potencia = primera_potencia_;
  pv3_meteo = PV3Estacion() * m.etha_meteo_dir;
  return true;
}

bool TPasadaRapida::PrimeraPasadaDentroDelLimite(const TParque_ModeloTeorico& m, NReal limite,
                                                 NReal pv3_libre_entrada, NReal rho) const {
  const NReal v = pv3_libre_entrada;
  if (!(v > 0) || !std::isfinite(v) || !std::isfinite(rho) || std::isnan(limite)) return false;
  // The row step takes non-negative shares of the three cells above and of the free stream, and a
  // rotor only lowers its cells: no cell exceeds the free stream by more than the roundings of the
  // rows, far below a relative 1e-7 on grids of fewer than ten million rows and columns.
  if (!(m.m_lateral >= 0 && m.m_central >= 0 && m.r_conserva >= 0 && m.r_retorno >= 0)) {
    return false;
  }
  if (filas_ + columnas_ > 10000000) return false;
  // Losses only lower the sum.
  if (!(m.k_perdidas >= 0)) return false;
  const NReal k_rho = FactorDensidad(rho);
  if (!(k_rho >= 0)) return false;
  NReal suma = 0;
  for (const auto& t : m.molinos) {
    const TCurvaAerogen& c = *t->curva;
    const int n = c.pv3.n();
    if (n < 1 || c.curva_P.n() != n || !(t->etha >= 0)) return false;
    for (int k = 2; k <= n; ++k) {
      if (!(c.pv3.elemento(k) > c.pv3.elemento(k - 1))) return false;
    }
    // The rotor's pv3 times its etha stays at or below X. The curve's interpolation then stops at
    // or before the point its search stops at for X, and interpolates between that point and the
    // ones before it.
    const NReal X = t->etha * v * (1 + 1e-7);
    int i = std::min(2, n);
    while (i < n && !(c.pv3.elemento(i) >= X)) ++i;
    NReal cota = 0;
    for (int k = 1; k <= std::min(n, i + 1); ++k) {
      const NReal P = c.curva_P.elemento(k);
      if (!(P >= 0) || !std::isfinite(P)) return false;
      cota = std::max(cota, P);
    }
    suma += cota;
  }
  // A relative 1e-6 covers the roundings of the powers, of their sum and of the single-precision
  // result.
  const NReal L = std::max(0.0, std::min(limite, m.potencia_autorizada_mw));
  return suma * k_rho * (1 + 1e-6) <= L;
}

bool TPasadaRapida::SimularHastaEstacion(TParque_ModeloTeorico& m, NReal limite,
                                         NReal pv3_libre_entrada, NReal rho, NReal& pv3_meteo) {
  if (!Preparada() || !estacion_.dentro) return false;
  if (!PrimeraPasadaDentroDelLimite(m, limite, pv3_libre_entrada, rho)) return false;
  // 1.-2. the first pass, which the limit leaves as it is.
  m.pv3_libre = pv3_libre_entrada;
  primera_valida_ = false;
  IniciarPasada(m, rho, 1);
  AvanzarPasada(m, estacion_.R2);
  pv3_meteo = ValorEstacion(estacion_) * m.etha_meteo_dir;
  return true;
}

NReal TPasadaRapida::TerminarSimulacion(TParque_ModeloTeorico& m, NReal limite,
                                        NReal pv3_libre_entrada, NReal rho, NReal& pv3_meteo) {
  const NReal L = std::max(0.0, std::min(limite, m.potencia_autorizada_mw));
  const NReal S = TerminarPasada(m);
  // 2.4 electrical losses, the result held in single precision.
  const float pp = static_cast<float>(S - S * S * m.k_perdidas);
  const NReal Pp = pp <= 0 ? 0.0 : static_cast<NReal>(pp);
  GuardarPrimeraPasada(m, pv3_libre_entrada, rho, Pp);
  // 2.5 as the bound ensures; were it ever wrong, the whole computation gives the answer (its
  // arguments passed the bound's checks).
  if (!(Pp <= L)) return Simular(m, limite, pv3_libre_entrada, rho, pv3_meteo);
  pv3_meteo = ValorEstacion(estacion_) * m.etha_meteo_dir;
  return Pp;
}
