// Matrix square root by fixed-point iteration, and the cell orthogonalisation matrix.
#include "lib/matrix_sqrt.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/matrix_inverse.hpp"  // for determ_n_real

namespace lib {

// Computes a matrix square root by a fixed number of iterations and, independently, builds an
// upper triangular matrix from cell lengths and cosines. The root routine stores the identity in x
// before reading a, so x must not overlap a and the early returns still leave a defined result. It
// then scales a by its largest diagonal element, iterates, and scales back; there is no
// convergence test.
void matr_sqrt(int n, std::span<const float> a, std::span<float> x) {
  const std::size_t nn = static_cast<std::size_t>(n);
  auto idx = [nn](std::size_t i, std::size_t j) { return i * nn + j; };
  std::vector<float> identity(nn * nn, 0.0f);
  for (std::size_t i = 0; i < nn; ++i) identity[idx(i, i)] = 1.0f;
  std::copy(identity.begin(), identity.end(), x.begin());

  // Positivity test on the determinant of the whole matrix (order n; n = 1 is its own determinant).
  const float d = n >= 2 ? determinant::determ_n_real(n, a.first(nn * nn)) : a[0];
  if (d < 0.0f) return;
  // The small starting value keeps the reciprocal finite when the diagonal is all zero.
  float largest = 1.0e-10f;
  for (std::size_t i = 0; i < nn; ++i) {
    if (a[idx(i, i)] < 0.0f) return;
    if (largest <= a[idx(i, i)]) largest = a[idx(i, i)];
  }
  std::vector<float> scaled(nn * nn), correction(nn * nn);
  const float reciprocal = 1.0f / largest;
  for (std::size_t k = 0; k < nn * nn; ++k) scaled[k] = a[k] * reciprocal;

  // x <- x + (B - x^2) / 4, written as ((I + B - (x - I)^2) + 2 x) / 4.
  for (int step = 0; step < 30 * n; ++step) {
    for (std::size_t i = 0; i < nn; ++i)
      for (std::size_t j = 0; j < nn; ++j) {
        float s = 0.0f;
        for (std::size_t k = 0; k < nn; ++k)
          s += (x[idx(i, k)] - identity[idx(i, k)]) * (x[idx(k, j)] - identity[idx(k, j)]);
        // The square is completed in a separate buffer because every element of it reads x, which
        // must not change midway.
        correction[idx(i, j)] = s;
      }
    for (std::size_t k = 0; k < nn * nn; ++k)
      x[k] = ((identity[k] + scaled[k] - correction[k]) + 2.0f * x[k]) * 0.25f;
  }
  const float root = std::sqrt(largest);
  for (std::size_t k = 0; k < nn * nn; ++k) x[k] *= root;
}

void orth_matr(const Vec3f& cell, const Vec3f& cosines, Mat3f& m,
               const std::function<void(std::string_view)>& log) {
  if (log) log("Starting Subroutine ORTH_MATR ");
  const float c1 = cosines[0], c2 = cosines[1], c3 = cosines[2];
  // s2 and s3 are divisors below, so neither cosines[1] nor cosines[2] may be 1 or -1.
  const float s2 = std::sqrt(1.0f - c2 * c2);
  const float s3 = std::sqrt(1.0f - c3 * c3);
  // w fixes the third edge's y part so that its dot product with the second edge matches c1; s
  // supplies the remaining height. With all cosines zero, w is 0, s is 1 and m is diagonal.
  const float w = (c1 - c2 * c3) / (s2 * s3);
  const float s = std::sqrt(1.0f - w * w);
  m = {Vec3f{cell[0], cell[1] * c3, cell[2] * c2}, Vec3f{0.0f, cell[1] * s3, cell[2] * w * s2},
       Vec3f{0.0f, 0.0f, cell[2] * s * s2}};
}

}  // namespace lib
