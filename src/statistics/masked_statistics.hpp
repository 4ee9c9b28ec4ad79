// Statistics of a grid's values at the points a mask grid of the same shape selects: the figures
// the STAT operation of GRID prints within a mask and for the positive or negative values alone.
#pragma once

#include <span>

namespace statistics {

struct MaskedStatistics {
  long long count = 0;  // points selected; 0 when the mask selects none
  double mean = 0.0;    // every figure is 0 when count is 0
  double rms = 0.0;
  double rmsd = 0.0;  // population form (divided by count), never negative; infinite when the sums are
  double minimum = 0.0;
  double maximum = 0.0;
};

// A point is selected where its mask value is not equal to 0 (a NaN mask value selects it). grid and
// mask hold nx x ny x nz values, first index fastest. Prints nothing.
MaskedStatistics statistic_mask(int nx, int ny, int nz, std::span<const double> grid,
                                std::span<const double> mask);

}  // namespace statistics
