// The MASK operation of GRID: the points of a grid where a mask grid is not 0, written as a point
// list with the grid file's atoms in front and as the plain list "DAVU.potgrid".
#pragma once

#include <span>
#include <string>

#include "grids/grid_atom.hpp"          // for grid_atom
#include "grids/map3d.hpp"              // for map
#include "gridtools/grid_geometry.hpp"  // for GridFormat

namespace gridtools {

// Values are read as a potential in e/Angstrom; the second value column is in Hartree/e. Atom
// positions are Cartesian bohr as a cube file gives them. The scan stops after the first plane of
// the first index that brings the count above one million points.
void grid_manip_mask(std::span<const grids::grid_atom> atoms, const map_::map& values, const map_::map& mask,
                     GridFormat format, const std::string& outfile);

constexpr long long mask_point_limit = 1000000;

}  // namespace gridtools
