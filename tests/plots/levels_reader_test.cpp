// Default contour levels by property and scheme, and the plot grid reader on small planar files
// (planes, critical-point signatures, numbers written together, refused files).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "plots/contour_levels.hpp"
#include "plots/plot_grid_reader.hpp"
#include "shell/calcul_option.hpp"
#include "shell/contourmodule.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/gridmodule.hpp"
#include "shell/writers.hpp"        // for flush
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using testing_support::Session;

// Copies the levels in use of one family: 0 positive, 1 negative, 2 zero. A row has a fixed length
// and nlevel says how many entries count, so values beyond that number stay out of the comparison.
// The count must not exceed the row's length.
std::vector<double> levels(int family) {
  const auto& c = contourmodule::state;
  const auto& row = c.level[static_cast<std::size_t>(family)];
  return {row.begin(), row.begin() + c.nlevel[static_cast<std::size_t>(family)]};
}

// Each value is first + k * step rather than a running sum, so rounding errors do not pile up over
// 90 levels. With n = 0 the list is empty. Example: steps(0.25, 0.125, 8) runs from 0.25 to 0.25 +
// 7 * 0.125 = 1.125.
std::vector<double> steps(double first, double step, int n) {
  std::vector<double> v;
  for (int k = 0; k < n; ++k) v.push_back(first + k * step);
  return v;
}

void expect_levels(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  // A size mismatch leaves this helper only, not the test that called it, so the other families
  // are still checked. It also keeps want[k] below within its bounds.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << what << " level " << k;
}

TEST(ContourLevels, AutomaticAndManualSchemesByProperty) {
  struct Case {
    const char* code;
    char scheme;
    // min and max become the extremes of the map in each row; a manual row also uses them as its
    // level limits.
    double incr, min, max;
    std::vector<double> positive, negative, zero;
    // Both arrays follow the family order: positive, negative, zero.
    std::array<int, 3> pens, styles;
  };
  std::vector<double> laplacian(std::begin(contourmodule::kLaplacianLevels),
                                std::end(contourmodule::kLaplacianLevels));
  std::vector<double> minus_laplacian;
  for (double v : laplacian) minus_laplacian.push_back(-v);
  // The rows pin where a family ends. With increment 0.25 and maximum 3.0 the density gets ten
  // levels, up to 2.5; with 0.01 it gets 90, up to 0.90, while the negative ones reach the minimum
  // in 50 steps. The M row goes one step past its extremes, 21 * 0.05 = 1.05. For G the families
  // are slots rather than signs: the first holds the zero level alone and the second the positive
  // values from 0.25. The manual row leaves the negative and zero families empty.
  const std::vector<Case> cases = {
      {"D   ", 'A', 0.25, -0.5, 3.0, steps(0.25, 0.25, 10), {-0.25, -0.5}, {0.0}, {4, 2, 5}, {-1, -5, -5}},
      {"D   ",
       'A',
       0.01,
       -0.5,
       10.0,
       steps(0.01, 0.01, 90),
       steps(-0.01, -0.01, 50),
       {0.0},
       {4, 2, 5},
       {-1, -5, -5}},
      {"V   ", 'A', 0.2, -2.0, 9.0, {0.2, 0.4}, steps(-0.2, -0.2, 4), {0.0}, {4, 2, 5}, {-1, -5, -5}},
      {"G   ", 'A', 0.125, 0.0, 3.0, {0.0}, steps(0.25, 0.125, 8), {0.0}, {2, 4, 5}, {-1, -1, -5}},
      {"L   ", 'A', 0.05, -9.0, 9.0, laplacian, minus_laplacian, {0.0}, {4, 2, 5}, {-5, -1, -5}},
      {"M   ",
       'A',
       0.05,
       -1.0,
       1.0,
       steps(0.05, 0.05, 21),
       steps(-0.05, -0.05, 21),
       {0.0},
       {4, 2, 5},
       {-1, -5, -5}},
      {"D   ", 'M', 0.25, 0.25, 1.0, steps(0.25, 0.25, 4), {}, {}, {4, 2, 5}, {-1, -5, -5}},
  };
  for (const auto& c : cases) {
    Session s;
    auto& opt = contourmodule::state;
    calcul_option::state.property_code = c.code;
    opt.cont_mode = c.scheme;
    opt.cont_incr = c.incr;
    opt.nlevel = {5, 5, 1};  // left by an earlier plot: a switched-off family must draw nothing
    if (c.scheme == 'M') {
      opt.level_min = c.min;
      opt.level_max = c.max;
    }
    gridmodule::state.grid_min = c.min;
    gridmodule::state.grid_max = c.max;
    // The settings must be in place before this call: the levels, counts, pens and styles checked
    // below are what it leaves in the shared state.
    contourmodule::contdefault("");
    // The increment is part of the name because two rows share code D and scheme A; they read "D
    // A0.250000" and "D   A0.010000".
    const std::string what = std::string(c.code) + c.scheme + std::to_string(c.incr);
    expect_levels(levels(0), c.positive, what + " positive");
    expect_levels(levels(1), c.negative, what + " negative");
    expect_levels(levels(2), c.zero, what + " zero");
    EXPECT_EQ((std::array<int, 3>{opt.PEN[0], opt.PEN[1], opt.PEN[2]}), c.pens) << what;
    EXPECT_EQ(opt.IMPR, c.styles) << what;
  }
}

// The listing of the levels: six characters a level, ten to a line, a level too wide for its six
// characters written whole after one blank (the Laplacian levels reach -800000), never as asterisks.
TEST(ContourLevels, ListingShowsEveryLevelWhole) {
  Session s;
  auto& st = filemodule::state;
  testing_support::open_stream(st.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(st.check, s.dir / "qubrex.check", std::ios::out);
  calcul_option::state.property_code = "L   ";
  contourmodule::state.cont_incr = 0.05;
  gridmodule::state.grid_min = -9.0;
  gridmodule::state.grid_max = 9.0;
  contourmodule::contdefault("");
  // The report stream is still open when the file is read back below, so its buffered text has to
  // be written out first.
  filemodule::flush(filemodule::Stream::report);
  // charealn by hand: -0.2 has y = 2, one digit, 6 - 2 - 1 = 3 decimals; -200 has y = 2000, no
  // decimal; -2000 and beyond are truncated integers.
  const std::string negative =
      " Contour Levels : Negative   red  \n"
      " -0.200 -0.400 -0.800  -2.00  -4.00  -8.00  -20.0  -40.0  -80.0  -200.\n"
      "  -400.  -800.  -2000  -4000  -8000 -20000 -40000 -80000  -200000  -400000\n"
      "  -800000\n";
  EXPECT_NE(s.console.output.find(negative), std::string::npos) << s.console.output;
  EXPECT_EQ(s.console.output.find('*'), std::string::npos);
  const std::string report = Session::read_file(s.dir / "qubrex.out");
  EXPECT_NE(report.find(" -20000 -40000 -80000  -200000  -400000\n  -800000"), std::string::npos) << report;
  // Without a sign 200000 to 800000 fit the six characters, so a single blank parates them; the
  // negative ones need seven and get one more blank. The 21 levels break into lines of 10, 10 and
  // 1.
  EXPECT_NE(report.find(" 200000 400000\n 800000  red  \n"), std::string::npos) << report;
}

TEST(ContourLevels, AFileFromAnotherRunTakesItsPropertyAndExtremesFromTheFile) {
  Session s;
  // A 2 x 2 map with one atom; its four values run from -40 to 7.5, the extremes expected below.
  const auto file = s.write_file("lapl.grid",
                                 "-- Laplacian of Total Electron Density e/A5 of: x.par  ; Z =   0.00000\n"
                                 "    1    2.0000    2.0000    0.0000\n"
                                 " O1       0.5000       0.5000       0.0000\n"
                                 "    2    2    1   ! NX  NY  NZ \n"
                                 "  -4.000000E+01  3.000000E+00\n  1.000000E+00  7.500000E+00\n");
  // The property is recognised from this title, so it must be set before the call.
  gridmodule::state.title = "-- Laplacian of Total Electron Density e/A5 of: x.par";
  contourmodule::contdefault(file.string());
  EXPECT_EQ(calcul_option::state.property_code, "L   ");
  EXPECT_DOUBLE_EQ(gridmodule::state.grid_min, -40.0);
  EXPECT_DOUBLE_EQ(gridmodule::state.grid_max, 7.5);
  // The whole table of 21 levels is expected although the largest value of the map is 7.5: the
  // Laplacian levels are not cut at the extremes.
  EXPECT_EQ(contourmodule::state.nlevel[0], 21);
  EXPECT_EQ(contourmodule::state.IMPR, (std::array<int, 3>{-5, -1, -5}));
}

// The two sections differ in their points and values, so a mix-up of planes shows. Only critical
// points carry a fifth column, the signature. Some values of the second section touch, as in
// -1.000000E+00-2.000000E+00, so blanks alone cannot separate the numbers.
const char* const kTwoPlanes =
    "-- DEF  Static Density of: water.par  ; Z =  -0.10000\n"
    "    3    4.0000    2.0000    0.2000   !  #atoms  dimX dimY dimZ (Angstrom)\n"
    " O1         0.5000       0.5000       0.0000\n"
    " cp1        0.2500       0.5000       0.0000    -1\n"
    " H1         0.7500       0.2500      13.0000\n"
    "    5    3    2   ! NX  NY  NZ \n"
    "  1.000000E+00  2.000000E+00  3.000000E+00  4.000000E+00  5.000000E+00\n"
    "  6.000000E+00  7.000000E+00  8.000000E+00  9.000000E+00  1.000000E+01\n"
    "  1.100000E+01  1.200000E+01  1.300000E+01  1.400000E+01  1.500000E+01\n"
    "--End of Section #  1\n"
    "-- Grid   2\n"
    "-- DEF  Static Density of: water.par  ; Z =   0.10000\n"
    "    1    4.0000    2.0000    0.1000   !  #atoms  dimX dimY dimZ (Angstrom)\n"
    " cp2        0.5000       0.5000       0.0000     3\n"
    "    5    3    2   ! NX  NY  NZ \n"
    " -1.000000E+00-2.000000E+00 -3.000000E-01  4.000000E+00  5.000000E+00\n"
    "  6.000000E+00  7.000000E+00  8.000000E+00  9.000000E+00  1.000000E+01\n"
    "  1.100000E+01  1.200000E+01  1.300000E+01  1.400000E+01-1.500000E+01\n"
    "--End of Section #  2\n";

TEST(PlotGridReader, ReadsTheChosenPlaneWithItsPointsAndValues) {
  Session s;
  const auto path = s.write_file("two.grid", kTwoPlanes);
  std::ifstream in(path);
  gridmodule::state.nz = 1;  // no plane question: the first plane
  auto plane = plots::readgrid(in);
  // The title line has 53 characters and comes back with a fixed length of 60, hence the separate
  // check of its beginning.
  EXPECT_EQ(plane.title.size(), 60u);
  EXPECT_EQ(plane.title.rfind("-- DEF  Static Density of: water.par  ; Z =  -0.10000", 0), 0u);
  EXPECT_EQ(plane.natoms, 3);
  EXPECT_EQ(plane.labels, (std::vector<std::string>{"O1   ", "cp1  ", "H1   "}));
  EXPECT_EQ(gridmodule::state.crit_sgn, (std::vector<int>{0, -1, 0}));  // 13 is a height, not a signature
  EXPECT_DOUBLE_EQ(contourmodule::state.za[2], 13.0);
  EXPECT_EQ(plane.nx, 5);
  EXPECT_EQ(plane.ny, 3);
  // The file's NZ replaces the 1 set before the call. The later calls find 2 here, which is why
  // they ask for a plane.
  EXPECT_EQ(gridmodule::state.nz, 2);
  EXPECT_EQ(plane.section, 1);
  EXPECT_DOUBLE_EQ(gridmodule::state.grid_step[0], 4.0);
  ASSERT_EQ(contourmodule::state.DDD.size(), 15u);
  // Indices count from 1 and x runs fastest: node (2, 3) is value (3 - 1) * 5 + 2 = 12 of the
  // first plane.
  EXPECT_DOUBLE_EQ(gridmodule::gridvalue(2, 3, 1), 12.0);
  // dens has the size of both planes, 5 * 3 * 2 = 30, while DDD holds the 15 values of the chosen
  // one.
  EXPECT_EQ(contourmodule::state.dens.size(), 30u);

  // Without a keyboard to answer, the first plane, saying so; the console input is not read.
  s.console.input = {"2"};
  // Clears any end-of-file or failure flag left by the previous read, since a stream in a failed
  // state refuses to seek. The test does not rewind the stream itself; readgrid finds the first
  // plane again on its own.
  in.clear();
  plane = plots::readgrid(in);
  EXPECT_EQ(plane.section, 1);
  EXPECT_EQ(s.console.input.size(), 1u);
  EXPECT_NE(
      s.console.output.find(" Number of planes nz =   2\n Give Section number to show : \n"
                            " no keyboard to answer (the standard input is not a terminal): plane 1 of  2"
                            " is plotted\n plotting plane #   1\n"),
      std::string::npos)
      << s.console.output;

  // The second plane, chosen at the keyboard after two refused answers, each named; its values are
  // written together.
  s.console.terminal = true;
  // 0 lies below the first plane and 3 above the last of the two, so the question is put three
  // times before 2 is accepted.
  s.console.input = {"0", "3", "2"};
  in.clear();
  plane = plots::readgrid(in);
  EXPECT_EQ(plane.section, 2);
  EXPECT_NE(s.console.output.find(" The minimum number of plane is 1!"), std::string::npos);
  EXPECT_NE(s.console.output.find(" The maximum number of plane is   2!"), std::string::npos);
  EXPECT_EQ(plane.natoms, 1);
  EXPECT_EQ(gridmodule::state.crit_sgn, (std::vector<int>{3}));
  // The comparison is exact, so -3.000000E-01 must be read as the very double that -0.3 denotes.
  // The first two values and the last two are the ones written together.
  const std::vector<double> want = {-1, -2, -0.3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, -15};
  EXPECT_EQ(contourmodule::state.DDD, want);
}

TEST(PlotGridReader, RefusesBrokenFilesWithAMessage) {
  // Each text is sound up to one broken place, which fixes the message. 1001 is just above the
  // point limit and -2 below zero; nan and inf are refused like words; three values are one short
  // of 2 * 2.
  const std::pair<const char*, const char*> cases[] = {
      {"title\n 1001  1.0 1.0 0.0\n", "a plot can show 0 to 1000 points"},
      {"title\n -2  1.0 1.0 0.0\n", "a plot can show 0 to 1000 points"},
      {"title\n two 1.0 1.0 0.0\n", "error while reading no._atoms DX DY DZ"},
      {"title\n nan 1.0 1.0 0.0\n", "error while reading no._atoms DX DY DZ"},
      {"title\n 0 1.0 1.0 0.0\n 2 inf 1\n", "error while reading NX NY NZ values"},
      {"title\n 1 1.0 1.0 0.0\n O1 0.5 zero 0.0\n 2 2 1\n1 2 3 4\n", "error while reading an atom line"},
      {"title\n 0 1.0 1.0 0.0\n 2 x 1\n", "error while reading NX NY NZ values"},
      {"title\n 0 1.0 1.0 0.0\n 2 2 1\n1 2 3\n", "end of grid file while reading the NX*NY grid values"},
      {"title\n 0 1.0 1.0 0.0\n 2 2 1\n1 2 3 four\n", "error while reading 2D grid values"},
      {"title\n 1 1.0 1.0 0.0\n", " end of grid file  while reading  atoms"},
  };
  for (const auto& [text, message] : cases) {
    // A new session per case gives an empty console, so a message from an earlier case cannot
    // satisfy the search.
    Session s;
    std::istringstream in(text);
    // Another exception type fails the check too. The wording is looked for in the console output,
    // not in the exception.
    EXPECT_THROW(plots::readgrid(in), shell::RunEnd) << message;
    EXPECT_NE(s.console.output.find(message), std::string::npos) << message;
  }
}

}  // namespace
