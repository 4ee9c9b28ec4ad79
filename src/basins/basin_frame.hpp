// The cells of a basin integration grid: the conversions between Cartesian points and cells, the
// basin label and border flag of every cell, and the tracer's counters of traces cut short.
//
// Cell (i, j, k), 1-based, is the box between nodes i and i+1, j and j+1, k and k+1; node (i, j, k)
// lies at the Cartesian point axes (origin + (i-1, j-1, k-1) * step). A label n > 0 means entry n of
// the contributing-atom list, 0 a cell never reached, -1 a cell whose trace found no basin.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace basins {

using lib::Mat3;
using lib::Vec3;
using Cell = std::array<int, 3>;

// The six face neighbours, in the order +i, -i, +j, -j, +k, -k.
inline constexpr std::array<Cell, 6> face_offsets{
    {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};

struct BasinFrame {
  int nx = 0;  // nodes along the three grid axes
  int ny = 0;
  int nz = 0;
  Vec3 origin{};  // grid-frame coordinates of node (1, 1, 1)
  Vec3 step{};
  Mat3 axes{};                          // grid frame -> Cartesian
  Mat3 axes_inv{};                      // Cartesian -> grid frame
  std::array<Vec3, 6> probe_offsets{};  // half a step along each face direction, added to Cartesian points
  std::vector<int> basin_label;         // (nx-1)(ny-1)(nz-1), i fastest
  std::vector<int> basin_border;        // 1 for a border cell
  long long traces_cut = 0;             // traces ended by the step cap (they give -1)
  long long traces_faded = 0;           // traces lost where the basin function is negligible (-1)
};

// Fills axes_inv and probe_offsets from the geometry and sizes the cell arrays (all 0).
void prepare_frame(BasinFrame& f);

inline int cells_along(int nodes) { return nodes > 1 ? nodes - 1 : 0; }
inline std::size_t cell_count(const BasinFrame& f) {
  return static_cast<std::size_t>(cells_along(f.nx)) * cells_along(f.ny) * cells_along(f.nz);
}
inline bool inside(const BasinFrame& f, const Cell& c) {
  return c[0] >= 1 && c[0] <= f.nx - 1 && c[1] >= 1 && c[1] <= f.ny - 1 && c[2] >= 1 && c[2] <= f.nz - 1;
}
// Offset of an inside cell in the cell arrays.
inline std::size_t at(const BasinFrame& f, const Cell& c) {
  return static_cast<std::size_t>(c[0] - 1) +
         static_cast<std::size_t>(f.nx - 1) *
             (static_cast<std::size_t>(c[1] - 1) + static_cast<std::size_t>(f.ny - 1) * (c[2] - 1));
}
inline Cell shifted(const Cell& c, const Cell& d) { return {c[0] + d[0], c[1] + d[1], c[2] + d[2]}; }

// The cell holding a Cartesian point (a point on a face belongs to the higher cell); not limited to
// the grid.
Cell topo_getgco(const BasinFrame& f, const Vec3& p);
// Cartesian centre of a cell.
Vec3 topo_getrxyz(const BasinFrame& f, const Cell& c);
// Cartesian point of grid-frame coordinates u.
inline Vec3 cartesian(const BasinFrame& f, const Vec3& u) { return lib::mat_vec(f.axes, u); }

}  // namespace basins
