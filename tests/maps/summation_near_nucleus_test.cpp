// STAT's summation over volume on a grid with a node next to a nucleus: the node samples the cusp of
// the core density, and the warning names the atom and the distance. The water model has O1 at
// (5, 5, 5) A and H1 at (5.75702, 5.58580, 5) A in its 10 A cubic cell; the cube grids below have
// 21 points 0.1 A apart along each axis from the origin given, so the distances are known by hand.
// Commands from the cube dialogue: kind, symmetry codes, grid around all atoms, margin, unit A,
// origin, far corner (X), the far corner, the margin of the images, the counts, the file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::count;
using testing_support::library_in_ini;
using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

std::string stat_cube(const std::string& origin, const std::string& corner, const std::string& file) {
  return "STAT\nTOT\nCU\n\n\n\nA\n" + origin + "\nX\n" + corner + "\n\n21 21 21\n" + file + "\n";
}

TEST(SummationNearNucleus, NodeWithinTwoHundredthsOfAnAngstromIsNamed) {
  const struct {
    const char* name;
    const char* origin;
    const char* corner;
    const char* named;  // the atoms named, or nothing
  } cases[] = {
      // x nodes at 5.011: O1 0.011 A from its nearest node; H1 (5.757 -> 5.711/5.811, 0.046 A) far.
      {"0.011 A from O1", "4.011 4 4", "6.011 6 6", " O1 55501 (0.0110 A)"},
      // Nodes at 5.05 and 5.55/5.65: O1 0.05 A, H1 sqrt(0.00702^2 + 0.0358^2) = 0.0365 A away.
      {"no node within 0.02 A", "4.05 4.05 4", "6.05 6.05 6", nullptr},
      // Nodes at 5.75 and 5.6: H1 and H2 0.0158 A away (0.00702 along x, 0.0142 along y), O1 0.05 A.
      // A hydrogen's cusp is shallow: its node holds 0.002 e of the box's 9.8, and the summation is
      // not dominated by it.
      {"0.0158 A from both H", "4.05 4 4", "6.05 6 6", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    library_in_ini(s);
    std::filesystem::copy_file(source / "examples/water.par", s.dir / "water.par");
    s.write_file("job.inp", "water.par\n" + stat_cube(c.origin, c.corner, "box.cube") + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    const auto sum = report.find(" summation over volume :");
    ASSERT_NE(sum, std::string::npos) << report;
    const std::string warning = "a node of the grid lies within 0.02 A of the nucleus of:";
    if (c.named == nullptr) {
      EXPECT_EQ(report.find(warning), std::string::npos) << report;
      continue;
    }
    const auto at = report.find(warning + c.named);
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_GT(at, sum);  // after the summation it speaks of
    EXPECT_NE(report.find(" the summation over volume is dominated by that point", at), std::string::npos);
    EXPECT_EQ(count(s.console.output, warning + c.named), 1u) << s.console.output;
    EXPECT_TRUE(std::filesystem::exists(s.dir / "box.cube"));  // the map is written all the same
  }
}

// The sum of the report's line that starts with `label`.
double value_after(const std::string& report, const std::string& label) {
  const auto at = report.find(label);
  return at == std::string::npos ? std::nan("") : std::stod(report.substr(at + label.size()));
}

// On fine nodes every nucleus lies within 0.02 A of one, but its node's term is a small share of the
// sum, and where the node falls does not move the sum: no warning. Nodes 0.01 A apart around O1, one
// on the nucleus or the nucleus between eight of them (0.0087 A off), sum alike within 0.5 % (the
// node holds 0.14 % of the sum); on nodes 0.1 A apart the node on the nucleus adds about 2 of the
// water's electrons and is named.
TEST(SummationNearNucleus, AFineNodeOnANucleusIsJudgedByItsWeightInTheSum) {
  const struct {
    const char* name;
    const char* origin;
    const char* corner;
    bool named;
  } cases[] = {
      {"0.01 A, a node on O1", "4.9 4.9 4.9", "5.1 5.1 5.1", false},
      {"0.01 A, O1 between the nodes", "4.905 4.905 4.905", "5.105 5.105 5.105", false},
      {"0.1 A, a node on O1", "4 4 4", "6 6 6", true},
      {"0.1 A, O1 between the nodes", "4.05 4.05 4.05", "6.05 6.05 6.05", false},
  };
  double sums[4]{};
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const auto& c = cases[n];
    SCOPED_TRACE(c.name);
    Session s;
    library_in_ini(s);
    std::filesystem::copy_file(source / "examples/water.par", s.dir / "water.par");
    s.write_file("job.inp", "water.par\n" + stat_cube(c.origin, c.corner, "box.cube") + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    sums[n] = value_after(report, " summation over volume :");
    const bool warned =
        report.find("a node of the grid lies within 0.02 A of the nucleus of: O1") != std::string::npos;
    EXPECT_EQ(warned, c.named) << report;
    EXPECT_EQ(report.find("dominated by that point") != std::string::npos, c.named) << report;
  }
  EXPECT_NEAR(sums[0], sums[1], 5e-3 * sums[1]);
  EXPECT_GT(sums[2] - sums[3], 1.5);  // the cusp's node
}

// STAT of the urea-like crystal on a cube whose nodes, 0.1 A apart from (-1, 1.7825, 0.52698) A, meet
// C1 and pass each N atom at 0.0169 A (the images of the site mm2 kept).
void run_urea_box(Session& s) {
  library_in_ini(s);
  std::filesystem::copy_file(std::filesystem::path(QUBREX_TEST_DATA) / "symmetry/urea.par",
                             s.dir / "urea.par");
  s.write_file("job.inp",
               "urea.par\nSTAT\nTOT\nCU\n55501 56502 55507 45508\n\n\nA\n-1 1.7825 0.52698\nX\n"
               "1 3.7825 2.52698\n\n21 21 21\nbox.cube\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
}

// A nucleus on a special position is the place of the images of its site's operations: the warning
// counts and names it once. In the urea-like crystal, with the four operations of the site mm2 kept,
// C1 lies at (0, 2.7825, 1.52698) A (4 images) and the two N atoms on mirrors at (+-0.81193,
// 3.59443 or 1.97057, 0.82719) A (2 images each); the cube's nodes 0.1 A apart from (-1, 1.7825,
// 0.52698) meet C1 at node (10, 10, 10) and pass each N at (0.01193, 0.01193, 0.00021) A,
// 0.0169 A: three nuclei, not eight.
TEST(SummationNearNucleus, ANucleusOnASpecialPositionIsNamedOnce) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(run_urea_box(s));
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::string warning =
      "a node of the grid lies within 0.02 A of the nucleus of: C1 55501 (0.0000 A) N1 55501 (0.0169 A) N1 "
      "56502 "
      "(0.0169 A)";
  const auto at = report.find(warning);
  ASSERT_NE(at, std::string::npos) << report;
  const std::string line = report.substr(at, report.find('\n', at) - at);
  EXPECT_EQ(line, warning + "       3");
}

// The count that ends the warning's first line stands where other warnings put a code: the line after
// the warning says what it counts, on the console and in the report.
TEST(SummationNearNucleus, TheCountThatEndsTheWarningIsSaid) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(run_urea_box(s));
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::string said = " the number that ends the warning's first line counts the nuclei it names: 3\n";
  EXPECT_NE(report.find(" integrate the density with INTE (Z5 or ZC)\n" + said), std::string::npos) << report;
  EXPECT_NE(s.console.output.find(" integrate the density with INTE (Z5 or ZC)\n  " + said),
            std::string::npos)
      << s.console.output;
}

}  // namespace
