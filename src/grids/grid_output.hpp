// Output drivers of the current 3D grid: cube and Tessaloid files with the atom images inside the
// grid box (gridcube), X-PLOR maps (gridxp) and the point-value file of one-point maps (gridpt).
//
// Usual usage, once a map handler has filled gridmodule's values:
//   grids::gridcube();   // map kinds CU and IN
//   grids::gridxp();     // map kinds XP and XD
//   grids::gridpt("STAT");
#pragma once

#include <string_view>
#include <vector>

#include "grids/grid_atom.hpp"  // for grid_atom

namespace grids {

void gridcube();
void gridxp();
// command: ELEP, ELEX, ELEY, ELEZ write the field lines; any other name none.
void gridpt(std::string_view command);

// The images of the selected atoms inside the fractional box [lower, upper] under the kept symmetry
// operations (with lattice translations -2..+2 in the translation modes), each listed once, in the
// order operation, atom, translation. Used by gridcube.
std::vector<grid_atom> grid_atoms_in_box(const lib::Vec3& lower, const lib::Vec3& upper);

}  // namespace grids
