// Gradient lines of plane maps: the bicubic interpolation, the colours of atom labels, and the lines
// drawn on small maps (a constant map, and a radial map with one atom at its centre).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "plots/gradient_lines.hpp"
#include "shell/gridmodule.hpp"  // for the plotted plane
#include "support/session.hpp"   // for a clean state and the scripted console

namespace {

using testing_support::Session;
using topology::Block4;

TEST(GradientLines, BicubicInterpolationIsExactOnNodesAndCubics) {
  auto poly = [](double x, double y) {
    return 1.0 + 2 * x - y * y + 0.5 * x * x * x * y - 0.25 * y * y * y * x * x;
  };
  Block4 g{};
  for (int k = 1; k <= 4; ++k)
    for (int l = 1; l <= 4; ++l) g[k - 1][l - 1] = poly(k, l);
  for (int k = 1; k <= 4; ++k)
    for (int l = 1; l <= 4; ++l) EXPECT_NEAR(topology::ff4x4int(k, l, g), g[k - 1][l - 1], 1e-12);
  for (const auto& [x, y] : {std::pair{2.3, 2.7}, std::pair{1.5, 3.9}, std::pair{0.5, 4.5}})
    EXPECT_NEAR(topology::ff4x4int(x, y, g), poly(x, y), 1e-9) << x << " " << y;
}

TEST(GradientLines, ColoursByLabel) {
  EXPECT_EQ(topology::gradient_colour("Cl1  "), "green");
  EXPECT_EQ(topology::gradient_colour("F2   "), "green");
  EXPECT_EQ(topology::gradient_colour("Ca1  "), "black");
  EXPECT_EQ(topology::gradient_colour("Br1  "), "viole");
  EXPECT_EQ(topology::gradient_colour("N1   "), "blue ");
  EXPECT_EQ(topology::gradient_colour("cp3  "), "");
  EXPECT_EQ(topology::gradient_colour("DUM1 "), "");
}

struct Drawing {
  std::ostringstream file;
  std::vector<std::tuple<double, double, int>> pen;
  topology::GradientPen gpen() {
    return {&file, [this](double x, double y, int code) { pen.emplace_back(x, y, code); }};
  }
  int count(int code) const {
    int n = 0;
    for (const auto& p : pen) n += std::get<2>(p) == code;
    return n;
  }
};

void plane(int n, double dim, double (*value)(double, double), std::vector<std::string> labels = {}) {
  auto& gm = gridmodule::state;
  gm.nx = gm.ny = n;
  gm.nz = 1;
  gm.grid_step = {dim, dim, 0.0};
  gm.GRIDVALUE.resize(static_cast<std::size_t>(n) * n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      gridmodule::gridvalue(i, j, 1) = value((i - 1.0) / (n - 1), (j - 1.0) / (n - 1));
  gm.natoms_plane = static_cast<int>(labels.size());
  gm.LAB1 = labels;
  gm.ATOMGRID.assign(labels.size(), lib::Vec3{0.5, 0.5, 0.0});
}

// On a constant map every border line ends at its first step and every atom line stays at its start
// (its chords, after steps 5 and 10, have no length) until it stagnates.
TEST(GradientLines, ConstantMapDrawsOnlyMoves) {
  Session s;
  plane(20, 4.0, [](double, double) { return 1.0; }, {"O1   ", "cp1  "});
  s.console.input.push_back("Y");
  Drawing d;
  topology::gradient_lines(d.gpen());
  EXPECT_EQ(d.count(2), 60 * 2);
  std::tuple<double, double, int> last{};
  for (const auto& p : d.pen) {
    if (std::get<2>(p) == 3) last = p;
    if (std::get<2>(p) == 2) {
      EXPECT_NEAR(std::get<0>(p), std::get<0>(last), 1e-6);
      EXPECT_NEAR(std::get<1>(p), std::get<1>(last), 1e-6);
    }
  }
  EXPECT_EQ(d.count(3), 60 + 4 * 18);  // 60 atom lines, 18 starts per border
  const std::string text = d.file.str();
  EXPECT_NE(text.find("%================= atom cp1  "), std::string::npos);
  EXPECT_NE(text.find(" red  "), std::string::npos);
  EXPECT_NE(text.find("%%% end of 4 Borders "), std::string::npos);
}

// On a map peaked at its centre the atom lines run outward and are drawn; "N" skips the borders.
TEST(GradientLines, PeakedMapDrawsAtomLinesOutward) {
  Session s;
  plane(41, 4.0,
        [](double x, double y) { return std::exp(-4.0 * std::hypot((x - 0.5) * 4.0, (y - 0.5) * 4.0)); },
        {"C1   "});
  s.console.input.push_back("N");
  Drawing d;
  topology::gradient_lines(d.gpen());
  EXPECT_EQ(d.count(3), 60);
  EXPECT_GT(d.count(2), 60 * 5);
  // Every drawn point lies farther from the centre (8 cm, 8 cm) than the start radius.
  for (const auto& [x, y, code] : d.pen)
    if (code == 2) {
      EXPECT_GT(std::hypot(x - 8.0, y - 8.0), 0.1575 * 4.0 - 1e-9);
    }
  EXPECT_EQ(d.file.str().find("%%% Border no."), std::string::npos);
}

}  // namespace
