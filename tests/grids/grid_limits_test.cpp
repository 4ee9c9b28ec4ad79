// The grid-limit dialogues: point counts and steps from their formulas, cell grids that tile the cell,
// boxes that hold the atoms with their margin, and refused answers.
#include <gtest/gtest.h>

#include <cmath>

#include "grid_fixture.hpp"
#include "grids/grid_limits.hpp"
#include "grids/map_frame.hpp"
#include "model/cellmodule.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "shell/gridmodule.hpp"
#include "shell/planmodule.hpp"
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream

namespace {

using grid_testing::GridSession;
using grid_testing::Vec3;

// Read-only views of the shared state: the tests check results through them and go to the modules
// directly when they must set something.
const auto& gm = gridmodule::state;
const auto& xp = xpmodule::state;

void plane_kind() { calcul_option::state.map_kind = "PL"; }

// Five blank answers take the defaults for the X range, Y range, one or several planes, elevation
// and interval. Each side is 5.0 long, so 5.0 / 0.05 + 1 gives 101 points.
TEST(Limitgrid2d, DefaultsGiveTheDocumentedPlane) {
  GridSession s;
  plane_kind();
  s.commands({"", "", "", "", ""});
  grids::limitgrid2d();
  EXPECT_EQ(gm.nx, 101);
  EXPECT_EQ(gm.ny, 101);
  EXPECT_EQ(gm.nz, 1);
  // Row 0 of grid_lim holds -3 to 2 and row 1 holds -2 to 3, although both questions offer -2 to
  // 3. Code that reads grid_lim for a plane must not take row 0 for the X range as typed.
  EXPECT_EQ(gm.grid_lim[0][0], -3.0);
  EXPECT_EQ(gm.grid_lim[0][1], 2.0);
  EXPECT_EQ(gm.grid_lim[1][0], -2.0);
  EXPECT_EQ(gm.grid_lim[1][1], 3.0);
  EXPECT_EQ(gm.grid_lim[2][0], 0.0);
  EXPECT_EQ(gm.grid_lim[2][1], 0.0);
  // The contributing box extends 3.0 beyond the grid limits on each side: -3 - 3 = -6, 3 + 3 = 6
  // and 0 - 3 = -3.
  EXPECT_EQ(gm.contrib_box[0][0], -6.0);
  EXPECT_EQ(gm.contrib_box[1][1], 6.0);
  EXPECT_EQ(gm.contrib_box[2][0], -3.0);
  EXPECT_EQ(gm.GRIDVALUE.size(), 101u * 101u);
  EXPECT_EQ(gm.several_planes, '1');
  const std::string report = s.report();
  EXPECT_NE(report.find("NB of GRID POINTS :       101      101        1"), std::string::npos) << report;
  // The Y question shows the X range as its default, trailing zeros blanked.
  EXPECT_NE(s.check().find("  Ymin  Ymax (A) [ -2. 3. ]      : "), std::string::npos);
}

// One dialogue, with its answers in the order of the questions, and the counts it must produce.
struct PlaneCase {
  std::vector<std::string> answers;
  int nx, ny, nz;
};

class PlaneCounts : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(PlaneCounts, FollowTheCountFormulas) {
  GridSession s;
  plane_kind();
  const PlaneCase& c = GetParam();
  std::string text;
  for (const auto& a : c.answers) text += a + "\n";
  // Switches to commands-file mode by hand, with one answer on each line of the file.
  run_mode::state.inpexist = 1;
  testing_support::open_stream(filemodule::state.cmdfile, s.write_file("a.inp", text), std::ios::in);
  grids::limitgrid2d();
  EXPECT_EQ(gm.nx, c.nx);
  EXPECT_EQ(gm.ny, c.ny);
  EXPECT_EQ(gm.nz, c.nz);
  EXPECT_EQ(gm.GRIDVALUE.size(), static_cast<std::size_t>(c.nx * c.ny * c.nz));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaneCounts,
                         ::testing::Values(
                             // Reversed answers are sorted.
                             PlaneCase{{"3 -2", "3 -2", "1", "0", "0.05"}, 101, 101, 1},
                             // Several planes spaced by the interval.
                             PlaneCase{{"-1 1", "-1 1", "S", "1 -1", "0.5"}, 5, 5, 5},
                             // 2.026 / 0.05 = 40.52: X rounds with 1.5, Y with the single-precision 1.45.
                             PlaneCase{{"-1 1.026", "-1 1.026", "1", "0", "0.05"}, 42, 41, 1},
                             // Equal limits give one point.
                             PlaneCase{{"1 1", "-1 1", "1", "0", "0.1"}, 1, 21, 1}));

// With S the fourth answer is a range of elevations instead of a single one, and the interval also
// spaces the planes: 2.0 / 0.5 + 1 = 5.
TEST(Limitgrid2d, SeveralPlanesLieAtTheirElevations) {
  GridSession s;
  plane_kind();
  s.commands({"", "", "S", "-1 1", "0.5"});
  grids::limitgrid2d();
  EXPECT_EQ(gm.several_planes, 'S');
  EXPECT_EQ(gm.grid_lim[2][0], -1.0);
  EXPECT_EQ(gm.grid_lim[2][1], 1.0);
  EXPECT_EQ(gm.nz, 5);
}

TEST(Limitgrid2d, ZeroIntervalIsRefused) {
  {
    // From a commands file the refused interval falls back to the default 0.05, and the message
    // goes to the report.
    GridSession s;
    plane_kind();
    s.commands({"", "", "", "", "0"});
    grids::limitgrid2d();
    EXPECT_EQ(gm.grid_interval, 0.05);
    EXPECT_EQ(gm.nx, 101);
    EXPECT_NE(s.report().find("The grid interval must be larger than 0"), std::string::npos);
  }
  {
    // At a terminal the question is asked again, so a sixth answer is supplied: 5.0 / 0.25 + 1 =
    // 21 points. The message goes to the console.
    GridSession s;
    plane_kind();
    s.typed({"", "", "", "", "0", "0.25"});
    grids::limitgrid2d();
    EXPECT_EQ(gm.grid_interval, 0.25);
    EXPECT_EQ(gm.nx, 21);
    EXPECT_NE(s.console.output.find("The grid interval must be larger than 0"), std::string::npos);
  }
}

TEST(Limitgrid2d, SecondMapReplacesTheValues) {
  GridSession s;
  plane_kind();
  // Ten answers for two dialogues: the second call goes on reading where the first one stopped.
  s.commands({"", "", "", "", "", "-1 1", "-1 1", "", "", "0.5"});
  grids::limitgrid2d();
  // Leaves a mark in the first map. The second call must clear the values as well as resize them,
  // or old numbers could show up in the 5 x 5 plane.
  gridmodule::gridvalue(3, 4, 1) = 7.0;
  grids::limitgrid2d();
  EXPECT_EQ(gm.nx, 5);
  EXPECT_EQ(gm.GRIDVALUE.size(), 25u);
  for (double v : gm.GRIDVALUE) EXPECT_EQ(v, 0.0);
}

// Refused before anything is allocated, naming the points, the memory they need and the answer.
TEST(Limitgrid2d, GridBeyondMemoryIsRefusedNamingTheInterval) {
  GridSession s;
  plane_kind();
  // The blank Y answer takes over the X range, so both sides have 2000 / 1e-9 + 1 points, far
  // beyond a 32-bit count. The product is about 2e34 points, and at 8 bytes each that makes the
  // 1.60E+26 GB of the message.
  s.commands({"-1000 1000", "", "S", "", "1e-9"});
  EXPECT_THROW(grids::limitgrid2d(), shell::RunEnd);
  const std::string report = s.report();
  EXPECT_NE(report.find("the grid of 2000000000001 x 2000000000001 x 5000000001 points needs 1.60E+26 GB"),
            std::string::npos)
      << report;
  // The answer is quoted as "1e-09", not with the characters that were typed.
  EXPECT_NE(report.find("the answer \"1e-09\""), std::string::npos) << report;
  EXPECT_NE(report.find("Grid interval  (A)  [ 0.05 ]"), std::string::npos) << report;
}

void cube_session(GridSession& s, const std::string& mode, const std::string& kind) {
  grid_testing::make_model({{"C1", {0.2, 0.3, 0.4}}, {"O1", {0.4, 0.35, 0.5}}}, {10.0, 8.0, 12.0},
                           {90.0, 95.0, 90.0});
  grid_testing::keep_operations({{grid_testing::unit_matrix(), Vec3{0, 0, 0}}}, mode);
  calcul_option::state.map_kind = kind;
  (void)s;
}

// The step is the edge over the count, 10 / 20 = 0.5, so the last point lies at 9.5. The far face
// is left out because it repeats the face at 0.
TEST(Limitgridcube, CellTessaloidGridAsksOnlyMarginAndCounts) {
  GridSession s;
  cube_session(s, "CELL", "IN");
  s.commands({"", "20 16 24"});
  grids::limitgridcube({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
  EXPECT_EQ(gm.nx, 20);
  EXPECT_EQ(gm.ny, 16);
  EXPECT_EQ(gm.nz, 24);
  EXPECT_EQ(gm.grid_lim[0][0], 0.0);
  EXPECT_NEAR(gm.grid_lim[0][1], 10.0 * 19 / 20, 1e-12);
  EXPECT_NEAR(xp.duxyz[0], 0.5, 1e-12);
  EXPECT_NEAR(xp.duxyz[1], 0.5, 1e-12);
  EXPECT_NEAR(xp.duxyz[2], 0.5, 1e-12);
  // The step parallelepipeds of the n points tile the unit cell exactly.
  const auto& mol = params::mol;
  const double cell_volume = cellmodule::get_cell_volume(mol.cell, mol.angles);
  const lib::Mat3 orth = cellmodule::orthogmat();
  // Determinant of the axis matrix, the volume spanned by its three axes. Multiplied by the steps
  // and the number of points, it must give back the cell volume.
  const double det = orth[0][0] * (orth[1][1] * orth[2][2] - orth[1][2] * orth[2][1]) -
                     orth[0][1] * (orth[1][0] * orth[2][2] - orth[1][2] * orth[2][0]) +
                     orth[0][2] * (orth[1][0] * orth[2][1] - orth[1][1] * orth[2][0]);
  EXPECT_NEAR(gm.nx * gm.ny * gm.nz * xp.duxyz[0] * xp.duxyz[1] * xp.duxyz[2] * det, cell_volume, 1e-9);
}

TEST(Limitgridcube, CellCubeKeepsOrDropsTheFarFace) {
  // C keeps the far face: 101 points span 100 steps of 0.1 and end at 10.0. D drops it: the edge
  // is divided by 101 and the last point lies one step short, at about 9.90.
  for (const char* answer : {"C", "D"}) {
    GridSession s;
    cube_session(s, "CELL", "CU");
    s.commands({answer, "", ""});
    grids::limitgridcube({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
    // Default counts trunc(edge / 0.1) + 1.
    EXPECT_EQ(gm.nx, 101);
    EXPECT_EQ(gm.ny, 81);
    EXPECT_EQ(gm.nz, 121);
    if (answer[0] == 'C') {
      EXPECT_NEAR(gm.grid_lim[0][1], 10.0, 1e-12);
      EXPECT_NEAR(xp.duxyz[0], 0.1, 1e-12);
    } else {
      EXPECT_NEAR(gm.grid_lim[0][1], 10.0 * 100 / 101, 1e-12);
      EXPECT_NEAR(xp.duxyz[0], 10.0 / 101, 1e-12);
    }
  }
}

TEST(Limitgridcube, BohrAnswersAreConverted) {
  GridSession s;
  cube_session(s, "AUTO", "CU");
  // margin, unit, origin, X/I, far corner, contributing margin, counts
  s.commands({"2", "B", "0 0 0", "X", "10 10 10", "", "11 11 11"});
  // The far corner at 10 bohr becomes 5.2917706 Angstrom, and 11 points make 10 steps of
  // 0.52917706.
  grids::limitgridcube({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gm.grid_lim[i][0], 0.0);
    EXPECT_NEAR(gm.grid_lim[i][1], 5.2917706, 1e-12);
    EXPECT_NEAR(xp.duxyz[i], 0.52917706, 1e-12);
  }
  EXPECT_EQ(gm.nx, 11);
}

// The corners passed in are fractional, while the limits are lengths along the axes. On the first
// axis the box runs from 10 * 0.2 - 2.5 = -0.5 to 10 * 0.4 + 2.5 = 6.5.
TEST(Limitgridcube, DefaultBoxHoldsTheAtomsWithTheMargin) {
  GridSession s;
  cube_session(s, "AUTO", "CU");
  const Vec3 lo{0.2, 0.3, 0.4}, hi{0.4, 0.35, 0.5};
  s.commands({"2.5", "", "", "", "", "", ""});
  grids::limitgridcube(lo, hi);
  const Vec3 edge = params::mol.cell;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(gm.grid_lim[i][0], edge[i] * lo[i] - 2.5, 1e-12);
    EXPECT_NEAR(gm.grid_lim[i][1], edge[i] * hi[i] + 2.5, 1e-12);
    // Every atom (in normalised-axis lengths) lies at least the margin inside the box.
    for (const auto& atom : params::mol.atom) {
      // The outermost atoms sit exactly at the margin, so the comparison leaves room for rounding.
      EXPECT_GE(edge[i] * atom.xyz[i] - gm.grid_lim[i][0], 2.5 - 1e-12);
      EXPECT_GE(gm.grid_lim[i][1] - edge[i] * atom.xyz[i], 2.5 - 1e-12);
    }
  }
  // The origin is also kept in bohr; the factor is the inverse of 0.52917706.
  EXPECT_NEAR(xp.origin_bohr[0], gm.grid_lim[0][0] * 1.8897266635103194, 1e-12);
}

TEST(Limitgridcube, TinyIntervalsAreRaised) {
  GridSession s;
  cube_session(s, "AUTO", "CU");
  s.commands({"1", "A", "0 0 0", "I", "0 0 0", "3 3 3", ""});
  grids::limitgridcube({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
  EXPECT_NEAR(xp.duxyz[0], 0.001, 1e-15);
  EXPECT_NEAR(gm.grid_lim[0][1], 0.002, 1e-15);
}

// With the far face dropped, the number of intervals along the edge equals the number of points,
// 101, and the indices run from 0 to 100.
TEST(Limitgridxp, CellGridDividesTheCellEdges) {
  GridSession s;
  cube_session(s, "CELL", "XP");
  s.commands({"D", ""});
  grids::limitgridxp({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
  EXPECT_EQ(gm.nx, 101);
  EXPECT_EQ(xp.intervals[0], 101);
  EXPECT_DOUBLE_EQ(xp.duxyz[0], 10.0 / 101);
  EXPECT_EQ(xp.lower_index[0], 0);
  EXPECT_EQ(xp.upper_index[0], 100);
  EXPECT_DOUBLE_EQ(gm.grid_lim[0][1], 100 * (10.0 / 101));
}

// The box is typed as three low limits followed by three high ones. A length of 3.0 with 31 points
// gives a step of 0.1. The low limit 1.23 is 12.3 steps, so it moves to index 12, or 1.2, and the
// top moves with it to 4.2. Both ends belong to the grid, so the count is the difference of the
// indices plus 1.
TEST(Limitgridxp, BoxIsMovedOntoMultiplesOfTheStep) {
  GridSession s;
  cube_session(s, "AUTO", "XP");
  // margin, dimension mode, box, counts
  s.commands({"3", "A", "1.23 1.0 2.0 4.23 3.0 5.0", "31 21 31"});
  grids::limitgridxp({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
  EXPECT_EQ(gm.nx, 31);
  EXPECT_DOUBLE_EQ(xp.duxyz[0], 0.1);
  EXPECT_EQ(xp.lower_index[0], 12);
  EXPECT_NEAR(gm.grid_lim[0][0], 1.2, 1e-12);
  EXPECT_NEAR(gm.grid_lim[0][1], 4.2, 1e-12);
  EXPECT_EQ(xp.upper_index[0] - xp.lower_index[0] + 1, gm.nx);
}

TEST(Limitgridxp, IntegerLimits) {
  GridSession s;
  cube_session(s, "AUTO", "XP");
  // Here the limits come as a low and high pair for each axis, unlike the box in Angstrom. 51
  // points along the edge make 50 intervals of 0.2, so indices -3 to 7 give 11 points from -0.6 to
  // 1.4.
  s.commands({"3", "I", "51 41 61", "-3 7 0 4 2 12"});
  grids::limitgridxp({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
  EXPECT_EQ(xp.intervals[0], 50);
  EXPECT_DOUBLE_EQ(xp.duxyz[0], 0.2);
  EXPECT_EQ(gm.nx, 11);
  EXPECT_EQ(gm.ny, 5);
  EXPECT_EQ(gm.nz, 11);
  EXPECT_NEAR(gm.grid_lim[0][0], -0.6, 1e-12);
  EXPECT_NEAR(gm.grid_lim[0][1], 1.4, 1e-12);
}

// Reversed index limits are refused with a message, whereas reversed plane ranges are sorted. The
// grid must still end up with at least one point.
TEST(Limitgridxp, ReversedIntegerLimitsAreRefused) {
  GridSession s;
  cube_session(s, "AUTO", "XP");
  s.commands({"3", "I", "51 41 61", "7 -3 0 4 2 12"});
  grids::limitgridxp({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
  EXPECT_GE(gm.nx, 1);
  EXPECT_NE(s.report().find("must not be below its lower limit"), std::string::npos);
}

TEST(Limitgridxp, PointMapHasOnePointAndAsksNoCount) {
  GridSession s;
  cube_session(s, "AUTO", "PT");
  // F marks the coordinates as fractional: 0.5 * 10 = 5.0, 0.25 * 8 = 2.0 and 0.1 * 12 = 1.2. Low
  // and high limits coincide, which leaves a single value to store.
  s.commands({"F", "0.5 0.25 0.1"});
  grids::limitgridxp({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
  EXPECT_EQ(gm.nx, 1);
  EXPECT_EQ(gm.ny, 1);
  EXPECT_EQ(gm.nz, 1);
  EXPECT_NEAR(gm.point[0], 5.0, 1e-12);
  EXPECT_NEAR(gm.point[1], 2.0, 1e-12);
  EXPECT_NEAR(gm.grid_lim[2][0], 1.2, 1e-12);
  EXPECT_EQ(gm.grid_lim[2][0], gm.grid_lim[2][1]);
  EXPECT_EQ(gm.GRIDVALUE.size(), 1u);
}

// A point at NaN coordinates once gave a map value of 0 without a word: the answer is refused as
// no number, and the report says so with its line.
TEST(Limitgridxp, PointMapAtANonFinitePointIsRefused) {
  // The bad number is in the first coordinate in one case and in the second in the other, so both
  // coordinates are checked below.
  for (const char* answer : {"nan 0.25 0.1", "0.5 inf 0.1"}) {
    GridSession s;
    cube_session(s, "AUTO", "PT");
    s.commands({"F", answer});
    grids::limitgridxp({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
    EXPECT_TRUE(std::isfinite(gridmodule::state.point[0]) && std::isfinite(gridmodule::state.point[1]));
    EXPECT_NE(
        s.report().find(std::string("\"") + answer + "\" (question above); a value is not a finite number"),
        std::string::npos)
        << answer << s.report();
  }
}

// No answers are supplied: the box takes a fixed margin of 4.0 around the atoms, 10 * 0.2 - 4.0 =
// -2.0, and no map values are allocated.
TEST(Limitgridxp, CriticalPointRunsAskNothing) {
  GridSession s;
  cube_session(s, "AUTO", "XP");
  calcul_option::state.calc_class = "C";
  grids::limitgridxp({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
  EXPECT_NEAR(gm.grid_lim[0][0], 10 * 0.2 - 4.0, 1e-12);
  EXPECT_TRUE(s.console.output.empty());
  EXPECT_TRUE(gm.GRIDVALUE.empty());
}

TEST(Limitgridxp, IntegrationStepByType) {
  for (const char* type : {"Z5", "O1"}) {
    GridSession s;
    cube_session(s, "AUTO", "XP");
    calcul_option::state.calc_class = "I";
    calcul_option::state.integration_type = type;
    s.commands({"", "A", "", ""});
    grids::limitgridxp({0.2, 0.3, 0.4}, {0.4, 0.35, 0.5});
    // The default step is 0.2 for Z5 and 0.05 for O1, giving about 41 or 161 points over a length
    // of 8.0. The tolerance of one point allows for limits moved onto multiples of the step.
    EXPECT_NEAR(gm.nx, std::string(type) == "Z5" ? std::lround(8.0 / 0.2) + 1 : std::lround(8.0 / 0.05) + 1,
                1);
    // Integration runs set up the grid geometry without allocating a map.
    EXPECT_TRUE(gm.GRIDVALUE.empty());
  }
}

TEST(LimitgridxpBasin, DefaultsGiveSeventyOneSnappedPoints) {
  GridSession s;
  cube_session(s, "AUTO", "XP");
  // The box is built around this fractional centre and not from the corner arguments, which are
  // passed empty, so it must be set before the call.
  planmodule::state.basin_centre = params::mol.atom[0].xyz;  // C1
  s.commands({"", ""});
  grids::limitgridxp_basin({}, {});
  // The defaults reach 3.5 to each side of the centre with a step of 0.1: 7.0 / 0.1 + 1 = 71. The
  // step is fitted to a whole number of intervals in each edge, 100 along the first and 80 along
  // the second.
  EXPECT_EQ(gm.nx, 71);
  EXPECT_EQ(gm.nz, 71);
  EXPECT_EQ(xp.intervals[0], 100);
  EXPECT_EQ(xp.intervals[1], 80);
  EXPECT_DOUBLE_EQ(xp.duxyz[0], 10.0 / 100);
  EXPECT_DOUBLE_EQ(xp.duxyz[1], 8.0 / 80);
  EXPECT_EQ(xp.lower_index[0], -15);  // 2.0 - 3.5 = -1.5 A
  EXPECT_EQ(gm.GRIDVALUE.size(), 71u * 71u * 71u);
}

TEST(LimitxpBx, DefaultMarginByRunAndFourierAsksNothing) {
  GridSession s;
  cube_session(s, "AUTO", "XP");
  planmodule::state.ORIG = {0, 0, 0};
  planmodule::state.DIRPT = {Vec3{1, 0, 0}, Vec3{0, 1, 0}};
  calcul_option::state.plane_type = "XY ";
  // Must follow the origin, directions and plane type set above, since the plane vectors used
  // below are derived from them.
  grids::planvec();
  // The images of the six edge vectors include zero components along the other axes.
  gridmodule::state.grid_lim = {{{-1.0, 3.0}, {-2.0, 4.0}, {-1.0, 1.0}}};
  s.commands({""});
  grids::limitxp_bx();
  EXPECT_NE(s.check().find(":[2.0]"), std::string::npos);
  // Density map in mode AUTO: default 2.0 (the density rule comes after the symmetry rule).
  const Vec3 edge = params::mol.cell;
  const auto& vecpl = planmodule::state.VECPL;
  // Starts at 0 because the zero components of the edge images count too, so the lowest x cannot
  // be above 0.
  double lowest_x = 0.0;
  for (double v : {-1.0 / edge[0] * vecpl[0][0], -1.0 / edge[2] * vecpl[0][2], 1.0 / edge[2] * vecpl[0][2]})
    lowest_x = std::min(lowest_x, v);
  // The margin is divided by the cell edge before it widens the box: at the high end of the second
  // axis, 2.0 / 8 adds 0.25.
  EXPECT_NEAR(gm.contrib_box[0][0], lowest_x - 2.0 / edge[0], 1e-12);
  EXPECT_NEAR(gm.contrib_box[1][1], 4.0 + 2.0 / edge[1], 1e-12);

  calcul_option::state.property_code = "F   ";
  // The single answer was used by the first call. For property F the margin is 6.0 without a
  // question, so the same bound becomes 4.0 + 6.0 / 8 = 4.75.
  grids::limitxp_bx();
  EXPECT_NEAR(gm.contrib_box[1][1], 4.0 + 6.0 / edge[1], 1e-12);
}

}  // namespace
