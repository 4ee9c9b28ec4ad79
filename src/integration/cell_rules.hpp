// The cell quadrature rules shared by the adaptive grid engines and the basin engine: the node pass
// with its frequency analysis, the order-3 and order-5 cell rules, their tests, and the double zoom.
//
// Usual usage (one cell of an engine's loop):
//   const CellTables tables = CellTables::from_steps(frame.step);
//   std::array<double, 27> v;
//   Measures m = order3(f, frame.axes, centre, tables, v);
//   if (order5_test(m, refs)) m = order5(f, frame.axes, centre, tables, v);
//   double value = m.mean;
//   if (zoom_test(m, refs)) value = zoom1(f, frame.axes, corner, frame.step, refs).value;
//
// Every rule returns the mean value of the integrand over its cell; the engine multiplies the sum of
// cell values by the volume of one cell. The integrand must be safe to call from several threads
// when the engine runs cells in parallel.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "lib/vectors.hpp"    // for Vec3, Mat3
#include "shell/streams.hpp"  // for Stream

namespace integration {

using lib::Mat3;
using lib::Vec3;

// True when a plane of a by b points is worth sharing among threads: below that the start of the
// threads costs more than the evaluations.
inline bool worth_threads(long long a, long long b) { return a * b >= 64; }

// A function of one Cartesian point (Angstrom).
using Integrand = std::function<double(const Vec3& r)>;

// The Cartesian point of grid-frame coordinates p: axes times the column p.
inline Vec3 cartesian(const Mat3& axes, const Vec3& p) {
  return {axes[0][0] * p[0] + axes[0][1] * p[1] + axes[0][2] * p[2],
          axes[1][0] * p[0] + axes[1][1] * p[1] + axes[1][2] * p[2],
          axes[2][0] * p[0] + axes[2][1] * p[1] + axes[2][2] * p[2]};
}

// A regular grid: node (i, j, k), 0-based, at start + (i dx, j dy, k dz) in the grid frame.
struct GridFrame {
  Vec3 start{};
  Vec3 step{};
  std::array<int, 3> n{};
  Mat3 axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vec3 node(int i, int j, int k) const {
    return {start[0] + i * step[0], start[1] + j * step[1], start[2] + k * step[2]};
  }
  long long node_count() const { return static_cast<long long>(n[0]) * n[1] * n[2]; }
  long long cell_count() const {
    if (n[0] < 2 || n[1] < 2 || n[2] < 2) return 0;
    return static_cast<long long>(n[0] - 1) * (n[1] - 1) * (n[2] - 1);
  }
};

// The scales of the offset tables, in half steps: single-precision values widened to double, as the
// rules have always used them.
inline constexpr double rule3_scale = 0.6123724579811096;  // sqrt(3/8)
inline constexpr double rule8_scale = 0.5535832643508911;  // moment roots of the equal-weight 27-point rule
inline constexpr double rule12_scale = 0.865898847579956;
inline constexpr double rule6_scale = 0.5244604349136353;
inline constexpr double weight9 = 0.1111111111111111;
inline constexpr double weight27 = 0.037037037037037035;

// Grid-frame offsets from a cell centre.
struct CellTables {
  std::array<Vec3, 8> rule3{};
  std::array<Vec3, 8> rule8{};
  std::array<Vec3, 12> rule12{};
  std::array<Vec3, 6> rule6{};
  // The tables of a cell with these steps (half steps h = step / 2).
  static CellTables from_steps(const Vec3& step);
  // Every offset multiplied by s (the sub-cell tables of the zooms).
  CellTables scaled(double s) const;
};

// Mean, mean magnitude, deviation and root mean square of n values (w = 1/9 or 1/27).
struct Measures {
  double mean = 0.0;
  double magnitude = 0.0;
  double deviation = 0.0;
  double rms = 0.0;
};
Measures measures(std::span<const double> values, double w);

// The reference values of a run, from its node pass.
struct References {
  double dev_ref = 0.0;
  double mag_ref = 0.0;
};

// Counts of node values per bin b = -20..20 (index b + 20).
struct FrequencyTable {
  std::array<long long, 41> not_positive{};
  std::array<long long, 41> positive{};
  void add(double f);
};
// The bin of a value: 4 log10(|f| + 0.000009) truncated toward zero, at most 20.
int frequency_bin(double f);

// The values of f at the nodes of plane k (0-based) into plane (nx ny values, first index fastest),
// rows in parallel; returns their sum taken in storage order, whatever the threads did.
double fill_node_plane(const Integrand& f, const GridFrame& grid, int k, std::vector<double>& plane);

// Sum and sum of squares of f at the middles of every cell, slab by slab (progress(k) is called with
// the slab number k from 0 before each slab), rows in parallel, summed in a fixed order.
struct MiddleSums {
  double sum = 0.0;
  double squares = 0.0;
};
MiddleSums middle_pass(const Integrand& f, const GridFrame& grid, const std::function<void(int)>& progress);

struct NodePass {
  double s1 = 0.0;  // sum of the node values
  double s2 = 0.0;  // sum of their squares
  long long n = 0;  // number of nodes
  FrequencyTable table;
};
// Evaluates f at every node (k outermost, i innermost; rows in parallel, summed in order). When keep
// is given it receives the nx ny nz values, first index fastest.
// With show_progress, each plane done is shown on the console as the map fills show theirs.
NodePass node_pass(const Integrand& f, const GridFrame& grid, std::vector<double>* keep = nullptr,
                   bool show_progress = false);
// The standard deviation of the node values (NaN when rounding makes the variance negative).
double reference_deviation(const NodePass& pass);
// The rms magnitude of the values above the 90 % point of their distribution; writes the table to out.
double reference_magnitude(const NodePass& pass, filemodule::Stream out);

// The order-3 rule around a cell centre: values[0] the centre, values[1..8] the rule3 points.
Measures order3(const Integrand& f, const Mat3& axes, const Vec3& centre, const CellTables& t,
                std::array<double, 27>& values);
// The order-5 rule: values[0] (the centre) is reused, values[1..26] are rule8, rule12, rule6.
Measures order5(const Integrand& f, const Mat3& axes, const Vec3& centre, const CellTables& t,
                std::array<double, 27>& values);
// The 27 values of the order-5 rule in the zoom order (centre, rule6, rule8, rule12) and their measures.
Measures order5_zoom_order(const Integrand& f, const Mat3& axes, const Vec3& centre, const CellTables& t);

bool order5_test(const Measures& m3, const References& refs);
bool zoom_test(const Measures& m5, const References& refs);
// The rough test of a quarter sub-cell in the first zoom.
bool second_zoom_test(const Measures& m, const References& refs);

struct ZoomResult {
  double value = 0.0;    // mean of the integrand over the cell
  int second_zooms = 0;  // sub-cells that took the second zoom
};
// First zoom (x4) of the cell with lower corner p0 and the cell's steps; rough sub-cells go to zoom2.
ZoomResult zoom1(const Integrand& f, const Mat3& axes, const Vec3& p0, const Vec3& cell_step,
                 const References& refs);
// Second zoom (x3) of the sub-cell with lower corner p1 and the sub-cell's steps.
double zoom2(const Integrand& f, const Mat3& axes, const Vec3& p1, const Vec3& sub_step);

// The progress line of slab k of n: written when k is a perfect square, k = n or k <= 2 (to the
// report in commands-file mode, the console otherwise).
void print_plan(int k, int n);
bool print_plan_due(int k, int n);

}  // namespace integration
