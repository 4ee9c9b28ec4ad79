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

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/errors.hpp"   // for errorw
#include "shell/writers.hpp"  // for write_line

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

// Header only: natoms, nx, ny of the record's file; gridmodule ny and nz; closes the unit, or with
// keep_open leaves it open and rewound for read_map2d.
void get_dimap2d(filemodule::Stream unit, map2d& m, bool keep_open = false);
// The first section of the record's file into the record (arrays held with the file's sizes): read
// on the unit where it is open (the file its question opened, read from its start), else opened there.
void read_map2d(filemodule::Stream unit, map2d& m);
// The record as a one-section file; closes the unit.
void write_map2d(filemodule::Stream unit, map2d& m);

// The name a grid file is shown by: its bare name inside the working directory, else the whole
// name. Leaves the bare name in gridmodule's grid2d_name.
std::string shown_name(const std::string& file_name);

// The sizes a grid file's header gives: its atom count and the numbers of points.
struct GridHeader {
  int natoms = 0;
  int nx = 0, ny = 0, nz = 0;
};
// Opens a grid file on unit (reporting opened_text and its name), reads its header sizes and
// closes it, or with keep_open leaves it open and rewound, so that its values are read on that same
// open; where names the reader in its messages.
GridHeader read_grid_header(filemodule::Stream unit, const std::string& file_name,
                            std::string_view opened_text, std::string_view where, bool keep_open = false);

// The head of a planar grid file as a full reader takes it: the title line, the atom count and
// extents, and the sizes of the dimension line (the atom lines go into the record's arrays).
struct PlanarHead {
  std::string title;
  int natoms = 0;
  double dimx = 0.0, dimy = 0.0, dimz = 0.0;
  int nx = 0, ny = 0, nz = 0;
};
// What the readers of the two planar kinds say apart: the line naming the file opened, and the
// message of a file ending before its atom-count line.
struct PlanarHeadTexts {
  std::string_view opened;
  std::string_view count_line_missing;
};
// Opens file_name on unit, names it on the report and the dialogue stream, and reads the head: the
// atom lines into labat and atomxyz, which must have room for the file's atom count, and the sizes,
// whose values (nx ny of one plane, or nx ny nz of every plane) must fit in value_room. Leaves the
// unit at the first value; where names the reader in its messages.
PlanarHead read_planar_head(filemodule::Stream unit, const std::string& file_name,
                            const PlanarHeadTexts& texts, std::vector<std::string>& labat,
                            std::vector<std::array<double, 3>>& atomxyz, std::size_t value_room,
                            bool every_plane, std::string_view where);
// The same into a plane or plane-stack record (its file, arrays and room): title, atom count,
// extents, atom lines, nx and ny; the head is returned for the sizes the record kind holds apart.
template <class Record>
PlanarHead read_planar_head(filemodule::Stream unit, Record& r, const PlanarHeadTexts& texts,
                            bool every_plane, std::string_view where) {
  const PlanarHead head =
      read_planar_head(unit, r.file_name, texts, *r.labat, *r.atomxyz, r.grdval->size(), every_plane, where);
  r.title = head.title;
  r.natoms = head.natoms;
  r.dimx = head.dimx;
  r.dimy = head.dimy;
  r.dimz = head.dimz;
  r.nx = head.nx;
  r.ny = head.ny;
  return head;
}

// The life of a plane record (a plane or a plane stack: the same atom and value arrays), each
// failure named with the record's own tags.

// The value array of n values and the atom arrays of natoms entries, made anew.
template <class Record>
void create_arrays(Record& r, std::size_t values, std::string_view grid_tag, std::string_view routine) {
  const auto na = static_cast<std::size_t>(std::max(r.natoms, 0));
  auto make = [&](auto& array, std::string_view name, std::size_t n, const auto& fill) {
    array.reset();
    try {
      array.emplace(n, fill);
    } catch (const std::bad_alloc&) {
      shell::errorw(0, "Cannot allocate " + std::string(grid_tag) + "%" + std::string(name) + " in " +
                           std::string(routine));
    }
  };
  make(r.grdval, "grdval", values, 0.0);
  make(r.labat, "labat", na, std::string(5, ' '));
  make(r.atomxyz, "atomxyz", na, std::array<double, 3>{});
}

// Blank title, labels, positions and values; the arrays must exist.
template <class Record>
void clear_arrays(Record& r, std::string_view tag) {
  if (!r.grdval) shell::errorw(0, std::string(tag) + "_grid%grdval not associated");
  if (!r.labat) shell::errorw(0, std::string(tag) + "_grid%labat not associated");
  if (!r.atomxyz) shell::errorw(0, std::string(tag) + "_grid%atomxyz not associated");
  r.dimy = r.dimx = r.dimz = 0.0;
  r.title = std::string(128, ' ');
  std::fill(r.labat->begin(), r.labat->end(), std::string(5, ' '));
  std::fill(r.atomxyz->begin(), r.atomxyz->end(), std::array<double, 3>{});
  std::fill(r.grdval->begin(), r.grdval->end(), 0.0);
}

// Releases the arrays; one never made is reported on the console.
template <class Record>
void release_arrays(Record& r, std::string_view tag) {
  auto release = [tag](auto& array, std::string_view name) {
    if (array) {
      array.reset();
      return;
    }
    filemodule::write_line(filemodule::Stream::console, "");
    filemodule::write_line(filemodule::Stream::console, "Cannot nullify unassociated " + std::string(tag) +
                                                            "%" + std::string(name) + " pointer");
  };
  release(r.grdval, "grdval");
  release(r.labat, "labat");
  release(r.atomxyz, "atomxyz");
}

}  // namespace map2d_
