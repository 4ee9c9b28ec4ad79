// Whole grid preparations answered from a commands file: the plane, cube, X-PLOR and gradient-line
// square dialogues, their limits and their lines in qubrex.out and qubrex.check.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "grid_fixture.hpp"
#include "grids/map_frame.hpp"
#include "grids/prepargrid.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "shell/gridmodule.hpp"
#include "shell/planmodule.hpp"

namespace {

using grid_testing::GridSession;
using grid_testing::Vec3;

const auto& gm = gridmodule::state;
const auto& xp = xpmodule::state;

// Three atoms in a plane parallel to ab, in a 10 A cubic cell, identity symmetry kept.
void three_atoms(const std::string& kind) {
  grid_testing::make_model({{"C1", {0.1, 0.1, 0.1}}, {"O1", {0.2, 0.1, 0.1}}, {"N1", {0.1, 0.2, 0.1}}});
  grid_testing::keep_operations({{grid_testing::unit_matrix(), Vec3{0, 0, 0}}}, "AUTO");
  calcul_option::state.map_kind = kind;
}

void expect_in_order(const std::string& text, const std::vector<std::string>& pieces) {
  std::size_t from = 0;
  for (const auto& piece : pieces) {
    const std::size_t at = text.find(piece, from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: [" << piece << "]\n" << text;
    from = at + piece.size();
  }
}

TEST(Prepargrid, PlaneThroughThreeAtoms) {
  GridSession s;
  three_atoms("PL");
  s.commands({"XY", "C1", "", "O1", "", "N1", "", "-1 2", "", "", "", "0.1"});
  grids::prepargrid();
  EXPECT_EQ(gm.nx, 31);
  EXPECT_EQ(gm.ny, 31);
  EXPECT_EQ(gm.nz, 1);
  EXPECT_EQ(gm.grid_lim[0][0], -2.0);
  EXPECT_EQ(gm.grid_lim[0][1], 1.0);
  for (const auto& atom : params::mol.atom) EXPECT_NEAR(grids::frac_to_map(atom.xyz)[2], 0.0, 1e-12);
  EXPECT_NEAR(planmodule::state.VECPL[0][0], 10.0, 1e-12);
  EXPECT_EQ(atoplan::state.VSMAT.size(), 1u);

  expect_in_order(s.report(), {" projection plane  will be defined by 3 atoms", "-----> Atom origin  = C1",
                               "-----> Atom axis #1 = O1", "-----> Atom axis #2 = N1",
                               "Section limits around the selected origin : ",
                               "NB of GRID POINTS :        31       31        1"});
  expect_in_order(s.check(),
                  {"start prepargrid   1AUTO", "start atomorig2d: select 3 atoms to define plane",
                   "atom orig     0.100    0.100    0.100", "done atomorig2d", " start limitgrid2d ",
                   "limitgrid2d done", " INTERCHANGE VECTORS ACCORDING TO XIPM: XY ", "done PLANVEC",
                   "starting transformatrix", "end transformatrix", "  done prepargrid "});
  EXPECT_NE(s.console.output.find(" Computing  PL  Grid ... "), std::string::npos);
}

TEST(Prepargrid, CubeAroundTheMolecule) {
  GridSession s;
  three_atoms("CU");
  s.commands({"", "2", "", "", "", "", "", ""});
  grids::prepargrid();
  EXPECT_EQ(gm.nx, 51);
  EXPECT_EQ(gm.ny, 51);
  EXPECT_EQ(gm.nz, 41);
  EXPECT_EQ(gm.grid_lim[0][0], -1.0);
  EXPECT_NEAR(gm.grid_lim[2][1], 3.0, 1e-12);
  EXPECT_NEAR(xp.duxyz[0], 0.1, 1e-12);
  expect_in_order(
      s.report(),
      {" XPlor axes system along a, b, c, normalized ",
       " center of molecule at :     1.50    1.50    1.00 (A)",
       " Default grid dimension = 2.0 Angstrom margin around molecule ",
       " Min XYZ :  -1.000  -1.000  -1.000 (Angstrom)     -1.890  -1.890  -1.890 (Bohr)",
       " Max XYZ :   4.000   4.000   3.000 (Angstrom)", "NB of GRID POINTS :       51      51      41"});
  expect_in_order(s.check(), {"start atomorigxp", "done atomorigxp", "  start limitgridcube ",
                              " GRID SIZE : Margin around selected Atoms ? [3.0] : ",
                              "(only declared symmetries are contributing)", "NX NY NZ :   51   51   41",
                              " limitgridcube done", "done PLANVEC", "  done prepargrid "});
}

TEST(Prepargrid, XplorBoxOnCellMultiples) {
  GridSession s;
  three_atoms("XP");
  s.commands({"", "", "", "", "", ""});
  grids::prepargrid();
  EXPECT_EQ(gm.nx, 71);
  EXPECT_EQ(gm.nz, 61);
  EXPECT_EQ(xp.intervals[0], 100);
  EXPECT_EQ(xp.lower_index[0], -20);
  EXPECT_EQ(xp.upper_index[0], 50);
  EXPECT_NEAR(gm.grid_lim[0][0], -2.0, 1e-12);
  EXPECT_NEAR(gm.grid_lim[0][1], 5.0, 1e-12);
  // Contributing box: the grid box in the map frame widened by the margin over the cell edge.
  EXPECT_NEAR(gm.contrib_box[0][0], -2.2, 1e-12);
  EXPECT_NEAR(gm.contrib_box[0][1], 5.2, 1e-12);
  expect_in_order(
      s.report(),
      {"  min grid XYZ :    -2.000   -2.000   -2.000 (A)", "  max grid XYZ :     5.000    5.000    4.000 (A)",
       "  Current margin =  3.0 Angstrom margin around atoms ", " number of grid points :   71   71   61",
       " corresponding grid step :  0.10000  0.10000  0.10000", "NB of GRID POINTS :    71   71   61"});
  expect_in_order(s.check(), {" start limitgridxp ", " GRID SIZE: Margin around selected atoms ? [3.0] : ",
                              " number of intervals per unit cell abc 100 100 100",
                              "  Number of GRID POINTS :    71   71   61", "done PLANVEC", "start limitxp_bx",
                              ":[2.0]", "done limitxp_bx", "  done prepargrid "});
}

TEST(Prepargrid, GradientSquareAroundAMoleculeOnTheCellDiagonal) {
  GridSession s;
  // Centre (0.4, 0.6, 0): c3 = 0 and c1 + c2 = 1.
  grid_testing::make_model({{"C1", {0.3, 0.7, -0.05}}, {"O1", {0.5, 0.5, 0.05}}});
  grid_testing::keep_operations({{grid_testing::unit_matrix(), Vec3{0, 0, 0}}}, "AUTO");
  calcul_option::state.map_kind = "GR";
  s.commands({""});
  grids::prepargrid();
  const double side = 2.0 + 8.0;
  EXPECT_NEAR(gm.grid_interval, side / 64.0, 1e-12);
  EXPECT_NEAR(gm.grid_lim[0][0], -side / 2, 1e-12);
  EXPECT_NEAR(gm.grid_lim[1][1], side / 2, 1e-12);
  EXPECT_NEAR(gm.grid_lim[2][0], -side / 2, 1e-12);
  EXPECT_NE(s.check().find("  Grid cube dimension (Angstrom) ?  [ 10.00 ] : "), std::string::npos);
  EXPECT_NEAR(planmodule::state.VECPLROT[0][0], 1.0, 1e-12);
  EXPECT_NEAR(planmodule::state.VECPLROT[2][2], 1.0, 1e-12);
}

// A side of 0 passes the question's minimum: from a commands file it is the square, of no extent,
// with a warning.
TEST(Prepargrid, GradientSquareOfSideZeroIsTakenWithAWarning) {
  GridSession s;
  three_atoms("GR");
  s.commands({"0"});
  grids::prepargrid();
  EXPECT_EQ(gm.grid_interval, 0.0);
  EXPECT_EQ(gm.grid_lim[0][0], 0.0);
  EXPECT_EQ(gm.grid_lim[1][1], 0.0);
  const std::string warning = ": the grid cube dimension is 0: taken as given: a square of no extent";
  EXPECT_NE(s.report().find(" ### warning at line 1"), std::string::npos) << s.report();
  EXPECT_NE(s.report().find(warning), std::string::npos) << s.report();
  EXPECT_NE(s.console.output.find(warning), std::string::npos);
}

// The square keeps the counts of the grid before it (here those of a GRASP grid, whose values are
// released): the fill that follows finds as many values as they give.
TEST(Prepargrid, GradientSquareHoldsValuesForTheCountsItKeeps) {
  GridSession s;
  three_atoms("GR");
  gridmodule::state.nx = gridmodule::state.ny = gridmodule::state.nz = 65;
  gridmodule::state.GRIDVALUE.clear();
  s.commands({""});
  grids::prepargrid();
  EXPECT_EQ(gm.GRIDVALUE.size(), 65u * 65u * 65u);
}

// After BASI (class B) the X-PLOR, point and cube dialogues ask the centre atom first; the grid is
// placed by it: an atom, a dummy atom (its position), or, for a position (which names no atom) read
// from a commands file, the selected atoms, with a warning naming the answer and its line. The
// answers stay in step: each dialogue reads exactly its lines, and every limit is finite. Hand
// values: the atoms of three_atoms span (1, 1, 1) to (2, 2, 1) A, their middle (1.5, 1.5, 1.0) A;
// DX1 lies at (3, 3, 3) A; basin grids of step 0.5 and half-width 1.0 on the 0.5 A cell lattice;
// the point map's margin is 0 at the first; the cube's margin 0.2 A.
TEST(Prepargrid, BasinRunsPlaceTheirGridsOnTheCentreAtom) {
  struct Case {
    const char* kind;
    const char* centre;  // the answer to " enter an Atom name: "
    std::vector<std::string> rest;
    Vec3 low;     // the grid's lower limits (A)
    Vec3 middle;  // planmodule's basin_centre (fractional)
    bool warned;
  };
  const std::vector<std::string> basin{"0.5", "1.0", ""};
  const std::vector<std::string> point{"", "", ""};
  const std::vector<std::string> cube{"", "", "", "", "", "", "2 2 2"};
  const std::vector<Case> cases = {
      {"XP", "O1", basin, {1.0, 0.0, 0.0}, {0.2, 0.1, 0.1}, false},
      {"XP", "DX1", basin, {2.0, 2.0, 2.0}, {0.3, 0.3, 0.3}, false},
      {"XP", "0.7 0.7 0.7", basin, {0.5, 0.5, 0.0}, {0.15, 0.15, 0.1}, true},
      {"PT", "DX1", point, {3.0, 3.0, 3.0}, {0.3, 0.3, 0.3}, false},
      {"PT", "0.7 0.7 0.7", point, {1.0, 1.0, 1.0}, {0.15, 0.15, 0.1}, true},
      {"CU", "N1", cube, {0.8, 1.8, 0.8}, {0.1, 0.2, 0.1}, false},
      {"CU", "0.7 0.7 0.7", cube, {0.8, 0.8, 0.8}, {0.15, 0.15, 0.1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.centre);
    GridSession s;
    three_atoms(c.kind);
    auto& mol = params::mol;
    mol.ndummy = 1;
    mol.dummy.assign(1, atome_module::dummytype{{0.3, 0.3, 0.3}, "DX1  ", 1});
    mol.maskdum.assign(1, 1);
    calcul_option::state.calc_class = "B";
    std::vector<std::string> answers{c.centre};
    answers.insert(answers.end(), c.rest.begin(), c.rest.end());
    s.commands(answers);
    grids::prepargrid();
    EXPECT_EQ(filemodule::state.cmdfile_line, static_cast<long>(answers.size()));
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(gm.grid_lim[i][0], c.low[i], 1e-12) << i;
      EXPECT_TRUE(std::isfinite(gm.grid_lim[i][1])) << i;
      EXPECT_NEAR(planmodule::state.basin_centre[i], c.middle[i], 1e-12) << i;
    }
    const std::string warning =
        " ### warning at line 1 of answers.inp: the answer \"0.7 0.7 0.7\" to \"enter an "
        "Atom name:\" is a position, which names no atom: ";
    EXPECT_EQ(s.report().find(warning) != std::string::npos, c.warned) << s.report();
    EXPECT_EQ(s.console.output.find(warning) != std::string::npos, c.warned);
  }
}

TEST(Prepargrid, UnknownKindDefinesNoGrid) {
  GridSession s;
  three_atoms("ZZ");
  gridmodule::state.nx = 7;
  grids::prepargrid();
  EXPECT_EQ(gm.nx, 7);
  EXPECT_NE(s.console.output.find(" Computing  ZZ  Grid ... "), std::string::npos);
}

}  // namespace
