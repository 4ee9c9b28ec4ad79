// Conversions between Cartesian points and the cells of a basin integration grid.
#include "basins/basin_frame.hpp"

#include <cmath>

#include "lib/matrix_inverse.hpp"  // for inverse_matrice3_3

namespace basins {

void prepare_frame(BasinFrame& f) {
  lib::inverse_matrice3_3(f.axes, f.axes_inv);
  for (std::size_t m = 0; m < face_offsets.size(); ++m)
    for (int a = 0; a < 3; ++a) f.probe_offsets[m][a] = 0.5 * f.step[a] * face_offsets[m][a];
  f.basin_label.assign(cell_count(f), 0);
  f.basin_border.assign(cell_count(f), 0);
  f.traces_cut = 0;
  f.traces_faded = 0;
}

Cell topo_getgco(const BasinFrame& f, const Vec3& p) {
  const Vec3 u = lib::mat_vec(f.axes_inv, p);
  Cell c{};
  for (int a = 0; a < 3; ++a) {
    const double x = (u[a] - f.origin[a]) / f.step[a] + 0.5;
    // Far-away points only need to land outside the grid.
    c[a] = std::isfinite(x) && std::abs(x) < 1e9 ? static_cast<int>(std::lround(x)) : -1000000000;
  }
  return c;
}

Vec3 topo_getrxyz(const BasinFrame& f, const Cell& c) {
  Vec3 u{};
  for (int a = 0; a < 3; ++a) u[a] = (c[a] - 0.5) * f.step[a] + f.origin[a];
  return cartesian(f, u);
}

}  // namespace basins
