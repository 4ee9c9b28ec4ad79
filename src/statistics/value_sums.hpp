// Sums shared by the statistics routines: the extremes and sum of squares of a value array, the
// squared deviations from a mean, and the number of points a set of grid extents holds.
#pragma once

#include <cstddef>
#include <span>

namespace statistics {

struct ValueSpread {
  double minimum = 0.0;  // the largest double when there are no values
  double maximum = 0.0;  // its negative when there are no values
  double sum = 0.0;
  double sum_squares = 0.0;
};

// The sums below run over blocks of this many values, each block in order, and add the block sums
// in block order: the blocks are summed on all threads, and the figures are the same at any thread
// count (for at most one block, those of a plain loop).
inline constexpr std::size_t kSumBlock = 4096;

// Plain (unweighted) extremes, sum and sum of squares. Of equal extremes the first minimum and
// the last maximum are kept, as a serial scan does.
ValueSpread value_spread(std::span<const double> values);
// Sum of (v - mean)^2: the two-pass form, never negative.
double deviation_squares(std::span<const double> values, double mean);
// nx * ny * nz, or 0 when an extent is below 1. The arrays handed with the extents must hold that
// many values: a shorter one is a caller's fault (std::invalid_argument).
std::size_t point_count(int nx, int ny, int nz, std::size_t available);

}  // namespace statistics
