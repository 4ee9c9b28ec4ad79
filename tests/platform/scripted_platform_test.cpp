// The scripted platform and the platform switch.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/scripted_platform.hpp"

TEST(ScriptedPlatform, ScriptsConsoleAndRecordsCommandsWithoutRunningThem) {
  platform::ScriptedPlatform p;
  p.input = {"first", ""};
  {
    platform::ScopedPlatform guard(p);
    auto& cur = platform::current();
    std::string line;
    EXPECT_TRUE(cur.read_line(line));
    EXPECT_EQ(line, "first");
    EXPECT_TRUE(cur.read_line(line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(cur.read_line(line));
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
