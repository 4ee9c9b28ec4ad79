// The Gaussian cube file: the writer of 3D grids, the writer of plane stacks as cubes, and the
// reader into a 3D map record. Lengths in the file are bohr, values e/bohr^n.
//
// Usual usage:
//   outputfile::chooseoutputfile();               // unit 31 open on the new file
//   grids::writgridcube(unit, code, kind, ...);   // writes and closes it
//   map_::get_cube_info(unit, m, mol, 1, msg, name); map_::read_cube_grid(unit, m, 1, msg, name);
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "grids/grid_atom.hpp"        // for grid_atom
#include "grids/map3d.hpp"            // for map
#include "lib/vectors.hpp"            // for Vec3, Mat3
#include "model/molecule_module.hpp"  // for molecule
#include "shell/file_outcome.hpp"     // for FileOutcome
#include "shell/streams.hpp"          // for Stream

namespace grids {

using Cell = std::array<double, 6>;  // a, b, c (Angstrom), alpha, beta, gamma (degrees)

// One value in its 13 columns: exp(13.5), or, when the exponent needs three digits, a
// three-digit exponent with its letter E and four mantissa digits, so that every reader parses it
// and a blank still separates it from its neighbour.
std::string cube_value(double v);
// The same field written at out (cube_value_width characters); returns the end.
constexpr int cube_value_width = 13;
char* put_cube_value(char* out, double v);

// density_kind "MAN": a grid read from a file, atom positions already Cartesian bohr. The outcome of
// the file's close names the file written.
filemodule::FileOutcome writgridcube(filemodule::Stream unit, std::string_view property_code,
                                     std::string_view density_kind, std::string_view par_file_name,
                                     std::string_view refl_file_name, const lib::Vec3& steps,
                                     const lib::Vec3& origin, int nx, int ny, int nz,
                                     std::span<const double> values, const Cell& cell, int natoms,
                                     std::span<const grid_atom> atoms);
// The current stack of planes of gridmodule as a cube file (asks the file name).
void writegridpl2cu();

// f2o: columns are the cell vectors (Angstrom); axes: row i is grid step vector i.
void get_matrix_header(const Cell& cell, const lib::Vec3& steps, lib::Mat3& axes, lib::Mat3& f2o);
double cellvolume(const Cell& cell);

}  // namespace grids

namespace map_ {

void get_cube_info(filemodule::Stream unit, map& m, molecule_module::molecule& mol, int verbose,
                   filemodule::Stream msg, std::string_view file_name);
void read_cube_grid(filemodule::Stream unit, map& m, int verbose, filemodule::Stream msg,
                    std::string_view file_name);
void write_cube_grid(filemodule::Stream unit, const map& m, const molecule_module::molecule& mol, int flag,
                     filemodule::Stream msg);

}  // namespace map_
