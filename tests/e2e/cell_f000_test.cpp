// The F(000) of a density map over one unit cell, judged against the electrons the model puts in the
// cell: STAT, GRID STAT and GRID FFT say when it misses by more than 0.5 % of the cell's electrons,
// for X-PLOR and cube maps, and say nothing new when it agrees or when there is nothing to compare.
//
// The model is tests/data/e2e/p2_cell.par (P2, beta 97 degrees): O1 on the twofold axis at
// (0, 0.3, 0) with MUL 2, C1 of occupancy 0.5 with a P00 of 0.05, H1; the electrons of its cell, by
// hand in its header: 15.95 for TOT, 11.95 for VAL, -0.05 for DEF (tolerance 0.0798 e). On 20 nodes
// along b the nucleus of O1 is a node (0.3 = 6/20): the total density's cusp is summed as if it
// filled a node.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::count;
using testing_support::Session;
using testing_support::value_after;

const std::string model = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/p2_cell.par");
constexpr double a = 4.0, b = 4.5, c = 3.8;

std::string counts(const std::vector<int>& n) {
  return std::to_string(n[0]) + " " + std::to_string(n[1]) + " " + std::to_string(n[2]);
}

// The far corner of a cell grid: each axis a (n - 1) / n, no plane repeating the first. `shrink`
// takes it a step short along a (a box that misses the cell's last plane).
std::string corner(const std::vector<int>& n, int shrink = 0) {
  char text[96];
  std::snprintf(text, sizeof text, "%.6f %.6f %.6f", a * (n[0] - 1 - shrink) / n[0], b * (n[1] - 1) / n[1],
                c * (n[2] - 1) / n[2]);
  return text;
}

// STAT of the crystal (AUTO) over the cell, then GRID STAT and GRID FFT of the file.
std::string stat_and_grid(const std::string& kind, const std::string& format, const std::vector<int>& n,
                          int shrink) {
  const std::string file = format == "XP" ? "cell.xplor" : "cell.cube";
  std::string stat = "STAT\n" + kind + "\n" + (format == "XP" ? "XP" : "CU") + "\nAUTO\n";
  if (format == "XP")
    stat += "Y\n\nA\n0 0 0 " + corner(n, shrink) + "\n" + counts(n) + "\n\n" + file + "\n";
  else
    stat += "\n\nA\n0 0 0\nX\n" + corner(n, shrink) + "\n\n" + counts(n) + "\n" + file + "\n";
  stat += "GRID\n" + format + "\nSTAT\n" + file + "\n\nN\n0\n";
  // GRID FFT refuses a grid that is not one cell.
  if (shrink == 0) stat += "GRID\n" + format + "\nFFT\n" + file + "\ncell.hkl\n0.7\nFP\n";
  return stat;
}

struct Case {
  const char* name;
  const char* kind;
  const char* format;
  std::vector<int> nodes;
  int shrink;             // steps short of the cell along a
  const char* electrons;  // the electrons said for the kind, or nullptr when nothing is said
};

TEST(CellF000, AMapOfTheCellIsJudgedAgainstTheElectronsOfTheCell) {
  const std::vector<Case> cases = {
      {"total density, X-PLOR, a node on O1", "TOT", "XP", {20, 20, 19}, 0, "15.9500"},
      {"total density, cube, a node on O1", "TOT", "CU", {20, 20, 19}, 0, "15.9500"},
      {"valence density, X-PLOR, a node on O1", "VAL", "XP", {20, 20, 19}, 0, "11.9500"},
      // F(000) -0.0834 against -0.05: within the tolerance.
      {"deformation density, X-PLOR, a node on O1", "DEF", "XP", {20, 20, 19}, 0, nullptr},
      // 0.07 A apart: F(000) 11.9553 against 11.95.
      {"valence density, X-PLOR, fine nodes", "VAL", "XP", {60, 66, 56}, 0, nullptr},
      // A step short of the cell along a: not a map of the cell, nothing to compare.
      {"total density, a box short of the cell", "TOT", "XP", {20, 20, 19}, 1, nullptr},
  };
  const std::string judged = " density of the model puts ";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("cell.par", model);
    s.write_file("job.inp", "cell.par\n" + stat_and_grid(k.kind, k.format, k.nodes, k.shrink) + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    ASSERT_NE(report.find(" summation over volume :"), std::string::npos) << report;
    ASSERT_EQ(fs::exists(s.dir / "cell.hkl"), k.shrink == 0);
    if (k.electrons == nullptr) {
      for (const std::string* text : std::vector<const std::string*>{&report, &s.console.output})
        EXPECT_EQ(text->find("F(000) of"), std::string::npos) << *text;
      continue;
    }
    const std::string said = std::string(k.kind) + judged + k.electrons + " e in the cell: ";
    const std::string file = std::string(k.format) == "XP" ? "cell.xplor" : "cell.cube";
    // STAT, GRID STAT and GRID FFT, each once, on the console and in the report.
    for (const std::string* text : std::vector<const std::string*>{&report, &s.console.output}) {
      EXPECT_EQ(count(*text, "F(000) of the map is "), 1u) << *text;
      EXPECT_EQ(count(*text, "F(000) of the grid of " + file + " is "), 2u) << *text;
      EXPECT_EQ(count(*text, said), 3u) << *text;
      EXPECT_EQ(count(*text, " every structure factor of the map carries this error"), 3u);
      EXPECT_EQ(count(*text, " use a VAL or DEF map, the model's own structure factors"), 3u);
    }
    // The map's F(000) is the sum it printed, and the difference is F(000) less the electrons.
    const double sum = value_after(report, " summation over volume :");
    const double f000 = value_after(report, "F(000) of the map is ");
    EXPECT_NEAR(f000, sum, 1e-4);
    EXPECT_NEAR(value_after(report, said), f000 - std::stod(k.electrons), 2e-4);
    // In the report: after the integral of GRID STAT.
    EXPECT_LT(report.find(" simple integration of map1 (order 1)"),
              report.find("F(000) of the grid of " + file));
  }
}

// GRID judges a map only against a model read, with the atomic data of its species: without a model
// it says nothing new; with a model whose data no calculation has read yet, one line says that
// F(000) is not judged.
TEST(CellF000, GridWithoutTheModelsElectronsSaysNothingOrThatItDoesNotJudge) {
  std::string map;
  {
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("cell.par", model);
    s.write_file("job.inp", "cell.par\nSTAT\nTOT\nXP\nAUTO\nY\n\nA\n0 0 0 " + corner({20, 20, 19}) +
                                "\n20 20 19\n\ncell.xplor\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    map = Session::read_file(s.dir / "cell.xplor");
  }
  const std::string grid =
      "GRID\nXP\nSTAT\ncell.xplor\n\nN\n0\nGRID\nXP\nFFT\ncell.xplor\ncell.hkl\n0.7\nFP\nSTOP\n";
  const std::string not_judged =
      " F(000) of the grid of cell.xplor is not judged against the electrons of the cell: no calculation on"
      " the model has read its atomic data yet (a STAT before GRID does)";
  for (const bool with_model : {false, true}) {
    SCOPED_TRACE(with_model ? "a model read" : "no model");
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("cell.par", model);
    s.write_file("cell.xplor", map);
    s.write_file("job.inp", (with_model ? "cell.par\n" : "\n") + grid);
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    ASSERT_NE(report.find(" simple integration of map1 (order 1)"), std::string::npos) << report;
    for (const std::string* text : std::vector<const std::string*>{&report, &s.console.output}) {
      EXPECT_EQ(text->find("in the cell: "), std::string::npos) << *text;
      EXPECT_EQ(count(*text, not_judged), with_model ? 2u : 0u) << *text;
    }
  }
}

}  // namespace
