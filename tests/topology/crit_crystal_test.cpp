// Critical points of the crystal (symmetry answers XTAL and AUTO), on the shipped P2(1) crystal of
// three nitrogen atoms, on a primitive cubic crystal of one atom and on three molecular crystals with
// hydrogen bonds: the searches start from the molecule of the parameters file, as with the explicit
// code 55501, find the points around it, and a position search asks its position, so the commands
// file stays in step. A search by every pass counts its points over the cell (Poincare-Hopf).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/moved_model.hpp"
#include "support/outside_tools.hpp"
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
// cp.dat, energy-density file and report.
struct CritRun {
  int status = -1;
  std::string cp, gcp, report;
};

CritRun crit_of_text(const std::string& symmetry, const std::string& type_answers,
                     const std::string& after_gcp, const std::string& model) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("crystal.par", model);
  // The command after the search shows that the search read exactly its own answers.
  s.write_file("job.inp", "crystal.par\nCRIT\nSTAT\nTOT\n" + symmetry + "\ncp.dat\n" + type_answers +
                              "Gcp_Vcp.dat\n" + after_gcp + "CRIT\nSTAT\nTOT\n55501\nlast.dat\n0\nSTOP\n");
  CritRun run;
  run.status = s.run({(s.dir / "job.inp").string()});
  run.cp = Session::read_file(s.dir / "cp.dat");
  run.gcp = Session::read_file(s.dir / "Gcp_Vcp.dat");
  run.report = Session::read_file(s.dir / "job.out");
  EXPECT_TRUE(std::filesystem::exists(s.dir / "last.dat")) << symmetry << " " << type_answers;
  return run;
}

CritRun crit(const std::string& symmetry, const std::string& type_answers, const std::string& after_gcp = "",
             const std::filesystem::path& model = source / "examples/crystal.par") {
  return crit_of_text(symmetry, type_answers, after_gcp, Session::read_file(model));
}

// The points of a cp.dat, in their order: fractional and Cartesian (Angstrom) positions, signature,
// and the whole line.
struct Listed {
  Vec3 frac{}, orth{};
  std::string type, line;
};

std::vector<Listed> listed(const CritRun& run) {
  std::vector<Listed> points;
  std::istringstream in(run.cp);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("cp", 0) != 0 || line.find("DEN=") != std::string::npos ||
        line.find("Eigen") != std::string::npos)
      continue;
    std::istringstream fields(line.substr(line.find(' ')));
    Listed p;
    fields >> p.frac[0] >> p.frac[1] >> p.frac[2] >> p.orth[0] >> p.orth[1] >> p.orth[2];
    const auto at = line.find("(3,");
    if (at != std::string::npos) p.type = line.substr(at, 6);
    p.line = line;
    points.push_back(p);
  }
  return points;
}

std::vector<Vec3> listed_points(const CritRun& run) {
  std::vector<Vec3> points;
  for (const auto& p : listed(run)) points.push_back(p.orth);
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
// of N1-N2 (fractional 0.225 0.125 0.45) each finds the N1-N2 bond point.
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
  for (std::size_t k = 1; k < found.size(); ++k) EXPECT_LT(distance(found[0], found[k]), 1e-3);
}

// With AUTO (250 kept operations) the reference molecule of a search from a position is the 63rd
// kept operation, to which its first atom does not belong: no position is asked, nothing is searched,
// the report says so where the position would have been asked, and why, and which answers search
// from a position; the next command of the commands file runs.
TEST(CritCrystal, PositionSearchWithAutoAsksNoPosition) {
  const CritRun run = crit("AUTO", "P\n3\n");
  ASSERT_EQ(run.status, 0) << run.report;
  EXPECT_EQ(run.report.find("search CP around position"), std::string::npos);
  EXPECT_TRUE(listed_points(run).empty());
  const std::string said =
      " ### warning: no position is asked and nothing is searched: a search from a position starts from "
      "the first atom of the list (N1 of 55501), which is not of the molecule of the 63rd kept operation "
      "(43402), where AUTO keeps 250 operations; answer XTAL or 55501 to the symmetry question to search "
      "from a position\n";
  const auto at = run.report.find(said);
  ASSERT_NE(at, std::string::npos) << run.report;
  EXPECT_LT(at, run.report.find("real Critical Points Found."));
}

// A spherical atom in a primitive cubic cell of 2.8 A (P1, at fractional 0.1 0.2 0.3): by the cubic
// symmetry of the crystal the critical points lie half-way to the 26 neighbours, bonds to the 6
// nearest, rings at the 12 face centres and cages at the 8 cube centres, and the nucleus is the
// maximum. The crystal search finds all of them around the atom of the parameters file, and per cell
// (points one lattice vector apart counted once) n - b + r - c = 1 - 3 + 3 - 1 = 0, which the report
// says.
TEST(CritCrystal, CubicCrystalHasEveryPointAroundItsAtom) {
  const CritRun run =
      crit("XTAL", "A\n\n\n\n", "", std::filesystem::path(QUBREX_TEST_DATA) / "topology/cubic_n.par");
  ASSERT_EQ(run.status, 0);
  const auto points = listed(run);
  ASSERT_EQ(points.size(), 27u);
  const Vec3 atom{0.1, 0.2, 0.3};
  std::set<std::array<int, 3>> steps;
  std::map<std::string, std::set<std::array<int, 3>>> per_cell;
  for (const auto& p : points) {
    std::array<int, 3> step{};
    int nonzero = 0;
    for (int k = 0; k < 3; ++k) {
      const double half_cells = 2.0 * (p.frac[k] - atom[k]);
      step[k] = static_cast<int>(std::lround(half_cells));
      EXPECT_NEAR(half_cells, step[k], 1e-3) << p.type;
      EXPECT_NEAR(p.orth[k], 2.8 * p.frac[k], 2e-4);
      nonzero += step[k] != 0;
    }
    EXPECT_TRUE(steps.insert(step).second) << "found twice";
    const char* expected[] = {"(3,-3)", "(3,-1)", "(3,+1)", "(3,+3)"};
    EXPECT_EQ(p.type, expected[nonzero]) << step[0] << " " << step[1] << " " << step[2];
    per_cell[p.type].insert({(step[0] + 2) % 2, (step[1] + 2) % 2, (step[2] + 2) % 2});
  }
  EXPECT_EQ(steps.size(), 27u);  // every step in -1..1 along each axis
  const auto count_of = [&](const char* type) { return static_cast<int>(per_cell[type].size()); };
  EXPECT_EQ(count_of("(3,-3)"), 1);
  EXPECT_EQ(count_of("(3,-1)"), 3);
  EXPECT_EQ(count_of("(3,+1)"), 3);
  EXPECT_EQ(count_of("(3,+3)"), 1);
  EXPECT_EQ(count_of("(3,-3)") - count_of("(3,-1)") + count_of("(3,+1)") - count_of("(3,+3)"), 0);
  EXPECT_NE(lines_with(run.cp, "(3,-3)").find("sym55501"), std::string::npos);
  // The report counts them so too.
  EXPECT_NE(
      run.report.find(" Poincare-Hopf count of the crystal's critical points over the unit cell (each "
                      "point with its images): n - b + r - c = 1 - 3 + 3 - 1 = 0, as for a complete set\n"),
      std::string::npos)
      << run.report;
}

// The values of a point of Gcp_Vcp.dat by its label: from the record's 14th word (after the names,
// residue numbers, label, code, Gcp and Vcp in two units, D12, D1cp, D2cp) the density (5 decimals),
// the Laplacian and the three eigenvalues of the Hessian (3 decimals).
std::array<double, 5> gcp_values(const CritRun& run, const std::string& label) {
  std::istringstream in(run.gcp);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() > 17 && w[4] == label)
      return {std::stod(w[13]), std::stod(w[14]), std::stod(w[15]), std::stod(w[16]), std::stod(w[17])};
  }
  ADD_FAILURE() << "no record of " << label;
  return {};
}

double gcp_density(const CritRun& run, const std::string& label) { return gcp_values(run, label)[0]; }

// A hydrogen-bond point computed apart from the program: the hydrogen and acceptor names, the point
// (Cartesian, A) and its density.
struct HBond {
  std::string hydrogen, acceptor;
  Vec3 point{};
  double rho = 0.0;
  Vec3 eigenvalues{};  // of the Hessian, increasing
};

// The hydrogen bonds of the model's molecule with its neighbours, from the multipolar density summed
// over the crystal in numpy (tests/topology/hbond_points.py, on the readers of
// tools/potential_accuracy.py: Newton from the middle of H...acceptor).
std::vector<HBond> independent_hbonds(const std::filesystem::path& model) {
  const std::string lib = (source / "LibKelpo").string();
  const std::string line = testing_support::python_with("scipy").command + " '" +
                           (source / "tests/topology/hbond_points.py").string() + "' '" + model.string() +
                           "' '" + lib + "/kelpo.tab' '" + lib + "/WAVEF'";
  std::string out;
  if (FILE* pipe = popen(line.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << line;
  }
  std::vector<HBond> bonds;
  std::istringstream in(out);
  for (std::string text; std::getline(in, text);) {
    std::istringstream words(text);
    HBond b;
    std::string code;
    double d = 0;
    words >> b.hydrogen >> b.acceptor >> code >> d >> b.point[0] >> b.point[1] >> b.point[2] >> b.rho >>
        b.eigenvalues[0] >> b.eigenvalues[1] >> b.eigenvalues[2];
    if (words) bonds.push_back(b);
  }
  return bonds;
}

// Type H on a formamide-like crystal (P2(1)/n, multipoles to l = 4, kappas other than 1: N-H2...O
// in a dimer 1.88 A, N-H3...O 2.26 A, C-H1...O 2.45 A, each met from both ends by the molecule of
// the parameters file) and on a urea-like crystal (P-4 2(1) m, molecule on a site mm2, 1000 kept
// operations with AUTO: two hydrogen bonds, each at three places around the molecule). With AUTO as
// with XTAL the searches start from the molecule of the parameters file: every intermolecular point
// is one of the hydrogen bonds computed apart, none is missing, and cp.dat names no other molecule
// as the first atom's. The density is printed with 5 decimals (half a unit, 5e-6); the search stops
// at a gradient below 1e-5 e/A^4, which leaves the point some 5e-5 A from the critical point (the
// smallest curvature is 0.2 e/A^5) and changes the density by less than 1e-9; so the density agrees
// within 1e-5 e/A^3 and the point within 5e-4 A (4 decimals printed).
TEST(CritCrystal, HydrogenBondsLieAroundTheMoleculeOfTheParametersFile) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("scipy"));
  const std::filesystem::path data(QUBREX_TEST_DATA);
  const struct {
    std::filesystem::path model;
    std::vector<std::string> symmetry;
    std::size_t hbonds;
  } cases[] = {{data / "topology/formamide.par", {"AUTO", "XTAL"}, 6},
               {data / "symmetry/urea.par", {"AUTO"}, 6}};
  for (const auto& c : cases) {
    const auto expected = independent_hbonds(c.model);
    ASSERT_EQ(expected.size(), c.hbonds) << c.model;
    for (const auto& symmetry : c.symmetry) {
      const std::string what = c.model.filename().string() + " " + symmetry;
      const CritRun run = crit(symmetry, "H\n\n\n\n", "", c.model);
      ASSERT_EQ(run.status, 0) << what;
      EXPECT_EQ(count(run.cp, "sym(atom1)"), 0u) << what;
      std::vector<Listed> between;
      for (const auto& p : listed(run))
        if (p.line.find("Intermolecular") != std::string::npos) between.push_back(p);
      EXPECT_EQ(between.size(), expected.size()) << what << "\n" << run.cp;
      for (const auto& bond : expected) {
        const auto at = std::find_if(between.begin(), between.end(),
                                     [&](const Listed& p) { return distance(p.orth, bond.point) < 5e-4; });
        ASSERT_NE(at, between.end()) << what << ": " << bond.hydrogen << "..." << bond.acceptor << " at "
                                     << bond.point[0] << " " << bond.point[1] << " " << bond.point[2];
        EXPECT_EQ(at->type, "(3,-1)") << at->line;
        EXPECT_NE(at->line.find(" " + bond.hydrogen + " "), std::string::npos) << at->line;
        EXPECT_NE(at->line.find(" " + bond.acceptor + " "), std::string::npos) << at->line;
        EXPECT_NEAR(gcp_density(run, at->line.substr(0, at->line.find(' '))), bond.rho, 1e-5) << at->line;
      }
    }
  }
}

// Type H on a crystal whose parameters file writes its molecule a cell away, as it is and with every
// x + 1, y + 1 and x - 1: with AUTO as with XTAL the search finds, around the file's molecule, the
// hydrogen bonds computed apart for the file as it is, moved with the molecule by that lattice
// vector (tests/topology/hbond_points.py takes the images by their distance from the molecule,
// wherever it is written), each from both ends, none missing: the point within 5e-4 A, its density
// within 1e-5 e/A^3 (as above), and the Laplacian and the eigenvalues of the Hessian, printed with 3
// decimals, within 1.5e-3 e/A^5. The formamide-like crystal of the test above (P2(1)/n, its molecule
// written with its centre at y = -0.11) and a formic-acid-like one in Pna2(1) (no centre of
// symmetry: chains O-H...O 1.70 A along c, and C-H...O 2.45 A), whose file with y + 1 left the
// crystal search 2 of its 4 points where the translations -2..+2 applied to the file's coordinates.
void expect_hbonds_wherever_written(const char* file, const Vec3& a, const Vec3& b,
                                    const std::vector<std::pair<std::array<int, 3>, const char*>>& runs) {
  const std::filesystem::path model = std::filesystem::path(QUBREX_TEST_DATA) / file;
  const auto expected = independent_hbonds(model);
  ASSERT_FALSE(expected.empty()) << file;
  for (const auto& [d, symmetry] : runs) {
    const std::string what = std::string(file) + " " + symmetry + " moved " + std::to_string(d[0]) + " " +
                             std::to_string(d[1]) + " " + std::to_string(d[2]);
    const CritRun run =
        crit_of_text(symmetry, "H\n\n\n\n", "", testing_support::moved_model(Session::read_file(model), d));
    ASSERT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.report.find("### warning"), std::string::npos) << what;
    std::vector<Listed> between;
    for (const auto& p : listed(run))
      if (p.line.find("Intermolecular") != std::string::npos) between.push_back(p);
    EXPECT_EQ(between.size(), expected.size()) << what << "\n" << run.cp;
    for (const auto& bond : expected) {
      Vec3 point = bond.point;
      for (int k = 0; k < 3; ++k) point[k] += d[0] * a[k] + d[1] * b[k];
      const auto at = std::find_if(between.begin(), between.end(),
                                   [&](const Listed& p) { return distance(p.orth, point) < 5e-4; });
      ASSERT_NE(at, between.end()) << what << ": " << bond.hydrogen << "..." << bond.acceptor << " at "
                                   << point[0] << " " << point[1] << " " << point[2] << "\n"
                                   << run.cp;
      EXPECT_EQ(at->type, "(3,-1)") << at->line;
      const auto values = gcp_values(run, at->line.substr(0, at->line.find(' ')));
      EXPECT_NEAR(values[0], bond.rho, 1e-5) << what << " " << at->line;
      const auto& e = bond.eigenvalues;
      EXPECT_NEAR(values[1], e[0] + e[1] + e[2], 1.5e-3) << what << " " << at->line;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(values[2 + k], e[k], 1.5e-3) << what << " " << at->line;
    }
  }
}

TEST(CritCrystal, HydrogenBondsOfAFormamideWrittenACellAway) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("scipy"));
  expect_hbonds_wherever_written("topology/formamide.par", {3.6, 0, 0}, {0, 9.04, 0},
                                 {{{1, 0, 0}, "AUTO"}, {{0, 1, 0}, "XTAL"}, {{-1, 0, 0}, "AUTO"}});
}

TEST(CritCrystal, HydrogenBondsOfAFormicAcidWrittenACellAway) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("scipy"));
  expect_hbonds_wherever_written("topology/formic_pna21.par", {10.4, 0, 0}, {0, 3.9, 0},
                                 {{{0, 0, 0}, "XTAL"},
                                  {{1, 0, 0}, "AUTO"},
                                  {{0, 1, 0}, "XTAL"},
                                  {{0, 1, 0}, "AUTO"},
                                  {{-1, 0, 0}, "XTAL"}});
}

// The Poincare-Hopf count a search prints: its four numbers and its sum, and whether it warns.
struct CellCount {
  std::array<int, 4> nbrc{};
  int sum = 0;
  bool warned = false;
  bool found = false;
};

CellCount cell_count(const std::string& report) {
  CellCount c;
  const auto at = report.find("Poincare-Hopf count of the crystal's critical points over the unit cell");
  if (at == std::string::npos) return c;
  c.found = true;
  const auto line_start = report.rfind('\n', at) + 1;
  c.warned = report.compare(line_start, 13, " ### warning:") == 0;
  const std::string line = report.substr(at, report.find('\n', at) - at);
  std::sscanf(line.substr(line.find("n - b + r - c = ")).c_str(), "n - b + r - c = %d - %d + %d - %d = %d",
              &c.nbrc[0], &c.nbrc[1], &c.nbrc[2], &c.nbrc[3], &c.sum);
  return c;
}

// The critical points of the nitrile alcohol in Cc below, one of each orbit under the space group
// and the lattice, computed apart in numpy (tests/support/crystal_density.py): Newton's method on
// the gradient from the midpoint of every pair of an atom of the molecule and an atom within 5 A,
// and from a grid of 0.45 A over the asymmetric unit, each point found kept once by its orbit.
// Signature, density (e/A^3) and fractional coordinates: 7 nuclei, 12 bonds, 8 rings and 3 cages,
// 7 - 12 + 8 - 3 = 0 orbits (28 - 48 + 32 - 12 = 0 places in the cell).
struct Orbit {
  int sign;
  double rho;
  Vec3 frac;
};
const Orbit kCcOrbits[] = {
    {-1, 2.68662, {0.4378, 0.798, 0.5346}},  {-1, 2.33362, {0.1444, 0.6628, 0.3367}},
    {-1, 1.91641, {0.2552, 0.7581, 0.3841}}, {-1, 1.60337, {0.3073, 0.8164, 0.2871}},
    {-1, 1.59126, {0.2725, 0.9768, 0.3685}}, {-1, 1.51709, {0.3503, 0.8291, 0.4301}},
    {-1, 0.16105, {0.0796, 0.6884, 0.2432}}, {-1, 0.04484, {0.358, 0.9633, 0.1454}},
    {-1, 0.04290, {0.2332, 0.3155, 0.3831}}, {-1, 0.02771, {0.095, 0.465, 0.4931}},
    {-1, 0.01242, {0.3564, 0.5574, 0.1285}}, {-1, 0.01100, {0.2818, 0.4076, 0.5836}},
    {1, 0.01193, {0.0196, 0.5318, 0.3515}},  {1, 0.01087, {0.3027, 0.4332, 0.5887}},
    {1, 0.00926, {0.2773, 0.7008, 0.0338}},  {1, 0.00595, {0.1892, 0.59, 0.126}},
    {1, 0.00590, {0.3175, 0.3666, 0.2392}},  {1, 0.00424, {0.1791, 0.8758, 0.073}},
    {1, 0.00303, {0.0446, 0.9399, 0.3827}},  {1, 0.00272, {0.0308, 0.8028, 0.5069}},
    {3, 0.00423, {0.1847, 0.8296, 0.0665}},  {3, 0.00251, {0.0139, 0.1806, -0.0677}},
    {3, 0.00107, {0.0919, 0.7854, 0.7045}},
};

// The distance (A) from p to the nearest image of o in the Cc crystal below: o by x,y,z; x,-y,1/2+z
// and their copies moved by the centring vector, each a lattice vector away (a = 10.8, b = 4.5,
// c = 7.6 A, beta = 98 degrees).
double orbit_distance_cc(const Vec3& p, const Vec3& o) {
  const std::array<Vec3, 4> images = {Vec3{o[0], o[1], o[2]}, Vec3{o[0], -o[1], o[2] + 0.5},
                                      Vec3{o[0] + 0.5, o[1] + 0.5, o[2]},
                                      Vec3{o[0] + 0.5, 0.5 - o[1], o[2] + 0.5}};
  const double cb = std::cos(98.0 * M_PI / 180.0), sb = std::sin(98.0 * M_PI / 180.0);
  double nearest = 1e9;
  for (const auto& y : images) {
    Vec3 f{};
    for (int j = 0; j < 3; ++j) f[j] = p[j] - y[j] - std::round(p[j] - y[j]);
    nearest = std::min(nearest, std::hypot(10.8 * f[0] + 7.6 * cb * f[2], 4.5 * f[1], 7.6 * sb * f[2]));
  }
  return nearest;
}

// The density of a point in cp.dat: the value after "DEN=" on the line after its own.
double listed_density(const CritRun& run, const Listed& p) {
  const std::string block = run.cp.substr(run.cp.find(p.line) + p.line.size());
  return std::stod(block.substr(block.find("DEN=") + 4, 11));
}

// The nitrile alcohol in Cc of tools/make_nitrile_alcohol_cc_par.py, its molecule at y = 0.80 (the
// glide's image at y = -0.80), written as it is and moved by x + 1, y - 1, z + 1 and by the centring
// vector: type A of the crystal (its 3D searches cut at their least budget), the five searches run
// at once. The gradient-norm descents of the pairs stall where the density is flat, and where they
// stall changes with the rounding of the coordinates, so that each setting alone missed other rings
// and a cage (counts -8 and -4 over the cell). Every setting now gives the crystal's 23 orbits, each
// within 0.01 A of numpy's and of its density, no point of another orbit, and the count 0 over the
// cell without a warning: the same points, moved with the molecule.
TEST(CritCrystal, TheSettingsOfOneCrystalGiveItsPointsAndTheirCount) {
  const std::filesystem::path model =
      std::filesystem::path(QUBREX_TEST_DATA) / "topology/nitrile_alcohol_cc.par";
  const std::vector<std::array<double, 3>> shifts = {
      {0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0.5, 0.5, 0}};
  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<std::unique_ptr<testing_support::ChildProgram>> runs;
  for (const auto& d : shifts) {
    sessions.push_back(std::make_unique<Session>());
    Session& s = *sessions.back();
    testing_support::library_in_ini(s);
    s.write_file("m.par", testing_support::moved_model_by(Session::read_file(model), d));
    s.write_file("job.inp", "m.par\nCRIT\nSTAT\nTOT\nXTAL\ncp.dat\nA\n\n\n0\nGcp_Vcp.dat\nSTOP\n");
    testing_support::ChildSetup setup = testing_support::in_session(s);
    setup.threads = "1";
    runs.push_back(std::make_unique<testing_support::ChildProgram>(
        QUBREX_BINARY, std::vector<std::string>{"job.inp"}, setup));
  }
  for (std::size_t k = 0; k < shifts.size(); ++k) {
    const std::string what = "moved " + std::to_string(shifts[k][0]) + " " + std::to_string(shifts[k][1]) +
                             " " + std::to_string(shifts[k][2]);
    ASSERT_EQ(testing_support::exit_status(runs[k]->finish(600)), 0) << what;
    const Session& s = *sessions[k];
    CritRun run;
    run.cp = Session::read_file(s.dir / "cp.dat");
    run.report = Session::read_file(s.dir / "job.out");
    std::vector<bool> met(std::size(kCcOrbits), false);
    for (Listed p : listed(run)) {
      for (int j = 0; j < 3; ++j) p.frac[j] -= shifts[k][j];
      const int sign = std::stoi(p.type.substr(3));
      bool known = false;
      for (std::size_t o = 0; o < std::size(kCcOrbits); ++o) {
        if (kCcOrbits[o].sign != sign || orbit_distance_cc(p.frac, kCcOrbits[o].frac) > 0.01) continue;
        known = met[o] = true;
        EXPECT_NEAR(listed_density(run, p), kCcOrbits[o].rho, 2e-3 * kCcOrbits[o].rho + 1e-5)
            << what << p.line;
      }
      EXPECT_TRUE(known) << what << ": a point of no orbit of the crystal\n" << p.line;
    }
    for (std::size_t o = 0; o < std::size(kCcOrbits); ++o)
      EXPECT_TRUE(met[o]) << what << ": missing the point of density " << kCcOrbits[o].rho;
    const CellCount count = cell_count(run.report);
    ASSERT_TRUE(count.found) << what << "\n" << run.report;
    EXPECT_EQ(count.nbrc, (std::array<int, 4>{28, 48, 32, 12})) << what;
    EXPECT_EQ(count.sum, 0) << what;
    EXPECT_FALSE(count.warned) << what;
    EXPECT_NE(Session::read_file(s.dir / "console.txt").find("n - b + r - c = 28 - 48 + 32 - 12 = 0"),
              std::string::npos)
        << what;
  }
}

}  // namespace
