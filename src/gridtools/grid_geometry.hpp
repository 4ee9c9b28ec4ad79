// Where a point of a 3D grid read from a file lies, from that grid's own header: its Cartesian
// position in Angstrom and its fractional position in the grid's cell.
#pragma once

#include <string_view>

#include "grids/map3d.hpp"            // for map
#include "lib/vectors.hpp"            // for Vec3
#include "model/molecule_module.hpp"  // for molecule (the atoms of a cube file)

namespace gridtools {

// The volume holding 1/0.52917706^3 cubic bohr: converts values per cubic bohr to per cubic Angstrom.
constexpr double per_cubic_bohr = 6.748340267776996;

enum class GridFormat { cube, xplor };

// Point (i, j, k), counted from 1. A cube grid's origin is Cartesian bohr and its steps the rows of
// the orientation matrix; an X-PLOR grid's origin holds the grid indices of its first point in a cell
// of ncell intervals per edge.
lib::Vec3 cartesian_position(const map_::map& m, GridFormat format, int i, int j, int k);
lib::Vec3 fractional_position(const map_::map& m, GridFormat format, int i, int j, int k);

// The nuclei of a cube file (`atoms`, as its reader keeps them: bohr) that lie within 0.02 A of a
// node of its grid are named in a warning, saying what they do to the result and what to do. A
// periodic grid is one unit cell, each plane once: a nucleus is measured against the nodes of the
// whole lattice of cells. Atoms of atomic number 0 have no nucleus. A sum over the nodes (`weighed`)
// is judged by the node's weight: a nucleus is named only where its node's value weighs in the sum of
// the grid's values (grids::dominates_sum).
enum class NodeJudgement { distance, weight_in_sum };
void warn_nodes_on_cube_nuclei(const map_::map& m, const molecule_module::molecule& atoms, bool periodic,
                               std::string_view file, std::string_view consequence, std::string_view remedy,
                               NodeJudgement judged = NodeJudgement::distance);

}  // namespace gridtools
