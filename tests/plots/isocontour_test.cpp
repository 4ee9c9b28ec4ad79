// The isocontour tracer against fields whose contours are known: circles of r^2, straight lines of
// a linear field, and the edge crossings of a marching-squares reference written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

#include "plots/isocontour.hpp"

namespace {

struct Call {
  double x, y;
  int code;
};

struct Field {
  int nx, ny;
  double dx, dy;
  std::vector<double> values;
  Field(int nx_, int ny_, double dx_, double dy_, const std::function<double(double, double)>& f)
      : nx(nx_), ny(ny_), dx(dx_), dy(dy_) {
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) values.push_back(f(i * dx, j * dy));
  }
  std::vector<Call> trace(double level, int kind = -1, double ds = 0.1, double dash = 0.3) const {
    std::vector<Call> calls;
    plots::isoval(kind, level, ds, dash, plots::ContourGrid{values.data(), 1, nx, ny, dx, dy},
                  [&](double x, double y, int code) {
                    calls.push_back({x, y, code});
                  });
    return calls;
  }
};

TEST(Isocontour, ContoursOfRSquaredAreCirclesOfRadiusSqrtOfTheLevel) {
  const double cx = 5.0, cy = 5.0;
  const Field f(41, 41, 0.25, 0.25,
                [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); });
  for (double level : {1.0, 4.0, 9.3}) {
    const auto calls = f.trace(level);
    ASSERT_GT(calls.size(), 20u) << level;
    const double radius = std::sqrt(plots::traced_value(level));
    std::vector<double> angles;
    for (const auto& c : calls) {
      EXPECT_NEAR(std::hypot(c.x - cx, c.y - cy), radius, 0.01) << level;
      angles.push_back(std::atan2(c.y - cy, c.x - cx));
    }
    // The whole circle is drawn: no gap of angle between successive points around it.
    std::sort(angles.begin(), angles.end());
    double gap = angles.front() + 2 * M_PI - angles.back();
    for (std::size_t i = 1; i < angles.size(); ++i) gap = std::max(gap, angles[i] - angles[i - 1]);
    EXPECT_LT(gap * radius, 0.3) << level;
  }
}

TEST(Isocontour, LinearFieldsGiveStraightLines) {
  // Levels whose crossings all lie well inside their edges (the tracer keeps a crossing 0.001 of an
  // edge away from its ends, which would bend a line through a node).
  struct Case {
    double a, b, level;
  };
  for (const Case& c : {Case{0.3, 0.7, 0.435}, Case{1.0, 0.0, 0.5}, Case{0.0, 1.0, 0.45}}) {
    const Field f(20, 15, 0.2, 0.3, [&](double x, double y) { return c.a * x + c.b * y; });
    const auto calls = f.trace(c.level);
    ASSERT_GT(calls.size(), 10u);
    const double v = plots::traced_value(c.level);
    for (const auto& p : calls) EXPECT_NEAR(c.a * p.x + c.b * p.y, v, 1e-9) << c.a << " " << c.b;
  }
}

TEST(Isocontour, CrossingPointsAgreeWithMarchingSquares) {
  const Field f(30, 25, 0.2, 0.15, [](double x, double y) {
    return (x - 2.37) * (x - 2.37) + 1.3 * (y - 1.71) * (y - 1.71) + 0.4 * std::sin(2.0 * x);
  });
  const double level = 1.234;
  const auto calls = f.trace(level);
  const double v = plots::traced_value(level);
  // The reference: every grid edge whose end values straddle v, cut by linear interpolation.
  std::vector<std::pair<double, double>> reference;
  auto value = [&](int i, int j) { return f.values[static_cast<std::size_t>(j * f.nx + i)] - v; };
  for (int j = 0; j < f.ny; ++j)
    for (int i = 0; i < f.nx; ++i) {
      if (i + 1 < f.nx && value(i, j) * value(i + 1, j) <= 0) {
        const double t = value(i, j) / (value(i, j) - value(i + 1, j));
        reference.emplace_back((i + t) * f.dx, j * f.dy);
      }
      if (j + 1 < f.ny && value(i, j) * value(i, j + 1) <= 0) {
        const double t = value(i, j) / (value(i, j) - value(i, j + 1));
        reference.emplace_back(i * f.dx, (j + t) * f.dy);
      }
    }
  ASSERT_GT(reference.size(), 40u);
  auto drawn = [&](double x, double y) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const Call& c) { return std::hypot(c.x - x, c.y - y) < 1e-9; });
  };
  for (const auto& [x, y] : reference) EXPECT_TRUE(drawn(x, y)) << x << " " << y;
  // Every line starts at a crossing.
  for (const auto& c : calls) {
    if (c.code != 3) continue;
    EXPECT_TRUE(std::any_of(reference.begin(), reference.end(),
                            [&](const auto& r) { return std::hypot(r.first - c.x, r.second - c.y) < 1e-9; }));
  }
}

TEST(Isocontour, NothingOutsideTheValuesOrOnGridsTooSmall) {
  const Field f(12, 12, 0.5, 0.5, [](double x, double y) { return x + y; });
  EXPECT_TRUE(f.trace(-1.0).empty());
  EXPECT_TRUE(f.trace(100.0).empty());
  const Field small(4, 12, 0.5, 0.5, [](double x, double y) { return x + y; });
  EXPECT_TRUE(small.trace(2.0).empty());
}

TEST(Isocontour, DashedLinesStartWithAGapAndHalveTheInk) {
  const Field f(41, 41, 0.25, 0.25, [](double x, double y) { return (x - 5) * (x - 5) + (y - 5) * (y - 5); });
  const auto calls = f.trace(9.0, -5, 0.1, 0.3);
  ASSERT_GT(calls.size(), 10u);
  EXPECT_EQ(calls[0].code, 3);
  EXPECT_EQ(calls[1].code, 3);  // the first stretch is a gap
  double ink = 0.0, total = 0.0;
  for (std::size_t i = 1; i < calls.size(); ++i) {
    const double step = std::hypot(calls[i].x - calls[i - 1].x, calls[i].y - calls[i - 1].y);
    if (step > 0.3) continue;  // the jump to the start of another line of the circle
    total += step;
    if (calls[i].code == 2) ink += step;
  }
  EXPECT_NEAR(total, 2 * M_PI * 3.0, 0.1);
  EXPECT_NEAR(ink / total, 0.5, 0.1);
}

}  // namespace
