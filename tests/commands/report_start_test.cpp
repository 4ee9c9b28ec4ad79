// The start-up's open of the report's name when a named pipe that no program reads was put there
// after the start-up looked at the name: the open does not wait for a reader, and the report is
// made new as a plain file in the pipe's place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "commands/qubrex_main.hpp"
#include "shell/filemodule.hpp"
#include "support/session.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const char kHeader[] = "qubrex -------- date:\n";

TEST(ReportStart, ANamedPipeWithoutReaderAtTheReportsNameDoesNotHoldTheStart) {
  const fs::path dir = fs::temp_directory_path() / ("qubrex_report_pipe_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path name = dir / "job.out", pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
  fs::create_hard_link(name, pipe);  // the pipe itself, once the name holds the report
  // In a child process: the start-up's open, then the report made new and written.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!shell::report_name_opens(name.string())) ::_exit(2);
    filemodule::FileStream out;
    if (!filemodule::open_new_file(out, name.string())) ::_exit(3);
    out << kHeader;
    out.close();
    ::_exit(out.fail() ? 4 : 0);
  }
  int status = 0;
  bool ended = false;
  for (int look = 0; look < 200 && !ended; ++look) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the open waited 10 s for a reader of the pipe";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "2: the open refused the name, 3: the report was not made, 4: not written";
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
  EXPECT_EQ(Session::read_file(name), kHeader);
  // The pipe is left as it was, and nothing was written into it.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  ::close(reader);
  fs::remove_all(dir);
}

}  // namespace
