// A stack of parallel 2D planes sharing one title, atom list and nx x ny grid (module map_plans_),
// and its plane-stack file.
//
// File layout: title; header (atom count, extents X Y Z); the atom lines; one dimension line
// nx ny nz; then the values of plane 1, plane 2, ... each as ny rows of nx values.
// Usual usage:
//   map_plans_::map_plans s; s.file_name = name;
//   map_plans_::get_dimap_plans(unit, s);  map_plans_::create_map_plans(s);  map_plans_::read_map_plans(unit,
//   s);
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shell/streams.hpp"  // for Stream

namespace map_plans_ {

struct map_plans {
  std::string file_name;
  std::string title = std::string(128, ' ');
  int natoms = 0;
  int nx = 0;
  int ny = 0;
  int nz = 0;
  double dimy = 0.0;
  double dimx = 0.0;
  double dimz = 0.0;
  std::optional<std::vector<std::string>> labat;
  std::optional<std::vector<std::array<double, 3>>> atomxyz;
  std::optional<std::vector<double>> grdval;  // nx * ny * nz, plane k at offset (k - 1) nx ny
};

void create_map_plans(map_plans& s);
void initialize_map_plans(map_plans& s);
void destroy_map_plans(map_plans& s);

// natoms, nx, ny, nz of the record's file; gridmodule ny and nz; closes the unit, or with keep_open
// leaves it open and rewound for read_map_plans.
void get_dimap_plans(filemodule::Stream unit, map_plans& s, bool keep_open = false);
// Writes the record in the layout above; closes the unit.
void write_map_plans(filemodule::Stream unit, map_plans& s);
// Reads a file of that layout into a record whose arrays were created for the file's sizes; the
// number of planes is the file's own nz.
void read_map_plans(filemodule::Stream unit, map_plans& s);

}  // namespace map_plans_
