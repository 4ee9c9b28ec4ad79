// The fixed-order grid integration routines and the adaptive fifth-order routine.
#include "integration/fixed_order.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "density/density_module.hpp"    // for density_module::density
#include "electrostatics/potential.hpp"  // for potentials
#include "grids/grid_axes.hpp"           // for matricedimopt
#include "integration/dispatcher.hpp"    // for the unit factors
#include "integration/ordered_rows.hpp"  // for add_rows_in_order
#include "lib/fortran_format.hpp"        // for fmt_f, fmt_e, fmt_i
#include "model/cellmodule.hpp"          // for get_cell_volume
#include "model/params.hpp"              // for the cell angles
#include "shell/calcul_option.hpp"       // for DENSTYPE, potyp
#include "shell/gridmodule.hpp"          // for the current grid
#include "shell/planmodule.hpp"          // for atoplan grid_axes
#include "shell/run_mode.hpp"            // for interactive
#include "shell/writers.hpp"             // for write_line, new_line

namespace integration {

namespace {

using filemodule::Stream;
using fortran::fmt_e;
using fortran::fmt_f;
using fortran::fmt_i;

// Point offsets from a node or cell centre, in grid coordinates and already scaled by the half
// step h. class_sums and intorder5adap build one set per grid and hand its arrays to mean_at,
// which averages the integrand over them.
struct Offsets {
  std::array<Vec3, 3> face{};
  std::array<Vec3, 6> axial5{}, axial7{};
  std::array<Vec3, 12> diagonal{};
  Vec3 corner{};
};

// h is the half step, not the step: every factor below scales it. With a step of 0.2, h is 0.1 and
// an axial5 point lies 0.0632 from the centre along its axis.
Offsets offsets(const Vec3& h) {
  const double r = std::sqrt(0.4), r7 = std::sqrt(5.0 / 14.0);
  const int axis[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const int diag[12][3] = {{1, 1, 0},   {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 0, 1},   {-1, 0, 1},
                           {-1, 0, -1}, {1, 0, -1}, {0, 1, 1},   {0, -1, 1}, {0, -1, -1}, {0, 1, -1}};
  Offsets o;
  o.corner = h;
  // Only the first three rows of axis, the positive directions, are used. The face on the negative
  // side is the positive face of the neighbouring node's cell, so taking it here too would count
  // it twice.
  for (int p = 0; p < 3; ++p)
    for (int a = 0; a < 3; ++a) o.face[p][a] = axis[p][a] * h[a];
  for (int p = 0; p < 6; ++p)
    for (int a = 0; a < 3; ++a) {
      o.axial5[p][a] = axis[p][a] * r * h[a];
      o.axial7[p][a] = axis[p][a] * r7 * h[a];
    }
  for (int p = 0; p < 12; ++p)
    for (int a = 0; a < 3; ++a) o.diagonal[p][a] = diag[p][a] * r * h[a];
  return o;
}

// The offset is added in grid coordinates, before cartesian applies the axes, so the points follow
// the grid's own axes even when these are not aligned with x, y and z. Dividing by N makes the
// result a mean, which the class weights rely on.
template <std::size_t N>
double mean_at(const Integrand& f, const Mat3& axes, const Vec3& p, const std::array<Vec3, N>& off) {
  double s = 0.0;
  for (const Vec3& o : off) s += f(cartesian(axes, {p[0] + o[0], p[1] + o[1], p[2] + o[2]}));
  return s / static_cast<double>(N);
}

// The current grid as a frame (matricedimopt first) and the volume of one cell.
GridFrame current_grid(double& dV) {
  // A reference, not a copy: the limits, steps and counts read below are those in force after
  // matricedimopt has run.
  const auto& gm = gridmodule::state;
  double x0 = 0.0, y0 = 0.0;
  grids::matricedimopt(x0, y0);
  GridFrame g;
  g.start = {x0, y0, gm.grid_lim[2][0]};
  g.step = gm.grid_step;
  g.n = {gm.nx, gm.ny, gm.nz};
  g.axes = atoplan::state.grid_axes;
  dV = cellmodule::get_cell_volume(g.step, params::mol.angles);
  filemodule::write_line(Stream::check, " Integration volume is : " + fmt_f(dV, 9, 4));
  return g;
}

// Density alone, with no potential and no unit factor: the sums of orders 3, 5 and 7 are scaled by
// dV only.
double density_point(const Vec3& r) { return density_module::density_value(r); }

// No separator is added between the values; the width w has to leave room for the gap.
std::string five(std::initializer_list<double> v, int w) {
  std::string s;
  for (double x : v) s += fmt_f(x, w, 5);
  return s;
}

}  // namespace

// The weights add up to 1 within about 1e-7, so a constant integrand gives back its value times
// the volume. The sums must come from class_sums with order 7: at a lower order F, A7 and D are
// still 0.
double ClassSums::order7() const {
  return 0.5429629683494568 * M + 0.03703703731298447 * C - 1.161481499671936 * A7 + 0.192592591047287 * F +
         1.3888888359069824 * D;
}

// Goes through the grid plane by plane and, inside a plane, row by row along i. The order only
// decides which classes are evaluated: 2 calls of f per node at order 3, 8 at order 5 and 29 at
// order 7. Classes left out stay 0.
ClassSums class_sums(const GridFrame& g, const Integrand& f, double dV, int order) {
  const Vec3 h{0.5 * g.step[0], 0.5 * g.step[1], 0.5 * g.step[2]};
  const Offsets off = offsets(h);
  const int nx = g.n[0], ny = g.n[1], nz = g.n[2];
  ClassSums total;
  for (int k = 0; k < nz; ++k)
    add_rows_in_order(
        nx, worth_threads(nx, ny),
        [&](int i) {
          // Each row adds into its own sums and total is changed only by the second callable, so
          // the row code shares nothing that it writes.
          ClassSums r;
          for (int j = 0; j < ny; ++j) {
            const Vec3 p = g.node(i, j, k);
            r.M += f(cartesian(g.axes, p));
            r.C += f(cartesian(g.axes, {p[0] + h[0], p[1] + h[1], p[2] + h[2]}));
            if (order >= 5) r.A5 += mean_at(f, g.axes, p, off.axial5);
            if (order >= 7) {
              r.F += mean_at(f, g.axes, p, off.face);
              r.A7 += mean_at(f, g.axes, p, off.axial7);
              r.D += mean_at(f, g.axes, p, off.diagonal);
            }
          }
          return r;
        },
        [&](const ClassSums& r) {
          total.M += r.M;
          total.C += r.C;
          total.F += r.F;
          total.A5 += r.A5;
          total.A7 += r.A7;
          total.D += r.D;
        });
  // The volume is applied once, after all planes are added, so order5 and order7 can combine the
  // sums without a further factor.
  for (double* x : {&total.M, &total.C, &total.F, &total.A5, &total.A7, &total.D}) *x *= dV;
  return total;
}

void intorder3() {
  filemodule::new_line(Stream::check);
  filemodule::write_line(Stream::check, " start intorder3 ");
  double dV = 0.0;
  const GridFrame g = current_grid(dV);
  // M and C are printed as two separate estimates of the same integral, without combining them.
  const ClassSums s = class_sums(g, density_point, dV, 3);
  if (filemodule::interactive()) {
    filemodule::new_line(Stream::console);
    filemodule::write_line(Stream::console, " 3rd order integration M  C " + five({s.M, s.C}, 10));
  } else {
    filemodule::new_line(Stream::report);
    filemodule::write_line(Stream::report, " 3rd order integration  M   C   " + five({s.M, s.C}, 10));
  }
  filemodule::write_line(Stream::check, " done intorder3 ");
}

void intorder5() {
  filemodule::new_line(Stream::check);
  filemodule::write_line(Stream::check, " start intorder5 ");
  double dV = 0.0;
  const GridFrame g = current_grid(dV);
  const ClassSums s = class_sums(g, density_point, dV, 5);
  const std::string values = five({s.M, s.A5, s.C, s.order5()}, 12);
  if (filemodule::interactive()) {
    filemodule::new_line(Stream::console);
    filemodule::write_line(Stream::console, "  5rd order integration  M   A   C   <I>  " + values);
  } else {
    filemodule::new_line(Stream::report);
    filemodule::write_line(Stream::report, "5rd order integration  M   A   C   <I>  " + values);
  }
  filemodule::write_line(Stream::check, " done intorder5 ");
}

void intorder7() {
  filemodule::new_line(Stream::check);
  filemodule::write_line(Stream::check, " start intorder7 ");
  double dV = 0.0;
  const GridFrame g = current_grid(dV);
  const ClassSums s = class_sums(g, density_point, dV, 7);
  const std::string classes = five({s.M, s.A7, s.C, s.F, s.D}, 10);
  const std::string sums = " sum5 sum7 " + five({s.order5(), s.order7()}, 10);
  if (filemodule::interactive()) {
    filemodule::new_line(Stream::console);
    filemodule::write_line(Stream::console, " 7rd order integration M A  C F D <I>" + classes);
    filemodule::write_line(Stream::console, sums);
  }
  // The report gets the result in an interactive run too, unlike orders 3 and 5, which write to
  // either the console or the report.
  filemodule::new_line(Stream::report);
  filemodule::write_line(Stream::report, " 7rd order integration  M  A  C  F  D  <I> " + classes);
  filemodule::write_line(Stream::report, sums);
  filemodule::write_line(Stream::check, " done intorder7 ");
}

// Works in two passes. The first evaluates every cell centre to get the rms; the second compares
// the corners of each cell with that rms and adds a correction where they spread widely. The rms
// must be complete before any cell can be judged, so the passes cannot be merged.
void intorder5adap() {
  const auto& co = calcul_option::state;
  filemodule::new_line(Stream::check);
  filemodule::write_line(Stream::check, " start intorder5 adap ");
  double dV = 0.0;
  const GridFrame g = current_grid(dV);
  const bool du = co.DENSTYPE.substr(0, 3) == "UNI", pu = co.potyp.substr(0, 3) == "UNI";
  // The factor follows the integrand: density times potential takes the energy unit, potential
  // alone the potential unit, and density alone the bare cell volume.
  double factor = dV;
  if (!du && !pu) {
    factor = dV * energy_unit_factor;
    filemodule::write_line(Stream::check, " constante for energy : " + fmt_f(factor, 9, 3));
  } else if (pu && !du) {
    filemodule::write_line(Stream::check, " Volume step : " + fmt_f(factor, 9, 3));
  } else if (du && !pu) {
    factor = dV * potential_unit_factor;
    filemodule::write_line(Stream::check, " constante for potential : " + fmt_f(factor, 9, 3));
  }
  // Reads both kinds from the shared options at every call, so they must stay unchanged until the
  // second pass ends, or the values would no longer match the factor chosen above. The test of
  // prepared comes before its dereference.
  const auto f = [](const Vec3& r) {
    const auto& options = calcul_option::state;
    const double rho = options.DENSTYPE.substr(0, 3) == "UNI" ? 1.0 : density_module::density_value(r);
    const double v =
        options.potyp.substr(0, 3) == "UNI" || !electrostatics::state.prepared
            ? 1.0
            : electrostatics::potential_value(*electrostatics::state.prepared, r, options.potyp, nullptr);
    return rho * v;
  };
  const int nx = g.n[0], ny = g.n[1], nz = g.n[2];
  const Vec3 h{0.5 * g.step[0], 0.5 * g.step[1], 0.5 * g.step[2]};
  const long long cells = g.cell_count();
  double s1 = 0.0, sq = 0.0;
  for (int k = 0; k + 1 < nz; ++k)
    for (int i = 0; i + 1 < nx; ++i)
      for (int j = 0; j + 1 < ny; ++j) {
        const Vec3 p = g.node(i, j, k);
        const double v = f(cartesian(g.axes, {p[0] + h[0], p[1] + h[1], p[2] + h[2]}));
        s1 += v;
        sq += v * v;
      }
  // With no cell there is no mean: both are 0 and nothing is refined.
  const double mean = cells > 0 ? s1 / static_cast<double>(cells) : 0.0;
  // For a nearly constant integrand, rounding can make the difference slightly negative; the
  // absolute value keeps the square root from giving NaN.
  const double rms = cells > 0 ? std::sqrt(std::abs(sq / static_cast<double>(cells) - mean * mean)) : 0.0;
  if (filemodule::interactive())
    filemodule::write_line(Stream::console,
                           " average & rms value = " + fmt_e(mean, 15, 4) + fmt_e(rms, 15, 4));
  filemodule::write_line(Stream::report, "mean & rms value = " + fmt_f(mean, 15, 4) + fmt_f(rms, 15, 4));
  const Offsets off = offsets(h);
  double t = 0.0, correction = 0.0;
  long long refined = 0;
  // Two planes of nodes are enough, since a cell touches only the planes below and above it.
  // Negative counts are taken as 0 to keep the size valid.
  std::vector<double> lower(static_cast<std::size_t>(std::max(nx, 0)) * std::max(ny, 0)), upper(lower.size());
  // Stores a plane with i running fastest (index j * nx + i) and returns its sum, so each node is
  // evaluated once for both the corner total and the spread test.
  auto fill = [&](std::vector<double>& plane, int k) {
    double sum = 0.0;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        plane[static_cast<std::size_t>(j) * nx + i] = f(cartesian(g.axes, g.node(i, j, k)));
        sum += plane[static_cast<std::size_t>(j) * nx + i];
      }
    return sum;
  };
  if (nz > 0) t = fill(lower, 0);
  for (int k = 1; k < nz; ++k) {
    t += fill(upper, k);
    for (int i = 0; i + 1 < nx; ++i)
      for (int j = 0; j + 1 < ny; ++j) {
        // m is the mean of the eight corner values and q the mean of their squares. Four corners
        // at 0 and four at 0.4 give m = 0.2, q = 0.08 and var = 0.04, a spread of 0.2; with an rms
        // of 0.6 the limit is 0.1 and the cell is refined.
        double m = 0.0, q = 0.0;
        for (const auto* plane : {&lower, &upper})
          for (int dj = 0; dj < 2; ++dj)
            for (int di = 0; di < 2; ++di) {
              const double v = (*plane)[static_cast<std::size_t>(j + dj) * nx + i + di];
              m += v / 8.0;
              q += v * v / 8.0;
            }
        const double var = q - m * m;
        // Written with negations so that a NaN or a variance rounded below 0 skips the cell. The
        // comparison is strict: zero spread is never refined, even when the rms is 0.
        if (!(var >= 0.0) || !(std::sqrt(var) > rms / 6.0)) continue;
        ++refined;
        const Vec3 p = g.node(i, j, k - 1);
        const Vec3 c{p[0] + h[0], p[1] + h[1], p[2] + h[2]};
        // The first pass kept only sums, so the centre is evaluated again here.
        const double fc = f(cartesian(g.axes, c));
        const double a6 = mean_at(f, g.axes, c, off.axial5);
        // Adds only the difference between the fifth-order value and the corner and centre average
        // that base already holds for this cell. With a6 = 1, m = 2 and fc = 0.5 that is 1.5 -
        // 1.25 = 0.25.
        correction += (15.0 * a6 + m - 7.0 * fc) / 9.0 - (fc + m) / 2.0;
      }
    // The upper plane becomes the lower one of the next layer; the old lower plane is overwritten
    // by the next fill.
    lower.swap(upper);
  }
  // Scaling waits until here because the mean, the rms and the spread test all work on unscaled
  // values.
  s1 *= factor;
  t *= factor;
  correction *= factor;
  const double base = (t + s1) / 2.0;
  if (filemodule::interactive()) {
    filemodule::write_line(Stream::console,
                           " 1rd order integration" + five({t, s1}, 12) + "  corners & middles");
    filemodule::write_line(Stream::console,
                           " 3rd order integration" + five({base}, 12) + " (corner+middle)/2 ");
    filemodule::write_line(Stream::console,
                           " 5rd order integration adap CMA" + five({base + correction}, 12));
  }
  filemodule::write_line(Stream::report, " 1rd order integration" + five({t, s1}, 12));
  filemodule::write_line(Stream::report, " 3rd order integration" + five({base}, 12));
  filemodule::write_line(Stream::report,
                         " 5rd order integration adap" + five({base + correction, correction}, 12));
  filemodule::write_line(Stream::report, " cells refined (corner spread > rms/6) :" + fmt_i(refined, 9) +
                                             " /" + fmt_i(cells, 11));
  filemodule::write_line(Stream::check, " done intorder5 adap ");
}

}  // namespace integration
