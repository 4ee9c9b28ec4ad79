// The cell quadrature rules: offset tables, measures, node pass, frequency analysis and zooms.
#include "integration/cell_rules.hpp"

#include "grids/grid_axes.hpp"           // for loopnnz
#include "integration/ordered_rows.hpp"  // for add_rows_in_order

#include <cmath>
#include <string>

#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f
#include "shell/run_mode.hpp"      // for notes_stream
#include "shell/writers.hpp"       // for write_line, flush

namespace integration {

namespace {

// The row order fixes the order in which points are evaluated and summed, so reordering rows can
// change the last digits of a result. The 3-point-per-axis rule tables rule3 and rule8 both use
// these signs, with different scales.
constexpr std::array<std::array<int, 3>, 8> corner_signs = {
    {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}, {1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}}};
// Each row has one zero, which points from the cell centre to the middle of an edge. With the
// centre, the 8 corners and the 6 axial points these 12 make up the 27 points of the order-5 rule.
constexpr std::array<std::array<int, 3>, 12> edge_signs = {{{1, 1, 0},
                                                            {-1, 1, 0},
                                                            {-1, -1, 0},
                                                            {1, -1, 0},
                                                            {1, 0, 1},
                                                            {-1, 0, 1},
                                                            {-1, 0, -1},
                                                            {1, 0, -1},
                                                            {0, 1, 1},
                                                            {0, -1, 1},
                                                            {0, -1, -1},
                                                            {0, 1, -1}}};
constexpr std::array<std::array<int, 3>, 6> axis_signs = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};

template <std::size_t N>
void fill(std::array<Vec3, N>& table, const std::array<std::array<int, 3>, N>& signs, double scale,
          const Vec3& h) {
  for (std::size_t r = 0; r < N; ++r)
    for (int a = 0; a < 3; ++a) table[r][a] = signs[r][a] * scale * h[a];
}

template <std::size_t N>
void scale_table(std::array<Vec3, N>& table, double s) {
  for (auto& row : table)
    for (double& x : row) x *= s;
}

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// The offset is added in the grid frame and the sum is converted afterwards, so centre and offset
// must both be grid coordinates, not Cartesian ones.
double eval_at(const Integrand& f, const Mat3& axes, const Vec3& centre, const Vec3& offset) {
  return f(cartesian(axes, add(centre, offset)));
}

// The first-zoom sub-cell rule; the mean is the order-5 value of the sub-cell.
}  // namespace

// Expects the full cell steps and halves them itself; passing half steps would pull every point to
// half its distance from the centre.
CellTables CellTables::from_steps(const Vec3& step) {
  const Vec3 h{0.5 * step[0], 0.5 * step[1], 0.5 * step[2]};
  CellTables t;
  fill(t.rule3, corner_signs, rule3_scale, h);
  fill(t.rule8, corner_signs, rule8_scale, h);
  fill(t.rule12, edge_signs, rule12_scale, h);
  fill(t.rule6, axis_signs, rule6_scale, h);
  return t;
}

// Returns a scaled copy and leaves this table as it is. Scaling by 0.25 gives the offsets of a
// sub-cell a quarter as wide along each axis, which is how the zooms get theirs.
CellTables CellTables::scaled(double s) const {
  CellTables t = *this;
  scale_table(t.rule3, s);
  scale_table(t.rule8, s);
  scale_table(t.rule12, s);
  scale_table(t.rule6, s);
  return t;
}

// All values share the weight w, which must be one over their number for the results to be means.
// For the values 1 and 3 with w = 0.5, mean and magnitude are 2, the deviation is 1 and the rms is
// sqrt(5). Magnitude averages absolute values, so it stays large where positive and negative
// values cancel in the mean.
Measures measures(std::span<const double> values, double w) {
  Measures m;
  double sum = 0.0, abs_sum = 0.0, sq_sum = 0.0;
  for (double v : values) {
    sum += v;
    abs_sum += std::abs(v);
    sq_sum += v * v;
  }
  m.mean = w * sum;
  m.magnitude = w * abs_sum;
  double dev = 0.0;
  // The deviation is taken from the finished mean, which is why the values are gone through a
  // second time.
  for (double v : values) dev += (v - m.mean) * (v - m.mean);
  m.deviation = std::sqrt(w * dev);
  m.rms = std::sqrt(w * sq_sum);
  return m;
}

// Bins are a quarter of a decade wide. The small addend keeps the logarithm finite at zero: f = 0
// gives 4 log10(0.000009) = -20.18, cut to -20, the lowest bin. Values of 100000 and more in size
// share bin 20. The cast cuts towards zero, so bin 0 takes values from both sides of 1.
int frequency_bin(double f) {
  const int b = static_cast<int>(4.0 * std::log10(std::abs(f) + 0.000009));
  return b > 20 ? 20 : b;
}

// Bins -20 to 20 are shifted to the indices 0 to 40. Zero is counted among the not positive
// values.
void FrequencyTable::add(double f) {
  const int b = frequency_bin(f) + 20;
  if (f > 0.0)
    ++positive[b];
  else
    ++not_positive[b];
}

// Node (i, j) lands at j * nx + i. Each row writes only its own slice of plane, so rows can be
// computed at the same time without sharing an element. Negative node counts are treated as zero
// and give an empty plane.
double fill_node_plane(const Integrand& f, const GridFrame& grid, int k, std::vector<double>& plane) {
  const int nx = grid.n[0], ny = grid.n[1];
  const auto row_size = static_cast<std::size_t>(std::max(nx, 0));
  plane.resize(row_size * std::max(ny, 0));
  double sum = 0.0;
  add_rows_in_order(
      ny, worth_threads(nx, ny),
      [&](int j) {
        const std::span<double> row(plane.data() + static_cast<std::size_t>(j) * row_size, row_size);
        for (int i = 0; i < nx; ++i)
          row[static_cast<std::size_t>(i)] = f(cartesian(grid.axes, grid.node(i, j, k)));
        return std::span<const double>(row);
      },
      [&](std::span<const double> row) {
        for (double v : row) sum += v;
      });
  return sum;
}

// Evaluates f at the cell centres, half a step from each cell's low node, so an axis of 5 nodes
// gives 4 points. An axis with fewer than two nodes leaves both sums at zero. The row buffer is
// reused for every layer, and progress receives k counted from zero.
MiddleSums middle_pass(const Integrand& f, const GridFrame& grid, const std::function<void(int)>& progress) {
  MiddleSums sums;
  const int ci = std::max(grid.n[0] - 1, 0), cj = std::max(grid.n[1] - 1, 0);
  const Vec3 h{0.5 * grid.step[0], 0.5 * grid.step[1], 0.5 * grid.step[2]};
  const auto row_size = static_cast<std::size_t>(ci);
  std::vector<double> middles(row_size * cj);
  for (int k = 0; k + 1 < grid.n[2]; ++k) {
    if (progress) progress(k);
    add_rows_in_order(
        cj, worth_threads(ci, cj),
        [&](int j) {
          const std::span<double> row(middles.data() + static_cast<std::size_t>(j) * row_size, row_size);
          for (int i = 0; i < ci; ++i) {
            const Vec3 p = grid.node(i, j, k);
            row[static_cast<std::size_t>(i)] =
                f(cartesian(grid.axes, {p[0] + h[0], p[1] + h[1], p[2] + h[2]}));
          }
          return std::span<const double>(row);
        },
        [&](std::span<const double> row) {
          for (double v : row) {
            sums.sum += v;
            sums.squares += v * v;
          }
        });
  }
  return sums;
}

// Goes through the grid one plane at a time and gathers what reference_deviation and
// reference_magnitude need. When keep is given it receives all node values, i running fastest,
// then j, then k; for an empty grid it is left untouched.
NodePass node_pass(const Integrand& f, const GridFrame& grid, std::vector<double>* keep, bool show_progress) {
  NodePass pass;
  const int nz = grid.n[2];
  pass.n = grid.node_count();
  if (pass.n <= 0) return pass;
  if (keep) keep->assign(static_cast<std::size_t>(pass.n), 0.0);
  std::vector<double> plane;
  for (int k = 0; k < nz; ++k) {
    if (show_progress) grids::loopnnz(k + 1);
    fill_node_plane(f, grid, k, plane);
    // The sums in the serial order, whatever the threads did.
    for (std::size_t p = 0; p < plane.size(); ++p) {
      const double v = plane[p];
      pass.s1 += v;
      pass.s2 += v * v;
      pass.table.add(v);
    }
    if (keep)
      std::copy(plane.begin(), plane.end(), keep->begin() + static_cast<std::ptrdiff_t>(plane.size()) * k);
  }
  return pass;
}

// Mean of the squares less the square of the mean: for the values 1 and 3, s1 = 4 and s2 = 10 give
// sqrt(5 - 4) = 1. An empty pass gives NaN, and any comparison against that is false.
double reference_deviation(const NodePass& pass) {
  if (pass.n <= 0) return std::nan("");
  const double n = static_cast<double>(pass.n);
  return std::sqrt(pass.s2 / n - (pass.s1 / n) * (pass.s1 / n));
}

double reference_magnitude(const NodePass& pass, filemodule::Stream out) {
  using filemodule::write_line;
  write_line(out, "Frequency analysis of the function values ");
  write_line(out, std::string("4log10    cutoff #negative #positive") + "  cumul(%)  ");
  const double inv_n = pass.n > 0 ? 1.0 / static_cast<double>(pass.n) : 0.0;
  double cumulated = 0.0;
  // The count and the sum start just above nothing so that the final division is always defined.
  // If every value is zero, all nodes fall in bin -20, no bin adds anything, and the result is
  // sqrt(0.00001), about 0.0032.
  long long c = 1;
  double s = 0.00001;
  for (int b = -20; b <= 20; ++b) {
    const long long nb = pass.table.not_positive[b + 20] + pass.table.positive[b + 20];
    cumulated += static_cast<double>(nb) * inv_n;
    const double cutoff = static_cast<double>(std::pow(10.0f, static_cast<float>(b) / 4.0f));
    // Bins run from small to large values, so this keeps the upper tail, including the whole bin
    // in which the cumulated share passes 90%. Bins below -18 are left out even then, which keeps
    // a mostly zero function from setting the scale. The individual values are gone by now, so
    // each node counts with its bin's cutoff.
    if (cumulated > static_cast<double>(0.9f) && b >= -18) {
      c += nb;
      s += static_cast<double>(nb) * cutoff * cutoff;
    }
    // Once practically all nodes are covered, empty bins are no longer printed.
    if (cumulated < static_cast<double>(0.99999f) || nb > 0) {
      write_line(out, fortran::fmt_i(b, 4) + fortran::fmt_f(cutoff, 13, 5) +
                          fortran::fmt_i(pass.table.not_positive[b + 20], 9) +
                          fortran::fmt_i(pass.table.positive[b + 20], 9) +
                          fortran::fmt_f(100.0 * cumulated, 9, 3));
    }
  }
  const double mag_ref = std::sqrt(s / static_cast<double>(c));
  write_line(out, std::string(" rms magnitude of function when ") + " excluding regions of low value :  ~" +
                      fortran::fmt_f(mag_ref, 12, 6));
  const double share = pass.n > 0 ? 100.0 * static_cast<double>(c) / static_cast<double>(pass.n) : 0.0;
  write_line(out, " % of total grid volume :" + fortran::fmt_f(share, 12, 6));
  return mag_ref;
}

// Fills only values[0] to values[8], the centre first. The centre value is left there for order5
// to reuse.
Measures order3(const Integrand& f, const Mat3& axes, const Vec3& centre, const CellTables& t,
                std::array<double, 27>& values) {
  values[0] = f(cartesian(axes, centre));
  for (int l = 0; l < 8; ++l) values[1 + l] = eval_at(f, axes, centre, t.rule3[l]);
  return measures(std::span<const double>(values.data(), 9), weight9);
}

// Must follow order3 on the same centre and array, because values[0] is taken over and not
// computed here. The eight order-3 corner values are overwritten, so the refinement costs 26 new
// evaluations.
Measures order5(const Integrand& f, const Mat3& axes, const Vec3& centre, const CellTables& t,
                std::array<double, 27>& values) {
  for (int l = 0; l < 8; ++l) values[1 + l] = eval_at(f, axes, centre, t.rule8[l]);
  for (int l = 0; l < 12; ++l) values[9 + l] = eval_at(f, axes, centre, t.rule12[l]);
  for (int l = 0; l < 6; ++l) values[21 + l] = eval_at(f, axes, centre, t.rule6[l]);
  return measures(values, weight27);
}

// Same points as order5, but it evaluates the centre itself and takes the axial points before the
// corners and edges. The different order of summation can change the last digits.
Measures order5_zoom_order(const Integrand& f, const Mat3& axes, const Vec3& centre, const CellTables& t) {
  std::array<double, 27> v{};
  v[0] = f(cartesian(axes, centre));
  for (int l = 0; l < 6; ++l) v[1 + l] = eval_at(f, axes, centre, t.rule6[l]);
  for (int l = 0; l < 8; ++l) v[7 + l] = eval_at(f, axes, centre, t.rule8[l]);
  for (int l = 0; l < 12; ++l) v[15 + l] = eval_at(f, axes, centre, t.rule12[l]);
  return measures(v, weight27);
}

bool order5_test(const Measures& m3, const References& refs) {
  return m3.deviation > 0.02 * refs.dev_ref || m3.deviation > 0.01 * m3.magnitude ||
         std::abs(m3.mean) > 0.02 * refs.mag_ref;
}

// Here all three conditions must hold, as a zoom costs far more than order 5. With both references
// at 1 and mean and magnitude 0.5, a deviation of 0.03 zooms, while 0.02 does not because it is
// below 5% of 0.5.
bool zoom_test(const Measures& m5, const References& refs) {
  return m5.deviation > 0.01 * refs.dev_ref && m5.deviation > 0.05 * m5.magnitude &&
         std::abs(m5.mean) > 0.01 * refs.mag_ref;
}

bool second_zoom_test(const Measures& m, const References& refs) {
  if (m.rms < 0.125 * refs.mag_ref) return false;
  const double d = m.deviation;
  return d > 0.25 * refs.dev_ref || d > 0.25 * m.rms || (d > 0.2 * refs.dev_ref && d > 0.2 * m.rms);
}

// p0 is the low corner of the cell, not its centre. The cell is cut into 4 x 4 x 4 sub-cells of 27
// points each, at least 1728 evaluations, and each second zoom adds 729. The value returned is a
// mean over the cell, not yet multiplied by a volume.
ZoomResult zoom1(const Integrand& f, const Mat3& axes, const Vec3& p0, const Vec3& cell_step,
                 const References& refs) {
  const Vec3 sub{cell_step[0] / 4, cell_step[1] / 4, cell_step[2] / 4};
  const CellTables quarter = CellTables::from_steps(cell_step).scaled(0.25);
  ZoomResult result;
  double sum = 0.0;
  for (int w = 0; w < 4; ++w)
    for (int v = 0; v < 4; ++v)
      for (int u = 0; u < 4; ++u) {
        const Vec3 corner{p0[0] + u * sub[0], p0[1] + v * sub[1], p0[2] + w * sub[2]};
        const Vec3 centre{corner[0] + cell_step[0] / 8, corner[1] + cell_step[1] / 8,
                          corner[2] + cell_step[2] / 8};
        const Measures m = order5_zoom_order(f, axes, centre, quarter);
        if (second_zoom_test(m, refs)) {
          // zoom2 also returns a mean, so it replaces the sub-cell's own value with the same
          // weight and the division by 64 still holds.
          sum += zoom2(f, axes, corner, sub);
          ++result.second_zooms;
        } else {
          sum += m.mean;
        }
      }
  result.value = sum / 64.0;
  return result;
}

// Takes the sub-cell's low corner and its steps, and cuts it into 3 x 3 x 3 parts. No test
// follows, so refinement ends at this level. For a sub-step of 0.3 the centres lie 0.05, 0.15 and
// 0.25 from the corner.
double zoom2(const Integrand& f, const Mat3& axes, const Vec3& p1, const Vec3& sub_step) {
  const CellTables third = CellTables::from_steps(sub_step).scaled(1.0 / 3.0);
  const Vec3 s{sub_step[0] / 3, sub_step[1] / 3, sub_step[2] / 3};
  double sum = 0.0;
  for (int w = 0; w < 3; ++w)
    for (int v = 0; v < 3; ++v)
      for (int u = 0; u < 3; ++u) {
        const Vec3 centre{p1[0] + u * s[0] + s[0] / 2, p1[1] + v * s[1] + s[1] / 2,
                          p1[2] + w * s[2] + s[2] / 2};
        sum += order5_zoom_order(f, axes, centre, third).mean;
      }
  return sum / 27.0;
}

// k counts from 1. Reports thin out as the planes go on: for n = 20 they come at 1, 2, 4, 9, 16
// and 20.
bool print_plan_due(int k, int n) {
  const int root = static_cast<int>(std::sqrt(static_cast<float>(k)));
  return root * root == k || k == n || k <= 2;
}

void print_plan(int k, int n) {
  if (!print_plan_due(k, n)) return;
  const auto out = filemodule::notes_stream();
  filemodule::write_line(out, " computing plane" + fortran::fmt_i(k, 6) + " /" + fortran::fmt_i(n, 5));
  // Flushed at once so that the progress line can be seen while the plane is still being computed.
  filemodule::flush(out);
}

}  // namespace integration
