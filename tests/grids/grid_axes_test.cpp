// Steps and axes of the fill loops by map kind, the loops' progress lines, plane extrema and the
// block listing of a plane.
#include <gtest/gtest.h>

#include <sstream>

#include "grid_fixture.hpp"
#include "grids/grid_axes.hpp"
#include "grids/grid_listing.hpp"
#include "model/cellmodule.hpp"
#include "shell/gridmodule.hpp"
#include "shell/planmodule.hpp"

namespace {

using grid_testing::GridSession;
using grid_testing::Vec3;

// The tests put their inputs into this program-wide state and read the results back from it, so
// each test must set the fields its call depends on.
auto& gm = gridmodule::state;

// Counts occurrences, not lines: two hits on one line count as two. The search resumes one
// character after the last hit, so overlapping hits count as well ("aa" in "aaa" gives 2).
int count_lines(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
  return n;
}

// The expected x start is -2.0, the low limit in row 1 of grid_lim, not the -3.0 in row 0. The y
// start of -2.0 fits both the low limit of row 1 and the negated high limit of row 0, so these
// numbers cannot tell the two apart.
TEST(Matricedimopt, PlaneMapsStartAtXminAndYmin) {
  GridSession s;
  {
    calcul_option::state.map_kind = "PL";
    gm.grid_lim = {{{-3.0, 2.0}, {-2.0, 3.0}, {0.5, 0.5}}};
    gm.grid_interval = 0.05;
    double x0 = 0, y0 = 0;
    grids::matricedimopt(x0, y0);
    EXPECT_EQ(x0, -2.0);
    EXPECT_EQ(y0, -2.0);
    // The third step comes from the interval even though both elevation limits are 0.5.
    EXPECT_EQ(gm.grid_step[2], 0.05);
    // Columns of grid_axes are the grid axes, so these two checks pin the x and y components of
    // the second one.
    EXPECT_EQ(atoplan::state.grid_axes[1][1], 1.0);
    EXPECT_EQ(atoplan::state.grid_axes[0][1], 0.0);
  }
}

class MatricedimoptCrystalKinds : public ::testing::TestWithParam<const char*> {};

// The one point of a PT map is given along the cell axes, like the X-PLOR box around it.
INSTANTIATE_TEST_SUITE_P(Kinds, MatricedimoptCrystalKinds, ::testing::Values("XP", "PT"));

// All three angles differ from 90 degrees, so a transposed or orthogonal axis matrix would fail
// here. Unlike a PL map, the starts are the low limits of rows 0 and 1, and the steps come from
// duxyz.
TEST_P(MatricedimoptCrystalKinds, UseTheNormalisedCellAxes) {
  GridSession s;
  grid_testing::make_model({{"C1", {0, 0, 0}}}, {7.3, 8.9, 11.2}, {71.0, 104.5, 97.3});
  calcul_option::state.map_kind = GetParam();
  xpmodule::state.duxyz = {0.1, 0.2, 0.3};
  gm.grid_lim = {{{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}}};
  double x0 = 0, y0 = 0;
  grids::matricedimopt(x0, y0);
  EXPECT_EQ(x0, 1.0);
  EXPECT_EQ(y0, 3.0);
  EXPECT_EQ(gm.grid_step[1], 0.2);
  // Grid coordinates (a f1, b f2, c f3) map to the model's Cartesian point of the fractional f.
  const auto& mol = params::mol;
  const Vec3 f{0.3, -0.2, 0.7};
  // Lengths along unit-length axes: the fractions become (2.19, -1.78, 7.84), which the axis
  // matrix must carry to the same Cartesian point as frac_to_orth.
  const Vec3 g{mol.cell[0] * f[0], mol.cell[1] * f[1], mol.cell[2] * f[2]};
  const Vec3 expected = molecule_module::frac_to_orth(mol, f);
  const auto& axes = atoplan::state.grid_axes;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(axes[i][0] * g[0] + axes[i][1] * g[1] + axes[i][2] * g[2], expected[i], 1e-12);
}

TEST(Loopnnz, PrintsFirstPlanesTensAndLast) {
  GridSession s;
  gm.nz = 25;
  gm.grid_step = {0.1, 0.1, 0.1};
  gm.grid_lim[2] = {-1.0, 1.4};
  // Plane k lies at -1.0 + (k - 1) * 0.1, so plane 25 is at 1.4. Of the five lines expected,
  // planes 1, 20 and 25 are looked up by their text.
  for (int k = 1; k <= 25; ++k) grids::loopnnz(k);
  const std::string& out = s.console.output;
  EXPECT_EQ(count_lines(out, " computing plane"), 5);
  EXPECT_NE(out.find(" computing plane      1/    25     Z =    -1.0000"), std::string::npos) << out;
  EXPECT_NE(out.find(" computing plane     25/    25     Z =     1.4000"), std::string::npos);
  EXPECT_NE(out.find("     20/"), std::string::npos);
  // The padding before the 3 matters: without it, "3/" would also match planes 13 and 23.
  EXPECT_EQ(out.find("      3/"), std::string::npos);

  // The console text accumulates, so it is emptied before the exact comparison. With a single
  // plane the line carries no Z value.
  s.console.output.clear();
  gm.nz = 1;
  grids::loopnnz(1);
  EXPECT_EQ(s.console.output, " computing plane      1/     1\n");
}

// Each counter is four characters wide, so 20 of them fill 80 columns, and 45 counters give lines
// of 20, 20 and 5.
TEST(LoopShell, TwentyCountersALine) {
  GridSession s;
  for (int i = 1; i <= 45; ++i) grids::loop_shell(i, 45);
  std::istringstream lines(s.console.output);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].size(), 80u);
  EXPECT_EQ(got[2], "  41  42  43  44  45");
}

TEST(Findmaxmin, FirstOccurrencesAndPlanePositions) {
  GridSession s;
  calcul_option::state.map_kind = "PL";
  gm.grid_lim = {{{-3.0, 2.0}, {-2.0, 3.0}, {0.0, 0.0}}};
  // 3 x 2 plane, i fastest; the maximum 5 occurs at (3,1) and (2,2): (3,1) comes first.
  const std::vector<double> values{1.0, -4.0, 5.0, 0.0, 5.0, -4.0};
  // The minimum -4 also occurs twice, at (2,1) and (3,2), and (2,1) is the one kept. With x
  // starting at -2.0, i = 2 gives -1.5 and i = 3 gives -1.0. Both extrema have j = 1, so the y
  // step of 0.25 does not enter the positions.
  grids::findmaxmin(3, 2, values, 1, 0.5, 0.25);
  EXPECT_EQ(gm.grid_max, 5.0);
  EXPECT_EQ(gm.grid_min, -4.0);
  EXPECT_DOUBLE_EQ(gm.max_position[0], -2.0 + 2 * 0.5);
  EXPECT_DOUBLE_EQ(gm.max_position[1], -2.0);
  EXPECT_DOUBLE_EQ(gm.min_position[0], -1.5);
  const std::string report = s.report();
  EXPECT_NE(report.find("MIN at     2/   3         1/   2     MAX at     3/   3         1/   2"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("MIN at   -1.50000  -2.00000   MAX at   -1.00000  -2.00000 Angstrom"),
            std::string::npos);
  EXPECT_NE(report.find("Plane #  1    -0.4000E+01   TO  0.5000E+01 VALUE RANGE in e/A^n "),
            std::string::npos);
}

// With equal values everywhere, no later point may replace the first, so both extrema stay at
// (1,1).
TEST(Findmaxmin, ConstantPlaneReportsTheFirstPoint) {
  GridSession s;
  calcul_option::state.map_kind = "XP";
  const std::vector<double> values(12, 2.5);
  grids::findmaxmin(4, 3, values, 1, 0.1, 0.1);
  EXPECT_NE(s.report().find("MIN at     1/   4         1/   3     MAX at     1/   4         1/   3"),
            std::string::npos);
}

// Overwrites the whole plane, so single values must be set after this call.
void fill_plane(int nx, int ny, double value) {
  gm.nx = nx;
  gm.ny = ny;
  gm.nz = 1;
  gm.GRIDVALUE.assign(static_cast<std::size_t>(nx * ny), value);
  gm.grid_lim = {{{-1.0, 1.0}, {-0.5, 2.0}, {0.0, 0.0}}};
  gm.grid_interval = 0.1;
}

// The number of blocks is ny / 26 rounded up: 27 columns need a second block, and 52 still fit in
// two. The heading searched for appears once in each block.
TEST(Blockprint, BlocksOfTwentySixColumns) {
  for (const auto& [ny, blocks] : std::vector<std::pair<int, int>>{{26, 1}, {27, 2}, {52, 2}}) {
    GridSession s;
    fill_plane(2, ny, -1.0);
    double scale = 2.0;
    grids::blockprint("TOT", 1, scale);
    // The scale is both input and output: it goes in as the value to be printed as 999 and comes
    // back as the factor 999 / 2.
    EXPECT_EQ(scale, 999.0 / 2.0);
    const std::string check = s.check();
    EXPECT_EQ(count_lines(check, "UUVVWW(2) DOWN"), blocks) << ny;
    // -1 scaled by 999/2 truncates to -499.
    EXPECT_NE(check.find(" -499"), std::string::npos);
  }
}

TEST(Blockprint, ClampsAndHidesPositiveValuesUnlessMultipolar) {
  GridSession s;
  fill_plane(1, 4, 0.0);
  gridmodule::gridvalue(1, 1, 1) = 5.0;
  gridmodule::gridvalue(1, 2, 1) = -5.0;
  gridmodule::gridvalue(1, 3, 1) = 0.5;
  double scale = 1.0;
  grids::blockprint("NEU", 1, scale);
  // The first call has replaced scale by 999, so it is set back to 1.0 within the argument.
  // Otherwise the factor would be 999 / 999 = 1 and 0.5 would not print as 499.
  grids::blockprint("MUL", 1, scale = 1.0);
  const std::string check = s.check();
  // With the factor 999, 5.0 and -5.0 exceed the printable range and are held at 999 and -999. NEU
  // prints the positive values as 0, while MUL shows 999 and 499.
  EXPECT_NE(check.find("  -99    " + std::string("    0 -999    0    0")), std::string::npos) << check;
  EXPECT_NE(check.find("  999 -999  499    0"), std::string::npos) << check;
  // Headings: coordinates along grid axis 2 in hundredths of Angstrom.
  EXPECT_NE(check.find("DPUV IN A X 100          -49 -39 -29 -19"), std::string::npos) << check;
}

// A zero scale cannot be divided into 999, so it is left at 0 and the values of -3 print as 0.
TEST(Blockprint, ZeroScalePrintsZeros) {
  GridSession s;
  fill_plane(1, 2, -3.0);
  double scale = 0.0;
  grids::blockprint("TOT", 1, scale);
  EXPECT_EQ(scale, 0.0);
  EXPECT_NE(s.check().find("  -99        0    0"), std::string::npos) << s.check();
}

}  // namespace
