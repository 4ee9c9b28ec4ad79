// The GRID command run from commands files on small cube, X-PLOR and planar grid files written here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "gridtools_fixture.hpp"
#include "model/params.hpp"
#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"

namespace {

using gridtools_test::cube_text;
using gridtools_test::read_cube_values;
using gridtools_test::xplor_text;
using testing_support::Session;

using gridtools_test::run_grid;

// Mixed signs and a different dependence on each of i, j and k, so a grid read or written with its
// axes in the wrong order does not give the same values at the same places. At (0, 0, 0) it is sin
// 0.3 - 0.5, about -0.204.
double wave(int i, int j, int k) { return std::sin(0.7 * i + 0.3) * std::cos(0.4 * j) + 0.1 * k * k - 0.5; }

// Subtracting a grid from itself cancels exactly, whatever was rounded when the file was written,
// so the 4 x 3 x 5 = 60 values are compared with 0.0 without a tolerance. The origin is looked for
// as text, because the header of grid #1 must reach the output with its six decimals.
TEST(GridSession, DifferenceOfAGridWithItselfIsZeroWithGridOnesHeader) {
  Session s;
  s.write_file("a.cube", cube_text(4, 3, 5, 0.4, {-1.0, 0.5, 2.0}, wave));
  // An empty answer to the second name takes the first grid again.
  ASSERT_EQ(run_grid(s, "GRID\nCU\nDIFF\na.cube\n\nd.cube\n"), 0) << Session::read_file(s.dir / "job.out");
  const auto d = read_cube_values(Session::read_file(s.dir / "d.cube"));
  EXPECT_EQ(d.n, (std::array<int, 3>{4, 3, 5}));
  ASSERT_EQ(d.values.size(), 60u);
  for (double v : d.values) EXPECT_EQ(v, 0.0);
  const std::string text = Session::read_file(s.dir / "d.cube");
  EXPECT_NE(text.find("-1.000000    0.500000    2.000000"), std::string::npos) << text.substr(0, 300);
}

// The second grid has a formula of its own, so a sum that took grid #1 twice would miss the
// expected values. The files hold rounded numbers, hence the tolerance instead of equality.
TEST(GridSession, SumOfTwoCubesAgainstTheirValues) {
  Session s;
  s.write_file("a.cube", cube_text(3, 4, 5, 0.5, {0, 0, 0}, wave));
  s.write_file("b.cube",
               cube_text(3, 4, 5, 0.5, {0, 0, 0}, [](int i, int j, int k) { return i - 2.0 * j + k; }));
  ASSERT_EQ(run_grid(s, "GRID\nCU\nPLUS\na.cube\nb.cube\nsum.cube\n"), 0);
  const auto sum = read_cube_values(Session::read_file(s.dir / "sum.cube"));
  ASSERT_EQ(sum.values.size(), 60u);
  // p follows the order of the values in a cube file, k fastest and i slowest: p = 20 i + 5 j + k
  // here, so (1, 2, 3) is value 33. The loops must stay nested this way for p to match.
  std::size_t p = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 5; ++k, ++p)
        EXPECT_NEAR(sum.values[p], wave(i, j, k) + i - 2.0 * j + k, 1e-4);  // five digits written
}

// An output named as one of the grids read updates that map in place: the result, computed from the
// grids in memory, replaces it whole.
TEST(GridSession, AnOutputNamedAsAGridReadReplacesItWithTheResult) {
  // Both operations are covered: DIFF writes over its second grid, SCAL over its only one. The
  // first command leaves a.cube alone, so the second still scales the original wave values.
  Session s;
  const auto other = [](int i, int j, int k) { return i - 2.0 * j + k; };
  s.write_file("a.cube", cube_text(3, 4, 5, 0.5, {0, 0, 0}, wave));
  s.write_file("b.cube", cube_text(3, 4, 5, 0.5, {0, 0, 0}, other));
  // DIFF takes two grid names and then the output; SCAL takes one grid name, the factor and the
  // output. The answers are read in sequence, so a line added or dropped here would shift the ones
  // after it.
  ASSERT_EQ(run_grid(s, "GRID\nCU\nDIFF\na.cube\nb.cube\nb.cube\nGRID\nCU\nSCAL\na.cube\n2\na.cube\n"), 0)
      << Session::read_file(s.dir / "job.out");
  const auto b = read_cube_values(Session::read_file(s.dir / "b.cube"));
  const auto a = read_cube_values(Session::read_file(s.dir / "a.cube"));
  ASSERT_EQ(b.values.size(), 60u);
  ASSERT_EQ(a.values.size(), 60u);
  std::size_t p = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 5; ++k, ++p) {
        EXPECT_NEAR(b.values[p], wave(i, j, k) - other(i, j, k), 1e-4);
        EXPECT_NEAR(a.values[p], 2.0 * wave(i, j, k), 1e-4);
      }
  // No file whose name ends in .part may be left in the session's directory once both results are
  // in place.
  for (const auto& entry : std::filesystem::directory_iterator(s.dir))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
}

// Three commands share one pair of maps. The divisor z is 0 on the plane i = 0, which is 3 x 2 = 6
// points, and -1 elsewhere, so the same map gives the division its zeros and the sign mask its
// negative values.
TEST(GridSession, IntegerMapsAndTheWarningsOfDivisionAndSignMasks) {
  Session s;
  const auto values = [](int i, int j, int k) { return 10.0 * i + j - 0.5 * k; };
  s.write_file("a.xplor", xplor_text({3, 3, 2}, {3, 3, 2}, {0, 0, 0}, {3, 3, 2, 90, 90, 90}, values));
  s.write_file("z.xplor", xplor_text({3, 3, 2}, {3, 3, 2}, {0, 0, 0}, {3, 3, 2, 90, 90, 90},
                                     [](int i, int, int) { return i == 0 ? 0.0 : -1.0; }));
  ASSERT_EQ(run_grid(s,
                     "GRID\nXP\nINTE\na.xplor\ni.xplor\n"
                     "GRID\nXP\nDIVI\na.xplor\nz.xplor\nq.xplor\n"
                     "GRID\nXP\nPOSM\na.xplor\nz.xplor\np.xplor\n"),
            0)
      << Session::read_file(s.dir / "job.out");
  EXPECT_NE(s.console.output.find(" write integer map"), std::string::npos);
  // The search for an exponent starts at ZYX, the line that closes the header, because the cell
  // line above it is written with real numbers such as 0.30000E+01 even in an integer map.
  const std::string integer_map = Session::read_file(s.dir / "i.xplor");
  EXPECT_EQ(integer_map.find("E+", integer_map.find("ZYX")), std::string::npos)
      << integer_map;  // no real values
  const std::string warning = "Warning: Division by 0, (0 replaced by 1E-12)";
  EXPECT_NE(s.console.output.find(warning), std::string::npos);
  // The first and the last place of the warning are the same exactly when it is printed once; the
  // check before this one rules out that both searches found nothing.
  EXPECT_EQ(s.console.output.find(warning), s.console.output.rfind(warning));  // six zeros, one line
  EXPECT_NE(s.console.output.find("= 0   when   G2 <  0"), std::string::npos);
}

// EXIT is the answer to the question for the second grid. It must end the command without being
// taken as a file name, and the lines after it must be read as a new GRID command, whose ABS
// result has 3 x 3 x 3 = 27 values.
TEST(GridSession, GivingUpAFileQuestionLeavesTheCommandAndTheRunGoesOn) {
  Session s;
  s.write_file("a.cube", cube_text(3, 3, 3, 0.5, {0, 0, 0}, wave));
  ASSERT_EQ(run_grid(s, "GRID\nCU\nDIFF\na.cube\nEXIT\nGRID\nCU\nABS\na.cube\nabs.cube\n"), 0);
  EXPECT_NE(Session::read_file(s.dir / "job.out").find(" GRID: no file given, the command is left"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "EXIT"));
  EXPECT_EQ(read_cube_values(Session::read_file(s.dir / "abs.cube")).values.size(), 27u);
}

// The first swap names XZ, the second gives an empty answer. The grid comes back only if the empty
// answer exchanges the same two axes, so this also fixes XZ as the default.
TEST(GridSession, SwapExchangesValuesAndTheWholeHeaderAndTwiceGivesTheGridBack) {
  Session s;
  // A 4 x 3 x 2 grid whose value says where it lies.
  const auto where = [](int i, int j, int k) { return 100.0 * i + 10.0 * j + k; };
  s.write_file("a.xplor",
               xplor_text({4, 3, 2}, {8, 6, 4}, {-2, 1, 0}, {8.0, 6.0, 4.0, 80.0, 95.0, 110.0}, where));
  ASSERT_EQ(run_grid(s, "GRID\nXP\nSWAP\na.xplor\nXZ\nb.xplor\nGRID\nXP\nSWAP\nb.xplor\n\nc.xplor\n"), 0)
      << Session::read_file(s.dir / "job.out");
  // The header line holds, axis by axis, the divisions, the first index and the last one. The
  // first axis of a.xplor has 8 divisions and 4 points from -2, so it reads 8 -2 1; after the swap
  // these three numbers stand last, and 4 0 1 of the old third axis stands first.
  const std::string b = Session::read_file(s.dir / "b.xplor");
  // Counts, start indices and divisions exchanged between the first and third axes; a<->c and
  // alpha<->gamma.
  EXPECT_NE(b.find("       4       0       1       6       1       3       8      -2       1"),
            std::string::npos)
      << b;
  EXPECT_NE(b.find(" 0.40000E+01 0.60000E+01 0.80000E+01 0.11000E+03 0.95000E+02 0.80000E+02"),
            std::string::npos)
      << b;
  const std::string a = Session::read_file(s.dir / "a.xplor");
  const std::string c = Session::read_file(s.dir / "c.xplor");
  // The twice-swapped map holds the same header line, cell and values as the original.
  auto body = [](const std::string& t) { return t.substr(t.find("ZYX")); };
  // Works backwards from ZYX: the line just above it is the cell, the line above that the grid.
  // cell_start and grid_start are the line breaks in front of those two lines, so the text between
  // them is the grid line without its line break.
  auto grid_line = [](const std::string& t) {
    const auto z = t.find("ZYX");
    const auto cell_start = t.rfind('\n', t.rfind('\n', z - 1) - 1);
    const auto grid_start = t.rfind('\n', cell_start - 1);
    return t.substr(grid_start + 1, cell_start - grid_start - 1);
  };
  EXPECT_EQ(grid_line(c), grid_line(a));
  // Both texts are read word by word in step. Words without a decimal point, ZYX among them, are
  // skipped, and -9999 ends the values, so that whatever follows it is not compared.
  std::istringstream va(body(a)), vc(body(c));
  std::string wa, wc;
  int compared = 0;
  while (va >> wa && vc >> wc) {
    if (wa == "-9999") break;
    if (wa.find('.') == std::string::npos) continue;  // section numbers
    // The tolerance grows with the value, as the files keep a fixed number of digits. The point
    // (0, 0, 0) has the value 0, where the relative part vanishes and only the 1e-9 remains.
    EXPECT_NEAR(std::stod(wa), std::stod(wc), 1e-4 * std::abs(std::stod(wa)) + 1e-9);
    ++compared;
  }
  // All 4 x 3 x 2 points must have been compared; without this count, a loop that stopped early
  // would pass.
  EXPECT_EQ(compared, 24);
}

// Two files with the same text give a correlation of 1. The cell of the model is a global that
// other commands may use, so it must still be zero after the grids, which have a geometry of their
// own, were read.
TEST(GridSession, StatisticsOfTwoIdenticalGridsGiveCorrelationOneAndLeaveTheModelCell) {
  Session s;
  const std::string a = cube_text(4, 4, 4, 0.5, {0, 0, 0}, wave);
  s.write_file("a.cube", a);
  s.write_file("b.cube", a);
  // A run without a parameters file line leaves no cell; GRID is the first command.
  s.write_file("job.inp", "\nGRID\nCU\nSTAT\na.cube\nb.cube\nN\n0\nSTOP\n");
  // The parameters question is answered empty: GRID needs no model.
  const int status = s.run({(s.dir / "job.inp").string()});
  const std::string report = Session::read_file(s.dir / "job.out");
  ASSERT_EQ(status, 0) << report;
  const auto at = report.find(" correlation coef=");
  ASSERT_NE(at, std::string::npos) << report;
  // The label is 18 characters long, and the number is taken from the 11 characters after it.
  EXPECT_NEAR(std::stod(report.substr(at + 18, 11)), 1.0, 1e-7);
  EXPECT_EQ(params::mol.cell, (lib::Vec3{0.0, 0.0, 0.0}));
  EXPECT_EQ(s.console.slept_seconds >= 10, true);
}

// The same peak is put in both formats, and each position must come from that file's origin or
// start indices and its steps. The other values reach at most 0.1 x (4 + 3 + 2) = 0.9, so the
// maximum of 5.0 is unique.
TEST(GridSession, MaximumPositionFollowsTheGridsOwnGeometry) {
  Session s;
  // One peak at (i, j, k) = (3, 2, 1) 0-based of a cube with origin (1, 2, 3) bohr and steps 0.5 bohr.
  const auto peak = [](int i, int j, int k) {
    return (i == 3 && j == 2 && k == 1) ? 5.0 : 0.1 * (i + j + k);
  };
  s.write_file("a.cube", cube_text(5, 4, 3, 0.5, {1.0, 2.0, 3.0}, peak));
  // X-PLOR: start indices (-2, 1, 0) in a cell of 10 x 10 x 10 Angstrom with 20 intervals.
  s.write_file("a.xplor", xplor_text({5, 4, 3}, {20, 20, 20}, {-2, 1, 0}, {10, 10, 10, 90, 90, 90}, peak));
  ASSERT_EQ(run_grid(s, "GRID\nCU\nSTAT\na.cube\n\nN\n0\nGRID\nXP\nSTAT\na.xplor\n\nN\n0\n"), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  const double bohr = 0.52917706;
  // Cube positions are turned from bohr into Angstrom: (2.5, 3.0, 3.5) bohr is about (1.3229,
  // 1.5875, 1.8521). The X-PLOR step is 10 / 20 = 0.5 Angstrom, and the start index is added to
  // the 0-based one, which gives (0.5, 1.5, 0.5).
  std::vector<double> expected_cube{(1.0 + 3 * 0.5) * bohr, (2.0 + 2 * 0.5) * bohr, (3.0 + 1 * 0.5) * bohr};
  std::vector<double> expected_xplor{(-2 + 3) * 0.5, (1 + 2) * 0.5, (0 + 1) * 0.5};
  std::vector<std::string> max_lines;
  std::istringstream lines(report);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(" max at:", 0) == 0 && line.find("(orthogonal coor.)") != std::string::npos)
      max_lines.push_back(line);
  ASSERT_EQ(max_lines.size(), 2u) << report;
  for (std::size_t g = 0; g < 2; ++g) {
    // The label " max at:" takes 8 characters, and the next 27 hold the three coordinates. The
    // lines come in the order of the commands, the cube first.
    std::istringstream in(max_lines[g].substr(8, 27));
    for (double e : g == 0 ? expected_cube : expected_xplor) {
      double v = 0;
      in >> v;
      EXPECT_NEAR(v, e, 1e-4) << max_lines[g];
    }
  }
}

// The two formats differ in the unit of their values. With the voxel volume in cubic Angstrom and
// no conversion, the cube would give about 0.593 instead of 4; a conversion applied to the X-PLOR
// map as well would spoil its 32.
TEST(GridSession, IntegralConvertsCubeValuesPerCubicBohrOnly) {
  Session s;
  // 0.5 e/bohr^3 over 64 voxels of (0.5 bohr)^3: 4 electrons. The X-PLOR map: 0.5 e/A^3 over 64
  // voxels of 1 A^3: 32 electrons.
  s.write_file("c.cube", cube_text(4, 4, 4, 0.5, {0, 0, 0}, [](int, int, int) { return 0.5; }));
  s.write_file("c.xplor", xplor_text({4, 4, 4}, {4, 4, 4}, {0, 0, 0}, {4, 4, 4, 90, 90, 90},
                                     [](int, int, int) { return 0.5; }));
  ASSERT_EQ(run_grid(s, "GRID\nCU\nSTAT\nc.cube\n\nN\n0\nGRID\nXP\nSTAT\nc.xplor\n\nN\n0\n"), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::string label = " simple integration of map1 (order 1)   :";
  const auto first = report.find(label);
  ASSERT_NE(first, std::string::npos);
  // The report holds one such line per command, so the search goes on just behind the first label
  // to reach the X-PLOR result.
  const auto second = report.find(label, first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NEAR(std::stod(report.substr(first + label.size(), 12)), 4.0, 1e-5);
  EXPECT_NEAR(std::stod(report.substr(second + label.size(), 12)), 32.0, 1e-5);
}

// A cube from ASE (charge column 0.0, the atomic numbers in the first column) written back by GRID
// keeps its atoms: ASE reads the output's water molecule as O, H, H again, where they stay.
TEST(GridSession, ACubeFromAseKeepsItsAtomicNumbersWhenWrittenBack) {
  const testing_support::OutsideTool python = testing_support::python_with("ase");
  QUBREX_REQUIRE_TOOL(python);
  Session s;
  const std::filesystem::path source(QUBREX_SOURCE_DIR);
  // Returns the status of the command, 0 for success. Normal and error output both go to the file
  // named by out, which serves as the message of a failed step and, for the reading script, as the
  // data checked below.
  const auto run_python = [&](const std::string& script, const std::string& file, const std::string& out) {
    const std::string command = python.command + " " + (source / script).string() + " \"" +
                                (s.dir / file).string() + "\" > \"" + (s.dir / out).string() + "\" 2>&1";
    return std::system(command.c_str());
  };
  ASSERT_EQ(run_python("tests/grids/write_cube_ase.py", "ase.cube", "write.txt"), 0)
      << Session::read_file(s.dir / "write.txt");
  ASSERT_EQ(run_grid(s, "GRID\nCU\nSCAL\nase.cube\n2\nscaled.cube\n"), 0)
      << Session::read_file(s.dir / "job.out");
  // The oxygen line as GRID writes it: the atomic number stays in the first column, the charge
  // column is filled with 8.0, and the position is 3.0, 3.5, 4.0 Angstrom in bohr. The leading
  // line break ties the match to the start of a line.
  EXPECT_NE(Session::read_file(s.dir / "scaled.cube")
                .find("\n    8    8.000000    5.669178    6.614041    7.558905\n"),
            std::string::npos);
  ASSERT_EQ(run_python("tests/gridtools/read_cube_ase.py", "scaled.cube", "read.txt"), 0)
      << Session::read_file(s.dir / "read.txt");
  // One stream is used to the end of the test: first the line of atomic numbers, then nine
  // coordinates, then the 60 values. The checks must keep this order.
  std::istringstream read(Session::read_file(s.dir / "read.txt"));
  std::string numbers;
  std::getline(read, numbers);
  EXPECT_EQ(numbers, "8 1 1");
  // The positions the script gave the atoms (Angstrom), and its values (-1)^(i+j+k) (i+1) 10^(j-k) 1.5
  // on 3 x 4 x 5 points, doubled.
  const double positions[3][3] = {{3.0, 3.5, 4.0}, {3.76, 4.09, 4.0}, {2.24, 4.09, 4.0}};
  for (const auto& position : positions)
    for (double want : position) {
      double x = 0.0;
      read >> x;
      EXPECT_NEAR(x, want, 1e-5);
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 5; ++k) {
        // The factor 3 is the script's 1.5 doubled by SCAL. The sizes run from 3e-4 at (0, 0, 4)
        // to 3000 at (0, 3, 0), so the tolerance is relative; a fixed one would be too loose for
        // the small values or too strict for the large ones.
        const double want = ((i + j + k) % 2 == 0 ? 1.0 : -1.0) * (i + 1) * std::pow(10.0, j - k) * 3.0;
        double v = 0.0;
        ASSERT_TRUE(read >> v);
        EXPECT_NEAR(v, want, std::abs(want) * 1e-5) << i << j << k;
      }
}

TEST(GridSession, InteractiveMenusOfferTheTransformsFor3DGridsOnly) {
  Session s;
  s.write_file("water.par",
               Session::read_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
  s.write_file("a.cube", cube_text(3, 3, 3, 0.5, {0, 0, 0}, wave));
  s.write_file("p.grid", gridtools_test::planar_text(3, 2, 1, [](int i, int j, int) { return i + j; }));
  // Answers typed at the console, the parameters file first. Format and operation are given in
  // lower case for the cube and must still be understood. The planar STAT is followed directly by
  // STOP, as it asks for no mask.
  s.console.input = {"water.par", "GRID", "cu",   "abs",    "a.cube", "abs.cube",
                     "GRID",      "PL",   "STAT", "p.grid", "",       "STOP"};
  ASSERT_EQ(s.run({}), 0) << s.console.output;
  const std::string& out = s.console.output;
  // The inner search finds the first menu, the outer one starts a character later and so finds the
  // second. The FFT line must occur in the output but not from the second menu on, which places it
  // in the cube's menu alone.
  const auto second =
      out.find("  MANIPULATION OF GRID MAPS.   ENTER FORMAT :", out.find("  MANIPULATION OF GRID MAPS.") + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(out.find(" FAST FOURier of 3D grid    :  FFT"), std::string::npos);
  EXPECT_EQ(out.find(" FAST FOURier of 3D grid    :  FFT", second), std::string::npos);
  EXPECT_NE(out.find(" correlation map1*map2 = "), std::string::npos);  // planar statistics on the console
  EXPECT_TRUE(std::filesystem::exists(s.dir / "abs.cube"));
}

// The mask selects three points: (1, 2, 0) with -1, and (1, 2, 1) and (0, 0, 0) with +1. A
// selection by positive sign alone would lose the first of them.
TEST(GridSession, MaskWritesTheSelectedPointsAndKeepsAnOlderPointList) {
  Session s;
  s.write_file("v.cube", cube_text(3, 3, 2, 0.5, {0, 0, 0}, wave));
  // -1 and +1 both select; 0 does not.
  s.write_file("m.cube", cube_text(3, 3, 2, 0.5, {0, 0, 0}, [](int i, int j, int k) {
                 return i == 1 && j == 2 ? (k == 0 ? -1.0 : 1.0) : (i == 0 && j == 0 && k == 0 ? 1.0 : 0.0);
               }));
  s.write_file("DAVU.potgrid", "older list\n");
  ASSERT_EQ(run_grid(s, "GRID\nCU\nMASK\nv.cube\nm.cube\npoints.txt\n"), 0)
      << Session::read_file(s.dir / "job.out");
  const std::string list = Session::read_file(s.dir / "points.txt");
  std::istringstream in(list);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // Three lines stand ahead of the three points, so the first point is lines[3].
  ASSERT_EQ(lines.size(), 1u + 2u + 3u) << list;
  EXPECT_EQ(lines[1], "  0.0 ");
  // The first point, (1, 1, 1), lies at the origin and carries the column header.
  EXPECT_EQ(lines[3].substr(0, 33), "   0.000000   0.000000   0.000000");
  EXPECT_NE(lines[3].find("   1   1   1! X"), std::string::npos) << lines[3];
  // The plain list keeps its fixed name and holds the three points; the older one is kept under
  // the dated name the report gives.
  std::istringstream d(Session::read_file(s.dir / "DAVU.potgrid"));
  int n = 0;
  while (std::getline(d, line)) {
    EXPECT_EQ(line.size(), 92u);
    ++n;
  }
  EXPECT_EQ(n, 3);
  // The prefix ends in an underscore, so the new DAVU.potgrid is not counted. Exactly one dated
  // file must exist before its content and its name in the report are checked.
  std::vector<std::filesystem::path> dated;
  for (const auto& e : std::filesystem::directory_iterator(s.dir))
    if (e.path().filename().string().rfind("DAVU_", 0) == 0) dated.push_back(e.path());
  ASSERT_EQ(dated.size(), 1u);
  EXPECT_EQ(Session::read_file(dated[0]), "older list\n");
  EXPECT_NE(
      Session::read_file(s.dir / "job.out").find(" the older DAVU.potgrid is kept as " + dated[0].string()),
      std::string::npos);
}

TEST(GridSession, DirectFourierSumOfAConstantGrid) {
  Session s;
  // X-PLOR: a 4 x 4 x 4 grid of 0.5 in a 4 A cubic cell of 4 intervals: dV = 1, F000 = N dV rho0 = 32.
  s.write_file("c.xplor", xplor_text({4, 4, 4}, {4, 4, 4}, {0, 0, 0}, {4, 4, 4, 90, 90, 90},
                                     [](int, int, int) { return 0.5; }));
  // The same values in a cube of 0.5 bohr steps: F000 = N dV rho0 / bohr^3 (values per cubic bohr).
  s.write_file("c.cube", cube_text(4, 4, 4, 0.5, {0, 0, 0}, [](int, int, int) { return 0.5; }));
  // The lines after the output name are the ranges of h, k and l. The last X-PLOR range is given
  // backwards, 1 0, and must still cover l = 0 and 1, which makes 2 x 1 x 2 = 4 rows.
  ASSERT_EQ(run_grid(s,
                     "GRID\nXP\nFOUR\nc.xplor\nfx.hkl\n0 1\n0 0\n1 0\nGRID\nCU\nFOUR\nc.cube\nfc.hkl\n0 0\n0 "
                     "0\n0 0\n"),
            0)
      << Session::read_file(s.dir / "job.out");
  std::istringstream fx(Session::read_file(s.dir / "fx.hkl"));
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(fx, line))
    if (line[0] != '!') rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u);  // h 0..1, k 0, l 0..1
  EXPECT_NEAR(std::stod(rows[0].substr(21, 15)), 32.0, 1e-5);
  // Over the four points of a period the phase factors of index 1 are 1, i, -1 and -i, or their
  // conjugates, and add up to zero. A constant grid therefore leaves only F000.
  for (std::size_t r = 1; r < 4; ++r) EXPECT_NEAR(std::stod(rows[r].substr(21, 15)), 0.0, 1e-5) << rows[r];
  std::istringstream fc(Session::read_file(s.dir / "fc.hkl"));
  rows.clear();
  while (std::getline(fc, line))
    if (line[0] != '!') rows.push_back(line);
  ASSERT_EQ(rows.size(), 1u);
  // The voxel is about 0.018523 cubic Angstrom. The last factor of the expected value is 1 /
  // bohr^3 and cancels the bohr in it, so F000 comes to 64 x 0.125 x 0.5 = 4.
  const double dv = std::pow(0.5 * 0.52917706, 3);
  EXPECT_NEAR(std::stod(rows[0].substr(21, 15)), 64 * dv * 0.5 * 6.748340267776996, 1e-4);
}

// The format PS has no grid file: each dialogue, written from its question list, is answered in
// full and the next command (an ABS of a real cube) runs in step; no grid is read or written.
TEST(GridSession, FormatPsRunsEachDialogueAndWritesNoGrid) {
  struct Case {
    const char* name;
    const char* answers;
  };
  const std::vector<Case> cases = {
      {"two grids", "GRID\nPS\nDIFF\na.cube\n\nps.out\n"},
      {"scaling", "GRID\nPS\nSCAL\na.cube\n2.5\nps.out\n"},
      {"swap", "GRID\nPS\nSWAP\na.cube\nXY\nps.out\n"},
      {"statistics with a mask", "GRID\nPS\nSTAT\na.cube\nb.cube\nY\nm.cube\n"},
      {"point list of a mask", "GRID\nPS\nMASK\na.cube\nm.cube\nps.out\n"},
      {"fast transform", "GRID\nPS\nFFT\na.cube\nps.out\n0.7\nFOUR\n"},
      {"direct sums", "GRID\nPS\nFOUR\na.cube\nps.out\n-1 1\n0 2\n\n"},
  };
  for (const auto& c : cases) {
    Session s;
    s.write_file("a.cube", cube_text(3, 3, 3, 0.5, {0, 0, 0}, wave));
    s.write_file("b.cube", cube_text(3, 3, 3, 0.5, {0, 0, 0}, wave));
    s.write_file("m.cube", cube_text(3, 3, 3, 0.5, {0, 0, 0}, [](int, int, int) { return 1.0; }));
    // The ABS command shows whether the dialogue took exactly its own answers: one too many would
    // swallow the next GRID line, one too few would leave an answer to be read as a command.
    ASSERT_EQ(run_grid(s, std::string(c.answers) + "GRID\nCU\nABS\nb.cube\nabs.cube\n"), 0)
        << c.name << Session::read_file(s.dir / "job.out");
    const std::string report = Session::read_file(s.dir / "job.out");
    EXPECT_EQ(report.find("does not exist"), std::string::npos) << c.name;
    EXPECT_NE(report.find("the format PS has no grid file reader or writer"), std::string::npos) << c.name;
    // One line for the PS command and one for the ABS: the refused format must still finish its
    // command in the regular way.
    EXPECT_EQ(testing_support::count(Session::read_file(s.dir / "qubrex.check"), "finished grid manip"), 2u)
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(s.dir / "ps.out")) << c.name;
    EXPECT_EQ(read_cube_values(Session::read_file(s.dir / "abs.cube")).values.size(), 27u) << c.name;
  }
}

// One job that must stop with an error: name labels a failed check, answers is the text of the
// commands, and message is a part of the line expected in the report.
struct RefusalCase {
  const char* name;
  const char* answers;
  const char* message;
};

TEST(GridSession, ClearErrorsInsteadOfWrongOrLostResults) {
  const std::vector<RefusalCase> cases = {
      {"fft on planar grids", "GRID\nPL\nFFT\n", "transforms a 3D grid of one unit cell"},
      {"cube output with one point along an axis", "GRID\nCU\nABS\nflat.cube\nout.cube\n",
       "a cube output needs at least 2 points along each axis"},
      {"mask of another size", "GRID\nCU\nSTAT\na.cube\n\nY\nsmall.cube\n0\n0\n",
       "the mask grid and grid #1 differ in size"},
      {"grids of other sizes", "GRID\nCU\nPLUS\na.cube\nsmall.cube\nout.cube\n",
       "The 2 map dimensions do not conform"},
  };
  for (const auto& c : cases) {
    // A new session for each case, so that no file of an earlier case can decide the check for
    // out.cube.
    Session s;
    s.write_file("a.cube", cube_text(3, 3, 3, 0.5, {0, 0, 0}, wave));
    s.write_file("small.cube", cube_text(2, 3, 3, 0.5, {0, 0, 0}, wave));
    s.write_file("flat.cube", cube_text(3, 1, 3, 0.5, {0, 0, 0}, wave));
    EXPECT_NE(run_grid(s, c.answers), 0) << c.name;
    EXPECT_NE(Session::read_file(s.dir / "job.out").find(c.message), std::string::npos) << c.name;
    EXPECT_FALSE(std::filesystem::exists(s.dir / "out.cube")) << c.name;
  }
}

}  // namespace
