// Plots and grids that their readers take: for each input and command of the table, either a clear
// refusal (the console's line, no output under the name) or a file that the program's readers and
// Ghostscript read, with a line saying what was left out. Also: an output whose folder is removed
// while it is written is reported with the system's reason.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "grids/grid_file_io.hpp"
#include "lib/fortran_format.hpp"
#include "lib/overflow_figures.hpp"
#include "plots/plot_fixture.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/writers.hpp"  // for write_line
#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::library_in_ini;
using testing_support::Session;

const fs::path source(QUBREX_SOURCE_DIR);

// A planar grid of 11 x 11 points over 4 x 4 Angstrom (values 0.1 i + 0.01 j) listing the given
// atom lines; the first value is `first` (a word of the file).
std::string planar(const std::string& atom_lines, int atoms, const std::string& first = "0.000000E+00") {
  std::ostringstream out;
  out << "-- hand-made plane  ; Z =   0.00000\n"
      << fortran::fmt_i(atoms, 5) << "    4.0000    4.0000    0.0000   !  #atoms  dimX dimY dimZ (Angstrom)\n"
      << atom_lines << "   11   11    1   ! NX  NY  NZ \n";
  for (int j = 0; j < 11; ++j) {
    for (int i = 0; i < 11; ++i) {
      out << " " << (i == 0 && j == 0 ? first : fortran::fmt_e(0.1 * i + 0.01 * j, 13, 6));
      if (i % 5 == 4 || i == 10) out << "\n";
    }
  }
  return out.str();
}
const std::string kAtomLine = " O1         0.5000       0.5000       0.0000\n";

// The planar grid with " /" after its last value; with `drop_one`, its last value is left out first
// (a file whose first word holds two values written together keeps NX*NY values).
std::string slash_after_last(std::string text, bool drop_one = false) {
  text.pop_back();  // the last line end
  if (drop_one) text.erase(text.rfind(' '));
  return text + " /\n";
}

// A 2 x 2 x 2 cube of one atom whose first value is `first`.
std::string cube(const std::string& first) {
  return "tiny\ncube\n    1    0.000000    0.000000    0.000000\n"
         "    2    1.000000    0.000000    0.000000\n"
         "    2    0.000000    1.000000    0.000000\n"
         "    2    0.000000    0.000000    1.000000\n"
         "    8    8.000000    0.500000    0.500000    0.500000\n"
         "  " +
         first +
         "  2.00000E-01\n  3.00000E-01  4.00000E-01\n  5.00000E-01  6.00000E-01\n  7.00000E-01  "
         "8.00000E-01\n";
}

// A 2 x 2 x 2 X-PLOR map over a cube of 1 Angstrom whose first value is `first` (12 columns).
std::string xplor(const std::string& first) {
  return "\n       1\nREMARK tiny\n"
         "       1       0       1       1       0       1       1       0       1\n"
         " 0.10000E+01 0.10000E+01 0.10000E+01 0.90000E+02 0.90000E+02 0.90000E+02\nZYX\n"
         "       0\n" +
         first +
         " 0.20000E+00 0.30000E+00 0.40000E+00\n"
         "       1\n 0.50000E+00 0.60000E+00 0.70000E+00 0.80000E+00\n   -9999\n 0.0 0.0\n";
}

// An FCAL file whose first reflection line has six numbers and the 80 others five.
std::string odd_fcal() {
  std::ostringstream out;
  out << "   1   0   0  0.0961    0.01633    0.00000\n";
  for (int n = 0; n < 80; ++n)
    out << fortran::fmt_i(n / 16, 4) << fortran::fmt_i(n / 4 % 4, 4) << fortran::fmt_i(n % 4 + 1, 4)
        << "    1.00000    0.00000\n";
  return out.str();
}

struct Case {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;       // written before the run
  std::string commands;                                         // the whole commands file
  std::vector<std::string> lines;                               // pieces of the console's lines
  int status;                                                   // the run's exit status
  std::vector<std::string> absent;                              // files the run must not leave
  std::vector<std::string> readable;                            // plot files Ghostscript must take
  std::optional<unsigned long long> free_space = std::nullopt;  // the folder's free bytes
  std::vector<std::string> unsaid = {};                         // pieces neither console nor report holds
  bool figures = false;  // every figure a reader takes: no asterisks, no exponent without its E
};

// No line of the console, the report or the check file holds a field of asterisks or an exponent of three
// digits without its letter E. The bars of a histogram line (after its bounds) and "e/Bohr**N" are no
// figures.
void expect_readable_figures(const std::string& said) {
  static const std::regex stars(R"(\*\*\*)"), letterless(R"([0-9][+-][0-9]{3})");
  std::istringstream in(said);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(" [", 0) == 0) line = line.substr(0, line.find(" [", 1));
    EXPECT_FALSE(std::regex_search(line, stars)) << line;
    EXPECT_FALSE(std::regex_search(line, letterless)) << line;
  }
}

// Every word of a plot's drawing lines is a number PostScript reads: no field of asterisks, no NaN.
void expect_plain_numbers(const fs::path& ps) {
  const std::string text = Session::read_file(ps);
  EXPECT_EQ(text.find("**"), std::string::npos) << ps;
  EXPECT_EQ(text.find("NaN"), std::string::npos) << ps;
  EXPECT_EQ(text.find("nan"), std::string::npos) << ps;
  EXPECT_EQ(text.find("Inf"), std::string::npos) << ps;
}

TEST(ReadableOutputs, EveryPlotAndGridIsRefusedWithItsReasonOrWrittenSoThatItsReadersTakeIt) {
  const std::string water = Session::read_file(source / "examples/water.par");
  const std::string thin_plane =  // STAT DEF on a plane 0.001 Angstrom wide, step 0.0001
      "water.par\nSTAT\nDEF\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n0 0.001\n0 "
      "0.001\n1\n0\n0.0001\nthin.grid\nthin.ps\nN\nSTOP\n";
  const std::string default_cube = "water.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n\nwater.cube\nSTOP\n";
  const std::vector<Case> cases = {
      {"PLOT of a plane holding a NaN value",
       {{"nan.grid", planar(kAtomLine, 1, "NaN")}},
       "water.par\nPLOT\nnan.grid\nnan.ps\nN\nSTOP\n",
       {"error while reading 2D grid values; file {dir}nan.grid, line 5, field grid value"},
       1,
       {"nan.ps"},
       {}},
      {"PLOT of a plane holding an infinite value",
       {{"inf.grid", planar(kAtomLine, 1, "-Infinity")}},
       "water.par\nPLOT\ninf.grid\ninf.ps\nN\nSTOP\n",
       {"error while reading 2D grid values; file {dir}inf.grid, line 5, field grid value"},
       1,
       {"inf.ps"},
       {}},
      {"PLOT of a plane listing an atom at an infinite position",
       {{"atom.grid", planar(" O1         Inf          0.5000       0.0000\n", 1)}},
       "water.par\nPLOT\natom.grid\natom.ps\nN\nSTOP\n",
       {" error while reading an atom line of the grid; file {dir}atom.grid, line 3, field atom label and x "
        "y z"},
       1,
       {"atom.ps"},
       {}},
      {"STAT on a plane 0.001 Angstrom wide: no scale bar",
       {},
       thin_plane,
       {" the 1 A scale bar would be 16000.0 cm long, wider than the page: it is left out of the plot"},
       0,
       {},
       {"thin.ps"}},
      {"PLOT of a plane listing an atom metres beyond it",
       {{"far.grid", planar(kAtomLine + " C9       5000.0000       0.5000       0.0000\n", 2)}},
       "water.par\nPLOT\nfar.grid\nfar.ps\nN\nSTOP\n",
       {},
       0,
       {},
       {"far.ps"}},
      {"GRID CU MULT overflowing after a PLUS that does not",
       {{"big.cube", cube("1.00000E+300")}},
       "water.par\nGRID\nCU\nPLUS\nbig.cube\nbig.cube\ntwice.cube\n"
       "GRID\nCU\nMULT\nbig.cube\nbig.cube\nsquare.cube\nSTOP\n",
       {" GRID MULT: the result overflows at 1 of 8 nodes (beyond the range of a double): the output file "
        "{dir}square.cube is not written"},
       0,
       {"square.cube"},
       {}},
      {"GRID PL SCAL by 1e10 of a plane holding 1e300",
       {{"big.grid", planar(kAtomLine, 1, "1.0E+300")}},
       "water.par\nGRID\nPL\nSCAL\nbig.grid\n1e10\nscaled.grid\nSTOP\n",
       {" GRID SCAL: the result overflows at 1 of 121 nodes (beyond the range of a double): the output file "
        "{dir}scaled.grid is not written"},
       0,
       {"scaled.grid"},
       {}},
      {"GRID PL on a plane whose sizes line cannot be read",
       {{"sizes.grid",
         [] {
           std::string t = planar(kAtomLine, 1);
           t.replace(t.find("   11   11    1"), 15, "   11   1x    1");
           return t;
         }()}},
       "water.par\nGRID\nPL\nSCAL\nsizes.grid\n2\nsizes2.grid\nSTOP\n",
       {"error in reading, dimensions of grid: nx ny nz ; file {dir}sizes.grid, line 4, field NX NY NZ"},
       1,
       {"sizes2.grid"},
       {}},
      {"PLOT of a plane whose values hold a slash",
       {{"slash.grid", planar(kAtomLine, 1, "1.0/2.0")}},
       "water.par\nPLOT\nslash.grid\nslash.ps\nN\nSTOP\n",
       {"a \"/\" ends the grid values before all NX*NY of them are read; file {dir}slash.grid, line 5, field "
        "grid "
        "value"},
       1,
       {"slash.ps"},
       {}},
      {"GRID PL on a plane whose values hold a slash",
       {{"slash.grid", planar(kAtomLine, 1, "1.0/2.0")}},
       "water.par\nGRID\nPL\nSCAL\nslash.grid\n2\nslash2.grid\nSTOP\n",
       {"a \"/\" ends the grid values before all NX*NY of them are read; file {dir}slash.grid, line 5, field "
        "grid "
        "value"},
       1,
       {"slash2.grid"},
       {}},
      {"FOUR on an FCAL file of one six-number line and 80 five-number lines",
       {{"odd.fcal", odd_fcal()}, {"fourier.par", Session::read_file(source / "examples/fourier.par")}},
       "fourier.par\nFOUR\nodd.fcal\n\nN\nT\nF\nXP\n3\nodd.xplor\nN\nSTOP\n",
       {"80 Reflections cannot be read"},
       0,
       {},
       {}},
      {"STAT CU whose cube cannot fit the free space of its folder",
       {},
       default_cube,
       {"the grid file of 76 x 66 x 61 points takes at least 4.0 MB: its folder ",
        " has 1.0 MB free\n\n  {dir}water.cube",
        "choose a folder with room for it, or make room in this one"},
       1,
       {"water.cube"},
       {},
       1000000},
      {"PLOT of a plane whose last value is followed by a slash",
       {{"end.grid", slash_after_last(planar(kAtomLine, 1))}},
       "water.par\nPLOT\nend.grid\nend.ps\nN\nSTOP\n",
       {},
       0,
       {},
       {"end.ps"}},
      {"PLOT of a plane of numbers written together whose last value is followed by a slash",
       {{"joined.grid", slash_after_last(planar(kAtomLine, 1, "0.500000E+00-0.100000E+00"), true)}},
       "water.par\nPLOT\njoined.grid\njoined.ps\nN\nSTOP\n",
       {},
       0,
       {},
       {"joined.ps"}},
      {"GRID PL STAT of a plane whose last value is followed by a slash",
       {{"end.grid", slash_after_last(planar(kAtomLine, 1))}},
       "water.par\nGRID\nPL\nSTAT\nend.grid\n\nSTOP\n",
       {" mean=        0.55000", " minimum & maximum values        0.000000       1.100000",
        " correlation map1*map2 =         1.00000"},
       0,
       {},
       {}},
      // Worked by hand: the mean (1e300 + 0.2 + ... + 0.8) / 8 = 1.25e299 (the small values are lost
      // beside 1e300); the order-1 integral 1.25e299 x 8 points x (1 bohr)^3 in A^3 x 1/bohr^3 = 1e300;
      // the histogram step (1e300 - 0.2) / 10 = 1e299, its bounds at odd multiples of 5e298, the seven
      // small values in the interval around 0 and 1e300 in the eleventh. The sums of squares overflow.
      {"GRID CU STAT of a cube holding 1.0E+300",
       {{"big.cube", cube("1.00000E+300")}},
       "water.par\nGRID\nCU\nSTAT\nbig.cube\n\nN\n\nSTOP\n",
       {"   Average density =  1.25000000E+299\n  Min & Max density =    0.20000000 1.00000000E+300\n"
        " Standard Deviation =      overflow\n",
        " map #1: mean rms rmsd= 1.2500000E+299       overflow       overflow\n"
        " map #1: min & max    =  2.0000000E-01 1.0000000E+300\n",
        " simple integration of map1 (order 1)   : 1.000000E+300\n",
        " rms [F(i+1)-F(i)] / rms[F(i)]        :    overflow",
        " maximal value = 1.000000E+300\n minimal value =     0.200000\n default interval step = "
        "1.000000E+299\n",
        " [ -5.00000E+298 5.00000E+298 [     7   ", " [ 5.00000E+298 1.50000E+299 [     0   ",
        " [ 9.50000E+299 1.05000E+300 [     1   ",
        " map#1(>0): mean rms rmsd= 1.2500000E+299       overflow       overflow",
        std::string(lib::overflow_note())},
       0,
       {},
       {},
       std::nullopt,
       {"Infinity", "NaN"},
       true},
      // The X-PLOR reader's statistics of the same values (the map over a cube of 1 A).
      {"GRID XP STAT of an X-PLOR map holding 1.0E+300",
       {{"big.xplor", xplor("1.00000E+300")}},
       "water.par\nGRID\nXP\nSTAT\nbig.xplor\n\nN\n\nSTOP\n",
       {" Average density =  1.25000000E+299\n Min & Max density =    0.200000 1.000000E+300\n"
        " Standard Deviation =    overflow\n",
        " map #1: mean rms rmsd= 1.2500000E+299       overflow       overflow\n",
        " default interval step = 1.000000E+299\n"},
       0,
       {},
       {},
       std::nullopt,
       {"Infinity", "NaN"},
       true},
      {"GRID CU STAT of a cube holding 1.0E+300 against another",
       {{"big.cube", cube("1.00000E+300")}, {"small.cube", cube("1.00000E-01")}},
       "water.par\nGRID\nCU\nSTAT\nbig.cube\nsmall.cube\nN\n\nSTOP\n",
       // Grid #2 holds 0.1 ... 0.8: mean 0.45, rms sqrt(2.04 / 8); the mean ratios 0.45 / 1.25e299 and
       // 1.25e299 / 0.45.
       {" correlation coef (grid1,grid2)=   overflow", " rms2 /rms1 =      overflow",
        " rms(grid1-grid2) =      overflow",
        " map #2: mean rms rmsd=  4.5000000E-01  5.0497525E-01  2.2912878E-01",
        " integration of map2 (order 1):    3.600000\n",
        " mean2/mean1  & mean1/mean2=  3.60000E-300  2.77778E+299\n",
        " rms1 & rms2 =      overflow   5.04975E-01\n"},
       0,
       {},
       {},
       std::nullopt,
       {"Infinity", "NaN"},
       true},
      {"GRID PL STAT of a plane holding 1.0E+300",
       {{"big.grid", planar(kAtomLine, 1, "1.0E+300")}},
       "water.par\nGRID\nPL\nSTAT\nbig.grid\n\nSTOP\n",
       // The mean (1e300 + the 120 others) / 121 = 8.26446e297; the smallest value 0.01 (i = 0, j = 1).
       {" mean=   8.26446E+297\n minimum & maximum values        0.010000  1.000000E+300\n",
        " rms =       overflow   rmsd =       overflow", " correlation map1*map2 =        overflow",
        std::string(lib::overflow_note())},
       0,
       {},
       {},
       std::nullopt,
       {"Infinity", "NaN"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    library_in_ini(s);
    s.console.free_space = c.free_space;
    s.write_file("water.par", water);
    for (const auto& [name, text] : c.files) s.write_file(name, text);
    s.write_file("run.inp", c.commands);
    EXPECT_EQ(s.run({(s.dir / "run.inp").string()}), c.status) << s.console.output;
    const std::string said = s.console.output + Session::read_file(s.dir / "run.out");
    for (std::string piece : c.lines) {
      if (const auto at = piece.find("{dir}"); at != std::string::npos)
        piece.replace(at, 5, (s.dir / "").string());
      EXPECT_NE(said.find(piece), std::string::npos) << piece << "\n" << said;
    }
    for (const std::string& piece : c.unsaid)
      EXPECT_EQ(said.find(piece), std::string::npos) << piece << "\n" << said;
    if (c.figures) expect_readable_figures(said + Session::read_file(s.dir / "qubrex.check"));
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(s.dir / name)) << name;
    if (c.free_space) {
      // Measured once the file's name is known, before the file is opened.
      EXPECT_NE(s.console.output.find("computing plane"), std::string::npos);
      EXPECT_EQ(s.console.output.find(" Opening grid file:"), std::string::npos);
    }
    if (c.name.rfind("GRID CU MULT", 0) == 0) {
      EXPECT_TRUE(fs::exists(s.dir / "twice.cube"));  // the earlier output stays
    }
    for (const std::string& name : c.readable) {
      ASSERT_TRUE(fs::exists(s.dir / name)) << name;
      expect_plain_numbers(s.dir / name);
      if (!testing_support::tool_for_case(testing_support::ghostscript()))
        continue;  // the words are checked above
      bool rendered = false;
      EXPECT_EQ(plot_testing::ghostscript_errors(s.dir / name, rendered), "") << name;
      EXPECT_TRUE(rendered) << name;
    }
  }
}

// The folder of an output removed while the output is written: the run ends with the system's
// reason, not with a guess at a full disk.
TEST(ReadableOutputs, AnOutputWhoseFolderIsRemovedMeanwhileIsReportedWithTheSystemsReason) {
  Session s;
  fs::create_directories(s.dir / "sub");
  const auto unit = filemodule::Stream{31};
  ASSERT_TRUE(filemodule::open_unit(unit, (s.dir / "sub/out.grid").string(), filemodule::OpenMode::staged));
  filemodule::write_line(unit, "a line");
  fs::remove_all(s.dir / "sub");
  EXPECT_THROW(grids::fileio::close_checked(unit, "grid file"), shell::RunEnd);
  EXPECT_NE(s.console.output.find("the system refused to write it: no such file or directory"),
            std::string::npos)
      << s.console.output;
  EXPECT_EQ(s.console.output.find("the disk may be full"), std::string::npos) << s.console.output;
}

}  // namespace
