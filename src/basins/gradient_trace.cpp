// The uphill tracer of the basin assignment and of the sharing of border cells.
#include "basins/gradient_trace.hpp"

#include <cmath>

#include "lib/random_numbers.hpp"  // for random01

namespace basins {
namespace {

constexpr double half_width = 0.01;
constexpr double step_length = 0.05;
constexpr double stall_tolerance = 1e-12;
// A step that ends less than half a step from the point before the last one has turned back.
constexpr double reversal_tolerance = 0.5 * 0.05;
// The negligible value of the basin function, a single-precision 1e-4 widened.
constexpr double stall_limit = static_cast<double>(1.0e-4f);
constexpr int same_run_kick = 100;
constexpr int same_total_limit = 10000;

// A forward kick of up to half a grid step per axis.
Vec3 kicked(const Vec3& pos, const BasinFrame& frame) {
  Vec3 next{};
  for (int a = 0; a < 3; ++a) next[a] = pos[a] + 0.5 * frame.step[a] * static_cast<double>(lib::random01());
  return next;
}

bool same_cell(const Cell& a, const Cell& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// A cell whose six half-step probes fall in cells of the same label (or outside the grid).
bool probes_agree(const BasinFrame& frame, const Vec3& p, int label) {
  for (const Vec3& d : frame.probe_offsets) {
    const Cell c = topo_getgco(frame, {p[0] + d[0], p[1] + d[1], p[2] + d[2]});
    if (inside(frame, c) && frame.basin_label[at(frame, c)] != label) return false;
  }
  return true;
}

}  // namespace

void topo_grstep(lib::Evaluator f, const Vec3& p, Vec3& pnew, int& flat) {
  Vec3 g{};
  for (int a = 0; a < 3; ++a) {
    Vec3 plus = p, minus = p;
    plus[a] += half_width;
    minus[a] -= half_width;
    const double fp = f(plus);
    const double fm = f(minus);
    g[a] = (fp - fm) * 0.5 * 100.0;
  }
  const double norm = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
  if (norm == 0.0) {
    pnew = p;
    flat = 1;
    return;
  }
  const double inv = 1.0 / norm;
  for (int a = 0; a < 3; ++a) pnew[a] = p[a] + step_length * g[a] * inv;
  flat = 0;
}

int topo_tracegrad(lib::Evaluator f, const Vec3& r, BasinFrame& frame) {
  int label = 0;
  int same_run = 0;
  int same_total = 0;
  Vec3 pos = r, prev = r, next{};
  Cell cur = topo_getgco(frame, r);
  Cell cell = cur;
  for (long long steps = 0;; ++steps) {
    if (label != 0 && inside(frame, cell) && frame.basin_border[at(frame, cell)] == 0) return label;
    if (steps >= trace_step_cap) {
      ++frame.traces_cut;
      return -1;
    }
    int flat = 0;
    topo_grstep(f, pos, next, flat);
    cell = topo_getgco(frame, next);
    bool returned = true, reversed = true;
    for (int a = 0; a < 3; ++a) {
      returned = returned && std::abs(next[a] - prev[a]) < stall_tolerance;
      reversed = reversed && std::abs(next[a] - prev[a]) < reversal_tolerance;
    }
    if (returned || flat == 1) {
      const double value = f(pos);
      if (!(value > stall_limit)) return -1;
      next = kicked(pos, frame);
    } else if (reversed) {
      // The path turns back on itself: it sits on a maximum of the basin function, whose cell
      // gives the basin. (Hopping between two cells there, it would never settle otherwise.)
      const Cell here = topo_getgco(frame, pos);
      if (inside(frame, here) && frame.basin_label[at(frame, here)] > 0 && f(pos) > stall_limit)
        return frame.basin_label[at(frame, here)];
    }
    if (same_cell(cell, cur)) {
      ++same_run;
      ++same_total;
      if (same_run >= same_run_kick) {
        next = kicked(pos, frame);
        same_run = 0;
      }
      if (same_total >= same_total_limit) return -1;
    } else {
      same_run = 0;
      if (!inside(frame, cell)) return -1;
      label = frame.basin_label[at(frame, cell)];
      cur = cell;
      if (label != 0 && frame.basin_border[at(frame, cell)] == 0 && !probes_agree(frame, next, label))
        label = 0;
    }
    prev = pos;
    pos = next;
  }
}

int tgrel(lib::Evaluator f, const Cell& c, BasinFrame& frame) {
  return topo_tracegrad(f, topo_getrxyz(frame, c), frame);
}

}  // namespace basins
