// A reference partition of a grid of values into the basins of its nuclei, written apart from the
// program's tracer: a near-grid steepest ascent from every node.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace basins_testing {

// Values at the nodes origin + (i, j, k) * step (Angstrom, Cartesian axes), i slowest.
struct NodeGrid {
  std::array<int, 3> n{};
  std::array<double, 3> origin{};
  std::array<double, 3> step{};
  std::vector<std::array<double, 3>> nuclei;
  std::vector<double> values;
  double value_to_per_cubic_angstrom = 1.0;  // factor from the values' unit to per A^3
  double at(int i, int j, int k) const { return values[(static_cast<std::size_t>(i) * n[1] + j) * n[2] + k]; }
};

// Populations of the nuclei's basins by a near-grid steepest ascent on the cube: every node climbs
// node by node along the interpolated gradient direction, carrying the part of the step the grid
// cannot take to the next step, until it reaches a node higher than its 26 neighbours; that
// maximum belongs to the nearest nucleus (owners, when given, receives it per node, 0-based). The values are
// summed times the node volume.
inline std::vector<double> near_grid_populations(const NodeGrid& c, std::vector<int>* owners = nullptr) {
  const int nx = c.n[0], ny = c.n[1], nz = c.n[2];
  auto inside = [&](int i, int j, int k) { return i >= 0 && i < nx && j >= 0 && j < ny && k >= 0 && k < nz; };
  auto is_maximum = [&](int i, int j, int k) {
    const double v = c.at(i, j, k);
    for (int a = -1; a <= 1; ++a)
      for (int b = -1; b <= 1; ++b)
        for (int d = -1; d <= 1; ++d)
          if ((a || b || d) && inside(i + a, j + b, k + d) && c.at(i + a, j + b, k + d) > v) return false;
    return true;
  };
  std::map<std::array<int, 3>, int> owner_of_maximum;
  auto owner = [&](const std::array<int, 3>& m) {
    auto found = owner_of_maximum.find(m);
    if (found != owner_of_maximum.end()) return found->second;
    int best = 0;
    double best_d = 1e300;
    for (std::size_t n = 0; n < c.nuclei.size(); ++n) {
      double d = 0;
      for (int a = 0; a < 3; ++a) d += std::pow(c.origin[a] + m[a] * c.step[a] - c.nuclei[n][a], 2);
      if (d < best_d) best_d = d, best = static_cast<int>(n);
    }
    owner_of_maximum[m] = best;
    return best;
  };
  const double dv = c.step[0] * c.step[1] * c.step[2] * c.value_to_per_cubic_angstrom;
  std::vector<double> pop(c.nuclei.size(), 0.0);
  if (owners) owners->assign(c.values.size(), 0);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        std::array<int, 3> p{i, j, k};
        std::array<double, 3> carried{};
        for (int steps = 0; steps < 4 * (nx + ny + nz); ++steps) {
          std::array<double, 3> g{};
          for (int a = 0; a < 3; ++a) {
            std::array<int, 3> up = p, down = p;
            up[a] = std::min(p[a] + 1, c.n[a] - 1);
            down[a] = std::max(p[a] - 1, 0);
            g[a] = (c.at(up[0], up[1], up[2]) - c.at(down[0], down[1], down[2])) /
                   ((up[a] - down[a]) * c.step[a]) / c.step[a];
          }
          const double biggest = std::max({std::abs(g[0]), std::abs(g[1]), std::abs(g[2])});
          if (biggest == 0.0 || is_maximum(p[0], p[1], p[2])) break;
          std::array<int, 3> next = p;
          for (int a = 0; a < 3; ++a) {
            const double want = g[a] / biggest;
            int move = static_cast<int>(std::lround(want));
            carried[a] += want - move;
            if (std::abs(carried[a]) >= 0.5) {
              const int extra = carried[a] > 0 ? 1 : -1;
              move += extra;
              carried[a] -= extra;
            }
            next[a] = std::clamp(p[a] + move, 0, c.n[a] - 1);
          }
          if (!(c.at(next[0], next[1], next[2]) > c.at(p[0], p[1], p[2]))) {
            // The interpolated direction does not climb here: take the steepest neighbour instead.
            double best = 0.0;
            for (int a = -1; a <= 1; ++a)
              for (int b = -1; b <= 1; ++b)
                for (int d = -1; d <= 1; ++d) {
                  if (!(a || b || d) || !inside(p[0] + a, p[1] + b, p[2] + d)) continue;
                  const double rise = (c.at(p[0] + a, p[1] + b, p[2] + d) - c.at(p[0], p[1], p[2])) /
                                      std::sqrt(double(a * a + b * b + d * d));
                  if (rise > best) best = rise, next = {p[0] + a, p[1] + b, p[2] + d};
                }
            carried = {};
          }
          p = next;
        }
        const int basin = owner(p);
        pop[static_cast<std::size_t>(basin)] += c.at(i, j, k) * dv;
        if (owners) (*owners)[(static_cast<std::size_t>(i) * ny + j) * nz + k] = basin;
      }
  return pop;
}

}  // namespace basins_testing
