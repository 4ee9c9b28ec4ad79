// The head of a planar grid file as the plane and plane-stack readers take it: one reader for both,
// which refuses counts a record made for a smaller file cannot hold, however large they are.
#include <gtest/gtest.h>

#include <functional>

#include "grids/grid_files_fixture.hpp"
#include "grids/map2d.hpp"
#include "grids/plane_stack.hpp"

namespace {

using filemodule::Stream;
using grid_files_testing::FilesSession;

// A planar file of one atom and 2 x 2 values with the given count line and dimension line.
std::string planar(const std::string& count_line, const std::string& dims_line) {
  return "title\n" + count_line + "\n C1 0.5 0.5 0.0\n" + dims_line + "\n 1.0 2.0\n 3.0 4.0\n";
}

// Reads the file into a record made for one atom and 2 x 2 values (one plane).
template <class Record>
Record read_small(const std::string& path, void (*create)(Record&), void (*read)(Stream, Record&)) {
  Record r;
  r.file_name = path;
  r.natoms = 1;
  r.nx = r.ny = 2;
  if constexpr (requires { r.nz; }) r.nz = 1;
  create(r);
  read(Stream{22}, r);
  return r;
}

map2d_::map2d read_plane(const std::string& path) {
  return read_small(path, map2d_::create_map2d, map2d_::read_map2d);
}
map_plans_::map_plans read_stack(const std::string& path) {
  return read_small(path, map_plans_::create_map_plans, map_plans_::read_map_plans);
}

TEST(PlanarHead, CountsBeyondTheRecordAreRefusedByBothReaders) {
  const struct {
    const char* label;
    std::string text;
    const char* message;
    const char* field;
  } cases[] = {
      {"more atoms", planar(" 2 1.0 1.0 0.0", " 2 2 1"),
       "the grid file holds more atoms than the record was made for", "number of atoms"},
      {"negative atom count", planar(" -1 1.0 1.0 0.0", " 2 2 1"),
       "the grid file holds more atoms than the record was made for", "number of atoms"},
      {"more values", planar(" 1 1.0 1.0 0.0", " 3 2 1"),
       "the grid file holds more values than the record was made for", "NX NY NZ"},
      // 2^22 x 2^21 x 2^21 = 2^64 values: a 64-bit product of the three sizes wraps to 0.
      {"sizes wrapping to none", planar(" 1 1.0 1.0 0.0", " 4194304 2097152 2097152"),
       "the grid file holds more values than the record was made for", "NX NY NZ"},
      {"negative size", planar(" 1 1.0 1.0 0.0", " 2 -2 1"), "error in reading, dimensions of grid: nx ny nz",
       "NX NY NZ"},
  };
  const std::pair<const char*, std::function<void(const std::string&)>> readers[] = {
      {"plane", [](const std::string& path) { read_plane(path); }},
      {"stack", [](const std::string& path) { read_stack(path); }}};
  for (const auto& [kind, read] : readers)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind) + ": " + c.label);
      FilesSession s;
      s.write_file("head.grid", c.text);
      EXPECT_THROW(read(s.path("head.grid")), shell::RunEnd);
      const std::string& said = s.console.output;
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
      EXPECT_NE(said.find(std::string("line ") + (c.field[0] == 'N' ? "4" : "2") + ", field " + c.field),
                std::string::npos)
          << said;
    }
}

// The stack holds every plane the file declares, the plane record its first: a file declaring three
// planes of 2 x 2 values overflows a stack made for one plane and is read by the plane record.
TEST(PlanarHead, OnlyTheStackHoldsEveryPlane) {
  const std::string text = planar(" 1 1.0 1.0 0.0", " 2 2 3");
  {
    FilesSession s;
    s.write_file("planes.grid", text);
    EXPECT_THROW(read_stack(s.path("planes.grid")), shell::RunEnd);
    EXPECT_NE(s.console.output.find("the grid file holds more values than the record was made for"),
              std::string::npos)
        << s.console.output;
  }
  {
    FilesSession s;
    s.write_file("planes.grid", text);
    const map2d_::map2d m = read_plane(s.path("planes.grid"));
    EXPECT_EQ(m.title.substr(0, 6), "title ");
    EXPECT_EQ(m.natoms, 1);
    EXPECT_EQ((*m.labat)[0], "C1   ");
    EXPECT_DOUBLE_EQ((*m.atomxyz)[0][1], 0.5);
    EXPECT_EQ(m.nx, 2);
    EXPECT_EQ(m.ny, 2);
    EXPECT_EQ(*m.grdval, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
  }
}

}  // namespace
