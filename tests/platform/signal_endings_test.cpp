// The real platform's endings on a signal: a closed terminal, a console without reader, a file at
// the size limit, a signal the run was started with ignored, and a fault of a worker thread.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

enum class Action { hang_up, hang_up_ignored, console_closed, file_too_large, worker_fault };

struct Ending {
  int status = 0;
  std::string report, console;
  bool temporary_left = false;
  bool output_complete = false;  // the unfinished output renamed to its name
};

// A child process with a report, an unfinished output and the handlers installed meets the action.
Ending meet(Action action) {
  const fs::path dir = fs::temp_directory_path() / ("qubrex_signal_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path report = dir / "job.out", temporary = dir / ".map.cube.part", console = dir / "console.txt";
  std::ofstream(report) << "the report so far\n";
  std::ofstream(temporary) << "half a map\n";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(console.c_str(), "w", stdout)) _exit(127);
    // As a run started from a shell: the signals at their default, or SIGHUP ignored (nohup).
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGHUP, action == Action::hang_up_ignored ? SIG_IGN : SIG_DFL);
    platform::install(nullptr);
    platform::set_interrupt_reports(report.string(), "");
    const int slot = platform::add_unfinished_output(temporary.string(), (dir / "map.cube").string());
    platform::current().install_interrupt_handlers();
    switch (action) {
      case Action::hang_up:
      case Action::hang_up_ignored:
        ::raise(SIGHUP);
        break;
      case Action::console_closed: {
        int ends[2];
        if (::pipe(ends) != 0) _exit(126);
        ::close(ends[0]);
        (void)!::write(ends[1], "x", 1);
        break;
      }
      case Action::file_too_large: {
        const rlimit limit{4096, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        std::FILE* out = std::fopen(temporary.c_str(), "wb");
        const std::vector<char> block(8192, 'x');
        std::fwrite(block.data(), 1, block.size(), out);
        std::fflush(out);
        break;
      }
      case Action::worker_fault: {
        // The fault comes while the run's thread completes its output: the output is complete
        // before the run ends, and the ending does not name it.
        std::thread worker([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          throw std::bad_alloc();
        });
        {
          platform::InterruptsHeld held;
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          fs::rename(temporary, dir / "map.cube");
          platform::remove_unfinished_output(slot);
        }
        std::this_thread::sleep_for(std::chrono::seconds(20));
        worker.join();
        break;
      }
    }
    _exit(0);
  }
  Ending e;
  waitpid(pid, &e.status, 0);
  e.report = read(report);
  e.console = read(console);
  e.temporary_left = fs::exists(temporary);
  e.output_complete = fs::exists(dir / "map.cube");
  fs::remove_all(dir);
  return e;
}

TEST(SignalEndings, AClosedTerminalEndsTheRunAsAnInterrupt) {
  const Ending e = meet(Action::hang_up);
  ASSERT_TRUE(WIFSIGNALED(e.status));
  EXPECT_EQ(WTERMSIG(e.status), SIGHUP);
  EXPECT_FALSE(e.temporary_left);
  EXPECT_NE(e.report.find("the report so far\n\n ### RUN INTERRUPTED BY SIGHUP ###\n"
                          " the terminal of the run was closed, or its connection lost\n"
                          " unfinished output removed, not written: "),
            std::string::npos)
      << e.report;
}

// A run started under nohup goes on when its terminal closes.
TEST(SignalEndings, AHangUpIgnoredAtTheStartStaysIgnored) {
  const Ending e = meet(Action::hang_up_ignored);
  ASSERT_TRUE(WIFEXITED(e.status));
  EXPECT_EQ(WEXITSTATUS(e.status), 0);
  EXPECT_TRUE(e.temporary_left);
  EXPECT_EQ(e.report, "the report so far\n");
}

TEST(SignalEndings, AConsoleWithoutReaderEndsTheRunInTheReport) {
  const Ending e = meet(Action::console_closed);
  ASSERT_TRUE(WIFSIGNALED(e.status));
  EXPECT_EQ(WTERMSIG(e.status), SIGPIPE);
  EXPECT_FALSE(e.temporary_left);
  EXPECT_NE(
      e.report.find(" ### RUN INTERRUPTED BY SIGPIPE ###\n"
                    " the console output was closed: the program reading it stopped before the run ended\n"
                    " unfinished output removed, not written: "),
      std::string::npos)
      << e.report;
}

// The file that reached the limit is named by the name it was to get; its temporary file goes.
TEST(SignalEndings, AFileAtTheSizeLimitEndsTheRunAsAFatalErrorNamingIt) {
  const Ending e = meet(Action::file_too_large);
  ASSERT_TRUE(WIFEXITED(e.status));
  EXPECT_EQ(WEXITSTATUS(e.status), 1);
  EXPECT_FALSE(e.temporary_left);
  for (const std::string& text : {e.report, e.console}) {
    EXPECT_NE(
        text.find(" ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n"
                  " a file reached the largest size the system allows this run (ulimit -f):\n"
                  " " +
                  (fs::temp_directory_path() / ("qubrex_signal_" + std::to_string(::getpid())) / "map.cube")
                      .string() +
                  "\n unfinished output removed, not written: "),
        std::string::npos)
        << text;
  }
}

// An exception that leaves a worker thread ends the run on the run's own thread, as a signal does:
// after the output it was completing, in words, with exit status 1.
TEST(SignalEndings, AFaultOfAWorkerThreadEndsTheRunOnTheRunsThread) {
  const Ending e = meet(Action::worker_fault);
  ASSERT_TRUE(WIFEXITED(e.status)) << e.status;
  EXPECT_EQ(WEXITSTATUS(e.status), 1);
  EXPECT_TRUE(e.output_complete);
  for (const std::string& text : {e.report, e.console})
    EXPECT_NE(text.find(" ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n"
                        " not enough memory for the calculation asked\n ERROR : STOPPING QUBREX \n"),
              std::string::npos)
        << text;
}

}  // namespace
