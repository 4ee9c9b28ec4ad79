// Statistics of two grids and their correlation, printed line by line.
#include "statistics/grid_pair_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lib/overflow_figures.hpp"   // for figure_f, overflowed, overflow_note
#include "shell/writers.hpp"          // for write_line
#include "statistics/value_sums.hpp"  // for value_spread, deviation_squares, point_count

namespace statistics {
namespace {

using lib::figure_f;
using lib::overflow_note;
using lib::overflowed;

// Keeps the correlation finite for a constant grid (its rmsd is 0); held in single precision.
const double kSpreadFloor = static_cast<double>(1.0e-20f);

// Carries one grid's results from print_grid to print_pair, which needs both means for the
// covariance and both rmsds to normalise it.
struct GridFigures {
  double mean = 0.0;
  double rmsd = 0.0;
  bool overflow = false;  // a figure printed as overflow
};

// Prints one grid's block. The divisor n is the value count as a double and must be above 0, since
// it is used unchecked.
GridFigures print_grid(std::span<const double> values, double n, filemodule::Stream unit) {
  const auto spread = value_spread(values);
  GridFigures g;
  g.mean = spread.sum / n;
  filemodule::write_line(unit, " mean=" + figure_f(g.mean, 15, 5));
  filemodule::write_line(
      unit, " minimum & maximum values " + figure_f(spread.minimum, 15, 6) + figure_f(spread.maximum, 15, 6));
  const double rms = std::sqrt(spread.sum_squares / n);
  // A second pass over the values, because the deviations need the finished mean. For the values 1
  // and 3 the mean is 2, the rms sqrt(10/2) = 2.236 and the rmsd sqrt(2/2) = 1.
  g.rmsd = std::sqrt(deviation_squares(values, g.mean) / n);
  filemodule::write_line(unit, " rms =" + figure_f(rms, 15, 5) + "   rmsd =" + figure_f(g.rmsd, 15, 5));
  g.overflow = overflowed(g.mean) || overflowed(rms) || overflowed(g.rmsd);
  return g;
}

void print_pair(std::size_t count, std::span<const double> grid1, std::span<const double> grid2,
                filemodule::Stream unit) {
  if (count == 0) return;
  // Both spans are cut to the same length so that index p pairs the same point in each; count must
  // not exceed either size.
  grid1 = grid1.first(count);
  grid2 = grid2.first(count);
  const double n = static_cast<double>(count);
  filemodule::write_line(unit, " grid #1 ");
  const GridFigures g1 = print_grid(grid1, n, unit);
  filemodule::write_line(unit, "");
  filemodule::write_line(unit, " grid #2 ");
  const GridFigures g2 = print_grid(grid2, n, unit);
  double cov = 0.0;
  for (std::size_t p = 0; p < count; ++p) cov += (grid1[p] - g1.mean) * (grid2[p] - g2.mean);
  cov /= n;
  // Dividing by one rmsd at a time avoids their product, which could overflow. Grids {1, 3} and
  // {2, 6} give cov = 2 and rmsds 1 and 2, hence a correlation of 1.
  const double correlation = lib::derived_figure(
      cov / std::max(g1.rmsd, kSpreadFloor) / std::max(g2.rmsd, kSpreadFloor), {cov, g1.rmsd, g2.rmsd});
  filemodule::write_line(unit, " correlation map1*map2 = " + figure_f(correlation, 15, 5));
  // One note after both blocks covers either grid and the correlation.
  if (g1.overflow || g2.overflow || overflowed(correlation)) filemodule::write_line(unit, overflow_note());
}

}  // namespace

void statistic_plan(int nx, int ny, std::span<const double> grid1, std::span<const double> grid2,
                    filemodule::Stream unit) {
  // The smaller size is passed as the limit, so that one count serves both grids; a plane counts
  // as a single layer.
  const std::size_t count = point_count(nx, ny, 1, std::min(grid1.size(), grid2.size()));
  print_pair(count, grid1, grid2, unit);
}

void statistic_dim3(int nx, int ny, int nz, std::span<const double> grid1, std::span<const double> grid2,
                    filemodule::Stream unit) {
  const std::size_t count = point_count(nx, ny, nz, std::min(grid1.size(), grid2.size()));
  print_pair(count, grid1, grid2, unit);
}

}  // namespace statistics
