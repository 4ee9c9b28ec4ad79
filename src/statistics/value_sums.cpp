// Sums shared by the statistics routines.
#include "statistics/value_sums.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace statistics {
namespace {

// Minimum starts at the largest double and maximum at its negative, so finite values can replace
// both. A NaN fails both comparisons and leaves the extremes alone, but it does pass into the two
// sums.
ValueSpread serial_spread(std::span<const double> values) {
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

double serial_deviation_squares(std::span<const double> values, double mean) {
  double d = 0.0;
  for (double v : values) d += (v - mean) * (v - mean);
  return d;
}

// of_block(block) for every block of kSumBlock values (the last one shorter), on all threads.
template <class Result, class OfBlock>
std::vector<Result> per_block(std::span<const double> values, OfBlock of_block) {
  // Rounds up, so a partial block counts: 10000 values give (10000 + 4095) / 4096 = 3 blocks, the
  // last starting at 8192 with 1808 values. An empty array gives none.
  const std::size_t blocks = (values.size() + kSumBlock - 1) / kSumBlock;
  std::vector<Result> result(blocks);
#pragma omp parallel for schedule(dynamic, 8) if (blocks > 1)
  for (long long b = 0; b < static_cast<long long>(blocks); ++b) {
    const std::size_t first = static_cast<std::size_t>(b) * kSumBlock;
    // Each block writes its own slot, so the threads need no lock and the order in which they
    // finish leaves no trace in the result.
    result[static_cast<std::size_t>(b)] =
        of_block(values.subspan(first, std::min(kSumBlock, values.size() - first)));
  }
  return result;
}

}  // namespace

ValueSpread value_spread(std::span<const double> values) {
  ValueSpread s;
  s.minimum = std::numeric_limits<double>::max();
  s.maximum = -std::numeric_limits<double>::max();
  for (const ValueSpread& b : per_block<ValueSpread>(values, &serial_spread)) {
    if (b.minimum < s.minimum) s.minimum = b.minimum;
    // The same >= as in the block scan: 0.0 and -0.0 compare equal, so the later one is kept.
    if (b.maximum >= s.maximum) s.maximum = b.maximum;
    s.sum += b.sum;
    s.sum_squares += b.sum_squares;
  }
  return s;
}

double deviation_squares(std::span<const double> values, double mean) {
  double d = 0.0;
  for (double b : per_block<double>(
           values, [mean](std::span<const double> block) { return serial_deviation_squares(block, mean); }))
    d += b;
  return d;
}

std::size_t point_count(int nx, int ny, int nz, std::size_t available) {
  if (nx < 1 || ny < 1 || nz < 1) return 0;
  // Widened before multiplying: 2000 x 2000 x 2000 is 8e9, beyond a 32-bit int.
  const std::size_t n =
      static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
  if (available < n) throw std::invalid_argument("statistics: value array shorter than its grid extents");
  return n;
}

}  // namespace statistics
