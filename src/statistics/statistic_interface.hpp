// Array statistics that the map fillers print once a grid is filled: extremes, sum and mean,
// root mean square and root mean square deviation of a double array, by array rank.
//
// Usual usage (a filled grid of the current map):
//   const auto st = statistic_interface::statistic_3(gm.GRIDVALUE, gm.nx, gm.ny, gm.nz,
//                                                    n_points, filemodule::Stream::report);
//   if (st) ... st->mean ...
//
// The divisor n is the caller's (the number of grid points): it divides the sum, the squares and the
// squared deviations, and is not compared with the number of values.
#pragma once

#include <optional>
#include <span>

#include "shell/streams.hpp"  // for Stream, the unit the block is printed on

namespace statistic_interface {

struct Statistics {
  double minimum = 0.0;  // over all values
  double maximum = 0.0;
  double sum = 0.0;   // every value once: the sum of the values a file of the array holds
  double mean = 0.0;  // sum / n
  double rms = 0.0;   // sqrt(sum of v^2 / n)
  double rmsd = 0.0;  // sqrt(sum of (v - mean)^2 / n)
};

// A figure whose sums go beyond the range of a double is printed as "overflow", and a line under the
// block says so (lib/overflow_figures.hpp); the returned figure is then not finite.
// A 3D array (nx x ny x nz, first index fastest): prints the four-line block in E form on unit.
// Nothing is computed or printed (nullopt) when n <= 0 or an extent is below 1.
std::optional<Statistics> statistic_3(std::span<const double> values, int nx, int ny, int nz, long long n,
                                      filemodule::Stream unit);
// A 2D array (nx x ny): the same figures, the mean, rms and rmsd lines in fixed point.
std::optional<Statistics> statistic_2(std::span<const double> values, int nx, int ny, long long n,
                                      filemodule::Stream unit);
// A 1D array of nx values: as statistic_2.
std::optional<Statistics> statistic_1(std::span<const double> values, int nx, long long n,
                                      filemodule::Stream unit);

}  // namespace statistic_interface
