// The 3D output drivers and the file choice: atom images of cube files, point values, closest-atom
// grid, reported names and the refused append.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "grids/closest_atom_grid.hpp"
#include "grids/grid_files_fixture.hpp"
#include "grids/grid_output.hpp"
#include "grids/output_file.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "shell/gridmodule.hpp"  // for gridfile_name
#include "shell/writers.hpp"     // for write_line

namespace {

using filemodule::Stream;
using grid_files_testing::FilesSession;
using grid_files_testing::lines_of;
using lib::Mat3;
using lib::Vec3;

const Mat3 inversion{Vec3{-1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, -1}};

int count_lines(const std::string& text, const std::string& start) {
  int n = 0;
  for (const auto& l : lines_of(text))
    if (l.rfind(start, 0) == 0) ++n;
  return n;
}

struct Images : ::testing::Test {
  FilesSession s;
  void SetUp() override {
    grid_testing::make_model({{"C1", {0.1, 0.2, 0.3}}, {"N1", {0.4, 0.05, 0.45}}}, {10, 10, 10});
    params::mol.atom[0].chem = "C   ";
    params::mol.atom[1].chem = "N   ";
    params::mol.atom[0].amu = 1.0;
    params::mol.atom[0].nres = 7;
  }
  // Images by brute force over every kept operation, atom and translation -2..2, kept once.
  std::vector<Vec3> brute_force(const Vec3& lo, const Vec3& hi) {
    std::vector<Vec3> out;
    const auto& keep = symmmodule::state;
    for (int op = 0; op < keep.nkeep; ++op)
      for (const auto& atom : params::mol.atom)
        for (int a = -2; a <= 2; ++a)
          for (int b = -2; b <= 2; ++b)
            for (int c = -2; c <= 2; ++c) {
              Vec3 p{};
              const Vec3 t{double(a), double(b), double(c)};
              bool inside = true;
              for (int i = 0; i < 3; ++i) {
                const auto& r = keep.rot_keep[static_cast<std::size_t>(op)][static_cast<std::size_t>(i)];
                p[i] = r[0] * atom.xyz[0] + r[1] * atom.xyz[1] + r[2] * atom.xyz[2] + keep.trans_keep[op][i] +
                       t[i];
                inside = inside && p[i] >= lo[i] && p[i] <= hi[i];
              }
              if (!inside) continue;
              const bool seen = std::any_of(out.begin(), out.end(), [&](const Vec3& q) {
                return std::abs(q[0] - p[0]) < 1e-5 && std::abs(q[1] - p[1]) < 1e-5 &&
                       std::abs(q[2] - p[2]) < 1e-5;
              });
              if (!seen) out.push_back(p);
            }
    return out;
  }
};

// Kept operations that carry lattice translations of each other give the same images; each is
// generated once, in the order of first occurrence, and listed once.
TEST_F(Images, EachImageGeneratedOnceWithLatticeTranslatedOperations) {
  grid_testing::keep_operations({{grid_testing::unit_matrix(), {0, 0, 0}},
                                 {grid_testing::unit_matrix(), {1, 0, 0}},
                                 {grid_testing::unit_matrix(), {-1, 1, 0}},
                                 {inversion, {0, 0, 0}}},
                                "AUTO");
  const Vec3 lo{-1.5, -0.5, -0.5}, hi{3.5, 1.25, 0.5};
  const auto listed = grids::grid_atoms_in_box(lo, hi);
  const auto reference = brute_force(lo, hi);
  ASSERT_EQ(listed.size(), reference.size());
  for (std::size_t n = 0; n < listed.size(); ++n)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(listed[n].xyz[i], reference[n][i], 1e-12) << n;
  // no position is generated twice: as many check lines as listed images
  EXPECT_EQ(count_lines(s.check(), "chem Z XYZ:"), static_cast<int>(listed.size()));
  // an image beyond two translations of operation 1 but within two of operation 2: x = 0.1 + 3
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                          [](const auto& g) { return std::abs(g.xyz[0] - 3.1) < 1e-9; }));
  EXPECT_EQ(listed[0].label, "C1     1");
  EXPECT_EQ(listed[0].Z, 6);
  EXPECT_EQ(listed[0].nres, 7);
  EXPECT_EQ(listed[0].chem, "C   ");
}

TEST_F(Images, SpecialPositionsFacesAndOperationModes) {
  params::mol.atom[1].xyz = {0.0, 0.0, 0.0};  // on the inversion centre
  grid_testing::keep_operations({{grid_testing::unit_matrix(), {0, 0, 0}}, {inversion, {0, 0, 0}}}, "AUTO");
  // the upper face at exactly 0.3 along c keeps C1 (0.1, 0.2, 0.3)
  const auto listed = grids::grid_atoms_in_box({-0.2, -0.2, -0.3}, {0.2, 0.2, 0.3});
  ASSERT_EQ(listed.size(), 3u);  // C1, its inverse and N1 once
  EXPECT_EQ(listed[1].label, "N1     1");
  // a list of symmetry codes: only the operations' own images, without residue or species
  symmmodule::state.kwdsym = "SELE";
  const auto codes = grids::grid_atoms_in_box({-2, -2, -2}, {2, 2, 2});
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[2].label, "C1     2");
  EXPECT_EQ(codes[0].nres, 0);
  EXPECT_EQ(codes[0].chem, "    ");
}

TEST_F(Images, CubeWithoutSelectedAtomsStillWritten) {
  params::mol.maskatom = {0, 0};
  grid_testing::keep_operations({{grid_testing::unit_matrix(), {0, 0, 0}}}, "AUTO");
  calcul_option::state.map_kind = "CU";
  grid_files_testing::fill_grid(2, 2, 2, [](int i, int j, int k) { return i + j + k; });
  gridmodule::state.grid_lim = {{{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}}};
  xpmodule::state.duxyz = {1.0, 1.0, 1.0};
  s.commands({""});
  grids::gridcube();
  const auto lines = lines_of(s.read_file(s.dir / "gridmap.cube"));
  EXPECT_EQ(lines[2].substr(0, 5), "    0");
}

struct PointValues : ::testing::Test {
  FilesSession s;
  void SetUp() override {
    grid_testing::make_model({{"C1", {0.1, 0.2, 0.3}}}, {10, 20, 5});
    gridmodule::state.point = {1.0, 2.0, 3.0};
    xpmodule::state.orth = grid_testing::unit_matrix();
    grid_files_testing::fill_grid(1, 1, 1, [](int, int, int) { return 0.1234; });
    s.commands({"", "", "", ""});
  }
  // The file of the last run; removed so that the next run writes the default name again.
  std::vector<std::string> file() {
    auto lines = lines_of(s.read_file(s.dir / "pt.txt"));
    std::filesystem::remove(s.dir / "pt.txt");
    return lines;
  }
};

// The point list names the property and kind computed and gives the value.
TEST_F(PointValues, DensityAndGradientCarryTheirValueAndLabel) {
  auto& opt = calcul_option::state;
  opt.property_code = "D   ";
  opt.DENSTYPE = "TOT ";
  grids::gridpt("STAT");
  auto lines = file();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Point coordinates");
  EXPECT_EQ(lines[1], "A    1.00000   2.00000   3.00000 (A)");
  EXPECT_EQ(lines[2], "O    1.00000   2.00000   3.00000");
  EXPECT_EQ(lines[3], "F    0.10000   0.10000   0.60000");
  EXPECT_EQ(lines[4], " Static Density TOT =   0.123400E+00");
  opt.property_code = "G   ";
  opt.DENSTYPE = "STA ";
  grids::gridpt("GRAD");
  lines = file();
  EXPECT_EQ(lines.back(), " Gradient Norm STA =   0.123400E+00");
  EXPECT_EQ(lines.back().find("Deformation"), std::string::npos);
}

TEST_F(PointValues, FieldComponentsComeFirst) {
  auto& opt = calcul_option::state;
  opt.property_code = "V   ";
  opt.potyp = "TOT";
  gridmodule::state.point_value = {0.5, -1.25, 2.0};
  grids::gridpt("ELEP");
  auto lines = file();
  EXPECT_EQ(lines[0], "     ELEX      ELEY      ELEZ   ");
  EXPECT_EQ(lines[1], "   0.50000  -1.25000   2.00000");
  // The first component is not the potential: the label carries no value.
  EXPECT_EQ(lines.back(), " Electrostatic potential TOT");
  grids::gridpt("ELEY");
  lines = file();
  EXPECT_EQ(lines[0], "ELEY");
  EXPECT_EQ(lines[1], "  -1.25000");
  EXPECT_EQ(lines[2], "Point coordinates");
}

TEST(ClosestAtomGrid, SectionsOfThreeColumnNumbers) {
  FilesSession s;
  std::vector<int> z{1, 6, 8, 103, 1000, 7, 8, 9};
  grids::write_grid_xp_int(2, 2, 2, z);
  const auto lines = lines_of(s.read_file(s.dir / "zatomic.grd"));
  ASSERT_EQ(lines.size(), 4u + 2u * 2u + 2u);
  EXPECT_EQ(lines[0], "REMARK Z atomic number of closest atoms: integer");
  EXPECT_EQ(lines[1], "REMARK   Map written by Qubrex ---- 14/12/2026   10:30:15");
  EXPECT_EQ(lines[2], "    2    2    2");
  EXPECT_EQ(lines[3], "ZYX");
  EXPECT_EQ(lines[4], " 0");
  EXPECT_EQ(lines[5], "  1  6  8103");
  EXPECT_EQ(lines[7], "***  7  8  9");
  EXPECT_EQ(lines[8], "   -9999");
}

TEST(OutputFileChoice, ReportedNameAndRefusedAppend) {
  FilesSession s;
  s.write_file("old.grd", "previous grid\n");
  s.typed({"old.grd", "A"});
  gridmodule::state.gridfile_name = s.path("grid");
  calcul_option::state.map_kind = "PL";
  outputfile::chooseoutputfile();
  filemodule::write_line(Stream{31}, "new grid");
  filemodule::close_unit(Stream{31});
  EXPECT_EQ(s.read_file(s.dir / "old.grd"), "previous grid\n");
  EXPECT_EQ(gridmodule::state.gridfile_name, s.path("old_1.grd"));
  EXPECT_EQ(s.read_file(s.dir / "old_1.grd"), "new grid\n");
  EXPECT_NE(s.console.output.find("  opened  grid file : old_1.grd"), std::string::npos);

  // the offered default of an existing grid file is replaced
  s.write_file("grid", "last run\n");
  s.typed({""});
  gridmodule::state.gridfile_name = s.path("grid");
  outputfile::chooseoutputfile();
  filemodule::write_line(Stream{31}, "this run");
  filemodule::close_unit(Stream{31});
  EXPECT_EQ(s.read_file(s.dir / "grid"), "this run\n");

  // Tessaloid wording; a name elsewhere is reported whole
  std::filesystem::create_directories(s.dir / "elsewhere");
  const std::string other = (s.dir / "elsewhere" / "mol.in").string();
  s.commands({other});
  calcul_option::state.map_kind = "IN";
  gridmodule::state.gridfile_name = s.path("mol.in");
  outputfile::chooseoutputfile();
  filemodule::close_unit(Stream{31});
  EXPECT_NE(s.report().find("opened  grid file : " + other), std::string::npos);
  EXPECT_NE(s.report().find("output file names for Tessaloid will be:"), std::string::npos);
}

}  // namespace
