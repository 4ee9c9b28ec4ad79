// The F(000) of a density map over one unit cell, judged against the electrons that what made the map
// puts in the cell: STAT, GRID STAT and GRID FFT say when it misses by more than 0.5 % of the cell's
// electrons, for X-PLOR and cube maps, in words that fit the map's kind and node spacing, and say
// nothing new when it agrees or when there is nothing to compare.
//
// The models are in tests/data/e2e, each with the electrons of its cell by hand in its header:
// p2_cell.par (P2, beta 97 degrees: O1 on the twofold axis at (0, 0.3, 0) with MUL 2, C1 of occupancy
// 0.5 with a P00 of 0.05, H1; 15.95 e for TOT, 11.95 for VAL, -0.05 for DEF, tolerance 0.0798 e);
// p2m_repeated.par (the same atoms in P2/m, whose SYMM record lists the inverted operators beside
// CENT: 4 distinct operations of 8); p2_charged.par (p2_cell.par with charged atoms, 13.35 valence
// electrons, 12 once neutralised); water_c2c_cell.par and water_i2a_cell.par (a water on a twofold
// axis, MUL 2, in a C- and an I-centred cell with CENT); formamide_p21n.par (P21/n, multipoles to
// l = 4, kappas apart from 1, hydrogens). On 20 nodes along b the nucleus of O1 of the P2 cells is a
// node (0.3 = 6/20): the total density's cusp is summed as if it filled a node.
#include <fcntl.h>  // for AT_FDCWD
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::count;
using testing_support::Session;
using testing_support::value_after;

// A model of the tests: its parameters file and the edges of its cell (A).
struct Model {
  const char* file;
  double a, b, c;
};
const Model p2_cell{"p2_cell.par", 4.0, 4.5, 3.8};
const Model p2m_repeated{"p2m_repeated.par", 4.0, 4.5, 3.8};
const Model p2_charged{"p2_charged.par", 4.0, 4.5, 3.8};
const Model water_c2c{"water_c2c_cell.par", 7.0, 5.0, 4.6};
const Model water_i2a{"water_i2a_cell.par", 7.0, 5.0, 4.6};
const Model formamide{"formamide_p21n.par", 3.61, 9.04, 6.99};
// Pna21, four molecules of a formic-acid-like HCOOH a cell: as written, with every x + 1 (its molecule
// a cell away), and with charged oxygens (0.57 valence electrons a molecule above the neutral 18).
const Model formic{"../topology/formic_pna21.par", 10.4, 3.9, 5.6};
const Model formic_x1{"formic_x1.par", 10.4, 3.9, 5.6};
const Model formic_charged{"formic_charged.par", 10.4, 3.9, 5.6};

fs::path model_path(const Model& m) { return fs::path(QUBREX_TEST_DATA) / "e2e" / m.file; }

std::string counts(const std::vector<int>& n) {
  return std::to_string(n[0]) + " " + std::to_string(n[1]) + " " + std::to_string(n[2]);
}

// The far corner of a cell grid: each axis a (n - 1) / n, no plane repeating the first. `shrink`
// takes it a step short along a (a box that misses the cell's last plane).
std::string corner(const Model& m, const std::vector<int>& n, int shrink = 0) {
  char text[96];
  std::snprintf(text, sizeof text, "%.6f %.6f %.6f", m.a * (n[0] - 1 - shrink) / n[0],
                m.b * (n[1] - 1) / n[1], m.c * (n[2] - 1) / n[2]);
  return text;
}

// STAT of the crystal (AUTO) over the cell into `file`, X-PLOR (XP) or cube (CU).
std::string stat_cell(const Model& m, const std::string& kind, const std::string& format,
                      const std::vector<int>& n, const std::string& file, int shrink = 0) {
  std::string stat = "STAT\n" + kind + "\n" + format + "\nAUTO\n";
  if (format == "XP")
    return stat + "Y\n\nA\n0 0 0 " + corner(m, n, shrink) + "\n" + counts(n) + "\n\n" + file + "\n";
  return stat + "\n\nA\n0 0 0\nX\n" + corner(m, n, shrink) + "\n\n" + counts(n) + "\n" + file + "\n";
}
// STAT over the cell into an X-PLOR file with another symmetry answer: CELL asks the node counts of
// the cell it frames itself, every other answer the limits as AUTO does.
std::string stat_cell_with(const Model& m, const std::string& kind, const std::string& answer,
                           const std::vector<int>& n, const std::string& file) {
  if (answer == "CELL") return "STAT\n" + kind + "\nXP\nCELL\nD\n" + counts(n) + "\n\n" + file + "\n";
  return "STAT\n" + kind + "\nXP\n" + answer + "\nY\n\nA\n0 0 0 " + corner(m, n) + "\n" + counts(n) + "\n\n" +
         file + "\n";
}
std::string grid_stat(const std::string& format, const std::string& file) {
  return "GRID\n" + format + "\nSTAT\n" + file + "\n\nN\n0\n";
}
std::string grid_fft(const std::string& format, const std::string& file, const std::string& hkl) {
  return "GRID\n" + format + "\nFFT\n" + file + "\n" + hkl + "\n0.7\nFP\n";
}

// Runs the commands on the model (its name the commands file's first line) in the session, with the
// shipped library unless the session's kelpo.ini was written before; returns the report.
std::string run_on(Session& s, const Model& m, const std::string& commands, bool library = true) {
  if (library) testing_support::library_in_ini(s);
  s.write_file("cell.par", Session::read_file(model_path(m)));
  s.write_file("job.inp", "cell.par\n" + commands + "STOP\n");
  EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  return Session::read_file(s.dir / "job.out");
}

// The words of a warning: the cause on a map whose nodes resolve the density, and the advice by what
// the map's kind holds (the core, the valence density, a deformation density).
const std::string nuclei_cause =
    " every structure factor of the map carries this error: its nodes near the nuclei sample the cusps"
    " of their densities (a map written without the symmetry answer AUTO also lacks images)";
const std::string core_advice =
    " use a VAL or DEF map, the model's own structure factors (its refinement program's FCAL or FDEF"
    " list), or finer nodes none of which lies near a nucleus";
const std::string valence_advice =
    " use a DEF map, the model's own structure factors (its refinement program's FCAL or FDEF list), or"
    " finer nodes none of which lies near a nucleus";

struct Case {
  const char* name;
  const Model* model;
  const char* kind;
  const char* format;
  std::vector<int> nodes;
  int shrink;             // steps short of the cell along a
  const char* electrons;  // the electrons said for the kind, or nullptr when nothing is said
  const std::string* advice = nullptr;
};

TEST(CellF000, AMapOfTheCellIsJudgedAgainstTheElectronsOfTheCell) {
  const std::vector<Case> cases = {
      {"total density, X-PLOR, a node on O1",
       &p2_cell,
       "TOT",
       "XP",
       {20, 20, 19},
       0,
       "15.9500",
       &core_advice},
      {"total density, cube, a node on O1", &p2_cell, "TOT", "CU", {20, 20, 19}, 0, "15.9500", &core_advice},
      {"valence density, X-PLOR, a node on O1",
       &p2_cell,
       "VAL",
       "XP",
       {20, 20, 19},
       0,
       "11.9500",
       &valence_advice},
      // F(000) -0.0834 against -0.05: within the tolerance.
      {"deformation density, X-PLOR, a node on O1", &p2_cell, "DEF", "XP", {20, 20, 19}, 0, nullptr},
      // 0.07 A apart: F(000) 11.9553 against 11.95.
      {"valence density, X-PLOR, fine nodes", &p2_cell, "VAL", "XP", {60, 66, 56}, 0, nullptr},
      // A step short of the cell along a: not a map of the cell, nothing to compare.
      {"total density, a box short of the cell", &p2_cell, "TOT", "XP", {20, 20, 19}, 1, nullptr},
      // The density sums each of the 4 distinct operations once: 31.90 e, not the 63.80 of 8.
      {"operators repeated beside CENT, total density, a node on O1",
       &p2m_repeated,
       "TOT",
       "XP",
       {20, 20, 19},
       0,
       "31.9000",
       &core_advice},
      // F(000) 23.9018 against 23.90.
      {"operators repeated beside CENT, valence density, fine nodes",
       &p2m_repeated,
       "VAL",
       "XP",
       {40, 45, 38},
       0,
       nullptr},
      {"a C-centred cell with CENT, total density, a node on O1",
       &water_c2c,
       "TOT",
       "XP",
       {20, 20, 20},
       0,
       "40.0000",
       &core_advice},
      // F(000) 32.0147 against 32.00.
      {"an I-centred cell with CENT, valence density, fine nodes",
       &water_i2a,
       "VAL",
       "XP",
       {56, 40, 38},
       0,
       nullptr},
      // Nodes 0.3 A apart, the usual spacing: the nuclei are blamed.
      {"formamide in P21/n, total density, nodes 0.3 A apart",
       &formamide,
       "TOT",
       "XP",
       {12, 30, 24},
       0,
       "95.3600",
       &core_advice},
  };
  const std::string judged = " density of the model puts ";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Session s;
    const std::string file = std::string(k.format) == "XP" ? "cell.xplor" : "cell.cube";
    std::string commands =
        stat_cell(*k.model, k.kind, k.format, k.nodes, file, k.shrink) + grid_stat(k.format, file);
    // GRID FFT refuses a grid that is not one cell.
    if (k.shrink == 0) commands += grid_fft(k.format, file, "cell.hkl");
    const std::string report = run_on(s, *k.model, commands);
    ASSERT_NE(report.find(" summation over volume :"), std::string::npos) << report;
    ASSERT_EQ(fs::exists(s.dir / "cell.hkl"), k.shrink == 0);
    if (k.electrons == nullptr) {
      for (const std::string* text : std::vector<const std::string*>{&report, &s.console.output})
        EXPECT_EQ(text->find("F(000) of"), std::string::npos) << *text;
      continue;
    }
    const std::string said = std::string(k.kind) + judged + k.electrons + " e in the cell: ";
    // STAT, GRID STAT and GRID FFT, each once, on the console and in the report.
    for (const std::string* text : std::vector<const std::string*>{&report, &s.console.output}) {
      EXPECT_EQ(count(*text, "F(000) of the map is "), 1u) << *text;
      EXPECT_EQ(count(*text, "F(000) of the grid of " + file + " is "), 2u) << *text;
      EXPECT_EQ(count(*text, said), 3u) << *text;
      EXPECT_EQ(count(*text, nuclei_cause), 3u);
      EXPECT_EQ(count(*text, *k.advice), 3u);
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

// The electrons of the cell of each model, as an independent count gives them (numpy: the populations
// weighted Q/MUL times the distinct operations of the space group, tests/e2e/cell_electrons.py), are
// those a coarse map is judged against. Nodes 3 to an edge are far too few for any density: the
// warning says so, with the spacing, and advises nodes 0.3 A apart before what fits the kind; GRID
// STAT of the map says the same.
TEST(CellF000, ACoarseMapIsToldItsNodesAreFarTooFewAgainstTheElectronsOfTheCell) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("numpy"));
  struct Row {
    const Model* model;
    std::vector<std::string> kinds;
  };
  const std::string cause_head = " every structure factor of the map carries this error: its nodes, up to ";
  const std::string cause_tail =
      " A apart, are far too few for the density of the model, which changes within tenths of an Angstrom";
  const std::string coarse_head = " use nodes 0.3 A apart or closer, none of them near a nucleus, ";
  const std::vector<std::pair<std::string, std::string>> advice = {
      {"TOT",
       "a VAL or DEF map, or the model's own structure factors (its refinement program's FCAL or FDEF list)"},
      {"VAL", "a DEF map, or the model's own structure factors (its refinement program's FCAL or FDEF list)"},
      {"DEF", "or the model's own structure factors (its refinement program's FDEF list)"}};
  for (const Row& row :
       {Row{&p2_cell, {"TOT", "VAL", "DEF"}}, Row{&p2m_repeated, {"TOT", "VAL", "DEF"}},
        Row{&water_c2c, {"TOT", "VAL"}}, Row{&water_i2a, {"TOT", "VAL"}}, Row{&formamide, {"TOT", "VAL"}}}) {
    SCOPED_TRACE(row.model->file);
    Session s;
    // The independent count: TOT VAL DEF.
    const std::string out = (s.dir / "numpy.txt").string();
    const std::string line = testing_support::python_with("numpy").command + " '" + QUBREX_SOURCE_DIR +
                             "/tests/e2e/cell_electrons.py' '" + model_path(*row.model).string() + "' '" +
                             testing_support::shipped_library().string() + "/kelpo.tab' > '" + out + "' 2>&1";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Session::read_file(out);
    std::istringstream numbers(Session::read_file(out));
    double tot = 0.0, val = 0.0, def = 0.0;
    numbers >> tot >> val >> def;

    std::string commands;
    for (const std::string& kind : row.kinds)
      commands += stat_cell(*row.model, kind, "XP", {3, 3, 3}, kind + ".xplor");
    commands += grid_stat("XP", "TOT.xplor");
    const std::string report = run_on(s, *row.model, commands);
    EXPECT_NEAR(value_after(report, "of the cell's "), tot, 1e-4) << report;
    char spacing[16];
    std::snprintf(spacing, sizeof spacing, "%.2f",
                  std::max({row.model->a, row.model->b, row.model->c}) / 3.0);
    for (const std::string& kind : row.kinds) {
      SCOPED_TRACE(kind);
      const double expected = kind == "TOT" ? tot : kind == "VAL" ? val : def;
      EXPECT_NEAR(value_after(report, kind + " density of the model puts "), expected, 1e-4) << report;
      const auto words =
          std::find_if(advice.begin(), advice.end(), [&](const auto& a) { return a.first == kind; });
      EXPECT_EQ(count(report, coarse_head + words->second + "\n"), kind == "TOT" ? 2u : 1u) << report;
    }
    EXPECT_EQ(count(report, cause_head + spacing + cause_tail), row.kinds.size() + 1) << report;
    EXPECT_EQ(count(report, nuclei_cause), 0u);
  }
}

// Rewrites the file in place with the bytes it holds (its size kept), once the clock has moved past
// its last change, and sets its times back as `touch -r` does: only its change time tells.
void rewrite_in_place_keeping_times(const fs::path& file) {
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const fs::path probe = file.parent_path() / "clock.probe";
  for (struct stat now{};
       now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;) {
    std::ofstream(probe) << "x";
    ASSERT_EQ(::stat(probe.c_str(), &now), 0);
  }
  fs::remove(probe);
  const std::string text = Session::read_file(file);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A map file is held to what made it. A map this run wrote, to the model as it was then: neither a
// selection nor a neutralisation after it changes its count. A file this run did not write, to the
// model as its parameters file gives it: a neutralisation of this run does not change its count, and
// a map of neutralised populations read in a later run misses the file's 13.35 valence electrons. So
// does the map this run wrote once a command rewrote it in place, its size kept and its times set back:
// the run can no longer be sure it is the file it wrote.
TEST(CellF000, AMapFileIsHeldToTheModelThatMadeIt) {
  const std::string map = stat_cell(p2_charged, "VAL", "XP", {40, 45, 38}, "cell.xplor");
  const std::string select_o1 = "SELE\nATOM O1\nFINI\n";
  const std::string neutralise = "WRIT\nDIPO\nY\nY\nMASS\nd.pdb\n";
  struct Row {
    const char* name;
    std::string earlier_run;  // commands of a run before, which leaves its files
    std::string commands;
    const char* electrons;   // the electrons said, or nullptr when nothing is said
    bool rewritten = false;  // the SYST line rewrites cell.xplor in place, its times set back
  };
  const std::vector<Row> rows = {
      {"a selection after the map", "",
       map + select_o1 + grid_stat("XP", "cell.xplor") + grid_fft("XP", "cell.xplor", "cell.hkl"), nullptr},
      {"a neutralisation after the map", "", map + neutralise + grid_stat("XP", "cell.xplor"), nullptr},
      {"a neutralisation before the map", "", neutralise + map + grid_stat("XP", "cell.xplor"), nullptr},
      {"a map of an earlier run, neutralised in this one", map, neutralise + grid_stat("XP", "cell.xplor"),
       nullptr},
      {"a map of neutralised populations, read in a later run", neutralise + map,
       grid_stat("XP", "cell.xplor"), "13.3500"},
      {"a map of neutralised populations, rewritten in place with its times set back", "",
       neutralise + map +
           "SYST cp -p cell.xplor copy.xplor && cat copy.xplor > cell.xplor && touch -r copy.xplor "
           "cell.xplor\n" +
           grid_stat("XP", "cell.xplor"),
       "13.3500", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string earlier_map;
    if (!row.earlier_run.empty()) {
      Session earlier;
      run_on(earlier, p2_charged, row.earlier_run);
      earlier_map = Session::read_file(earlier.dir / "cell.xplor");
      ASSERT_FALSE(earlier_map.empty());
    }
    Session s;
    if (!earlier_map.empty()) s.write_file("cell.xplor", earlier_map);
    if (row.rewritten)
      s.console.while_command_runs = [&s] { rewrite_in_place_keeping_times(s.dir / "cell.xplor"); };
    const std::string report = run_on(s, p2_charged, row.commands);
    ASSERT_NE(report.find(" simple integration of map1 (order 1)"), std::string::npos) << report;
    for (const std::string* text : std::vector<const std::string*>{&report, &s.console.output}) {
      if (row.electrons == nullptr) {
        EXPECT_EQ(text->find("F(000) of"), std::string::npos) << *text;
        continue;
      }
      EXPECT_EQ(count(*text, "F(000) of the grid of cell.xplor is "), 1u) << *text;
      EXPECT_EQ(
          count(*text, std::string("VAL density of the model puts ") + row.electrons + " e in the cell: "),
          1u);
      // 1.35 e off, beyond what nodes 0.10 A apart can miss: the file may be another model's.
      EXPECT_EQ(count(*text,
                      " can miss wherever the nuclei lie: the file may be a map of another model, of a"
                      " selection of its atoms, of a neutralised model"),
                1u);
    }
    if (row.electrons != nullptr) {
      // The map's F(000) is that of the neutral cell, 12 valence electrons.
      EXPECT_NEAR(value_after(report, "F(000) of the grid of cell.xplor is "), 12.0, 0.01) << report;
    }
  }
}

// A saved map judged in a run of its own, GRID STAT and GRID FFT its first commands: with a model read
// it is judged against the model's electrons, whose species data the judgement reads itself (without
// the wave functions, which it does not need); where they cannot be read, one line says so and the
// command goes on; without a model, nothing is said.
TEST(CellF000, ASavedMapIsJudgedInARunOfItsOwn) {
  std::string map;
  {
    Session s;
    run_on(s, p2_cell, stat_cell(p2_cell, "TOT", "XP", {20, 20, 19}, "cell.xplor"));
    map = Session::read_file(s.dir / "cell.xplor");
  }
  const std::string grid = grid_stat("XP", "cell.xplor") + grid_fft("XP", "cell.xplor", "cell.hkl");
  const std::string judged = "TOT density of the model puts 15.9500 e in the cell: ";
  const std::string not_judged =
      " F(000) of the grid of cell.xplor is not judged against the electrons of the cell: the atomic tables"
      " file ";
  // A tables file whose first CHEM line names no species: the loader would end the run on it.
  const std::string nameless =
      "CHEM\n" + Session::read_file(testing_support::shipped_library() / "kelpo.tab");
  struct Row {
    const char* name;
    bool with_model;
    testing_support::IniFiles files;  // kelpo.ini's files in place of the library's
    bool judged;
  };
  for (const Row& row :
       {Row{"no model", false, {}, false}, Row{"a model read", true, {}, true},
        Row{"a model read, the wave-function file missing", true, {{"WAVE", "nowhere/WAVEF"}}, true},
        Row{"a model read, a tables file that cannot be read", true, {{"TABL", "bad.tab"}}, false}}) {
    SCOPED_TRACE(row.name);
    Session s;
    s.write_file("bad.tab", nameless);
    testing_support::write_library_ini(s.home, testing_support::shipped_library(), row.files);
    s.write_file("cell.xplor", map);
    s.write_file("cell.par", Session::read_file(model_path(p2_cell)));
    s.write_file("job.inp", (row.with_model ? "cell.par\n" : "\n") + grid + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    ASSERT_NE(report.find(" simple integration of map1 (order 1)"), std::string::npos) << report;
    EXPECT_TRUE(fs::exists(s.dir / "cell.hkl"));
    const bool unreadable = row.with_model && !row.judged;
    for (const std::string* text : std::vector<const std::string*>{&report, &s.console.output}) {
      EXPECT_EQ(count(*text, judged), row.judged ? 2u : 0u) << *text;
      EXPECT_EQ(count(*text, nuclei_cause), row.judged ? 2u : 0u);
      EXPECT_EQ(count(*text, not_judged), unreadable ? 2u : 0u) << *text;
      if (unreadable) {
        EXPECT_EQ(count(*text, "bad.tab cannot be read at the entry of O\n"), 2u) << *text;
      }
      EXPECT_EQ(count(*text, "F(000) of"), row.with_model ? 2u : 0u);
    }
  }
}

// The counts of a model by an independent numpy count (tests/e2e/cell_electrons.py): TOT VAL DEF.
std::vector<double> numpy_counts(Session& s, const Model& m) {
  const std::string out = (s.dir / "numpy.txt").string();
  const std::string line = testing_support::python_with("numpy").command + " '" + QUBREX_SOURCE_DIR +
                           "/tests/e2e/cell_electrons.py' '" + model_path(m).string() + "' '" +
                           testing_support::shipped_library().string() + "/kelpo.tab' > '" + out + "' 2>&1";
  const int status = std::system(line.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Session::read_file(out);
  std::istringstream numbers(Session::read_file(out));
  std::vector<double> tot_val_def(3, 0.0);
  numbers >> tot_val_def[0] >> tot_val_def[1] >> tot_val_def[2];
  return tot_val_def;
}

// A miss far beyond what the nodes of the map can miss wherever the nuclei lie is not the nodes': the
// cause names what made the map. A map this run made (or wrote, read back by GRID) names its symmetry
// answer and its selection, which leave images out, and advises AUTO; a file of another run may be a
// map of another model, a selection or a neutralised model, held to the parameters file as read. The
// first line, the numbers, stays as it was, its count the numpy count of the model (or, for a
// selection made now, that of the selected atoms by hand). A miss within what the nodes can miss, a
// total density's cusps, keeps the words of the nodes.
TEST(CellF000, AMissBeyondWhatTheNodesCanMissNamesWhatMadeTheMap) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("numpy"));
  const std::vector<int> fine{70, 26, 38};    // 0.15 A apart
  const std::vector<int> finer{104, 39, 56};  // 0.10 A apart
  const std::string carboxyl = "SELE\nATOM C1\nATOM O1\nATOM O2\nATOM H2\nFINI\n";
  const std::string neutralise = "WRIT\nDIPO\nY\nY\nMASS\nd.pdb\n";
  const std::string head = " every structure factor of the map carries this error, beyond the ";
  const std::string made = " was made with the symmetry answer ";
  const std::string images = ", which keeps the images of its codes alone, not the crystal around the cell";
  const std::string auto_advice =
      " make the map again with the symmetry answer AUTO, which keeps every image whose density reaches the"
      " cell\n";
  const std::string selection_advice =
      " make the map again with the symmetry answer AUTO, which keeps every image of the selected atoms whose"
      " density reaches the cell\n";
  const std::string file_cause =
      "the file may be a map of another model, of a selection of its atoms, of a neutralised model or of "
      "fewer"
      " images than AUTO keeps, and it is held to the model of cell.par as it is read, all its atoms\n";
  const std::string file_advice =
      " judge it with the parameters file that made it, or make the map in this run, with its selection and "
      "the"
      " symmetry answer AUTO, and judge it there\n";
  struct Row {
    const char* name;
    const Model* model;
    std::string earlier_run;  // a run before, whose files this one starts with
    std::string commands;
    const char* kind;
    double count;       // the electrons of the numbers line; NaN: the numpy count of the kind
    std::string cause;  // the end of the cause line; empty: the nodes' words
    const std::string* advice;
    std::size_t said;  // warnings on the console and in the report
  };
  const double numpy = std::nan("");
  const std::vector<Row> rows = {
      {"one molecule of four (55501), and GRID STAT of its file", &formic, "",
       stat_cell_with(formic, "VAL", "55501", fine, "m.xplor") + grid_stat("XP", "m.xplor"), "VAL", numpy,
       "the map" + made + "55501" + images + "\n", &auto_advice, 2},
      {"the molecule a cell away, 55501", &formic_x1, "",
       stat_cell_with(formic_x1, "VAL", "55501", fine, "m.xplor"), "VAL", numpy,
       "the map" + made + "55501" + images + "\n", &auto_advice, 1},
      {"the molecule a cell away, total density, 55501", &formic_x1, "",
       stat_cell_with(formic_x1, "TOT", "55501", fine, "m.xplor"), "TOT", numpy,
       "the map" + made + "55501" + images + "\n", &auto_advice, 1},
      {"XTAL", &formic, "", stat_cell_with(formic, "VAL", "XTAL", fine, "m.xplor"), "VAL", numpy,
       "the map" + made + "XTAL, which leaves out the file's own molecule\n", &auto_advice, 1},
      {"CELL, the molecule a cell away", &formic_x1, "",
       stat_cell_with(formic_x1, "VAL", "CELL", fine, "m.xplor"), "VAL", numpy,
       "the map" + made +
           "CELL, which keeps the atoms whose nuclei lie in the cell, not the density that atoms beyond its "
           "faces"
           " put in it\n",
       &auto_advice, 1},
      // 4 x (6.25 + 6.20 + 3.90 + 0.02 + 0.80): the carboxyl's valence electrons.
      {"a carboxyl selection, 55501", &formic, "",
       carboxyl + stat_cell_with(formic, "VAL", "55501", finer, "m.xplor"), "VAL", 68.68,
       "the map, of the 4 selected atoms of 5," + made + "55501" + images + "\n", &selection_advice, 1},
      {"a carboxyl selection's map read in a later run", &formic,
       carboxyl + stat_cell_with(formic, "VAL", "AUTO", finer, "m.xplor"), grid_stat("XP", "m.xplor"), "VAL",
       numpy, file_cause, &file_advice, 1},
      {"a neutralised model's deformation map read with the charged file", &formic_charged,
       neutralise + stat_cell_with(formic_charged, "DEF", "AUTO", fine, "m.xplor"),
       grid_stat("XP", "m.xplor") + grid_fft("XP", "m.xplor", "m.hkl"), "DEF", numpy, file_cause,
       &file_advice, 2},
      // The total density's cusps miss 4 e of 92.68 here, well within what nodes 0.15 A apart can.
      {"a carboxyl selection, AUTO, total density", &formic, "",
       carboxyl + stat_cell_with(formic, "TOT", "AUTO", fine, "m.xplor") + grid_stat("XP", "m.xplor"), "TOT",
       92.68, "", &core_advice, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string earlier_map;
    if (!row.earlier_run.empty()) {
      Session earlier;
      run_on(earlier, *row.model, row.earlier_run);
      earlier_map = Session::read_file(earlier.dir / "m.xplor");
      ASSERT_FALSE(earlier_map.empty());
    }
    Session s;
    if (!earlier_map.empty()) s.write_file("m.xplor", earlier_map);
    const std::vector<double> numpy_tot_val_def = numpy_counts(s, *row.model);
    const std::string kind(row.kind);
    const double electrons = std::isnan(row.count) ? numpy_tot_val_def[kind == "TOT"   ? 0
                                                                       : kind == "VAL" ? 1
                                                                                       : 2]
                                                   : row.count;
    const std::string report = run_on(s, *row.model, row.commands);
    for (const std::string* text : std::vector<const std::string*>{&report, &s.console.output}) {
      EXPECT_EQ(count(*text, kind + " density of the model puts "), row.said) << *text;
      EXPECT_EQ(count(*text, *row.advice), row.said) << *text;
      if (row.cause.empty()) {
        EXPECT_EQ(count(*text, nuclei_cause + "\n"), row.said) << *text;
        EXPECT_EQ(count(*text, head), 0u);
      } else {
        EXPECT_EQ(count(*text, row.cause), row.said) << *text;
        EXPECT_EQ(count(*text, nuclei_cause), 0u);
      }
    }
    char said[32];
    std::snprintf(said, sizeof said, "%.4f", electrons);
    EXPECT_NEAR(value_after(report, kind + " density of the model puts "), electrons, 1e-4) << report;
    EXPECT_EQ(count(report, std::string(" density of the model puts ") + said + " e in the cell: "),
              row.said);
    if (!row.cause.empty()) {
      // The most the nodes can miss, said, is below the miss.
      const double difference = value_after(report, std::string(said) + " e in the cell: ");
      const double bound = value_after(report, head);
      EXPECT_GT(std::abs(difference), bound) << report;
      EXPECT_GT(bound, 0.0);
    }
  }
}

// A total density over the cell on nodes 0.26 A apart, where the nodes could miss as much as any of
// these maps does wherever the nuclei lie: what they miss with the nuclei where they lie, summed from
// the spherical atoms of the shipped library, is what the map of AUTO misses, and a map made with
// 55501 (one molecule of four), XTAL (all but the file's molecule) or CELL (the atoms whose nuclei lie
// in the cell) is short beyond it by what its answer leaves out, which finer nodes do not mend: it is
// told its answer. The cell holds the 96.08 electrons of four molecules (the numpy count).
TEST(CellF000, AMapShortOfWhatItsAnswerLeavesOutIsToldItsAnswerWhereNodesCouldMissAsMuch) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("numpy"));
  const std::vector<int> nodes{40, 15, 22};  // 0.26, 0.26 and 0.255 A apart
  const std::string placed =
      " every structure factor of the map carries this error, beyond what its nodes miss of the model's "
      "density"
      " with the nuclei where they lie (";
  const std::string made = "): the map was made with the symmetry answer ";
  const std::string advice =
      " make the map again with the symmetry answer AUTO, which keeps every image whose density reaches the "
      "cell\n";
  const struct {
    const char* answer;
    std::string words;
  } rows[] = {
      {"AUTO", ""},
      {"55501", "55501, which keeps the images of its codes alone, not the crystal around the cell\n"},
      {"XTAL", "XTAL, which leaves out the file's own molecule\n"},
      {"CELL",
       "CELL, which keeps the atoms whose nuclei lie in the cell, not the density that atoms beyond its "
       "faces put "
       "in it\n"},
  };
  double auto_miss = 0.0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer);
    Session s;
    const std::vector<double> numpy_tot_val_def = numpy_counts(s, formic);
    const std::string report = run_on(s, formic, stat_cell_with(formic, "TOT", row.answer, nodes, "m.xplor"));
    EXPECT_NEAR(value_after(report, "TOT density of the model puts "), numpy_tot_val_def[0], 1e-4) << report;
    const double difference = value_after(report, " e in the cell: ");
    EXPECT_GT(std::abs(difference), 0.005 * numpy_tot_val_def[0]) << report;
    EXPECT_EQ(count(report, " A apart can miss wherever the nuclei lie"), 0u)
        << report;  // within the nodes' most
    if (row.words.empty()) {
      // The map of the crystal: its nodes' miss, which their words tell.
      auto_miss = difference;
      EXPECT_GT(auto_miss, 0.0);
      EXPECT_EQ(count(report, nuclei_cause + "\n" + core_advice + "\n"), 1u) << report;
      continue;
    }
    EXPECT_LT(difference, auto_miss);
    const auto at = report.find(placed);
    ASSERT_NE(at, std::string::npos) << report;
    // What the nodes miss of the crystal, summed from its spherical atoms: the miss of AUTO's map.
    EXPECT_NEAR(std::stod(report.substr(at + placed.size())), auto_miss, 0.02) << report;
    EXPECT_EQ(count(report, made + row.words + advice), 1u) << report;
  }
}

// A deformation map saved in one run and read in a later one on nodes 0.26 A apart, where the nodes
// could miss more than 2 e wherever the nuclei lie: the map of the charged model's neutralised copy,
// and the map of its carboxyl groups alone, are held to the charged model as its file gives it. With
// the nuclei where they lie its nodes miss a few hundredths of an electron of the model's spherical
// atoms, and at most a few tenths of its multipoles: the miss is the file's, which is told first. The
// model's own map, saved and read the same way, agrees.
TEST(CellF000, ASavedDeformationMapOfASelectionOrANeutralisedModelIsToldSoOnCoarseNodes) {
  const std::vector<int> nodes{40, 15, 22};  // 0.26, 0.26 and 0.255 A apart
  const std::string placed =
      " every structure factor of the map carries this error, beyond what its nodes miss of the model's "
      "density"
      " with the nuclei where they lie (";
  const std::string file_cause =
      "): the file may be a map of another model, of a selection of its atoms, of a neutralised model or of "
      "fewer images than AUTO keeps, and it is held to the model of cell.par as it is read, all its atoms\n";
  const struct {
    const char* name;
    std::string earlier;
    bool told;
  } rows[] = {
      {"the neutralised model", "WRIT\nDIPO\nY\nY\nMASS\nd.pdb\n", true},
      {"the carboxyl groups", "SELE\nATOM C1\nATOM O1\nATOM O2\nATOM H2\nFINI\n", true},
      {"the model itself", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Session earlier;
    run_on(earlier, formic_charged,
           row.earlier + stat_cell_with(formic_charged, "DEF", "AUTO", nodes, "m.xplor"));
    Session s;
    s.write_file("m.xplor", Session::read_file(earlier.dir / "m.xplor"));
    const std::string report = run_on(s, formic_charged, grid_stat("XP", "m.xplor"));
    EXPECT_EQ(count(report, " A apart can miss wherever the nuclei lie"), 0u) << report;
    if (!row.told) {
      EXPECT_EQ(count(report, "F(000) of the grid of m.xplor is"), 0u) << report;
      continue;
    }
    const auto at = report.find(placed);
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_LT(std::abs(std::stod(report.substr(at + placed.size()))), 0.05) << report;
    EXPECT_EQ(count(report, file_cause), 1u) << report;
  }
}

}  // namespace
