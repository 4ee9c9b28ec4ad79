// Whole plots in a session: the shipped plot example (STAT on the water plane, CONT, PLOT, bond
// paths), plots of hand-made planes in every line mode with a title PostScript must escape, the
// viewer started with an argument vector, and the refusals (a 1-dimensional grid).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "lib/fortran_format.hpp"
#include "plot_fixture.hpp"
#include "plots/contour_driver.hpp"
#include "shell/contourmodule.hpp"
#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::library_in_ini;
using testing_support::Session;

const fs::path source(QUBREX_SOURCE_DIR);

using testing_support::count;

// The segment lines of a plot file between two marker lines.
int segments_between(const fs::path& ps, const std::string& from, const std::string& to) {
  const auto lines = plot_testing::lines_of(ps);
  int n = 0;
  bool inside = false;
  for (const auto& l : lines) {
    if (l.find(from) != std::string::npos) inside = true;
    if (l.find(to) != std::string::npos) inside = false;
    if (inside && l.size() > 4 && l.compare(l.size() - 4, 4, " l s") == 0) ++n;
  }
  return n;
}

void expect_clean_rendering(const fs::path& ps) {
  SCOPED_TRACE(ps.filename().string());
  ASSERT_TRUE(fs::exists(ps));
  QUBREX_REQUIRE_TOOL(testing_support::ghostscript());
  bool rendered = false;
  EXPECT_EQ(plot_testing::ghostscript_errors(ps, rendered), "");
  EXPECT_TRUE(rendered);
}

TEST(PlotSession, TheShippedExampleDrawsContoursAtomsBondsAndBondPaths) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file("plot.inp", Session::read_file(source / "examples/plot.inp"));
  ASSERT_EQ(s.run({(s.dir / "plot.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "plot.out");
  EXPECT_EQ(report.find("### ERROR"), std::string::npos) << report;

  const fs::path first = s.dir / "water_def.ps";
  const std::string plot = Session::read_file(first);
  EXPECT_GT(segments_between(first, "--- Contouring ---", "--- Contouring Finished ---"), 200);
  // The two O-H bonds, then the three atoms with their labels.
  EXPECT_EQ(segments_between(first, " --- Bonds --- ", " --- Frame ---"), 2);
  for (const char* label : {"(O1) show", "(H1) show", "(H2) show"})
    EXPECT_EQ(count(plot, label), 1u) << label;
  EXPECT_NE(report.find("  O1    & H1    0.9"), std::string::npos);  // the bond list of the report
  expect_clean_rendering(first);

  // CONT M and PLOT: the same grid with the manual levels.
  const std::string manual = Session::read_file(s.dir / "water_def_manual.ps");
  EXPECT_NE(manual.find("(contour incr:  0.050  min at: -0.500) show"), std::string::npos);
  EXPECT_NE(manual.find("(e/A3) show"), std::string::npos);
  EXPECT_NE(manual.find("(-- DEF  Static Density) show"), std::string::npos);  // the map's own title
  expect_clean_rendering(s.dir / "water_def_manual.ps");

  // CONT P: the bond paths of the two O-H bonds, each with its critical point.
  const std::string paths = Session::read_file(s.dir / "water_def_paths.ps");
  EXPECT_EQ(count(paths, "%% bond line between atoms "), 2u);
  EXPECT_EQ(count(paths, "%% critical point coordinates"), 2u);
  expect_clean_rendering(s.dir / "water_def_paths.ps");
  // No viewer is declared and none was asked for.
  EXPECT_TRUE(s.console.programs.empty());
  EXPECT_TRUE(s.console.shell_commands.empty());
}

// A plane of two carbon atoms 1.2 Angstrom apart (a Gaussian on each), mirror-symmetric about both
// the line through them and its perpendicular bisector, with a title that holds "(", ")" and "\".
std::string two_atom_plane(int n) {
  std::ostringstream out;
  out << "-- (test) map of: a\\b) \\ (c  ; Z =   0.00000\n";
  out << "    3    4.0000    4.0000    0.0000\n";
  out << " C1         0.3500       0.5000       0.0000\n";
  out << " C2         0.6500       0.5000       0.0000\n";
  out << " cp1        0.5000       0.5000       0.0000    -1\n";
  out << fortran::fmt_i(n, 5) << fortran::fmt_i(n, 5) << "    1   ! NX  NY  NZ \n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x = 4.0 * i / (n - 1), y = 4.0 * j / (n - 1);
      const double v = std::exp(-2.0 * ((x - 1.4) * (x - 1.4) + (y - 2) * (y - 2))) +
                       std::exp(-2.0 * ((x - 2.6) * (x - 2.6) + (y - 2) * (y - 2)));
      out << fortran::fmt_es(v, 14, 6) << ((i + 1) % 5 == 0 || i == n - 1 ? "\n" : "");
    }
  return out.str();
}

TEST(PlotSession, EveryLineModeOnAHandMadePlaneAndTheViewerGetsTheFileAsOneArgument) {
  Session s;
  library_in_ini(s);
  {
    std::ofstream ini(s.home / ".config/kelpo/kelpo.ini", std::ios::app);
    ini << " FILE  DISP  /opt/viewer/gv\n";
  }
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file("two.grid", two_atom_plane(41));
  s.write_file(
      "line.grid",
      "-- a profile  ; Z =   0.00000\n    0    4.0000    0.0000    0.0000\n    5    1    1   ! NX  NY  NZ \n"
      "  1.0  2.0  3.0  4.0  5.0\n");
  s.write_file("run.inp",
               "water.par\nPLOT\nline.grid\n"
               "PLOT\ntwo.grid\nmy plot.ps\nY\n"
               "CONT\nG\ntwo.grid\ngradient.ps\nN\nN\n"
               "CONT\nB\ntwo.grid\nbasin.ps\nN\n"
               "CONT\nP\ntwo.grid\npaths.ps\nC\nN\n"
               "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "run.out");
  EXPECT_EQ(report.find("### ERROR"), std::string::npos) << report;

  // The profile is refused before any plot file is asked.
  EXPECT_NE(s.console.output.find(" grid is 1-dimensional : no postscript file generated"),
            std::string::npos);
  EXPECT_NE(report.find(" grid is 1-dimensional : no postscript file generated"), std::string::npos);

  // Isocontours, with the title split at "of:" and escaped.
  const fs::path iso = s.dir / "my plot.ps";
  const std::string text = Session::read_file(iso);
  EXPECT_NE(text.find("(-- \\(test\\) map) show"), std::string::npos);
  EXPECT_NE(text.find("(a\\\\b\\) \\\\ \\(c  ; Z =   0.00000) show"), std::string::npos);
  EXPECT_EQ(segments_between(iso, " --- Bonds --- ", " --- Frame ---"), 1);
  EXPECT_NE(text.find("% saddle CP (3,-1)"), std::string::npos);
  expect_clean_rendering(iso);
  // The viewer: the program and the file name as two arguments, a name with a blank kept whole.
  ASSERT_EQ(s.console.programs.size(), 1u);
  EXPECT_EQ(s.console.programs[0],
            (std::vector<std::string>{"/opt/viewer/gv", (s.dir / "my plot.ps").string()}));
  EXPECT_TRUE(s.console.shell_commands.empty());
  EXPECT_NE(report.find("Command used to Display PostScript file: /opt/viewer/gv my plot.ps"),
            std::string::npos);

  // Gradient lines, basin lines and bond paths.
  EXPECT_GT(segments_between(s.dir / "gradient.ps", "--- Contouring ---", "--- Contouring Finished ---"),
            100);
  expect_clean_rendering(s.dir / "gradient.ps");
  const std::string basin = Session::read_file(s.dir / "basin.ps");
  EXPECT_NE(basin.find("%% basin line between atoms C1   C2    d= 1.20   BOND   "), std::string::npos);
  EXPECT_GT(segments_between(s.dir / "basin.ps", "%======basin lines", "%=====end of basin lines"), 100);
  expect_clean_rendering(s.dir / "basin.ps");
  const std::string paths = Session::read_file(s.dir / "paths.ps");
  // The symmetric pair has its critical point exactly half-way.
  EXPECT_NE(paths.find("%% critical point coordinates  0.5000  0.5000"), std::string::npos);
  expect_clean_rendering(s.dir / "paths.ps");
  // No scratch description is left behind.
  EXPECT_FALSE(fs::exists(s.dir / "plotud"));
}

// A plane whose values run linearly from -0.35 to 0.65 along x (21 x 21 nodes over 4 x 4 A), with a
// title that names no property.
std::string ramp_plane(const std::string& title, double scale) {
  std::ostringstream out;
  out << title << "\n    1    4.0000    4.0000    0.0000\n C1         0.5000       0.5000       0.0000\n";
  out << "   21   21    1   ! NX  NY  NZ \n";
  for (int j = 0; j < 21; ++j)
    for (int i = 0; i < 21; ++i)
      out << fortran::fmt_es(scale * 0.05 * (i - 7), 14, 6) << ((i + 1) % 5 == 0 || i == 20 ? "\n" : "");
  return out.str();
}

// PLOT of a file after a map of the same run: the file's own title, minimum and levels (negative
// ones included), not those of the map before it; neither the unit nor the extremes' places of that
// map are shown.
TEST(PlotSession, APlotOfAFileTakesItsTitleAndLevelsFromTheFile) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file("p.grid", ramp_plane("p plane", 1.0));
  s.write_file("q.grid", ramp_plane("q plane", 0.0));
  s.write_file("run.inp",
               "water.par\nSTAT\nTOT\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n\ntot.grid\ntot.ps\nN\n"
               "GRID\nPL\nDIFF\np.grid\nq.grid\ndiff.grid\n"
               "PLOT\ndiff.grid\ndiff.ps\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << Session::read_file(s.dir / "run.out");
  const std::string plot = Session::read_file(s.dir / "diff.ps");
  EXPECT_NE(plot.find("(MIN=       -0.3500) show"), std::string::npos) << plot.substr(0, 2500);
  EXPECT_NE(plot.find("(p.grid - q.grid) show"), std::string::npos);
  EXPECT_EQ(plot.find("Density"), std::string::npos);
  EXPECT_EQ(plot.find("(e/A3) show"), std::string::npos);
  EXPECT_EQ(plot.find("(at "), std::string::npos);
  // Vertical lines every 0.05 from -0.30 to 0.60: 6 negative (red), 12 positive (blue) lines of 20
  // cells each, drawn as several segments per cell.
  EXPECT_GE(segments_between(s.dir / "diff.ps", " red  ", " yello"), 6 * 20);
  EXPECT_GE(segments_between(s.dir / "diff.ps", " blue ", " red  "), 12 * 20);
}

// Room between the lowest text of the header block and the top of the map's title (the texts before
// "1A"), in points, and the title's font size.
struct HeaderRoom {
  double room = 0.0, font = 0.0;
};

HeaderRoom header_room(const fs::path& ps) {
  const auto lines = plot_testing::lines_of(ps);
  double header_lowest = 1e9, title_highest = -1e9, font = 0.0;
  bool in_header = false, after_header = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "% Begin Plot-Header") in_header = true;
    if (lines[i] == "% End Qubrex-Plot-Header") in_header = false, after_header = true;
    if (lines[i] == "(1A) show") break;
    if (i < 3 || lines[i].size() < 7 || lines[i].compare(lines[i].size() - 6, 6, ") show") != 0 ||
        lines[i] == "( ) show")
      continue;
    std::istringstream at(lines[i - 1]);
    double x = 0, y = 0;
    at >> x >> y;
    if (in_header) header_lowest = std::min(header_lowest, y);
    if (after_header) {
      title_highest = std::max(title_highest, y);
      font = std::stod(lines[i - 3]);
    }
  }
  return {header_lowest - (title_highest + font), font};
}

// The header block stands clear of the map's title whatever the shape of the map: for a wide map
// where the fixed places leave room, and moved up for the taller ones.
TEST(PlotSession, TheHeaderNeverCoversTheTitle) {
  struct Case {
    double dx, dy;
    const char* title;
  };
  const std::vector<Case> cases = {{8.0, 4.0, "-- short title"},
                                   {16.0, 15.0, "-- short title"},
                                   {16.0, 13.5, "-- Laplacian of: a file  ; Z =   0.00000"},
                                   {5.0, 5.0, "-- Laplacian of: a file  ; Z =   0.00000"}};
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  std::string commands = "water.par\n";
  for (std::size_t k = 0; k < cases.size(); ++k) {
    std::string plane = ramp_plane(cases[k].title, 1.0);
    plane.replace(plane.find("    4.0000    4.0000"), 20,
                  fortran::fmt_f(cases[k].dx, 10, 4) + fortran::fmt_f(cases[k].dy, 10, 4));
    s.write_file("p" + std::to_string(k) + ".grid", plane);
    commands += "PLOT\np" + std::to_string(k) + ".grid\np" + std::to_string(k) + ".ps\nN\n";
  }
  s.write_file("run.inp", commands + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << Session::read_file(s.dir / "run.out");
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    const fs::path ps = s.dir / ("p" + std::to_string(k) + ".ps");
    const HeaderRoom h = header_room(ps);
    ASSERT_GT(h.font, 0.0);
    EXPECT_GT(h.room, 0.2 * h.font);
    if (k == 0) {  // the wide map keeps the header's own places: MIN= at 17 cm
      const auto lines = plot_testing::lines_of(ps);
      EXPECT_NE(std::find(lines.begin(), lines.end(), "     46.6    560.9 m"), lines.end());
    }
  }
}

// A Fourier map of a plane: its two-line title and the two lines of reflections and resolution
// under it stay clear of the header, and Ghostscript reads the file without a complaint.
TEST(PlotSession, AFourierPlaneKeepsItsTitleAndReflectionLinesClearOfTheHeader) {
  Session s;
  for (const char* name : {"fourier.par", "fourier.fcf"})
    s.write_file(name, Session::read_file(source / "examples" / name));
  s.write_file("run.inp",
               "fourier.par\nFOUR\nfourier.fcf\n\nN\nT\n1 0\nS\n"            // the list, Fo, direct sums
               "PL\n55501\nXY\nH1\n\nH2\n\nH3\n\n-1 2\n-1 2\n1\n0.0\n0.1\n"  // the plane
               "fo.grid\nfo.ps\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << Session::read_file(s.dir / "run.out");
  const std::string plot = Session::read_file(s.dir / "fo.ps");
  EXPECT_NE(plot.find("(-- Fourier Density e/A3: "), std::string::npos);
  EXPECT_NE(plot.find("(# reflections independant/extended_in_hemisphere"), std::string::npos);
  const HeaderRoom h = header_room(s.dir / "fo.ps");
  ASSERT_GT(h.font, 0.0);
  EXPECT_GT(h.room, 0.2 * h.font);
  expect_clean_rendering(s.dir / "fo.ps");
}

// A stack of two planes of the two-atom map; the second plane's title says which it is.
std::string two_planes() {
  std::string first = two_atom_plane(21);
  const auto counts = first.find("   21   21    1");
  first.replace(counts, 15, "   21   21    2");
  std::string second = first;
  second.replace(second.find("  ; Z =   0.00000"), 17, "  ; Z =   0.50000");
  return first + "--End of Section #  1\n-- Grid   2\n" + second + "--End of Section #  2\n";
}

// The plane of a stack is asked on the console and read from the keyboard, never from the commands
// file, which is written from the plot's questions alone: a number outside the stack is named and
// asked again; with no keyboard the first plane is drawn, saying so. The commands file stays in step.
TEST(PlotSession, ThePlaneOfAStackComesFromTheKeyboardNotTheCommandsFile) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "no terminal");
    Session s;
    library_in_ini(s);
    s.write_file("water.par", Session::read_file(source / "examples/water.par"));
    s.write_file("stack.grid", two_planes());
    s.write_file("run.inp",
                 "water.par\n"
                 "PLOT\nstack.grid\nplane.ps\nN\n"
                 "SYST echo in step\n");
    s.console.terminal = terminal;
    s.console.input = {"0", "3", "2"};
    ASSERT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "run.out");
    EXPECT_EQ(report.find("answer refused"), std::string::npos) << report;
    EXPECT_EQ(s.console.shell_commands, std::vector<std::string>{"echo in step"});
    const std::string plot = Session::read_file(s.dir / "plane.ps");
    if (terminal) {
      EXPECT_NE(report.find(" The minimum number of plane is 1!"), std::string::npos);
      EXPECT_NE(report.find(" The maximum number of plane is   2!"), std::string::npos);
      EXPECT_NE(plot.find("Z =   0.50000"), std::string::npos);
      EXPECT_TRUE(s.console.input.empty());
    } else {
      EXPECT_NE(report.find(" no keyboard to answer (the standard input is not a terminal): plane 1 of  2"),
                std::string::npos);
      EXPECT_NE(plot.find("Z =   0.00000"), std::string::npos);
      EXPECT_EQ(s.console.input.size(), 3u);
    }
  }
}

}  // namespace

namespace {

// Levels set by CONT stay as set however often they are drawn; a negative segment number after the
// grid file name draws nothing and says so instead of offering the viewer; the plot description is
// a temporary file that is gone after the plot.
TEST(PlotSession, LevelsDoNotDriftAndANameThatDrawsNothingSaysSo) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file("two.grid", two_atom_plane(21));
  s.write_file("two.grid -1", two_atom_plane(21));
  s.write_file("run.inp",
               "water.par\nCONT\nI\nR\n"
               "PLOT\ntwo.grid\nfirst.ps\nN\nPLOT\ntwo.grid\nsecond.ps\nN\n"
               "PLOT\ntwo.grid -1\nnever.ps\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << s.console.output;
  const auto& level = contourmodule::state.level;
  EXPECT_EQ(level[0][0], 0.01);
  EXPECT_EQ(level[0][49], 0.01 * 50 * 50);
  EXPECT_EQ(level[1][1], -0.04);
  // Both plots trace the same lines.
  auto drawing = [&](const char* name) {
    const std::string text = Session::read_file(s.dir / name);
    return text.substr(text.find("--- Contouring ---"));
  };
  EXPECT_EQ(drawing("first.ps"), drawing("second.ps"));
  EXPECT_NE(Session::read_file(s.dir / "first.ps").find("(contour sq.root) show"), std::string::npos);
  const std::string report = Session::read_file(s.dir / "run.out");
  EXPECT_NE(report.find(" nothing drawn: no plot of "), std::string::npos);
  EXPECT_EQ(report.find("Command used to Display"), std::string::npos);
  EXPECT_FALSE(fs::exists(s.dir / "never.ps"));
  const auto tmp = s.dir.parent_path() / "tmp";
  EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace

namespace {

// The segment number and factor after a grid file name are read from the name without its folder:
// a folder of any length, or holding blanks, changes nothing, and a name of any length keeps them.
TEST(Sfilno, NumbersAfterTheFileNameWhateverItsFolder) {
  const std::string deep = "/" + std::string(150, 'd') + "/" + std::string(60, 'e') + "/";
  const std::string long_name = std::string(200, 'g');
  struct Case {
    std::string name;
    int segment;
    double factor;
  };
  const std::vector<Case> cases = {
      {"/tmp/w/grid", 0, 1.0},
      {"/tmp/w/grid 2", 2, 1.0},
      {"/tmp/w/grid 2 0.50", 2, 0.5},
      {"/tmp/w/two.grid -1", -1, 1.0},
      {deep + "two.grid -1", -1, 1.0},
      {deep + "grid 12 2.5", 12, 2.5},
      {"/home/my maps/more maps/grid", 0, 1.0},
      {"/home/my maps/grid 3", 3, 1.0},
      {deep + long_name + " 7", 7, 1.0},
      {"C:\\my data\\grid 4", 4, 1.0},
      {"grid 5", 5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int segment = 99;
    double factor = 1.0;
    plots::sfilno(c.name, segment, factor);
    EXPECT_EQ(segment, c.segment);
    EXPECT_EQ(factor, c.factor);
  }
}

}  // namespace
