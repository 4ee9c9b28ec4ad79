// The potential and field fillers of 3D grids, planes and single points.
//
// Nodes are evaluated in parallel; a 3D grid's progress lines come on the console as its planes are
// done, and every other line (plane traces, short-distance lines, plane extremes) is written
// afterwards in the order of a serial fill, so the output does not depend on threads.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "density/notices.hpp"  // for the short-distance lines and reported
#include "electrostatics/electrostatic_maps.hpp"
#include "electrostatics/potential.hpp"        // for potential_value, the installed state
#include "grids/grid_axes.hpp"                 // for matricedimopt, PlaneProgress
#include "grids/grid_listing.hpp"              // for findmaxmin, blockprint
#include "lib/finite_diff.hpp"                 // for df_dx_order4
#include "lib/fortran_format.hpp"              // for fmt_f, fmt_i, fmt_e
#include "maps/grid_frame.hpp"                 // for GridFrame, prepare_frame
#include "shell/calcul_option.hpp"             // for potyp
#include "shell/errors.hpp"                    // for errorw
#include "shell/gridmodule.hpp"                // for the current grid
#include "shell/planmodule.hpp"                // for atoplan grid_axes
#include "shell/writers.hpp"                   // for write_line
#include "statistics/statistic_interface.hpp"  // for statistic_3

namespace electrostatics {
namespace {

using filemodule::Stream;

constexpr double field_step = 1.0e-4;

// What a filler computes at a node, from the command word: the potential, one field component (0, 1,
// 2 for ELEX, ELEY, ELEZ) or, for ELEP, the three components in turn, the node keeping the last (z).
constexpr int potential_value_code = -1;
constexpr int three_components = 3;
// A plane of ELEP: nothing is computed, every node holds 0.
constexpr int no_value = -2;

int component_of(std::string_view command) {
  const std::string word(command.substr(0, std::min<std::size_t>(4, command.size())));
  if (word == "ELEX") return 0;
  if (word == "ELEY") return 1;
  if (word == "ELEZ") return 2;
  if (word == "ELEP") return three_components;
  return potential_value_code;
}

double field_of(const Prepared& prep, const Vec3& r, int c, std::string_view potyp, ShortDistanceLog* log) {
  lib::Stencil5 f{};
  auto at = [&](int k) {
    Vec3 p = r;
    p[static_cast<std::size_t>(c)] += k * field_step;
    return smooth_potential_value(prep, p, potyp, log);
  };
  f[3] = at(1);
  f[4] = at(2);
  f[1] = at(-1);
  f[0] = at(-2);
  return -lib::df_dx_order4(f, field_step);
}

// The value of a node; for the three components, field receives them and the node keeps z.
double node_value(const Prepared& prep, const Vec3& r, int c, std::string_view potyp, ShortDistanceLog* log,
                  Vec3& field) {
  if (c == potential_value_code) return potential_value(prep, r, potyp, log);
  if (c != three_components) return field_of(prep, r, c, potyp, log);
  for (std::size_t q = 0; q < 3; ++q) field[q] = field_of(prep, r, static_cast<int>(q), potyp, log);
  return field[2];
}

const Prepared& installed() {
  if (!state.prepared) shell::errorw(0, "electrostatic potential: no preparation precedes the fill");
  return *state.prepared;
}

using Frame = maps::GridFrame;

Frame grid_frame() { return maps::prepare_frame(); }

// A short distance met at a grid node (its index in GRIDVALUE).
struct NodeDistance {
  std::size_t node = 0;
  double distance = 0.0;
};

// Fills every node in parallel, a row at a time, each plane's progress line written as soon as the
// plane and those before it are done when progress is given; returns the short distances met, by
// node in the serial order (planes k, rows j, columns i: the order of the node indices), those of one
// node in the order met. The three components of ELEP at the last node are left in the point values,
// as a serial fill leaves them.
std::vector<NodeDistance> fill_parallel(const Frame& g, int c, grids::PlaneProgress* progress) {
  const Prepared& prep = installed();
  const std::string potyp = calcul_option::state.potyp;
  auto& gm = gridmodule::state;
  const std::size_t nx = static_cast<std::size_t>(g.nx), nxy = nx * static_cast<std::size_t>(g.ny);
  double* values = gm.GRIDVALUE.data();
  std::vector<NodeDistance> met;
  if (c == no_value) {
    std::fill(gm.GRIDVALUE.begin(), gm.GRIDVALUE.end(), 0.0);
    if (progress) progress->finish();
    return met;
  }
  const std::size_t last = nxy * static_cast<std::size_t>(g.nz) - 1;
  Vec3 last_field{};
#pragma omp parallel
  {
    std::vector<NodeDistance> mine;
    std::vector<double> distances;
#pragma omp for collapse(2) schedule(dynamic) nowait
    for (int k = 1; k <= g.nz; ++k) {
      for (int j = 1; j <= g.ny; ++j) {
        for (int i = 1; i <= g.nx; ++i) {
          const std::size_t node = (i - 1) + nx * (j - 1) + nxy * (k - 1);
          distances.clear();
          ShortDistanceLog log;
          log.distances = &distances;
          Vec3 field{};
          values[node] = node_value(prep, g.point(i, j, k), c, potyp, &log, field);
          if (node == last) last_field = field;  // one node: one thread writes it
          for (double d : distances) mine.push_back({node, d});
        }
        if (progress) progress->part_done(k);
      }
    }
#pragma omp critical(potential_fill_distances)
    met.insert(met.end(), mine.begin(), mine.end());
  }
  // A node is evaluated on one thread, its distances kept in the order met: a stable sort by node
  // gives the order of a serial fill.
  std::stable_sort(met.begin(), met.end(),
                   [](const NodeDistance& a, const NodeDistance& b) { return a.node < b.node; });
  if (progress) progress->finish();
  if (c == three_components) gm.point_value = last_field;
  return met;
}

// The short-distance lines of the nodes below `end` (an index of GRIDVALUE), from met[next] on.
void report_met_before(const std::vector<NodeDistance>& met, std::size_t& next, std::size_t end) {
  for (; next < met.size() && met[next].node < end; ++next) notices::write_short_distance(met[next].distance);
}

std::span<const double> plane_of(int k) {
  const auto& gm = gridmodule::state;
  const std::size_t n = static_cast<std::size_t>(gm.nx) * gm.ny;
  return std::span<const double>(gm.GRIDVALUE).subspan(n * (k - 1), n);
}

void release_after_fill(std::string_view who) {
  electros2::release_rval();
  filemodule::write_line(Stream::check, std::string(" done ") + std::string(who));
}

// Fills the grid (potential or field component of the command), with the progress lines of its
// planes when asked, then, plane by plane in the serial order: before(k, z), the short-distance
// lines, the plane extremes, after(k).
template <class Before, class After>
Frame fill_planes(int c, bool progress_lines, Before before, After after) {
  require_point_kind("ELEC");
  const Frame g = grid_frame();
  std::optional<grids::PlaneProgress> progress;
  if (progress_lines) progress.emplace(g.nz, g.ny);
  const std::vector<NodeDistance> met = fill_parallel(g, c, progress ? &*progress : nullptr);
  const std::size_t plane_nodes = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny);
  std::size_t next = 0;
  for (int k = 1; k <= g.nz; ++k) {
    before(k, g.z0 + (k - 1) * g.step[2]);
    report_met_before(met, next, plane_nodes * static_cast<std::size_t>(k));
    grids::findmaxmin(g.nx, g.ny, plane_of(k), k, g.step[0], g.step[1]);
    after(k);
  }
  return g;
}

}  // namespace

double field_component(const std::array<double, 3>& r, int c) {
  std::vector<double> distances;
  ShortDistanceLog log;
  log.distances = &distances;
  const double v = field_of(installed(), r, c, calcul_option::state.potyp, &log);
  report_short_distances(distances);
  return v;
}

void ele3d(std::string_view command) {
  auto& gm = gridmodule::state;
  const Frame g = fill_planes(
      component_of(command), true,
      [](int k, double z) {
        filemodule::write_line(Stream::check, "plane nb:" + fortran::fmt_i(k, 5) +
                                                  " elevation of plane :" + fortran::fmt_f(z, 9, 3));
      },
      [](int) {
        const auto& grid = gridmodule::state;
        filemodule::write_line(Stream::report,
                               " Minimum & Maximum Potential: " + fortran::fmt_f(grid.grid_min, 9, 3) +
                                   fortran::fmt_f(grid.grid_max, 9, 3));
      });
  statistic_interface::statistic_3(gm.GRIDVALUE, g.nx, g.ny, g.nz, static_cast<long long>(g.nx) * g.ny * g.nz,
                                   Stream::report);
  release_after_fill("ele3d");
}

void ele_pt(std::string_view command) {
  require_point_kind("ELEC");
  auto& gm = gridmodule::state;
  std::fill(gm.GRIDVALUE.begin(), gm.GRIDVALUE.end(), 0.0);
  const Frame g = grid_frame();
  const Vec3 r = g.point(1, 1, 1);
  gm.point_value = {0.0, 0.0, 0.0};
  if (const int c = component_of(command); c == three_components) {
    for (int q = 0; q < 3; ++q) gm.point_value[static_cast<std::size_t>(q)] = field_component(r, q);
  } else if (c >= 0) {
    gm.point_value[static_cast<std::size_t>(c)] = field_component(r, c);
  } else {
    gm.point_value[0] = notices::reported(&potentials, r);
  }
}

void ele2d(std::string_view command) {
  const std::string& potyp = calcul_option::state.potyp;
  auto& gm = gridmodule::state;
  // ELEP computes nothing on a plane: the plane holds 0 and is reported, written and drawn.
  const int c = component_of(command);
  fill_planes(
      c == three_components ? no_value : c, false,
      [](int, double z) {
        filemodule::write_line(Stream::report, " elevation of plane :" + fortran::fmt_f(z, 7, 3));
        filemodule::write_line(Stream::report, " type of potential : " + calcul_option::state.potyp);
      },
      [&](int k) {
        filemodule::write_line(Stream::report, " RANGE OF MAP VALUES:" + fortran::fmt_e(gm.grid_max, 12, 4) +
                                                   "   TO" + fortran::fmt_e(gm.grid_min, 12, 4) +
                                                   "   IN ELECTRONS/A");
        double scale = std::abs(gm.grid_min);
        if (potyp.compare(0, 3, "MUL") == 0 && !(std::abs(gm.grid_min) > std::abs(gm.grid_max)))
          scale = gm.grid_max;
        grids::blockprint(potyp, k, scale);
      });
  release_after_fill("ele2d");
}

}  // namespace electrostatics
