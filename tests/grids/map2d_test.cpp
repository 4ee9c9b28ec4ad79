// The planar grid file and the 2D plane record: sections, atom lines, values, read-back.
#include <gtest/gtest.h>

#include <cmath>

#include "grids/grid_files_fixture.hpp"
#include "grids/map2d.hpp"
#include "grids/planar_grid_file.hpp"
#include "lib/text_routines.hpp"
#include "shell/calcul_option.hpp"
#include "shell/data_files.hpp"  // for parfile_name
#include "shell/filemodule.hpp"  // for the file table

namespace {

using filemodule::Stream;
using grid_files_testing::FilesSession;
using grid_files_testing::lines_of;

// The value depends differently on i, j and k, so swapped indices or a wrong plane change the
// number. The indices start at 1, as the read-back loops show.
double sample(int i, int j, int k) { return std::sin(0.3 * i) * (j + 1) - 0.25 * k; }

// The single blank answer accepts the offered file name, which is why the tests that call
// writegrid2d find their output in "grid". The parameter file name and density type set here
// reappear in the title line.
struct PlanarFile : ::testing::Test {
  FilesSession s;
  void SetUp() override {
    data_files::state.parfile_name = "mol.par";
    calcul_option::state.property_code = "D   ";
    calcul_option::state.DENSTYPE = "TOT ";
    s.commands({""});
  }
  // Items listed on the plane: label, plane-frame position, signature.
  void items(const std::vector<std::tuple<std::string, lib::Vec3, int>>& list) {
    auto& g = gridmodule::state;
    g.natoms_plane = static_cast<int>(list.size());
    g.ATOMGRID.clear();
    g.LAB1.clear();
    g.crit_sgn.clear();
    // The three lists run in parallel and are filled together, one entry per item. Labels are
    // padded to five characters, so "C1" is stored as "C1   ".
    for (const auto& [label, p, sgn] : list) {
      g.LAB1.push_back(grid_files_testing::lines_of(label + "     ")[0].substr(0, 5));
      g.ATOMGRID.push_back(p);
      g.crit_sgn.push_back(sgn);
    }
  }
  // The order matters: get_dimap2d takes the sizes from the file, create_map2d makes arrays of
  // those sizes, and read_map2d fills them.
  map2d_::map2d read_back(const std::string& name) {
    map2d_::map2d m;
    m.file_name = s.path(name);
    const Stream unit = s.open_in(22, name);
    map2d_::get_dimap2d(unit, m);
    map2d_::create_map2d(m);
    map2d_::read_map2d(unit, m);
    return m;
  }
};

TEST_F(PlanarFile, OnePlaneLayoutAtomFractionsAndReadBack) {
  auto& g = gridmodule::state;
  grid_files_testing::fill_grid(12, 2, 1, sample);
  // The plane's x range is the second row, 1 to 3, and its y range is the first row negated, 0 to
  // 2. The critical point at (1.5, 0.5) therefore lies at (1.5 - 1) / 2 = 0.25 and (0.5 - 0) / 2 =
  // 0.25. The third coordinate is written as it is, not as a fraction.
  g.grid_lim = {{{-2.0, 0.0}, {1.0, 3.0}, {0.5, 0.5}}};
  items({{"cp1", {1.5, 0.5, 0.0}, 0}, {"C1", {2.0, 1.0, 0.1}, 0}, {"D1", {3.0, 2.0, -0.2}, 0}});
  grids::writegrid2d();
  const auto lines = lines_of(s.read_file(s.dir / "grid"));
  // Title, sizes, three items, grid dimensions, two rows of three lines each, and the end line.
  ASSERT_EQ(lines.size(), 1u + 1u + 3u + 1u + 6u + 1u);
  EXPECT_EQ(lines[0], "-- TOT  Static Density of: mol.par  ; Z =   0.50000");
  EXPECT_EQ(lines[1], "    3    2.0000    2.0000    0.0000   !  #atoms  dimX dimY dimZ (Angstrom)");
  // a critical point first: signature 0 written as -1, and the column note is used up unseen
  EXPECT_EQ(lines[2], " cp1        0.2500       0.2500       0.0000    -1");
  // Xmin 1, Xmax 3: x = 2 is half way
  EXPECT_EQ(lines[3], " C1         0.5000       0.5000       0.1000     2     Atom                     ");
  EXPECT_EQ(lines[4], " D1         1.0000       1.0000      -0.2000     3     dummy                     ");
  EXPECT_EQ(lines[5], "   12    2    1   ! NX  NY  NZ ");
  EXPECT_EQ(lines[6].size(), 5u * 14u);
  EXPECT_EQ(lines[8].size(), 2u * 14u);  // a row of 12 values: 5, 5, 2
  EXPECT_EQ(lines[12], "--End of Section #  1  ; Z =   0.50000");
  // Writing consumes the grid and the item list, so the values read back are compared with
  // sample() and not with the shared state.
  EXPECT_TRUE(g.GRIDVALUE.empty());
  EXPECT_TRUE(g.ATOMGRID.empty());

  const map2d_::map2d m = read_back("grid");
  EXPECT_EQ(m.natoms, 3);
  EXPECT_EQ((*m.labat)[1], "C1   ");
  EXPECT_DOUBLE_EQ((*m.atomxyz)[1][0], 0.5);
  EXPECT_DOUBLE_EQ(m.dimx, 2.0);
  // x runs fastest in the record: point (1, 2) is element 0 + 12 x 1 = 12. The tolerance covers
  // rounding in the 14-column text.
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 12; ++i)
      EXPECT_NEAR((*m.grdval)[static_cast<std::size_t>(i - 1 + 12 * (j - 1))], sample(i, j, 1), 5e-6);
  EXPECT_EQ(gridmodule::state.nz, 1);
}

TEST_F(PlanarFile, SeveralPlanesListTheirOwnNeighbours) {
  auto& g = gridmodule::state;
  grid_files_testing::fill_grid(2, 2, 3, sample);
  g.grid_lim = {{{-1.0, 0.0}, {0.0, 1.0}, {0.0, 2.0}}};
  g.grid_step = {0.5, 0.5, 1.0};
  // The planes lie at z = 0, 1 and 2. O1 at 0 is within reach of the first two. N1 at 1.5 is
  // within reach of all three, at exactly 1.5 from the first, so the limit itself counts. This
  // gives the item counts 2, 2 and 1 below.
  g.show_depth = 1.0;  // with the 0.5 margin: items within 1.5 of a plane
  items({{"O1", {0.5, 0.5, 0.0}, 0}, {"N1", {0.5, 0.5, 1.5}, 0}});
  grids::writegrid2d();
  const auto lines = lines_of(s.read_file(s.dir / "grid"));
  std::vector<std::string> markers, headers, dims;
  for (const auto& l : lines) {
    if (l.rfind("-- Grid", 0) == 0) markers.push_back(l);
    if (l.find("!  #atoms") != std::string::npos) headers.push_back(l.substr(0, 5));
    if (l.find("! NX") != std::string::npos) dims.push_back(l);
  }
  // The first section has no marker of its own; markers start with the second plane.
  EXPECT_EQ(markers, (std::vector<std::string>{"-- Grid   2", "-- Grid   3"}));
  EXPECT_EQ(headers, (std::vector<std::string>{"    2", "    2", "    1"}));
  // Each section repeats the total number of planes, not its own number.
  for (const auto& d : dims) EXPECT_EQ(d, "    2    2    3   ! NX  NY  NZ ");
  EXPECT_EQ(lines[2], " O1         0.5000       0.5000       0.0000");
  // the record reader takes the first section only
  const map2d_::map2d m = read_back("grid");
  EXPECT_EQ(m.natoms, 2);
  // Element 3 is the point (2, 2): (2 - 1) + 2 x (2 - 1).
  EXPECT_NEAR((*m.grdval)[3], sample(2, 2, 1), 5e-6);
  EXPECT_EQ(gridmodule::state.nz, 3);
}

TEST_F(PlanarFile, ProfileHasOneValuePerLine) {
  auto& g = gridmodule::state;
  grid_files_testing::fill_grid(4, 1, 1, sample);
  g.grid_lim = {{{0.0, 0.0}, {0.0, 3.0}, {0.0, 0.0}}};
  items({});
  grids::writegrid2d();
  const auto lines = lines_of(s.read_file(s.dir / "grid"));
  // With no items the heading is three lines. The four values would fit on one line of five, but a
  // grid with a single row puts each on its own line.
  ASSERT_EQ(lines.size(), 3u + 4u + 1u);
  EXPECT_EQ(lines[3].size(), 14u);
}

TEST_F(PlanarFile, RecordWriteAndReadAgree) {
  map2d_::map2d out;
  out.file_name = s.path("sum.grd");
  out.natoms = 2;
  out.nx = 3;
  out.ny = 2;
  // The counts must be set first, because the arrays filled below get their sizes from them.
  map2d_::create_map2d(out);
  out.title = "sum of two maps";
  out.dimx = 4.0;
  out.dimy = 3.0;
  out.dimz = 0.25;
  (*out.labat)[0] = "C1   ";
  (*out.labat)[1] = "H12  ";
  (*out.atomxyz)[1] = {0.25, -0.75, 1.5};
  // Exponents of three digits test the number format at its widest. The third value is 12345.678,
  // since the tiny term is lost in the sum.
  for (std::size_t v = 0; v < 6; ++v) (*out.grdval)[v] = -1.5e-120 * (v + 1) + (v == 2 ? 12345.678 : 0.0);
  map2d_::write_map2d(Stream{71}, out);
  const auto lines = lines_of(s.read_file(s.dir / "sum.grd"));
  EXPECT_EQ(lines[1], "    2    4.0000    3.0000    0.2500");
  // The record's coordinates are written unscaled, so a value outside 0 to 1 such as -0.75 is
  // kept.
  EXPECT_EQ(lines[3], " H12     0.2500   -0.7500    1.5000");
  EXPECT_EQ(lines[4], "    3    2    1");
  const map2d_::map2d in = read_back("sum.grd");
  EXPECT_EQ(lib::trim_right(in.title), "sum of two maps");
  EXPECT_EQ((*in.labat)[1], "H12  ");
  EXPECT_DOUBLE_EQ((*in.atomxyz)[1][1], -0.75);
  // A ratio is compared because a difference of numbers near 1e-120 would pass even if they were
  // read as zero.
  for (std::size_t v = 0; v < 6; ++v) EXPECT_NEAR((*in.grdval)[v] / (*out.grdval)[v], 1.0, 5e-6) << v;
}

TEST_F(PlanarFile, GeneralReaderSplitsTouchingNumbers) {
  s.write_file("t.grd",
               "title\n    0    1.0000    1.0000    0.0000\n    3    2    1\n"
               "-0.123456E+01-0.234567E+01 0.1-100\n\n 0.5,0.25\n");
  const Stream unit = s.open_in(22, "t.grd");
  std::vector<std::string> tokens;
  // A sign after a digit starts a new number, while a sign after E belongs to the exponent:
  // "0.1-100" gives 0.1 and -100. Commas separate, the blank line is skipped, and the three
  // heading lines yield no tokens.
  grids::read_grid2d_general(unit, 3, 2, 1, 0, tokens);
  EXPECT_EQ(tokens,
            (std::vector<std::string>{"-0.123456E+01", "-0.234567E+01", "0.1", "-100", "0.5", "0.25"}));
}

TEST_F(PlanarFile, RecordLifeAndMessages) {
  map2d_::map2d m;
  m.file_name = "kept";
  // Releasing a record that was never created only reports a message, and the record can still be
  // created afterwards.
  map2d_::destroy_map2d(m);
  EXPECT_NE(s.console.output.find("Cannot nullify unassociated MAP2D%atomxyz pointer"), std::string::npos);
  m.nx = 2;
  m.ny = 2;
  map2d_::create_map2d(m);
  (*m.grdval)[0] = 5.0;
  // Creating again clears the old values but keeps the file name. With no atoms the label list
  // exists and is empty, whereas after release the optional itself is empty.
  map2d_::create_map2d(m);
  EXPECT_EQ((*m.grdval)[0], 0.0);
  EXPECT_EQ(m.file_name, "kept");
  EXPECT_TRUE(m.labat->empty());
  map2d_::destroy_map2d(m);
  EXPECT_FALSE(m.grdval.has_value());
}

}  // namespace
