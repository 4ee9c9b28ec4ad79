// The closest-atom grid "zatomic.grd": the atomic number of the nearest atom at every grid point.
#pragma once

#include <span>

namespace grids {

// Written in the working directory, Z sections of nx*ny numbers, six to a line.
void write_grid_xp_int(int nx, int ny, int nz, std::span<const int> values);

}  // namespace grids
