// An input of the run under the name of its lock file (qubrex.check.lock): the run would write its
// record into that file and remove it at its end, so such an input would be lost before it is read.
// The lock is not taken on it: a warning names the file, the run reads it and does its work, and the
// file stays as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/session.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");
const std::string kCommands = "n2.par\nAXYZ\nm.xyz\nSTOP\n";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LockNameInputs, AnInputUnderTheLockFileNameIsReadAndKept) {
  struct Case {
    const char* name;
    std::function<void(const Session&)> files;  // written before the run (n2.par is there)
    std::vector<std::string> args;
    std::string input;  // the standard input, a file of the folder ("" for /dev/null)
    std::string said;
    bool makes_xyz = true;  // the commands hold AXYZ
  };
  const std::vector<Case> cases = {
      {"the commands file",
       [](const Session& s) { s.write_file("qubrex.check.lock", kCommands); },
       {"qubrex.check.lock"},
       "",
       "(the commands file)"},
      {"the commands file through a link",
       [](const Session& s) {
         s.write_file("qubrex.check.lock", kCommands);
         fs::create_symlink("qubrex.check.lock", s.dir / "job.inp");
       },
       {"job.inp"},
       "",
       "(the commands file)"},
      {"the answers piped to the standard input",
       [](const Session& s) { s.write_file("qubrex.check.lock", kCommands); },
       {},
       "qubrex.check.lock",
       "(the standard input)"},
      {"the parameters file on the commands file's first line",
       [](const Session& s) {
         s.write_file("qubrex.check.lock", kModel);
         s.write_file("job.inp", "qubrex.check.lock\nAXYZ\nm.xyz\nSTOP\n");
       },
       {"job.inp"},
       "",
       "(the molecular parameters file)"},
      {"the parameters file given as argument",
       [](const Session& s) { s.write_file("qubrex.check.lock", kModel); },
       {"%qubrex.check.lock"},
       "",
       "(the molecular parameters file)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.write_file("n2.par", kModel);
    c.files(s);
    const std::string input = Session::read_file(s.dir / "qubrex.check.lock");
    testing_support::ChildSetup setup =
        testing_support::in_session(s, c.input.empty() ? "/dev/null" : c.input);
    ChildProgram run(QUBREX_BINARY, c.args, setup);
    const int status = run.finish(600);
    const std::string console = Session::read_file(s.dir / "console.txt");
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << console;
    EXPECT_TRUE(has(console,
                    " ### WARNING: the run lock qubrex.check.lock cannot be taken safely: it is an input "
                    "of this run: "))
        << console;
    EXPECT_TRUE(has(console, c.said)) << console;
    EXPECT_EQ(Session::read_file(s.dir / "qubrex.check.lock"), input);
    if (c.makes_xyz) {
      EXPECT_TRUE(has(Session::read_file(s.dir / "m.xyz"), "N   ")) << console;
    }
  }
}

}  // namespace
