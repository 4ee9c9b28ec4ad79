// Critical points of the crystal (symmetry answer XTAL) on the shipped P2(1) crystal of three
// nitrogen atoms: the searches start from the molecule of the parameters file, as with the explicit
// code 55501, and a position search asks its position, so the commands file stays in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::count;
using testing_support::lines_with;
using testing_support::Session;
using Vec3 = std::array<double, 3>;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

// The nuclei of the model's own molecule (operation 1, no lattice translation), worked by hand: the
// cell is a cube of 4 A, so the Cartesian position is 4 times the fractional one.
const Vec3 kN1{0.4, 0.8, 1.2}, kN2{1.4, 0.2, 2.4}, kN3{0.8, 2.0, 0.4};

double distance(const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// Distance of p from the segment a-b.
double off_segment(const Vec3& p, const Vec3& a, const Vec3& b) {
  double t = 0, ab2 = 0;
  for (int k = 0; k < 3; ++k) {
    t += (p[k] - a[k]) * (b[k] - a[k]);
    ab2 += (b[k] - a[k]) * (b[k] - a[k]);
  }
  t = std::clamp(t / ab2, 0.0, 1.0);
  return distance(p, {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
}

// One CRIT search of the crystal model with the symmetry answer and the type's own answers (those
// between the cp.dat name and the energy-density file name, then those after it): its exit status,
// cp.dat and report.
struct CritRun {
  int status = -1;
  std::string cp, report;
};

CritRun crit(const std::string& symmetry, const std::string& type_answers,
             const std::string& after_gcp = "") {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("crystal.par", Session::read_file(source / "examples/crystal.par"));
  // The command after the search shows that the search read exactly its own answers.
  s.write_file("job.inp", "crystal.par\nCRIT\nSTAT\nTOT\n" + symmetry + "\ncp.dat\n" + type_answers +
                              "Gcp_Vcp.dat\n" + after_gcp + "CRIT\nSTAT\nTOT\n55501\nlast.dat\n0\nSTOP\n");
  CritRun run;
  run.status = s.run({(s.dir / "job.inp").string()});
  run.cp = Session::read_file(s.dir / "cp.dat");
  run.report = Session::read_file(s.dir / "job.out");
  EXPECT_TRUE(std::filesystem::exists(s.dir / "last.dat")) << symmetry << " " << type_answers;
  return run;
}

// The Cartesian positions (Angstrom) of the points of a cp.dat, in their order.
std::vector<Vec3> listed_points(const CritRun& run) {
  std::vector<Vec3> points;
  std::istringstream in(run.cp);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("cp", 0) != 0 || line.find("DEN=") != std::string::npos ||
        line.find("Eigen") != std::string::npos)
      continue;
    std::istringstream fields(line.substr(line.find(' ')));
    Vec3 frac{}, orth{};
    fields >> frac[0] >> frac[1] >> frac[2] >> orth[0] >> orth[1] >> orth[2];
    points.push_back(orth);
  }
  return points;
}

// Bond points: the crystal search and the search of the molecule alone (code 55501) find the same
// two bonds of the model's own molecule, on the segments between its nuclei, and name its code.
TEST(CritCrystal, BondPointsLieInTheMoleculeOfTheParametersFile) {
  std::vector<std::vector<Vec3>> found;
  for (const char* symmetry : {"55501", "XTAL"}) {
    const CritRun run = crit(symmetry, "B\n\n\n\n");
    ASSERT_EQ(run.status, 0) << symmetry;
    const auto points = listed_points(run);
    ASSERT_EQ(points.size(), 2u) << symmetry;
    EXPECT_EQ(count(run.cp, "(3,-1)  Intramolecular  BOND"), 2u) << symmetry;
    const std::string n1n2 = lines_with(run.cp, "1 N1       1 N2 ");
    EXPECT_NE(n1n2.find("sym55501"), std::string::npos) << symmetry << "\n" << n1n2;
    EXPECT_NE(lines_with(run.cp, "1 N1       1 N3 ").find("sym55501"), std::string::npos) << symmetry;
    // N1-N2 is 1.6733 A, N1-N3 1.4967 A: the points lie on those segments, near their middles.
    EXPECT_LT(off_segment(points[0], kN1, kN2), 0.01) << symmetry;
    EXPECT_NEAR(distance(points[0], kN1) + distance(points[0], kN2), distance(kN1, kN2), 1e-3);
    EXPECT_NEAR(distance(points[0], kN1), 0.837, 0.01);
    EXPECT_LT(off_segment(points[1], kN1, kN3), 0.01) << symmetry;
    EXPECT_NEAR(distance(points[1], kN1), 0.743, 0.01);
    // No symmetry line: both ends are atoms of the reference molecule.
    EXPECT_EQ(count(run.report, "Sym2"), 0u) << symmetry;
    found.push_back(points);
  }
  // The neighbours of the crystal move the points by less than 0.001 A.
  for (std::size_t k = 0; k < 2; ++k) EXPECT_LT(distance(found[0][k], found[1][k]), 1e-3);
}

// A search from a position asks the position with XTAL as with the code 55501, and from the middle
// of N1-N2 (fractional 0.225 0.125 0.45) both find the N1-N2 bond point.
TEST(CritCrystal, PositionSearchAsksItsPosition) {
  std::vector<Vec3> found;
  for (const char* symmetry : {"55501", "XTAL"}) {
    const CritRun run = crit(symmetry, "P\n3\n", "0.225 0.125 0.45\n");
    ASSERT_EQ(run.status, 0) << symmetry;
    EXPECT_NE(run.report.find("search CP around position"), std::string::npos) << symmetry;
    const auto points = listed_points(run);
    ASSERT_EQ(points.size(), 1u) << symmetry;
    EXPECT_LT(off_segment(points[0], kN1, kN2), 0.01) << symmetry;
    found.push_back(points[0]);
  }
  EXPECT_LT(distance(found[0], found[1]), 1e-3);
}

}  // namespace
