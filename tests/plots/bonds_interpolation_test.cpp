// Bond classification by distance and element, bonds clipped to the frame against a direct
// segment-box intersection, and the bicubic interpolation of the plotted plane.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "plots/plane_interpolation.hpp"
#include "plots/plot_bonds.hpp"
#include "shell/gridmodule.hpp"
#include "support/session.hpp"

namespace {

// The labels are padded to five characters. A second letter counts only in some words: "CL1" gives
// "Cl", but "Co1" gives "C" and "Na1" gives "N". "K1" keeps its digit.
TEST(PlotBonds, ElementWordsOfLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"C12  ", "C"},  {"CA   ", "C"},  {"Co1  ", "C"},  {"N3A  ", "N"},  {"Na1  ", "N"},  {"Sn1  ", "S"},
      {"CL1  ", "Cl"}, {"Zn1  ", "Zn"}, {"Fe2  ", "Fe"}, {"BR1  ", "Br"}, {"Pt1  ", "Pt"}, {"K1   ", "K1"}};
  for (const auto& [label, word] : cases) EXPECT_EQ(plots::element_word(label), word) << label;
}

TEST(PlotBonds, PairTypesFromDistanceAndElements) {
  struct Case {
    const char *a, *b;
    double d;
    int type;
  };
  // The C-C rows pin the short end of a bond between 0.69 and 0.70. The last five rows lie at a
  // distance that would bond two carbons, so only the label can rule the pair out.
  const Case cases[] = {
      {"C1", "C2", 1.54, plots::kBond},    {"C1", "H1", 1.09, plots::kBond},
      {"H1", "H2", 0.74, plots::kBond},    {"O1", "H1", 1.90, plots::kContact},
      {"O1", "O2", 2.90, plots::kContact}, {"C1", "C2", 3.20, plots::kNoPair},
      {"H1", "H2", 2.40, plots::kNoPair},  {"C1", "C2", 1.80, plots::kBond},
      {"C1", "C2", 0.69, plots::kNoPair},  {"O1", "O2", 3.60, plots::kNoPair},
      {"C1", "C2", 0.70, plots::kBond},    {"Q1", "C2", 1.50, plots::kNoPair},
      {"cp1", "C2", 1.50, plots::kNoPair}, {"CP1", "C2", 1.50, plots::kNoPair},
      {"lp1", "C2", 1.50, plots::kNoPair}, {"DUM1", "C2", 1.5, plots::kNoPair},
  };
  for (const auto& c : cases) {
    // The distance split between the plane (x along DX = 4, y along DY = 2) and the height.
    const double dx = 0.6 * c.d, dy = 0.48 * c.d, dz = std::sqrt(c.d * c.d - dx * dx - dy * dy);
    // Plane coordinates go in as fractions of DX and DY, the height as a length. For d = 1.54 the
    // parts are 0.924, 0.7392 and 0.9856, and the x fraction grows by 0.924 / 4 = 0.231.
    EXPECT_EQ(
        plots::bond_select(c.a, c.b, {0.1, 0.2, 0.5}, {0.1 + dx / 4.0, 0.2 + dy / 2.0, 0.5 + dz}, 4.0, 2.0),
        c.type)
        << c.a << " " << c.b << " " << c.d;
  }
}

// Liang-Barsky: the part of the segment inside the box, as parameters along it.
std::optional<std::pair<double, double>> inside_part(double x1, double y1, double x2, double y2, double w,
                                                     double h) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = x2 - x1, dy = y2 - y1;
  // A point at parameter t is within side k when t * p[k] <= q[k]; the sides are left, right, y =
  // 0 and y = h.
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x1, w - x1, y1, h - y1};
  for (int k = 0; k < 4; ++k) {
    // A segment parallel to a side never crosses it, so it is either wholly beyond it or not
    // limited by it; this also avoids dividing by zero.
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return std::nullopt;
      continue;
    }
    // Negative p enters through the side and raises t0, positive p leaves and lowers t1. From (1,
    // 1) to (-2, 1), the left side has p = 3 and q = 1, so t1 becomes 1/3, where x = 0.
    const double r = q[k] / p[k];
    if (p[k] < 0.0)
      t0 = std::max(t0, r);
    else
      t1 = std::min(t1, r);
  }
  // Equal parameters still count as a part, of no length; the caller has to filter such touches.
  if (t0 > t1) return std::nullopt;
  return std::pair{t0, t1};
}

TEST(PlotBonds, ClippingMatchesADirectSegmentBoxIntersection) {
  std::mt19937 random(7);
  // The range reaches beyond the 10 by 6 frame on every side, so ends fall both inside and outside
  // it.
  std::uniform_real_distribution<double> coordinate(-6.0, 16.0);
  const double w = 10.0, h = 6.0;
  int drawn = 0, missed = 0;
  for (int n = 0; n < 5000; ++n) {
    const double x1 = coordinate(random), y1 = coordinate(random), x2 = coordinate(random),
                 y2 = coordinate(random);
    // The clipping overwrites its arguments, so it works on copies and the original ends stay
    // available for the reference.
    double cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    const bool kept = plots::clip_bond(cx1, cy1, cx2, cy2, w, h);
    const auto part = inside_part(x1, y1, x2, y2, w, h);
    // Segments that only touch the frame are left out of the comparison.
    if (part && part->second - part->first < 1e-9) continue;
    ASSERT_EQ(kept, part.has_value()) << x1 << " " << y1 << " " << x2 << " " << y2;
    if (!kept) {
      ++missed;
      continue;
    }
    ++drawn;
    // The first clipped end must match the entry parameter and the second the exit, so swapped
    // ends would fail too.
    EXPECT_NEAR(cx1, x1 + part->first * (x2 - x1), 1e-9);
    EXPECT_NEAR(cy1, y1 + part->first * (y2 - y1), 1e-9);
    EXPECT_NEAR(cx2, x1 + part->second * (x2 - x1), 1e-9);
    EXPECT_NEAR(cy2, y1 + part->second * (y2 - y1), 1e-9);
  }
  // These counts keep the loop from passing with hardly any segments of one kind.
  EXPECT_GT(drawn, 500);
  EXPECT_GT(missed, 500);
}

TEST(PlotBonds, BondListDrawsClippedSegmentsAndEndsAtTheOrigin) {
  std::vector<std::tuple<double, double, int>> calls;
  auto pen = [&](double x, double y, int code) { calls.emplace_back(x, y, code); };
  const std::vector<std::array<double, 2>> at = {{1, 1}, {3, 1}, {-2, 1}, {-3, 2}, {5, 7}};
  // The pairs index `at` from zero. {2, 3} lies wholly left of the frame and draws nothing, and
  // {-1, -1} ends the list, so the last {0, 1} is not drawn. Three bonds of two calls and the
  // closing move make seven.
  plots::bplot({{0, 1}, {0, 2}, {2, 3}, {1, 4}, {-1, -1}, {0, 1}}, at, 4.0, 4.0, pen);
  using T = std::tuple<double, double, int>;
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0], (T{1, 1, 3}));
  EXPECT_EQ(calls[1], (T{3, 1, 2}));
  EXPECT_EQ(calls[2], (T{1, 1, 3}));  // cut at the left edge
  EXPECT_EQ(calls[3], (T{0, 1, 2}));
  EXPECT_EQ(calls[4], (T{3, 1, 3}));  // the bond to (5, 7) leaves through the top edge at x = 4
  // Halfway from (3, 1) to (5, 7) is (4, 4), the frame's corner.
  EXPECT_NEAR(std::get<0>(calls[5]), 4.0, 1e-12);
  EXPECT_NEAR(std::get<1>(calls[5]), 4.0, 1e-12);
  EXPECT_EQ(calls[6], (T{0, 0, 3}));
}

TEST(PlaneInterpolation, ExactOnBicubicPolynomialsOverTheWholePlane) {
  testing_support::Session s;
  // No term goes above the third power in either variable, so bicubic interpolation must reproduce
  // it up to rounding.
  auto poly = [](double X, double Y) {
    return 0.5 + X - 2 * Y + 0.3 * X * X * Y - 0.05 * X * X * X * Y * Y * Y + 0.1 * Y * Y * Y;
  };
  auto& g = gridmodule::state;
  g.nx = 9;
  g.ny = 7;
  // The values are appended below, so anything left in the shared grid would shift every node.
  g.GRIDVALUE.clear();
  // x runs fastest: node (i, j) is stored at j * 9 + i.
  for (int j = 0; j < g.ny; ++j)
    for (int i = 0; i < g.nx; ++i) g.GRIDVALUE.push_back(poly(i, j));
  // Nine by seven nodes span 8 by 6 intervals, hence the divisors; the last nodes test a fraction
  // of exactly 1.
  for (int j = 0; j < g.ny; ++j)
    for (int i = 0; i < g.nx; ++i)
      EXPECT_NEAR(plots::lagrint2d(i / 8.0, j / 6.0), poly(i, j), 1e-9) << i << " " << j;
  std::mt19937 random(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int n = 0; n < 200; ++n) {
    const double x = unit(random), y = unit(random);
    EXPECT_NEAR(plots::lagrint2d(x, y), poly(8 * x, 6 * y), 1e-9) << x << " " << y;
  }
  // Just below and just above a grid line the two blocks agree in the limit.
  EXPECT_NEAR(plots::lagrint2d(3.0 / 8.0 - 1e-12, 0.4), plots::lagrint2d(3.0 / 8.0 + 1e-12, 0.4), 1e-9);
  EXPECT_TRUE(std::isnan(plots::lagrint2d(std::nan(""), 0.5)));
}

}  // namespace
