// The N7 engine: node and middle sums, then a 4 x 4 x 4 lattice rule (order 5) in cells whose corners
// spread and a sub-cube rule (order 7) where the lattice values still spread.
#include <cmath>
#include <string>
#include <vector>

#include "grids/grid_axes.hpp"              // for loopnnz
#include "integration/box_engines.hpp"      // for int3or7
#include "integration/box_integrand.hpp"    // for the product integrand
#include "integration/ordered_rows.hpp"     // for add_rows_in_order
#include "integration/subcube_weights.hpp"  // for the lattice and sub-centre weights
#include "lib/fortran_format.hpp"           // for fmt_f, fmt_e, fmt_i
#include "shell/calcul_option.hpp"          // for DENSTYPE, integrand_code
#include "shell/writers.hpp"                // for new_line, write_line

namespace integration {

// Integrates a property over the box from a cheap estimate that is corrected only where values
// vary. The short overload writes the headers, builds the integrand and hands it to the long one.
// There a pass over the cell middles gives the rms that sets two thresholds, and a sweep over node
// planes tests the cells against them and collects corrections. Scaling to the final unit comes
// last, so thresholds and corrections work on raw sums.
double int3or7(const EngineInput& in) {
  using filemodule::Stream;
  using fortran::fmt_e;
  using fortran::fmt_f;
  using fortran::fmt_i;
  const auto& co = calcul_option::state;
  filemodule::new_line(in.check);
  filemodule::write_line(in.check, " start integration 4x4x4 order 5&7");
  write_grid_block(in);
  filemodule::new_line(in.check);
  write_kinds_line(in);
  // This case ends after the headers: no integrand is built and the integral is 0.
  if (co.DENSTYPE.substr(0, 4) == "NUC ") return 0.0;
  const BoxIntegrand product = box_integrand(in.integrand_kind);
  const double result = int3or7(in, product.function());
  product.finish();
  return result;
}

double int3or7(const EngineInput& in, const Integrand& f) {
  using filemodule::Stream;
  using fortran::fmt_e;
  using fortran::fmt_f;
  using fortran::fmt_i;
  const auto& co = calcul_option::state;
  const std::string code = co.energy_code.substr(0, 3);
  const std::string label = code == "DEN" ? "e" : code == "POT" ? "V*A^3" : "kJ/mol";
  // Fills the shared tables that w refers to and sets n_cells, so it must run before cells is read
  // below and before a row uses a weight. A grid of 3 x 3 x 3 nodes gives 8 cells.
  weight_integration::weight_calcul_or7(in.grid.n[0], in.grid.n[1], in.grid.n[2]);
  const auto& w = weight_integration::state;
  const int nx = in.grid.n[0], ny = in.grid.n[1], nz = in.grid.n[2];
  const Vec3 h{0.5 * in.grid.step[0], 0.5 * in.grid.step[1], 0.5 * in.grid.step[2]};
  const Vec3& d = in.grid.step;
  const Mat3& axes = in.grid.axes;
  const bool interactive = in.inpexist == 0;
  const bool progress = interactive || in.long_run;
  const Stream msg = interactive ? Stream::console : in.check;
  const long long cells = w.n_cells;
  auto value_at = [&](const Vec3& p) { return f(cartesian(axes, p)); };

  // First pass: the cell middles.
  filemodule::new_line(msg);
  filemodule::write_line(msg, " first calculation : integration order 1");
  const MiddleSums middles = middle_pass(f, in.grid, [progress](int k) {
    if (progress) grids::loopnnz(k);
  });
  double mid_sum = middles.sum;
  const double mid_sq = middles.squares;
  const int cj = std::max(ny - 1, 0);
  // With no cell there is no mean: both are shown as 0 and nothing is refined.
  const double n = static_cast<double>(cells);
  const double mean = cells > 0 ? mid_sum / n : 0.0;
  // Rounding can leave the mean square just below the squared mean for a nearly constant field;
  // abs keeps the root from becoming NaN.
  const double rms = cells > 0 ? std::sqrt(std::abs(mid_sq / n - mean * mean)) : 0.0;
  filemodule::new_line(in.report);
  filemodule::write_line(in.report, "Mean & Rms value = " + fmt_e(mean, 15, 6) + fmt_e(rms, 15, 6));

  const std::size_t plane_size = static_cast<std::size_t>(std::max(nx, 0)) * std::max(ny, 0);
  std::vector<double> lower(plane_size), upper(plane_size);
  // Planes counted from 1 here, from 0 in the shared fill.
  auto fill_plane = [&](std::vector<double>& plane, int k) {
    return fill_node_plane(f, in.grid, k - 1, plane);
  };
  // The sweep below starts at plane 2, so the first plane is filled and summed here.
  double node_sum = nz >= 1 ? fill_plane(lower, 1) : 0.0;
  filemodule::new_line(msg);
  filemodule::write_line(msg, " second calculation : focusing on grid where necessary ");
  // Both limits scale with the rms of the middles, so the choice of cells does not depend on the
  // unit of the property. With an rms of 2, a cell needs a corner spread above 0.1 for order 5,
  // then a lattice spread above 0.2 for order 7.
  const double t5 = 0.05 * rms, t7 = 0.1 * rms;
  double corr5 = 0.0, corr7 = 0.0;
  long long k5 = 0, k7 = 0;
  // One row of cells (j fixed): the sums of their order-5 and order-7 corrections and the cells
  // refined at each order.
  struct Row {
    double c5 = 0.0, c7 = 0.0;
    long long n5 = 0, n7 = 0;
  };
  for (int k = 2; k <= nz; ++k) {
    if (progress) grids::loopnnz(k);
    node_sum += fill_plane(upper, k);
    // The row callable reads both planes and writes only its own Row and lattice; the shared
    // totals change in the second callable, and the planes are swapped only after the call.
    add_rows_in_order(
        cj, worth_threads(nx - 1, ny - 1),
        [&](int r) {
          const int j = r + 1;
          Row row;
          double lattice[4][4][4];  // [c][b][a]
          for (int i = 1; i <= nx - 1; ++i) {
            auto at = [&](const std::vector<double>& p, int a, int b) {
              return p[static_cast<std::size_t>(a - 1) + static_cast<std::size_t>(nx) * (b - 1)];
            };
            double m8 = 0.0, q8 = 0.0;
            for (int dc = 0; dc < 2; ++dc)
              for (int db = 0; db < 2; ++db)
                for (int da = 0; da < 2; ++da) {
                  const double v = at(dc == 0 ? lower : upper, i + da, j + db);
                  // Corners take lattice indices 0 and 3, the ends of the four points per edge,
                  // and are not evaluated again.
                  lattice[dc * 3][db * 3][da * 3] = v;
                  m8 += v;
                  q8 += v * v;
                }
            m8 /= 8.0;
            q8 /= 8.0;
            const double var8 = q8 - m8 * m8;
            // The negated tests also skip a cell whose variance is NaN or slightly negative from
            // rounding. Corners of four 0s and four 2s have mean 1 and mean square 2, so a spread
            // of 1: the cell is refined if the rms is below 20.
            if (!(var8 >= 0.0) || !(std::sqrt(var8) > t5)) continue;
            ++row.n5;
            // k is the upper plane of the layer, so the low corner sits k - 2 steps up: for k = 2
            // it is at the grid start.
            const Vec3 low{in.grid.start[0] + (i - 1) * d[0], in.grid.start[1] + (j - 1) * d[1],
                           in.grid.start[2] + (k - 2) * d[2]};
            for (int c = 0; c < 4; ++c)
              for (int b = 0; b < 4; ++b)
                for (int a = 0; a < 4; ++a) {
                  if ((a == 0 || a == 3) && (b == 0 || b == 3) && (c == 0 || c == 3)) continue;
                  lattice[c][b][a] =
                      value_at({low[0] + a * d[0] / 3, low[1] + b * d[1] / 3, low[2] + c * d[2] / 3});
                }
            const double vc = value_at({low[0] + h[0], low[1] + h[1], low[2] + h[2]});
            double r5 = w.centre_weight5 * vc, m64 = 0.0, q64 = 0.0;
            for (int c = 0; c < 4; ++c)
              for (int b = 0; b < 4; ++b)
                for (int a = 0; a < 4; ++a) {
                  const double v = lattice[c][b][a];
                  r5 += w.node_weight5[a][b][c] * v;
                  m64 += v;
                  q64 += v * v;
                }
            // Takes out the cell's share of the order-1 estimate and puts the order-5 value in its
            // place. The order-5 weights add up to 1, so equal values v give v - (v + v) / 2 = 0.
            row.c5 += r5 - (m8 + vc) / 2.0;
            m64 /= 64.0;
            q64 /= 64.0;
            const double var64 = q64 - m64 * m64;
            if (!(var64 >= 0.0) || !(std::sqrt(var64) > t7)) continue;
            ++row.n7;
            double r7 = 0.0;
            for (int c = 0; c < 4; ++c)
              for (int b = 0; b < 4; ++b)
                for (int a = 0; a < 4; ++a) r7 += w.node_weight7[a][b][c] * lattice[c][b][a];
            // Offsets of -1/3, 0 and 1/3 from the centre are the fractions 1/6, 1/2 and 5/6 of the
            // edge, the middles of the 27 sub-cubes.
            for (int c = -1; c <= 1; ++c)
              for (int b = -1; b <= 1; ++b)
                for (int a = -1; a <= 1; ++a)
                  r7 += w.subcentre_weight7[a + 1][b + 1][c + 1] *
                        value_at({low[0] + h[0] + a * d[0] / 3, low[1] + h[1] + b * d[1] / 3,
                                  low[2] + h[2] + c * d[2] / 3});
            // Measured against r5 and not the order-1 value, because row.c5 already holds that
            // step.
            row.c7 += r7 - r5;
          }
          return row;
        },
        [&](const Row& row) {
          corr5 += row.c5;
          corr7 += row.c7;
          k5 += row.n5;
          k7 += row.n7;
        });
    // The upper plane becomes the lower one of the next layer, so no plane is filled twice; the
    // old lower plane is overwritten by the next fill.
    lower.swap(upper);
  }
  const double scale = in.dV * in.unit_factor;
  mid_sum *= scale;
  node_sum *= scale;
  corr5 *= scale;
  corr7 *= scale;
  // Each later value adds one correction: node sum 10, middle sum 12 and corrections 0.3 and -0.1
  // give 11, 11.3 and 11.2.
  const double e1 = (node_sum + mid_sum) / 2.0;
  const double e5 = e1 + corr5;
  const double e7 = e5 + corr7;
  const std::string unit = "   " + label;
  filemodule::write_line(msg, " integration order 1: middles " + fmt_e(mid_sum, 17, 8) + unit);
  filemodule::write_line(in.report, " 1st order integration" + fmt_e(node_sum, 17, 8) +
                                        fmt_e(mid_sum, 17, 8) + "  corners & middles ");
  filemodule::write_line(in.report, " (corner+middle)/2 " + fmt_e(e1, 17, 8));
  filemodule::write_line(in.report, "contrib by 3x3x3 cube focus order5 " + fmt_f(corr5, 12, 5));
  filemodule::write_line(in.report, " 5th order integration " + fmt_e(e5, 17, 8));
  filemodule::write_line(in.report, "contrib of 7th order " + fmt_f(corr7, 12, 5));
  filemodule::write_line(in.report, " 7th order integration 4x4x4 cubes" + fmt_e(e7, 17, 8));
  filemodule::write_line(msg, " 7th order integration 4x4x4 cubes" + fmt_e(e7, 17, 8) + unit);
  filemodule::write_line(in.report, std::string("5th order: no. grid points") + " with rms-local > rms*" +
                                        fmt_f(0.05, 6, 3) + fmt_i(k5, 8) + " /" + fmt_i(cells, 5));
  filemodule::write_line(in.report, std::string("7th order: no. grid points") + " with rms-local > rms*" +
                                        fmt_f(0.1, 6, 3) + fmt_i(k7, 8));
  // With no cell the volume shares are not defined: shown as 0.
  const double p5 = cells > 0 ? 100.0 * k5 / n : 0.0;
  const double p7 = cells > 0 ? 100.0 * k7 / (27.0 * n) : 0.0;
  filemodule::write_line(in.report,
                         "5 & 7th order integration volume (%)" + fmt_f(p5, 8, 3) + fmt_f(p7, 8, 3));
  filemodule::new_line(in.report);
  filemodule::new_line(in.check);
  filemodule::write_line(in.check, " done integration 4x4x4 order 5&7");
  record_counts({cells, k5, k7, 0, 0});
  return e7;
}

}  // namespace integration
