// How rough a 3D grid is: the rms of its first or second finite differences along the three axes,
// relative to the rms of its values.
#pragma once

#include <span>

namespace statistics {

// sqrt((sum over the three axes of the squared first differences F(i+1) - F(i)) / (sum of F^2) / 3),
// differences taken inside the grid only (no wrap-around); the sum of squares is floored at 1e-10 so
// that a grid of zeros gives 0; infinite when the sum of squares goes beyond the range of a double
// and a difference is not 0. F holds nx x ny x nz values, first index fastest.
double variation_f1(std::span<const double> F, int nx, int ny, int nz);
// The same with the second differences F(i+1) + F(i-1) - 2 F(i) at the interior points of each axis.
double variation_f2(std::span<const double> F, int nx, int ny, int nz);

}  // namespace statistics
