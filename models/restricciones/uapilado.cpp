#include "uapilado.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

using TMatriz = std::vector<std::vector<NReal>>;

// Solution of A_PP s = b_P over the indices in `libres` (A symmetric positive definite there), by
// Gaussian elimination with partial pivoting; the other entries of s are 0.
std::vector<NReal> ResolverEn(const TMatriz& A, const std::vector<NReal>& b,
                              const std::vector<std::size_t>& libres) {
  const std::size_t m = libres.size();
  TMatriz M(m, std::vector<NReal>(m + 1, 0.0));
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < m; ++j) M[i][j] = A[libres[i]][libres[j]];
    M[i][m] = b[libres[i]];
  }
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t piv = c;
    for (std::size_t i = c + 1; i < m; ++i) {
      if (std::fabs(M[i][c]) > std::fabs(M[piv][c])) piv = i;
    }
    std::swap(M[c], M[piv]);
    if (M[c][c] == 0) continue;
    for (std::size_t i = c + 1; i < m; ++i) {
      const NReal f = M[i][c] / M[c][c];
      for (std::size_t j = c; j <= m; ++j) M[i][j] -= f * M[c][j];
    }
  }
  std::vector<NReal> s(b.size(), 0.0);
  for (std::size_t c = m; c-- > 0;) {
    NReal y = M[c][m];
    for (std::size_t j = c + 1; j < m; ++j) y -= M[c][j] * s[libres[j]];
    s[libres[c]] = M[c][c] != 0 ? y / M[c][c] : 0;
  }
  return s;
}

// min over w >= 0 of w'Aw/2 - b'w (A symmetric positive definite) by the Lawson-Hanson active set
// on the normal equations: exact in a finite number of steps, however alike the columns.
std::vector<NReal> NoNegativos(const TMatriz& A, const std::vector<NReal>& b,
                               const std::vector<char>& usable) {
  const std::size_t p = b.size();
  std::vector<NReal> w(p, 0.0);
  std::vector<char> libre(p, 0);
  NReal escala = 0;
  for (std::size_t j = 0; j < p; ++j) escala = std::max(escala, std::fabs(b[j]));
  const NReal tol = 1e-12 * std::max(escala, 1e-300);
  for (std::size_t vuelta = 0; vuelta < 3 * p + 3; ++vuelta) {
    // The most promising bound variable to free.
    std::size_t mejor = p;
    NReal dmax = tol;
    for (std::size_t j = 0; j < p; ++j) {
      if (libre[j] || !usable[j]) continue;
      NReal d = b[j];
      for (std::size_t i = 0; i < p; ++i) d -= A[j][i] * w[i];
      if (d > dmax) {
        dmax = d;
        mejor = j;
      }
    }
    if (mejor == p) break;
    libre[mejor] = 1;
    for (std::size_t interna = 0; interna <= p; ++interna) {
      std::vector<std::size_t> P;
      for (std::size_t j = 0; j < p; ++j) {
        if (libre[j]) P.push_back(j);
      }
      const std::vector<NReal> s = ResolverEn(A, b, P);
      NReal alfa = 1;
      bool todo_positivo = true;
      for (const std::size_t j : P) {
        if (s[j] <= 0) {
          todo_positivo = false;
          const NReal d = w[j] - s[j];
          if (d > 0) alfa = std::min(alfa, w[j] / d);
        }
      }
      if (todo_positivo) {
        w = s;
        break;
      }
      for (const std::size_t j : P) w[j] += alfa * (s[j] - w[j]);
      for (const std::size_t j : P) {
        if (w[j] <= 1e-14) {
          w[j] = 0;
          libre[j] = 0;
        }
      }
    }
  }
  return w;
}

}  // namespace

std::vector<NReal> AjustarPesosApilados(const std::vector<std::vector<NReal>>& x,
                                        const std::vector<NReal>& verdad,
                                        const std::vector<NReal>& previos, NReal contraccion) {
  const std::size_t p = previos.size(), n = std::min(x.size(), verdad.size());
  if (n == 0 || p == 0) return previos;
  std::vector<NReal> w0(p, 0.0);
  std::vector<char> usable(p, 1);
  for (std::size_t e = 0; e < p; ++e) {
    for (std::size_t k = 0; k < n; ++k) {
      if (!std::isfinite(x[k][e])) usable[e] = 0;
    }
    if (usable[e]) w0[e] = std::max(previos[e], 0.0);
  }
  // The ridge is measured in the columns' own units, so its strength means the same on a small
  // turbine and on a large farm.
  NReal escala = 0;
  int columnas = 0;
  for (std::size_t e = 0; e < p; ++e) {
    if (!usable[e]) continue;
    for (std::size_t k = 0; k < n; ++k) escala += x[k][e] * x[k][e];
    ++columnas;
  }
  if (columnas == 0 || !(escala > 0)) return previos;
  escala /= static_cast<NReal>(n) * columnas;
  // A trace of ridge even without pull keeps the normal equations solvable with equal columns.
  const NReal ridge = std::max(contraccion, 1e-9) * static_cast<NReal>(n) * escala;
  NReal verdad_media = 0;
  for (std::size_t k = 0; k < n; ++k) verdad_media += std::fabs(verdad[k]);
  verdad_media /= static_cast<NReal>(n);
  // Residuals below this count as this: an exact fit of one period must not take all the weight.
  const NReal piso = std::max(1e-3 * verdad_media, 1e-12);

  std::vector<NReal> w = w0, q(n), b(p);
  TMatriz A(p, std::vector<NReal>(p, 0.0));
  for (int iteracion = 0; iteracion < 100; ++iteracion) {
    NReal suma_q = 0;
    for (std::size_t k = 0; k < n; ++k) {
      NReal estimada = 0;
      for (std::size_t e = 0; e < p; ++e) {
        if (usable[e]) estimada += w[e] * x[k][e];
      }
      q[k] = 1 / std::max(std::fabs(verdad[k] - estimada), piso);
      suma_q += q[k];
    }
    // Weights of mean 1, so the ridge keeps the same strength through the iterations.
    for (NReal& y : q) y *= static_cast<NReal>(n) / suma_q;
    for (std::size_t a = 0; a < p; ++a) {
      b[a] = 0;
      for (std::size_t c = 0; c < p; ++c) A[a][c] = 0;
      if (!usable[a]) continue;
      for (std::size_t k = 0; k < n; ++k) b[a] += q[k] * x[k][a] * verdad[k];
      for (std::size_t c = 0; c < p; ++c) {
        if (!usable[c]) continue;
        for (std::size_t k = 0; k < n; ++k) A[a][c] += q[k] * x[k][a] * x[k][c];
      }
      A[a][a] += ridge;
      b[a] += ridge * w0[a];
    }
    const std::vector<NReal> nuevo = NoNegativos(A, b, usable);
    NReal cambio = 0;
    for (std::size_t e = 0; e < p; ++e) cambio = std::max(cambio, std::fabs(nuevo[e] - w[e]));
    w = nuevo;
    if (cambio < 1e-10) break;
  }
  return w;
}
