// The plane stack record and its file: life of the record, header, write and read.
#include "grids/plane_stack.hpp"

#include <algorithm>
#include <new>

#include "grids/grid_file_io.hpp"  // for trim, fit, split_words, WordSource, close_checked
#include "grids/map2d.hpp"         // for shown_name, read_planar_head and the record's life
#include "lib/fixed_fields.hpp"    // for put_e: the values
#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f
#include "shell/errors.hpp"        // for errorw, erralloc
#include "shell/filemodule.hpp"    // for open_unit, close_unit
#include "shell/gridmodule.hpp"    // for ny, nz of the current grid
#include "shell/run_mode.hpp"      // for dialogue_stream
#include "shell/writers.hpp"       // for is_open, write_line

namespace map_plans_ {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
namespace io = grids::fileio;

// Needs nx, ny and nz set beforehand, usually by get_dimap_plans. A negative count is taken as 0
// and so gives an empty value array. The product is formed in std::size_t, so three large int
// counts do not overflow int.
void create_map_plans(map_plans& s) {
  const auto nx = static_cast<std::size_t>(std::max(s.nx, 0)),
             ny = static_cast<std::size_t>(std::max(s.ny, 0));
  const auto nz = static_cast<std::size_t>(std::max(s.nz, 0));
  map2d_::create_arrays(s, nx * ny * nz, "GRID_PLANS", "Create_MAP_PLANS");
  // The fresh arrays are cleared at once, so a record can be used before a file is read into it.
  initialize_map_plans(s);
}

void initialize_map_plans(map_plans& s) { map2d_::clear_arrays(s, "MAP_PLANS"); }

void destroy_map_plans(map_plans& s) { map2d_::release_arrays(s, "MAP_PLANS"); }

// Takes only the counts from the header, because the arrays must be sized from them before
// read_map_plans can fill them.
void get_dimap_plans(Stream unit, map_plans& s, bool keep_open) {
  const map2d_::GridHeader h = map2d_::read_grid_header(
      unit, s.file_name, " opened 2D grid file : ", "grid : GET_DIMAP_PLANS", keep_open);
  s.natoms = h.natoms;
  s.nx = h.nx;
  s.ny = h.ny;
  s.nz = h.nz;
  gridmodule::state.ny = s.ny;
  gridmodule::state.nz = s.nz;
}

// The caller must have filled labat and atomxyz for natoms atoms and grdval for nx * ny * nz
// values, as all three are dereferenced here.
void write_map_plans(Stream unit, map_plans& s) {
  const Stream msg = filemodule::dialogue_stream();
  const std::string shown = map2d_::shown_name(s.file_name);
  // A unit that is already open is written as it stands; file_name is opened only for a closed
  // one.
  if (!filemodule::is_open(unit)) {
    if (const filemodule::FileOutcome opened =
            filemodule::open_unit(unit, io::trim(s.file_name), filemodule::OpenMode::staged);
        !opened)
      io::write_failed(s.file_name, "plane-stack file", opened);
  }
  for (Stream out : {Stream::report, msg}) {
    filemodule::write_line(out, "");
    filemodule::write_line(out, " opened  grid File : " + shown);
  }
  filemodule::write_line(unit, io::trim(s.title));
  filemodule::write_line(
      unit, fmt_i(s.natoms, 5) + fmt_f(s.dimx, 10, 4) + fmt_f(s.dimy, 10, 4) + fmt_f(s.dimz, 10, 4));
  // One blank, 5 characters of label and a first field of 9 make 15 columns, so the coordinates
  // end at columns 15, 25 and 35, just like the extents in the header line.
  for (int a = 0; a < s.natoms; ++a) {
    const auto& p = (*s.atomxyz)[static_cast<std::size_t>(a)];
    filemodule::write_line(unit, " " + io::fit((*s.labat)[static_cast<std::size_t>(a)], 5) +
                                     fmt_f(p[0], 9, 4) + fmt_f(p[1], 10, 4) + fmt_f(p[2], 10, 4));
  }
  filemodule::write_line(unit, fmt_i(s.nx, 5) + fmt_i(s.ny, 5) + fmt_i(s.nz, 5));
  const auto nx = static_cast<std::size_t>(s.nx);
  io::FieldLines lines(unit);
  // r runs through the rows of all planes in storage order. With ny = 3, r = 4 is the second row
  // of the second plane and starts at offset 4 * nx.
  for (std::size_t r = 0; r < static_cast<std::size_t>(s.ny) * static_cast<std::size_t>(s.nz); ++r)
    lines.add(s.grdval->data() + r * nx, nx, 5, 14,
              [](char* out, double v) { return fortran::put_e(out, v, 14, 6); });
  // Lines still held in the buffer must reach the unit before it is closed.
  lines.flush();
  io::close_checked(unit, "plane-stack file");
  filemodule::write_line(Stream::check, " write_map_plans ");
}

void read_map_plans(Stream unit, map_plans& s) {
  if (!s.grdval) shell::errorw(0, "MAP_PLANS_grid not associated");
  const std::string sname = " read 2D grid: " + io::trim(s.file_name);
  const map2d_::PlanarHeadTexts texts{" Opened 2D Grid file : ",
                                      "end of file in grid file while reading: no._atoms,DX,DY,DZ"};
  // The file's nz replaces the record's but grdval is not resized, so it must already have room
  // for that many planes.
  s.nz = map2d_::read_planar_head(unit, s, texts, true, sname).nz;

  io::WordSource words(unit);
  const auto plane_size = static_cast<std::size_t>(s.nx) * static_cast<std::size_t>(s.ny);
  // k counts from 1 for the messages, hence k - 1 in the offset: with nx = 4 and ny = 3, plane 2
  // starts at value 12.
  for (int k = 1; k <= s.nz; ++k) {
    std::string_view bad;
    const std::size_t got =
        words.next_reals(s.grdval->data() + static_cast<std::size_t>(k - 1) * plane_size, plane_size, bad);
    if (got == plane_size) continue;
    const std::string plane = "plane #" + fmt_i(k, 4);
    // A short plane has two causes: with no offending word the file ended early, otherwise a word
    // could not be read as a number.
    if (bad.empty())
      io::read_failed(unit, "grid value", true, sname, plane,
                      "end in planes grid file while reading the values", words.taken_position());
    io::read_failed(unit, "grid value", false, sname, plane, "error while reading the grid values ",
                    words.taken_position());
  }
  filemodule::close_unit(unit);
  filemodule::write_line(Stream::check, " finished read_map2d ");
}

}  // namespace map_plans_
