// The grid fillers of the density maps: a parallel node loop shared by every property, and what
// each filler reports once its grid is full.
#include "maps/grid_fillers.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "density/density_module.hpp"  // for density, density_value, report_negative_density
#include "density/laplacian.hpp"       // for laplacian, lapl_fast, lambda_eigenvalue, density_gradient_norm2
#include "density/notices.hpp"         // for the notices of each node, written in node order
#include "grids/cell_f000.hpp"         // for spans_model_cell, judge_cell_f000
#include "grids/grid_axes.hpp"         // for matricedimopt, PlaneProgress
#include "grids/grid_listing.hpp"      // for findmaxmin
#include "grids/nodes_on_nuclei.hpp"   // for nearest_node, dominates_sum, warn_nodes_on_nuclei
#include "lib/eigen.hpp"               // for jacobi_unconverged_message
#include "lib/failure.hpp"             // for Failure: a singular axes matrix
#include "lib/fortran_format.hpp"      // for fmt_f, fmt_i, fmt_es
#include "lib/matrix_inverse.hpp"      // for inverse_matrice3_3, determ_n_real8
#include "lib/text_routines.hpp"       // for trim
#include "maps/grid_frame.hpp"         // for GridFrame, prepare_frame
#include "model/params.hpp"            // for the atoms named in a warning
#include "shell/calcul_option.hpp"     // for the map kind and the density kind
#include "shell/gridmodule.hpp"        // for the current grid
#include "shell/planmodule.hpp"        // for atoplan grid_axes

#include "lib/overflow_figures.hpp"            // for figure_f: figures that stay readable
#include "shell/writers.hpp"                   // for write_line
#include "statistics/statistic_interface.hpp"  // for statistic_3: the statistics block
#include "symmetry/atom_contrib.hpp"           // for the images of the density

namespace maps {

GridFrame prepare_frame() {
  auto& gm = gridmodule::state;
  GridFrame g;
  double* values = gm.GRIDVALUE.data();
#pragma omp parallel for schedule(static)
  for (long long n = 0; n < static_cast<long long>(gm.GRIDVALUE.size()); ++n) values[n] = 0.0;
  grids::matricedimopt(g.x0, g.y0);
  g.nx = gm.nx;
  g.ny = gm.ny;
  g.nz = gm.nz;
  g.z0 = gm.grid_lim[2][0];
  g.step = gm.grid_step;
  g.axes = atoplan::state.grid_axes;
  return g;
}

namespace {

using filemodule::Stream;

void check(std::string_view line) { filemodule::write_line(Stream::check, line); }
void report(std::string_view line) { filemodule::write_line(Stream::report, line); }

std::span<const double> plane_values(int k) {
  const auto& gm = gridmodule::state;
  const std::size_t n = static_cast<std::size_t>(gm.nx) * gm.ny;
  return std::span<const double>(gm.GRIDVALUE).subspan(n * (k - 1), n);
}

// The least and greatest value of a run of values, as a serial scan with std::min and std::max finds
// them: of equal values the first is kept, a NaN is passed over.
struct Extremes {
  double least = std::numeric_limits<double>::max();
  double greatest = -std::numeric_limits<double>::max();
  void add(const Extremes& e) {
    least = std::min(least, e.least);
    greatest = std::max(greatest, e.greatest);
  }
};

// The extremes of a row of values.
Extremes extremes_of(std::span<const double> row) {
  Extremes e;
  for (double v : row) {
    e.greatest = std::max(e.greatest, v);
    e.least = std::min(e.least, v);
  }
  return e;
}

// at_node(r, v, node) at every node of plane k in the order of the serial fill loops: i, then j
// (node is the index in GRIDVALUE).
template <class AtNode>
void each_node_of_plane(const GridFrame& g, int k, AtNode at_node) {
  const double* values = gridmodule::state.GRIDVALUE.data();
  const std::size_t nx = static_cast<std::size_t>(g.nx), nxy = nx * static_cast<std::size_t>(g.ny);
  for (int i = 1; i <= g.nx; ++i) {
    for (int j = 1; j <= g.ny; ++j) {
      const std::size_t node = static_cast<std::size_t>(i - 1) + nx * static_cast<std::size_t>(j - 1) +
                               nxy * static_cast<std::size_t>(k - 1);
      at_node(g.point(i, j, k), values[node], node);
    }
  }
}

// Fills every node, all planes in one parallel loop over the grid rows: row_values(points, values,
// row) gives the values of a stretch of nx points of a row (row: its index j - 1 + ny (k - 1)). The
// progress line of each plane is written as soon as the plane and those before it are done. Then,
// plane by plane in the serial order, after_plane(k, least) (least: the plane's least value) and,
// when per_plane is set, the plane's extremes. Each output stream thus receives exactly the lines of
// a serial fill. Returns the extremes of the grid: those of each row, found as the row is made,
// combined in the serial order.
template <class RowValues, class AfterPlane>
Extremes fill_rows(const GridFrame& g, RowValues row_values, AfterPlane after_plane, bool per_plane) {
  auto& gm = gridmodule::state;
  double* values = gm.GRIDVALUE.data();
  const std::size_t nx = static_cast<std::size_t>(g.nx), nxy = nx * static_cast<std::size_t>(g.ny);
  std::vector<Extremes> of_row(static_cast<std::size_t>(g.ny) * static_cast<std::size_t>(std::max(g.nz, 0)));
  grids::PlaneProgress progress(g.nz, g.ny);
#pragma omp parallel
  {
    std::vector<Vec3> points(nx);  // this thread's row
#pragma omp for collapse(2) schedule(dynamic, 4)
    for (int k = 1; k <= g.nz; ++k) {
      for (int j = 1; j <= g.ny; ++j) {
        for (int i = 1; i <= g.nx; ++i) points[static_cast<std::size_t>(i - 1)] = g.point(i, j, k);
        const std::span<double> row(values + nx * (j - 1) + nxy * (k - 1), nx);
        const std::size_t r = static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(g.ny) * (k - 1);
        row_values(std::span<const Vec3>(points), row, r);
        of_row[r] = extremes_of(row);
        progress.part_done(k);
      }
    }
  }
  progress.finish();
  Extremes grid;
  for (int k = 1; k <= g.nz; ++k) {
    Extremes plane;
    for (int j = 0; j < g.ny; ++j) plane.add(of_row[static_cast<std::size_t>(j + g.ny * (k - 1))]);
    grid.add(plane);
    after_plane(k, plane.least);
    if (per_plane) grids::findmaxmin(g.nx, g.ny, plane_values(k), k, g.step[0], g.step[1]);
  }
  return grid;
}

// The notices of plane k in the order of the serial fill loops (i, then j), those of one node in the
// order noted: each row's record holds its notices under the column i of their node.
void write_plane_notices(const GridFrame& g, int k, const std::vector<notices::Record>& noted) {
  const std::size_t first = static_cast<std::size_t>(g.ny) * (k - 1);
  notices::write_merged(
      std::span<const notices::Record>(noted).subspan(first, static_cast<std::size_t>(g.ny)));
}

// The same with one value(r) per node: what the evaluations note at a node is written with its plane,
// before after_plane(k, least), in the serial node order.
template <class Value, class AfterPlane>
Extremes fill_nodes(const GridFrame& g, Value value, AfterPlane after_plane, bool per_plane) {
  std::vector<notices::Record> noted(static_cast<std::size_t>(g.ny) *
                                     static_cast<std::size_t>(std::max(g.nz, 0)));
  return fill_rows(
      g,
      [&value, &noted](std::span<const Vec3> points, std::span<double> out, std::size_t r) {
        notices::Record& row = noted[r];
        notices::Recording on(row);
        for (std::size_t i = 0; i < points.size(); ++i) {
          row.set_key(static_cast<long long>(i) + 1);
          out[i] = value(points[i]);
        }
      },
      [&](int k, double least) {
        write_plane_notices(g, k, noted);
        after_plane(k, least);
      },
      per_plane);
}

// The density of a row, stretch by stretch: the images are searched once per stretch of nearby
// nodes instead of once per node (the values are the same).
void density_row(std::span<const Vec3> points, std::span<double> out, std::size_t /*row*/) {
  constexpr std::size_t kStretch = 16;
  for (std::size_t first = 0; first < points.size(); first += kStretch) {
    const std::size_t count = std::min(kStretch, points.size() - first);
    density_module::density_values(points.subspan(first, count), out.subspan(first, count));
  }
}

// Nothing to do after a plane.
void no_report(int, double) {}

void report_negative(const Vec3& r, double v, std::size_t) {
  if (v < 0.0) density_module::report_negative_density(r, v);
}

// The NCI value from the density and its squared gradient norm at one point.
double nci_of(double rho, double gradient2) {
  if (rho > 1.3496) return 100.0;
  const double g = std::sqrt(gradient2);
  const double m = std::max(rho, 1.0e-5);
  return 0.1616204 * g / std::pow(m, 1.3333);
}

// The NCI value from a density at r already known.
double nci_from(const Vec3& r, double rho) {
  return rho > 1.3496 ? 100.0 : nci_of(rho, lib::gradient_norm2(r, &density_module::density_value, "DEN"));
}

// The NCI value at r: the density and the points of its gradient stencil evaluated together.
double nci_at(const Vec3& r) {
  double rho = 0.0;
  const double gradient2 = density::density_gradient_norm2(r, rho);
  return nci_of(rho, gradient2);
}

// The statistics block of the filled grid on the report; the figures when the grid has points.
std::optional<statistic_interface::Statistics> statistics_of_grid() {
  const auto& gm = gridmodule::state;
  const long long n = static_cast<long long>(gm.nx) * gm.ny * gm.nz;
  return statistic_interface::statistic_3(gm.GRIDVALUE, gm.nx, gm.ny, gm.nz, n, Stream::report);
}

// The volume of one grid cell: the parallelepiped of the three steps along the frame's axes (the
// cell axes of a 3D map, the orthonormal axes of a stack of planes).
double node_volume(const GridFrame& g) {
  lib::Mat3 edges{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) edges[r][c] = g.axes[r][c] * g.step[c];
  return std::abs(determinant::determ_n_real8(3, edges));
}

// A node within 0.02 A of a nucleus samples the cusp of its core density as if it filled the node's
// volume: on a coarse grid the summation over the grid is dominated by that one node (a 24-electron
// model summed to 25.5 with a node 0.011 A from a nucleus). Such nuclei are named in a warning, as the
// node sums of INTE name them, where the node's value weighs in the sum of the values (`sum`): on
// fine nodes the cusp's node holds a few thousandths of the sum and the summation is right.
void warn_nodes_on_nuclei(const GridFrame& g, double sum) {
  const auto& ac = atom_contrib::state;
  const auto& values = gridmodule::state.GRIDVALUE;
  grids::NodeGrid grid;
  grid.axes = g.axes;
  grid.start = {g.x0, g.y0, g.z0};
  grid.step = g.step;
  grid.n = {g.nx, g.ny, g.nz};
  const int n = std::min<int>(ac.ncontrib_dens, static_cast<int>(ac.contrib_dens.size()));
  std::string named;
  int found = 0;
  std::vector<Vec3> places;  // a nucleus on a special position is counted and named once
  for (int a = 0; a < n; ++a) {
    const auto& entry = ac.contrib_dens[static_cast<std::size_t>(a)];
    if (entry.natom < 1 || entry.natom > params::mol.natom) continue;
    const std::optional<grids::NearestNode> nearest = grids::nearest_node(grid, entry.xyz);
    if (!nearest || nearest->distance >= grids::node_on_nucleus_distance) continue;
    const std::size_t node =
        static_cast<std::size_t>(nearest->node[0]) +
        static_cast<std::size_t>(g.nx) *
            (static_cast<std::size_t>(nearest->node[1]) + static_cast<std::size_t>(g.ny) * nearest->node[2]);
    if (node >= values.size() || !grids::dominates_sum(values[node], sum)) continue;
    if (atom_contrib::place_seen(places, entry.xyz)) continue;
    ++found;
    const auto& atom = params::mol.atom[static_cast<std::size_t>(entry.natom - 1)];
    named += " " + std::string(lib::trim(atom.name)) + " " + std::string(lib::trim(entry.ortep)) + " (" +
             std::string(lib::trim(fortran::fmt_f(nearest->distance, 8, 4))) + " A)";
  }
  if (found == 0) return;
  grids::warn_nodes_on_nuclei(
      found, "the grid", named,
      " the summation over volume is dominated by that point and meaningless at this step",
      " move the grid or change its step, or integrate the density with INTE (Z5 or ZC)");
}

// A 3D map along the cell axes (the X-PLOR and cube kinds) whose nodes span the model's cell once,
// each plane once as GRID FFT takes a cell map: its summation over volume is its F(000), judged
// against the electrons the model puts in the cell for the density kind.
void judge_cell_map(const GridFrame& g, double f000) {
  const auto& opt = calcul_option::state;
  const std::string kind(lib::trim(opt.map_kind));
  if (kind != "XP" && kind != "XD" && kind != "CU" && kind != "IN") return;
  const std::array<int, 3> counts{g.nx, g.ny, g.nz};
  Vec3 edge[3]{};
  lib::Vec3 lengths{}, angles{};
  for (int t = 0; t < 3; ++t) {
    for (int c = 0; c < 3; ++c) edge[t][c] = counts[static_cast<std::size_t>(t)] * g.step[t] * g.axes[c][t];
    lengths[t] = std::sqrt(edge[t][0] * edge[t][0] + edge[t][1] * edge[t][1] + edge[t][2] * edge[t][2]);
  }
  auto angle = [&](int p, int q) {
    const double d = lengths[p] * lengths[q];
    const double dot = edge[p][0] * edge[q][0] + edge[p][1] * edge[q][1] + edge[p][2] * edge[q][2];
    return d == 0.0 ? 0.0 : std::acos(std::clamp(dot / d, -1.0, 1.0)) * 180.0 / M_PI;
  };
  angles = {angle(1, 2), angle(0, 2), angle(0, 1)};
  if (!grids::spans_model_cell(lengths, angles)) return;
  double spacing = 0.0;
  for (int t = 0; t < 3; ++t) spacing = std::max(spacing, lengths[t] / counts[static_cast<std::size_t>(t)]);
  grids::NodeLattice nodes;
  for (int c = 0; c < 3; ++c) {
    for (int t = 0; t < 3; ++t) nodes.steps[c][t] = g.axes[c][t] * g.step[t];
    nodes.origin[c] = g.axes[c][0] * g.x0 + g.axes[c][1] * g.y0 + g.axes[c][2] * g.z0;
  }
  grids::judge_cell_f000({f000, std::string(lib::trim(opt.DENSTYPE)), "the map", spacing, nodes});
}

// Fills the grid with f as the static density is filled, and reports its extremes, statistics
// and, for a stack of planes, the volume sum.
void fill_and_report(Evaluator f) {
  auto& gm = gridmodule::state;
  const GridFrame g = prepare_frame();
  // The density is filled a stretch of a row at a time; what it notes is a negative value, reported
  // from the values in node order: only a plane with a negative value can have any.
  Extremes extremes;
  if (f == &density_module::density) {
    if (density_module::reports_negative())
      extremes = fill_rows(
          g, &density_row,
          [&g](int k, double least) {
            if (least < 0.0) each_node_of_plane(g, k, &report_negative);
          },
          g.nz == 1);
    else
      extremes = fill_rows(g, &density_row, &no_report, g.nz == 1);
  } else {
    extremes = fill_nodes(g, f, &no_report, g.nz == 1);
  }

  // Values kept beyond the grid's nodes count as well.
  const std::size_t nodes = static_cast<std::size_t>(g.nx) * g.ny * std::max(g.nz, 0);
  for (std::size_t n = nodes; n < gm.GRIDVALUE.size(); ++n) extremes.add({gm.GRIDVALUE[n], gm.GRIDVALUE[n]});
  gm.grid_max = extremes.greatest;
  gm.grid_min = extremes.least;
  report("");
  report(" min & max  of grid" + lib::figure_f(gm.grid_min, 15, 6) + lib::figure_f(gm.grid_max, 15, 6));
  const auto st = statistics_of_grid();
  if (g.nz > 1 && st) {
    const double dvol = node_volume(g);
    const long long n = static_cast<long long>(g.nx) * g.ny * g.nz;
    report("");
    report(" summation over volume :" + lib::figure_f(st->sum * dvol, 15, 6));
    report("");
    report(" dvol" + fortran::fmt_f(dvol, 15, 6));
    report("");
    report(" Nxyz" + fortran::fmt_i(n, 12));
    if (f == &density_module::density) {
      warn_nodes_on_nuclei(g, st->sum);
      judge_cell_map(g, st->sum * dvol);
    }
  }
}

}  // namespace

void charj2dens() {
  check("start charj2Dens");
  fill_and_report(&density_module::density);
  check(" end charj2Dens");
}

void charj2_values(Evaluator f) { fill_and_report(f); }

void charj2grad(Evaluator f, std::string_view code) {
  auto& gm = gridmodule::state;
  const std::string word(code);
  check("start charj2grad: " + word);
  const GridFrame g = prepare_frame();
  fill_nodes(
      g, [&](const Vec3& r) { return std::sqrt(lib::gradient_norm2(r, f, word)); }, &no_report, true);
  statistics_of_grid();
  for (double& v : gm.GRIDVALUE) v *= 0.1;
}

void charj2lapl(std::string_view command) {
  check("start charj2Lapl");
  const GridFrame g = prepare_frame();
  if (command.substr(0, 4) == "LAPL")
    fill_nodes(g, &density::laplacian, &no_report, true);
  else
    fill_nodes(g, &density::lapl_fast, &no_report, true);
  statistics_of_grid();
}

void charj2_eigenval(std::string_view command) {
  check("start charj2_eigenval  " + std::string(command));
  const std::string word(command.substr(0, std::min<std::size_t>(4, command.size())));
  const int which = word == "LMIN" ? 3 : word == "LMED" ? 2 : 1;
  const GridFrame g = prepare_frame();
  // The eigen-solver may fail at a node inside the parallel loop: count there, report here.
  std::atomic<long> unconverged{0};
  fill_nodes(
      g,
      [which, &unconverged](const Vec3& r) {
        bool converged = true;
        const double v = density::lambda_eigenvalue(r, which, &converged);
        if (!converged) unconverged.fetch_add(1, std::memory_order_relaxed);
        return v;
      },
      &no_report, true);
  if (unconverged > 0)
    filemodule::write_line(Stream::console, std::string(lib::jacobi_unconverged_message) + " (" +
                                                std::to_string(unconverged.load()) + " grid nodes)");
  statistics_of_grid();
}

void charj2_nci(std::string_view command) {
  check("start charj2_nci  " + std::string(command));
  filemodule::write_line(Stream::console, "NCI isocontour surfaces may be colored according to Lambda2 sign");
  const GridFrame g = prepare_frame();
  const bool negatives = density_module::reports_negative();
  // The density at the node is reported as the serial loop would; its value is recomputed there
  // (pure and cheap next to the gradient stencil).
  auto after = [negatives, &g](int k, double) {
    if (!negatives) return;
    each_node_of_plane(g, k, [](const Vec3& r, double, std::size_t node) {
      report_negative(r, density_module::density_value(r), node);
    });
  };
  fill_nodes(g, &nci_at, after, true);
  statistics_of_grid();
}

double non_cov_int(const Vec3& r) { return nci_from(r, density_module::density(r)); }

}  // namespace maps
