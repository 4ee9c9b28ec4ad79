// The run's own files on the real program, as an ordinary user: a restrictive umask, which makes
// every file the run makes read-only for its owner, takes nothing from a run (each file is written
// on the descriptor it was made with), and the run lock holds for every user of the folder and
// under any umask, and outlives no run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/cube_header.hpp"
#include "support/held_run.hpp"
#include "support/hold_at_write.hpp"
#include "support/partial_output.hpp"
#include "support/runner.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::exit_status;
using testing_support::kIdentityNotTaken;
using testing_support::RunBy;
using testing_support::Runner;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

using testing_support::has;

// Runs job.inp of the session as the user nobody when the tests run as root (the session's folders
// given to it first), with the umask given; the exit status (-1: ended otherwise).
int run_as_user(const Session& s, mode_t mask) {
  const RunBy by(::geteuid() == 0 ? testing_support::user_nobody() : testing_support::tests_user(), s);
  if (by.program().empty()) return -1;
  testing_support::ChildSetup setup = testing_support::in_session(s);
  setup.prepare = [mask] { ::umask(mask); };
  ChildProgram run(by.program(), {(s.dir / "job.inp").string()}, by.setup(setup, {s.dir, s.home}));
  return exit_status(run.finish(600));
}

// umask 0277: the report, the check file and the outputs are made read-only for their owner; the
// run writes every one of them whole, as under any umask.
TEST(RunFiles, ARestrictiveUmaskTakesNothingFromARun) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
  const int status = run_as_user(s, 0277);
  const std::string console = Session::read_file(s.dir / "console.txt");
  ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the user nobody";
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

// umask 0277, no report yet: the file the start-up makes at the report's name to see that it opens
// is read-only for its owner, and the start-up removes it again, the file it made (the run held at
// that removal finds it there, empty, mode 0400, the user's own); the report is then made at its
// name, whole, and nothing is left beside it.
TEST(RunFiles, UnderAUmaskOf0277TheFileTheStartMakesAtTheReportsNameGivesWayToTheReport) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
  const RunBy by(::geteuid() == 0 ? testing_support::user_nobody() : testing_support::tests_user(), s);
  ASSERT_FALSE(by.program().empty());
  testing_support::ChildSetup setup = testing_support::in_session(s);
  setup.prepare = [] { ::umask(0277); };
  const auto removal = [](const testing_support::SystemCall& call) {
    return (call.removes() || call.renames()) && !call.paths.empty() &&
           fs::path(call.paths[0]).filename() == "job.out";
  };
  testing_support::HeldRun run(by.program(), {(s.dir / "job.inp").string()}, by.setup(setup, {s.dir, s.home}),
                               removal);
  ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "console.txt");
  struct stat made {};
  ASSERT_EQ(::lstat((s.dir / "job.out").c_str(), &made), 0);
  EXPECT_TRUE(S_ISREG(made.st_mode));
  EXPECT_EQ(made.st_size, 0);
  EXPECT_EQ(made.st_mode & 0777, 0400u);
  EXPECT_EQ(made.st_uid, ::geteuid() == 0 ? testing_support::nobody_identity().uid : ::geteuid());
  run.go_on();
  const int status = exit_status(run.child().finish(600));
  const std::string console = Session::read_file(s.dir / "console.txt");
  ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the user nobody";
  EXPECT_EQ(status, 0) << console;
  EXPECT_TRUE(has(Session::read_file(s.dir / "job.out"), "  end of qubrex software ")) << console;
  ASSERT_EQ(::stat((s.dir / "job.out").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0400u);
  for (const auto& entry : fs::directory_iterator(s.dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".") || name.starts_with("job_")) << name;
  }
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

// The setup of a run in `folder` under the umask, by the runner, its console in `console`; the
// runner's HOME is its own in `base`.
testing_support::ChildSetup run_by(const fs::path& base, const fs::path& folder, const Runner& who,
                                   mode_t mask, const std::string& console) {
  const RunBy by(who, base);
  testing_support::ChildSetup setup;
  setup.dir = folder;
  setup.home = by.own_home();
  setup.console = console;
  setup.errors_to_console = true;
  setup.threads = "1";
  setup.prepare = [mask] { ::umask(mask); };
  return by.setup(setup);
}

// The program the runner starts: a copy of its own for another user.
std::string program_of(const fs::path& base, const Runner& who) { return RunBy(who, base).program(); }

// What became of a run of job.inp in a folder (AXYZ to m.xyz) held once it holds the lock and
// writes its output, and of a second run of job.inp there meanwhile.
struct TwoRuns {
  bool held = false;            // the first was held before it completed m.xyz
  int first = -1, second = -1;  // their exit statuses
  std::string first_console, second_console;
  bool check_kept = false;  // the first's check file is the same file after the second
  mode_t lock_mode = 0;     // the lock file's mode while the first held it
};

// The point a run is held at: before it completes m.xyz (its temporary file renamed to the name),
// the lock taken and the output's temporary file listed in it.
bool completes_xyz(const testing_support::SystemCall& call) {
  return call.renames() && call.names_holding(".m.xyz.qubrex-") && call.paths.size() == 2 &&
         fs::path(call.paths[1]).filename() == "m.xyz";
}

TwoRuns second_while_first_works(const fs::path& base, const fs::path& folder, const Runner& first,
                                 const Runner& second, mode_t mask) {
  TwoRuns runs;
  const std::string job = (folder / "job.inp").string();
  {
    testing_support::HeldRun held(program_of(base, first), {job},
                                  run_by(base, folder, first, mask, "first.txt"), completes_xyz);
    runs.held = held.held();
    if (runs.held) {
      struct stat lock {
      }, check_before{}, check_after{};
      if (::stat((folder / "qubrex.check.lock").c_str(), &lock) == 0) runs.lock_mode = lock.st_mode & 07777;
      const bool check_there = ::stat((folder / "qubrex.check").c_str(), &check_before) == 0;
      ChildProgram again(program_of(base, second), {job}, run_by(base, folder, second, mask, "second.txt"));
      runs.second = exit_status(again.finish(600));
      runs.check_kept = check_there && ::stat((folder / "qubrex.check").c_str(), &check_after) == 0 &&
                        check_after.st_ino == check_before.st_ino;
    }
    held.go_on();
    runs.first = exit_status(held.child().finish(600));
  }
  runs.first_console = Session::read_file(folder / "first.txt");
  runs.second_console = Session::read_file(folder / "second.txt");
  return runs;
}

// The second run is refused and the first, held meanwhile, does its work whole.
void expect_second_refused(const TwoRuns& runs, const fs::path& folder) {
  ASSERT_TRUE(runs.held) << runs.first_console;
  ASSERT_NE(runs.second, kIdentityNotTaken) << "the test could not take the identity of the second user";
  EXPECT_EQ(runs.second, 1) << runs.second_console;
  EXPECT_TRUE(has(runs.second_console, "another qubrex run is working in the directory: " + folder.string()))
      << runs.second_console;
  EXPECT_TRUE(runs.check_kept);
  EXPECT_EQ(runs.first, 0) << runs.first_console;
  EXPECT_FALSE(has(runs.first_console, "cannot be taken safely")) << runs.first_console;
  EXPECT_TRUE(has(Session::read_file(folder / "m.xyz"), "N   ")) << runs.first_console;
  EXPECT_TRUE(has(Session::read_file(folder / "job.out"), "  end of qubrex software ")) << runs.first_console;
  EXPECT_FALSE(fs::exists(folder / "qubrex.check.lock"));
}

// A lock file of another user in the user's folder, which the user may read but not write: the run
// locks it all the same, so that a second run started in the folder meanwhile is refused, and does
// its work.
TEST(RunFiles, ALockFileOfAnotherUserHoldsWhileTheRunWorks) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user: run as root";
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
  const fs::path lock = s.write_file("qubrex.check.lock", "");
  ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
  const Runner nobody = testing_support::user_nobody();
  ASSERT_TRUE(RunBy(nobody, s).give(s.dir));
  // The lock file stays root's.
  ASSERT_TRUE(testing_support::give_to(lock, testing_support::Identity{0, 0, {}}));
  const TwoRuns runs = second_while_first_works(s.dir.parent_path(), s.dir, nobody, nobody, 022);
  expect_second_refused(runs, s.dir);
}

// A lock file the run can neither write nor read (another user's, mode 0600) may be the lock of
// that user's run: the run is refused before it writes anything, naming the file and how to clear
// it, and the file stays as it is.
TEST(RunFiles, ALockFileTheRunCannotReadRefusesTheRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user: run as root";
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
  const Runner nobody = testing_support::user_nobody();
  ASSERT_TRUE(RunBy(nobody, s).give(s.dir));
  const fs::path lock = s.write_file("qubrex.check.lock", "");
  ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
  const fs::path base = s.dir.parent_path();
  ChildProgram run(program_of(base, nobody), {(s.dir / "job.inp").string()},
                   run_by(base, s.dir, nobody, 022, "console.txt"));
  const int status = exit_status(run.finish(600));
  const std::string console = Session::read_file(s.dir / "console.txt");
  EXPECT_EQ(status, 1) << console;
  EXPECT_TRUE(
      has(console, "  the run lock cannot be taken: " + lock.string() +
                       "\n\n   the system refused to open it: permission denied; it may be the lock of "
                       "another user's run\n   when no qubrex run is working in the directory, have "
                       "that file removed, and run again\n"))
      << console;
  EXPECT_FALSE(fs::exists(s.dir / "job.out"));
  EXPECT_FALSE(fs::exists(s.dir / "qubrex.check"));
  struct stat kept {};
  ASSERT_EQ(::stat(lock.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_uid, 0u);
  EXPECT_EQ(kept.st_mode & 07777, 0600u);
}

// A file of the user's own at the lock's name, which the user may not read (mode 0000): the run is
// refused, as for a lock file it cannot judge, in words that say whose file it is, and the file stays.
TEST(RunFiles, AnUnreadableFileOfTheUsersOwnAtTheLocksNameIsSaidToBeTheirs) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
  const fs::path lock = s.write_file("qubrex.check.lock", "");
  ASSERT_EQ(::chmod(lock.c_str(), 0), 0);
  const int status = run_as_user(s, 022);
  const std::string console = Session::read_file(s.dir / "console.txt");
  ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the user nobody";
  EXPECT_EQ(status, 1) << console;
  EXPECT_TRUE(
      has(console, "  the run lock cannot be taken: " + lock.string() +
                       "\n\n   the system refused to open it: permission denied; it is your own file, "
                       "which you may not read\n   when no qubrex run is working in the directory, move "
                       "that file away, and run again\n"))
      << console;
  EXPECT_FALSE(has(console, "another user's run")) << console;
  EXPECT_FALSE(fs::exists(s.dir / "job.out"));
  struct stat kept {};
  ASSERT_EQ(::stat(lock.c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0u);
}

// A folder two users share through their group (its group 4242, setgid, mode 2775, umask 0022):
// whoever started the first run, a second one started by the other while it works is refused.
TEST(RunFiles, ASecondRunInAGroupFolderIsRefusedWhoeverStartedIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users: run as root";
  const Runner one = testing_support::group_member(1001, 4242);
  const Runner other = testing_support::group_member(65534, 4242);
  const Runner root = testing_support::tests_user();
  struct Case {
    Runner first, second;
  };
  for (const Case& c : {Case{one, other}, Case{other, one}, Case{root, one}, Case{one, root}}) {
    SCOPED_TRACE(std::string(c.first.label) + " first, " + c.second.label + " second");
    Session s;
    const fs::path group = s.dir / "group";
    fs::create_directories(group);
    ASSERT_TRUE(testing_support::share_with_group(group, 4242, 02775));
    s.write_file("group/n2.par", kModel);
    s.write_file("group/job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
    for (const char* file : {"n2.par", "job.inp"})
      ASSERT_TRUE(testing_support::share_with_group(group / file, 4242, 0664));
    const TwoRuns runs = second_while_first_works(s.dir.parent_path(), group, c.first, c.second, 022);
    ASSERT_NE(runs.first, kIdentityNotTaken) << "the test could not take the identity of the first user";
    EXPECT_EQ(runs.lock_mode, 0644u);
    expect_second_refused(runs, group);
  }
}

// A folder two users share through their group (mode 2775, and 3775 with the sticky bit, umask
// 0022): user 1001 works in it, an interactive run waiting at its first question (it holds the lock),
// and its lock file is given a second name meanwhile (a hard link in a backup folder, as `cp -al`
// makes). The other user's run of answers piped in is refused, and the first run's report and check
// file are left as they are; the first run then does its work whole.
TEST(RunFiles, ALiveLockGivenASecondNameStillRefusesTheNextRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users: run as root";
  const Runner one = testing_support::group_member(1001, 4242);
  const Runner other = testing_support::group_member(65534, 4242);
  for (const mode_t mode : {mode_t{02775}, mode_t{03775}}) {
    SCOPED_TRACE(mode == 02775 ? "a group folder" : "a sticky group folder");
    Session s;
    const fs::path group = s.dir / "group", backup = s.dir / "backup";
    fs::create_directories(group);
    fs::create_directories(backup);
    ASSERT_TRUE(testing_support::share_with_group(group, 4242, mode));
    s.write_file("group/n2.par", kModel);
    s.write_file("group/answers.txt", "n2.par\nAXYZ\nb.xyz\nSTOP\n");
    for (const char* file : {"n2.par", "answers.txt"})
      ASSERT_TRUE(testing_support::share_with_group(group / file, 4242, 0664));
    const fs::path base = s.dir.parent_path();
    testing_support::ChildSetup typed = run_by(base, group, one, 022, "");
    typed.pipes = true;
    ChildProgram working(program_of(base, one), {}, typed);
    std::string asked;
    ASSERT_TRUE(testing_support::read_console_until(working, "MOLECULAR PARAMETERS FILE", asked)) << asked;
    fs::create_hard_link(group / "qubrex.check.lock", backup / "lock");
    struct stat report_before {
    }, check_before{};
    ASSERT_EQ(::stat((group / "qubrex.out").c_str(), &report_before), 0);
    ASSERT_EQ(::stat((group / "qubrex.check").c_str(), &check_before), 0);
    const std::string report = Session::read_file(group / "qubrex.out");
    const std::string check = Session::read_file(group / "qubrex.check");

    // Answers piped in; and, read by no run in its place, the lock file itself piped in, which a run
    // leaves as it is only when no run holds it.
    for (const char* input : {"answers.txt", "qubrex.check.lock"}) {
      SCOPED_TRACE(std::string("the second run reads ") + input);
      testing_support::ChildSetup piped = run_by(base, group, other, 022, "second.txt");
      piped.input = input;
      ChildProgram next(program_of(base, other), {}, piped);
      const int status = exit_status(next.finish(600));
      const std::string console = Session::read_file(group / "second.txt");
      ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the second user";
      EXPECT_EQ(status, 1) << console;
      EXPECT_TRUE(has(console, "another qubrex run is working in the directory")) << console;
      EXPECT_FALSE(has(console, "cannot be taken safely")) << console;
      struct stat report_after {
      }, check_after{};
      ASSERT_EQ(::stat((group / "qubrex.out").c_str(), &report_after), 0);
      ASSERT_EQ(::stat((group / "qubrex.check").c_str(), &check_after), 0);
      EXPECT_EQ(report_after.st_ino, report_before.st_ino);
      EXPECT_EQ(check_after.st_ino, check_before.st_ino);
      EXPECT_EQ(Session::read_file(group / "qubrex.out"), report);
      EXPECT_EQ(Session::read_file(group / "qubrex.check"), check);
      EXPECT_FALSE(fs::exists(group / "b.xyz"));
    }

    const std::string answers = "n2.par\nAXYZ\na.xyz\nSTOP\n";
    ASSERT_EQ(::write(working.input(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    working.close_input();
    std::string rest;
    testing_support::read_console_until(working, "(a text the program never shows)", rest);
    EXPECT_EQ(exit_status(working.finish(600)), 0) << asked << rest;
    EXPECT_TRUE(has(Session::read_file(group / "a.xyz"), "N   ")) << rest;
  }
}

// Under the umask 0277, which would make the lock file read-only for its owner: a second run while
// the first holds the lock is refused, and the lock file is one the next run can take (0644).
TEST(RunFiles, UnderAUmaskOf0277ASecondRunIsRefusedWhileTheFirstHoldsTheLock) {
  for (const Runner& who : testing_support::runners()) {
    SCOPED_TRACE(who.label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
    ASSERT_TRUE(RunBy(who, s).give(s.dir));
    const TwoRuns runs = second_while_first_works(s.dir.parent_path(), s.dir, who, who, 0277);
    ASSERT_NE(runs.first, kIdentityNotTaken) << "the test could not take the identity of the user";
    EXPECT_EQ(runs.lock_mode, 0644u);
    expect_second_refused(runs, s.dir);
  }
}

// A run killed outright under the umask 0277 leaves its lock and its output's temporary file, and a
// lock file left read-only by an earlier version under that umask does the same: the next run takes
// the lock, removes what the dead run left and says so, and the run after it takes the lock again.
TEST(RunFiles, AfterARunKilledOutrightUnder0277TheNextTwoRunsEachTakeTheLock) {
  struct Case {
    const char* label;
    bool killed;  // a run of this program killed; else a read-only lock of an earlier version planted
  };
  for (const Runner& who : testing_support::runners()) {
    for (const Case& c :
         {Case{"a run killed outright", true}, Case{"a read-only lock of an earlier version", false}}) {
      SCOPED_TRACE(std::string(who.label) + ", " + c.label);
      Session s;
      const fs::path base = s.dir.parent_path();
      s.write_file("n2.par", kModel);
      s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
      // The runs after it write files of their own: only the lock and the check file are shared.
      s.write_file("next.inp", "n2.par\nAXYZ\nnext.xyz\nSTOP\n");
      s.write_file("after.inp", "n2.par\nAXYZ\nafter.xyz\nSTOP\n");
      const fs::path lock = s.dir / "qubrex.check.lock";
      long dead = 0;
      if (!c.killed) {
        // A process number no process has (above the largest the system gives).
        dead = 4194305;
        s.write_file(".m.xyz.qubrex-4194305-0a1b2c3d4e5f.part", "half an xyz\n");
        s.write_file("qubrex.check.lock", "4194305\n.m.xyz.qubrex-4194305-0a1b2c3d4e5f.part\nend\n");
        ASSERT_EQ(::chmod(lock.c_str(), 0400), 0);
      }
      ASSERT_TRUE(RunBy(who, s).give(s.dir));
      if (c.killed) {
        testing_support::HeldRun held(program_of(base, who), {(s.dir / "job.inp").string()},
                                      run_by(base, s.dir, who, 0277, "killed.txt"), completes_xyz);
        ASSERT_TRUE(held.held()) << Session::read_file(s.dir / "killed.txt");
        dead = held.child().pid();
        held.child().stop();  // SIGKILL
      }
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(s.dir))
        if (entry.path().filename().string().ends_with(".part")) left.push_back(entry.path().string());
      ASSERT_EQ(left.size(), 1u);
      ASSERT_TRUE(fs::exists(lock));
      for (const std::string run : {"next", "after"}) {
        SCOPED_TRACE(run);
        ChildProgram next(program_of(base, who), {(s.dir / (run + ".inp")).string()},
                          run_by(base, s.dir, who, 0277, run + ".txt"));
        const int status = exit_status(next.finish(600));
        const std::string console = Session::read_file(s.dir / (run + ".txt"));
        ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the user";
        EXPECT_EQ(status, 0) << console;
        EXPECT_FALSE(has(console, "cannot be taken safely")) << console;
        const std::string told = " an earlier run here (process " + std::to_string(dead) +
                                 ") was stopped before it could clean up; removed what it left:\n    " +
                                 lock.string() + "\n    " + left.front() + "\n";
        EXPECT_EQ(has(console, told), run == "next") << console;
        EXPECT_FALSE(fs::exists(left.front()));
        EXPECT_FALSE(fs::exists(lock));
        EXPECT_TRUE(has(Session::read_file(s.dir / (run + ".xyz")), "N   ")) << console;
      }
    }
  }
}

// The job every run of a test below works: n2.par and job.inp (AXYZ to m.xyz) in the session's
// folder `folder` ("": its own).
void write_job(const Session& s, const std::string& folder = {}) {
  const std::string in = folder.empty() ? std::string() : folder + "/";
  s.write_file(in + "n2.par", kModel);
  s.write_file(in + "job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
}

// A run killed outright while a backup made of hard links gave its lock file a second name leaves a
// free lock file of two names. The next run makes it anew under its lock, removes what the killed
// run listed and says so, the backup keeping the record as it was, and a second run started while
// that one works is refused.
TEST(RunFiles, AFreeLockFileOfTwoNamesIsMadeAnewAndTheNextRunsAreLocked) {
  for (const Runner& who : testing_support::runners()) {
    SCOPED_TRACE(who.label);
    Session s;
    write_job(s);
    const std::string part = ".m.xyz.qubrex-4194305-0a1b2c3d4e5f.part";
    s.write_file(part, "half an xyz\n");
    const std::string record = "4194305\n" + part + "\nend\n";
    const fs::path lock = s.write_file("qubrex.check.lock", record);
    fs::create_directories(s.dir / "backup");
    fs::create_hard_link(lock, s.dir / "backup" / "lock");
    ASSERT_TRUE(RunBy(who, s).give(s.dir));
    const TwoRuns runs = second_while_first_works(s.dir.parent_path(), s.dir, who, who, 022);
    ASSERT_NE(runs.first, kIdentityNotTaken) << "the test could not take the identity of the user";
    expect_second_refused(runs, s.dir);
    EXPECT_TRUE(
        has(runs.first_console,
            " an earlier run here (process 4194305) was stopped before it could clean up; removed what "
            "it left:\n    " +
                lock.string() + "\n    " + (s.dir / part).string() + "\n"))
        << runs.first_console;
    EXPECT_FALSE(fs::exists(s.dir / part));
    EXPECT_EQ(Session::read_file(s.dir / "backup" / "lock"), record);
  }
}

// What a name holds, as a test compares it before and after a run: its owner, and a link's target or
// a file's text.
std::string entry_at(const fs::path& name) {
  struct stat entry {};
  if (::lstat(name.c_str(), &entry) != 0) return "nothing";
  const std::string owner = "user " + std::to_string(entry.st_uid) + ": ";
  if (S_ISLNK(entry.st_mode)) return owner + "a link to " + fs::read_symlink(name).string();
  if (S_ISFIFO(entry.st_mode)) return owner + "a named pipe";
  if (S_ISREG(entry.st_mode)) return owner + "a file holding " + Session::read_file(name);
  return owner + "something else";
}

// A colleague's link, named pipe or free lock file at the lock's name in a folder whose sticky bit
// keeps it from the next member of the group: it stays as it is, the next member's run locks its
// folder and says that a run killed outright would leave its temporary files unlisted, and a second
// run started while it works is refused.
TEST(RunFiles, AColleaguesEntryAtTheLocksNameInAStickyFolderLeavesEveryRunLocked) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users: run as root";
  const testing_support::Identity colleague{1001, 4242, {4242}};
  const Runner member = testing_support::group_member(65534, 4242);
  const std::string folder_alone =
      ";\n     it is left as it is, and the run locks its folder alone: a second run there is refused;\n";
  struct Case {
    const char* label;
    std::function<void(const fs::path& lock)> plant;
    std::string said;  // the line that tells of the lock file
  };
  const Case cases[] = {
      {"a link to no file", [](const fs::path& lock) { fs::create_symlink("nowhere", lock); },
       " cannot be taken safely: it is a symbolic link" + folder_alone},
      {"a link to the model", [](const fs::path& lock) { fs::create_symlink("n2.par", lock); },
       " cannot be taken safely: it is a symbolic link" + folder_alone},
      {"a named pipe", [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
       " cannot be taken safely: it is a named pipe, not a file" + folder_alone},
      {"a free lock file",
       [](const fs::path& lock) {
         std::ofstream(lock).flush();
         ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
       },
       " is another user's file that the folder keeps from this run:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    const fs::path folder = s.dir / "sticky";
    fs::create_directories(folder);
    ASSERT_TRUE(testing_support::share_with_group(folder, 4242, 01777));
    write_job(s, "sticky");
    const fs::path lock = folder / "qubrex.check.lock";
    c.plant(lock);
    ASSERT_TRUE(testing_support::give_to(lock, colleague));
    const std::string before = entry_at(lock);
    const TwoRuns runs = second_while_first_works(s.dir.parent_path(), folder, member, member, 022);
    ASSERT_TRUE(runs.held) << runs.first_console;
    ASSERT_NE(runs.first, kIdentityNotTaken) << "the test could not take the identity of the member";
    EXPECT_EQ(runs.second, 1) << runs.second_console;
    EXPECT_TRUE(
        has(runs.second_console, "another qubrex run is working in the directory: " + folder.string()))
        << runs.second_console;
    EXPECT_TRUE(runs.check_kept);
    EXPECT_EQ(runs.first, 0) << runs.first_console;
    EXPECT_TRUE(has(runs.first_console, " the run lock " + lock.string() + c.said)) << runs.first_console;
    EXPECT_TRUE(has(runs.first_console,
                    "     this run keeps no list of its unfinished outputs: killed outright, it would leave "
                    "their\n     temporary files (.NAME.qubrex-PID-RANDOM.part) for no later run to name or "
                    "remove\n"))
        << runs.first_console;
    EXPECT_TRUE(has(Session::read_file(folder / "m.xyz"), "N   ")) << runs.first_console;
    EXPECT_EQ(entry_at(lock), before);
  }
}

// A copy made of hard links (cp -al) of a folder where a run works shares that run's lock file: a
// run in the copy is told so, and what to do; once it has removed the copy's lock file, it runs
// while the first still works, and each does its work whole.
TEST(RunFiles, ARunInAHardLinkCopyOfAWorkingFolderIsToldItSharesTheLockFile) {
  Session s;
  const fs::path base = s.dir.parent_path();
  const fs::path original = s.dir / "original", copy = s.dir / "copy";
  fs::create_directories(original);
  write_job(s, "original");
  const Runner own = testing_support::tests_user();
  testing_support::HeldRun first(QUBREX_BINARY, {(original / "job.inp").string()},
                                 run_by(base, original, own, 022, "first.txt"), completes_xyz);
  ASSERT_TRUE(first.held()) << Session::read_file(original / "first.txt");
  fs::copy(original, copy, fs::copy_options::recursive | fs::copy_options::create_hard_links);
  const fs::path lock = copy / "qubrex.check.lock";
  ASSERT_EQ(fs::hard_link_count(lock), 2u);
  {
    ChildProgram refused(QUBREX_BINARY, {(copy / "job.inp").string()},
                         run_by(base, copy, own, 022, "second.txt"));
    EXPECT_EQ(exit_status(refused.finish(600)), 1);
    EXPECT_TRUE(has(
        Session::read_file(copy / "second.txt"),
        "the lock file of this directory is shared with a qubrex run working elsewhere: " + lock.string() +
            "\n\n   it is another name of that run's lock file (a copy of its directory made with cp "
            "-al, or a hard link)\n   remove this directory's qubrex.check.lock (that run keeps "
            "its own) and run again\n"))
        << Session::read_file(copy / "second.txt");
  }
  fs::remove(lock);
  ChildProgram again(QUBREX_BINARY, {(copy / "job.inp").string()}, run_by(base, copy, own, 022, "third.txt"));
  EXPECT_EQ(exit_status(again.finish(600)), 0) << Session::read_file(copy / "third.txt");
  first.go_on();
  EXPECT_EQ(exit_status(first.child().finish(600)), 0) << Session::read_file(original / "first.txt");
  for (const fs::path& folder : {original, copy}) {
    EXPECT_TRUE(has(Session::read_file(folder / "m.xyz"), "N   ")) << folder;
    EXPECT_TRUE(has(Session::read_file(folder / "job.out"), "  end of qubrex software ")) << folder;
  }
}

// A folder the user may not read (mode 0300) cannot itself be locked: the run locks its lock file
// alone, as earlier versions did, and says so, and a second run started while it works is refused
// all the same.
TEST(RunFiles, InAFolderTheRunMayNotReadTheLockFileAloneHoldsAndTheStartSaysSo) {
  const Runner who = ::geteuid() == 0 ? testing_support::user_nobody() : testing_support::tests_user();
  Session s;
  const fs::path folder = s.dir / "closed";
  fs::create_directories(folder);
  write_job(s, "closed");
  ASSERT_TRUE(RunBy(who, s).give(folder));
  ASSERT_EQ(::chmod(folder.c_str(), 0300), 0);
  const TwoRuns runs = second_while_first_works(s.dir.parent_path(), folder, who, who, 022);
  ASSERT_NE(runs.first, kIdentityNotTaken) << "the test could not take the identity of the user";
  expect_second_refused(runs, folder);
  EXPECT_TRUE(has(runs.first_console,
                  " the folder of this run cannot be locked (the system refused to open "
                  "it: permission denied): the run is locked by " +
                      (folder / "qubrex.check.lock").string() + " alone\n"))
      << runs.first_console;
  ::chmod(folder.c_str(), 0700);
}

// A folder another program locks: `flock . qubrex job.inp`, a user serialising jobs with flock(1),
// which holds the folder's lock while the run works (played by the test, which locks the folder as
// flock does). The run is locked by its lock file alone, as earlier versions were, says so in one
// line on the console and in the report, and does its work; a second run started while it works is
// refused, and so is a third once the other program has let the folder go. As the tests' user, as a
// user without privileges, and as two members of a folder their group shares (2775).
TEST(RunFiles, InAFolderAnotherProgramLocksTheRunIsLockedByItsLockFileAlone) {
  struct Case {
    Runner first, next;
    bool group;
  };
  std::vector<Case> cases;
  for (const Runner& who : testing_support::runners()) cases.push_back({who, who, false});
  if (::geteuid() == 0)
    cases.push_back(
        {testing_support::group_member(1001, 4242), testing_support::group_member(65534, 4242), true});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first.label) + " first, " + c.next.label + " next");
    Session s;
    const fs::path folder = s.dir / "jobs", base = s.dir.parent_path();
    fs::create_directories(folder);
    write_job(s, "jobs");
    if (c.group) {
      ASSERT_TRUE(testing_support::share_with_group(folder, 4242, 02775));
      for (const char* file : {"n2.par", "job.inp"})
        ASSERT_TRUE(testing_support::share_with_group(folder / file, 4242, 0664));
    } else {
      ASSERT_TRUE(RunBy(c.first, s).give(folder));
    }
    const int other = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const std::string job = (folder / "job.inp").string();
    testing_support::HeldRun first(program_of(base, c.first), {job},
                                   run_by(base, folder, c.first, 022, "first.txt"), completes_xyz);
    if (!first.held()) ::close(other);
    ASSERT_TRUE(first.held()) << Session::read_file(folder / "first.txt");
    for (const std::string console : {"second.txt", "third.txt"}) {
      if (console == "third.txt") ::close(other);  // the other program lets the folder go
      ChildProgram next(program_of(base, c.next), {job}, run_by(base, folder, c.next, 022, console));
      EXPECT_EQ(exit_status(next.finish(600)), 1) << Session::read_file(folder / console);
      EXPECT_TRUE(has(Session::read_file(folder / console),
                      "another qubrex run is working in the directory: " + folder.string()))
          << Session::read_file(folder / console);
    }
    first.go_on();
    const std::string console = Session::read_file(folder / "first.txt");
    EXPECT_EQ(exit_status(first.child().finish(600)), 0) << console;
    const std::string line =
        " the folder of this run is locked by another program (no qubrex run): the run is locked by " +
        (folder / "qubrex.check.lock").string() + " alone\n";
    EXPECT_TRUE(has(console, line)) << console;
    EXPECT_TRUE(has(Session::read_file(folder / "job.out"), line)) << Session::read_file(folder / "job.out");
    EXPECT_TRUE(has(Session::read_file(folder / "m.xyz"), "N   ")) << console;
  }
}

// A user serialising jobs on the lock file itself: `flock qubrex.check.lock qubrex job.inp` holds that
// file's lock and leaves the run the descriptor that holds it (played by the test as flock(1) does it,
// the file made by that lock). The run works under that lock, which is held for it, says so, leaves
// the file as it is, and writes its output; no other run is told of.
TEST(RunFiles, UnderFlockOfItsLockFileTheRunWorksUnderThatLock) {
  for (const Runner& who : testing_support::runners()) {
    SCOPED_TRACE(who.label);
    Session s;
    const fs::path folder = s.dir / "jobs", base = s.dir.parent_path();
    fs::create_directories(folder);
    write_job(s, "jobs");
    ASSERT_TRUE(RunBy(who, s).give(folder));
    const fs::path lock = folder / "qubrex.check.lock";
    testing_support::ChildSetup setup = run_by(base, folder, who, 022, "console.txt");
    // What flock(1) does before it starts its command: the file opened (made when missing) as the
    // runner, locked, and its descriptor left to the command.
    setup.prepare = [before = setup.prepare, lock] {
      before();
      const int held = ::open(lock.c_str(), O_RDONLY | O_CREAT | O_NOCTTY, 0666);
      if (held < 0 || ::flock(held, LOCK_EX) != 0) ::_exit(126);
    };
    ChildProgram run(program_of(base, who), {(folder / "job.inp").string()}, setup);
    const int status = exit_status(run.finish(600));
    const std::string console = Session::read_file(folder / "console.txt");
    EXPECT_EQ(status, 0) << console;
    EXPECT_FALSE(has(console, "another qubrex run")) << console;
    EXPECT_TRUE(has(console, " the run lock " + lock.string() +
                                 " is held for this run by the program that started it:\n"))
        << console;
    EXPECT_TRUE(has(Session::read_file(folder / "m.xyz"), "N   ")) << console;
    EXPECT_TRUE(fs::exists(lock));
  }
}

// A run locked by its lock file alone works in this very folder, and its lock file has a second name
// (a backup made of hard links): a run of an earlier version, which locks that file alone (played by
// the test), or, before root's next run, a run of the user nobody in a folder it may not read (mode
// 0733). The next run in the folder, which locks the folder itself, is refused, and is told neither
// that the holder works elsewhere nor to remove the lock file: following that would start it beside
// the first, whose check file would be lost.
TEST(RunFiles, ALockFileOfTwoNamesHeldFromThisFolderIsNeverSaidToBeElsewhere) {
  struct Case {
    const char* label;
    bool earlier_version;  // else a run of nobody in a folder it may not read
  };
  for (const Case& c :
       {Case{"a run of an earlier version", true}, Case{"a run in a folder it may not read", false}}) {
    for (const Runner& next : testing_support::runners()) {
      if (!c.earlier_version && (::geteuid() != 0 || next.other())) continue;
      SCOPED_TRACE(std::string(c.label) + ", the next run " + next.label);
      Session s;
      const fs::path folder = s.dir / "work", base = s.dir.parent_path();
      const fs::path lock = folder / "qubrex.check.lock";
      fs::create_directories(folder);
      fs::create_directories(s.dir / "backup");
      write_job(s, "work");
      ASSERT_TRUE(RunBy(next, s).give(folder));
      std::optional<testing_support::HeldRun> first;
      int earlier = -1;
      if (c.earlier_version) {
        s.write_file("work/qubrex.check.lock", "31337\n");
        earlier = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(earlier, LOCK_EX | LOCK_NB), 0);
      } else {
        ASSERT_EQ(::chmod(folder.c_str(), 0733), 0);
        const Runner nobody = testing_support::user_nobody();
        first.emplace(program_of(base, nobody), std::vector<std::string>{(folder / "job.inp").string()},
                      run_by(base, folder, nobody, 022, "first.txt"), completes_xyz);
        ASSERT_TRUE(first->held()) << Session::read_file(folder / "first.txt");
      }
      fs::create_hard_link(lock, s.dir / "backup" / "lock");
      ChildProgram refused(program_of(base, next), {(folder / "job.inp").string()},
                           run_by(base, folder, next, 022, "next.txt"));
      EXPECT_EQ(exit_status(refused.finish(600)), 1) << Session::read_file(folder / "next.txt");
      const std::string words = Session::read_file(folder / "next.txt");
      EXPECT_TRUE(
          has(words, "another qubrex run holds the lock file of this directory: " + lock.string() +
                         "\n\n   the file has another name too (a copy of a directory made with cp -al, or a "
                         "hard link): that run may be working in this directory, whose check file "
                         "qubrex.check would be lost\n   wait for that run to end, or run this one from "
                         "another directory\n"))
          << words;
      EXPECT_FALSE(has(words, "elsewhere")) << words;
      EXPECT_FALSE(has(words, "remove")) << words;
      if (earlier >= 0) ::close(earlier);
      if (first) {
        first->go_on();
        EXPECT_EQ(exit_status(first->child().finish(600)), 0) << Session::read_file(folder / "first.txt");
        ::chmod(folder.c_str(), 0755);
      }
    }
  }
}

}  // namespace
