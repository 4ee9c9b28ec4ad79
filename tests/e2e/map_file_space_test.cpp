// The room a map's grid file needs is measured in the folder the file goes to, once its name is
// known (the free space of each folder scripted): the same map to the same folder is written or
// refused alike, whatever command ran before it and wherever the working folder lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::library_in_ini;
using testing_support::Session;

// A cube of 30 x 30 x 30 points of STAT, and ELEC's cube with its default points, to `name`.
std::string stat_cube(const std::string& name) {
  return "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n30 30 30\n" + name + "\n";
}
std::string elec_cube(const std::string& name) {
  return "ELEC\nTOT\nCU\n\n\n1.5\n\n\n\n\n\n\n" + name + "\n";
}

TEST(MapFileSpace, TheVerdictDependsOnlyOnTheMapAndTheFolderOfItsFile) {
  struct Case {
    std::string name;
    std::string commands;              // after the parameters file
    std::vector<std::string> written;  // files the run leaves
    int status;
  };
  const std::vector<Case> cases = {
      {"STAT from a full working folder to a folder with room", stat_cube("big/s.cube"), {"big/s.cube"}, 0},
      {"ELEC alone to a folder with room", elec_cube("big/p.cube"), {"big/p.cube"}, 0},
      {"ELEC after STAT to a folder with room",
       stat_cube("big/s.cube") + elec_cube("big/p.cube"),
       {"big/s.cube", "big/p.cube"},
       0},
      {"ELEC alone to the full working folder", elec_cube("p.cube"), {}, 1},
      {"ELEC after STAT to the full working folder",
       stat_cube("big/s.cube") + elec_cube("p.cube"),
       {"big/s.cube"},
       1},
  };
  const std::string water = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    library_in_ini(s);
    fs::create_directories(s.dir / "big");
    s.console.free_space_in[s.dir.string()] = 1000;
    s.console.free_space_in[(s.dir / "big").string()] = 1ull << 40;
    s.write_file("water.par", water);
    s.write_file("run.inp", "water.par\n" + c.commands + "STOP\n");
    EXPECT_EQ(s.run({(s.dir / "run.inp").string()}), c.status) << s.console.output;
    for (const std::string& name : c.written) EXPECT_TRUE(fs::exists(s.dir / name)) << name;
    EXPECT_FALSE(fs::exists(s.dir / "p.cube"));
    if (c.status != 0) {
      // Refused once the name is known, before the file is opened: both sizes and the folder.
      const std::string line2 = (s.dir / "p.cube").string();
      EXPECT_NE(s.console.output.find(" points takes at least "), std::string::npos) << s.console.output;
      EXPECT_NE(
          s.console.output.find(": its folder " + s.dir.string() + " has 1000 bytes free\n\n  " + line2),
          std::string::npos)
          << s.console.output;
      EXPECT_EQ(s.console.output.find(" Opening grid file: " + line2), std::string::npos);
    }
  }
}

// At a terminal the grid, computed already, is not lost: a file that would not fit is refused and
// the name asked again; the journal keeps the name taken alone, so that its replay writes the same.
TEST(MapFileSpace, APersonAtTheConsoleNamesAnotherFile) {
  Session s;
  library_in_ini(s);
  fs::create_directories(s.dir / "big");
  s.console.free_space_in[s.dir.string()] = 1000;
  s.console.free_space_in[(s.dir / "big").string()] = 1ull << 40;
  s.write_file("water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
  s.console.terminal = true;
  s.console.input = {"STAT", "TOT", "CU", "",         "",       "",           "",    "",
                     "",     "",    "",   "30 30 30", "p.cube", "big/p.cube", "STOP"};
  ASSERT_EQ(s.run({"%" + (s.dir / "water.par").string()}), 0) << s.console.output;
  EXPECT_FALSE(fs::exists(s.dir / "p.cube"));
  EXPECT_TRUE(fs::exists(s.dir / "big/p.cube"));
  EXPECT_NE(s.console.output.find(": its folder " + s.dir.string() +
                                  " has 1000 bytes free: choose a folder with room"),
            std::string::npos)
      << s.console.output;
  const std::string journal = Session::read_file(s.dir / "qubrex.inp");
  EXPECT_NE(journal.find("   30   30   30\n" + (s.dir / "big/p.cube").string() + "\nSTOP\n"),
            std::string::npos)
      << journal;
}

}  // namespace
