// The input files of the Tessaloid topology program: a text atom list and a binary grid.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "grids/cube_file.hpp"  // for Cell, grid_atom
#include "shell/streams.hpp"    // for Stream

namespace grids {

// unit: connected to the atom-list file (closed here). The binary grid goes beside the parameters
// file (see tessaloid_binary_name). Arguments as for writgridcube; the reflection file is not used.
void writegrid_tessaloid(filemodule::Stream unit, std::string_view property_code,
                         std::string_view density_kind, std::string_view par_file_name,
                         std::string_view refl_file_name, const lib::Vec3& steps, const lib::Vec3& origin,
                         int nx, int ny, int nz, std::span<const double> values, const Cell& cell, int natoms,
                         std::span<const grid_atom> atoms);

// The binary grid's name: the parameters file's directory, its own name cut at its last "." (at
// least its first character), "-", the density kind in lower case, ".data".
std::string tessaloid_binary_name(std::string_view par_file_name, std::string_view density_kind);

// The first blank of text becomes "_".
void fill_underscore(std::string& text);
// The decimal digits of n (0 to 999) left-adjusted in 3 characters ("***" beyond).
std::string transform_character(int n);

}  // namespace grids
