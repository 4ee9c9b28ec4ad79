// Statistics of two grids of the same size, one after the other, and their linear correlation:
// what the STAT operation of GRID prints for two planes or two 3D grids.
#pragma once

#include <span>

#include "shell/streams.hpp"  // for Stream, the unit the lines are printed on

namespace statistics {

// Two planes of nx x ny values (first index fastest): per grid its mean, extremes, rms and rmsd
// (population form, divided by N), then the correlation coefficient. Prints nothing when an extent
// is below 1. Neither grid is changed.
void statistic_plan(int nx, int ny, std::span<const double> grid1, std::span<const double> grid2,
                    filemodule::Stream unit);
// The same for two 3D grids of nx x ny x nz values.
void statistic_dim3(int nx, int ny, int nz, std::span<const double> grid1, std::span<const double> grid2,
                    filemodule::Stream unit);

}  // namespace statistics
