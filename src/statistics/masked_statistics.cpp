// Statistics of the values a mask selects, in one pass over the grid.
#include "statistics/masked_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "statistics/value_sums.hpp"  // for point_count

namespace statistics {

MaskedStatistics statistic_mask(int nx, int ny, int nz, std::span<const double> grid,
                                std::span<const double> mask) {
  const std::size_t n = point_count(nx, ny, nz, std::min(grid.size(), mask.size()));
  MaskedStatistics st;
  double sum = 0.0, squares = 0.0;
  double vmin = std::numeric_limits<double>::max(), vmax = -std::numeric_limits<double>::max();
  for (std::size_t p = 0; p < n; ++p) {
    if (mask[p] == 0.0) continue;
    const double v = grid[p];
    sum += v;
    squares += v * v;
    vmax = std::max(vmax, v);
    vmin = std::min(vmin, v);
    ++st.count;
  }
  if (st.count == 0) return st;
  const double count = static_cast<double>(st.count);
  st.mean = sum / count;
  st.rms = std::sqrt(squares / count);
  // One-pass form: rounding can leave a tiny negative variance for equal values. Sums beyond the
  // range of a double leave no variance to take (infinity less infinity): the rmsd overflows too.
  st.rmsd = std::isfinite(squares) && std::isfinite(st.mean)
                ? std::sqrt(std::max(0.0, (squares - count * st.mean * st.mean) / count))
                : std::numeric_limits<double>::infinity();
  st.minimum = vmin;
  st.maximum = vmax;
  return st;
}

}  // namespace statistics
