// First- and second-difference variation measures of a 3D grid.
#include "statistics/variation.hpp"

#include <cmath>
#include <cstddef>

#include "statistics/value_sums.hpp"  // for value_spread, point_count

namespace statistics {
namespace {

// Floor of the sum of squared values, held in single precision: a grid of zeros divides by it.
const double kSquaresFloor = static_cast<double>(1.0e-10f);

// Sum over the three axes of the squared differences of the given order (1 or 2).
double difference_squares(std::span<const double> F, int nx, int ny, int nz, int order) {
  const std::size_t strides[3] = {1, static_cast<std::size_t>(nx),
                                  static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny)};
  const int extents[3] = {nx, ny, nz};
  double total = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const std::size_t s = strides[axis];
    double sum = 0.0;
    for (int k = 0; k < nz; ++k) {
      for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
          const int index[3] = {i, j, k};
          const int at = index[axis];
          const std::size_t p = static_cast<std::size_t>(i) + strides[1] * static_cast<std::size_t>(j) +
                                strides[2] * static_cast<std::size_t>(k);
          double d = 0.0;
          if (order == 1) {
            if (at + 1 >= extents[axis]) continue;
            d = F[p + s] - F[p];
          } else {
            if (at < 1 || at + 1 >= extents[axis]) continue;
            d = (F[p + s] - F[p]) - (F[p] - F[p - s]);
          }
          sum += d * d;
        }
      }
    }
    total += sum;
  }
  return total;
}

double variation(std::span<const double> F, int nx, int ny, int nz, int order) {
  const std::size_t n = point_count(nx, ny, nz, F.size());
  if (n == 0) return 0.0;
  double squares = value_spread(F.first(n)).sum_squares;
  if (squares < kSquaresFloor) squares = kSquaresFloor;
  return std::sqrt(difference_squares(F, nx, ny, nz, order) / squares * (1.0 / 3.0));
}

}  // namespace

double variation_f1(std::span<const double> F, int nx, int ny, int nz) { return variation(F, nx, ny, nz, 1); }

double variation_f2(std::span<const double> F, int nx, int ny, int nz) { return variation(F, nx, ny, nz, 2); }

}  // namespace statistics
