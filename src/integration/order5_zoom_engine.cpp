// The Z5 engine: node pass and frequency analysis, then every cell at order 3, order 5 where its
// values vary, and the double zoom where it is still rough.
#include <cmath>
#include <string>
#include <vector>

#include "grids/grid_axes.hpp"            // for loopnnz
#include "integration/box_engines.hpp"    // for integor5zoom4x3
#include "integration/box_integrand.hpp"  // for the product integrand
#include "integration/ordered_rows.hpp"   // for add_rows_in_order
#include "lib/fortran_format.hpp"         // for fmt_f, fmt_i
#include "lib/text_routines.hpp"          // for trim_right
#include "shell/calcul_option.hpp"        // for DENSTYPE, potyp
#include "shell/writers.hpp"              // for write_line, new_line

namespace integration {

namespace {
// Integrates a product over a box by giving each grid cell a mean value, summing these means and
// scaling by dV. A first pass over the nodes yields an order-1 sum and the references that the
// cell tests compare against, so it must come before the cell loop. Cells are then worked row by
// row, possibly on several threads; each row returns its own tallies, which are added on the
// calling thread. Run counts are kept per thread, so they must be read on the thread that ran the
// engine.
thread_local AdaptiveCounts counts;
}

// Gives a reference to the calling thread's record, not a copy: the next run on that thread
// changes what it shows, so copy it to compare two runs.
const AdaptiveCounts& last_counts() { return counts; }
// Replaces the whole record. integration7 stores its counts this way, since the variable itself is
// local to this source file.
void record_counts(const AdaptiveCounts& c) { counts = c; }

// Writes the grid block that opens every adaptive engine to the check file.
void write_grid_block(const EngineInput& in) {
  using fortran::fmt_f;
  using fortran::fmt_i;
  filemodule::write_line(in.check, " Integration volume is : " + fmt_f(in.dV, 9, 4));
  // The nine numbers are the three steps, the three start coordinates, then the three node counts.
  filemodule::write_line(in.check, "grid info : duxyz, nnxyz, uvw : " + fmt_f(in.grid.step[0], 9, 3) +
                                       fmt_f(in.grid.step[1], 9, 3) + fmt_f(in.grid.step[2], 9, 3) +
                                       fmt_f(in.grid.start[0], 9, 3) + fmt_f(in.grid.start[1], 9, 3) +
                                       fmt_f(in.grid.start[2], 9, 3) + fmt_i(in.grid.n[0], 5) +
                                       fmt_i(in.grid.n[1], 5) + fmt_i(in.grid.n[2], 5));
  for (int r = 0; r < 3; ++r)
    filemodule::write_line(in.check, fmt_f(in.grid.axes[r][0], 9, 3) + fmt_f(in.grid.axes[r][1], 9, 3) +
                                         fmt_f(in.grid.axes[r][2], 9, 3));
}

void write_kinds_line(const EngineInput& in) {
  const auto& co = calcul_option::state;
  filemodule::write_line(in.check, in.integrand_kind + "  " + co.DENSTYPE + "  " + co.potyp + "  ");
}

// Resets the counts, writes the headers and builds the integrand from its kind, then leaves the
// quadrature to the overload that takes a ready function.
double integor5zoom4x3(const EngineInput& in, std::vector<double>* keep) {
  using filemodule::Stream;
  using fortran::fmt_f;
  using fortran::fmt_i;
  const auto& co = calcul_option::state;
  counts = AdaptiveCounts{};

  for (Stream s : {in.report, Stream::console}) {
    filemodule::new_line(s);
    filemodule::write_line(s, " start integration at order 5 zoom x4x3");
  }
  write_grid_block(in);
  filemodule::new_line(in.check);
  write_kinds_line(in);
  // Clears the old values but keeps the size. It comes before the early return so that a run that
  // computes nothing leaves no stale values behind.
  if (keep) keep->assign(keep->size(), 0.0);
  // The trailing blank is part of the test: a DENSTYPE of just three letters does not match. The
  // counts stay zero on this path.
  if (co.DENSTYPE.substr(0, 4) == "NUC ") return 0.0;
  const BoxIntegrand product = box_integrand(in.integrand_kind);
  const double result = integor5zoom4x3(in, product.function(), keep);
  // Comes after the last evaluation; product must stay alive until then because the integrand is
  // taken from it.
  product.finish();
  return result;
}

double integor5zoom4x3(const EngineInput& in, const Integrand& f, std::vector<double>* keep) {
  using filemodule::Stream;
  using fortran::fmt_f;
  using fortran::fmt_i;
  const auto& co = calcul_option::state;
  // With inpexist nonzero, messages go to the check file and results to the report; with zero,
  // both go to the console.
  const Stream msg = in.inpexist != 0 ? in.check : Stream::console;
  const Stream res = in.inpexist != 0 ? in.report : Stream::console;
  // A long run shows the planes of its node pass, and of its cell pass below, on the console too.
  const bool console_progress = in.long_run && in.inpexist != 0;
  if (in.long_run) filemodule::write_line(Stream::console, " order-1 pass over the nodes ...");
  const NodePass pass = node_pass(f, in.grid, in.keep_flag == 'Y' ? keep : nullptr, in.long_run);
  References refs;
  refs.mag_ref = reference_magnitude(pass, in.check);
  refs.dev_ref = reference_deviation(pass);

  const bool pot_unit = co.potyp.substr(0, 3) == "UNI";
  const bool dens_unit = co.DENSTYPE.substr(0, 3) == "UNI";
  std::string label;
  filemodule::new_line(msg);
  // potyp is tested first, here and again at the end, so a run where both kinds start with UNI is
  // reported in electrons. Keep both chains in the same order, or label and final unit will
  // disagree.
  if (pot_unit) {
    label = " electrons  ";
    filemodule::write_line(msg, " integration of  electron_density ");
  } else if (dens_unit) {
    label = " V*A^3      ";
    filemodule::write_line(msg, " integration of electrostatic potential");
  } else {
    label = " e^2/A/mol  ";
    filemodule::write_line(msg, " integration of  electron_density#1 * potential#2");
    filemodule::write_line(msg, std::string(28, ' ') + "DEN_" + co.DENSTYPE + " * POT_" + co.potyp);
    filemodule::write_line(msg, " (contribution of nucleus_charge*potential will be added later)");
    filemodule::new_line(msg);
  }
  double v1 = pass.s1 * in.dV;
  if (!pot_unit && dens_unit) v1 *= in.unit_factor;
  filemodule::write_line(msg, std::string(" At first : ") + " simple integration on regular grid ");
  filemodule::write_line(msg, " Integration at order 1 : " + fmt_f(v1, 17, 8) + label);
  filemodule::write_line(msg, " Integrating now at order 5 ... ");
  filemodule::new_line(in.report);
  filemodule::write_line(
      in.report, " Calculation at order 1 : " + fmt_f(v1, 14, 8) + std::string(lib::trim_right(label)));
  filemodule::new_line(in.report);
  filemodule::write_line(in.report, " integrating at order 5  with  double-zoom x4 & x3");

  const CellTables tables = CellTables::from_steps(in.grid.step);
  // n counts nodes, so an axis has n - 1 cells: 5 nodes along z give slabs k = 0 to 3, and a
  // single node gives none.
  const int nx = in.grid.n[0], ny = in.grid.n[1], nz = in.grid.n[2];
  double result = 0.0;
  long long order5_evals = 0, zoomed = 0, second = 0;
  // One row of cells: the sum of their values and the evaluations they took.
  struct Row {
    double sum = 0.0;
    long long order5 = 0, zoomed = 0, second = 0;
  };
  for (int k = 0; k <= nz - 2; ++k) {
    print_plan(k, nz);
    if (console_progress) grids::loopnnz(k + 1);
    // Rows are summed per slab before joining result; adding them straight to result would change
    // the order of the additions and so possibly the last bits.
    double slab = 0.0;
    add_rows_in_order(
        std::max(ny - 1, 0), worth_threads(nx - 1, ny - 1),
        [&](int j) {
          // Row and values belong to one row because rows may run at the same time; for the same
          // reason f must accept concurrent calls.
          Row row;
          std::array<double, 27> values{};
          for (int i = 0; i <= nx - 2; ++i) {
            const Vec3 p0 = in.grid.node(i, j, k);
            // Centre of the cell whose lowest corner is p0. The order-3 and order-5 rules take the
            // centre, while the zoom takes the corner.
            const Vec3 c{p0[0] + 0.5 * in.grid.step[0], p0[1] + 0.5 * in.grid.step[1],
                         p0[2] + 0.5 * in.grid.step[2]};
            Measures m = order3(f, in.grid.axes, c, tables, values);
            if (order5_test(m, refs)) {
              // A fixed 26 per cell lets the end recover the number of cells by division: 5200
              // evaluations are 200 cells.
              row.order5 += 26;
              // Replaces the order-3 measures, so the zoom test below judges the cell by its
              // latest estimate.
              m = order5(f, in.grid.axes, c, tables, values);
            }
            double value = m.mean;
            if (zoom_test(m, refs)) {
              const ZoomResult z = zoom1(f, in.grid.axes, p0, in.grid.step, refs);
              // The zoomed value replaces the mean instead of adding to it, so the cell enters the
              // row sum once.
              value = z.value;
              ++row.zoomed;
              row.second += z.second_zooms;
            }
            row.sum += value;
          }
          return row;
        },
        [&](const Row& row) {
          // Runs serially, in row order, after the rows are computed, so these shared totals need
          // no lock.
          slab += row.sum;
          order5_evals += row.order5;
          zoomed += row.zoomed;
          second += row.second;
        });
    result += slab;
  }
  if (pot_unit) {
    result = in.dV * result * in.unit_factor;
    filemodule::write_line(res, " Integration at order 5 cube: " + fmt_f(result, 17, 8) + " e");
  } else if (dens_unit) {
    result = in.dV * result * in.unit_factor;
    filemodule::write_line(res, " Integration order 5 cube: " + fmt_f(result, 17, 8) + " V*A^3");
  } else {
    result = in.dV * result;
    filemodule::write_line(res, " Integration at order 5 : " + fmt_f(result, 17, 8) + " e^2/A/mol");
    // The value is reported in both units; the one returned is in kJ/mol.
    result = in.unit_factor * result;
    filemodule::write_line(res, " Integration at order 5 : " + fmt_f(result, 17, 8) + " kJ/mol");
  }
  filemodule::new_line(res);

  const long long cells = in.grid.cell_count();
  const double c = static_cast<double>(cells);
  // With no cell the volume shares are not defined: they are shown as 0.
  const double share1 = cells > 0 ? 100.0 * (zoomed / c - second / (64.0 * c)) : 0.0;
  // A second zoom stands for 1/64 of a cell. With 1000 cells, 50 zoomed and 320 second zooms, this
  // share is 0.5 % and the one above is 5 - 0.5 = 4.5 %.
  const double share2 = cells > 0 ? 100.0 * second / (64.0 * c) : 0.0;
  filemodule::write_line(in.check, " rmsd Threshold for zoom_1 " + fmt_f(1.0, 7, 3) + " %");
  filemodule::write_line(in.check, " Number of function calculations:");
  filemodule::write_line(in.check, " - Order 1: " + fmt_i(pass.n, 13));
  filemodule::write_line(in.check, " - Order 3: " + fmt_i(9 * cells, 13));
  filemodule::write_line(in.check, " - Order 5: " + fmt_i(order5_evals, 13));
  filemodule::write_line(in.check, " - Zoom 1 only: " + fmt_i(729 * zoomed, 9));
  filemodule::write_line(in.check, " - Zoom 2:  " + fmt_i(216 * second, 13));
  filemodule::write_line(in.check,
                         " Contribution (%volume) of only first zooming :" + fmt_f(share1, 9, 3) + " % ");
  filemodule::write_line(in.check,
                         " Contribution (%volume) of   second   zooming :" + fmt_f(share2, 9, 3) + " % ");
  // Written on the calling thread once the rows are done; inside a row, the thread-local variable
  // could be a worker's own copy.
  counts.cells = cells;
  counts.order5 = order5_evals / 26;
  counts.zoomed = zoomed;
  counts.second_zooms = second;
  return result;
}

}  // namespace integration
