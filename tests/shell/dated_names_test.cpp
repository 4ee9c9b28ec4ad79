// The names an output takes beside an existing file: where the stamp or the number goes, and the
// next free name when one is taken.
#include "shell/dated_names.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/session.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

// The stamp goes before the first "." of the file part, a number before the last one; the folder
// stays in front, its own dots untouched. The session's clock reads 2026-12-14 10:30:15.
TEST(DatedNames, TheStampAndTheNumberGoWhereTheirSchemesPutThem) {
  Session s;
  const std::string dir = s.dir.string() + "/run.1/";
  struct Case {
    std::string name, dated, numbered;
  };
  const std::vector<Case> cases = {
      {dir + "grid.cube", dir + "grid_20261214_103015.cube", dir + "grid_1.cube"},
      {dir + "a.b.cube", dir + "a_20261214_103015.b.cube", dir + "a.b_1.cube"},
      {dir + "grid", dir + "grid_20261214_103015", dir + "grid_1"},
  };
  const auto free = [](const std::string&) { return 0; };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::take_name_beside(c.name, shell::Beside::dated, free).name, c.dated) << c.name;
    EXPECT_EQ(shell::numbered_name(c.name), c.numbered) << c.name;
  }
}

// A name that holds a file, or a link to nothing, is passed over; a dated name that another run
// takes between its choice and its making gives the next one ("_2", "_3").
TEST(DatedNames, TheNextFreeNameIsTakenWhenOneIsTaken) {
  Session s;
  const std::string name = (s.dir / "pot.fmt").string();
  s.write_file("pot_1.fmt", "x\n");
  std::filesystem::create_symlink(s.dir / "nowhere", s.dir / "pot_20261214_103015.fmt");
  EXPECT_EQ(shell::numbered_name(name), (s.dir / "pot_2.fmt").string());

  std::vector<std::string> tried;
  const shell::NameTaken taken =
      shell::take_name_beside(name, "pot.fmt", shell::Beside::dated, [&](const std::string& dated) {
        tried.push_back(dated);
        if (tried.size() < 2) {
          s.write_file(std::filesystem::path(dated).filename().string(), "another run\n");
          return EEXIST;  // another run made it first
        }
        return 0;
      });
  EXPECT_EQ(tried, (std::vector<std::string>{(s.dir / "pot_20261214_103015_2.fmt").string(),
                                             (s.dir / "pot_20261214_103015_3.fmt").string()}));
  EXPECT_EQ(taken.name, tried.back());
}

// The one way both schemes take a name: a name that holds anything (a file, a link to no file, a
// named pipe) is passed over without a try and stays; a name another takes first (EEXIST) sends the
// take to the next; any other error ends the trying at that name. The session's clock reads
// 2026-12-14 10:30:15.
TEST(DatedNames, EachSchemePassesOverWhatHoldsANameAndStopsAtAnError) {
  Session s;
  const fs::path dir = s.dir;
  struct Case {
    shell::Beside scheme;
    std::vector<std::string> names;  // the scheme's first five names beside pot.fmt
  };
  const Case cases[] = {
      {shell::Beside::numbered, {"pot_1.fmt", "pot_2.fmt", "pot_3.fmt", "pot_4.fmt", "pot_5.fmt"}},
      {shell::Beside::dated,
       {"pot_20261214_103015.fmt", "pot_20261214_103015_2.fmt", "pot_20261214_103015_3.fmt",
        "pot_20261214_103015_4.fmt", "pot_20261214_103015_5.fmt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[0]);
    s.write_file(c.names[0], "a file\n");
    fs::create_symlink(dir / "nowhere", dir / c.names[1]);
    ASSERT_EQ(::mkfifo((dir / c.names[2]).c_str(), 0600), 0);
    std::vector<std::string> tried;
    const shell::NameTaken taken =
        shell::take_name_beside((dir / "pot.fmt").string(), c.scheme, [&](const std::string& free) {
          tried.push_back(fs::path(free).filename().string());
          if (tried.size() > 1) return 0;
          s.write_file(tried.back(), "another run\n");  // another run made it first
          return EEXIST;
        });
    EXPECT_EQ(tried, (std::vector<std::string>{c.names[3], c.names[4]}));
    EXPECT_EQ(taken.name, (dir / c.names[4]).string());
    EXPECT_EQ(taken.error, 0);
    EXPECT_EQ(Session::read_file(dir / c.names[0]), "a file\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / c.names[1])));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / c.names[2])));
    EXPECT_EQ(Session::read_file(dir / c.names[3]), "another run\n");

    tried.clear();
    const shell::NameTaken refused =
        shell::take_name_beside((dir / "pot.fmt").string(), c.scheme, [&](const std::string& free) {
          tried.push_back(fs::path(free).filename().string());
          return EACCES;
        });
    EXPECT_EQ(tried, (std::vector<std::string>{c.names[4]}));
    EXPECT_EQ(refused.name, (dir / c.names[4]).string());
    EXPECT_EQ(refused.error, EACCES);
  }
}

}  // namespace
