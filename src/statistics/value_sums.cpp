// Sums shared by the statistics routines.
#include "statistics/value_sums.hpp"

#include <limits>
#include <stdexcept>

namespace statistics {

ValueSpread value_spread(std::span<const double> values) {
  ValueSpread s;
  s.minimum = std::numeric_limits<double>::max();
  s.maximum = -std::numeric_limits<double>::max();
  for (double v : values) {
    if (v < s.minimum) s.minimum = v;
    if (v >= s.maximum) s.maximum = v;
    s.sum += v;
    s.sum_squares += v * v;
  }
  return s;
}

double deviation_squares(std::span<const double> values, double mean) {
  double d = 0.0;
  for (double v : values) d += (v - mean) * (v - mean);
  return d;
}

std::size_t point_count(int nx, int ny, int nz, std::size_t available) {
  if (nx < 1 || ny < 1 || nz < 1) return 0;
  const std::size_t n =
      static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
  if (available < n) throw std::invalid_argument("statistics: value array shorter than its grid extents");
  return n;
}

}  // namespace statistics
