// One 2D plane grid of a planar grid file (module map2d_): the record, its life and its file routines.
//
// Usual usage (the GRID command on planar files):
//   map2d_::map2d in; in.file_name = name;
//   map2d_::get_dimap2d(unit, in);      // natoms, nx, ny from the header
//   map2d_::create_map2d(in);
//   map2d_::read_map2d(unit, in);
//   ... arithmetic into a result record, map2d_::write_map2d(unit, result) ...
//   map2d_::destroy_map2d(in);
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shell/filemodule.hpp"  // for Stream

namespace map2d_ {

struct map2d {
  std::string file_name;
  std::string title = std::string(128, ' ');
  int natoms = 0;
  int nx = 0;
  int ny = 0;
  double dimy = 0.0;
  double dimx = 0.0;
  double dimz = 0.0;
  std::optional<std::vector<std::string>> labat;              // natoms labels of 5 characters
  std::optional<std::vector<std::array<double, 3>>> atomxyz;  // x, y, h of each atom line
  std::optional<std::vector<double>> grdval;                  // nx * ny values, i fastest
};

void create_map2d(map2d& m);
void initialize_map2d(map2d& m);
void destroy_map2d(map2d& m);

// Header only: natoms, nx, ny of the record's file; gridmodule ny and nz; closes the unit.
void get_dimap2d(filemodule::Stream unit, map2d& m);
// The first section of the record's file into the record (arrays held with the file's sizes).
void read_map2d(filemodule::Stream unit, map2d& m);
// The record as a one-section file; closes the unit.
void write_map2d(filemodule::Stream unit, map2d& m);

// The name a grid file is shown by: its bare name inside the working directory, else the whole
// name. Leaves the bare name in filemodule's grid2d_name.
std::string shown_name(const std::string& file_name);

}  // namespace map2d_
