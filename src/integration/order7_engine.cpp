// The O7 engine: midpoint and node sums, with order-5 or order-7 estimates around the centres of the
// cells whose corner values spread against the rms of the midpoint values.
#include <cmath>
#include <string>
#include <vector>

#include "grids/grid_axes.hpp"            // for loopnnz
#include "integration/box_engines.hpp"    // for integration7
#include "integration/box_integrand.hpp"  // for the product integrand
#include "integration/ordered_rows.hpp"   // for add_rows_in_order
#include "lib/fortran_format.hpp"         // for fmt_f, fmt_e, fmt_i
#include "shell/calcul_option.hpp"        // for DENSTYPE
#include "shell/writers.hpp"              // for new_line, write_line

namespace integration {

namespace {

// Offsets from a cell centre, in grid-frame coordinates.
struct Order7Offsets {
  std::array<Vec3, 6> axial5{};  // sqrt(2/5) half steps: where the order-5 estimate is exact
  std::array<Vec3, 6> axial7{};  // sqrt(5/14) half steps: where the order-7 estimate is exact
  // The six face centres, one whole half step away along a single axis.
  std::array<Vec3, 6> face{};
  // Points displaced by sqrt(2/5) half steps along two axes at once, the third coordinate staying
  // at the centre.
  std::array<Vec3, 12> diagonal{};
};

// h holds half steps; with full steps the face points would land on the neighbouring cell centres.
// For a step of 1, h is 0.5, and the axial points lie about 0.316 (order 5) and 0.299 (order 7)
// from the centre.
Order7Offsets make_offsets(const Vec3& h) {
  const double r = std::sqrt(0.4);
  const double r7 = std::sqrt(5.0 / 14.0);
  Order7Offsets o;
  const int axis[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const int diag[12][3] = {{1, 1, 0},   {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 0, 1},   {-1, 0, 1},
                           {-1, 0, -1}, {1, 0, -1}, {0, 1, 1},   {0, -1, 1}, {0, -1, -1}, {0, 1, -1}};
  for (int p = 0; p < 6; ++p)
    for (int a = 0; a < 3; ++a) {
      o.axial5[p][a] = axis[p][a] * r * h[a];
      o.axial7[p][a] = axis[p][a] * r7 * h[a];
      o.face[p][a] = axis[p][a] * h[a];
    }
  for (int p = 0; p < 12; ++p)
    for (int a = 0; a < 3; ++a) o.diagonal[p][a] = diag[p][a] * r * h[a];
  return o;
}

// Calls f once per offset. N comes from the array, so the divisor follows the number of points.
// Offsets are added in the grid frame, before the change to Cartesian coordinates.
template <std::size_t N>
double mean_at(const Integrand& f, const Mat3& axes, const Vec3& c, const std::array<Vec3, N>& offsets) {
  double s = 0.0;
  for (const Vec3& o : offsets) s += f(cartesian(axes, {c[0] + o[0], c[1] + o[1], c[2] + o[2]}));
  return s / static_cast<double>(N);
}

}  // namespace

// Estimates the mean of f over a cell from its centre c, half steps h and corner mean m, which the
// caller already has from the node planes. The order-5 path costs 7 evaluations, the order-7 path
// 25. fc is set on both paths so the caller can reuse the centre value.
double order7_cell_mean(const Integrand& f, const Mat3& axes, const Vec3& c, const Vec3& h, double m,
                        bool seventh, double& fc) {
  const Order7Offsets off = make_offsets(h);
  fc = f(cartesian(axes, c));
  if (!seventh) {
    const double a6 = mean_at(f, axes, c, off.axial5);
    // The weights 15 + 1 - 7 over 9 sum to 1, so a constant is reproduced. For x*x on a cell from
    // -1 to 1, a6 is 0.4/3, m is 1 and fc is 0: (2 + 1)/9 = 1/3, the exact mean.
    return (15.0 * a6 + m - 7.0 * fc) / 9.0;
  }
  const double a7 = mean_at(f, axes, c, off.axial7);
  const double w6 = mean_at(f, axes, c, off.face);
  const double d12 = mean_at(f, axes, c, off.diagonal);
  // These weights also sum to 1. The same x*x trial gives 0.0370 - 0.1383 + 0.0642 + 0.3704 =
  // 0.3333, so a change to one weight must be balanced by the others.
  return 0.542962962962963 * fc + 0.037037037037037035 * m - 1.1614814814814816 * a7 +
         0.1925925925925926 * w6 + 1.3888888888888888 * d12;
}

double integration7(const EngineInput& in) {
  using filemodule::Stream;
  using fortran::fmt_e;
  using fortran::fmt_f;
  using fortran::fmt_i;
  const auto& co = calcul_option::state;
  filemodule::new_line(in.check);
  filemodule::write_line(in.check, " start integration7  ");
  write_grid_block(in);
  write_kinds_line(in);
  if (co.DENSTYPE.substr(0, 4) == "NUC ") return 0.0;
  const BoxIntegrand product = box_integrand(in.integrand_kind);
  const double result = integration7(in, product.function());
  product.finish();
  return result;
}

// Works in two passes: the centre values give an overall rms, then each cell's corner spread is
// held against it to choose between no refinement, order 5 and order 7. The passes cannot be
// merged, as the thresholds depend on the whole first one.
double integration7(const EngineInput& in, const Integrand& f) {
  using filemodule::Stream;
  using fortran::fmt_e;
  using fortran::fmt_f;
  using fortran::fmt_i;
  const int nx = in.grid.n[0], ny = in.grid.n[1], nz = in.grid.n[2];
  const Vec3 h{0.5 * in.grid.step[0], 0.5 * in.grid.step[1], 0.5 * in.grid.step[2]};
  const Mat3& axes = in.grid.axes;
  const bool interactive = in.inpexist == 0;
  const bool progress = interactive || in.long_run;
  const long long cells = in.grid.cell_count();

  // First pass: the cell centres.
  if (interactive) {
    filemodule::new_line(Stream::console);
    filemodule::write_line(Stream::console, " first calculation : integration order 1");
  }
  // Slabs counted from 1 in the progress lines of this engine.
  const MiddleSums middles = middle_pass(f, in.grid, [progress](int k) {
    if (progress) grids::loopnnz(k + 1);
  });
  // Stays unscaled until the end, because mean, rms and the thresholds are compared with raw
  // integrand values.
  double s1 = middles.sum;
  const double s1_sq = middles.squares;
  const int ci = std::max(nx - 1, 0);
  filemodule::write_line(in.check, " integration ordre 1 : " + fmt_f(s1, 15, 3));
  // With no cell there is no mean: both are shown as 0 and nothing is refined.
  const double n = static_cast<double>(cells);
  const double mean = cells > 0 ? s1 / n : 0.0;
  // Spread of the centre values about their mean: values 1 and 3 have sum 4 and squares 10, so
  // mean 2 and rms sqrt(5 - 4) = 1.
  const double rms = cells > 0 ? std::sqrt(s1_sq / n - mean * mean) : 0.0;
  filemodule::new_line(in.report);
  filemodule::write_line(in.report, "mean & rms value = " + fmt_e(mean, 16, 4) + fmt_e(rms, 16, 4));

  // Second pass: the nodes plane by plane, refining the cells of each slab.
  const std::size_t plane_size = static_cast<std::size_t>(std::max(nx, 0)) * std::max(ny, 0);
  // Two planes are enough, since a slab of cells touches just the node plane below it and the one
  // above.
  std::vector<double> lower(plane_size), upper(plane_size);
  // Planes counted from 1 here, from 0 in the shared fill.
  auto fill_plane = [&](std::vector<double>& plane, int k) {
    return fill_node_plane(f, in.grid, k - 1, plane);
  };
  double t = nz >= 1 ? fill_plane(lower, 1) : 0.0;
  if (interactive) {
    filemodule::new_line(Stream::console);
    filemodule::write_line(Stream::console, " second calculation : focusing on grid point if necessary ");
  }
  // The factors 0.2 and 0.5 appear again as literals in the report lines at the end; change them
  // together.
  const double t5 = 0.2 * rms, t7 = 0.5 * rms;
  double correction = 0.0;
  long long k5 = 0, k7 = 0;
  // One row of cells (i fixed): the sum of their corrections and the cells refined at each order.
  struct Row {
    double correction = 0.0;
    long long k5 = 0, k7 = 0;
  };
  // k names the upper node plane of the slab, so its cells lie between planes k - 1 and k.
  for (int k = 2; k <= nz; ++k) {
    if (progress) grids::loopnnz(k);
    // Must be complete before the rows start, as they read this plane, possibly from several
    // threads.
    t += fill_plane(upper, k);
    add_rows_in_order(
        ci, worth_threads(nx - 1, ny - 1),
        [&](int r) {
          const int i = r + 1;
          Row row;
          for (int j = 1; j <= ny - 1; ++j) {
            auto at = [&](const std::vector<double>& p, int a, int b) {
              // x runs fastest: with nx = 10, node (3, 2) is at 2 + 10 * 1 = 12.
              return p[static_cast<std::size_t>(a - 1) + static_cast<std::size_t>(nx) * (b - 1)];
            };
            const double corners[8] = {at(lower, i, j),         at(lower, i + 1, j),    at(lower, i, j + 1),
                                       at(lower, i + 1, j + 1), at(upper, i, j),        at(upper, i + 1, j),
                                       at(upper, i, j + 1),     at(upper, i + 1, j + 1)};
            double m = 0.0, q = 0.0;
            for (double v : corners) {
              m += v;
              q += v * v;
            }
            m /= 8.0;
            q /= 8.0;
            // Mean square minus squared mean: four corners at 1 and four at 3 give m = 2, q = 5,
            // var = 1. If rms is 4, sigma = 1 lies between 0.8 and 2, so the cell gets order 5.
            const double var = q - m * m;
            // The negated test skips NaN along with a small negative value left by round-off; a
            // plain var < 0 would let NaN through.
            if (!(var >= 0.0)) continue;
            const double sigma = std::sqrt(var);
            // Strict, so a cell with zero spread is not refined even when rms is 0.
            if (!(sigma > t5)) continue;
            // The 2 is there because k is 1-based and names the upper plane: k = 2 is the first
            // slab, centred at start + h.
            const Vec3 c{in.grid.start[0] + (i - 1) * in.grid.step[0] + h[0],
                         in.grid.start[1] + (j - 1) * in.grid.step[1] + h[1],
                         in.grid.start[2] + (k - 2) * in.grid.step[2] + h[2]};
            const bool seventh = sigma >= t7;
            if (seventh)
              ++row.k7;
            else
              ++row.k5;
            double fc = 0.0;
            const double estimate = order7_cell_mean(f, axes, c, h, m, seventh, fc);
            // The base result already averages centre and node sums, so a refined cell adds just
            // its difference from that average. With fc = 2, m = 3 and an estimate of 2.4, it adds
            // -0.1.
            row.correction += estimate - (fc + m) / 2.0;
          }
          return row;
        },
        [&](const Row& row) {
          correction += row.correction;
          k5 += row.k5;
          k7 += row.k7;
        });
    // The upper plane becomes the lower one of the next slab without being evaluated again; the
    // old lower buffer is overwritten by the next fill.
    lower.swap(upper);
  }
  const double scale = in.unit_factor * in.dV;
  s1 *= scale;
  t *= scale;
  correction *= scale;
  const double base = (t + s1) / 2.0;
  const double result = base + correction;
  filemodule::write_line(
      in.report, " 1st order integration" + fmt_f(t, 12, 5) + fmt_f(s1, 12, 5) + "  corners & middles ");
  filemodule::write_line(in.report, " (a,0,0) points  " + fmt_f(correction, 12, 5));
  filemodule::write_line(in.report, " (corner+middle)/2 " + fmt_f(base, 12, 5));
  filemodule::write_line(in.report, " 7rd order integration adap CMAFD" + fmt_f(result, 12, 5));
  // k5 leaves out the cells that went to order 7, although the printed condition holds for them
  // too.
  filemodule::write_line(in.report, std::string("5th order: no. grid points") + " with rms-local > rms*" +
                                        fmt_f(0.2, 6, 1) + fmt_i(k5, 8) + " /" + fmt_i(cells, 10));
  filemodule::write_line(in.report, std::string("7th order: no. grid points") + " with rms-local > rms*" +
                                        fmt_f(0.5, 6, 1) + fmt_i(k7, 8) + " /" + fmt_i(cells, 10));
  filemodule::write_line(in.check, " done integration7 ");
  // k5 and k7 do not overlap, so their sum is the number of refined cells. The initialiser goes by
  // position: reordering the fields of AdaptiveCounts would mix up the counts.
  record_counts({cells, k5 + k7, k7, 0, 0});
  return result;
}

}  // namespace integration
