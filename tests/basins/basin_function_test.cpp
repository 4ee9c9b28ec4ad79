// The basin-function fill: minus the radial derivative of a property around a centre atom, the cones
// of nodes beyond a neighbour, grids whose axes differ in size, and the shells' progress counters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "basins/basin_function.hpp"
#include "shell/calcul_option.hpp"  // for the map kind
#include "shell/gridmodule.hpp"     // for the grid filled
#include "shell/planmodule.hpp"     // for the basin centre
#include "support/session.hpp"

namespace {

using basins::BasinFunctionGrid;

lib::Vec3 second_centre{};
double one_slater(const lib::Vec3& r) { return std::exp(-2.0 * lib::norme(r)); }
double two_slaters(const lib::Vec3& r) {
  const lib::Vec3 d{r[0] - second_centre[0], r[1] - second_centre[1], r[2] - second_centre[2]};
  return one_slater(r) + std::exp(-2.0 * lib::norme(d));
}

BasinFunctionGrid grid(int nx, int ny, int nz, double step) {
  BasinFunctionGrid g;
  g.nx = nx;
  g.ny = ny;
  g.nz = nz;
  g.step = {step, step, step};
  g.origin = {-(nx / 2) * step, -(ny / 2) * step, -(nz / 2) * step};
  g.axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  return g;
}

double node_value(const BasinFunctionGrid& g, int i, int j, int k) {
  return g.values[static_cast<std::size_t>(i - 1) +
                  static_cast<std::size_t>(g.nx) * ((j - 1) + static_cast<std::size_t>(g.ny) * (k - 1))];
}

// Around one atom, b = -d/dr exp(-2r) = 2 exp(-2r) at every node but the centre (never evaluated).
TEST(BasinFunction, OneAtomGivesTheRadialDerivative) {
  BasinFunctionGrid g = grid(9, 9, 9, 0.25);
  basins::fill_basin_function(g, &one_slater);
  EXPECT_EQ(g.excluded, 0);
  EXPECT_EQ(node_value(g, 5, 5, 5), 0.0);
  for (auto [i, j, k] : {std::array{1, 1, 1}, std::array{5, 6, 5}, std::array{9, 2, 4}}) {
    const double r = 0.25 * std::sqrt(double((i - 5) * (i - 5) + (j - 5) * (j - 5) + (k - 5) * (k - 5)));
    EXPECT_NEAR(node_value(g, i, j, k), 2.0 * std::exp(-2.0 * r), 2e-4) << i << j << k;
  }
}

// Beyond a neighbouring atom the property rises outward: nodes there are copied from a node where
// b < -0.1 instead of being evaluated.
TEST(BasinFunction, NodesBeyondANeighbourAreExcluded) {
  second_centre = {1.5, 0.0, 0.0};
  BasinFunctionGrid g = grid(21, 21, 21, 0.2);
  basins::fill_basin_function(g, &two_slaters);
  EXPECT_GT(g.excluded, 0);
  EXPECT_LT(node_value(g, 19, 11, 11), -0.1);  // x = 1.6, just past the neighbour
  EXPECT_GT(node_value(g, 8, 11, 11), 0.0);    // x = -0.6, on the far side of the centre atom
}

// Axes of different sizes are filled within their own bounds; grids of one or two nodes have no shell.
TEST(BasinFunction, GridsThatAreNotCubesStayInBounds) {
  for (auto [nx, ny, nz] :
       {std::array{9, 3, 5}, std::array{4, 7, 2}, std::array{1, 1, 1}, std::array{2, 2, 2}}) {
    BasinFunctionGrid g = grid(nx, ny, nz, 0.3);
    basins::fill_basin_function(g, &one_slater);
    ASSERT_EQ(g.values.size(), static_cast<std::size_t>(nx * ny * nz));
    if (nx <= 2 && ny <= 2 && nz <= 2) {
      for (double v : g.values) EXPECT_EQ(v, 0.0);
    } else {
      EXPECT_GT(node_value(g, 1, 1, 1), 0.0) << nx << ny << nz;
    }
  }
}

// BASI's fill shows each shell's counter on the console as the shell begins: when the first node is
// evaluated only the first counter is shown, when the last is, every one.
std::string* console_output = nullptr;
std::string console_at_first, console_at_last;
double slater_watching_the_console(const lib::Vec3& r) {
  if (console_at_first.empty()) console_at_first = *console_output;
  console_at_last = *console_output;
  return one_slater(r);
}

TEST(BasinFunction, EachShellsCounterComesAsTheShellBegins) {
  testing_support::Session s;
  console_output = &s.console.output;
  console_at_first.clear();
  auto& gm = gridmodule::state;
  calcul_option::state.map_kind = "GR";
  gm.nx = gm.ny = gm.nz = 9;  // shells 1 to 4 around the centre node
  gm.grid_interval = 0.25;
  for (auto& axis : gm.grid_lim) axis = {-1.0, 1.0};
  planmodule::state.basin_centre = {0.0, 0.0, 0.0};
  basins::charj2_basin(&slater_watching_the_console, "DEN");
  console_output = nullptr;
  const std::string shells = "computing shells around atom: 1 to 4\n";
  // The line ends at the counter nshell - 1, as loop_shell is called.
  const std::string counters = "   1   2   3\n   4\n";
  ASSERT_NE(s.console.output.find(shells + counters), std::string::npos) << s.console.output;
  EXPECT_TRUE(console_at_first.ends_with(shells + "   1")) << console_at_first;
  EXPECT_TRUE(console_at_last.ends_with(shells + "   1   2   3\n   4")) << console_at_last;
  EXPECT_EQ(gm.GRIDVALUE.size(), 729u);
}

}  // namespace
