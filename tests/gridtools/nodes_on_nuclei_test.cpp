// GRID STAT, FFT and FOUR on a cube whose atoms lie on its nodes or between them: a nucleus within
// 0.02 A of a node is named in a warning on the console, in the report and in the check file; a cube
// whose nuclei all lie off the nodes says nothing of them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;

constexpr double bohr = 0.52917706;  // A, as the cube files of the program
constexpr double step = 0.5;         // bohr

struct Nucleus {
  int z = 6;
  std::array<double, 3> at{};  // bohr
};

// A cube of n x n x n nodes 0.5 bohr apart from the origin, values a smooth bump (with `spike` added
// at the node nearest each nucleus: a cusp sampled there), with the nuclei given.
std::string cube(int n, const std::vector<Nucleus>& nuclei, double spike = 0.0) {
  std::ostringstream out;
  char line[200];
  out << " test cube\n nodes on nuclei\n";
  std::snprintf(line, sizeof line, "%5d%12.6f%12.6f%12.6f\n", static_cast<int>(nuclei.size()), 0.0, 0.0, 0.0);
  out << line;
  for (int a = 0; a < 3; ++a) {
    std::snprintf(line, sizeof line, "%5d%12.6f%12.6f%12.6f\n", n, a == 0 ? step : 0.0, a == 1 ? step : 0.0,
                  a == 2 ? step : 0.0);
    out << line;
  }
  for (const Nucleus& u : nuclei) {
    std::snprintf(line, sizeof line, "%5d%12.6f%12.6f%12.6f%12.6f\n", u.z, double(u.z), u.at[0], u.at[1],
                  u.at[2]);
    out << line;
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        double v = std::exp(-0.1 * ((i - 2) * (i - 2) + j * j + k));
        for (const Nucleus& u : nuclei)
          if (std::lround(u.at[0] / step) == i && std::lround(u.at[1] / step) == j &&
              std::lround(u.at[2] / step) == k)
            v += spike;
        std::snprintf(line, sizeof line, "%14.6E\n", v);
        out << line;
      }
  return out.str();
}

// The words of the warning's first line before the nuclei it names.
const std::string warning = "lies within 0.02 A of the nucleus of:";

struct Case {
  const char* name;
  std::vector<Nucleus> nuclei;
  const char* operation;  // the answers after the format: STAT, FFT or FOUR with their questions
  const char* named;      // what the warning names, or nullptr for no warning
};

TEST(GridNodesOnNuclei, NucleiWithinTwoHundredthsOfAnAngstromOfANodeAreNamed) {
  // Node (2, 3, 1) of the cube lies at (1.0, 1.5, 0.5) bohr. 0.01 A is 0.018897 bohr.
  const double off_001 = 0.01 / bohr, off_003 = 0.03 / bohr;
  const std::string stat = "STAT\ng.cube\n\nN\n0\n";
  const std::string fft = "FFT\ng.cube\nf.hkl\n0\nFP\n";
  const std::string four = "FOUR\ng.cube\nf.hkl\n0 0\n0 0\n0 0\n";
  const std::vector<Case> cases = {
      // The statistics sum the nodes: a node whose value is 0.5 % of the sum (the smooth bump's) does
      // not dominate it, on a nucleus or not (the cusp's node: next test).
      {"STAT, a nucleus on a node", {{6, {1.0, 1.5, 0.5}}}, stat.c_str(), nullptr},
      {"STAT, 0.01 A from a node", {{1, {1.0, 1.5, 0.5 + off_001}}}, stat.c_str(), nullptr},
      {"STAT, 0.03 A from every node", {{6, {1.0, 1.5 + off_003, 0.5}}}, stat.c_str(), nullptr},
      {"STAT, nuclei between the nodes",
       {{6, {1.25, 1.5, 0.5}}, {8, {0.25, 0.25, 0.25}}},
       stat.c_str(),
       nullptr},
      {"STAT, a ghost atom (Z 0) on a node", {{0, {1.0, 1.5, 0.5}}}, stat.c_str(), nullptr},
      // A cell grid is one period: a nucleus a whole period away lies on a node of the next cell,
      // which the transforms sum, while the statistics of the grid alone never reach it.
      {"STAT, a node one period away", {{6, {1.0 + 6 * step, 1.5, 0.5}}}, stat.c_str(), nullptr},
      {"FFT, a node one period away",
       {{6, {1.0 + 6 * step, 1.5, 0.5}}},
       fft.c_str(),
       " atom 1 Z 6 (0.0000 A)"},
      {"FFT, one nucleus listed at two faces of the cell",
       {{6, {0.0, 1.5, 0.5}}, {6, {6 * step, 1.5, 0.5}}},
       fft.c_str(),
       " atom 1 Z 6 (0.0000 A)"},
      {"FFT, nuclei between the nodes", {{6, {1.25, 1.5, 0.5}}}, fft.c_str(), nullptr},
      {"FOUR, a nucleus on a node", {{7, {2.5, 0.0, 2.0}}}, four.c_str(), " atom 1 Z 7 (0.0000 A)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.write_file("g.cube", cube(6, c.nuclei));
    s.write_file("job.inp", std::string("\nGRID\nCU\n") + c.operation + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    const std::string check = Session::read_file(s.dir / "qubrex.check");
    if (c.named == nullptr) {
      for (const std::string* text : {static_cast<const std::string*>(&s.console.output), &report, &check})
        EXPECT_EQ(text->find(warning), std::string::npos) << *text;
      continue;
    }
    const std::string line = "a node of the grid of g.cube " + warning + c.named;
    EXPECT_NE(report.find("\n" + line), std::string::npos) << report;
    EXPECT_NE(s.console.output.find("\n " + line), std::string::npos) << s.console.output;
    EXPECT_NE(check.find(line), std::string::npos) << check;
    // Each nucleus once.
    EXPECT_EQ(testing_support::count(report, warning), 1u);
    EXPECT_EQ(testing_support::count(testing_support::lines_with(report, warning), " atom "), 1u) << report;
  }
}

// The second grid of STAT, another file, has its own nuclei, judged with its file. The carbon on a
// node of b.cube holds 0.5 % of its sum, the value of a smooth function there: it is not named.
TEST(GridNodesOnNuclei, StatNamesTheNucleiOfEachOfItsTwoGrids) {
  Session s;
  s.write_file("a.cube", cube(6, {{6, {1.25, 1.5, 0.5}}}));
  s.write_file("b.cube", cube(6, {{8, {0.25, 0.25, 0.25}}, {6, {1.0, 1.5, 0.5}}}));
  s.write_file("job.inp", "\nGRID\nCU\nSTAT\na.cube\nb.cube\nN\n0\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_EQ(report.find("the grid of a.cube"), std::string::npos) << report;
  EXPECT_EQ(report.find("the grid of b.cube"), std::string::npos) << report;
}

// A node that samples a cusp weighs in the sum of the statistics: its nucleus is named, with the
// grid it lies on, where the node holds 1 % of the sum or more: the smooth bump sums to 70.56 and
// holds 0.37 at node (2, 3, 1), so a spike of 0.3 there (0.94 % of the sum) is not named and one of
// 0.4 (1.08 %) is; a nucleus 0.03 A from every node never is. FFT names a node on a nucleus whatever it holds
// (every structure factor carries it).
TEST(GridNodesOnNuclei, StatNamesANodeByItsWeightInTheSum) {
  const double off_001 = 0.01 / bohr, off_003 = 0.03 / bohr;
  const struct {
    const char* name;
    std::vector<Nucleus> nuclei;
    double spike;
    const char* answers;
    const char* named;
  } cases[] = {
      {"a cusp of 1 % on a node",
       {{6, {1.0, 1.5, 0.5}}},
       0.9,
       "STAT\ng.cube\n\nN\n0\n",
       " atom 1 Z 6 (0.0000 A)"},
      {"a cusp of 0.94 % on a node", {{6, {1.0, 1.5, 0.5}}}, 0.3, "STAT\ng.cube\n\nN\n0\n", nullptr},
      {"a cusp 0.01 A from its node",
       {{8, {1.0, 1.5, 0.5 + off_001}}},
       50.0,
       "STAT\ng.cube\n\nN\n0\n",
       " atom 1 Z 8 (0.0100 A)"},
      {"a cusp 0.03 A from every node",
       {{8, {1.0, 1.5 + off_003, 0.5}}},
       50.0,
       "STAT\ng.cube\n\nN\n0\n",
       nullptr},
      {"FFT, the smooth bump on a node",
       {{6, {1.0, 1.5, 0.5}}},
       0.0,
       "FFT\ng.cube\nf.hkl\n0\nFP\n",
       " atom 1 Z 6 (0.0000 A)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.write_file("g.cube", cube(6, c.nuclei, c.spike));
    s.write_file("job.inp", std::string("\nGRID\nCU\n") + c.answers + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    if (c.named == nullptr)
      EXPECT_EQ(report.find(warning), std::string::npos) << report;
    else
      EXPECT_NE(report.find("\na node of the grid of g.cube " + warning + c.named), std::string::npos)
          << report;
  }
}

}  // namespace
