// The BASI command: the atomic basin function (minus the radial derivative of a property seen from
// one centre atom) on a grid around that atom, with nodes beyond the basin filled without evaluation.
//
// Usual usage: the command interpreter calls pro_basin() once a parameters file is loaded; it asks
// the property, prepares the grid and the evaluator, fills (charj2_basin) and writes the grid.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "lib/derivatives.hpp"  // for Evaluator
#include "lib/vectors.hpp"      // for Vec3, Mat3

namespace basins {

// The grid a basin function fill works on: node (i, j, k), 1-based, lies at the Cartesian point
// axes (origin + (i-1, j-1, k-1) * step).
struct BasinFunctionGrid {
  int nx = 0;
  int ny = 0;
  int nz = 0;
  lib::Vec3 origin{};
  lib::Vec3 step{};
  lib::Mat3 axes{};
  lib::Vec3 centre{};          // Cartesian position of the centre atom
  std::vector<double> values;  // nx * ny * nz, i fastest
  long long excluded = 0;      // nodes given a value without evaluation
  int shells = 0;              // shells around the centre node that were walked
};

// Fills grid.values with the basin function of f, shell by shell outward from the centre node,
// calling before_shell(s), when given, before shell s is walked (the caller's progress line).
// Each axis keeps its own node count, so grids that are not cubes are filled within their bounds.
// Writes nothing; the caller reports (what f notes goes to the caller's open record).
void fill_basin_function(BasinFunctionGrid& grid, lib::Evaluator f,
                         const std::function<void(int)>& before_shell = {});

// The fill of the current grid (gridmodule) with its console and check-file lines; code ("DEN" or
// "POT") only names the property in the check file.
void charj2_basin(lib::Evaluator f, std::string_view code);

// Handler of BASI.
void pro_basin();

}  // namespace basins
