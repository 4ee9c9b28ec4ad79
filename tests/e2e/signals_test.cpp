// The real program meeting signals and limits of the system: a closed terminal, a console without
// reader, a file at the size limit, a run killed outright and the run after it, a run working
// beside another, too few file descriptors and too little memory for its threads. Each case works
// in a folder of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_program.hpp"
#include "support/hold_at_write.hpp"
#include "support/partial_output.hpp"
#include "support/sanitized.hpp"
#include "support/session.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");
// The total density of the model as a cube of 200^3 points (about 100 MB of text).
const std::string kLargeCube = "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n200 200 200\n\n\n";

using testing_support::kSanitized;

using testing_support::ChildProgram;
using testing_support::wait_until;

// The program started in the session's folder with HOME there, as from a shell: signals at their
// default, no file descriptor but the three standard ones. The console goes to console.txt (or to
// a pipe), the input comes from /dev/null (or from a pipe); `prepare` runs in the child last. The
// run is killed when its test ends with it still running.
std::unique_ptr<ChildProgram> start(const Session& s, const std::vector<std::string>& args,
                                    bool pipes = false, const std::function<void()>& prepare = {},
                                    const std::string& console_file = "console.txt") {
  testing_support::ChildSetup setup;
  setup.dir = s.dir;
  setup.home = s.home;
  setup.pipes = pipes;
  setup.prepare = prepare;
  setup.console = console_file;
  return std::make_unique<ChildProgram>(QUBREX_BINARY, args, setup);
}

// The hidden temporary files of staged outputs in a folder.
std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().filename().string().ends_with(".part")) names.push_back(entry.path().string());
  return names;
}
using testing_support::partial_size;

using testing_support::read_console_until;

// The console pipe of a run made one page long and filled to the brim through a way of its own
// (the run's own end stays blocking), so that the run's next console line waits for a reader.
bool fill_console_pipe(const ChildProgram& run) {
  if (fcntl(run.console(), F_SETPIPE_SZ, 4096) < 0) return false;
  const int fd = open(("/proc/self/fd/" + std::to_string(run.console())).c_str(), O_WRONLY | O_NONBLOCK);
  if (fd < 0) return false;
  // One byte at a time: a page partly filled by the run takes no larger piece, yet takes the run's
  // short line.
  while (write(fd, "x", 1) == 1) {
  }
  const bool full = errno == EAGAIN;
  close(fd);
  return full;
}

// Whether the run's own thread waits in a write to its console.
bool writing_console(pid_t pid) {
  std::istringstream call(Session::read_file("/proc/" + std::to_string(pid) + "/syscall"));
  long number = -1;
  std::string first_argument;
  call >> number >> first_argument;
  return number == SYS_write && first_argument == "0x1";
}

const std::string kWater = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par");

// Starts the large cube, which stops itself once its temporary file holds some values (`seen`):
// a signal sent to it then takes effect inside the writing when it is continued (SIGCONT).
std::unique_ptr<ChildProgram> start_large_cube(const Session& s, bool& seen) {
  s.write_file("job.inp", kLargeCube);
  testing_support::ChildSetup setup;
  setup.dir = s.dir;
  setup.home = s.home;
  testing_support::hold_at_write(setup, "gridmap.cube", 4097);
  auto run = std::make_unique<ChildProgram>(QUBREX_BINARY,
                                            std::vector<std::string>{(s.dir / "job.inp").string()}, setup);
  seen = run->wait_stopped() && partial_size(s.dir) > 4096;
  return run;
}
const char* const kNoMap = "the run ended before it wrote its map: ";

// A closed terminal (or a lost ssh connection) ends the run as an interrupt does: in words, the
// unfinished cube removed, an older cube of the name whole.
TEST(Signals, AClosedTerminalEndsTheRunInWords) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("gridmap.cube", "an older cube\n");
  bool seen = false;
  const auto run = start_large_cube(s, seen);
  ASSERT_TRUE(seen) << kNoMap << Session::read_file(s.dir / "console.txt");
  kill(run->pid(), SIGHUP);
  kill(run->pid(), SIGCONT);
  const int status = run->finish();
  ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  EXPECT_EQ(Session::read_file(s.dir / "gridmap.cube"), "an older cube\n");
  EXPECT_TRUE(temporaries(s.dir).empty());
  EXPECT_FALSE(fs::exists(s.dir / "qubrex.check.lock"));
  for (const char* file : {"job.out", "qubrex.check", "console.txt"}) {
    EXPECT_NE(
        Session::read_file(s.dir / file)
            .find(
                " ### RUN INTERRUPTED BY SIGHUP ###\n the terminal of the run was closed, or its connection "
                "lost\n unfinished output removed, not written: " +
                (s.dir / "gridmap.cube").string() + "\n"),
        std::string::npos)
        << file;
  }
}

// The console piped into a program that stops reading (head): the run ends, its words in the
// report and the check file, the critical-point file it was writing removed. The answers are held
// back at a question asked while that file is open, and the pipe closed there.
TEST(Signals, AConsoleWithoutReaderEndsTheRunInTheReports) {
  Session s;
  s.write_file("n2.par", kModel);
  const auto run = start(s, {"%" + (s.dir / "n2.par").string()}, true);
  ASSERT_TRUE(run->started());
  const std::string answers = "CRIT\nSTAT\nTOT\n\n\nA\n\n\n\n";
  ASSERT_EQ(write(run->input(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  std::string console;
  ASSERT_TRUE(read_console_until(*run, "output Gcp_Vcp file ?", console)) << console;
  ASSERT_EQ(temporaries(s.dir).size(), 1u);
  run->close_console();
  ASSERT_EQ(write(run->input(), "\n", 1), 1);
  const int status = run->finish();
  run->close_input();
  ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_FALSE(fs::exists(s.dir / "cp.dat"));
  EXPECT_TRUE(temporaries(s.dir).empty());
  EXPECT_FALSE(fs::exists(s.dir / "qubrex.check.lock"));
  for (const char* file : {"qubrex.out", "qubrex.check"}) {
    EXPECT_NE(
        Session::read_file(s.dir / file)
            .find(
                " ### RUN INTERRUPTED BY SIGPIPE ###\n the console output was closed: the program reading it "
                "stopped before the run ended\n unfinished output removed, not written: " +
                (s.dir / "cp.dat").string() + "\n"),
        std::string::npos)
        << file << "\n"
        << Session::read_file(s.dir / file);
  }
}

// SIGTERM after the program reading the console stopped, during a basin integration on one thread
// and on four: the ending's own console lines meet no reader and must not stop it.
TEST(Signals, AnInterruptAfterTheConsoleReaderLeftEndsTheRun) {
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    Session s;
    s.write_file("water.par", kWater);
    s.write_file("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nZC\nALL\nEND\n3.0\n0.15\n\nN\nSTOP\n");
    const auto run =
        start(s, {(s.dir / "job.inp").string()}, true, [threads] { setenv("OMP_NUM_THREADS", threads, 1); });
    ASSERT_TRUE(run->started());
    run->close_input();
    std::string console;
    const bool integrating = read_console_until(*run, "Integrating now at order 5", console);
    run->close_console();
    kill(run->pid(), SIGTERM);
    const int status = run->finish(30);
    ASSERT_TRUE(integrating) << console;
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << "the run did not end by itself: " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(fs::exists(s.dir / "qubrex.check.lock"));
    EXPECT_TRUE(temporaries(s.dir).empty());
    for (const char* file : {"job.out", "qubrex.check"})
      EXPECT_NE(Session::read_file(s.dir / file)
                    .find(" ### RUN INTERRUPTED BY SIGTERM ###\n ERROR : STOPPING QUBREX \n"),
                std::string::npos)
          << file << "\n"
          << Session::read_file(s.dir / file);
  }
}

// SIGTERM while the run waits for a reader of its full console pipe (one page) with four threads
// and an output unfinished, then SIGINT while the first is handled (the run held as its ending
// removes the unfinished output): the second signal, met by a worker, must not keep the run from
// ending in words, the output removed.
TEST(Signals, ASecondInterruptWhileTheConsoleIsFullEndsTheRun) {
  Session s;
  s.write_file("water.par", kWater);
  testing_support::ChildSetup setup;
  setup.dir = s.dir;
  setup.home = s.home;
  setup.pipes = true;
  setup.prepare = [] { setenv("OMP_NUM_THREADS", "4", 1); };
  testing_support::hold_at_removal(setup, "cp.dat");
  const auto run = std::make_unique<ChildProgram>(
      QUBREX_BINARY, std::vector<std::string>{"%" + (s.dir / "water.par").string()}, setup);
  ASSERT_TRUE(run->started());
  // A small cube starts the worker threads; the critical-point search then holds its file open at
  // the question of its second file.
  const std::string answers = "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n20 20 20\n\n\nCRIT\nSTAT\nTOT\n\n\nA\n\n\n\n";
  ASSERT_EQ(write(run->input(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  std::string console;
  ASSERT_TRUE(read_console_until(*run, "output Gcp_Vcp file ?", console)) << console;
  ASSERT_EQ(temporaries(s.dir).size(), 1u);
  ASSERT_TRUE(fill_console_pipe(*run));
  ASSERT_EQ(write(run->input(), "\n", 1), 1);
  const bool blocked = wait_until([&] { return writing_console(run->pid()); }, 60);
  kill(run->pid(), SIGTERM);
  const bool ending = blocked && run->wait_stopped(60);
  if (ending) {
    kill(run->pid(), SIGINT);
    kill(run->pid(), SIGCONT);
  }
  const int status = run->finish(30);
  run->close_console();
  run->close_input();
  ASSERT_TRUE(blocked) << "the run never waited on its console";
  ASSERT_TRUE(ending) << "the run never removed its unfinished output: " << status;
  ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << "the run did not end by itself: " << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_FALSE(fs::exists(s.dir / "cp.dat"));
  EXPECT_FALSE(fs::exists(s.dir / "Gcp_Vcp.dat"));
  EXPECT_TRUE(temporaries(s.dir).empty());
  EXPECT_FALSE(fs::exists(s.dir / "qubrex.check.lock"));
  // The answer staged the second file before the console line that waits.
  for (const char* file : {"qubrex.out", "qubrex.check"})
    EXPECT_NE(Session::read_file(s.dir / file)
                  .find(" ### RUN INTERRUPTED BY SIGTERM ###\n unfinished output removed, not written: " +
                        (s.dir / "cp.dat").string() + "\n unfinished output removed, not written: " +
                        (s.dir / "Gcp_Vcp.dat").string() + "\n ERROR : STOPPING QUBREX \n"),
              std::string::npos)
        << file << "\n"
        << Session::read_file(s.dir / file);
}

// Under "ulimit -f" the cube reaches the limit: the run ends as a fatal error naming it, its
// temporary file removed, the older cube of the name whole.
TEST(Signals, AFileAtTheSizeLimitEndsTheRunNamingIt) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("gridmap.cube", "an older cube\n");
  s.write_file("job.inp", "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n60 60 60\n\n\n");
  const int status = start(s, {(s.dir / "job.inp").string()}, false, [] {
                       const rlimit limit{1 << 20, RLIM_INFINITY};
                       if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
                     })->finish();
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(Session::read_file(s.dir / "gridmap.cube"), "an older cube\n");
  EXPECT_TRUE(temporaries(s.dir).empty());
  EXPECT_FALSE(fs::exists(s.dir / "qubrex.check.lock"));
  const std::string cube = (s.dir / "gridmap.cube").string();
  for (const char* file : {"job.out", "qubrex.check", "console.txt"}) {
    EXPECT_NE(
        Session::read_file(s.dir / file)
            .find(" ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n a file reached the largest size the "
                  "system allows this run (ulimit -f):\n " +
                  cube + "\n unfinished output removed, not written: " + cube +
                  "\n ERROR : STOPPING QUBREX \n"),
        std::string::npos)
        << file << "\n"
        << Session::read_file(s.dir / file);
  }
}

// A run killed outright leaves its lock and the temporary file of its cube; the next run in the
// folder removes them and names them, and leaves a file that only looks like one.
TEST(Signals, TheRunAfterARunKilledOutrightRemovesWhatItLeftAndSaysSo) {
  Session s;
  s.write_file("n2.par", kModel);
  bool seen = false;
  const auto killed = start_large_cube(s, seen);
  ASSERT_TRUE(seen) << kNoMap << Session::read_file(s.dir / "console.txt");
  const pid_t pid = killed->pid();
  kill(pid, SIGKILL);
  killed->finish();
  const std::vector<std::string> left = temporaries(s.dir);
  ASSERT_EQ(left.size(), 1u);
  const std::string lock = (s.dir / "qubrex.check.lock").string();
  ASSERT_TRUE(fs::exists(lock));
  const fs::path look_alike = s.write_file(".mine.qubrex-" + std::to_string(pid) + ".part", "my own file\n");

  s.write_file("again.inp", "n2.par\n");
  const int status = start(s, {(s.dir / "again.inp").string()})->finish();
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(left.front()));
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_EQ(Session::read_file(look_alike), "my own file\n");
  const std::string told = " an earlier run here (process " + std::to_string(pid) +
                           ") was stopped before it could clean up; removed what it left:\n    " + lock +
                           "\n    " + left.front() + "\n";
  for (const char* file : {"again.out", "console.txt"})
    EXPECT_NE(Session::read_file(s.dir / file).find(told), std::string::npos)
        << file << "\n"
        << Session::read_file(s.dir / file);
}

// A second run in the folder of a run still working (here stopped, so that its cube stays
// unfinished) is refused and removes nothing of it.
TEST(Signals, TheTemporaryFileOfARunStillWorkingIsKept) {
  Session s;
  s.write_file("n2.par", kModel);
  bool seen = false;
  const auto run = start_large_cube(s, seen);
  ASSERT_TRUE(seen) << kNoMap << Session::read_file(s.dir / "console.txt");
  const std::vector<std::string> left = temporaries(s.dir);
  ASSERT_EQ(left.size(), 1u);
  const std::uintmax_t size = fs::file_size(left.front());

  s.write_file("again.inp", "n2.par\n");
  const auto second = start(s, {(s.dir / "again.inp").string()}, false, {}, "second.txt");
  // The refusal pauses before the run ends: it is read once written, and the run stopped.
  const bool refused = wait_until([&] {
    return Session::read_file(s.dir / "second.txt").find("another qubrex run is working in the directory") !=
           std::string::npos;
  });
  second->stop();
  EXPECT_TRUE(refused) << Session::read_file(s.dir / "second.txt");
  EXPECT_EQ(temporaries(s.dir), left);
  EXPECT_EQ(fs::file_size(left.front()), size);
  EXPECT_TRUE(fs::exists(s.dir / "qubrex.check.lock"));
  run->stop();
}

// Too few file descriptors (ulimit -n): the file that exists is said to be refused by the system,
// with its reason, not to be missing.
TEST(Signals, AFileTheSystemRefusesToOpenIsSaidSo) {
  struct Case {
    rlim_t descriptors;
    const char* file;  // the file that cannot be opened
    const char* headline;
    bool report;  // whether the report is open to tell it too
  };
  // Beside the standard three, the lock (the working folder and the lock file), the report and the
  // check file are open in turn.
  const Case cases[] = {
      {5, "job.out", "qubrex program cannot open the report: ", false},
      {6, "qubrex.check", "qubrex program cannot open the check file:", true},
      {7, "job.inp", "cannot open qubrex input file: the system refused to open it: too many open files\n",
       true},
      {8, "n2.par", "cannot open molecular parameters file:  ", true},
  };
  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<std::unique_ptr<ChildProgram>> runs;
  for (const Case& c : cases) {
    sessions.push_back(std::make_unique<Session>());
    const Session& s = *sessions.back();
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", "n2.par\nSTAT\n");
    const rlim_t n = c.descriptors;
    runs.push_back(start(s, {(s.dir / "job.inp").string()}, false, [n] {
      const rlimit limit{n, n};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }));
  }
  const std::string reason = " the system refused to open it: too many open files\n";
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const Case& c = cases[k];
    const Session& s = *sessions[k];
    SCOPED_TRACE(c.descriptors);
    // A fatal error pauses before the run ends: the words are read once written, and the run stopped.
    const bool ended = wait_until([&] {
      return Session::read_file(s.dir / "console.txt").find(reason) != std::string::npos &&
             (!c.report ||
              Session::read_file(s.dir / "job.out").find(" ERROR : STOPPING QUBREX ") != std::string::npos);
    });
    runs[k]->stop();
    EXPECT_TRUE(ended) << Session::read_file(s.dir / "console.txt");
    for (const char* file : {"console.txt", "job.out"}) {
      if (!c.report && std::string(file) == "job.out") continue;
      const std::string text = Session::read_file(s.dir / file);
      EXPECT_NE(text.find(c.headline), std::string::npos) << file << "\n" << text;
      EXPECT_NE(text.find(reason), std::string::npos) << file << "\n" << text;
      EXPECT_NE(text.find((s.dir / c.file).string()), std::string::npos) << file << "\n" << text;
      for (const char* wrong : {"check if it exists", "check  qubrex input  file",
                                "directory is not accessible", "check the working directory"})
        EXPECT_EQ(text.find(wrong), std::string::npos) << file << "\n" << text;
    }
  }
}

// An initialization file the system refuses to open (here, no file descriptor left for it) is not
// a missing one: the run ends in words naming it, the system's reason and advice that fits it, and
// its settings stay.
TEST(Signals, AnInitializationFileTheSystemRefusesIsKept) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nSYST echo never > never.txt\n");
  const fs::path ini = s.home / ".config/kelpo/kelpo.ini";
  fs::create_directories(ini.parent_path());
  const std::string settings = "FILE TABL /lib/kelpo.tab\nFILE WAVE /lib/WAVEF\n";
  s.write_file(ini.string(), settings);
  // Beside the standard three, the lock (the working folder and the lock file), the report and the
  // check file are open when it is read.
  const int status = start(s, {(s.dir / "job.inp").string()}, false, [] {
                       const rlimit limit{7, 7};
                       if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
                     })->finish();
  const std::string console = Session::read_file(s.dir / "console.txt");
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << console;
  EXPECT_EQ(WEXITSTATUS(status), 1) << console;
  EXPECT_EQ(Session::read_file(ini), settings);
  EXPECT_FALSE(fs::exists(s.dir / "never.txt"));
  for (const std::string& text : {console, Session::read_file(s.dir / "job.out")}) {
    EXPECT_NE(text.find("the initialization file cannot be read: " + ini.string() + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" the system refused to open it: too many open files\n"), std::string::npos) << text;
    // The file is readable: the advice is the limit's.
    EXPECT_NE(
        text.find(" it is kept as it is: close some of the files open (or raise their limit, ulimit -n) "
                  "and run again\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("make it readable"), std::string::npos) << text;
  }
}

// Under a limit on memory (ulimit -v) many threads with large stacks cannot all start: the run
// starts those it can, says so, and computes its map.
TEST(Signals, ARunStartsTheThreadsTheMemoryLimitAllows) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory makes a limit on memory meaningless";
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n20 20 20\n\n\n");
  const int status = start(s, {(s.dir / "job.inp").string()}, false, [] {
                       setenv("OMP_NUM_THREADS", "64", 1);
                       setenv("OMP_STACKSIZE", "64M", 1);
                       const rlimit limit{400u << 20, RLIM_INFINITY};
                       if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
                     })->finish();
  const std::string console = Session::read_file(s.dir / "console.txt");
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << console;
  EXPECT_EQ(WEXITSTATUS(status), 0) << console;
  EXPECT_EQ(console.find("libgomp"), std::string::npos) << console;
  EXPECT_NE(console.find(" threads of the 64 asked (a limit on memory or on processes):\n"
                         " the calculations run on fewer threads, with the same results\n"),
            std::string::npos)
      << console;
  EXPECT_GT(fs::file_size(s.dir / "gridmap.cube"), 20u * 20u * 20u * 13u);
}

}  // namespace
