// Matrix inverses and determinants.
#include "lib/matrix_inverse.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "lib/failure.hpp"         // for Failure
#include "lib/fortran_format.hpp"  // for fmt_f

namespace lib {
namespace {

// The singular 3x3 matrix in the report, column by column, before the run ends.
[[noreturn]] void singular_3x3(const Mat3& a) {
  std::vector<std::string> lines{"", "matrix = "};
  for (int j = 0; j < 3; ++j)
    lines.push_back(fortran::fmt_f(a[0][j], 9, 5) + fortran::fmt_f(a[1][j], 9, 5) +
                    fortran::fmt_f(a[2][j], 9, 5));
  lines.insert(lines.end(), {"", ""});
  throw Failure("DIVIDING BY  DETERMINANT   IN A 3x3 MATRIX INVERSION", " DETERMINANT = 0 ", "",
                std::move(lines));
}

// Splits a into a unit lower and an upper triangle, then solves for one column of the inverse at a
// time: forward through lower, backward through upper. For rows (4, 2) and (2, 3), f is 0.5 and
// upper becomes (4, 2), (0, 2); column 1 gives y = (1, -0.5) and x = (0.375, -0.25). n must be at
// least 1.
template <class T>
void lu_inverse(std::span<const T> a, std::span<T> ainv, int n) {
  const std::size_t nn = static_cast<std::size_t>(n);
  auto idx = [nn](int i, int j) {
    return static_cast<std::size_t>(i - 1) * nn + static_cast<std::size_t>(j - 1);
  };
  // Elimination works on this copy, so a stays unchanged and is not read again once ainv is being
  // written.
  std::vector<T> w(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(nn * nn));
  std::vector<T> lower(nn * nn, T(0)), upper(nn * nn, T(0));
  std::vector<T> e(nn), y(nn), x(nn);
  for (int k = 1; k <= n - 1; ++k)
    for (int i = k + 1; i <= n; ++i) {
      const T f = w[idx(i, k)] / w[idx(k, k)];
      lower[idx(i, k)] = f;
      // Column k below the diagonal keeps its old values in w; upper is later filled from the
      // diagonal rightwards, so they are never picked up.
      for (int j = k + 1; j <= n; ++j) w[idx(i, j)] -= f * w[idx(k, j)];
    }
  for (int i = 1; i <= n; ++i) {
    lower[idx(i, i)] = T(1);
    for (int j = i; j <= n; ++j) upper[idx(i, j)] = w[idx(i, j)];
  }
  for (int c = 1; c <= n; ++c) {
    for (int i = 1; i <= n; ++i) e[i - 1] = (i == c) ? T(1) : T(0);
    // No division is needed in the forward pass because the diagonal of lower is 1.
    y[0] = e[0];
    for (int i = 2; i <= n; ++i) {
      T sum = T(0);
      for (int j = 1; j <= i - 1; ++j) sum += lower[idx(i, j)] * y[j - 1];
      y[i - 1] = e[i - 1] - sum;
    }
    // This entry is multiplied by a reciprocal while the later ones are divided directly; the two
    // forms can round differently, so swapping them may alter the last digits.
    x[nn - 1] = y[nn - 1] * (T(1) / upper[idx(n, n)]);
    for (int i = n - 1; i >= 1; --i) {
      x[i - 1] = y[i - 1];
      for (int j = n; j >= i + 1; --j) x[i - 1] -= upper[idx(i, j)] * x[j - 1];
      x[i - 1] = x[i - 1] / upper[idx(i, i)];
    }
    for (int i = 1; i <= n; ++i) ainv[idx(i, c)] = x[i - 1];
  }
}

// Gauss-Jordan with complete pivoting, in place; MaxOrder bounds the pivot lists.
template <int MaxOrder>
void gauss_jordan(std::span<double> a, int n, double& d) {
  auto at = [&](int i, int j) -> double& {
    return a[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j - 1)];
  };
  // Entries 1 to n are used, hence the extra element; n above MaxOrder would write past the end.
  // l[k] and m[k] remember the row and column exchanged at step k for the undo pass.
  std::array<int, MaxOrder + 1> l{}, m{};
  d = 1.0;
  for (int k = 1; k <= n; ++k) {
    double big = at(k, k);
    l[k] = k;
    m[k] = k;
    // Searches the whole remaining block for the largest magnitude but keeps its sign in big. The
    // strict comparison lets the first of equal candidates win, scanning down each column in turn.
    for (int j = k; j <= n; ++j)
      for (int i = k; i <= n; ++i)
        if (std::abs(big) < std::abs(at(i, j))) {
          big = at(i, j);
          l[k] = i;
          m[k] = j;
        }
    // One of the two exchanged rows is negated, which cancels the sign change of a swap, so the
    // plain product of pivots is the signed determinant. For rows (1, 2) and (3, 4) the pivots are
    // 4 and -0.5, giving d = -2.
    if (l[k] > k)
      for (int c = 1; c <= n; ++c) {
        const double hold = -at(k, c);
        at(k, c) = at(l[k], c);
        at(l[k], c) = hold;
      }
    if (m[k] > k)
      for (int r = 1; r <= n; ++r) {
        const double hold = -at(r, k);
        at(r, k) = at(r, m[k]);
        at(r, m[k]) = hold;
      }
    // big is the largest element left, so zero means the whole remaining block is zero. The return
    // skips the undo pass, leaving rows and columns exchanged.
    if (big == 0.0) {
      d = 0.0;
      return;
    }
    // The pivot column is turned into negated multipliers first, which is why the update below
    // adds its product instead of subtracting.
    for (int i = 1; i <= n; ++i)
      if (i != k) at(i, k) = at(i, k) / (-big);
    for (int i = 1; i <= n; ++i) {
      if (i == k) continue;
      for (int j = 1; j <= n; ++j)
        if (j != k) at(i, j) = at(i, k) * at(k, j) + at(i, j);
    }
    // The pivot row is scaled only now because the update above needs its undivided values.
    for (int j = 1; j <= n; ++j)
      if (j != k) at(k, j) = at(k, j) / big;
    d = d * big;
    at(k, k) = 1.0 / big;
  }
  // Exchanges are undone last to first, with roles swapped: a row exchange of the matrix becomes a
  // column exchange of its inverse, and the reverse. Step n had a single candidate and never
  // exchanges, so the loop starts at n - 1.
  for (int k = n - 1; k >= 1; --k) {
    const int i = l[k];
    if (i > k)
      for (int j = 1; j <= n; ++j) {
        const double hold = at(j, k);
        at(j, k) = -at(j, i);
        at(j, i) = hold;
      }
    const int j = m[k];
    if (j > k)
      for (int c = 1; c <= n; ++c) {
        const double hold = at(k, c);
        at(k, c) = -at(j, c);
        at(j, c) = hold;
      }
  }
}

}  // namespace

void inverse_matrice3_3(const Mat3& a, Mat3& ainv, double& det) {
  Mat3 adj;
  for (int i = 0; i < 3; ++i) {
    // Cyclic indices build the cofactor signs into the order of the products: i = 1 gives j = 2, k
    // = 0, so no separate sign factor is needed.
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    adj[i][0] = a[1][j] * a[2][k] - a[1][k] * a[2][j];
    adj[i][1] = a[0][k] * a[2][j] - a[0][j] * a[2][k];
    adj[i][2] = a[0][j] * a[1][k] - a[0][k] * a[1][j];
  }
  const double d = adj[0][0] * a[0][0] + adj[0][1] * a[1][0] + adj[0][2] * a[2][0];
  // The test is for exact zero, so a nearly singular matrix is still inverted. When it throws,
  // ainv and det have not been touched.
  if (d == 0.0) singular_3x3(a);
  const double reciprocal = 1.0 / d;
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c) ainv[i][c] = adj[i][c] * reciprocal;
  det = d;
}

void inverse_matrice3_3(const Mat3& a, Mat3& ainv) {
  double det = 0.0;
  inverse_matrice3_3(a, ainv, det);
}

void get_metric_tensor(const Vec3& cell, const Vec3& cosines, Mat3& g) {
  g[0][0] = cell[0] * cell[0];
  g[1][1] = cell[1] * cell[1];
  g[2][2] = cell[2] * cell[2];
  // Each off-diagonal term takes the cosine of the angle between its two edges, which has the
  // index of the third edge: lengths 2 and 3 with cosines[2] = 0.5 give 3.
  g[0][1] = g[1][0] = cell[0] * cell[1] * cosines[2];
  g[0][2] = g[2][0] = cell[0] * cell[2] * cosines[1];
  g[1][2] = g[2][1] = cell[1] * cell[2] * cosines[0];
}

void inverse_mat_dp(std::span<const double> a, std::span<double> ainv, int n) {
  lu_inverse<double>(a, ainv, n);
}
void inverse(std::span<const float> a, std::span<float> ainv, int n) { lu_inverse<float>(a, ainv, n); }

void minv(std::span<double> a, int n, double& d) { gauss_jordan<13>(a, n, d); }
void matrix_inv(std::span<double> a, int n, double& d) { gauss_jordan<9>(a, n, d); }

// NaN is the only value unequal to itself; compiler options that assume NaN never occurs, such as
// -ffast-math, would defeat this.
bool isnan_dp(double x) { return x != x; }

}  // namespace lib

namespace determinant {
namespace {

// Recurses down to 2x2 blocks, n!/2 of them (60 for n = 5), so it suits small orders only. It
// never divides, which keeps the int version exact as long as no product or sum overflows.
template <class T>
T cofactor_determinant(int n, std::span<const T> a) {
  const std::size_t nn = static_cast<std::size_t>(n);
  auto at = [&](int i, int j) {
    return a[static_cast<std::size_t>(i - 1) * nn + static_cast<std::size_t>(j - 1)];
  };
  if (n == 2) return at(2, 2) * at(1, 1) - at(2, 1) * at(1, 2);
  const int m = n - 1;
  // One buffer per recursion level serves every k, since the deeper call only reads it.
  std::vector<T> minor(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
  T result = T(0);
  for (int k = 1; k <= n; ++k) {
    // r counts the rows kept and advances only past the k test, so the minor stays dense when row
    // k is dropped.
    for (int i = 1, r = 0; i <= n; ++i) {
      if (i == k) continue;
      for (int j = 2; j <= n; ++j) minor[static_cast<std::size_t>(r * m + (j - 2))] = at(i, j);
      ++r;
    }
    const T sign = (k % 2 == 1) ? T(1) : T(-1);
    result += sign * at(k, 1) * cofactor_determinant<T>(m, minor);
  }
  return result;
}

}  // namespace

double determ_n_real8(int n, std::span<const double> a) { return cofactor_determinant<double>(n, a); }

double determ_n_real8(int n, const lib::Mat3& a) {
  if (n == 2) return a[1][1] * a[0][0] - a[1][0] * a[0][1];
  // The expansion of the general routine for n = 3, term by term in the same order.
  double result = 0.0;
  result += 1.0 * a[0][0] * (a[2][2] * a[1][1] - a[2][1] * a[1][2]);
  result += -1.0 * a[1][0] * (a[2][2] * a[0][1] - a[2][1] * a[0][2]);
  result += 1.0 * a[2][0] * (a[1][2] * a[0][1] - a[1][1] * a[0][2]);
  return result;
}

float determ_n_real(int n, std::span<const float> a) { return cofactor_determinant<float>(n, a); }
int determ_n_integer(int n, std::span<const int> a) { return cofactor_determinant<int>(n, a); }

}  // namespace determinant
