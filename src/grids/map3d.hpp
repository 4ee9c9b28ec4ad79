// One 3D grid read from or written to a file (module map_): the record, its life, the file-kind
// dispatch, the conversions between its cell and its orientation matrix, and interpolation.
//
// Usual usage:
//   map_::map m;
//   map_::read_3dmap(unit, m, mol, 1, filemodule::Stream::report, "CUBE", name);  // creates the record
//   ... map_::value(m, i, j, k) ...
//   map_::destroy_map(m, "name");
#pragma once

#include <array>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/vectors.hpp"             // for Vec3, Mat3
#include "model/molecule_module.hpp"   // for molecule
#include "platform/file_identity.hpp"  // for FileVersion
#include "shell/streams.hpp"           // for Stream

namespace map_ {

using lib::Mat3;
using lib::Vec3;

struct map {
  std::string title = std::string(128, ' ');
  std::string file_title;         // the file's own title: a cube's first line, an X-PLOR map's first REMARK
  std::array<int, 3> nbox{};      // points along the three grid axes
  Vec3 origin{};                  // cube file: bohr as read; X-PLOR: the lower grid indices
  std::vector<double> grid;       // nbox(1) x nbox(2) x nbox(3) values, i fastest
  bool associated = false;        // the record holds its value array
  std::array<int, 3> ncell{};     // grid intervals per cell edge
  std::array<double, 6> mcell{};  // a, b, c, alpha, beta, gamma
  Mat3 orient{};                  // row i: grid step vector i (Angstrom)
  double average = 0.0;
  double std_dev = 0.0;
  double conv_factor = 1.0;
  double elem_volume = 0.0;
  // The file it was read from, as the descriptor it was read on showed it then (read_3dmap).
  std::optional<platform::FileVersion> read_from;
};

// Value (i, j, k), 1-based.
inline double& value(map& m, int i, int j, int k) {
  return m.grid[static_cast<std::size_t>(i - 1) +
                static_cast<std::size_t>(m.nbox[0]) *
                    (static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(m.nbox[1]) * (k - 1))];
}
inline double value(const map& m, int i, int j, int k) { return value(const_cast<map&>(m), i, j, k); }

void create_map(map& m, const std::array<int, 3>& nbox, std::string_view name);
// Ends the run when a grid file's header asks for more values than the rest of the file can hold
// (every value takes at least two characters: a digit and a separator), before any array is made.
void check_counts_fit(const std::array<int, 3>& nbox, std::istream& in, std::string_view file_name, long line,
                      std::string_view field);
void initialize_map(map& m, const std::array<int, 3>& nbox);
void destroy_map(map& m, std::string_view name);

// kind "xplo"/"XPLO" or "cube"/"CUBE" (first four characters, exact case); anything else reads nothing.
void read_3dmap(filemodule::Stream unit, map& m, molecule_module::molecule& mol, int verbose,
                filemodule::Stream msg, std::string_view kind, std::string_view file_name);
void write_3dmap(filemodule::Stream unit, map& m, molecule_module::molecule& mol, int verbose,
                 std::string_view kind);

// mcell from orient and ncell; orient and the cell matrix (columns = cell vectors, b along y) from mcell.
void do_cell_from_mat(map& m);
void do_mat_from_cell(map& m, Mat3& matrix);

void dump_map(filemodule::Stream unit, const map& m, std::string_view name);

// Tricubic Lagrange interpolation at grid position g (grid-index units, 1-based); nodes beyond the
// border are taken at the border.
double density(const Vec3& g, const map& m);
// Cartesian r <-> grid coordinates of a record whose origin is in grid intervals.
Vec3 orth2grid(const Mat3& o2f, const map& m, const Vec3& r);
Vec3 grid2orth(const Mat3& f2o, const map& m, const Vec3& g);

}  // namespace map_
