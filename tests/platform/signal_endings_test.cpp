// The real platform's endings on a signal: a closed terminal, a console without reader, a file at
// the size limit, and a signal the run was started with ignored.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

enum class Action { hang_up, hang_up_ignored, console_closed, file_too_large };

struct Ending {
  int status = 0;
  std::string report, console;
  bool temporary_left = false;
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
    platform::add_unfinished_output(temporary.string(), (dir / "map.cube").string());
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
    }
    _exit(0);
  }
  Ending e;
  waitpid(pid, &e.status, 0);
  e.report = read(report);
  e.console = read(console);
  e.temporary_left = fs::exists(temporary);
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

}  // namespace
