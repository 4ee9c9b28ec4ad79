// The inputs a run reads are opened once, without waiting, and read on the descriptor of that open:
// a named pipe put at an input's name after the run looked at it, right as it opens it, never holds
// the run and its folder's lock, and the commands file is read on its one descriptor, also where the
// limit of open files refuses a second, never opened again by its name. The real program held at
// that open (support/held_run.hpp); as root and as the user nobody (umask 0277).
#include <fcntl.h>  // for the flags of the open the run is held at
#include <gtest/gtest.h>
#include <sys/resource.h>  // for the limit of open files
#include <sys/stat.h>      // for mkfifo
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/binary_run.hpp"  // for in_session
#include "support/child_program.hpp"
#include "support/held_run.hpp"
#include "support/runner.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildSetup;
using testing_support::exit_status;
using testing_support::has;
using testing_support::HeldRun;
using testing_support::Runner;
using testing_support::Session;
using testing_support::SystemCall;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

// A run in `folder` of the session by the runner: another user's with the umask 0277, both with
// the preparation `limit` (the limit of open files), none when empty.
ChildSetup setup_for(const Session& s, const testing_support::RunBy& by, const fs::path& folder,
                     std::function<void()> limit = {}) {
  ChildSetup setup = testing_support::in_session(s);
  setup.dir = folder;
  setup.threads = "1";
  setup.prepare = [other = by.who().other(), limit = std::move(limit)] {
    if (other) ::umask(0277);
    if (limit) limit();
  };
  return by.setup(setup, {s.dir.parent_path()});
}

// The run held right before it opens the file `name` (its last part) once its report is made: the
// run has looked at the name, and what the name holds from here on came after that look.
std::function<bool(const SystemCall&)> at_its_open(const std::string& name) {
  auto report_made = std::make_shared<bool>(false);
  return [report_made, name](const SystemCall& call) {
    if (call.number != SYS_openat) return false;
    if (call.names_ending("job.out")) *report_made = true;
    const bool named = std::any_of(call.paths.begin(), call.paths.end(), [&name](const std::string& path) {
      return path == name || path.ends_with("/" + name);
    });
    return *report_made && (call.arguments[2] & (O_ACCMODE | O_CREAT)) == O_RDONLY && named;
  };
}

// A run held at its open, something put at the input's name, and let go on: its session and run,
// finished once all are let go (a run that ends on an error pauses before it ends).
struct Started {
  std::string label;
  std::unique_ptr<Session> session;
  std::unique_ptr<HeldRun> run;
};

// The folder "run" of a started run's session, made with the model in it.
fs::path run_folder(const Started& started) {
  const Session& s = *started.session;
  const fs::path run = s.dir / "run";
  fs::create_directories(run);
  s.write_file("run/n2.par", kModel);
  return run;
}

// An INCL file and the atomic tables file that kelpo.ini names, swapped for a named pipe that no
// program writes into right as the run opens them: the run never waits on the pipe. It refuses the
// INCL file with the pipe's reason, and takes the shipped tables in place of the declared ones, as
// it does for a pipe found there at the start.
TEST(InputsReadOnce, APipePutAtAnInputAfterItsLookNeverHoldsTheRun) {
  struct Case {
    std::string file;  // the input, in the run's folder
    std::string job;
    std::vector<std::string> told;  // what the console says
    int status;
  };
  const std::string refused = "it is a named pipe that no program writes into";
  const std::vector<Case> cases = {
      {"sub.inp", "n2.par\nINCL sub.inp\nSTOP\n", {"include file not found: ", refused}, 1},
      {"own.tab",
       "water.par\nSTAT\nTOT\nPT\n\n\n5.3785 5.2929 5.0\n\npoint.txt\nSTOP\n",
       {"FILE  TABL  of kelpo.ini names a file that cannot be read", refused},
       0},
  };
  std::vector<std::pair<Started, const Case*>> runs;
  for (const Runner& r : testing_support::runners()) {
    for (const Case& c : cases) {
      Started started{r.label + ", " + c.file, std::make_unique<Session>(), nullptr};
      SCOPED_TRACE(started.label);
      const Session& s = *started.session;
      const testing_support::RunBy by(r, s);
      const fs::path run = run_folder(started);
      s.write_file("run/water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
      s.write_file("run/job.inp", c.job);
      s.write_file("run/sub.inp", "AXYZ\nsub.xyz\nINCL END\n");
      s.write_file("run/own.tab", Session::read_file(by.library() / "kelpo.tab"));
      by.write_ini(s.home, {{"TABL", (run / "own.tab").string()}});
      started.run = std::make_unique<HeldRun>(by.program(), std::vector<std::string>{"job.inp"},
                                              setup_for(s, by, run), at_its_open(c.file));
      ASSERT_TRUE(started.run->held()) << Session::read_file(run / "console.txt");
      fs::rename(run / c.file, s.dir / "kept");
      ASSERT_EQ(::mkfifo((run / c.file).c_str(), 0644), 0);
      started.run->go_on();
      runs.emplace_back(std::move(started), &c);
    }
  }
  for (auto& [started, c] : runs) {
    SCOPED_TRACE(started.label);
    const fs::path run = started.session->dir / "run";
    const int status = started.run->child().finish(60);
    const std::string console = Session::read_file(run / "console.txt");
    ASSERT_NE(exit_status(status), testing_support::kIdentityNotTaken);
    EXPECT_EQ(exit_status(status), c->status) << "the run waited on the pipe, or failed\n" << console;
    for (const std::string& words : c->told) EXPECT_TRUE(has(console, words)) << words << "\n" << console;
    EXPECT_FALSE(fs::exists(run / "sub.xyz")) << console;
  }
}

// At the limit of open files the commands file takes the last descriptor: the run reads it on that
// one (none other is needed) and ends on the parameters file its first line names, for which no
// descriptor is left. What is put at the name after the open (a named pipe, another commands file)
// is neither waited on nor read.
TEST(InputsReadOnce, TheCommandsFileIsReadOnItsOneDescriptorAtTheLimitOfOpenFiles) {
  std::vector<Started> runs;
  for (const Runner& r : testing_support::runners()) {
    for (const bool pipe : {true, false}) {
      Started started{r.label + (pipe ? ", a named pipe put at its name" : ", another file put at its name"),
                      std::make_unique<Session>(), nullptr};
      SCOPED_TRACE(started.label);
      const Session& s = *started.session;
      const testing_support::RunBy by(r, s);
      const fs::path run = run_folder(started);
      s.write_file("run/job.inp", "n2.par\nSTAT\n");
      // Beside the standard three, the lock (the working folder and the lock file), the report and
      // the check file are open when the commands file is opened.
      const auto limit = [] {
        const rlimit eight{8, 8};
        if (::setrlimit(RLIMIT_NOFILE, &eight) != 0) ::_exit(126);
      };
      // Held right after the open the commands are read from.
      auto report_made = std::make_shared<bool>(false);
      const auto opened = testing_support::right_after([report_made](const SystemCall& call) {
        if (call.number != SYS_openat) return false;
        if (call.names_ending("job.out")) *report_made = true;
        return *report_made && call.names_ending("job.inp");
      });
      started.run = std::make_unique<HeldRun>(by.program(), std::vector<std::string>{"job.inp"},
                                              setup_for(s, by, run, limit), opened);
      ASSERT_TRUE(started.run->held()) << Session::read_file(run / "console.txt");
      fs::rename(run / "job.inp", s.dir / "kept.inp");
      if (pipe)
        ASSERT_EQ(::mkfifo((run / "job.inp").c_str(), 0644), 0);
      else
        s.write_file("run/job.inp", "other.par\nSTAT\n");
      started.run->go_on();
      runs.push_back(std::move(started));
    }
  }
  for (Started& started : runs) {
    SCOPED_TRACE(started.label);
    const int status = started.run->child().finish(60);
    const std::string console = Session::read_file(started.session->dir / "run/console.txt");
    ASSERT_NE(exit_status(status), testing_support::kIdentityNotTaken);
    EXPECT_EQ(exit_status(status), 1) << "the run waited on the pipe, or did not end on the limit\n"
                                      << console;
    EXPECT_TRUE(has(console, "cannot open molecular parameters file:  n2.par\n")) << console;
    EXPECT_TRUE(has(console, " the system refused to open it: too many open files\n")) << console;
    EXPECT_FALSE(has(console, "other.par")) << console;
  }
}

}  // namespace
