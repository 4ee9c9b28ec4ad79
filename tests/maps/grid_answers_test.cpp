// Answers that are well formed and still give an unusual grid or mask, written in commands files
// from the questions of PLAN, CYLI and the cube limits: a plane or cylinder of degenerate geometry
// holds what the mask's formula gives, a far corner short of its origin or an interval below
// 0.001 A is taken as the cube dialogue takes it, each with a warning line naming the answer's
// place; at the console a far corner short of the origin is asked again and the journal keeps the
// answer taken. A grid beyond memory is refused before anything is computed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::count;
using testing_support::library_in_ini;
using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);
constexpr double kBohrPerAngstrom = 1.8897266635103194;

void prepare(Session& s) {
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
}

// Runs a commands file whose answers the dialogue takes as given with a warning: the run ends with
// status 0, the warning stands on the console and in the report, and no answer is refused.
void run_taken_with_warning(Session& s, const std::string& job, const std::string& warning) {
  s.write_file("job.inp", job);
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  EXPECT_NE(s.console.output.find(warning), std::string::npos) << s.console.output;
  EXPECT_NE(Session::read_file(s.dir / "job.out").find(warning), std::string::npos);
  EXPECT_EQ(s.console.output.find("refused"), std::string::npos) << s.console.output;
}

// A mask command on a cube around water with a 2 A margin: its answers up to the grid (lines 2 to
// 12 of the commands file), then the mask's own answers from line 13, then the file name.
std::string mask_job(const std::string& command, const std::vector<std::string>& mask_answers) {
  std::string text = "water.par\n" + command + "\nCU\n\n\n2.0\n\n\n\n\n\n4 4 4\n";
  for (const auto& a : mask_answers) text += a + "\n";
  return text + "mask.cube\nSTOP\n";
}

// The same on a cube over the unit cell (symmetry CELL, both faces, 6 points a side: nodes 0, 2,
// ..., 10 A along each axis); the mask's answers from line 8.
std::string cell_mask_job(const std::string& command, const std::vector<std::string>& mask_answers) {
  std::string text = "water.par\n" + command + "\nCU\nCELL\nC\n\n6 6 6\n";
  for (const auto& a : mask_answers) text += a + "\n";
  return text + "mask.cube\nSTOP\n";
}

// STAT TOT on a cube with a 1.5 A margin: the origin is line 9, the far corner line 11, the point
// counts line 13.
std::string cube_job(const std::string& origin, const std::string& corner, const std::string& counts) {
  return "water.par\nSTAT\nTOT\nCU\n\n\n1.5\n\n" + origin + "\n\n" + corner + "\n\n" + counts +
         "\ndensity.cube\nSTOP\n";
}

// A Gaussian cube: its origin and step vectors (Angstrom), counts and values (z fastest).
struct Cube {
  double origin[3] = {};
  int n[3] = {};
  double axis[3][3] = {};
  std::vector<double> values;
  // The Angstrom coordinates of node (i, j, k), counted from 0.
  std::array<double, 3> node(int i, int j, int k) const {
    std::array<double, 3> p{};
    for (int c = 0; c < 3; ++c) p[c] = origin[c] + i * axis[0][c] + j * axis[1][c] + k * axis[2][c];
    return p;
  }
};

Cube read_cube(const std::filesystem::path& path) {
  Cube c;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  int natoms = 0;
  in >> natoms >> c.origin[0] >> c.origin[1] >> c.origin[2];
  for (int i = 0; i < 3; ++i) in >> c.n[i] >> c.axis[i][0] >> c.axis[i][1] >> c.axis[i][2];
  for (int a = 0; a < std::abs(natoms); ++a) {
    double z, charge, x, y, w;
    in >> z >> charge >> x >> y >> w;
  }
  for (double v; in >> v;) c.values.push_back(v);
  for (double& o : c.origin) o /= kBohrPerAngstrom;
  for (auto& row : c.axis)
    for (double& v : row) v /= kBohrPerAngstrom;
  return c;
}

// The cylinder mask's formula around the line where two planes meet.
double cylinder_mask(const std::array<double, 4>& p1, const std::array<double, 4>& p2, double r,
                     const std::array<double, 3>& x) {
  const double d1 = p1[0] * x[0] + p1[1] * x[1] + p1[2] * x[2] - p1[3];
  const double d2 = p2[0] * x[0] + p2[1] * x[1] + p2[2] * x[2] - p2[3];
  const double t = std::sqrt(d1 * d1 + d2 * d2) / r;
  return t >= 1.0 ? 1.0 : t > 0.8 ? 10.0 * (t - 0.9) : -1.0;
}

struct MaskCase {
  const char* name;
  std::string job;
  std::string warning;  // on the console and in the report, with the place of the answer
  std::function<double(const std::array<double, 3>&)> mask;
};

TEST(GridAnswers, DegenerateMasksHoldWhatTheirFormulasGiveWithAWarning) {
  const std::string degenerate = " ### warning at line 10 of job.inp: degenerate cylinder: ";
  const std::vector<MaskCase> cases = {
      {"plane without normal", mask_job("PLAN", {"0 0 0 5"}),
       " ### warning at line 13 of job.inp: degenerate plane: the normal H K L is 0 0 0: d = -U at every "
       "node, "
       "and every node holds -1",
       [](const auto&) { return -1.0; }},
      {"plane without normal, inside the ramp", mask_job("PLAN", {"0 0 0 0.05"}), "every node holds -0.5",
       [](const auto&) { return -0.5; }},
      // Two equal planes: sqrt(2) |x + y + z| from the one plane.
      {"the default planes", cell_mask_job("CYLI", {"", "", ""}),
       degenerate + "the planes are parallel, so they meet in no line and the mask is a slab along them: -1 "
                    "where sqrt(d1**2+d2**2) <= 0.8 R, +1 where it is R or more",
       [](const auto& x) {
         return cylinder_mask({1, 1, 1, 0}, {1, 1, 1, 0}, 1.0, x);
       }},
      {"parallel planes", cell_mask_job("CYLI", {"1 0 0 5", "2 0 0 3", "3.5"}), "the planes are parallel",
       [](const auto& x) {
         return cylinder_mask({1, 0, 0, 5}, {2, 0, 0, 3}, 3.5, x);
       }},
      {"one normal 0 0 0", cell_mask_job("CYLI", {"0 0 0 1", "0 0 1 5", "3"}),
       "the normal of plane 1 is 0 0 0, so the planes meet in no line",
       [](const auto& x) {
         return cylinder_mask({0, 0, 0, 1}, {0, 0, 1, 5}, 3.0, x);
       }},
      {"both normals 0 0 0", cell_mask_job("CYLI", {"0 0 0 1", "0 0 0 0.5", "2"}),
       "both normals are 0 0 0, so t is the same at every node and every node holds -1",
       [](const auto&) { return -1.0; }},
      // t = sqrt(d1^2 + d2^2) / 0 is +inf off the line x = z = 0 and 0/0 on it.
      {"radius 0", cell_mask_job("CYLI", {"1 0 0 0", "0 0 1 0", "0"}),
       degenerate + "the radius 0 makes 1/R infinite, so every node holds +1 but those on both planes",
       [](const auto& x) { return x[0] == 0.0 && x[2] == 0.0 ? -1.0 : 1.0; }},
      {"negative radius", cell_mask_job("CYLI", {"1 0 0 5", "0 0 1 5", "-2"}),
       degenerate + "the radius -2 is below 0, so t is never above 0 and every node holds -1",
       [](const auto&) { return -1.0; }},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    prepare(s);
    run_taken_with_warning(s, c.job, c.warning);
    if (HasFatalFailure()) return;
    const Cube cube = read_cube(s.dir / "mask.cube");
    ASSERT_EQ(cube.values.size(), static_cast<std::size_t>(cube.n[0]) * cube.n[1] * cube.n[2]);
    std::size_t at = 0;
    for (int i = 0; i < cube.n[0]; ++i)
      for (int j = 0; j < cube.n[1]; ++j)
        for (int k = 0; k < cube.n[2]; ++k, ++at) {
          // Grid coordinates rounded to the cube's 6 decimals of bohr, so that 0 stays 0.
          std::array<double, 3> x = cube.node(i, j, k);
          for (double& v : x) v = std::round(v * 1.0e4) / 1.0e4;
          ASSERT_NEAR(cube.values[at], c.mask(x), 1e-5) << i << " " << j << " " << k;
        }
  }
}

struct CornerCase {
  const char* name;
  std::string job;
  std::string warning;
  double lower[3];  // the origin (Angstrom)
  double step[3];   // the steps the answers give (Angstrom)
};

// The origin is the atoms' lowest corner (4.24298 5 5) less 1.5 A unless given; the far corner
// defaults to the highest (5.75702 5.5858 5) plus 1.5 A. Steps: (far corner - origin) / (n - 1), or
// the intervals.
TEST(GridAnswers, CubeAnswersOfUnusualGridsAreTakenWithAWarning) {
  const std::vector<CornerCase> cases = {
      {"far corner below the origin",
       cube_job("", "-5 -5 -5", "5 5 5"),
       " ### warning at line 11 of job.inp: the far corner is not beyond the origin along a, b, c, -5.000 "
       "-5.000 "
       "-5.000 against 2.743 3.500 3.500 (Angstrom): taken as given: along that axis the grid steps back",
       {2.74298, 3.5, 3.5},
       {(-5 - 2.74298) / 4, (-5 - 3.5) / 4, (-5 - 3.5) / 4}},
      {"origin beyond the far corner",
       cube_job("20 20 20", "", "5 5 5"),
       "the far corner is not beyond the origin along a, b, c, 7.257 7.086 6.500 against 20.000 20.000 "
       "20.000",
       {20, 20, 20},
       {(7.25702 - 20) / 4, (7.0858 - 20) / 4, (6.5 - 20) / 4}},
      {"intervals of 0 and below",
       "water.par\nSTAT\nTOT\nCU\n\n\n1.5\n\n\nI\n0 0.5 -1\n3 3 3\n\ndensity.cube\nSTOP\n",
       " ### warning at line 11 of job.inp: grid intervals 0 0.5 -1 (Angstrom): below 0.001: taken as 0.001 "
       "0.5 "
       "0.001",
       {2.74298, 3.5, 3.5},
       {0.001, 0.5, 0.001}},
  };
  for (const CornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    prepare(s);
    run_taken_with_warning(s, c.job, c.warning);
    if (HasFatalFailure()) return;
    const Cube cube = read_cube(s.dir / "density.cube");
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(cube.origin[i], c.lower[i], 1e-5);
      EXPECT_NEAR(cube.axis[i][i], c.step[i], 1e-5);
    }
    ASSERT_EQ(cube.values.size(), static_cast<std::size_t>(cube.n[0]) * cube.n[1] * cube.n[2]);
    for (double v : cube.values) EXPECT_TRUE(std::isfinite(v) && v >= 0.0) << v;
  }
}

// At a terminal a far corner short of the origin is asked again with its reason, while a plane of
// normal 0 0 0 is taken with its warning; the journal holds the answers taken, and replays to the
// same mask.
TEST(GridAnswers, ConsoleAsksAgainAndTheJournalReplaysTheRun) {
  Session s;
  prepare(s);
  s.console.terminal = true;
  // Answers the journal keeps as typed: the origin, the far corner and the margins are given.
  s.console.input = {"water.par", "PLAN",  "CU",      "",  "",      "2.0",        "",           "3 3 3",
                     "",          "1 1 1", "7 8 6.5", "6", "4 4 4", "0 0 0 0.05", "plane.cube", "QUIT"};
  ASSERT_EQ(s.run({}), 0) << s.console.output;
  EXPECT_NE(s.console.output.find("the far corner is not beyond the origin along a, b, c"),
            std::string::npos);
  EXPECT_NE(s.console.output.find("give another answer"), std::string::npos);
  EXPECT_NE(
      s.console.output.find(" ### warning: degenerate plane: the normal H K L is 0 0 0: d = -U at every "
                            "node, and every node holds -0.5"),
      std::string::npos)
      << s.console.output;
  const std::string journal = Session::read_file(s.dir / "qubrex.inp");
  EXPECT_EQ(journal.find("1.000    1.000    1.000"), std::string::npos) << journal;
  EXPECT_EQ(count(journal, "0.0500"), 1u) << journal;
  const std::string typed = Session::read_file(s.dir / "plane.cube");
  ASSERT_FALSE(typed.empty());
  std::filesystem::rename(s.dir / "plane.cube", s.dir / "typed.cube");

  testing_support::reset_all_modules();
  const std::filesystem::path home = s.home;
  s.console = platform::ScriptedPlatform{};
  s.console.environment["HOME"] = home.string();
  s.write_file("replay.inp", journal);
  ASSERT_EQ(s.run({(s.dir / "replay.inp").string()}), 0) << s.console.output;
  EXPECT_EQ(s.console.output.find("answer refused"), std::string::npos) << s.console.output;
  EXPECT_NE(s.console.output.find("every node holds -0.5"), std::string::npos) << s.console.output;
  // The same grid and values (the second title line names the parameters file as it was given).
  const std::string replayed = Session::read_file(s.dir / "plane.cube");
  const auto after_titles = [](const std::string& text) {
    return text.substr(text.find('\n', text.find('\n') + 1));
  };
  EXPECT_EQ(after_titles(replayed), after_titles(typed));
}

TEST(GridAnswers, GridBeyondMemoryIsRefusedFastNamingTheAnswer) {
  Session s;
  prepare(s);
  s.write_file("job.inp", cube_job("", "", "100000 100000 100000"));
  EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 1);
  const std::string& out = s.console.output;
  EXPECT_NE(
      out.find("the grid of 100000 x 100000 x 100000 points needs 8.00E+06 GB of memory for its values"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("the answer \"100000 100000 100000\" (line 13 of job.inp) to the question \"Number of "
                     "points nx, ny, nz"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("ERROR ALLOCATION MEMORY"), std::string::npos);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_EQ(report.find("*****"), std::string::npos) << report;
  EXPECT_NE(report.find("Number of grid points : 100000 100000 100000"), std::string::npos) << report;
  EXPECT_FALSE(std::filesystem::exists(s.dir / "density.cube"));
}

}  // namespace
