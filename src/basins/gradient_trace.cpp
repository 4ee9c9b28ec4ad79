// The uphill tracer of the basin assignment and of the sharing of border cells.
#include "basins/gradient_trace.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace basins {
namespace {

constexpr double half_width = 0.01;
constexpr double step_length = 0.05;
constexpr double stall_tolerance = 1e-12;
// A step that does not climb has overshot a maximum or a saddle: it is taken again at half the
// length, down to this length, where the path has come to rest on the maximum.
constexpr double shortest_step = step_length / 64.0;
// A step whose direction turns less than this over its first half (its single-gradient and midpoint
// ends this close, in Angstrom) lies on a path that is straight to far below it: the midpoint rule
// ends it with two gradients instead of four.
constexpr double straight_step = 5e-4;
// The negligible value of the basin function, a single-precision 1e-4 widened.
constexpr double stall_limit = static_cast<double>(1.0e-4f);
constexpr int same_run_kick = 100;
constexpr int same_total_limit = 10000;

// The unit gradient of f at p by central differences (six evaluations, axis by axis, + then -);
// false, and g zero, where the differences are exactly zero.
bool unit_gradient(lib::Evaluator f, const Vec3& p, Vec3& g) {
  for (int a = 0; a < 3; ++a) {
    Vec3 plus = p, minus = p;
    plus[a] += half_width;
    minus[a] -= half_width;
    const double fp = f(plus);
    const double fm = f(minus);
    g[a] = (fp - fm) * 0.5 * 100.0;
  }
  const double norm = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
  if (norm == 0.0) return false;
  const double inv = 1.0 / norm;
  for (double& x : g) x *= inv;
  return true;
}

// The uniform values of one trace's kicks: xorshift64*, started from the bits of the start point.
class Kicks {
 public:
  explicit Kicks(const Vec3& start) {
    std::uint64_t bits[3];
    std::memcpy(bits, start.data(), sizeof bits);
    std::uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (std::uint64_t b : bits) h = (h ^ b) * 0xBF58476D1CE4E5B9ULL + (h >> 29);
    state_ = h != 0 ? h : 0x9E3779B97F4A7C15ULL;
  }
  double next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<double>((state_ * 0x2545F4914F6CDD1DULL) >> 11) * (1.0 / 9007199254740992.0);
  }

 private:
  std::uint64_t state_ = 0;
};

// A forward kick of up to half a grid step per axis.
Vec3 kicked(const Vec3& pos, const BasinFrame& frame, Kicks& kicks) {
  Vec3 next{};
  for (int a = 0; a < 3; ++a) next[a] = pos[a] + 0.5 * frame.step[a] * kicks.next();
  return next;
}

bool same_cell(const Cell& a, const Cell& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The place in the sweep of an earlier cell of the sweep, -1 for any other cell.
long long earlier_place(const EarlierLabels& e, std::size_t o) {
  const long long place = (*e.order)[o];
  return place >= 0 && place < e.self ? place : -1;
}

int earlier_label(const EarlierLabels& e, long long place) {
  return std::atomic_ref<int>(e.labels[place]).load(std::memory_order_relaxed);
}

int label_read(const BasinFrame& frame, const Cell& c, TraceLog& log) {
  const std::size_t o = at(frame, c);
  int label = frame.basin_label[o];
  if (log.earlier) {
    if (const long long place = earlier_place(*log.earlier, o); place >= 0)
      label = earlier_label(*log.earlier, place);
  }
  if (log.reads) log.reads->push_back({o, label});
  return label;
}

// True when a live label the trace read has changed since: the trace follows labels that the sweep
// does not give, and is made again anyway.
bool read_changed(const TraceLog& log) {
  if (!log.earlier || !log.earlier->live || !log.reads) return false;
  return std::any_of(log.reads->begin(), log.reads->end(), [&](const LabelRead& r) {
    const long long place = earlier_place(*log.earlier, r.offset);
    return place >= 0 && earlier_label(*log.earlier, place) != r.label;
  });
}

// Steps between two looks at the live labels a trace read.
constexpr long long live_look = 64;

// A cell whose six half-step probes fall in cells of the same label (or outside the grid).
bool probes_agree(const BasinFrame& frame, const Vec3& p, int label, TraceLog& log) {
  for (const Vec3& d : frame.probe_offsets) {
    const Cell c = topo_getgco(frame, {p[0] + d[0], p[1] + d[1], p[2] + d[2]});
    if (inside(frame, c) && label_read(frame, c, log) != label) return false;
  }
  return true;
}

// The step of `length` from p whose unit gradient there is k1. Fourth-order Runge-Kutta along the
// unit gradient: a path that bends (as paths do along a zero-flux surface, towards a bond critical
// point) is followed, not cut across by the chord of a single gradient, which would carry it over
// the surface into the wrong basin. Where the path is straight the midpoint rule is as good.
Vec3 step_from(lib::Evaluator f, const Vec3& p, const Vec3& k1, double length) {
  Vec3 k2{}, k3{}, k4{};
  auto along = [&](const Vec3& k, double t) {
    return Vec3{p[0] + t * k[0], p[1] + t * k[1], p[2] + t * k[2]};
  };
  unit_gradient(f, along(k1, 0.5 * length), k2);
  const double turn =
      length * std::sqrt((k2[0] - k1[0]) * (k2[0] - k1[0]) + (k2[1] - k1[1]) * (k2[1] - k1[1]) +
                         (k2[2] - k1[2]) * (k2[2] - k1[2]));
  if (turn < straight_step) return along(k2, length);
  unit_gradient(f, along(k2, 0.5 * length), k3);
  unit_gradient(f, along(k3, length), k4);
  Vec3 pnew{};
  for (int a = 0; a < 3; ++a) pnew[a] = p[a] + length / 6.0 * (k1[a] + 2.0 * (k2[a] + k3[a]) + k4[a]);
  return pnew;
}

}  // namespace

void topo_grstep(lib::Evaluator f, const Vec3& p, Vec3& pnew, int& flat, double length) {
  Vec3 k1{};
  if (!unit_gradient(f, p, k1)) {
    pnew = p;
    flat = 1;
    return;
  }
  pnew = step_from(f, p, k1, length);
  flat = 0;
}

int topo_tracegrad(lib::Evaluator f, const Vec3& r, const BasinFrame& frame, TraceLog& log) {
  Kicks kicks(r);
  int label = 0;
  int same_run = 0;
  int same_total = 0;
  Vec3 pos = r, prev = r, next{};
  Cell cur = topo_getgco(frame, r);
  Cell cell = cur;
  double length = step_length;
  bool climbed_last = false;  // the step before this one climbed at its length
  double value = f(pos);
  Vec3 k1{};
  bool k1_at_pos = false;  // k1 holds the unit gradient at pos (kept while steps are retried)
  int flat = 0;
  int faint_run = 0;        // steps in a row among negligible values (retried steps included)
  double faint_from = 0.0;  // the value where the current run of faint_window steps began
  for (long long steps = 0;; ++steps) {
    if (label != 0 && inside(frame, cell) && frame.basin_border[at(frame, cell)] == 0) return label;
    if (steps >= trace_step_cap) {
      log.cut = true;
      return -1;
    }
    if (steps % live_look == live_look - 1 && read_changed(log)) {
      log.abandoned = true;
      return 0;
    }
    if (!(std::abs(value) > stall_limit)) {
      if (faint_run == 0) faint_from = value;
      if (++faint_run == faint_window) {
        if (!(value - faint_from > std::abs(faint_from))) {
          log.faded = true;
          return -1;
        }
        faint_run = 0;
      }
    } else {
      faint_run = 0;
    }
    if (!k1_at_pos) {
      flat = unit_gradient(f, pos, k1) ? 0 : 1;
      k1_at_pos = true;
    }
    next = flat == 1 ? pos : step_from(f, pos, k1, length);
    const Cell before = cell;
    cell = topo_getgco(frame, next);
    double next_value = 0.0;
    bool kicked_now = false;
    bool returned = true;
    for (int a = 0; a < 3; ++a) returned = returned && std::abs(next[a] - prev[a]) < stall_tolerance;
    if (returned || flat == 1) {
      if (!(value > stall_limit)) return -1;
      next = kicked(pos, frame, kicks);
      kicked_now = true;
    } else {
      next_value = f(next);
      if (!(next_value > value)) {
        // Past the top along the path (a maximum, or the saddle of a bond): shorter steps find which
        // way the path goes on; on a maximum they come to rest there.
        if (length > shortest_step) {
          length *= 0.5;
          climbed_last = false;
          cell = before;
          continue;
        }
        // At rest on a maximum (or exactly on a saddle): the cell there gives the basin.
        const Cell here = topo_getgco(frame, pos);
        if (inside(frame, here) && value > stall_limit) {
          const int there = label_read(frame, here, log);
          if (there > 0) return there;
        }
        return -1;
      }
      // Back to the full length after two climbs in a row: at once would overshoot a maximum again.
      if (climbed_last) length = std::min(step_length, 2.0 * length);
      climbed_last = true;
    }
    if (same_cell(cell, cur)) {
      ++same_run;
      ++same_total;
      if (same_run >= same_run_kick) {
        next = kicked(pos, frame, kicks);
        kicked_now = true;
        same_run = 0;
      }
      if (same_total >= same_total_limit) return -1;
    } else {
      same_run = 0;
      if (!inside(frame, cell)) return -1;
      label = label_read(frame, cell, log);
      cur = cell;
      if (label != 0 && frame.basin_border[at(frame, cell)] == 0 && !probes_agree(frame, next, label, log))
        label = 0;
    }
    prev = pos;
    pos = next;
    value = kicked_now ? f(pos) : next_value;
    k1_at_pos = false;
  }
}

int topo_tracegrad(lib::Evaluator f, const Vec3& r, BasinFrame& frame) {
  TraceLog log;
  const int label = topo_tracegrad(f, r, static_cast<const BasinFrame&>(frame), log);
  if (log.cut) ++frame.traces_cut;
  if (log.faded) ++frame.traces_faded;
  return label;
}

int tgrel(lib::Evaluator f, const Cell& c, const BasinFrame& frame, TraceLog& log) {
  return topo_tracegrad(f, topo_getrxyz(frame, c), frame, log);
}

int tgrel(lib::Evaluator f, const Cell& c, BasinFrame& frame) {
  return topo_tracegrad(f, topo_getrxyz(frame, c), frame);
}

}  // namespace basins
