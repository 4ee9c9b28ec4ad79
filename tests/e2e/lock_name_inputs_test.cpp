// An input of the run under the name of its lock file (qubrex.check.lock): the run writes its
// record into that file and removes it at its end, so such an input would be lost before it is
// read. It is refused before anything is written, with status 1, naming the file; the folder and
// the file stay as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <set>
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

// The names in a folder and below it, with the bytes of each plain file.
std::set<std::string> contents_of(const fs::path& dir) {
  std::set<std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    contents.insert(fs::is_regular_file(fs::symlink_status(entry.path()))
                        ? name + "\n" + Session::read_file(entry.path())
                        : name);
  }
  return contents;
}

TEST(LockNameInputs, AnInputUnderTheLockFileNameIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(const Session&)> files;  // written before the run (n2.par is there)
    std::vector<std::string> args;
    std::string input;  // the standard input, a file of the folder ("" for /dev/null)
    std::string said;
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
       "(the molecular parameters file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.write_file("n2.par", kModel);
    c.files(s);
    const std::set<std::string> before = contents_of(s.dir);
    testing_support::ChildSetup setup =
        testing_support::in_session(s, c.input.empty() ? "/dev/null" : c.input);
    ChildProgram run(QUBREX_BINARY, c.args, setup);
    const int status = run.finish(600);
    const std::string console = Session::read_file(s.dir / "console.txt");
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << console;
    EXPECT_TRUE(has(console, "the lock file " + (s.dir / "qubrex.check.lock").string() +
                                 " of this run would overwrite its input:"))
        << console;
    EXPECT_TRUE(has(console, c.said)) << console;
    std::set<std::string> after = contents_of(s.dir);
    after.erase("console.txt\n" + console);
    EXPECT_EQ(after, before);
  }
}

}  // namespace
