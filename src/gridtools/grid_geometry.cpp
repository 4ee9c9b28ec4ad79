// Positions of grid points from a grid file's own header (cube: bohr origin and step vectors;
// X-PLOR: grid-index origin in a divided cell).
#include "gridtools/grid_geometry.hpp"

#include "grids/grid_file_io.hpp"  // for bohr
#include "lib/matrix_inverse.hpp"  // for inverse_matrice3_3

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

}  // namespace gridtools
