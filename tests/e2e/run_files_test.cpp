// The run's own files on the real program, as an ordinary user: a restrictive umask, which makes
// every file the run makes read-only for its owner, takes nothing from a run (each file is written
// on the descriptor it was made with), and a lock file of another user is passed over with a
// warning.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/cube_header.hpp"
#include "support/hold_at_write.hpp"
#include "support/identity.hpp"
#include "support/partial_output.hpp"
#include "support/session.hpp"
#include "support/unprivileged.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs job.inp of the session as the user nobody when the tests run as root (the session's folders
// given to it first, but the file `left_to_root`), with the umask given; the exit status (-1: ended
// otherwise).
int run_as_user(const Session& s, mode_t mask, const fs::path& left_to_root = {}) {
  const bool root = ::geteuid() == 0;
  // The build folder may stand where the user may not enter (a checkout in a home of mode 0700):
  // the user runs a copy of the program of its own.
  const fs::path program =
      root ? testing_support::program_for_others(QUBREX_BINARY, s.dir.parent_path() / "program")
           : fs::path(QUBREX_BINARY);
  if (program.empty()) return -1;
  testing_support::ChildSetup setup = testing_support::in_session(s);
  setup.prepare = [mask] { ::umask(mask); };
  if (root &&
      !testing_support::run_as(setup, testing_support::nobody_identity(), {s.dir, s.home}, left_to_root))
    return -1;
  ChildProgram run(program.string(), {(s.dir / "job.inp").string()}, setup);
  const int status = run.finish(600);
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// umask 0277: the report, the check file and the outputs are made read-only for their owner; the
// run writes every one of them whole, as under any umask.
TEST(RunFiles, ARestrictiveUmaskTakesNothingFromARun) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
  const int status = run_as_user(s, 0277);
  const std::string console = Session::read_file(s.dir / "console.txt");
  ASSERT_NE(status, 125) << "the test could not take the identity of the user nobody";
  EXPECT_EQ(status, 0) << console;
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_TRUE(has(report, "  end of qubrex software ")) << report;
  EXPECT_TRUE(has(Session::read_file(s.dir / "m.xyz"), "N   "));
  EXPECT_FALSE(Session::read_file(s.dir / "qubrex.check").empty());
  struct stat made {};
  ASSERT_EQ(::stat((s.dir / "job.out").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0400u);
  for (const auto& entry : fs::directory_iterator(s.dir))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
}

using testing_support::cube_points;

// Two runs in two folders name one output (../shared/a.cube). The first is held while it writes
// its cube (its temporary file is there); the second writes its own whole and takes the name; the
// first, completed later, replaces nothing that came to the name after it opened its output: it
// takes a dated name beside it and says so, and both cubes are kept.
TEST(RunFiles, TwoRunsNamingOneOutputKeepBothCubes) {
  Session s;
  const fs::path shared = s.dir / "shared";
  fs::create_directories(shared);
  for (const char* run : {"x", "y"}) {
    fs::create_directories(s.dir / run);
    const std::string points = run[0] == 'x' ? "80 80 80" : "5 5 5";
    s.write_file(std::string(run) + "/n2.par", kModel);
    s.write_file(std::string(run) + "/job.inp",
                 "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n" + points + "\n../shared/a.cube\nSTOP\n");
  }
  auto setup_in = [&](const char* run) {
    testing_support::ChildSetup setup = testing_support::in_session(s);
    setup.dir = s.dir / run;
    setup.threads = "1";
    return setup;
  };
  // The first run stops itself at its first write of the cube's temporary file.
  testing_support::ChildSetup x_setup = setup_in("x");
  testing_support::hold_at_write(x_setup, "a.cube");
  ChildProgram x(QUBREX_BINARY, {(s.dir / "x/job.inp").string()}, x_setup);
  ASSERT_TRUE(x.started());
  const bool writing = x.wait_stopped() && testing_support::partial_size(shared) > 0;
  ASSERT_TRUE(writing) << "the first run ended before it wrote its cube: "
                       << Session::read_file(s.dir / "x/console.txt");
  ChildProgram y(QUBREX_BINARY, {(s.dir / "y/job.inp").string()}, setup_in("y"));
  const int y_status = y.finish(600);
  ::kill(x.pid(), SIGCONT);
  const int x_status = x.finish(600);
  const std::string x_console = Session::read_file(s.dir / "x/console.txt");
  EXPECT_TRUE(y_status >= 0 && WIFEXITED(y_status) && WEXITSTATUS(y_status) == 0)
      << Session::read_file(s.dir / "y/console.txt");
  EXPECT_TRUE(x_status >= 0 && WIFEXITED(x_status) && WEXITSTATUS(x_status) == 0) << x_console;

  EXPECT_EQ(cube_points(shared / "a.cube"), "5;5;5;") << Session::read_file(s.dir / "y/console.txt");
  fs::path dated;
  for (const auto& entry : fs::directory_iterator(shared)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.ends_with(".part")) << name;
    if (name.starts_with("a_") && name.ends_with(".cube")) dated = entry.path();
  }
  ASSERT_FALSE(dated.empty()) << x_console;
  EXPECT_EQ(cube_points(dated), "80;80;80;");
  EXPECT_TRUE(has(x_console, " Warning! The file  a.cube  already exists !\n The new file is named : " +
                                 dated.filename().string() + "\n"))
      << x_console;
  const std::string x_report = Session::read_file(s.dir / "x/job.out");
  EXPECT_TRUE(has(x_report, " the new file is : ") && has(x_report, dated.filename().string())) << x_report;
  EXPECT_FALSE(has(Session::read_file(s.dir / "y/console.txt"), "already exists"));
}

// A lock file the run may not open (another user's in a shared folder) is passed over with the
// warning a link at its name gets, and the run does its work.
TEST(RunFiles, ALockFileOfAnotherUserIsPassedOverWithAWarning) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user: run as root";
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
  const fs::path lock = s.write_file("qubrex.check.lock", "");
  ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
  const int again = run_as_user(s, 022, lock);
  const std::string console = Session::read_file(s.dir / "console.txt");
  EXPECT_EQ(again, 0) << console;
  EXPECT_TRUE(has(console,
                  "qubrex.check.lock cannot be taken safely: the system refused to open it: "
                  "permission denied;"))
      << console;
  EXPECT_TRUE(has(Session::read_file(s.dir / "m.xyz"), "N   "));
}

}  // namespace
