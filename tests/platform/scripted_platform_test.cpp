// The scripted platform and the platform switch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/scripted_platform.hpp"

TEST(ScriptedPlatform, ScriptsConsoleAndRecordsCommandsWithoutRunningThem) {
  platform::ScriptedPlatform p;
  p.input = {"first", ""};
  {
    platform::ScopedPlatform guard(p);
    auto& cur = platform::current();
    std::string line;
    EXPECT_EQ(cur.read_line(line), platform::LineRead::line);
    EXPECT_EQ(line, "first");
    EXPECT_EQ(cur.read_line(line), platform::LineRead::line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(cur.read_line(line), platform::LineRead::end);
    cur.write_line(" hello");
    cur.sleep_seconds(10);
    EXPECT_EQ(cur.run_shell("rm -rf /", platform::CtrlC::ends_run), 0);
    EXPECT_EQ(cur.run_program({"gv", "my plot.ps"}), 0);
  }
  EXPECT_EQ(p.output, " hello\n");
  EXPECT_EQ(p.slept_seconds, 10);
  ASSERT_EQ(p.shell_commands.size(), 1u);
  ASSERT_EQ(p.programs.size(), 1u);
  EXPECT_EQ(p.programs[0][1], "my plot.ps");
  EXPECT_NE(&platform::current(), &p);
}

TEST(RealPlatform, RunsProgramsWithAnArgumentVector) {
  auto& real = platform::current();
  // An argument with shell characters reaches the program unchanged.
  EXPECT_EQ(real.run_program({"test", "a;b", "=", "a;b"}), 0);
  EXPECT_EQ(real.run_program({"test", "x", "=", "y"}), 1);
  EXPECT_EQ(real.run_program({"/nonexistent/program"}), 127);
  EXPECT_EQ(real.run_shell("exit 3", platform::CtrlC::ends_run), 3);
  // A command runs in a process group of its own (the fifth field of its stat line), which an
  // interrupt of the run signals whole.
  EXPECT_EQ(real.run_shell("read -r pid name state parent group rest < /proc/$$/stat; test \"$group\" = $$",
                           platform::CtrlC::ends_run),
            0);
  EXPECT_EQ(real.run_shell("kill -TERM $$", platform::CtrlC::ends_run), -1);
  EXPECT_EQ(real.os_name(), "LINUX");
}

// A line longer than the system takes as one argument of a program (128 KiB on Linux) runs whole,
// with its exit status; the command inherits no file more than that of a short line.
TEST(RealPlatform, RunsACommandLineLongerThanOneArgumentWhole) {
  auto& real = platform::current();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qubrex_long_line_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "out.txt").string(), fds = (dir / "fds.txt").string();
  const std::string line = "printf %s " + std::string(200000, 'x') + " > '" + out +
                           "'; ls /proc/self/fd > '" + fds + ".long'; exit 7";
  EXPECT_EQ(real.run_shell(line, platform::CtrlC::ends_run), 7);
  EXPECT_EQ(real.start_failure(), "");
  EXPECT_EQ(std::filesystem::file_size(out), 200000u);
  EXPECT_EQ(real.run_shell("ls /proc/self/fd > '" + fds + ".short'", platform::CtrlC::ends_run), 0);
  std::ifstream long_fds(fds + ".long"), short_fds(fds + ".short");
  std::stringstream long_text, short_text;
  long_text << long_fds.rdbuf();
  short_text << short_fds.rdbuf();
  EXPECT_EQ(long_text.str(), short_text.str());
  std::filesystem::remove_all(dir);
}

// The run waits for its commands with SIGCHLD at its default, also when it was started with it
// ignored: the status is the command's, not a 0 of a child the system reaped on its own.
TEST(RealPlatform, ACommandsStatusIsKeptWhenTheRunStartedWithSigchldIgnored) {
  std::signal(SIGCHLD, SIG_IGN);
  EXPECT_EQ(platform::current().run_shell("exit 3", platform::CtrlC::ends_run), 3);
  EXPECT_EQ(platform::current().run_program({"false"}), 1);
  struct sigaction now {};
  sigaction(SIGCHLD, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);  // a process that is not a run keeps its own disposition
  std::signal(SIGCHLD, SIG_DFL);
}
