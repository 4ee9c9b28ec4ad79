// GRID FFT says where the reflections it lists pass what the map's nodes carry: the limits by density
// kind and node spacing against the figures measured with numpy (tools/cell_map_aliasing.py), and the
// line of the command, said only where the list passes the limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gridtools/grid_fourier.hpp"
#include "gridtools_fixture.hpp"
#include "reflections/node_resolution.hpp"
#include "support/session.hpp"

namespace {

using reflections::carried_resolution;
using reflections::map_density_of_kind;
using testing_support::Session;

// The largest s (A^-1) up to which every shell of 0.05 A^-1 of a crystal's cell map (STAT, AUTO)
// kept sum |F_map - F| / sum |F| within 5 % against the crystal's structure factors in closed form
// (numpy; 0: not even the lowest shell). The rule must not claim more than any of them.
struct Measured {
  const char* crystal;
  const char* kind;
  double spacing;
  double s_within;
};

TEST(CarriedResolution, NoLimitPassesWhatTheMeasuredCrystalsKeep) {
  const Measured measured[] = {
      {"formic acid Pna21", "TOT", 0.100, 0.60}, {"formic acid Pna21", "TOT", 0.150, 0.0},
      {"alanine P212121", "TOT", 0.100, 0.90},   {"urea P-421m", "TOT", 0.099, 1.00},
      {"formamide P21/c", "TOT", 0.200, 0.0},    {"naphthalene P21/a", "TOT", 0.149, 0.30},
      {"naphthalene P21/a", "VAL", 0.197, 0.35}, {"formic acid Pna21", "VAL", 0.100, 0.65},
      {"urea P-421m", "VAL", 0.146, 0.25},       {"urea P-421m", "VAL", 0.199, 0.30},
      {"urea P-421m", "VAL", 0.234, 0.0},        {"alanine P212121", "VAL", 0.150, 0.55},
      {"formic acid Pna21", "DEF", 0.100, 1.35}, {"formic acid Pna21", "DEF", 0.150, 0.90},
      {"alanine P212121", "DEF", 0.200, 0.60},   {"alanine P212121", "DEF", 0.248, 0.50},
      {"formic acid Pna21", "DEF", 0.289, 0.55}, {"formamide P21/c", "DEF", 0.300, 0.55},
      {"formic acid Pna21", "DEF", 0.400, 0.0},  {"formamide P21/c", "DEF", 0.500, 0.0},
  };
  for (const Measured& m : measured) {
    const auto carried = carried_resolution(map_density_of_kind(m.kind), m.spacing);
    EXPECT_TRUE(carried.within_accuracy) << m.kind;
    EXPECT_LE(carried.s, m.s_within + 1e-9) << m.crystal << " " << m.kind << " " << m.spacing;
  }
  // The kinds of one class share its rule; a map of no known kind is held to the sampling limit.
  EXPECT_EQ(map_density_of_kind("NEU"), map_density_of_kind("TOT"));
  EXPECT_EQ(map_density_of_kind("NVA"), map_density_of_kind("VAL"));
  EXPECT_EQ(map_density_of_kind("MUL"), map_density_of_kind("DEF"));
  const auto unknown = carried_resolution(map_density_of_kind(""), 0.5);
  EXPECT_FALSE(unknown.within_accuracy);
  EXPECT_DOUBLE_EQ(unknown.s, 0.5);
}

// A smooth map over a cubic cell of `edge` A, n nodes along each edge, whose first remark is `title`.
std::string cell_map(int n, double edge, const std::string& title) {
  std::string text = gridtools_test::xplor_text({n, n, n}, {n, n, n}, {0, 0, 0},
                                                {edge, edge, edge, 90, 90, 90}, [n](int i, int j, int k) {
                                                  const double x = 2.0 * M_PI / n;
                                                  return 0.1 * std::cos(x * i) * std::cos(x * (j + 2 * k));
                                                });
  const std::string remark = " REMARKS test map";
  text.replace(text.find(remark), remark.size(), "REMARK " + title);
  return text;
}

// The reflections that GRID FFT lists for resolution d (all for 0) on n nodes a cubic cell of `edge`
// A, those of them beyond s_limit and the largest s among them.
struct Counted {
  long written = 0, beyond = 0;
  double top = 0.0;
};
Counted count(int n, double edge, double d, double s_limit) {
  Counted c;
  for (int h = -(n / 2); h <= (n - 1) / 2; ++h)
    for (int k = -(n / 2); k <= (n - 1) / 2; ++k)
      for (int l = -(n / 2); l <= (n - 1) / 2; ++l) {
        const double s = 0.5 * std::sqrt(double(h * h + k * k + l * l)) / edge;
        if (!(d * s < 0.5)) continue;
        ++c.written;
        if (s > s_limit) ++c.beyond;
        c.top = std::max(c.top, s);
      }
  return c;
}

TEST(CarriedResolution, FftSaysWhereTheListPassesWhatTheNodesCarryAndOnlyThere) {
  struct Case {
    const char* title;
    int nodes;
    double resolution;
    std::string said;  // the start of the line, empty: no line
    double s_limit;
    std::string past = "it";  // what the reflections counted lie beyond
  };
  // 6 A cells: nodes 0.5 A apart carry no reflection of a DEF map; 0.25 A apart, up to s = 0.48,
  // which a list to 1.2 A (s < 0.42) stays within; a map that STAT did not write is held to 1/(4h).
  const Case cases[] = {
      // Nodes that carry none but F(000) say so in words.
      {"DEF  Static Density generated for file x.par", 12, 0.7,
       " the nodes, 0.500 A apart, carry no structure factor of a DEF map to within 5 % beyond F(000): ", 0.0,
       "F(000)"},
      {"DEF  Static Density generated for file x.par", 24, 1.2, "", 0.48},
      {"VAL  Static Density generated for file x.par", 24, 1.2,
       " the nodes, 0.250 A apart, carry no structure factor of a VAL map to within 5 % beyond F(000): ", 0.0,
       "F(000)"},
      {"a map of another program", 12, 0.0,
       " the nodes, 0.500 A apart, carry no structure factor of a map of unknown kind beyond s = 0.50 A^-1, "
       "where"
       " each reflection meets its alias: ",
       0.5},
      {"a map of another program", 12, 1.0, "", 0.5},
  };
  for (const Case& c : cases) {
    Session s;
    s.write_file("m.xplor", cell_map(c.nodes, 6.0, c.title));
    s.write_file("job.inp",
                 "\nGRID\nXP\nFFT\nm.xplor\nf.hkl\n" + std::to_string(c.resolution) + "\nFS\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
    const std::string report = Session::read_file(s.dir / "job.out");
    const Counted n = count(c.nodes, 6.0, c.resolution, c.s_limit);
    if (c.said.empty()) {
      EXPECT_EQ(n.beyond, 0) << c.title;  // the case is what it says
      EXPECT_EQ(s.console.output.find(" A apart, carry"), std::string::npos) << s.console.output;
      EXPECT_EQ(report.find(" A apart, carry"), std::string::npos) << report;
      continue;
    }
    char tail[80];
    std::snprintf(tail, sizeof tail, "%.2f", n.top);
    const std::string line = c.said + std::to_string(n.beyond) + " of the " + std::to_string(n.written) +
                             " reflections written lie beyond " + c.past + ", up to s = " + tail + "\n";
    EXPECT_NE(s.console.output.find(line), std::string::npos) << line << "\n" << s.console.output;
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
}

// The spacing has the digits the rule reads: where three decimals would name nodes that carry a
// limit these do not (0.1003 A printed 0.100 A would carry a total density to s = 0.60), the line
// has as many more as it takes; nodes that carry nothing say so in words.
TEST(CarriedResolution, TheLineGivesTheSpacingWithTheDigitsTheRuleReads) {
  const struct {
    const char* kind;
    double spacing;
    const char* said;
  } cases[] = {
      {"TOT", 0.1003,
       " the nodes, 0.1003 A apart, carry no structure factor of a TOT map to within 5 % beyond F(000)"},
      {"TOT", 0.1,
       " the nodes, 0.100 A apart, carry the structure factors of a TOT map to within 5 % only up to s = "
       "0.60"},
      {"TOT", 0.0833,
       " the nodes, 0.083 A apart, carry the structure factors of a TOT map to within 5 % only up to s = "
       "0.72"},
      {"VAL", 0.2000004,
       " the nodes, 0.2000004 A apart, carry no structure factor of a VAL map to within 5 % beyond F(000)"},
      {"VAL", 0.1996,
       " the nodes, 0.200 A apart, carry the structure factors of a VAL map to within 5 % only up to s = "
       "0.25"},
      {"DEF", 0.30004,
       " the nodes, 0.30004 A apart, carry no structure factor of a DEF map to within 5 % beyond F(000)"},
      {"", 0.5,
       " the nodes, 0.500 A apart, carry no structure factor of a map of unknown kind beyond s = 0.50 A^-1"},
      // A limit that moves with the spacing by less than its last digit keeps three decimals.
      {"", 10.0 / 3.0,
       " the nodes, 3.333 A apart, carry no structure factor of a map of unknown kind beyond s = "},
  };
  for (const auto& c : cases) {
    const auto carried = carried_resolution(map_density_of_kind(c.kind), c.spacing);
    const std::string line = gridtools::carried_line(c.kind, c.spacing, carried, 10, 11, 0.71);
    EXPECT_EQ(line.rfind(c.said, 0), 0u) << line;
    const std::string past = carried.within_accuracy && carried.s == 0.0 ? "F(000)" : "it";
    EXPECT_NE(line.find(": 10 of the 11 reflections written lie beyond " + past + ", up to s = 0.71"),
              std::string::npos)
        << line;
  }
}

}  // namespace
