// The basin-function fill: minus the radial derivative of a property at every node of a grid around
// a centre atom, walked in cubic shells outward, with cones of nodes beyond the basin left unevaluated.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "basins/basin_function.hpp"
#include "density/notices.hpp"     // for the evaluator's notices, written after the fill
#include "grids/grid_axes.hpp"     // for matricedimopt, loop_shell
#include "lib/fortran_format.hpp"  // for free_int
#include "model/params.hpp"        // for the centre atom's coordinates and the cell
#include "shell/gridmodule.hpp"    // for the current grid
#include "shell/planmodule.hpp"    // for basin_centre and the grid axes
#include "shell/writers.hpp"       // for write_line, write_free, new_line

namespace basins {
namespace {

using lib::Vec3;

// Divisor floor of every vector norm of the fill, so a zero vector gives a zero direction.
constexpr double norm_floor = 0.0001;

Vec3 unit_or_zero(const Vec3& v) {
  const double n = std::max(lib::norme(v), norm_floor);
  return {v[0] / n, v[1] / n, v[2] / n};
}

// Per-axis shell bounds: offsets from the centre node run from -half to half + par.
struct AxisShells {
  int half = 0;    // (N - 1) / 2
  int par = 0;     // 1 for an even N
  int centre = 0;  // 1-based index of the centre node
};

AxisShells axis_shells(int n) {
  AxisShells a;
  a.half = (n - 1) / 2;
  a.par = 1 - n % 2;
  a.centre = a.half + 1;
  return a;
}

}  // namespace

void fill_basin_function(BasinFunctionGrid& g, lib::Evaluator f,
                         const std::function<void(int)>& before_shell) {
  const std::array<AxisShells, 3> ax{axis_shells(g.nx), axis_shells(g.ny), axis_shells(g.nz)};
  const std::size_t nodes =
      static_cast<std::size_t>(std::max(g.nx, 0)) * std::max(g.ny, 0) * std::max(g.nz, 0);
  g.values.assign(nodes, 0.0);
  g.excluded = 0;
  std::vector<signed char> node_state(nodes, 0);  // 0 not visited, 1 evaluated, -1 excluded
  auto index = [&](int a, int b, int c) {
    const std::size_t i = static_cast<std::size_t>(ax[0].centre + a - 1);
    const std::size_t j = static_cast<std::size_t>(ax[1].centre + b - 1);
    const std::size_t k = static_cast<std::size_t>(ax[2].centre + c - 1);
    return i + static_cast<std::size_t>(g.nx) * (j + static_cast<std::size_t>(g.ny) * k);
  };
  g.shells = std::max({ax[0].half, ax[1].half, ax[2].half});
  if (nodes == 0) {
    if (before_shell)
      for (int s = 1; s <= g.shells; ++s) before_shell(s);
    return;
  }

  for (int s = 1; s <= g.shells; ++s) {
    if (before_shell) before_shell(s);
    std::array<int, 3> lo{}, hi{};
    for (int d = 0; d < 3; ++d) {
      lo[d] = -std::min(s, ax[d].half);
      hi[d] = std::min(s, ax[d].half + ax[d].par);
    }
    for (int a = lo[0]; a <= hi[0]; ++a) {
      for (int b = lo[1]; b <= hi[1]; ++b) {
        for (int c = lo[2]; c <= hi[2]; ++c) {
          if (std::max({std::abs(a), std::abs(b), std::abs(c)}) != s) continue;
          const std::size_t at = index(a, b, c);
          if (node_state[at] != 0) continue;
          const std::array<int, 3> off{a, b, c};
          Vec3 u_grid{};
          for (int d = 0; d < 3; ++d) u_grid[d] = g.origin[d] + (ax[d].centre + off[d] - 1) * g.step[d];
          const Vec3 r = lib::mat_vec(g.axes, u_grid);
          // Direction of steepest descent at a point pulled towards the centre atom.
          Vec3 q{};
          for (int d = 0; d < 3; ++d) q[d] = 0.7 * r[d] + 0.3 * g.centre[d];
          const double f0 = f(q);
          Vec3 grad{};
          for (int d = 0; d < 3; ++d) {
            Vec3 qd = q;
            qd[d] += 0.001;
            grad[d] = f0 - f(qd);
          }
          const Vec3 ghat = unit_or_zero(grad);
          const Vec3 u = unit_or_zero({r[0] - g.centre[0], r[1] - g.centre[1], r[2] - g.centre[2]});
          const Vec3 m = unit_or_zero({ghat[0] + u[0], ghat[1] + u[1], ghat[2] + u[2]});
          const double v = -lib::gradient_basin(r, u, f);
          g.values[at] = v;
          node_state[at] = 1;
          if (!(v < -0.1)) continue;
          // The property rises outward here: the nodes in a cone behind this one get its value.
          std::array<int, 3> from{}, to{};
          for (int d = 0; d < 3; ++d) {
            from[d] = -ax[d].half;
            to[d] = ax[d].half + ax[d].par;
            if (m[d] < -0.7) to[d] = off[d];
            if (m[d] > 0.7) from[d] = off[d];
          }
          const double mnorm = lib::norme(m);
          for (int a2 = from[0]; a2 <= to[0]; ++a2) {
            for (int b2 = from[1]; b2 <= to[1]; ++b2) {
              for (int c2 = from[2]; c2 <= to[2]; ++c2) {
                const std::size_t at2 = index(a2, b2, c2);
                if (node_state[at2] != 0) continue;
                const Vec3 t{double(a2 - a), double(b2 - b), double(c2 - c)};
                const double dot = m[0] * t[0] + m[1] * t[1] + m[2] * t[2];
                if (dot > 0.8 * lib::norme(t) * mnorm) {
                  g.values[at2] = v;
                  node_state[at2] = -1;
                  ++g.excluded;
                }
              }
            }
          }
        }
      }
    }
  }
}

void charj2_basin(lib::Evaluator f, std::string_view code) {
  using filemodule::Stream;
  auto& gm = gridmodule::state;
  filemodule::write_line(Stream::check, "start charj2_basin: " + std::string(code));
  BasinFunctionGrid g;
  g.nx = gm.nx;
  g.ny = gm.ny;
  g.nz = gm.nz;
  double x0 = 0.0, y0 = 0.0;
  grids::matricedimopt(x0, y0);
  g.origin = {x0, y0, gm.grid_lim[2][0]};
  g.step = gm.grid_step;
  g.axes = atoplan::state.grid_axes;
  const auto& mol = params::mol;
  const Vec3 frac = planmodule::state.basin_centre;
  g.centre = lib::mat_vec(g.axes, {frac[0] * mol.cell[0], frac[1] * mol.cell[1], frac[2] * mol.cell[2]});

  filemodule::write_free(Stream::console, "grid size : " + fortran::free_int(g.nx) + " " +
                                              fortran::free_int(g.ny) + " " + fortran::free_int(g.nz));
  const auto shells_of = [](int n) { return (n - 1) / 2; };
  const int shells = std::max({shells_of(g.nx), shells_of(g.ny), shells_of(g.nz), 0});
  filemodule::write_free(Stream::console, "computing shells around atom: 1 to " + fortran::free_int(shells));
  notices::Record noted;  // what the evaluator notes, in the order of the fill
  {
    notices::Recording on(noted);
    // Each shell's counter as the shell begins, so that a long fill shows how far it is.
    fill_basin_function(g, f, [shells](int s) { grids::loop_shell(s, shells - 1); });
  }
  notices::write(noted);

  gm.GRIDVALUE = std::move(g.values);
  filemodule::new_line(Stream::console);
  filemodule::write_free(Stream::console,
                         "# points beyond basin automatically excluded: " + fortran::free_int(g.excluded) +
                             " /" + fortran::free_int(static_cast<long long>(gm.GRIDVALUE.size())));
  filemodule::write_line(Stream::check, "done charj2_Basin ");
  filemodule::flush(Stream::check);
}

}  // namespace basins
