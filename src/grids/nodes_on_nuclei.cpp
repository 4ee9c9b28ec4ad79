// Grid nodes that fall on nuclei: the nearest node of a point and the warning that names them.
#include "grids/nodes_on_nuclei.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "lib/failure.hpp"         // for Failure: axes without an inverse
#include "lib/fortran_format.hpp"  // for free_int
#include "lib/matrix_inverse.hpp"  // for inverse_matrice3_3
#include "shell/errors.hpp"        // for warn_qubx
#include "shell/writers.hpp"       // for write_line

namespace grids {

namespace {

lib::Vec3 times(const lib::Mat3& a, const lib::Vec3& v) {
  lib::Vec3 r{};
  for (int row = 0; row < 3; ++row) r[row] = a[row][0] * v[0] + a[row][1] * v[1] + a[row][2] * v[2];
  return r;
}

}  // namespace

std::optional<NearestNode> nearest_node(const NodeGrid& grid, const lib::Vec3& r) {
  lib::Mat3 inverse{};
  try {
    lib::inverse_matrice3_3(grid.axes, inverse);
  } catch (const lib::Failure&) {
    return std::nullopt;
  }
  const lib::Vec3 g = times(inverse, r);
  std::array<double, 3> below{}, above{};
  for (int d = 0; d < 3; ++d) {
    if (!(grid.step[d] != 0.0) || grid.n[d] < 1) return std::nullopt;
    double u = (g[d] - grid.start[d]) / grid.step[d];  // 0 at the first node
    if (grid.periodic) {
      // The same place in the period that holds the grid; node n is node 0 of the next period.
      u -= grid.n[d] * std::floor(u / grid.n[d]);
      if (!std::isfinite(u)) return std::nullopt;
      below[d] = std::floor(u);
      above[d] = std::ceil(u);
      continue;
    }
    if (!(u > -1.0 && u < grid.n[d])) return std::nullopt;
    below[d] = std::clamp(std::floor(u), 0.0, static_cast<double>(grid.n[d] - 1));
    above[d] = std::clamp(std::ceil(u), 0.0, static_cast<double>(grid.n[d] - 1));
  }
  // The point's place in the period (a periodic grid), where its nearest node is measured.
  lib::Vec3 at = r;
  if (grid.periodic) {
    lib::Vec3 shift{};
    for (int d = 0; d < 3; ++d) {
      const double u = (g[d] - grid.start[d]) / grid.step[d];
      shift[d] = grid.n[d] * std::floor(u / grid.n[d]) * grid.step[d];
    }
    const lib::Vec3 s = times(grid.axes, shift);
    for (int d = 0; d < 3; ++d) at[d] -= s[d];
  }
  NearestNode best;
  best.distance = std::numeric_limits<double>::max();
  for (int corner = 0; corner < 8; ++corner) {
    lib::Vec3 node{};
    std::array<int, 3> index{};
    for (int d = 0; d < 3; ++d) {
      const double i = (corner >> d) & 1 ? above[d] : below[d];
      node[d] = grid.start[d] + i * grid.step[d];
      index[d] = static_cast<int>(i) % std::max(grid.n[d], 1);
    }
    const lib::Vec3 p = times(grid.axes, node);
    const double dx = p[0] - at[0], dy = p[1] - at[1], dz = p[2] - at[2];
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance < best.distance) {
      best.distance = distance;
      best.node = index;
    }
  }
  return best;
}

bool dominates_sum(double node_term, double sum) {
  if (!std::isfinite(node_term)) return true;
  return node_term != 0.0 && std::abs(node_term) >= node_dominance_share * std::abs(sum);
}

void warn_nodes_on_nuclei(int found, std::string_view grid_words, std::string_view named,
                          std::string_view consequence, std::string_view remedy) {
  shell::warn_qubx(
      found,
      "a node of " + std::string(grid_words) + " lies within 0.02 A of the nucleus of:" + std::string(named),
      consequence, remedy);
  // The count that ends the first line stands where other warnings put a code: say what it counts.
  const std::string said = " the number that ends the warning's first line counts the nuclei it names: " +
                           fortran::free_int(found);
  filemodule::write_line(filemodule::Stream::console, "  " + said);
  filemodule::write_line(filemodule::Stream::report, said);
  filemodule::write_line(filemodule::Stream::check, said);
}

}  // namespace grids
