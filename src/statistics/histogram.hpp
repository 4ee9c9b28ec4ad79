// Histogram of a grid's values, printed to the report with linear and logarithmic star bars after
// asking the interval width (one question per call; 0 declines the histogram).
#pragma once

#include <span>

namespace statistics {

// Values: nx x ny x nz, first index fastest. Intervals are one width wide and centred on whole
// multiples of it; the table runs from the interval holding the smallest value to the one holding
// the largest, at most 999 intervals (values beyond the last are then left out).
void histogram(int nx, int ny, int nz, std::span<const double> values);

}  // namespace statistics
