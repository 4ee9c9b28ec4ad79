// Tessaloid input files: atom names and lines, the binary grid's name beside the parameters file,
// and its records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "grids/grid_file_io.hpp"
#include "grids/grid_files_fixture.hpp"
#include "grids/map2d.hpp"
#include "grids/tessaloid_file.hpp"
#include "grids/xplor_file.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "support/open_stream.hpp"  // for open_stream

namespace {

using filemodule::Stream;
using grid_files_testing::FilesSession;
using grid_files_testing::lines_of;

TEST(TessaloidNames, BinaryNameKeepsTheDirectoryAndCutsAtTheLastDot) {
  struct Case {
    const char* par;
    const char* kind;
    const char* name;
  };
  // The cut is made in the file name alone, so the dot of run.v2 does not count, and the kind is
  // added trimmed and in lower case. A name that starts with its last dot keeps that dot: .par
  // gives .-tot.data.
  const Case cases[] = {{"/data/run.v2/mol.par", "TOT ", "/data/run.v2/mol-tot.data"},
                        {"x.par", "VAL ", "x-val.data"},
                        {"  mol  ", "TOT ", "mol-tot.data"},
                        {"/data/mol.v1.par", "DEF ", "/data/mol.v1-def.data"},
                        {"/data/.par", "TOT ", "/data/.-tot.data"}};
  for (const Case& c : cases) EXPECT_EQ(grids::tessaloid_binary_name(c.par, c.kind), c.name) << c.par;
  // One blank is filled, not all of them: C with three blanks keeps two. The atom names expected
  // in the grid test below rest on this.
  std::string text = "C   ";
  grids::fill_underscore(text);
  EXPECT_EQ(text, "C_  ");
  EXPECT_EQ(grids::transform_character(7), "7  ");
  EXPECT_EQ(grids::transform_character(42), "42 ");
  EXPECT_EQ(grids::transform_character(105), "105");
}

std::vector<char> read_bytes(const std::filesystem::path& p) {
  // Stream buffer iterators take each byte as it is, where formatted reading would skip bytes that
  // look like blanks. A file that cannot be opened gives an empty vector, which the record count
  // of the caller then catches.
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The records of a Fortran sequential unformatted file, checking the length markers.
std::vector<std::vector<char>> records_of(const std::vector<char>& bytes) {
  std::vector<std::vector<char>> records;
  std::size_t p = 0;
  // Each record is a 4-byte length, the data and the same length again, so three 32-bit integers
  // have markers of 12 and take 20 bytes. The markers are read in the byte order of the machine
  // running the test.
  while (p + 4 <= bytes.size()) {
    std::int32_t head, tail;
    std::memcpy(&head, bytes.data() + p, 4);
    records.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(p + 4),
                         bytes.begin() + static_cast<std::ptrdiff_t>(p + 4 + static_cast<std::size_t>(head)));
    std::memcpy(&tail, bytes.data() + p + 4 + static_cast<std::size_t>(head), 4);
    EXPECT_EQ(head, tail);
    p += 8 + static_cast<std::size_t>(head);
  }
  // One to three bytes left over end the loop as well, and show here as a difference.
  EXPECT_EQ(p, bytes.size());
  return records;
}

template <class T>
std::vector<T> as(const std::vector<char>& record) {
  // The division drops a tail shorter than one T, so a comparison of the result covers whole
  // elements only.
  std::vector<T> v(record.size() / sizeof(T));
  std::memcpy(v.data(), record.data(), v.size() * sizeof(T));
  return v;
}

TEST(TessaloidFiles, AtomListAndBinaryGrid) {
  FilesSession s;
  std::filesystem::create_directories(s.dir / "run.v2");
  const std::string par = (s.dir / "run.v2" / "mol.par").string();
  std::vector<grids::grid_atom> atoms;
  for (const char* chem : {"C   ", "CL  ", "O   ", "OW  ", "H   ", "    "}) {
    grids::grid_atom a;
    a.chem = chem;
    a.xyz = {0.1, 0.2, 0.3};
    a.nres = 3;
    a.amu = 0.5;
    atoms.push_back(a);
  }
  const int nx = 2, ny = 3, nz = 2;
  std::vector<double> values(nx * ny * nz);
  // The twelve values run from -1.0 to 4.5 and are all different, so an element written in the
  // wrong place shows.
  for (std::size_t v = 0; v < values.size(); ++v) values[v] = 0.5 * static_cast<double>(v) - 1.0;
  // Both passes write to the same two file names, so the second also shows that the files are
  // replaced and not appended to.
  for (const char* code : {"W   ", "D   "}) {
    const Stream unit = s.open_out(31, "mol.in");
    grids::writegrid_tessaloid(unit, code, "TOT ", par, "", {0.5, 0.25, 0.5}, {1.0, 2.0, 3.0}, nx, ny, nz,
                               values, {10, 10, 10, 90, 90, 90}, static_cast<int>(atoms.size()), atoms);
    const auto lines = lines_of(s.read_file(s.dir / "mol.in"));
    ASSERT_EQ(lines.size(), 2u + atoms.size() + 1u);
    EXPECT_EQ(lines[0], par + " tessaloid");
    EXPECT_EQ(lines[1], "1.00000");
    // The position is fractional: 0.1 of the 10 A edge is 1 A, or 1.88973 bohr. MOL comes from
    // nres and MULT from amu.
    EXPECT_EQ(
        lines[2],
        "!ATOM  NAME='C_1'  R=     1.88973     3.77945     5.66918 RMIN= 0.10 MOL= 3 MULT =   0.500000!END");
    // A name is the first two characters after the blank is filled, then the atom's number from 1.
    // The blank atom therefore gives an underscore, a blank and 6.
    const char* names[] = {"C_1", "CL2", "O_3", "OW4", "H_5", "_ 6"};
    const char* rmin[] = {"0.10", "0.10", "0.30", "0.30", "0.09", "0.10"};
    for (std::size_t a = 0; a < atoms.size(); ++a) {
      EXPECT_NE(lines[2 + a].find(std::string("NAME='") + names[a] + "'"), std::string::npos) << lines[2 + a];
      EXPECT_NE(lines[2 + a].find(std::string("RMIN= ") + rmin[a]), std::string::npos) << lines[2 + a];
    }
    EXPECT_EQ(lines.back(), "!EOB ");

    const auto records = records_of(read_bytes(s.dir / "run.v2" / "mol-tot.data"));
    // The records are the node counts, the origin, three step vectors and the values. The origin
    // is stored as passed in, while the steps go from A to bohr: 0.25 becomes about 0.47243.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(as<std::int32_t>(records[0]), (std::vector<std::int32_t>{nx, ny, nz}));
    EXPECT_EQ(as<double>(records[1]), (std::vector<double>{1.0, 2.0, 3.0}));
    const auto step2 = as<double>(records[3]);
    EXPECT_NEAR(step2[1], 0.25 * 1.8897266635103194, 1e-12);
    EXPECT_NEAR(step2[0], 0.0, 1e-12);
    const auto data = as<double>(records[5]);
    ASSERT_EQ(data.size(), values.size());
    // Code D is scaled from a density per cubic A to one per cubic bohr, a factor of about 0.148;
    // code W is written unchanged.
    const double scale = std::string(code) == "W   " ? 1.0 : std::pow(0.52917706, 3);
    // i outermost, k innermost: the second value is (1, 1, 2)
    EXPECT_DOUBLE_EQ(data[1], values[static_cast<std::size_t>(nx * ny)] * scale);
    // The input has i running fastest, so its second value is node (2, 1, 1). In the file that
    // node follows all ny * nz = 6 values of i = 1.
    EXPECT_DOUBLE_EQ(data[static_cast<std::size_t>(ny * nz)], values[1] * scale);
  }
}

}  // namespace

namespace {

// A full disk ends the run with the file named instead of announcing the files written.
TEST(WriterFailures, FullDiskStopsEveryTextWriter) {
  // This device can be opened but refuses written data with a "no space" error, which is why the
  // open below must succeed.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  FilesSession s;
  std::vector<double> values(4000, 1.0);
  std::vector<grids::grid_atom> atoms(200);
  const Stream unit{31};
  ASSERT_TRUE(filemodule::open_unit(unit, "/dev/full", filemodule::OpenMode::staged));
  EXPECT_THROW(
      grids::writegrid_tessaloid(unit, "D   ", "TOT ", s.path("mol.par"), "", {0.5, 0.5, 0.5}, {0, 0, 0}, 20,
                                 20, 10, values, {10, 10, 10, 90, 90, 90}, 200, atoms),
      shell::RunEnd);
  EXPECT_NE(s.console.output.find("cannot write the Tessaloid atom list:"), std::string::npos);
  // The atom list fails first, and no binary grid may be left beside the parameters file.
  EXPECT_FALSE(std::filesystem::exists(s.dir / "mol-tot.data"));

  map2d_::map2d m;
  m.file_name = "/dev/full";
  m.nx = 40;
  m.ny = 40;
  map2d_::create_map2d(m);
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::app);
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::app);
  EXPECT_THROW(map2d_::write_map2d(Stream{71}, m), shell::RunEnd);
  EXPECT_NE(s.console.output.find("cannot write the 2D grid file:"), std::string::npos);

  ASSERT_TRUE(filemodule::open_unit(unit, "/dev/full", filemodule::OpenMode::staged));
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::app);
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::app);
  // No exception is expected from the writer here: one thrown by it would fail the test. The error
  // has to come out when the unit is closed with the check.
  grids::writgridxp_values(unit, 20, 20, 10, values);
  EXPECT_THROW(grids::fileio::close_checked(unit, "X-PLOR map"), shell::RunEnd);
  EXPECT_NE(s.console.output.find("cannot write the X-PLOR map:"), std::string::npos);
}

}  // namespace
