// Local atomic axis frames: for every atom of the working list, three orthonormal axes in fractional
// components, built from its axis code and axis atoms, stored in params::state.dloc.
//
// Usual usage: model::coordsys() before every calculation that rotates multipole populations;
// then read params::state.dloc[i - 1] (columns X, Y, Z of atom i, see params.hpp).
#pragma once

#include <string_view>

#include "lib/vectors.hpp"            // for Vec3
#include "model/molecule_module.hpp"  // for molecule
#include "shell/streams.hpp"          // for Stream

namespace model {

// Builds the frames of all atoms, fills missing axis atoms of low levels, lists the frames in the
// check file; ends the run on an axis definition that cannot give a frame.
void coordsys();
// Fractional vector from atom i to axis atom k (signed: reversed) moved by the code; d is the
// direction 1..3 for the trace and the messages.
void xtrvct_qx(int i, int d, int k, std::string_view code, lib::Vec3& v);
// 1 for x, X, 1; 2 for y, Y, 2; 3 for z, Z, 3; 0 otherwise (first character only).
int decodax(std::string_view text);
// The table of the axis definitions of the working atom list.
void write_axes_info(const molecule_module::molecule& mol, filemodule::Stream stream);

}  // namespace model
