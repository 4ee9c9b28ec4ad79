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
  map_plans_::create_map_plans(s);
  s.title = "stack of planes";
  s.dimx = 3.0;
  s.dimy = 2.0;
  s.dimz = 1.5;
  (*s.labat)[0] = "O1   ";
  (*s.labat)[1] = "H11  ";
  (*s.atomxyz)[0] = {0.5, 0.25, -1.0};
  (*s.atomxyz)[1] = {0.75, 0.5, 0.125};
  for (std::size_t v = 0; v < s.grdval->size(); ++v)
    (*s.grdval)[v] = std::cos(0.37 * v) * (v % 3 == 0 ? -1 : 1) + shift;
  return s;
}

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
    map_plans_::map_plans out = make_stack(session.path(name), nx, ny, nz, nz);
    map_plans_::write_map_plans(Stream{71}, out);
    const map_plans_::map_plans in = read_stack(session, name);
    EXPECT_EQ(in.nx, nx);
    EXPECT_EQ(in.ny, ny);
    EXPECT_EQ(in.nz, nz);
    EXPECT_EQ(gridmodule::state.nz, nz);
    EXPECT_EQ(in.natoms, 2);
    EXPECT_EQ((*in.labat)[1], "H11  ");
    EXPECT_DOUBLE_EQ((*in.atomxyz)[0][2], -1.0);
    EXPECT_DOUBLE_EQ(in.dimx, 3.0);
    ASSERT_EQ(in.grdval->size(), out.grdval->size());
    for (std::size_t v = 0; v < out.grdval->size(); ++v)
      EXPECT_NEAR((*in.grdval)[v], (*out.grdval)[v], std::abs((*out.grdval)[v]) * 5e-6) << name << " " << v;
  }
}

TEST(PlaneStack, OnePlaneStackIsWrittenLikeAPlaneRecord) {
  FilesSession session;
  map_plans_::map_plans out = make_stack(session.path("one.stk"), 6, 2, 1, 0.0);
  map_plans_::write_map_plans(Stream{71}, out);
  const auto lines = lines_of(session.read_file(session.dir / "one.stk"));
  ASSERT_EQ(lines.size(), 1u + 1u + 2u + 1u + 2u * 2u);
  EXPECT_EQ(lines[0], "stack of planes");
  EXPECT_EQ(lines[1], "    2    3.0000    2.0000    1.5000");
  EXPECT_EQ(lines[2], " O1      0.5000    0.2500   -1.0000");
  EXPECT_EQ(lines[4], "    6    2    1");
  EXPECT_EQ(lines[5].size(), 5u * 14u);
  EXPECT_EQ(lines[6].size(), 14u);
}

TEST(PlaneStack, ShortFileStopsWithThePlaneNamed) {
  FilesSession session;
  map_plans_::map_plans out = make_stack(session.path("cut.stk"), 2, 2, 3, 0.0);
  map_plans_::write_map_plans(Stream{71}, out);
  const auto lines = lines_of(session.read_file(session.dir / "cut.stk"));
  std::string text;
  for (std::size_t l = 0; l + 1 < lines.size(); ++l) text += lines[l] + "\n";
  session.write_file("cut.stk", text);
  EXPECT_THROW(read_stack(session, "cut.stk"), shell::RunEnd);
  EXPECT_NE(session.console.output.find("plane #   3"), std::string::npos);
  EXPECT_NE(session.console.output.find("end in planes grid file while reading the values"),
            std::string::npos);
}

}  // namespace
