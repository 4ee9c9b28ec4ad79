// Plane stacks: the file the writer makes is the file the reader reads, whatever stack came before.
#include <gtest/gtest.h>

#include <cmath>

#include "grids/grid_files_fixture.hpp"
#include "grids/plane_stack.hpp"

namespace {

using filemodule::Stream;
using grid_files_testing::FilesSession;
using grid_files_testing::lines_of;

map_plans_::map_plans make_stack(const std::string& file, int nx, int ny, int nz, double shift) {
  map_plans_::map_plans s;
  s.file_name = file;
  s.natoms = 2;
  s.nx = nx;
  s.ny = ny;
  s.nz = nz;
  // The counts above must be set before this call, because the label, position and value arrays
  // filled below exist only after it.
  map_plans_::create_map_plans(s);
  s.title = "stack of planes";
  s.dimx = 3.0;
  s.dimy = 2.0;
  s.dimz = 1.5;
  (*s.labat)[0] = "O1   ";
  (*s.labat)[1] = "H11  ";
  (*s.atomxyz)[0] = {0.5, 0.25, -1.0};
  (*s.atomxyz)[1] = {0.75, 0.5, 0.125};
  // Flipping the sign of each third value, starting with v = 0, mixes signs when shift is 0; the
  // first value is -1 + shift.
  for (std::size_t v = 0; v < s.grdval->size(); ++v)
    (*s.grdval)[v] = std::cos(0.37 * v) * (v % 3 == 0 ? -1 : 1) + shift;
  return s;
}

// Reads in two passes over one stream: the dimensions come first, the arrays are then created from
// them, and only then can the values be read. The caller passes no counts, so those in the result
// come from the file.
map_plans_::map_plans read_stack(FilesSession& session, const std::string& name) {
  map_plans_::map_plans in;
  in.file_name = session.path(name);
  const Stream unit = session.open_in(70, name);
  map_plans_::get_dimap_plans(unit, in);
  map_plans_::create_map_plans(in);
  map_plans_::read_map_plans(unit, in);
  return in;
}

TEST(PlaneStack, WrittenStacksReadBackWithTheirOwnPlaneCount) {
  FilesSession session;
  // a four-plane stack, then a two-plane stack: the second read must not follow the first's count
  for (const auto& [name, nx, ny, nz] : {std::tuple{"four.stk", 7, 3, 4}, std::tuple{"two.stk", 2, 5, 2}}) {
    // Passing nz as the shift also gives the two stacks different values: the first is 3 for four
    // planes and 1 for two.
    map_plans_::map_plans out = make_stack(session.path(name), nx, ny, nz, nz);
    map_plans_::write_map_plans(Stream{71}, out);
    const map_plans_::map_plans in = read_stack(session, name);
    EXPECT_EQ(in.nx, nx);
    EXPECT_EQ(in.ny, ny);
    EXPECT_EQ(in.nz, nz);
    // The module-wide count must follow the file just read, so it has to be 2 after the second
    // pass, not the 4 left by the first.
    EXPECT_EQ(gridmodule::state.nz, nz);
    EXPECT_EQ(in.natoms, 2);
    EXPECT_EQ((*in.labat)[1], "H11  ");
    EXPECT_DOUBLE_EQ((*in.atomxyz)[0][2], -1.0);
    EXPECT_DOUBLE_EQ(in.dimx, 3.0);
    // A size mismatch has to stop the test here, since the loop indexes both arrays up to the
    // written size.
    ASSERT_EQ(in.grdval->size(), out.grdval->size());
    // The tolerance is relative: rounding a mantissa between 0.1 and 1 to six decimals moves a
    // value by at most 5e-7 / 0.1 = 5e-6 of itself.
    for (std::size_t v = 0; v < out.grdval->size(); ++v)
      EXPECT_NEAR((*in.grdval)[v], (*out.grdval)[v], std::abs((*out.grdval)[v]) * 5e-6) << name << " " << v;
  }
}

TEST(PlaneStack, OnePlaneStackIsWrittenLikeAPlaneRecord) {
  FilesSession session;
  map_plans_::map_plans out = make_stack(session.path("one.stk"), 6, 2, 1, 0.0);
  map_plans_::write_map_plans(Stream{71}, out);
  const auto lines = lines_of(session.read_file(session.dir / "one.stk"));
  // Title, atom count with dimensions, two atoms, grid counts, then two rows of two lines each, 9
  // in all. Six values at five a line leave one over, and the next row starts on a new line.
  ASSERT_EQ(lines.size(), 1u + 1u + 2u + 1u + 2u * 2u);
  EXPECT_EQ(lines[0], "stack of planes");
  EXPECT_EQ(lines[1], "    2    3.0000    2.0000    1.5000");
  EXPECT_EQ(lines[2], " O1      0.5000    0.2500   -1.0000");
  EXPECT_EQ(lines[4], "    6    2    1");
  EXPECT_EQ(lines[5].size(), 5u * 14u);
  EXPECT_EQ(lines[6].size(), 14u);
}

TEST(PlaneStack, ShortOrBadFileStopsWithThePlaneAndLineNamed) {
  // Two values a line (one row each), rows of plane 1 on lines 6 and 7, plane 2 on 8 and 9, plane 3
  // on 10 and 11: a file cut before its last line, and a value of plane 2 that is no number.
  FilesSession session;
  map_plans_::map_plans out = make_stack(session.path("written.stk"), 2, 2, 3, 0.0);
  map_plans_::write_map_plans(Stream{71}, out);
  const auto lines = lines_of(session.read_file(session.dir / "written.stk"));
  ASSERT_EQ(lines.size(), 11u);
  std::string cut, bad;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (l + 1 < lines.size()) cut += lines[l] + "\n";
    bad += (l == 8 ? lines[l].substr(0, 14) + "  0.1234#6E+00" : lines[l]) + "\n";
  }
  const struct {
    const char* name;
    std::string text;
    const char* message;
    const char* plane;
    int line;
  } cases[] = {{"cut.stk", cut, "end in planes grid file while reading the values", "plane #   3", 11},
               {"bad.stk", bad, "error while reading the grid values", "plane #   2", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own session, so the output searched below holds no message from the other
    // case.
    FilesSession s;
    s.write_file(c.name, c.text);
    EXPECT_THROW(read_stack(s, c.name), shell::RunEnd);
    const std::string& said = s.console.output;
    EXPECT_NE(said.find(c.plane), std::string::npos) << said;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_NE(said.find("file " + s.path(c.name) + ", line " + std::to_string(c.line) + ", field grid value"),
              std::string::npos)
        << said;
  }
}

}  // namespace
