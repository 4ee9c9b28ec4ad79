// X-PLOR maps: the reference layout, fixed 12-column fields (touching negatives), read-back, header errors.
#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "grids/grid_files_fixture.hpp"
#include "grids/grid_output.hpp"
#include "grids/map3d.hpp"
#include "grids/xplor_file.hpp"
#include "lib/fortran_format.hpp"  // for fmt_e, fmt_e3, fmt_f: fields of every form
#include "shell/calcul_option.hpp"
#include "shell/data_files.hpp"  // for parfile_name
#include "shell/filemodule.hpp"  // for the file table

namespace {

using filemodule::Stream;
using grid_files_testing::FilesSession;
using grid_files_testing::lines_of;

// Large negative values fill all 12 columns, so neighbouring fields touch.
double sample(int i, int j, int k) {
  // The shift in section 2 gives five digits before the point: node (1, 1, 2) is -98881.358,
  // written as -0.98881E+05, exactly 12 characters. The three indices enter with different
  // weights, so swapped axes change the values.
  return -123.456 * i + 7.5 * j * j - 0.001 * k + (k == 2 ? -98765.4 : 0.0);
}

// A field reader of its own: 12 columns, no separators needed.
std::vector<double> fields_of(const std::string& line) {
  std::vector<double> v;
  // A tail shorter than 12 columns is ignored, and std::stod throws on a blank field, so this
  // suits only lines full of numbers.
  for (std::size_t p = 0; p + 12 <= line.size(); p += 12) v.push_back(std::stod(line.substr(p, 12)));
  return v;
}

// Sets up the global state that gridxp reads: model, file name, density kind, index ranges and
// grid. The ranges and the grid must agree: -2 to 0, 3 to 4 and 0 to 2 are the 3 x 2 x 3 nodes
// given to fill_grid. A change to one needs the same change to the other, and to the expected
// header lines.
struct XplorFile : ::testing::Test {
  FilesSession s;
  void SetUp() override {
    grid_testing::make_model({{"C1", {0.1, 0.2, 0.3}}}, {10, 11, 12}, {90, 100, 90});
    data_files::state.parfile_name = "/data/mol.par";
    calcul_option::state.property_code = "D   ";
    calcul_option::state.DENSTYPE = "TOT ";
    auto& xp = xpmodule::state;
    // With edges of 10, 11 and 12 A these counts make every step 0.1 A, the figure behind the
    // elementary volume checked on reading back.
    xp.intervals = {100, 110, 120};
    xp.lower_index = {-2, 3, 0};
    xp.upper_index = {0, 4, 2};
    grid_files_testing::fill_grid(3, 2, 3, sample);
  }
};

TEST_F(XplorFile, ReferenceLayoutAndTouchingFields) {
  // The command gives no file name, and the map is then looked for under gridmap.xplor.
  s.commands({""});
  grids::gridxp();
  const auto lines = lines_of(s.read_file(s.dir / "gridmap.xplor"));
  // 7 header lines, per section a section line and one line of six values, two end lines
  ASSERT_EQ(lines.size(), 7u + 3u * 2u + 2u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], "       2");
  EXPECT_EQ(lines[2], "REMARK TOT  Static Density generated for file /data/mol.par");
  EXPECT_EQ(lines[3], "REMARK   Map written by Qubrex ---- 14/12/2026   10:30:15");
  // Each axis has three fields of 8 columns: the intervals along the cell edge, then the first and
  // the last index.
  EXPECT_EQ(lines[4], "     100      -2       0     110       3       4     120       0       2");
  EXPECT_EQ(lines[5], " 0.10000E+02 0.11000E+02 0.12000E+02 0.90000E+02 0.10000E+03 0.90000E+02");
  EXPECT_EQ(lines[6], "ZYX");
  // Sections are numbered from 0 in the file, while k in the sample function starts at 1.
  EXPECT_EQ(lines[7], " 0");
  EXPECT_EQ(lines[9], " 1");
  EXPECT_EQ(lines[11], " 2");
  EXPECT_EQ(lines[13], "   -9999");
  EXPECT_EQ(lines[14], " ");
  // section 2 holds -98881.0 and the like: twelve columns each, no blank between them
  EXPECT_NE(lines[10].find("-0.98881E+05-0.99005E+05"), std::string::npos) << lines[10];
  // The seven header lines take indices 0 to 6, and each section adds its number and one line of
  // values, so section k has its values at 6 + 2k: 8, 10 and 12.
  for (int k = 1; k <= 3; ++k) {
    const auto v = fields_of(lines[static_cast<std::size_t>(6 + 2 * k)]);
    ASSERT_EQ(v.size(), 6u);
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= 3; ++i) {
        const double want = sample(i, j, k);
        // Five digits after the point with a mantissa of at least 0.1 leave a relative rounding
        // error of up to 5e-5. The small constant covers values near zero. Index i runs fastest.
        EXPECT_NEAR(v[static_cast<std::size_t>(i - 1 + 3 * (j - 1))], want, std::abs(want) * 5e-5 + 1e-12);
      }
  }
  EXPECT_NE(s.report().find(" xplor grid file is written "), std::string::npos);
}

TEST_F(XplorFile, ProgramReaderReadsBackWhatGridxpWrote) {
  s.commands({""});
  grids::gridxp();
  const Stream unit = s.open_in(72, "gridmap.xplor");
  map_::map m;
  molecule_module::molecule mol;
  map_::read_3dmap(unit, m, mol, 1, Stream::report, "XPLOR", "gridmap.xplor");
  ASSERT_EQ(m.nbox, (std::array<int, 3>{3, 2, 3}));
  EXPECT_EQ(m.ncell, (std::array<int, 3>{100, 110, 120}));
  // The origin is counted in grid steps, not in A: it is the lower index of each axis.
  EXPECT_EQ(m.origin, (lib::Vec3{-2.0, 3.0, 0.0}));
  EXPECT_NEAR(m.mcell[4], 100.0, 1e-9);
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(map_::value(m, i, j, k), sample(i, j, k), std::abs(sample(i, j, k)) * 5e-5 + 1e-12);
  // elementary volume: the cell of one step, 0.1 x 0.1 x 0.1 A with beta 100 degrees
  EXPECT_NEAR(m.elem_volume, 0.001 * std::sin(100.0 * M_PI / 180.0), 1e-9);
}

TEST_F(XplorFile, SmallAndExactSixSections) {
  // nx*ny = 6: full lines only; one point: a one-value line
  for (const auto& [nx, ny, lines_per_section] :
       {std::tuple{3, 2, 1}, std::tuple{1, 1, 1}, std::tuple{4, 2, 2}}) {
    const Stream unit = s.open_out(31, "w.xplor");
    std::vector<double> v(static_cast<std::size_t>(nx * ny), 1.5);
    grids::writgridxp_values(unit, nx, ny, 1, v);
    filemodule::close_unit(unit);
    const auto lines = lines_of(s.read_file(s.dir / "w.xplor"));
    // One section number, the value lines and two end lines. With 3 x 2 nodes the sixth value
    // closes the only line and no empty one may follow; 4 x 2 nodes give a line of six and one of
    // two.
    ASSERT_EQ(lines.size(), 1u + static_cast<std::size_t>(lines_per_section) + 2u);
    EXPECT_EQ(lines[1].size(), static_cast<std::size_t>(std::min(nx * ny, 6) * 12));
  }
}

// Sections longer than a block of the writer, formatted on all threads: the text of a plain serial
// loop with the field routine, whatever the thread count.
TEST_F(XplorFile, SectionsFormattedInParallelAreWrittenInTheSerialOrder) {
  const int nx = 97, ny = 89, nz = 5;  // 8633 values a section: two blocks each
  std::vector<double> v(static_cast<std::size_t>(nx) * ny * nz);
  // The sample pattern repeats after 7 * 13 * 3 = 273 values. The growing factor makes the repeats
  // differ, so blocks written in the wrong order cannot pass unseen.
  for (std::size_t n = 0; n < v.size(); ++n)
    v[n] = sample(static_cast<int>(n % 7), static_cast<int>(n % 13), static_cast<int>(n % 3)) *
           (1.0 + 1e-4 * static_cast<double>(n));
  std::string expected;
  for (int k = 0; k < nz; ++k) {
    expected += " " + std::to_string(k) + "\n";
    for (int n = 0; n < nx * ny; ++n) {
      expected += grids::xplor_value(v[static_cast<std::size_t>(n + nx * ny * k)]);
      // The count of six starts again in each section: 8633 values are 1438 full lines and one of
      // five.
      if (n % 6 == 5 || n + 1 == nx * ny) expected += "\n";
    }
  }
  expected += "   -9999\n \n";
  // The thread count holds beyond this test, so it is kept here and put back after the loop.
  const int before = omp_get_max_threads();
  for (int threads : {1, 2, 8}) {
    omp_set_num_threads(threads);
    const Stream unit = s.open_out(31, "p.xplor");
    grids::writgridxp_values(unit, nx, ny, nz, v);
    filemodule::close_unit(unit);
    // EXPECT_TRUE on the comparison keeps a failure short; EXPECT_EQ would print both texts, each
    // of more than 500 000 characters.
    EXPECT_TRUE(s.read_file(s.dir / "p.xplor") == expected) << threads << " threads";
  }
  omp_set_num_threads(before);
}

TEST(XplorField, FixedWidthFieldsAsFortranReadsThem) {
  EXPECT_DOUBLE_EQ(*grids::xplor_field("-0.12345E+03"), -123.45);
  EXPECT_DOUBLE_EQ(*grids::xplor_field("            "), 0.0);
  // Without a decimal point the last five digits are decimals, so 12345 reads as 0.12345.
  EXPECT_DOUBLE_EQ(*grids::xplor_field("       12345"), 0.12345);
  // An exponent may come without its letter: the sign alone starts it.
  EXPECT_DOUBLE_EQ(*grids::xplor_field(" 0.12345-100"), 0.12345e-100);
  // Blanks inside a field are skipped, which leaves 12.5E+01, or 125.
  EXPECT_DOUBLE_EQ(*grids::xplor_field(" 1 2.5E+0 1"), 125.0);
  EXPECT_FALSE(grids::xplor_field("  abc       ").has_value());
  EXPECT_EQ(grids::xplor_value(12.345), " 0.12345E+02");
  EXPECT_EQ(grids::xplor_value(0.0), " 0.00000E+00");
}

TEST_F(XplorFile, TitleBlocksOfAnyLengthAndTheZyxCheck) {
  const std::string grid = "       2       0       1       2       0       0       2       0       0\n";
  const std::string cell = "  0.10000E+02 0.10000E+02 0.10000E+02 0.90000E+02 0.90000E+02 0.90000E+02\n";
  // The two values touch, so a reader that splits at blanks would not find the -2.0 checked below.
  const std::string body = " 0\n 0.10000E+01-0.20000E+01\n   -9999\n 0.0 0.0\n";
  std::string titles;
  for (int n = 0; n < 10; ++n) titles += "REMARK line " + std::to_string(n) + "\n";
  // The first form starts directly with the grid line; the second has an empty line, a title count
  // of 10 and ten titles before it.
  for (const std::string& head : {std::string(), "\n       10\n" + titles}) {
    s.write_file("t.xplor", head + grid + cell + "ZYX\n" + body);
    const Stream unit = s.open_in(72, "t.xplor");
    map_::map m;
    molecule_module::molecule mol;
    map_::read_3dmap(unit, m, mol, 0, Stream::report, "xplor", "t.xplor");
    ASSERT_EQ(m.nbox, (std::array<int, 3>{2, 1, 1}));
    EXPECT_DOUBLE_EQ(map_::value(m, 2, 1, 1), -2.0);
  }
  // The axis line is compared with case: lower-case zyx ends the run, although the format name
  // itself is accepted in either case above.
  s.write_file("z.xplor", grid + cell + "zyx\n" + body);
  const Stream unit = s.open_in(72, "z.xplor");
  map_::map m;
  molecule_module::molecule mol;
  EXPECT_THROW(map_::read_3dmap(unit, m, mol, 0, Stream::report, "XPLO", "z.xplor"), shell::RunEnd);
  EXPECT_NE(s.console.output.find("expecting ZYX   Qubrex requires a Z-slices type map"), std::string::npos);
}

TEST_F(XplorFile, IntegerMapAndRecordVariants) {
  const Stream unit = s.open_out(31, "i.xplor");
  // The integer form cuts towards zero and does not round: 1.9 becomes 1 and -2.7 becomes -2, each
  // in four columns.
  std::vector<double> v{1.9, -2.7, 3.0, 4.2};
  grids::writgridxp(unit, 'I', "", "", {10, 10, 10}, {0, 0, 0}, {1, 1, 0}, 2, 2, 1, v,
                    {10, 10, 10, 90, 90, 90});
  filemodule::close_unit(unit);
  const auto lines = lines_of(s.read_file(s.dir / "i.xplor"));
  // Seven header lines, the section number and one line of values: this writer adds no end lines
  // to the integer map.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2], "REMARK  real to Integer");
  EXPECT_EQ(lines[8], "   1  -2   3   4");
  const Stream blank = s.open_out(31, "b.xplor");
  grids::writgridxp(blank, ' ', "", "", {10, 10, 10}, {0, 0, 0}, {1, 1, 0}, 2, 2, 1, v,
                    {10, 10, 10, 90, 90, 90});
  filemodule::close_unit(blank);
  EXPECT_EQ(lines_of(s.read_file(s.dir / "b.xplor"))[2], "REMARK ");
}

TEST(XplorReader, EveryFieldFormReadsAsTheFieldReaderReadsIt) {
  // Sections of 7 x 3 values (three full lines and one of three fields) whose fields take every
  // form: the writer's, touching negatives, F fields, an implied decimal point, D exponents, three-
  // digit exponents, blank fields, blanks inside; some lines end in CR LF, some carry trailing
  // blanks. Each value read is the one xplor_field gives for its field.
  FilesSession s;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> mantissa(-9.99, 9.99), decade(-12.0, 12.0);
  const auto field = [&]() -> std::string {
    const double v = mantissa(rng) * std::pow(10.0, decade(rng));
    // Six of the sixteen draws give a special form, the other ten the writer's own.
    switch (rng() % 16) {
      case 0:
        // A number too wide for 12 columns comes back as asterisks, which are no number, so a
        // fixed field takes its place.
        return fortran::fmt_f(v, 12, 4).find('*') == std::string::npos ? fortran::fmt_f(v, 12, 4)
                                                                       : "   12.345678";
      case 1:
        return "       12345";
      case 2:
        return " 0.12345D+02";
      case 3:
        // The factor moves the exponent up by 100: 2.0 is written with exponent 101.
        return fortran::fmt_e3(v * 1e100, 12, 3);
      case 4:
        return "            ";
      case 5:
        return " 1 2.5E+0 1";
      default:
        return fortran::fmt_e(v, 12, 5);
    }
  };
  const int nx = 7, ny = 3, nz = 4;
  std::string text =
      "\n        1 !NTITLE\n"
      "       7       0       6       3       0       2       4       0       3\n"
      " 0.10000E+02 0.10000E+02 0.10000E+02 0.90000E+02 0.90000E+02 0.90000E+02\nZYX\n";
  std::vector<double> expected;
  for (int k = 0; k < nz; ++k) {
    text += "       " + std::to_string(k) + "\n";
    for (int first = 0; first < nx * ny; first += 6) {
      for (int f = first; f < std::min(first + 6, nx * ny); ++f) {
        std::string one = field();
        // The field with inner blanks has 11 characters. Without the padding, all fields after it
        // on the line would move by one column.
        one.resize(12, ' ');
        text += one;
        // The expected value comes from the very text put in the file, so rounding in the
        // formatting plays no part.
        expected.push_back(*grids::xplor_field(one));
      }
      const unsigned end = rng() % 6;
      text += end == 0 ? "\r\n" : end == 1 ? "   \n" : "\n";
    }
  }
  text += "   -9999\n";
  s.write_file("forms.xplor", text);
  const Stream unit = s.open_in(72, "forms.xplor");
  map_::map m;
  molecule_module::molecule mol;
  map_::read_3dmap(unit, m, mol, 0, Stream::report, "XPLOR", "forms.xplor");
  ASSERT_EQ(m.grid.size(), expected.size());
  // The bits are compared, so even the last digit and the sign of a zero must agree.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(m.grid[i]), std::bit_cast<std::uint64_t>(expected[i])) << i;
}

}  // namespace
