// Positions of grid points from a grid file's own header (cube: bohr origin and step vectors;
// X-PLOR: grid-index origin in a divided cell).
#include "gridtools/grid_geometry.hpp"

#include <set>
#include <string>

#include "grids/grid_file_io.hpp"     // for bohr
#include "grids/nodes_on_nuclei.hpp"  // for nearest_node, dominates_sum, warn_nodes_on_nuclei
#include "lib/failure.hpp"            // for Failure: steps that span no volume
#include "lib/fortran_format.hpp"     // for fmt_f, free_int
#include "lib/matrix_inverse.hpp"     // for inverse_matrice3_3
#include "lib/text_routines.hpp"      // for trim
#include "shell/path_text.hpp"        // for diremove

namespace gridtools {

namespace {

// Columns: the cell vectors of the grid's cell, in the frame of its orientation matrix.
lib::Mat3 cell_matrix(const map_::map& m) {
  map_::map header;
  header.mcell = m.mcell;
  header.ncell = m.ncell;
  lib::Mat3 f2o{};
  map_::do_mat_from_cell(header, f2o);
  return f2o;
}

lib::Vec3 times(const lib::Mat3& a, const lib::Vec3& v) {
  lib::Vec3 r{};
  for (int row = 0; row < 3; ++row) r[row] = a[row][0] * v[0] + a[row][1] * v[1] + a[row][2] * v[2];
  return r;
}

}  // namespace

lib::Vec3 cartesian_position(const map_::map& m, GridFormat format, int i, int j, int k) {
  const lib::Vec3 index{static_cast<double>(i), static_cast<double>(j), static_cast<double>(k)};
  if (format == GridFormat::xplor) return map_::grid2orth(cell_matrix(m), m, index);
  lib::Vec3 r{};
  for (int c = 0; c < 3; ++c) {
    r[c] = grids::fileio::bohr * m.origin[c];
    for (int t = 0; t < 3; ++t) r[c] += (index[t] - 1.0) * m.orient[t][c];
  }
  return r;
}

lib::Vec3 fractional_position(const map_::map& m, GridFormat format, int i, int j, int k) {
  if (format == GridFormat::xplor) {
    const lib::Vec3 index{static_cast<double>(i), static_cast<double>(j), static_cast<double>(k)};
    lib::Vec3 u{};
    for (int t = 0; t < 3; ++t) u[t] = (m.origin[t] + index[t] - 1.0) / (m.ncell[t] != 0 ? m.ncell[t] : 1);
    return u;
  }
  lib::Mat3 o2f{};
  lib::inverse_matrice3_3(cell_matrix(m), o2f);
  return times(o2f, cartesian_position(m, format, i, j, k));
}

void warn_nodes_on_cube_nuclei(const map_::map& m, const molecule_module::molecule& atoms, bool periodic,
                               std::string_view file, std::string_view consequence, std::string_view remedy,
                               NodeJudgement judged) {
  // Node (i, j, k) from 0 lies at origin + i a + j b + k c: the step vectors are the axes and the
  // steps are 1.
  grids::NodeGrid grid;
  for (int t = 0; t < 3; ++t)
    for (int c = 0; c < 3; ++c) grid.axes[c][t] = m.orient[t][c];
  grid.step = {1.0, 1.0, 1.0};
  grid.n = m.nbox;
  grid.periodic = periodic;
  lib::Mat3 inverse{};
  try {
    lib::inverse_matrice3_3(grid.axes, inverse);
  } catch (const lib::Failure&) {
    return;
  }
  const lib::Vec3 origin{grids::fileio::bohr * m.origin[0], grids::fileio::bohr * m.origin[1],
                         grids::fileio::bohr * m.origin[2]};
  grid.start = times(inverse, origin);
  double sum = 0.0;
  if (judged == NodeJudgement::weight_in_sum)
    for (double v : m.grid) sum += v;
  std::string named;
  int found = 0;
  std::set<std::array<int, 3>> nodes;  // the images of a nucleus that the file lists share their node
  for (int a = 0; a < atoms.natom && a < static_cast<int>(atoms.atom.size()); ++a) {
    const auto& atom = atoms.atom[static_cast<std::size_t>(a)];
    if (atom.z_file <= 0) continue;
    const lib::Vec3 r{grids::fileio::bohr * atom.xyz[0], grids::fileio::bohr * atom.xyz[1],
                      grids::fileio::bohr * atom.xyz[2]};
    const std::optional<grids::NearestNode> nearest = grids::nearest_node(grid, r);
    if (!nearest || nearest->distance >= grids::node_on_nucleus_distance) continue;
    if (judged == NodeJudgement::weight_in_sum &&
        !grids::dominates_sum(
            map_::value(m, nearest->node[0] + 1, nearest->node[1] + 1, nearest->node[2] + 1), sum))
      continue;
    if (!nodes.insert(nearest->node).second) continue;
    ++found;
    named += " atom " + fortran::free_int(a + 1) + " Z " + fortran::free_int(atom.z_file) + " (" +
             std::string(lib::trim(fortran::fmt_f(nearest->distance, 8, 4))) + " A)";
  }
  if (found == 0) return;
  std::string shown(file);
  shell::diremove(shown);  // named as answered, without the working directory
  grids::warn_nodes_on_nuclei(found, "the grid of " + shown, named, consequence, remedy);
}

}  // namespace gridtools
