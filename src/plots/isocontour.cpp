// Isocontour lines of one level: cell scan, saddle pairing, linking of crossings, Hermite pieces.
#include "plots/isocontour.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace plots {
namespace {

// A cell adds at most two segments and run() empties the store as soon as fewer than two places
// are free, so the array cannot overflow. Linking searches only the current batch, so a line that
// spans two batches is drawn as separate strokes.
constexpr int kStoreSize = 100;  // segments held before a batch is drawn

// A crossing: the edge's point with the smaller value first (1-based point numbers).
struct Crossing {
  // Point numbers start at 1, which leaves 0 free to mark an empty crossing and, through
  // Segment::used(), a consumed segment.
  int a = 0, b = 0;
  bool operator==(const Crossing&) const = default;
};

struct Segment {
  Crossing first, second;
  bool used() const { return first.a == 0; }
};

struct Vec {
  double x = 0.0, y = 0.0;
};

// Degree-4 Lagrange basis on nodes 0..4 and its derivative, from the monomial coefficients of 24 L.
constexpr double kBasis[5][5] = {{24, -50, 35, -10, 1},
                                 {0, 96, -104, 36, -4},
                                 {0, -72, 114, -48, 6},
                                 {0, 32, -56, 28, -4},
                                 {0, -6, 11, -6, 1}};

double basis(int a, double t) {
  const auto& c = kBasis[a];
  return (c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * c[4])))) / 24.0;
}
double basis_slope(int a, double t) {
  const auto& c = kBasis[a];
  return (c[1] + t * (2 * c[2] + t * (3 * c[3] + t * 4 * c[4]))) / 24.0;
}

// Works cell by cell: scan_cell() stores the segments in which the level crosses a cell, and
// draw_batch() chains those with equal crossings into lines and hands each link to piece(), which
// draws it as a Hermite cubic. The line state below belongs to the line being drawn, so pieces
// must come in line order.
class Tracer {
 public:
  Tracer(int line_kind, double level, double ds, double dash, const ContourGrid& grid, const PenFn& plot)
      : kind_(line_kind), ds_(ds), dash_(dash), g_(grid), plot_(plot) {
    g_.dx = std::abs(g_.dx);
    g_.dy = std::abs(g_.dy);
    lmin_ = std::min(0.05 * g_.dx, 0.05 * g_.dy);
    // At least four samples fall on each dash or gap, whatever the drawing step.
    h_ = std::min(dash_ / 4.0, ds_);
    v_ = traced_value(level);
  }

  void run() {
    // p is the lower left corner of a cell, so the top row and the last point of each row are left
    // out. With nx = ny = 5, p runs to 19 and skips 5, 10 and 15, which gives 16 cells.
    const int nx = g_.nx, last = nx * (g_.ny - 1) - 1;
    for (int p = 1; p <= last; ++p) {
      if (p % nx == 0) continue;
      if (scan_cell(p) && count_ + 2 > kStoreSize) draw_batch();
    }
    draw_batch();
  }

 private:
  int kind_;
  double ds_, dash_;
  ContourGrid g_;
  // Held by reference: the caller's pen must outlive the tracer.
  const PenFn& plot_;
  double lmin_ = 0.0, h_ = 0.0, v_ = 0.0;
  std::array<Segment, kStoreSize> store_{};
  int count_ = 0;
  int dash_code_ = 3;
  // Line state.
  Vec cur_, cur_t_;
  int crossings_ = 0;
  double sigma_ = 1.0;
  double dash_acc_ = 0.0;

  double value(int point) const { return g_.values[g_.stride * static_cast<std::size_t>(point - 1)]; }
  Vec position(int point) const { return {((point - 1) % g_.nx) * g_.dx, ((point - 1) / g_.nx) * g_.dy}; }

  // Stores the segments of cell p; true when something was stored.
  bool scan_cell(int p) {
    const int nx = g_.nx;
    // Counter-clockwise from the lower left, so the edges come as bottom, right, top, left; the
    // saddle pairing relies on this order.
    const std::array<int, 5> corner = {p, p + 1, p + nx + 1, p + nx, p};
    std::array<Crossing, 4> found{};
    int n = 0;
    for (int e = 0; e < 4; ++e) {
      const int i = corner[static_cast<std::size_t>(e)], j = corner[static_cast<std::size_t>(e) + 1];
      const double fi = value(i) - v_, fj = value(j) - v_;
      if (!(fi * fj <= 0.0)) continue;  // a value that is no number crosses nothing
      // The point with the smaller value first; on a tie, the one met first counter-clockwise.
      found[static_cast<std::size_t>(n++)] = fj < fi ? Crossing{j, i} : Crossing{i, j};
    }
    // A corner that is no number removes both its edges and can leave a lone crossing, which makes
    // no segment.
    if (n < 2) return false;
    if (n < 4) {
      add({found[0], found[1]});
      return true;
    }
    // All four edges are crossed, so found holds bottom, right, top, left. The walk decides
    // between bottom-right with top-left and bottom-left with top-right.
    if (saddle_leaves_right(p, found[0])) {
      add({found[0], found[1]});
      add({found[2], found[3]});
    } else {
      add({found[0], found[3]});
      add({found[2], found[1]});
    }
    return true;
  }

  void add(const Segment& s) { store_[static_cast<std::size_t>(count_++)] = s; }

  // The walk from the bottom crossing into a saddle cell: true when it leaves through the right side
  // or stays inside for 50 steps.
  bool saddle_leaves_right(int p, const Crossing& bottom) {
    Vec q = crossing_point(bottom);
    Vec t = tangent(q, nullptr);
    const double left = position(p).x, right = left + g_.dx;
    double s = 0.05 * (g_.dx + g_.dy);
    // The tangent may point down out of the cell; the sign chosen here makes the walk start
    // upwards and is kept for all steps.
    if (t.y < 0.0) s = -s;
    for (int step = 0; step < 50; ++step) {
      q.x += s * t.x;
      q.y += s * t.y;
      // Only x is tested, so a walk past the top edge goes on until it leaves the column. An x
      // that is no number ends the walk as "not right".
      if (!(q.x > left && q.x < right)) return q.x > right;
      t = tangent(q, nullptr);
    }
    return true;
  }

  Vec crossing_point(const Crossing& c) const {
    // Ordering by point number gives the same position whichever way round the crossing is stored.
    const int lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
    const double glo = value(lo), ghi = value(hi);
    double t = 0.5;
    if (std::abs(glo - ghi) > 1e-10) {
      // Linear interpolation: values 1 and 3 with a traced value of 1.5 give t = 0.25. Nearly
      // equal ends or a result well outside the edge fall back to the middle, and the limits below
      // keep the point off the grid nodes.
      t = (glo - v_) / (glo - ghi);
      if (!(t >= -0.01 && t <= 1.01)) t = 0.5;
      if (t < 0.01) t = 0.001;
      if (t > 0.99) t = 0.999;
    }
    Vec q = position(lo);
    // Neighbours along x differ by 1, those along y by nx, which is at least 5, so the two cases
    // cannot be confused.
    if (hi == lo + 1)
      q.x += t * g_.dx;
    else
      q.y += t * g_.dy;
    return q;
  }

  // Unit tangent of the interpolated field at q (higher values on its right); with an edge, the
  // slope along the edge takes the sign of the edge's own difference.
  Vec tangent(const Vec& q, const Crossing* edge) const {
    const int nx = g_.nx, ny = g_.ny;
    auto centre = [](double t, int n) {
      if (!std::isfinite(t)) return 3;
      // Nearest node, 1-based, then held to 3..n-2 so that the 5 x 5 stencil stays inside the
      // grid. Position 6.3 on 10 points gives node 7 and u = 2.3; position 0.4 gives node 3 and u
      // = 0.4. The clamp keeps the conversion to int in range.
      int i = static_cast<int>(std::floor(std::clamp(t + 1.5, -1.0e6, 1.0e6)));
      if (i < 3)
        i = 3;
      else if (i > n - 2)
        i = n - 2;
      return i;
    };
    const int ix = centre(q.x / g_.dx, nx), iy = centre(q.y / g_.dy, ny);
    const double u = q.x / g_.dx - ix + 3, w = q.y / g_.dy - iy + 3;
    std::array<double, 5> lu{}, lw{}, du{}, dw{};
    for (int a = 0; a < 5; ++a) {
      lu[static_cast<std::size_t>(a)] = basis(a, u);
      du[static_cast<std::size_t>(a)] = basis_slope(a, u);
      lw[static_cast<std::size_t>(a)] = basis(a, w);
      dw[static_cast<std::size_t>(a)] = basis_slope(a, w);
    }
    double fu = 0.0, fw = 0.0;
    for (int b = 0; b < 5; ++b)
      for (int a = 0; a < 5; ++a) {
        const double A = value((iy - 3 + b) * nx + (ix - 2 + a));
        fu += A * du[static_cast<std::size_t>(a)] * lw[static_cast<std::size_t>(b)];
        fw += A * lu[static_cast<std::size_t>(a)] * dw[static_cast<std::size_t>(b)];
      }
    if (edge != nullptr) {
      const int lo = std::min(edge->a, edge->b), hi = std::max(edge->a, edge->b);
      const double de = value(hi) - value(lo);
      if (hi == lo + 1) {
        // Slopes here are per grid step, so the difference of the edge's two values can stand in
        // directly. piece() derives its direction from the same difference and needs the signs to
        // agree.
        if (fu * de < 0.0) fu = de;
      } else if (fw * de < 0.0) {
        fw = de;
      }
    }
    const double gx = fu / g_.dx, gy = fw / g_.dy;
    // The small term turns a vanishing gradient into a zero tangent instead of a division by zero.
    const double n = std::sqrt(gx * gx + gy * gy) + 1e-20;
    return {-gy / n, gx / n};
  }

  void draw_batch() {
    for (int m = 0; m < count_; ++m) {
      Segment& seg = store_[static_cast<std::size_t>(m)];
      if (seg.used()) continue;
      cur_ = crossing_point(seg.first);
      cur_t_ = tangent(cur_, &seg.first);
      Crossing link = seg.second;
      // Consumed before the search, so a closed line ends when it returns to its starting
      // crossing.
      seg = Segment{};
      plot_(cur_.x, cur_.y, 3);
      dash_acc_ = 0.0;
      crossings_ = 1;
      for (;;) {
        int k = 0;
        for (; k < count_; ++k) {
          const Segment& s = store_[static_cast<std::size_t>(k)];
          if (s.used()) continue;
          if (s.first == link || s.second == link) break;
        }
        // The follower is looked up before drawing because piece() may skip a short link only when
        // another comes after it.
        const bool last = k == count_;
        piece(link, last);
        if (last) break;
        ++crossings_;
        Segment& next = store_[static_cast<std::size_t>(k)];
        link = next.first == link ? next.second : next.first;
        next = Segment{};
      }
    }
    count_ = 0;
  }

  // The piece from the current point to the crossing `link`.
  void piece(const Crossing& link, bool last) {
    const Vec pp = cur_, tp0 = cur_t_;
    const Vec p = crossing_point(link);
    Vec t = tangent(p, &link);
    const Vec d{p.x - pp.x, p.y - pp.y};
    const double len = std::hypot(d.x, d.y) + 1e-20;
    Vec tp = tp0;
    if (crossings_ == 1) {
      if (!(len > lmin_ || last)) {
        // The caller's increment brings this back to 1, so the next link is again treated as the
        // first and fixes the direction.
        crossings_ = 0;
        return;  // the current point stays where it was
      }
      const int lo = std::min(link.a, link.b), hi = std::max(link.a, link.b);
      const double de = value(hi) - value(lo);
      // Compares the tangent with the direction of travel. On a horizontal edge the tangent's y
      // has the sign of de: with de = 2 and d.y = 0.5, q = 1 and sigma_ stays 1. On a vertical
      // edge its x has the opposite sign of de. The sign then holds for the whole line, as the
      // higher values stay on one side.
      const double q = hi == lo + 1 ? de * d.y : -de * d.x;
      sigma_ = q >= 0.0 ? 1.0 : -1.0;
      tp = {tp.x * sigma_, tp.y * sigma_};
    } else if (len <= lmin_ && !last) {
      // The current point is kept, so the next piece spans this short link too.
      return;
    }
    t = {t.x * sigma_, t.y * sigma_};
    cur_ = p;
    // Stored with its sign already applied, which is why only the first piece multiplies tp.
    cur_t_ = t;
    draw_hermite(pp, tp, p, t, len);
  }

  void draw_hermite(const Vec& p0, const Vec& t0, const Vec& p1, const Vec& t1, double len) {
    const Vec m0{len * t0.x, len * t0.y}, m1{len * t1.x, len * t1.y};
    const Vec d{p1.x - p0.x, p1.y - p0.y};
    // Coefficients of the cubic that starts at p0 with slope m0 and reaches p1 with slope m1;
    // neighbouring pieces share the tangent direction at their joint.
    const Vec c2{3 * d.x - 2 * m0.x - m1.x, 3 * d.y - 2 * m0.y - m1.y};
    const Vec c3{m0.x + m1.x - 2 * d.x, m0.y + m1.y - 2 * d.y};
    auto at = [&](double t) {
      return Vec{p0.x + t * (m0.x + t * (c2.x + t * c3.x)), p0.y + t * (m0.y + t * (c2.y + t * c3.y))};
    };
    auto speed = [&](double t) {
      const double sx = m0.x + t * (2 * c2.x + 3 * t * c3.x), sy = m0.y + t * (2 * c2.y + 3 * t * c3.y);
      // A standing point of the curve must not stall the sampling.
      return std::max(std::hypot(sx, sy), 1e-9);
    };
    if (kind_ == -5) {
      double t = h_ / len;
      // Carried from piece to piece and cleared only at the start of a line, so dashes run on
      // across crossings.
      dash_acc_ += h_;
      while (t <= 1.0) {
        if (dash_acc_ >= dash_) {
          dash_acc_ = 0.0;
          dash_code_ = dash_code_ == 3 ? 2 : 3;
        }
        const Vec q = at(t);
        plot_(q.x, q.y, dash_code_);
        // Dividing by the speed turns a length on paper into a parameter step, so samples lie
        // about h_ apart.
        t += h_ / speed(t);
        dash_acc_ += h_;
      }
      plot_(p1.x, p1.y, dash_code_);
    } else {
      double t = ds_ / len;
      while (t <= 1.0) {
        const Vec q = at(t);
        plot_(q.x, q.y, 2);
        t += ds_ / speed(t);
      }
      // The sampling seldom lands on t = 1, so the end point is drawn explicitly; a piece shorter
      // than the step is just this segment.
      plot_(p1.x, p1.y, 2);
    }
  }
};

}  // namespace

// Level 1 becomes about 1.000123. Level 0 has no fraction to add, so the last term makes it 1e-20
// and grid values of exactly zero count as below it.
double traced_value(double level) { return level + level * 0.017453292519943295 / 141.4 + 1.0e-20; }

void isoval(int line_kind, double level, double ds, double dash, const ContourGrid& grid, const PenFn& plot) {
  if (grid.values == nullptr || grid.nx < kMinContourPoints || grid.ny < kMinContourPoints) return;
  // Checked for solid lines too. A zero step would never advance the sampling loops, and the
  // negated form also rejects values that are no number.
  if (!(ds > 0.0) || !(std::min(dash / 4.0, ds) > 0.0)) return;
  Tracer(line_kind, level, ds, dash, grid, plot).run();
}

}  // namespace plots
