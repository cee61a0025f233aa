#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ucurvasaeros.h"
#include "upasofila.h"
#include "xmatdefs.h"

class TParque_ModeloTeorico;

// Where the bilinear value at a point of the rotated grid is read from.
struct TPuntoGrilla {
  bool dentro = false;
  int R = 1, R2 = 1, C = 1, C2 = 1;
  NReal fu = 0, fw = 0;

  // a, b on row R at columns C, C2; c, d on row R2.
  [[nodiscard]] NReal Bilineal(NReal a, NReal b, NReal c, NReal d) const {
    return (a * (1 - fw) + b * fw) * (1 - fu) + (c * (1 - fw) + d * fw) * fu;
  }
};

// The farm computation without the whole grid: the same arithmetic as the plain one, in the same
// order, on two rolling rows, turbines listed by row, stopping at the last row that can change a
// result; and the first pass of the last computation, kept for a caller that asks it again. It
// computes for the model it is given, whose turbines and coefficients it reads and whose turbine
// powers and pv3_libre it leaves as the plain computation does.
class TPasadaRapida {
 public:
  // The grid of a prepared direction and where the station reads it; lists the turbines by row and
  // the columns each row needs.
  void Preparar(const TParque_ModeloTeorico& m, int filas, int columnas,
                const TPuntoGrilla& estacion);
  [[nodiscard]] bool Preparada() const { return filas_ > 0; }
  [[nodiscard]] int filas() const { return filas_; }
  [[nodiscard]] int columnas() const { return columnas_; }
  // The cells the station reads and their values in the last pass.
  [[nodiscard]] const TPuntoGrilla& estacion() const { return estacion_; }
  [[nodiscard]] NReal ValorEstacion(const TPuntoGrilla& u) const {
    return u.Bilineal(est_a_, est_b_, est_c_, est_d_);
  }

  // Simular on a prepared direction, its arguments already checked.
  NReal Simular(TParque_ModeloTeorico& m, NReal limite, NReal pv3_libre_entrada, NReal rho,
                NReal& pv3_meteo);
  // See TParque_ModeloTeorico::RepetirPrimeraPasada.
  bool RepetirPrimeraPasada(TParque_ModeloTeorico& m, NReal limite, NReal pv3_libre_entrada,
                            NReal rho, NReal& potencia, NReal& pv3_meteo);
  // When the first pass of Simular(limite, pv3_libre_entrada, rho) cannot give more than the
  // limit, the first pass computed down to the station's rows only, and the station pv3 Simular
  // would give; false (nothing computed) otherwise. TerminarSimulacion completes it and gives what
  // Simular would have returned.
  bool SimularHastaEstacion(TParque_ModeloTeorico& m, NReal limite, NReal pv3_libre_entrada,
                            NReal rho, NReal& pv3_meteo);
  NReal TerminarSimulacion(TParque_ModeloTeorico& m, NReal limite, NReal pv3_libre_entrada,
                           NReal rho, NReal& pv3_meteo);
  // A new direction forgets the first pass.
  void OlvidarPrimeraPasada() { primera_valida_ = false; }

  // True when the farm curve was last summed from the model's turbine curves as they are now.
  [[nodiscard]] bool CurvasSumadasIguales(const TParque_ModeloTeorico& m) const;
  void RecordarCurvasSumadas(const TParque_ModeloTeorico& m);

  // Everything but the remembered curves, which a copy sums again when it first needs them, and
  // the count of cells.
  void CopiarEstado(const TPasadaRapida& o);

  // Grid cells the row step has computed since the model was made, by either computation (for the
  // measurements).
  [[nodiscard]] std::int64_t celdas_calculadas() const { return celdas_calculadas_; }
  void ContarCeldas(std::int64_t n) { celdas_calculadas_ += n; }

 private:
  // True when the first pass of Simular(limite, pv3_libre_entrada, rho) cannot give more than the
  // limit, whatever the wakes: no turbine gives more than its curve does up to the free stream.
  [[nodiscard]] bool PrimeraPasadaDentroDelLimite(const TParque_ModeloTeorico& m, NReal limite,
                                                  NReal pv3_libre_entrada, NReal rho) const;
  // One pass over the rolling rows; leaves the station's values here.
  NReal Pasada(TParque_ModeloTeorico& m, NReal rho, NReal factor_ajuste);
  // The same pass in steps: its first row, then the rows down to `hasta`, then the rest and the
  // sum of the turbines' powers.
  void IniciarPasada(TParque_ModeloTeorico& m, NReal rho, NReal factor_ajuste);
  void AvanzarPasada(TParque_ModeloTeorico& m, int hasta);
  NReal TerminarPasada(TParque_ModeloTeorico& m);
  void GuardarPrimeraPasada(const TParque_ModeloTeorico& m, NReal pv3_libre_entrada, NReal rho,
                            NReal potencia);
  [[nodiscard]] NReal PV3Estacion() const {
    return estacion_.dentro ? ValorEstacion(estacion_) : 0.0;
  }

  int filas_ = 0, columnas_ = 0;
  // Rows past this one change no power and no station value.
  int ultima_fila_ = 0;
  // Turbine indices by row, list order within a row; fila_de_[k] is the row of entry k.
  std::vector<int> molinos_por_fila_;
  std::vector<int> fila_de_;
  // Per row (1..ultima_fila_), the columns whose value can still reach a turbine or a station cell
  // of that row or a later one: a cell feeds the three below it, so what matters in row r is
  // what matters in row r + 1 widened by one column, plus the cells read in row r itself.
  std::vector<int> alcanza_lo_, alcanza_hi_;
  TPuntoGrilla estacion_;
  NReal est_a_ = 0, est_b_ = 0, est_c_ = 0, est_d_ = 0;
  // The two rolling rows, 1-based like the grid's.
  TFilaAlineada fila_1_, fila_2_;
  // The pass in progress: the previous and the current row, the columns of each that may hold
  // something other than the free stream (empty when lo > hi), the next turbine by row and the
  // next row to compute.
  struct TEnCurso {
    NReal* p = nullptr;
    NReal* q = nullptr;
    int p_lo = 1, p_hi = 0, q_lo = 1, q_hi = 0;
    std::size_t molino = 0;
    int fila = 1;
    bool acotar = false;
    NReal k_rho = 0, factor_ajuste = 1;
  } pasada_;
  // The first pass of the last computation, for RepetirPrimeraPasada.
  bool primera_valida_ = false;
  NReal primera_pv3_ = 0, primera_rho_ = 0, primera_potencia_ = 0;
  NReal primera_k_perdidas_ = 0, primera_fpv3pe_ = 0;
  std::array<NReal, 4> primera_estacion_{};
  std::vector<NReal> primera_potencias_, primera_pv3_medios_;
  // The turbines' curves the farm curve was last summed from.
  std::vector<std::unique_ptr<TCurvaAerogen>> curvas_sumadas_;
  std::unique_ptr<TCurvaAerogen> curva_parque_sumada_;
  std::int64_t celdas_calculadas_ = 0;
};
