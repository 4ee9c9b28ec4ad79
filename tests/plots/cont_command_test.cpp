// The CONT dialogue: defaults, and the levels each scheme stores.
#include <gtest/gtest.h>

#include "plots/cont_command.hpp"
#include "shell/calcul_option.hpp"
#include "shell/contourmodule.hpp"
#include "shell/gridmodule.hpp"
#include "support/session.hpp"

namespace {

using testing_support::Session;

TEST(ContCommand, EmptyAnswersGiveManualLevelsAroundZero) {
  Session s;
  s.console.input = {"", "", "", "", ""};
  plots::sel_cont();
  const auto& c = contourmodule::state;
  EXPECT_EQ(c.line_mode, 'I');
  EXPECT_EQ(c.cont_mode, 'M');
  EXPECT_DOUBLE_EQ(c.cont_incr, 0.05);
  EXPECT_DOUBLE_EQ(c.level_min, -0.5);
  EXPECT_DOUBLE_EQ(c.level_max, 0.5);
  EXPECT_NE(s.console.output.find(" Contour Minimum Level ?   [  -0.50]"), std::string::npos);
  EXPECT_NE(s.console.output.find(" Contour Maximum Level ?   [  0.50]"), std::string::npos);
}

TEST(ContCommand, SchemesStoreTheirLevels) {
  Session s;
  auto& c = contourmodule::state;
  // Logarithmic, default minimum: seven levels a decade from 0.001 to 70.
  s.console.input = {"i", "l", ""};
  plots::sel_cont();
  EXPECT_EQ(c.nlevel, (std::array<int, 3>{35, 35, 1}));
  EXPECT_DOUBLE_EQ(c.level[0][0], 0.001);
  EXPECT_DOUBLE_EQ(c.level[0][1], 0.00141);
  EXPECT_DOUBLE_EQ(c.level[0][34], 70.0);
  EXPECT_DOUBLE_EQ(c.level[1][34], -70.0);
  // Square root: 0.01 k^2 up to 25.
  s.console.input = {"I", "R"};
  plots::sel_cont();
  EXPECT_DOUBLE_EQ(c.level[0][48], 24.01);
  EXPECT_DOUBLE_EQ(c.level[0][49], 25.0);
  EXPECT_DOUBLE_EQ(c.level[0][50], 0.0);
  // Laplacian: the 2, 4, 8 table, the Laplacian line styles and property.
  s.console.input = {"I", "P"};
  plots::sel_cont();
  EXPECT_DOUBLE_EQ(c.level[0][20], 800000.0);
  EXPECT_EQ(c.IMPR, (std::array<int, 3>{-5, -1, -5}));
  EXPECT_EQ(calcul_option::state.property_code, "L   ");
  // Automatic on a grid of rms 0.7: increment 0.1, levels 0.1 .. 2.1.
  auto& g = gridmodule::state;
  g.nx = 2;
  g.ny = 2;
  g.nz = 1;
  g.GRIDVALUE = {0.7, -0.7, 0.7, -0.7};
  s.console.input = {"I", "A"};
  plots::sel_cont();
  EXPECT_NEAR(c.cont_incr, 0.1, 1e-15);
  EXPECT_NEAR(c.level[0][20], 2.1, 1e-14);
  EXPECT_NEAR(c.level[1][0], -0.1, 1e-15);
  EXPECT_EQ(c.nlevel, (std::array<int, 3>{21, 21, 1}));
}

}  // namespace
