// Frame, atom and critical-point marks, and label placement of a contour plot.
#include "plots/plot_marks.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "plots/pen.hpp"  // for plot, pscomment, pswrite

namespace plots {
namespace {

constexpr double kS = static_cast<double>(0.86602f);  // the ring table's value, as stored
constexpr std::array<std::array<double, 2>, 13> kRing = {{{0, -1},
                                                          {0.5, -kS},
                                                          {kS, -0.5},
                                                          {1, 0},
                                                          {kS, 0.5},
                                                          {0.5, kS},
                                                          {0, 1},
                                                          {-0.5, kS},
                                                          {-kS, 0.5},
                                                          {-1, 0},
                                                          {-kS, -0.5},
                                                          {-0.5, -kS},
                                                          {0, -1}}};

// 13 strokes around (x, y); the first one comes from wherever the pen stands.
void ring(double x, double y, double r) {
  for (const auto& [u, v] : kRing) plot(x + r * u, y + r * v, 2);
}

// The place a written label takes: from its first character to the estimated end of its text.
struct LabelBox {
  double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
};

struct Placement {
  std::vector<LabelBox> boxes;  // every label written so far
};

// Width of one character of a label of height hl (cm): the font the pen layer chooses for that
// height, at 0.6 of its size per character (wider than the average Times-Roman letter or digit).
double char_width(double hl) {
  const double font_cm = (72.0 * 1.2 * hl / 2.52 + 5.0) * 2.52 / 72.0;
  return 0.6 * font_cm;
}

void mark(const PlotMark& m, double r) {
  const double xa = m.x, ya = m.y;
  switch (m.crit_sgn) {
    case -1:
      pscomment("saddle CP (3,-1)");
      plot(xa - r, ya, 3);
      plot(xa + r, ya, 2);
      plot(xa, ya - r, 3);
      plot(xa, ya + r, 2);
      break;
    case 1:
      plot(xa + r / 2, ya + r / 2, 3);
      plot(xa - r / 2, ya - r / 2, 2);
      plot(xa - r / 2, ya + r / 2, 3);
      plot(xa + r / 2, ya - r / 2, 2);
      break;
    case 3:
      plot(xa, ya + r, 3);
      ring(xa, ya, r / 2);
      break;
    case -3:
      plot(xa, ya - r, 3);
      ring(xa, ya, r / 2);
      ring(xa, ya, r / 4);
      ring(xa, ya, r / 8);
      break;
    default:
      plot(xa - r, ya, 3);
      plot(xa + r, ya, 2);
      plot(xa, ya + r, 3);
      break;
  }
  if (m.label.compare(0, 2, "cp") != 0) ring(xa, ya, r);
}

void label(const std::vector<PlotMark>& marks, int p, int first, int last, double hl, double r,
           Placement& placed) {
  const PlotMark& m = marks[static_cast<std::size_t>(p)];
  const std::string text = (m.label + std::string(5, ' ')).substr(0, 5) + "   ";
  const auto lead = text.find_first_not_of(' ');
  if (lead == std::string::npos) return;
  const int nlead = static_cast<int>(lead);
  const int nchar = static_cast<int>(text.find_last_not_of(' ') - lead + 1);
  const std::array<std::array<double, 2>, 6> trials = {{{m.x, m.y - r - hl},
                                                        {m.x, m.y + r + hl},
                                                        {m.x - 2.5 * r, m.y - r - hl},
                                                        {m.x + 2.5 * r, m.y - r - hl},
                                                        {m.x + 2.5 * r, m.y + r + hl},
                                                        {m.x - 2.5 * r, m.y + r + hl}}};
  // A label covers its text, not only the point it starts at: other points and earlier labels are
  // looked for over the whole width of the text, so that labels of points close together (atoms
  // and the critical points between them) stand apart.
  const double text_width = nchar * char_width(hl);
  for (const auto& trial : trials) {
    const double xl = trial[0];
    const double yl = trial[1];
    const double left = xl - 0.5 * r, right = left + text_width;
    const double bottom = yl - hl + r, top = yl + hl - r;
    auto blocks = [&](int q) {
      const double y = marks[static_cast<std::size_t>(q)].y;
      return yl - hl < y && y < yl + hl;
    };
    bool free = true;
    for (int q = p - 1; free && q >= first; --q) {
      if (marks[static_cast<std::size_t>(q)].x <= xl - 1.5 * r) break;
      free = !blocks(q);
    }
    const double reach = std::max(xl + 1.5 * r, right + r);
    for (int q = p + 1; free && q <= last; ++q) {
      if (marks[static_cast<std::size_t>(q)].x >= reach) break;
      free = !blocks(q);
    }
    for (const LabelBox& box : placed.boxes)
      if (free && box.bottom < top && box.top > bottom && box.right > left && box.left < right) free = false;
    if (!free) continue;
    placed.boxes.push_back({left, right, bottom, top});
    if (hl >= 0.001) pswrite(left - nlead * hl, bottom, text, nlead + nchar, hl, 0.0);
    return;
  }
}

}  // namespace

void tplot(double width, double height, double label_height, std::vector<PlotMark>& marks) {
  pscomment(" --- Frame ---");
  plot(-0.03, -0.03, 3);
  plot(width + 0.03, -0.03, 2);
  plot(width + 0.03, height + 0.03, 2);
  plot(-0.03, height + 0.03, 2);
  plot(-0.03, -0.03, 2);
  pscomment(" --- Frame Finished ---");
  pscomment(" --- Atoms ---");

  // Sorted by x; the sort stops at the first point right of the map.
  const int n = static_cast<int>(marks.size());
  int first = 0, last = n - 1;
  for (int p = 0; p < n; ++p) {
    int best = p;
    for (int q = p + 1; q < n; ++q)
      if (marks[static_cast<std::size_t>(q)].x < marks[static_cast<std::size_t>(best)].x) best = q;
    std::swap(marks[static_cast<std::size_t>(p)], marks[static_cast<std::size_t>(best)]);
    if (marks[static_cast<std::size_t>(p)].x < 0.0) first = p + 1;
    if (marks[static_cast<std::size_t>(p)].x > width) {
      last = p - 1;
      break;
    }
  }
  const double r = 0.5 * label_height;
  Placement placed;
  for (int p = first; p <= last; ++p) {
    const PlotMark& m = marks[static_cast<std::size_t>(p)];
    if (m.y * (m.y - height) > 0.0) continue;
    pscomment(std::string(38, '-'));
    mark(m, r);
    label(marks, p, first, last, label_height, r, placed);
  }
  plot(0.0, 0.0, 3);
}

}  // namespace plots
