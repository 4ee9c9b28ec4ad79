// STAT's summation over volume on a grid with a node next to a nucleus: the node samples the cusp of
// the core density, and the warning names the atom and the distance. The water model has O1 at
// (5, 5, 5) A and H1 at (5.75702, 5.58580, 5) A in its 10 A cubic cell; the cube grids below have
// 21 points 0.1 A apart along each axis from the origin given, so the distances are known by hand.
// Commands from the cube dialogue: kind, symmetry codes, grid around all atoms, margin, unit A,
// origin, far corner (X), the far corner, the margin of the images, the counts, the file.
#include <gtest/gtest.h>

#include <filesystem>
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
      {"0.0158 A from both H", "4.05 4 4", "6.05 6 6", " H1 55501 (0.0158 A) H2 55501 (0.0158 A)"},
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
