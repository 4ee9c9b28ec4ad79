// First- and second-difference variation measures of a 3D grid.
#include "statistics/variation.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

#include "statistics/value_sums.hpp"  // for value_spread, point_count

namespace statistics {
namespace {

// Floor of the sum of squared values, held in single precision: a grid of zeros divides by it.
const double kSquaresFloor = static_cast<double>(1.0e-10f);

// Sum over the three axes of the squared differences of the given order (1 or 2). Along an axis the
// grid is seen as (inner, along, outer): inner is the product of the extents before it (the stride of
// the axis), outer the product of those after it, so the innermost loop runs over contiguous values.
double difference_squares(std::span<const double> F, int nx, int ny, int nz, int order) {
  const std::size_t extents[3] = {static_cast<std::size_t>(nx), static_cast<std::size_t>(ny),
                                  static_cast<std::size_t>(nz)};
  double total = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const std::size_t along = extents[axis];
    if (along < static_cast<std::size_t>(order) + 1) continue;  // no difference fits on this axis
    const std::size_t inner = axis == 0 ? 1 : axis == 1 ? extents[0] : extents[0] * extents[1];
    const std::size_t outer = axis == 0 ? extents[1] * extents[2] : axis == 1 ? extents[2] : 1;
    double sum = 0.0;
    for (std::size_t o = 0; o < outer; ++o) {
      for (std::size_t a = order == 1 ? 0 : 1; a + 1 < along; ++a) {
        const double* at = F.data() + inner * (a + along * o);
        for (std::size_t in = 0; in < inner; ++in) {
          const double forward = at[in + inner] - at[in];
          const double d = order == 1 ? forward : forward - (at[in] - (at - inner)[in]);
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
  const double differences = difference_squares(F, nx, ny, nz, order);
  // Squares beyond the range of a double leave the ratio unknown (an infinity), unless there is no
  // difference at all.
  if (!std::isfinite(squares)) return differences == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
  return std::sqrt(differences / squares * (1.0 / 3.0));
}

}  // namespace

double variation_f1(std::span<const double> F, int nx, int ny, int nz) { return variation(F, nx, ny, nz, 1); }

double variation_f2(std::span<const double> F, int nx, int ny, int nz) { return variation(F, nx, ny, nz, 2); }

}  // namespace statistics
