// The fast farm computation: the same arithmetic as the plain one over the whole grid, in the same
// order, on two rolling rows. Rows are computed from the first to the last one that holds a turbine
// or a cell the station reads; later rows change no result. Turbines are listed by row so that a
// row asks only its own.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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
  // List order within a row: where rotors overlap on one row the later turbine sees the earlier's
  // deficit.
  std::sort(e.molinos_por_fila.begin(), e.molinos_por_fila.end(), [this](int a, int b) {
    const int fa = molinos[static_cast<std::size_t>(a)]->posicion.fila;
    const int fb = molinos[static_cast<std::size_t>(b)]->posicion.fila;
    return fa < fb || (fa == fb && a < b);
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
  // From the last row up: the turbine cells and station cells of each row, and what the next row
  // needs widened by one.
  const auto filas_alcance = static_cast<std::size_t>(ultima) + 2;
  e.alcanza_lo.assign(filas_alcance, e.columnas + 1);
  e.alcanza_hi.assign(filas_alcance, 0);
  const auto marcar = [&e](int r, int lo, int hi) {
    auto& a = e.alcanza_lo[static_cast<std::size_t>(r)];
    auto& b = e.alcanza_hi[static_cast<std::size_t>(r)];
    a = std::min(a, lo);
    b = std::max(b, hi);
  };
  for (std::size_t k = 0; k < n; ++k) {
    const TPosicion& pos = molinos[static_cast<std::size_t>(e.molinos_por_fila[k])]->posicion;
    marcar(e.fila_de[k], pos.col_ini, pos.col_fin);
  }
  if (e.estacion.dentro) {
    const int lo = std::min(e.estacion.C, e.estacion.C2);
    const int hi = std::max(e.estacion.C, e.estacion.C2);
    marcar(e.estacion.R, lo, hi);
    marcar(e.estacion.R2, lo, hi);
  }
  for (int r = ultima - 1; r >= 1; --r) {
    const auto s = static_cast<std::size_t>(r);
    if (e.alcanza_lo[s + 1] <= e.alcanza_hi[s + 1]) {
      marcar(r, std::max(1, e.alcanza_lo[s + 1] - 1),
             std::min(e.columnas, e.alcanza_hi[s + 1] + 1));
    }
    // Once a row's columns cover every cell a row step computes, so do those of every row above.
    if (e.alcanza_lo[s] <= 2 && e.alcanza_hi[s] >= e.columnas - 1) {
      std::fill(e.alcanza_lo.begin() + 1, e.alcanza_lo.begin() + r, 1);
      std::fill(e.alcanza_hi.begin() + 1, e.alcanza_hi.begin() + r, e.columnas);
      break;
    }
  }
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
  e.alcanza_lo = f.alcanza_lo;
  e.alcanza_hi = f.alcanza_hi;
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

namespace {

TCoeficientesPaso Coeficientes(const TParque_ModeloTeorico& m) {
  return {m.m_lateral, m.m_central, m.r_conserva, m.r_retorno * m.pv3_libre};
}

}  // namespace

void TParque_ModeloTeorico::IniciarPasada(NReal rho, NReal factor_ajuste) {
  TEstadoRapido& e = rapida_;
  TEstadoRapido::TPasada& x = e.pasada;
  const int columnas = e.columnas;
  const NReal v = pv3_libre;
  // Where the free stream is a fixed point of the row step (nearly always), a cell whose three
  // cells above hold the free stream holds it too: each row is computed only over the columns
  // that hold something else, widened by one on each side, and the rest keeps the free stream.
  // The step is written as PasoFila computes it, so that the test gives its bits.
  const TCoeficientesPaso coef = Coeficientes(*this);
  const NReal libre = (coef.lateral * (v + v) + coef.central * v) * coef.conserva + coef.retorno;
  x.acotar = std::bit_cast<std::uint64_t>(libre) == std::bit_cast<std::uint64_t>(v);
  x.k_rho = FactorDensidad(rho);
  x.factor_ajuste = factor_ajuste;
  x.p = e.fila_1.data();
  x.q = e.fila_2.data();
  x.p_lo = x.q_lo = columnas + 1;
  x.p_hi = x.q_hi = 0;
  x.molino = 0;
  x.fila = 1;
  // 2.1 boundary, 2.2 the first row.
  std::fill(x.p + 1, x.p + columnas + 1, v);
  std::fill(x.q + 1, x.q + columnas + 1, v);
  AvanzarPasada(1);
}

void TParque_ModeloTeorico::AvanzarPasada(int hasta) {
  TEstadoRapido& e = rapida_;
  TEstadoRapido::TPasada& x = e.pasada;
  const int columnas = e.columnas;
  const TPuntoGrilla& est = e.estacion;
  const TCoeficientesPaso coef = Coeficientes(*this);
  const NReal v = pv3_libre;
  const std::size_t n = e.molinos_por_fila.size();
  const TFuncionPasoFila paso = FuncionPasoFila();
  const auto molinos_de_la_fila = [&](int r, NReal* fila, int& lo, int& hi) {
    for (; x.molino < n && e.fila_de[x.molino] == r; ++x.molino) {
      TMolino& m = *molinos[static_cast<std::size_t>(e.molinos_por_fila[x.molino])];
      AplicarMolino(m, fila, x.k_rho, x.factor_ajuste, fpv3pe);
      lo = std::min(lo, m.posicion.col_ini);
      hi = std::max(hi, m.posicion.col_fin);
    }
    if (x.acotar) {
      const auto bits = std::bit_cast<std::uint64_t>(v);
      while (lo <= hi && std::bit_cast<std::uint64_t>(fila[lo]) == bits) ++lo;
      while (hi >= lo && std::bit_cast<std::uint64_t>(fila[hi]) == bits) --hi;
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
  if (x.fila == 1 && hasta >= 1) {
    molinos_de_la_fila(1, x.p, x.p_lo, x.p_hi);
    x.fila = 2;
  }
  // 2.3
  for (; x.fila <= hasta; ++x.fila) {
    const int r = x.fila;
    NReal* q = x.q;
    // Cells no result depends on are left out, whatever they hold.
    const auto s = static_cast<std::size_t>(r);
    const int a = std::max(x.acotar ? std::max(2, x.p_lo - 1) : 2, e.alcanza_lo[s]);
    const int b =
        std::min(x.acotar ? std::min(columnas - 1, x.p_hi + 1) : columnas - 1, e.alcanza_hi[s]);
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
      celdas_calculadas += b - a + 1;
      x.q_lo = a;
      x.q_hi = b;
    }
    molinos_de_la_fila(r, q, x.q_lo, x.q_hi);
    std::swap(x.p, x.q);
    std::swap(x.p_lo, x.q_lo);
    std::swap(x.p_hi, x.q_hi);
  }
}

NReal TParque_ModeloTeorico::TerminarPasada() {
  AvanzarPasada(rapida_.ultima_fila);
  // 2.4 in list order, like the plain computation.
  NReal S = 0;
  for (const auto& m : molinos) S += m->potencia;
  return S;
}

NReal TParque_ModeloTeorico::PasadaRapida(NReal rho, NReal factor_ajuste) {
  IniciarPasada(rho, factor_ajuste);
  return TerminarPasada();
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

bool TParque_ModeloTeorico::PrimeraPasadaDentroDelLimite(NReal limite, NReal pv3_libre_entrada,
                                                         NReal rho) const {
  const NReal v = pv3_libre_entrada;
  if (!(v > 0) || !std::isfinite(v) || !std::isfinite(rho) || std::isnan(limite)) return false;
  // The row step takes non-negative shares of the three cells above and of the free stream, and a
  // rotor only lowers its cells: no cell exceeds the free stream by more than the roundings of the
  // rows, far below a relative 1e-7 on grids of fewer than ten million rows and columns.
  if (!(m_lateral >= 0 && m_central >= 0 && r_conserva >= 0 && r_retorno >= 0)) return false;
  if (rapida_.filas + rapida_.columnas > 10000000) return false;
  // Losses only lower the sum.
  if (!(k_perdidas >= 0)) return false;
  const NReal k_rho = FactorDensidad(rho);
  if (!(k_rho >= 0)) return false;
  NReal suma = 0;
  for (const auto& m : molinos) {
    const TCurvaAerogen& c = *m->curva;
    const int n = c.pv3.n();
    if (n < 1 || c.curva_P.n() != n || !(m->etha >= 0)) return false;
    for (int k = 2; k <= n; ++k) {
      if (!(c.pv3.elemento(k) > c.pv3.elemento(k - 1))) return false;
    }
    // The rotor's pv3 times its etha stays at or below X. The curve's interpolation then stops at
    // or before the point its search stops at for X, and interpolates between that point and the
    // ones before it.
    const NReal X = m->etha * v * (1 + 1e-7);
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
  const NReal L = std::max(0.0, std::min(limite, potencia_autorizada_mw));
  return suma * k_rho * (1 + 1e-6) <= L;
}

bool TParque_ModeloTeorico::SimularRapidoHastaEstacion(NReal limite, NReal pv3_libre_entrada,
                                                       NReal rho, NReal& pv3_meteo) {
  TEstadoRapido& e = rapida_;
  if (grilla || !DireccionPreparada() || !e.estacion.dentro) return false;
  if (!PrimeraPasadaDentroDelLimite(limite, pv3_libre_entrada, rho)) return false;
  // 1.-2. the first pass, which the limit leaves as it is.
  pv3_libre = pv3_libre_entrada;
  e.primera_valida = false;
  IniciarPasada(rho, 1);
  AvanzarPasada(e.estacion.R2);
  pv3_meteo = Bilineal(e.estacion, e.est_a, e.est_b, e.est_c, e.est_d) * etha_meteo_dir;
  return true;
}

NReal TParque_ModeloTeorico::TerminarSimulacionRapida(NReal limite, NReal pv3_libre_entrada,
                                                      NReal rho, NReal& pv3_meteo) {
  TEstadoRapido& e = rapida_;
  const NReal L = std::max(0.0, std::min(limite, potencia_autorizada_mw));
  const NReal S = TerminarPasada();
  // 2.4
  const float pp = static_cast<float>(S - S * S * k_perdidas);
  const NReal Pp = pp <= 0 ? 0.0 : static_cast<NReal>(pp);
  GuardarPrimeraPasada(pv3_libre_entrada, rho, Pp);
  // 2.5 as the bound ensures; were it ever wrong, the whole computation gives the answer.
  if (!(Pp <= L)) return SimularRapido(limite, pv3_libre_entrada, rho, pv3_meteo);
  pv3_meteo = Bilineal(e.estacion, e.est_a, e.est_b, e.est_c, e.est_d) * etha_meteo_dir;
  return Pp;
}
