// The names an output takes beside an existing file: where the stamp or the number goes, and the
// next free name when one is taken.
#include "shell/dated_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/session.hpp"

namespace {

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
  for (const Case& c : cases) {
    EXPECT_EQ(shell::dated_file_name(c.name), c.dated) << c.name;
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
  const std::string taken = shell::take_dated_name(name, "pot.fmt", [&](const std::string& dated) {
    tried.push_back(dated);
    if (tried.size() < 2) {
      s.write_file(std::filesystem::path(dated).filename().string(), "another run\n");
      return false;  // another run made it first
    }
    return true;
  });
  EXPECT_EQ(tried, (std::vector<std::string>{(s.dir / "pot_20261214_103015_2.fmt").string(),
                                             (s.dir / "pot_20261214_103015_3.fmt").string()}));
  EXPECT_EQ(taken, tried.back());
}

}  // namespace
