#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "xmatdefs.h"

// The row step of the grid-and-wake model, the loop every computation spends its time in:
//   q[c] = (lateral * (p[c - 1] + p[c + 1]) + central * p[c]) * conserva + retorno,  c =
//   desde..hasta
// p and q are the previous and the current row (1-based like the grid's rows, so element c is
// p[c]). Every variant gives the same bits as the plain loop: the operations are the same, in the
// same order, without fused multiply-adds; only the number of cells per instruction differs.
struct TCoeficientesPaso {
  NReal lateral = 0, central = 0, conserva = 0, retorno = 0;
};

void PasoFila(const NReal* p, NReal* q, int desde, int hasta, const TCoeficientesPaso& k);
// The variant in use, for a caller that steps many rows in a row: the choice is read once.
using TFuncionPasoFila = void (*)(const NReal*, NReal*, int, int, const TCoeficientesPaso&);
TFuncionPasoFila FuncionPasoFila();

// Storage on 64-byte boundaries: two rows kept in it share their alignment, which the widest
// variant needs to read each cell once.
template <class T>
struct TAlineado64 {
  using value_type = T;
  TAlineado64() = default;
  template <class U>
  TAlineado64(const TAlineado64<U>& /*otro*/) {}  // NOLINT: conversion between rebinds
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{64}));
  }
  void deallocate(T* p, std::size_t /*n*/) { ::operator delete (p, std::align_val_t{64}); }
  template <class U>
  bool operator==(const TAlineado64<U>& /*otro*/) const {
    return true;
  }
};
using TFilaAlineada = std::vector<NReal, TAlineado64<NReal>>;

// The variants this machine can run, the plain one ("escalar") first and the widest last.
std::vector<std::string> VariantesPasoFila();
// The variant in use: the widest this machine runs unless another was chosen.
std::string VariantePasoFila();
// Chooses a variant by name (for the comparisons and the timings); an empty name goes back to the
// widest. A variant this machine cannot run raises.
void FijarVariantePasoFila(const std::string& nombre);
