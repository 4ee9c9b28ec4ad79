// The run's own files on the real program, as an ordinary user: a restrictive umask, which makes
// every file the run makes read-only for its owner, takes nothing from a run (each file is written
// on the descriptor it was made with), and a lock file of another user is passed over with a
// warning.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/session.hpp"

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
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const fs::path& folder : {s.dir, s.home}) {
      if (::lchown(folder.c_str(), uid, gid) != 0) return -1;
      for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path() != left_to_root && ::lchown(entry.path().c_str(), uid, gid) != 0) return -1;
    }
  }
  testing_support::ChildSetup setup = testing_support::in_session(s);
  setup.prepare = [=] {
    ::umask(mask);
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(125);
  };
  ChildProgram run(QUBREX_BINARY, {(s.dir / "job.inp").string()}, setup);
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
