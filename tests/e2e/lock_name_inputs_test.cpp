// An input of the run under the name of its lock file (qubrex.check.lock): the run would write its
// record into that file and remove it at its end, so such an input would be lost before it is read.
// The lock is not taken on it: a warning names the file, the run reads it and does its work, and the
// file stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/runner.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");
const std::string kCommands = "n2.par\nAXYZ\nm.xyz\nSTOP\n";

using testing_support::has;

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

using testing_support::nobody_identity;

// Who runs a run of a user without privileges: the user nobody when the tests run as root, else
// the tests' own user.
testing_support::Runner runner_of(bool as_nobody) {
  return as_nobody && ::geteuid() == 0 ? testing_support::user_nobody() : testing_support::tests_user();
}

// Runs the program on job.inp in the session's folder: as the user the tests run as, or as `nobody`
// with the umask 0277 of a careful user (the session's folders given to it first; as another user,
// the tests run as themselves). The exit status; kIdentityNotTaken when the identity could not be
// taken.
int run_job(const Session& s, bool as_nobody) {
  const testing_support::RunBy by(runner_of(as_nobody), s);
  // The build folder may stand where nobody may not enter: nobody runs a copy of its own.
  if (by.program().empty()) return -1;
  testing_support::ChildSetup setup = testing_support::in_session(s);
  if (as_nobody) setup.prepare = [] { ::umask(0277); };
  ChildProgram run(by.program(), {(s.dir / "job.inp").string()}, by.setup(setup, {s.dir, s.home}));
  return testing_support::exit_status(run.finish(600));
}

// A file under the lock's name that the run reads later, which the start-up cannot tell from the
// commands (an INCL file, a grid, the atomic tables kelpo.ini names), or another user's file: what
// is no lock record is not taken as the lock. It keeps its bytes and its name, the warning says why,
// and the run reads it and does its work; as root and as a user without privileges.
TEST(LockNameInputs, AFileThatHoldsNoLockRecordIsNotTakenAsTheLock) {
  const std::string cube = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/tiny.cube");
  const fs::path library = fs::path(QUBREX_SOURCE_DIR) / "LibKelpo";
  struct Case {
    const char* name;
    std::string lock;      // what qubrex.check.lock holds
    std::string commands;  // after the parameters file's line
    const char* output;    // a file the run writes once it has read the lock's name
    bool tables = false;   // kelpo.ini names qubrex.check.lock as the atomic tables
    bool others = false;   // the file is another user's (run as root only)
  };
  const std::vector<Case> cases = {
      {"an INCL file", "AXYZ\nm.xyz\nINCL END\n", "INCL qubrex.check.lock\nSTOP\n", "m.xyz"},
      {"the grid GRID reads", cube, "GRID\nCU\nSCAL\nqubrex.check.lock\n2\nout.cube\nSTOP\n", "out.cube"},
      {"the atomic tables of kelpo.ini", Session::read_file(library / "kelpo.tab"),
       "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n5 5 5\nd.cube\nSTOP\n", "d.cube", true},
      {"another user's note of one line", "a note\n", "AXYZ\nm.xyz\nSTOP\n", "m.xyz", false, true},
  };
  for (const bool as_nobody : {false, true}) {
    for (const Case& c : cases) {
      if (c.others && (as_nobody || ::geteuid() != 0)) continue;
      SCOPED_TRACE(std::string(c.name) + (as_nobody ? ", as a user without privileges" : ""));
      Session s;
      s.write_file("n2.par", kModel);
      s.write_file("qubrex.check.lock", c.lock);
      s.write_file("job.inp", "n2.par\n" + c.commands);
      if (c.tables) {
        testing_support::RunBy(runner_of(as_nobody), s)
            .write_ini(s.home, {{"TABL", (s.dir / "qubrex.check.lock").string()}});
      }
      const fs::path lock = s.dir / "qubrex.check.lock";
      if (c.others) {
        ASSERT_TRUE(testing_support::give_to(lock, nobody_identity()));
      }
      struct stat before {};
      ASSERT_EQ(::stat(lock.c_str(), &before), 0);
      const int status = run_job(s, as_nobody);
      const std::string console = Session::read_file(s.dir / "console.txt");
      ASSERT_NE(status, testing_support::kIdentityNotTaken)
          << "the test could not take the identity of the user nobody";
      EXPECT_EQ(status, 0) << console;
      EXPECT_TRUE(has(console, " ### WARNING: the run lock " + lock.string() +
                                   " cannot be taken safely: it holds other data than a run's lock record;"))
          << console;
      struct stat after {};
      ASSERT_EQ(::stat(lock.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      if (c.others) {
        EXPECT_EQ(after.st_uid, nobody_identity().uid);
      }
      EXPECT_EQ(Session::read_file(lock), c.lock);
      EXPECT_TRUE(fs::exists(s.dir / c.output)) << console;
    }
  }
}

}  // namespace
