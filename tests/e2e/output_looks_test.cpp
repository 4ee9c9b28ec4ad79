// How often a whole run looks at the name an output's question was answered with, on the real program
// under strace: the question looks at its answer once, and the file table judges the output from that
// look, to its temporary file and its commit, GRID's result let go after its question included.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "support/binary_run.hpp"  // for in_session
#include "support/child_program.hpp"
#include "support/outside_tools.hpp"  // for strace
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::has;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");
const std::string kCube = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/tiny.cube");

// The looks at a name in strace's log: each stat of it or of its entry, read of its link and test of
// its access, whatever folder names it. The calls that act on it (an open, a rename) are no looks.
int looks_at(const std::string& log, const std::string& name) {
  static const std::regex look(
      R"re(^(?:\[pid\s+)?\d*\]?\s*)re"
      R"re((stat|lstat|newfstatat|fstatat64|statx|readlink|readlinkat|access|faccessat|faccessat2))re"
      R"re(\((?:[^,"]*, )?"([^"]*)")re");
  int count = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch call;
    if (std::regex_search(line, call, look) && fs::path(call[2].str()).filename() == name) ++count;
  }
  return count;
}

// A STAT cube answered with a name that holds an older file (which it goes beside, stored answers
// keeping that file), the default name over an older file (which it replaces), and GRID's result over
// an older file (asked, let go while the grids are read, staged again): the run looks at the name its
// own number of times, from the start-up that judges its commands file to the commit (the record of
// the density map written looks at nothing), and writes the grid.
TEST(OutputLooks, AnOutputOverAnOlderFileLooksAtItsNameItsOwnNumberOfTimes) {
  QUBREX_REQUIRE_TOOL(testing_support::strace());
  struct Case {
    const char* label;
    const char* name;
    std::string commands;  // after the model's line
    const char* written;   // where the grid goes: a pattern of its name
    int looks;             // at the name
  };
  const std::string stat_cube = "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n5 5 5\n";
  const Case cases[] = {
      {"a name answered", "a.cube", stat_cube + "a.cube\n", R"(a_\d{8}_\d{6}\.cube)", 3},
      {"the default name", "gridmap.cube", stat_cube + "\n", R"(gridmap\.cube)", 2},
      {"GRID's result", "b.cube", "GRID\nCU\nSCAL\nin.cube\n2\nb.cube\n", R"(b\.cube)", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("in.cube", kCube);
    s.write_file(c.name, "an older file\n");
    s.write_file("job.inp", "n2.par\n" + c.commands + "STOP\n");
    const fs::path log = s.dir.parent_path() / "calls.log";
    ChildProgram run(testing_support::strace().command,
                     {"-f", "-qq", "-e", "trace=%file", "-o", log.string(), QUBREX_BINARY, "job.inp"},
                     testing_support::in_session(s));
    EXPECT_EQ(testing_support::exit_status(run.finish(600)), 0) << Session::read_file(s.dir / "console.txt");
    const std::string calls = Session::read_file(log);
    ASSERT_TRUE(has(calls, "execve(")) << calls;
    EXPECT_EQ(looks_at(calls, c.name), c.looks) << calls;
    bool written = false;
    for (const auto& entry : fs::directory_iterator(s.dir))
      written = written || (std::regex_match(entry.path().filename().string(), std::regex(c.written)) &&
                            has(Session::read_file(entry.path()), "coordinates in Bohr"));
    EXPECT_TRUE(written) << Session::read_file(s.dir / "console.txt");
  }
}

}  // namespace
