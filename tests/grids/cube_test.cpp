// Gaussian cube files: layout, units, titles, three-digit exponents, failures, read-back and ASE.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "grids/cube_file.hpp"
#include "grids/grid_files_fixture.hpp"
#include "grids/grid_output.hpp"
#include "grids/map3d.hpp"
#include "lib/fortran_format.hpp"
#include "lib/text_routines.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "support/outside_tools.hpp"

#include <omp.h>
#include "support/open_stream.hpp"  // for open_stream

namespace {

using filemodule::Stream;
using grid_files_testing::FilesSession;
using grid_files_testing::lines_of;

// Angstrom in one bohr. The 1.8897266635103194 used below is its inverse, the number of bohr in
// one Angstrom.
constexpr double bohr = 0.52917706;
// Turns a density per cubic Angstrom into one per cubic bohr: a factor of about 0.148185.
constexpr double bohr3 = bohr * bohr * bohr;

// Indices count from 1. Each index has its own weight, so a swapped pair shows up: (2,1,1) gives
// -0.156, (1,2,1) gives -0.248 and (1,1,2) gives -0.626. The mixed term keeps the field from being
// a plain sum.
double sample(int i, int j, int k) { return 0.1 * i + 0.01 * j - 0.37 * k + 0.002 * i * k; }

// Each test starts with a new session and the same three atoms. The usual path is values for the
// grid, write for the file, then the lines of that file compared with numbers worked out by hand.
struct CubeFile : ::testing::Test {
  FilesSession s;
  std::vector<grids::grid_atom> atoms;
  void SetUp() override {
    grids::grid_atom c;
    c.Z = 6;
    // Positions are fractions of the cell when a model is written; the last part of the titles
    // test shows the other case.
    c.xyz = {0.1, 0.2, 0.3};
    atoms.push_back(c);
    grids::grid_atom br;
    br.Z = 35;
    br.xyz = {0.5, 0.0, 0.25};
    atoms.push_back(br);
    grids::grid_atom x;
    // The read-back test finds this atom under the name X, while the first two come back with
    // their element symbols.
    x.Z = 5;
    x.xyz = {0.0, 0.0, 0.0};
    atoms.push_back(x);
  }
  std::vector<double> values(int nx, int ny, int nz) const {
    // The product is formed in int before the cast, so the sizes must keep it in range. The
    // largest grid here has 23 * 170 * 61 = 238510 points.
    std::vector<double> v(static_cast<std::size_t>(nx * ny * nz));
    for (int k = 1; k <= nz; ++k)
      for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i)
          v[static_cast<std::size_t>(i - 1 + nx * (j - 1 + ny * (k - 1)))] = sample(i, j, k);
    return v;
  }
  // The step, 0.5 A on each axis, and the origin, 1 A along x given in bohr, are the same for
  // every file. Callers read the file as soon as this returns, so the writer must have completed
  // it by then.
  void write(const std::string& name, std::string_view code, std::string_view kind, const grids::Cell& cell,
             int nx, int ny, int nz, const std::vector<double>& v) {
    const Stream unit = s.open_out(31, name);
    grids::writgridcube(unit, code, kind, "mol.par", "", {0.5, 0.5, 0.5}, {1.8897266635103194, 0.0, 0.0}, nx,
                        ny, nz, v, cell, static_cast<int>(atoms.size()), atoms);
  }
};

TEST_F(CubeFile, HeaderTitleUnitsAndColumnLayout) {
  const auto v = values(2, 2, 7);
  write("a.cube", "D   ", "TOT ", {10, 10, 10, 90, 90, 90}, 2, 2, 7, v);
  const auto lines = lines_of(s.read_file(s.dir / "a.cube"));
  // Six header lines, three atoms, 2 * 2 = 4 columns of two lines each, and one closing line: 18
  // in all.
  ASSERT_EQ(lines.size(), 6u + 3u + 4u * 2u + 1u);
  EXPECT_EQ(lines[0], "-- Static Density  TOT    (e/Bohr^3)");
  EXPECT_EQ(lines[1], "mol.par      coordinates in Bohr= 0.529177 A");
  EXPECT_EQ(lines[2], "    3    1.889727    0.000000    0.000000");
  // The atom count, then the origin, already in bohr. The three lines after it give a point count
  // and a step vector: 0.5 A is 0.944863 bohr.
  EXPECT_EQ(lines[3], "    2    0.944863    0.000000    0.000000");
  EXPECT_EQ(lines[4], "    2    0.000000    0.944863    0.000000");
  EXPECT_EQ(lines[5], "    7    0.000000    0.000000    0.944863");
  // fractional (0.1, 0.2, 0.3) of a 10 A cube is (1, 2, 3) A
  EXPECT_EQ(lines[6], "    6    6.000000    1.889727    3.779453    5.669180");
  EXPECT_EQ(lines[7].substr(0, 17), "   35   35.000000");
  // a column of 7 values: a line of six and a line of one, each 13 columns, values scaled to e/bohr^3
  EXPECT_EQ(lines[9].size(), 6u * 13u);
  EXPECT_EQ(lines[10].size(), 13u);
  EXPECT_NEAR(std::stod(lines[9].substr(0, 13)), sample(1, 1, 1) * bohr3, 5e-6);
  EXPECT_NEAR(std::stod(lines[10]), sample(1, 1, 7) * bohr3, 5e-6);
  EXPECT_NEAR(std::stod(lines[11].substr(0, 13)), sample(1, 2, 1) * bohr3, 5e-6);  // j runs inside i
  EXPECT_NE(s.console.output.find("Grid cube is written"), std::string::npos);
}

TEST_F(CubeFile, TitlesAndScalingByProperty) {
  struct Case {
    const char* code;
    const char* title;
    double scale;
  };
  // The type of potential is read from global state and leads the title of the V case.
  calcul_option::state.potyp = "NEU";
  // The scale is the power of bohr that matches the unit: bohr^4 for a gradient, bohr for a
  // potential in e/A, and 1 for quantities left as they are.
  const Case cases[] = {{"G   ", "-- Gradient of Total Electron Density  (10e/Bohr^4) :", std::pow(bohr, 4)},
                        {"V   ", "NEU -- Electrostatic Potential  (e/Bohr)", bohr},
                        {"LMIN", "cube Map written by Qubrex ----", 1.0},
                        {"W   ", "-- distance to Atoms / van der Waals radii", 1.0}};
  for (const Case& c : cases) {
    write("t.cube", c.code, "TOT ", {10, 10, 10, 90, 90, 90}, 1, 1, 1, values(1, 1, 1));
    const auto lines = lines_of(s.read_file(s.dir / "t.cube"));
    EXPECT_EQ(lines[0], c.title);
    EXPECT_NEAR(std::stod(lines[9]), sample(1, 1, 1) * c.scale, 5e-6) << c.code;
  }
  // a grid written back by the grid commands: empty names, positions kept as Cartesian bohr
  atoms.resize(1);
  atoms[0].xyz = {1.5, -2.25, 3.0};
  const Stream unit = s.open_out(31, "m.cube");
  // Property X with empty names is the case where positions are not fractions. The first atom
  // keeps 1.5, -2.25 and 3.0; taken as a fraction of the 10 A cell, 1.5 would become 15 A, or 28.3
  // bohr.
  grids::writgridcube(unit, "X   ", "MAN", "", "", {0.5, 0.5, 0.5}, {0, 0, 0}, 1, 1, 1, values(1, 1, 1),
                      {10, 10, 10, 90, 90, 90}, 1, atoms);
  const auto lines = lines_of(s.read_file(s.dir / "m.cube"));
  EXPECT_EQ(lines[1], "coordinates in Bohr= 0.529177 A");
  EXPECT_EQ(lines[6], "    6    6.000000    1.500000   -2.250000    3.000000");
}

TEST_F(CubeFile, HexagonalStepVectorFollowsCellVectorB) {
  write("h.cube", "D   ", "TOT ", {10, 10, 12, 90, 90, 120}, 2, 2, 2, values(2, 2, 2));
  const auto lines = lines_of(s.read_file(s.dir / "h.cube"));
  // The step of 0.5 A in bohr, 0.944863. With 120 degrees between a and b, the second step vector
  // is (-0.472432, 0.818276, 0), so a writer that put the steps on orthogonal axes would fail
  // here.
  const double h = 0.5 * 1.8897266635103194;
  std::istringstream axis2(lines[4]);
  int n;
  double x, y, z;
  axis2 >> n >> x >> y >> z;
  EXPECT_NEAR(x, -0.5 * h, 1e-6);
  EXPECT_NEAR(y, std::sqrt(3.0) / 2 * h, 1e-6);
  EXPECT_NEAR(z, 0.0, 1e-6);
}

// Values beyond 1e+-99 need three exponent digits: they keep their letter E, fit their 13 columns
// and stay separated from their neighbours, so any reader splitting on blanks parses them.
TEST_F(CubeFile, ThreeDigitExponentsParseWithinTheirField) {
  // Most inputs are divided by bohr3 so that the writer's scaling brings back round numbers. In
  // the 0.ddd form 1.0e-120 becomes 0.1E-119 and needs three digits, while 4.5e-100 becomes
  // 0.45E-99 and still fits two, so both sides of the limit are covered.
  const std::vector<double> v{1.0e-120 / bohr3,  -2.5e-150 / bohr3, 1.0,
                              -3.0e+105 / bohr3, 4.5e-100 / bohr3,  -1e-99};
  write("x.cube", "D   ", "TOT ", {10, 10, 10, 90, 90, 90}, 1, 1, 6, v);
  const auto lines = lines_of(s.read_file(s.dir / "x.cube"));
  const std::string& line = lines[9];
  ASSERT_EQ(line.size(), 6u * 13u);
  const double expected[] = {1.0e-120, -2.5e-150, bohr3, -3.0e+105, 4.5e-100, -1e-99 * bohr3};
  std::istringstream words(line);
  for (int n = 0; n < 6; ++n) {
    const std::string field = line.substr(static_cast<std::size_t>(13 * n), 13);
    // The leading blank separates a value from its neighbour even when it is negative and has
    // three exponent digits.
    EXPECT_EQ(field[0], ' ') << field;
    // Fortran's plain E format drops the letter when the exponent has three digits. std::stod
    // would then stop at the sign: "0.10000-119" would be read as 0.1.
    EXPECT_NE(field.find('E'), std::string::npos) << field;
    std::string word;
    words >> word;
    // The ratio is compared because the values span some 250 powers of ten; with an absolute
    // tolerance, a 1e-120 read as 0 would pass.
    EXPECT_NEAR(std::stod(word) / expected[n], 1.0, 2e-4) << word;
  }
}

TEST_F(CubeFile, ReadBackGivesValuesAtomsAndOriginInBohr) {
  const auto v = values(3, 2, 7);
  write("r.cube", "D   ", "TOT ", {10, 10, 10, 90, 90, 90}, 3, 2, 7, v);
  const Stream unit = s.open_in(72, "r.cube");
  map_::map m;
  molecule_module::molecule mol;
  map_::read_3dmap(unit, m, mol, 1, Stream::report, "CUBE", s.path("r.cube"));
  ASSERT_EQ(m.nbox, (std::array<int, 3>{3, 2, 7}));
  // The values stay in the unit of the file, e/bohr^3. The reader does not undo the scaling of the
  // writer, so the expected value carries bohr3.
  for (int k = 1; k <= 7; ++k)
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= 3; ++i) EXPECT_NEAR(map_::value(m, i, j, k), sample(i, j, k) * bohr3, 1e-5);
  EXPECT_NEAR(m.origin[0], 1.889727, 1e-6);
  ASSERT_EQ(mol.natom, 3);
  EXPECT_EQ(mol.atom[0].name, "C    ");
  EXPECT_EQ(mol.atom[1].name, "Br   ");
  EXPECT_EQ(mol.atom[2].name, "X    ");
  // A fraction of 0.3 along 10 A is 3 A, written and read back as 5.669180 bohr.
  EXPECT_NEAR(mol.atom[0].xyz[2], 3.0 * 1.8897266635103194, 1e-5);
  EXPECT_EQ(mol.atom[0].resname, "MOL");
  // cell of the grid: (n - 1) steps of 0.5 A along orthogonal axes; elementary volume 0.125 A^3
  EXPECT_NEAR(m.mcell[0], 1.0, 1e-5);
  EXPECT_NEAR(m.mcell[2], 3.0, 1e-5);
  EXPECT_NEAR(m.mcell[5], 90.0, 1e-4);
  EXPECT_NEAR(m.elem_volume, 0.125, 1e-5);
  // The average runs over all 3 * 2 * 7 = 42 points, in the scaled unit.
  double mean = 0;
  for (double x : v) mean += x * bohr3;
  EXPECT_NEAR(m.average, mean / static_cast<double>(v.size()), 1e-5);
  // "Cube" is not a kind word: nothing is read
  map_::map other;
  // CUBE and cube are both accepted elsewhere in these tests, but not this mixed spelling. The map
  // stays unassociated although the file exists.
  map_::read_3dmap(unit, other, mol, 1, Stream::report, "Cube", s.path("r.cube"));
  EXPECT_FALSE(other.associated);
}

TEST_F(CubeFile, ReaderStopsOnMissingOrBadValues) {
  const auto v = values(2, 2, 2);
  write("s.cube", "D   ", "TOT ", {10, 10, 10, 90, 90, 90}, 2, 2, 2, v);
  std::string text = s.read_file(s.dir / "s.cube");
  const auto lines = lines_of(text);
  std::string shortened;
  // The file has 14 lines: nine before the values, four columns of two values and a closing line.
  // Dropping three leaves 4 of the 8 values. Adding 3 to l, instead of subtracting it from the
  // size, avoids wrapping below zero.
  for (std::size_t l = 0; l + 3 < lines.size(); ++l) shortened += lines[l] + "\n";
  s.write_file("short.cube", shortened);
  std::string bad = text;
  // Hits the last number of the file. The replacement is as long as what it replaces, so only the
  // content of the field is bad and not its columns.
  bad.replace(bad.rfind("0."), 2, "zz");
  s.write_file("bad.cube", bad);
  // A header asking for far more values than the file holds is refused before any array is made.
  std::string huge = text;
  // The first five columns of this line hold the number of points along the first axis. With 99999
  // there, the header asks for 99999 * 2 * 2 = 399996 values while the file has 8.
  const auto counts = lines[3].substr(0, 5);
  huge.replace(huge.find(lines[3]), 5, "99999");
  // Makes sure the replacement really changed the header.
  ASSERT_NE(counts, "99999");
  s.write_file("huge.cube", huge);
  for (const auto& [name, message] : {std::pair{"short.cube", "error in file while reading the grid values"},
                                      std::pair{"bad.cube", "error while reading the grid values"},
                                      std::pair{"huge.cube", "invalid grid sizes in file:"}}) {
    const Stream unit = s.open_in(72, name);
    map_::map m;
    molecule_module::molecule mol;
    EXPECT_THROW(map_::read_3dmap(unit, m, mol, 1, Stream::report, "cube", name), shell::RunEnd);
    EXPECT_NE(s.console.output.find(message), std::string::npos) << name;
    // Both streams are opened again after each stop so that the next case can write to them.
    // Append mode keeps the earlier messages, which the check after the loop searches.
    testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::app);
    testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::app);
  }
  EXPECT_NE(s.report().find("first 3 grid values="), std::string::npos);
}

TEST_F(CubeFile, FullDiskStopsInsteadOfReportingTheFileWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // On Linux every write to this device fails as if the disk were full. Buffered output may hide
  // that until a flush, so a writer has to check the stream at the end before it reports success.
  const Stream unit{31};
  ASSERT_TRUE(filemodule::open_unit(unit, "/dev/full", filemodule::OpenMode::staged));
  // 8000 values of 13 columns make more than 100 kB of text.
  const auto v = values(20, 20, 20);
  EXPECT_THROW(grids::writgridcube(unit, "D   ", "TOT ", "mol.par", "", {0.5, 0.5, 0.5}, {0, 0, 0}, 20, 20,
                                   20, v, {10, 10, 10, 90, 90, 90}, 0, {}),
               shell::RunEnd);
  EXPECT_NE(s.console.output.find("cannot write the cube file"), std::string::npos);
  EXPECT_EQ(s.console.output.find("Grid cube is written"), std::string::npos);
}

TEST_F(CubeFile, PlaneStackAsCubeScalesLikeTheGridWriter) {
  calcul_option::state.property_code = "D   ";
  calcul_option::state.DENSTYPE = "TOT ";
  auto& g = gridmodule::state;
  // Two columns of exactly six values each, which brings out the empty line checked below.
  grid_files_testing::fill_grid(2, 1, 6, sample);
  g.grid_step = {0.1, 0.1, 0.1};
  g.grid_lim = {{{-1.0, 1.0}, {-2.0, 2.0}, {0.0, 0.5}}};
  g.natoms_plane = 1;
  g.ATOMGRID = {{-1.0, -0.5, 0.25}};
  g.LATCHEM = {"N   "};
  // One empty answer is given; the file is then found under the name gridmap.cube.
  s.commands({""});
  grids::writegridpl2cu();
  const auto lines = lines_of(s.read_file(s.dir / "gridmap.cube"));
  EXPECT_EQ(lines[0], "-- Static Density  TOT    (e/Bohr^3)");
  EXPECT_EQ(lines[2], "    1    0.000000    0.000000    0.000000");
  // The step of 0.1 A is 0.188973 bohr.
  EXPECT_EQ(lines[5], "    6    0.000000    0.000000    0.188973");
  // position from the grid's first point (Xmin -2, Ymin -1, Zmin 0): (1, 0.5, 0.25) A
  EXPECT_EQ(lines[6], "    7    7.000000    1.889727    0.944863    0.472432");
  // a column of six values is followed by an empty line
  EXPECT_EQ(lines[7].size(), 6u * 13u);
  // This writer ends the line after the sixth value and then once more at the end of the column.
  // writgridcube does not: its expected text in the parallel test has a single newline there.
  EXPECT_EQ(lines[8], "");
  // Characters 13 to 25 are the second value of the first column, where only k has moved.
  EXPECT_NEAR(std::stod(lines[7].substr(13, 13)), sample(1, 1, 2) * bohr3, 1e-6);
  EXPECT_EQ(lines.back(), " ");
}

// ASE reads a cube written from a small model: values in file order and atom positions.
TEST(CubeFileAse, AseReadsValuesAndAtomPositions) {
  const testing_support::OutsideTool python = testing_support::python_with("ase");
  QUBREX_REQUIRE_TOOL(python);
  FilesSession s;
  // Cell edges of 10, 11 and 12 A, all different, so an edge used for the wrong axis changes the
  // expected positions.
  grid_testing::make_model({{"C1", {0.1, 0.2, 0.3}}, {"O1", {0.5, 0.5, 0.5}}}, {10, 11, 12});
  params::mol.atom[0].chem = "C   ";
  params::mol.atom[1].chem = "O   ";
  // Only the identity operation is kept, and the file is expected to list just the two atoms of
  // the model.
  grid_testing::keep_operations({{grid_testing::unit_matrix(), {0, 0, 0}}}, "AUTO");
  auto& opt = calcul_option::state;
  opt.property_code = "D   ";
  opt.DENSTYPE = "TOT ";
  opt.map_kind = "CU";
  auto& g = gridmodule::state;
  const int nx = 5, ny = 4, nz = 7;
  auto value = [](int i, int j, int k) {
    if (i == 1 && j == 1 && k == 1) return 1.0e-120;  // three-digit exponents must parse too
    if (i == 2 && j == 1 && k == 1) return -2.5e-130;
    return std::exp(-0.3 * (i + j)) * std::cos(0.7 * k) * 12.0;
  };
  grid_files_testing::fill_grid(nx, ny, nz, value);
  // The limits agree with the point counts and steps: 4 * 2.0 = 8.0, 3 * 2.2 = 6.6 and 6 * 2.0 =
  // 12.0. Change nx, ny or nz and these have to follow.
  g.grid_lim = {{{0.0, 8.0}, {0.0, 6.6}, {0.0, 12.0}}};
  xpmodule::state.duxyz = {2.0, 2.2, 2.0};
  xpmodule::state.origin_bohr = {0.0, 0.0, 0.0};
  s.commands({""});
  grids::gridcube();
  const auto cube = s.dir / "gridmap.cube";
  ASSERT_TRUE(std::filesystem::exists(cube));

  const std::string script = std::string(QUBREX_SOURCE_DIR) + "/tests/grids/read_cube_ase.py";
  const std::string out = (s.dir / "ase.txt").string();
  // Error output goes to the same file, so a failing script shows its message in the assertion.
  const std::string command = python.command + " " + script + " " + cube.string() + " > " + out + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << s.read_file(out);
  std::istringstream in(s.read_file(out));
  // The script's output is read strictly in order: a word and the three sizes, a word and the atom
  // count, one line per atom, a word and the origin, then the values with k running fastest.
  std::string word;
  int n1, n2, n3, natoms;
  in >> word >> n1 >> n2 >> n3 >> word >> natoms;
  ASSERT_EQ(n1, nx);
  ASSERT_EQ(n2, ny);
  ASSERT_EQ(n3, nz);
  ASSERT_EQ(natoms, 2);
  // Fractions times cell edges, in Angstrom: 0.1 * 10 = 1.0, 0.2 * 11 = 2.2, 0.3 * 12 = 3.6. The
  // tolerance leaves room for the six decimals in bohr that the file holds.
  const double expected_positions[2][3] = {{1.0, 2.2, 3.6}, {5.0, 5.5, 6.0}};
  const int expected_z[2] = {6, 8};
  for (int a = 0; a < 2; ++a) {
    int z;
    double x, y, zz;
    in >> z >> x >> y >> zz;
    EXPECT_EQ(z, expected_z[a]);
    EXPECT_NEAR(x, expected_positions[a][0], 2e-5);
    EXPECT_NEAR(y, expected_positions[a][1], 2e-5);
    EXPECT_NEAR(zz, expected_positions[a][2], 2e-5);
  }
  double ox, oy, oz;
  in >> word >> ox >> oy >> oz;
  EXPECT_NEAR(ox, 0.0, 1e-9);
  for (int i = 1; i <= nx; ++i)
    for (int j = 1; j <= ny; ++j)
      for (int k = 1; k <= nz; ++k) {
        double v;
        ASSERT_TRUE(in >> v);
        const double want = value(i, j, k) * bohr3;
        // The relative part covers the rounding of the printed digits. The absolute 1e-9 lets the
        // two tiny values pass as long as they parse to something near zero, which a lost exponent
        // letter would prevent.
        EXPECT_NEAR(v, want, std::abs(want) * 1e-4 + 1e-9) << i << " " << j << " " << k;
      }
}

}  // namespace

namespace {

// A cube file written by hand in another program's spacing: commas, blank lines, four values to a
// line, Fortran double-precision exponents.
TEST(CubeFileReader, ReadsAFileOfAnotherLayout) {
  grid_files_testing::FilesSession s;
  const std::string name = std::string(QUBREX_TEST_DATA) + "/grids/files/two_atoms.cube";
  const Stream unit{72};
  ASSERT_TRUE(filemodule::open_unit(unit, name, filemodule::OpenMode::old));
  map_::map m;
  molecule_module::molecule mol;
  map_::read_3dmap(unit, m, mol, 0, Stream::report, "CUBE", name);
  EXPECT_EQ(lib::trim_right(m.title), "Hand-written cube: two atoms, free spacing");
  EXPECT_EQ(m.nbox, (std::array<int, 3>{2, 3, 2}));
  // The origin is kept exactly as the file gives it, with no change of unit.
  EXPECT_EQ(m.origin, (lib::Vec3{-1.5, 0.0, 0.25}));
  ASSERT_EQ(mol.natom, 2);
  EXPECT_EQ(mol.atom[0].name, "O    ");
  EXPECT_EQ(mol.atom[1].name, "H    ");
  EXPECT_DOUBLE_EQ(mol.atom[1].xyz[0], 1.43);
  // file order: i outermost, then j, then k
  EXPECT_DOUBLE_EQ(map_::value(m, 1, 1, 2), 2.0);
  // Each i has 3 * 2 = 6 values. Point (1,2,1) is therefore third in the file, (2,1,1) seventh and
  // (2,3,2) twelfth, and these points hold their own rank as value. The tenth, (2,2,2), holds
  // 1.0e-3 instead.
  EXPECT_DOUBLE_EQ(map_::value(m, 1, 2, 1), 3.0);
  EXPECT_DOUBLE_EQ(map_::value(m, 2, 1, 1), 7.0);
  EXPECT_DOUBLE_EQ(map_::value(m, 2, 1, 2), 8.0);
  EXPECT_DOUBLE_EQ(map_::value(m, 2, 2, 2), 1.0e-3);
  EXPECT_DOUBLE_EQ(map_::value(m, 2, 3, 2), 12.0);
  // steps 0.5, 0.4, 0.3 bohr along x, y, z: elementary volume in A^3
  EXPECT_NEAR(m.elem_volume, 0.5 * 0.4 * 0.3 * std::pow(0.52917706, 3), 1e-12);
}

// The two conventions of the format that change how the header is read: a negative atom count (the
// atom lines are followed by a line of orbital numbers) and a negative point count (that axis' step is
// in Angstrom, not bohr).
TEST(CubeFileReader, HonoursTheOrbitalLineAndAnAxisInAngstrom) {
  grid_files_testing::FilesSession s;
  // One atom with the count -1 and a grid of 2, -1 and 2 points, so four values. If the line "1 7"
  // were not taken as the orbital list, its numbers would be read as the first two grid values.
  s.write_file("orbital.cube",
               "orbital\nMO 7\n"
               "   -1    0.000000    0.000000    0.000000\n"
               "    2    0.500000    0.000000    0.000000\n"
               "   -1    0.000000    0.300000    0.000000\n"
               "    2    0.000000    0.000000    0.500000\n"
               "    8    8.000000    1.000000    2.000000    3.000000\n"
               "    1    7\n"
               "  1.0E+00  2.0E+00\n  3.0E+00  4.0E+00\n");
  const Stream unit = s.open_in(72, "orbital.cube");
  map_::map m;
  molecule_module::molecule mol;
  map_::read_3dmap(unit, m, mol, 0, Stream::report, "CUBE", s.path("orbital.cube"));
  // The sign is only a marker: -1 points along y still means one point.
  EXPECT_EQ(m.nbox, (std::array<int, 3>{2, 1, 2}));
  ASSERT_EQ(mol.natom, 1);
  EXPECT_EQ(mol.atom[0].xyz, (lib::Vec3{1.0, 2.0, 3.0}));
  // The step vectors are stored in Angstrom. The bohr axes become 0.5 * 0.529177 = 0.264589, while
  // the 0.3 of the marked axis is taken as it is.
  EXPECT_DOUBLE_EQ(m.orient[0][0], 0.5 * bohr);
  EXPECT_DOUBLE_EQ(m.orient[1][1], 0.3);
  EXPECT_DOUBLE_EQ(m.orient[2][2], 0.5 * bohr);
  // i outermost, k innermost: (1,1,1) (1,1,2) (2,1,1) (2,1,2)
  EXPECT_DOUBLE_EQ(map_::value(m, 1, 1, 2), 2.0);
  EXPECT_DOUBLE_EQ(map_::value(m, 2, 1, 1), 3.0);
  EXPECT_DOUBLE_EQ(map_::value(m, 2, 1, 2), 4.0);
}

}  // namespace

namespace {

// The values are formatted by all threads, block by block: the file is the one a plain serial loop
// over the columns writes with the exact field routines (E13.5, or E13.4 with a three-digit
// exponent), whatever the thread count.
TEST_F(CubeFile, ValuesFormattedInParallelAreWrittenInTheSerialOrder) {
  // 23 * 170 = 3910 columns of 61 values, about 3.1 MB. As 61 is 10 * 6 + 1, each column ends with
  // a line of one value.
  const int nx = 23, ny = 170, nz = 61;  // a few megabytes: many blocks of columns
  std::vector<double> v = values(nx, ny, nz);
  // Every 97th value is replaced by a power of ten between 1e-120 and 1e79, negative at odd n.
  // This mixes exponents of two and three digits across the blocks. Starting from -120.0 makes the
  // sum a double, so the unsigned remainder cannot wrap.
  for (std::size_t n = 0; n < v.size(); n += 97)
    v[n] = (n % 2 ? -1.0 : 1.0) * std::pow(10.0, -120.0 + n % 200);
  std::string expected;
  const double scale = bohr3;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        const double x = v[static_cast<std::size_t>(i + nx * (j + ny * k))] * scale;
        const std::string e = fortran::fmt_e(x, 13, 5);
        // A field with neither an E nor stars is one whose exponent took three digits and pushed
        // the letter out. With four decimals such a number needs at most 12 characters, which
        // leaves a blank in the 13 columns; five decimals would fill them.
        expected += e.find('E') == std::string::npos && e[0] != '*' ? fortran::fmt_e3(x, 13, 4) : e;
        // A newline follows each sixth value and the last of a column. A column whose length is a
        // multiple of six gets only one at its end.
        if (k % 6 == 5 || k + 1 == nz) expected += '\n';
      }
  for (int threads : {1, 2, 3, 8}) {
    // The thread count is global to the program, so it is put back right after the write and
    // before any assertion can leave the test.
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    write("p.cube", "D   ", "TOT ", {10, 10, 10, 90, 90, 90}, nx, ny, nz, v);
    omp_set_num_threads(before);
    const std::string text = s.read_file(s.dir / "p.cube");
    // The start of the values is found by their first 200 characters, so the test does not depend
    // on the length of the header.
    const auto at = text.find(expected.substr(0, 200));
    ASSERT_NE(at, std::string::npos) << threads;
    // Comparing in place gives a short failure message with the thread count instead of megabytes
    // of text. Whatever follows the values in the file is not compared.
    EXPECT_EQ(text.compare(at, expected.size(), expected), 0) << threads << " threads";
  }
}

}  // namespace
