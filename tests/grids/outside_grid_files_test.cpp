// Sound grid files in the layouts of other writers still read after the checks that refuse damaged
// ones: cubes that end in their last value without a line end (as ASE writes them), cubes of free
// layouts, X-PLOR maps whose sections are numbered from the lower z index or from 1, and maps without
// end lines or with an average and a deviation after -9999.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "grids/grid_files_fixture.hpp"
#include "grids/map3d.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "support/outside_tools.hpp"

namespace {

using filemodule::Stream;
using grid_files_testing::FilesSession;

map_::map read_map(FilesSession& s, const std::string& name, const char* kind) {
  const Stream unit = s.open_in(72, name);
  map_::map m;
  molecule_module::molecule mol;
  map_::read_3dmap(unit, m, mol, 0, Stream::report, kind, s.path(name));
  filemodule::close_unit(unit);
  return m;
}

// The header of a cube of 2 x 1 x 3 points and no atom: the values follow on line 7.
const std::string cube_head =
    "title\nsecond title\n"
    "    0    0.000000    0.000000    0.000000\n"
    "    2    0.500000    0.000000    0.000000\n"
    "    1    0.000000    0.500000    0.000000\n"
    "    3    0.000000    0.000000    0.500000\n";

TEST(CubeFileReader, ReadsCubesThatEndInTheirLastValue) {
  struct Case {
    const char* name;
    std::string values;
    std::vector<double> expected;  // file order
  };
  const std::vector<Case> cases = {
      // The common E13.5 layout, the last value negative and no line end after it.
      {"e13.cube",
       "  0.10000E+01 -0.20000E+01  0.30000E-01\n  0.40000E+01  0.50000E+01 -0.27000E-01",
       {1.0, -2.0, 0.03, 4.0, 5.0, -0.027}},
      // A three-digit exponent among two-digit ones.
      {"e100.cube",
       "  0.10000E+01  0.20000E+01  0.30000E+01  0.40000E+01  0.50000E+01  0.12345-100",
       {1.0, 2.0, 3.0, 4.0, 5.0, 0.12345e-100}},
      // Values of a free layout: no layout to compare the last one with.
      {"free.cube", "0.027 1.5e-05 3\n4 5.25 2.7", {0.027, 1.5e-05, 3.0, 4.0, 5.25, 2.7}},
      // The last value alone on its line, the others six to a line, no line end.
      {"one line.cube",
       "  1.00000E+00  2.00000E+00  3.00000E+00  4.00000E+00  5.00000E+00\n  6.00000E+00",
       {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilesSession s;
    s.write_file(c.name, cube_head + c.values);
    const map_::map m = read_map(s, c.name, "cube");
    for (int i = 1; i <= 2; ++i)
      for (int k = 1; k <= 3; ++k)
        EXPECT_DOUBLE_EQ(map_::value(m, i, 1, k), c.expected[static_cast<std::size_t>((i - 1) * 3 + k - 1)]);
  }
}

// ASE writes one value to a line with '%e' and ends the file right after the last value.
TEST(CubeFileReader, ReadsTheCubeAseWrites) {
  const testing_support::OutsideTool python = testing_support::python_with("ase");
  QUBREX_REQUIRE_TOOL(python);
  FilesSession s;
  const std::string script = std::string(QUBREX_SOURCE_DIR) + "/tests/grids/write_cube_ase.py";
  const std::string command =
      python.command + " " + script + " " + s.path("ase.cube") + " > " + s.path("ase.txt") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << s.read_file(s.dir / "ase.txt");
  const std::string text = s.read_file(s.dir / "ase.cube");
  ASSERT_FALSE(text.empty());
  ASSERT_NE(text.back(), '\n');  // the case the reader must take
  const map_::map m = read_map(s, "ase.cube", "cube");
  ASSERT_EQ(m.nbox, (std::array<int, 3>{3, 4, 5}));
  // The script's values: (-1)^(i+j+k) (i+1) 10^(j-k) 1.5 with 0-based indices.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 5; ++k) {
        const double want = ((i + j + k) % 2 == 0 ? 1.0 : -1.0) * (i + 1) * std::pow(10.0, j - k) * 1.5;
        EXPECT_NEAR(map_::value(m, i + 1, j + 1, k + 1), want, std::abs(want) * 1e-6) << i << j << k;
      }
}

// An X-PLOR map of 2 x 1 x 3 points whose sections carry the given numbers, followed by `end`.
std::string xplor_map(const std::vector<int>& numbers, const std::string& end) {
  std::string text =
      "\n        1 !NTITLE\n"
      "       2       0       1       1       0       0       4      -2       0\n"
      "  0.10000E+02 0.10000E+02 0.10000E+02 0.90000E+02 0.90000E+02 0.90000E+02\nZYX\n";
  int v = 1;
  for (int n : numbers) {
    text += "       " + std::to_string(n) + "\n";
    text += " 0." + std::to_string(v) + "0000E+01 0." + std::to_string(v + 1) + "0000E+01\n";
    v += 2;
  }
  return text + end;
}

TEST(XplorReader, SectionsNumberedByOtherWritersAndTheirEndLines) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"lower index.xplor", xplor_map({-2, -1, 0}, "   -9999\n")},
      {"from one.xplor", xplor_map({1, 2, 3}, "   -9999\n 0.0 0.0\n")},
      {"statistics.xplor", xplor_map({0, 1, 2}, "   -9999\n  0.35000E+01  0.17078E+01\n")},
      {"no end lines.xplor", xplor_map({0, 1, 2}, "")},
      {"blank end.xplor", xplor_map({0, 1, 2}, "\n\n")},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    FilesSession s;
    s.write_file(name, text);
    const map_::map m = read_map(s, name, "xplor");
    ASSERT_EQ(m.nbox, (std::array<int, 3>{2, 1, 3}));
    for (int k = 1; k <= 3; ++k) {
      EXPECT_DOUBLE_EQ(map_::value(m, 1, 1, k), 2.0 * k - 1.0);
      EXPECT_DOUBLE_EQ(map_::value(m, 2, 1, k), 2.0 * k);
    }
  }
}

}  // namespace
