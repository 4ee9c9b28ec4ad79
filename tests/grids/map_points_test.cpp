// Points that place a map on the molecule: the plane dialogue with ORTEP codes, the gradient-line
// square around the molecule and the atoms of a 3D box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "grid_fixture.hpp"
#include "grids/map_frame.hpp"
#include "grids/map_points.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "shell/planmodule.hpp"
#include "shell/writers.hpp"        // for flush
#include "support/open_stream.hpp"  // for open_stream

namespace {

using grid_testing::GridSession;
using grid_testing::Mat3;
using grid_testing::Vec3;

const auto& pm = planmodule::state;

// P21/c-like operations: x,y,z and -x,1/2+y,1/2-z.
void two_operation_model() {
  grid_testing::make_model({{"C1", {0.1, 0.2, 0.3}}, {"O1", {0.3, 0.1, 0.25}}, {"N1", {0.15, 0.4, 0.2}}},
                           {7.3, 8.9, 11.2}, {71.0, 104.5, 97.3}, {"X,Y,Z", "-X,1/2+Y,1/2-Z"});
}

void expect_vec(const Vec3& a, const Vec3& b) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-12) << k;
}

TEST(Atomorig2d, AtomsCoordinatesAndOrtepCodes) {
  GridSession s;
  two_operation_model();
  // origin C1 moved one cell along a; axis 1 point by coordinates with operation 2 inverted (52 =
  // 50 + 2); axis 2 atom N1 with a C-centring tag.
  s.commands({"bxy", "C1", "65501", "0.5 0.25 0.125", "55552", "N1 1", "55501+C"});
  grids::atomorig2d();
  EXPECT_EQ(calcul_option::state.plane_type, "bXY");
  expect_vec(pm.ORIG, {1.1, 0.2, 0.3});
  // -(R2 (-p)) ... : R2 (-p) + t2 with R2 = diag(-1, 1, -1), t2 = (0, 1/2, 1/2).
  expect_vec(pm.DIRPT[0], {0.5, 0.25, 0.625});
  expect_vec(pm.DIRPT[1], {0.65, 0.9, 0.2});
  const std::string check = s.check();
  EXPECT_NE(check.find("done atomorig2d"), std::string::npos);
  EXPECT_NE(check.find("atom orig     1.100    0.200    0.300"), std::string::npos) << check;
}

TEST(Atomorig2d, PerpendicularTypesAreAnnounced) {
  for (const char* type : {"YZ", "XY"}) {
    GridSession s;
    two_operation_model();
    s.commands({type, "1", "", "2", "", "3", ""});
    grids::atomorig2d();
    const bool announced = s.report().find("plane is perpendicular to plane XY") != std::string::npos;
    EXPECT_EQ(announced, std::string(type) == "YZ");
  }
}

TEST(Atomorig2d, OrtepOperationOutsideTheModelIsRefused) {
  {
    GridSession s;
    two_operation_model();
    s.commands({"XY", "C1", "55503", "O1", "", "N1", ""});
    EXPECT_THROW(grids::atomorig2d(), shell::RunEnd);
    EXPECT_NE(s.report().find("symmetry operation 3 does not exist"), std::string::npos);
  }
  {
    // Piped answers are stored work: the run ends there too, the later answers unread.
    GridSession s;
    two_operation_model();
    s.console.input = {"XY", "C1", "55503", "O1", "", "N1", ""};
    EXPECT_THROW(grids::atomorig2d(), shell::RunEnd);
    EXPECT_EQ(s.console.input.size(), 4u);
  }
  {
    GridSession s;
    two_operation_model();
    s.typed({"XY", "C1", "55553", "55502", "O1", "", "N1", ""});
    grids::atomorig2d();
    // Operation 2 of the second answer: (-x, 1/2 + y, 1/2 - z).
    expect_vec(pm.ORIG, {-0.1, 0.7, 0.2});
    EXPECT_NE(s.console.output.find("does not exist"), std::string::npos);
  }
}

TEST(Atomorig2d, UnknownAtomIsAskedAgain) {
  GridSession s;
  two_operation_model();
  s.commands({"XY", "XX9", "C1", "", "O1", "", "N1", ""});
  grids::atomorig2d();
  expect_vec(pm.ORIG, {0.1, 0.2, 0.3});
  EXPECT_NE(s.report().find(" ----Atom not found! ----"), std::string::npos);
}

TEST(Atomorig2d, PlaneThroughThreeAtomsContainsThem) {
  GridSession s;
  two_operation_model();
  s.commands({"XY", "C1", "", "O1", "", "N1", ""});
  grids::atomorig2d();
  grids::planvec();
  for (const auto& atom : params::mol.atom) EXPECT_NEAR(grids::frac_to_map(atom.xyz)[2], 0.0, 1e-12);
  EXPECT_NEAR(grids::frac_to_map(params::mol.atom[1].xyz)[1], 0.0, 1e-12);
}

TEST(Atomorig2d, InteractiveDialogueShowsHelpAndChosenAtoms) {
  GridSession s;
  two_operation_model();
  s.typed({"zx", "1", "", "0.5 0.5 0.5", "", "N1", ""});
  grids::atomorig2d();
  EXPECT_EQ(calcul_option::state.plane_type, "ZX ");
  expect_vec(pm.DIRPT[0], {0.5, 0.5, 0.5});
  const std::string& out = s.console.output;
  expect_vec(pm.ORIG, {0.1, 0.2, 0.3});
  for (const char* line : {" Now give the 3 points or atoms defining the XY plane : ",
                           "  ATOM  NRES    : specifies atom_name & residue_number",
                           " plane is perpendicular to plane XY containing the 3 following atoms",
                           "-----> Atom origin  = C1", "-----> Atom axis #2 = N1"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  // A point given by coordinates is written to the report.
  EXPECT_NE(s.report().find("  0.50000  0.50000  0.50000"), std::string::npos);
}

TEST(LatticeTran, CentringLetters) {
  Vec3 v{};
  grids::lattice_tran("+A", v);
  expect_vec(v, {0, 0.5, 0.5});
  grids::lattice_tran("+I", v);
  expect_vec(v, {0.5, 0.5, 0.5});
  grids::lattice_tran("  ", v);
  expect_vec(v, {0, 0, 0});
}

// The gradient-line square: its orientation must not depend on where the molecule sits, including a
// centre with c3 = 0 and c1 + c2 = 1, where direction points fixed in the cell would be collinear with it.
TEST(Atomoriggr, SquareOrientationDoesNotDependOnTheMoleculePosition) {
  Mat3 reference{};
  bool first = true;
  for (const Vec3 shift : {Vec3{0, 0, 0}, Vec3{0.23, -0.41, 0.37}}) {
    GridSession s;
    grid_testing::make_model({{"C1", {0.3 + shift[0], 0.7 + shift[1], -0.1 + shift[2]}},
                              {"O1", {0.5 + shift[0], 0.5 + shift[1], 0.1 + shift[2]}}},
                             {7.3, 8.9, 11.2}, {71.0, 104.5, 97.3});
    double size = 0.0;
    grids::atomoriggr(size);
    EXPECT_NEAR(pm.ORIG[0] + pm.ORIG[1], 1.0 + shift[0] + shift[1], 1e-12);
    EXPECT_NEAR(size, 0.2 * 11.2, 1e-12);
    EXPECT_EQ(calcul_option::state.plane_type, "XY ");
    grids::planvec();
    if (first) reference = pm.VECPLROT;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(pm.VECPLROT[i][j], reference[i][j], 1e-13);
    first = false;
    // The square lies in the plane through the centre parallel to a and b.
    expect_vec(grids::frac_to_map(pm.ORIG), {0, 0, 0});
    EXPECT_NEAR(grids::frac_to_map({pm.ORIG[0] + 0.3, pm.ORIG[1] - 0.2, pm.ORIG[2]})[2], 0.0, 1e-12);
  }
}

TEST(Atomoriggr, NoSelectedAtomGivesZero) {
  GridSession s;
  grid_testing::make_model({{"C1", {0.3, 0.7, 0.0}}});
  params::mol.maskatom[0] = 0;
  double size = 1.0;
  grids::atomoriggr(size);
  EXPECT_EQ(size, 0.0);
  expect_vec(pm.ORIG, {0, 0, 0});
}

TEST(Atomorigxp, ExtentsOverTheUsedOperations) {
  const Mat3 id = grid_testing::unit_matrix();
  const Mat3 r2{Vec3{-1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, -1}};
  for (const char* mode : {"AUTO", "SELE"}) {
    GridSession s;
    two_operation_model();
    calcul_option::state.map_kind = "XP";
    grid_testing::keep_operations({{r2, Vec3{0, 0.5, 0.5}}, {id, Vec3{1, 0, 0}}}, mode);
    s.commands({""});
    Vec3 xmax{}, xmin{};
    const auto& k = symmmodule::state;
    grids::atomorigxp(xmax, xmin, k.nkeep, k.kwdsym, k.rot_keep, k.trans_keep);
    if (std::string(mode) == "AUTO") {
      // Only the first kept operation.
      expect_vec(xmin, {-0.3, 0.6, 0.2});
      expect_vec(xmax, {-0.1, 0.9, 0.3});
    } else {
      // The second operation applies to the untransformed atoms, not to the first images.
      expect_vec(xmin, {-0.3, 0.1, 0.2});
      expect_vec(xmax, {1.3, 0.9, 0.3});
    }
    EXPECT_NE(s.check().find(" Grid around all atoms ? [Y]/ N :"), std::string::npos);
    expect_vec(pm.ORIG, {0, 0, 0});
    expect_vec(pm.DIRPT[0], {1, 0, 0});
  }
}

TEST(Atomorigxp, PartialSelectionAndCubeQuestion) {
  GridSession s;
  two_operation_model();
  params::mol.maskatom[2] = 0;
  calcul_option::state.map_kind = "CU";
  grid_testing::keep_operations({{grid_testing::unit_matrix(), Vec3{0, 0, 0}}});
  s.commands({"Y", "A"});
  Vec3 xmax{}, xmin{};
  const auto& k = symmmodule::state;
  grids::atomorigxp(xmax, xmin, k.nkeep, k.kwdsym, k.rot_keep, k.trans_keep);
  const std::string check = s.check();
  EXPECT_NE(check.find("same atoms selection as for property calculation"), std::string::npos);
  EXPECT_NE(check.find("appear in the CUbe file"), std::string::npos);
  // "A": every atom is listed in the file and defines the box.
  EXPECT_EQ(params::mol.maskatom[2], 1);
  expect_vec(xmax, {0.3, 0.4, 0.3});
}

TEST(Atomorigxp, PointMapAsksNothingAndBasinAsksTheAtom) {
  {
    GridSession s;
    two_operation_model();
    calcul_option::state.map_kind = "PT";
    grid_testing::keep_operations({{grid_testing::unit_matrix(), Vec3{0, 0, 0}}});
    Vec3 xmax{}, xmin{};
    const auto& k = symmmodule::state;
    grids::atomorigxp(xmax, xmin, k.nkeep, k.kwdsym, k.rot_keep, k.trans_keep);
    EXPECT_EQ(s.check().find("Grid around"), std::string::npos);
    expect_vec(xmin, {0.1, 0.1, 0.2});
  }
  {
    GridSession s;
    two_operation_model();
    calcul_option::state.map_kind = "XP";
    calcul_option::state.calc_class = "B";
    grid_testing::keep_operations({{grid_testing::unit_matrix(), Vec3{0, 0, 0}}});
    s.commands({"O1"});
    Vec3 xmax{}, xmin{};
    const auto& k = symmmodule::state;
    grids::atomorigxp(xmax, xmin, k.nkeep, k.kwdsym, k.rot_keep, k.trans_keep);
    EXPECT_EQ(pm.basin_atom, 2);
  }
}

// A position names no atom, and after BASI the box needs one. At a terminal the person is asked again
// and the journal keeps only the atom that places the grid; answers piped in keep their line (the
// journal holds it, so that its replay meets the same warning) and the selected atoms place the box.
TEST(Atomorigxp, APositionForTheCentreAtomIsAskedAgainAtATerminalAndWarnedOfWhenPiped) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "piped");
    GridSession s;
    two_operation_model();
    calcul_option::state.map_kind = "PT";
    calcul_option::state.calc_class = "B";
    grid_testing::keep_operations({{grid_testing::unit_matrix(), Vec3{0, 0, 0}}});
    auto& fs = filemodule::state;
    fs.journal_name = (s.dir / "qubrex.inp").string();
    testing_support::open_stream(fs.journal, fs.journal_name, std::ios::out);
    s.console.terminal = terminal;
    s.console.input = {"0.7 0.7 0.7"};
    if (terminal) s.console.input.push_back("N1");
    Vec3 xmax{}, xmin{};
    const auto& k = symmmodule::state;
    grids::atomorigxp(xmax, xmin, k.nkeep, k.kwdsym, k.rot_keep, k.trans_keep);
    EXPECT_TRUE(s.console.input.empty());
    EXPECT_NE(s.console.output.find(" ----Atom not found! ----"), std::string::npos);
    filemodule::flush(filemodule::Stream::journal);
    const std::string journal = GridSession::read_file(s.dir / "qubrex.inp");
    const std::string warning =
        " ### warning: the answer \"0.7 0.7 0.7\" to \"enter an Atom name:\" is a position, which names no "
        "atom: the grid is placed around the selected atoms, as after a command other than BASI";
    if (terminal) {
      EXPECT_EQ(pm.basin_atom, 3);
      expect_vec(xmin, {0.15, 0.4, 0.2});
      expect_vec(xmax, {0.15, 0.4, 0.2});
      EXPECT_NE(s.console.output.find(" the answer \"0.7 0.7 0.7\" is refused: a position names no atom"),
                std::string::npos)
          << s.console.output;
      EXPECT_EQ(s.report().find("### warning"), std::string::npos);
      EXPECT_EQ(journal, "N1\n");
    } else {
      EXPECT_EQ(pm.basin_atom, -1);
      expect_vec(xmin, {0.1, 0.1, 0.2});
      expect_vec(xmax, {0.3, 0.4, 0.3});
      expect_vec(pm.basin_centre, {0.2, 0.25, 0.25});
      EXPECT_NE(s.report().find(warning), std::string::npos) << s.report();
      EXPECT_NE(s.console.output.find(warning), std::string::npos);
      EXPECT_EQ(journal, "0.7 0.7 0.7\n");
    }
  }
}

// With no atom selected no atom gives the box a corner: it is placed around every atom of the model,
// and a line says so.
TEST(Atomorigxp, NoSelectedAtomPlacesTheBoxAroundEveryAtom) {
  GridSession s;
  two_operation_model();
  std::fill(params::mol.maskatom.begin(), params::mol.maskatom.end(), 0);
  calcul_option::state.map_kind = "PT";
  grid_testing::keep_operations({{grid_testing::unit_matrix(), Vec3{0, 0, 0}}});
  Vec3 xmax{}, xmin{};
  const auto& k = symmmodule::state;
  grids::atomorigxp(xmax, xmin, k.nkeep, k.kwdsym, k.rot_keep, k.trans_keep);
  expect_vec(xmin, {0.1, 0.1, 0.2});
  expect_vec(xmax, {0.3, 0.4, 0.3});
  EXPECT_NE(
      s.report().find(" ### warning: no atom is selected to place the grid: it is placed around all the "
                      "atoms of the model"),
      std::string::npos)
      << s.report();
}

}  // namespace
