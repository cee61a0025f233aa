// File forms, text form writer and console listings of the real vector and matrix.
#include <iostream>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "lectorbloques.h"
#include "matreal.h"
#include "numtext.h"

// ---------------------------------------------------------------------------------------------
// TVectR

TVectR::TVectR(std::istream& archivo) : TVectR(TLectorBloques::SinPosicion(archivo).Valores()) {}

// Builds the vector from the values the reader gives, the same way the stream constructor does.
TVectR::TVectR(TLectorBloques& lector) : TVectR(lector.Valores()) {}

void TVectR::guardar(std::ostream& archivo) const {
  // Every element is checked before any text is built, so a non-finite value raises before
  // anything reaches the stream.
  for (int k = 1; k <= n_; ++k) VerificarFinito(elemento(k));
  // The layout is the count, then one element per line in file notation, each line ending in CR
  // LF. The whole text is built first and written with a single insertion.
  std::string s = IntATexto(n_) + "\r\n";
  for (int k = 1; k <= n_; ++k) {
    s += RealANotacionArchivo(elemento(k));
    s += "\r\n";
  }
  archivo << s;
  if (!archivo) throw ExcepcionES("Error de escritura del archivo");
}

namespace {

template <typename F>
std::string VectorATexto(const TVectR& v, F&& real) {
  // Example: a vector of 1 and 2.5 with '.' as separator gives "[ 2| 1;  2.5]", with two blanks
  // after each ';'.
  std::string s = "[ " + IntATexto(v.n()) + "|";
  for (int k = 1; k <= v.n(); ++k) {
    if (k > 1) s += "; ";
    s += ' ';
    s += real(v.elemento(k));
  }
  s += ']';
  return s;
}

}  // namespace

// Each element is written in the general form, with at most 15 significant digits.
std::string TVectR::a_texto() const { return VectorATexto(*this, RealAGeneral); }

// Uses 17 digits only for elements that 15 digits do not give back exactly.
std::string TVectR::a_texto_exacto() const { return VectorATexto(*this, RealAGeneralExacto); }

void TVectR::print() const { print(std::cout); }

void TVectR::print(std::ostream& salida) const {
  std::string s = " TVectR.print.inicio\n";
  for (int k = 1; k <= n_; ++k) {
    // Each line holds the 1-based index padded to 6 characters and the value in fixed form, 12
    // wide with 4 decimals.
    s += " N: " + IntATexto(k, 6) + " : " + RealAFijo(elemento(k), 12, 4) + "\n";
  }
  s += " TVectR.print.fin\n";
  salida << s;
  salida.flush();
}

// ---------------------------------------------------------------------------------------------
// TMatR

TMatR::TMatR(std::istream& archivo) : n_filas_(0), n_columnas_(0) {
  // The data members are initialised first, so the object has defined sizes before the
  // reader-built matrix is assigned over it.
  TLectorBloques lector = TLectorBloques::SinPosicion(archivo);
  *this = TMatR(lector);
}

TMatR::TMatR(TLectorBloques& lector) : n_filas_(0), n_columnas_(0) {
  // The row count is read before the column count, in the same order guardar writes them.
  const int n_filas = lector.Cuenta();
  n_columnas_ = lector.Cuenta();
  // The row built from 0 fills position 0, so the row read on pass i lands at index i.
  filas_.emplace_back(0);
  // Rows keep the count they were written with; none is compared with n_columnas.
  for (int i = 1; i <= n_filas; ++i) filas_.emplace_back(lector);
  n_filas_ = n_filas;
}

void TMatR::guardar(std::ostream& archivo) const {
  for (int i = 1; i <= n_filas_; ++i) {
    // The bound is each row's own length, not n_columnas_, because the rows keep the count they
    // were read with.
    for (int j = 1; j <= fila(i).n(); ++j) VerificarFinito(elemento(i, j));
  }
  archivo << IntATexto(n_filas_) << "\r\n" << IntATexto(n_columnas_) << "\r\n";
  if (!archivo) throw ExcepcionES("Error de escritura del archivo");
  // Each row writes its own count line before its elements.
  for (int i = 1; i <= n_filas_; ++i) fila(i).guardar(archivo);
}
