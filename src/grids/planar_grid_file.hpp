// The planar grid file written after every 2D map, and the fallback reader of its values.
#pragma once

#include <string>
#include <vector>

#include "shell/streams.hpp"  // for Stream

namespace grids {

// The field of one value of a planar grid file (E14.6).
constexpr int planar_value_width = 14;

// Writes the current plane grid of gridmodule (one section per plane) to the file chosen through
// outputfile::chooseoutputfile, then releases the values and the atoms-in-plane lists.
void writegrid2d();

// The value words of the first section, numbers that touch split at their sign; fills
// tokens[0 .. nx*ny-1].
void read_grid2d_general(filemodule::Stream unit, int nx, int ny, int nz, int natoms,
                         std::vector<std::string>& tokens);

// The title of the planar grid file for the current property (80 characters).
std::string planar_title();

}  // namespace grids
