// The 2D plane record and its file routines: header, full read and write of a planar grid file.
#include "grids/map2d.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "grids/grid_file_io.hpp"  // for trim, fit, split_words, WordSource, close_checked
#include "lib/fixed_fields.hpp"    // for put_e: the values
#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f, fmt_e, parse_real, read_ints
#include "lib/text_routines.hpp"   // for charemoveleft, charemovenoleft
#include "shell/errors.hpp"        // for errorw, erralloc
#include "shell/filemodule.hpp"    // for open_unit, open_for_reading
#include "shell/gridmodule.hpp"    // for ny, nz of the current grid
#include "shell/open_refusal.hpp"  // for refusal_note
#include "shell/path_text.hpp"     // for dirget
#include "shell/run_mode.hpp"      // for dialogue_stream
#include "shell/writers.hpp"       // for write_line, is_open

namespace map2d_ {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
namespace io = grids::fileio;

namespace {

std::string cleaned(std::string line) {
  lib::charemoveleft(line);
  return line;
}

// The natoms atom lines of a grid file (label, x, y, z) into the arrays; line holds the last line read.
void read_atom_lines(Stream unit, std::string& line, long long natoms, std::vector<std::string>& labat,
                     std::vector<std::array<double, 3>>& atomxyz, std::string_view where) {
  for (long long a = 0; a < natoms; ++a) {
    if (!io::read_grid_line(unit, line))
      io::read_failed(unit, "atom label and x y z", true, line, where,
                      " end of grid file while reading atoms,XYZ coord.");
    const auto words = io::split_words(cleaned(line));
    std::array<double, 3> xyz{};
    bool ok = words.size() >= 4;
    for (int c = 0; ok && c < 3; ++c) {
      const auto v = io::grid_number(words[static_cast<std::size_t>(c + 1)]);
      ok = v.has_value();
      if (ok) xyz[static_cast<std::size_t>(c)] = *v;
    }
    if (!ok)
      io::read_failed(unit, "atom label and x y z", false, where,
                      "error in reading atoms coordinates in grid file: ", io::trim(line));
    labat[static_cast<std::size_t>(a)] = io::fit(words[0], 5);
    atomxyz[static_cast<std::size_t>(a)] = xyz;
  }
}

// The size of the file open on the unit, the file read whatever its name holds now; -1 where the
// stream cannot tell (a device).
long long open_size(Stream unit) {
  filemodule::FileStream& in = filemodule::unit(unit);
  in.clear();
  const std::streampos here = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  in.clear();
  in.seekg(here);
  return here < 0 || end < 0 ? -1 : static_cast<long long>(end);
}

// The unit's file read again from its start.
void rewind_unit(Stream unit) {
  filemodule::FileStream& in = filemodule::unit(unit);
  in.clear();
  in.seekg(0);
}

}  // namespace

std::string shown_name(const std::string& file_name) {
  auto& fm = filemodule::state;
  gridmodule::state.grid2d_name = io::trim(file_name);
  std::string dir;
  shell::dirget(gridmodule::state.grid2d_name, dir);
  return !dir.empty() && io::trim(dir) == io::trim(fm.workdir) ? io::trim(gridmodule::state.grid2d_name)
                                                               : io::trim(file_name);
}

PlanarHead read_planar_head(Stream unit, const std::string& file_name, const PlanarHeadTexts& texts,
                            std::vector<std::string>& labat, std::vector<std::array<double, 3>>& atomxyz,
                            std::size_t value_room, bool every_plane, std::string_view where) {
  const std::string shown = shown_name(file_name);
  // A file its header's read left open is read there from its start, never opened again by its name.
  if (filemodule::is_open(unit))
    rewind_unit(unit);
  else if (!filemodule::open_unit(unit, io::trim(file_name), filemodule::OpenMode::old))
    shell::errorw(0, "", "Cannot open grid file", shown + shell::refusal_note(io::trim(file_name)));
  for (Stream out : {Stream::report, filemodule::dialogue_stream()}) {
    filemodule::write_line(out, "");
    filemodule::write_line(out, std::string(texts.opened) + shown);
  }
  PlanarHead head;
  std::string line;
  if (!io::read_grid_line(unit, line))
    io::read_failed(unit, "title", true, line, where, " end of file in grid file while reading Title");
  head.title = io::fit(cleaned(line), 128);

  if (!io::read_grid_line(unit, line))
    io::read_failed(unit, "number of atoms, DX DY DZ", true, line, where, texts.count_line_missing);
  const auto counts = io::read_count_and_reals(cleaned(line), 3);
  if (!counts)
    io::read_failed(unit, "number of atoms, DX DY DZ", false, where, "error in reading no._atoms DX DY DZ ",
                    io::trim(line));
  // A count the record has no room for stops the read before any atom line is stored.
  const long long natoms = counts->count;
  if (natoms < 0 || natoms > static_cast<long long>(labat.size()) ||
      natoms > static_cast<long long>(atomxyz.size()))
    io::read_failed(unit, "number of atoms", false, where,
                    "the grid file holds more atoms than the record was made for", io::trim(line));
  head.natoms = static_cast<int>(natoms);
  head.dimx = counts->values[0];
  head.dimy = counts->values[1];
  head.dimz = counts->values[2];
  read_atom_lines(unit, line, natoms, labat, atomxyz, where);

  if (!io::read_grid_line(unit, line))
    io::read_failed(unit, "NX NY NZ", true, line, where, "end of grid file while reading:  Nx Ny Nz");
  const auto dims = fortran::read_ints(cleaned(line), 3);
  if (!dims || (*dims)[0] < 0 || (*dims)[1] < 0 || (*dims)[2] < 0)
    io::read_failed(unit, "NX NY NZ", false, where, "error in reading, dimensions of grid: nx ny nz ",
                    io::trim(line));
  // Each size is within int as read; their product must fit in the record's values, checked so that
  // the product of three large sizes cannot wrap into a small one.
  const long long nx = (*dims)[0], ny = (*dims)[1], nz = (*dims)[2];
  const long long room = static_cast<long long>(value_room);
  if (nx * ny > room || (every_plane && nx * ny > 0 && nz > room / (nx * ny)))
    io::read_failed(unit, "NX NY NZ", false, where,
                    "the grid file holds more values than the record was made for", io::trim(line));
  head.nx = static_cast<int>(nx);
  head.ny = static_cast<int>(ny);
  head.nz = static_cast<int>(nz);
  return head;
}

void create_map2d(map2d& m) {
  const auto nx = static_cast<std::size_t>(std::max(m.nx, 0)),
             ny = static_cast<std::size_t>(std::max(m.ny, 0));
  create_arrays(m, nx * ny, "GRID2D", "Create_Map2d");
  initialize_map2d(m);
}

void initialize_map2d(map2d& m) { clear_arrays(m, "MAP2D"); }

void destroy_map2d(map2d& m) { release_arrays(m, "MAP2D"); }

GridHeader read_grid_header(Stream unit, const std::string& file_name, std::string_view opened_text,
                            std::string_view where_text, bool keep_open) {
  const std::string shown = shown_name(file_name);
  if (!filemodule::is_open(unit)) {
    // Never waiting at the open: a named pipe's text is read once, and read again here. A file its
    // question holds open on the unit is read there, never opened again by its name.
    filemodule::FileStream probe{std::ios::in};
    filemodule::open_for_reading(probe, io::trim(file_name));
    if (!probe.is_open())
      shell::errorw(0, "", "Cannot open grid file", shown + shell::refusal_note(io::trim(file_name)));
  }
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, std::string(opened_text) + shown);
  if (!filemodule::is_open(unit) &&
      !filemodule::open_unit(unit, io::trim(file_name), filemodule::OpenMode::old))
    shell::errorw(0, "", "Cannot open grid file", shown + shell::refusal_note(io::trim(file_name)));
  const std::string where(where_text);
  std::string line;
  if (!io::read_grid_line(unit, line))
    io::read_failed(unit, "title", true, "", where, " end of file in grid file while reading grid title");
  if (!io::read_grid_line(unit, line))
    io::read_failed(unit, "number of atoms, DX DY DZ", true, "", where,
                    "end of file in grid file while reading: no._atoms,DX,DY,DZ");
  lib::charemovenoleft(line);
  const auto header_words = io::split_words(line);
  const auto natoms = header_words.empty() ? std::nullopt : fortran::parse_int(header_words[0]);
  // A line that is there but does not read is named as such, not as the end of the file.
  if (!natoms)
    io::read_failed(unit, "number of atoms, DX DY DZ", false, io::trim(line), where,
                    "error in reading no._atoms DX DY DZ ");
  for (long long a = 0; a < *natoms; ++a)
    if (!io::read_grid_line(unit, line))
      io::read_failed(unit, "atom label and x y z", true, "", where,
                      " end of grid file while reading atoms,XYZ coord.");
  if (!io::read_grid_line(unit, line))
    io::read_failed(unit, "NX NY NZ", true, "", where, "end of grid file while reading:  NX NY NZ");
  lib::charemovenoleft(line);
  const auto dims = fortran::read_ints(line, 3);
  if (!dims)
    io::read_failed(unit, "NX NY NZ", false, io::trim(line), where,
                    "error in reading, dimensions of grid: nx ny nz ");
  // Every value takes at least two characters of the file (a digit and a separator): sizes that
  // ask for more would make arrays for values the file cannot hold.
  const long long bytes = open_size(unit);
  const long long nx = (*dims)[0], ny = (*dims)[1], nz = (*dims)[2];
  if (nx < 1 || ny < 1 || nz < 1 || (bytes >= 0 && nx * ny * nz > bytes / 2 + 1))
    io::read_failed(unit, "NX NY NZ", false, "invalid grid sizes NX NY NZ in file: " + shown, where,
                    "line: " + io::trim(line) + "   (more values than the file holds, or a size below 1)");
  if (keep_open)
    rewind_unit(unit);
  else
    filemodule::close_unit(unit);
  return GridHeader{static_cast<int>(*natoms), static_cast<int>((*dims)[0]), static_cast<int>((*dims)[1]),
                    static_cast<int>((*dims)[2])};
}

void get_dimap2d(Stream unit, map2d& m, bool keep_open) {
  const GridHeader h =
      read_grid_header(unit, m.file_name, " opened  grid file : ", "grid : GET_DIMAP2D", keep_open);
  m.natoms = h.natoms;
  m.nx = h.nx;
  m.ny = h.ny;
  gridmodule::state.ny = m.ny;
  gridmodule::state.nz = h.nz;
}

void read_map2d(Stream unit, map2d& m) {
  if (!m.grdval) shell::errorw(0, "MAP2D_grid not associated");
  const std::string s = " read 2D grid: " + io::trim(m.file_name);
  const PlanarHead head = read_planar_head(
      unit, m, {" Opened  grid file : ", "end of file in 2D grid while reading: number_atoms DX DY DZ"},
      false, s);
  const long long used = static_cast<long long>(head.nx) * head.ny;
  const long long wanted = used * std::max(head.nz, 1);
  io::WordSource words(unit, true);
  std::string_view bad;
  long long count =
      static_cast<long long>(words.next_reals(m.grdval->data(), static_cast<std::size_t>(used), bad));
  if (!bad.empty())
    io::read_failed(unit, "grid value", false, "", s, "error while reading the grid values ",
                    words.taken_position());
  // The words of the further sections are counted, not read.
  std::string_view word;
  if (count == used)
    for (; count < wanted; ++count)
      if (!words.next(word)) break;
  // A "/" ends list-directed values: lines that are there, not the end of the file.
  if (count < used && words.ended_at_slash())
    io::read_failed(unit, "grid value", false, "", s,
                    "a \"/\" ends the grid values before all NX*NY of them are read", words.taken_position());
  if (count < used)
    io::read_failed(unit, "grid value", true, "", s, "end of 2D grid file while reading the values",
                    words.taken_position());
  filemodule::close_unit(unit);
  filemodule::write_line(Stream::check, " finished read_map2d ");
}

void write_map2d(Stream unit, map2d& m) {
  const Stream msg = filemodule::dialogue_stream();
  const std::string shown = shown_name(m.file_name);
  if (!filemodule::is_open(unit)) {
    if (const filemodule::FileOutcome opened =
            filemodule::open_unit(unit, io::trim(m.file_name), filemodule::OpenMode::staged);
        !opened)
      io::write_failed(m.file_name, "2D grid file", opened);
  }
  for (Stream out : {Stream::report, msg}) {
    filemodule::write_line(out, "");
    filemodule::write_line(out, " opened 2D grid file : " + shown);
  }
  filemodule::write_line(unit, io::trim(m.title));
  filemodule::write_line(
      unit, fmt_i(m.natoms, 5) + fmt_f(m.dimx, 10, 4) + fmt_f(m.dimy, 10, 4) + fmt_f(m.dimz, 10, 4));
  for (int a = 0; a < m.natoms; ++a) {
    const auto& p = (*m.atomxyz)[static_cast<std::size_t>(a)];
    filemodule::write_line(unit, " " + io::fit((*m.labat)[static_cast<std::size_t>(a)], 5) +
                                     fmt_f(p[0], 9, 4) + fmt_f(p[1], 10, 4) + fmt_f(p[2], 10, 4));
  }
  filemodule::write_line(unit, fmt_i(m.nx, 5) + fmt_i(m.ny, 5) + fmt_i(1, 5));
  io::FieldLines lines(unit);
  for (int j = 0; j < m.ny; ++j)
    lines.add(m.grdval->data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(m.nx),
              static_cast<std::size_t>(m.nx), 5, 14,
              [](char* out, double v) { return fortran::put_e(out, v, 14, 6); });
  lines.flush();
  io::close_checked(unit, "2D grid file");
  filemodule::write_line(Stream::check, " write_map2d ");
}

}  // namespace map2d_
