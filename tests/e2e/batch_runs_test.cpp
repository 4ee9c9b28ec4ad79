// Runs with no one at the console: every end comes without waiting for a line, a failure has a
// non-zero status, and the journal of an interactive run replays from the folder it was written in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/binary_run.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;

const std::string kModel =
    Session::read_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par");

using testing_support::count;

// The console keeps lines that no one typed for these runs: none may be taken.
TEST(BatchRun, EndsWithoutReadingTheConsole) {
  struct Case {
    const char* name;
    const char* commands;
    const char* message;  // in the console output
  };
  for (const Case& c : {Case{"unknown command last", "water.par\nHELP\nXYZW\n", "command not known: XYZW"},
                        Case{"empty commands file", "", "exists but is empty"},
                        Case{"end inside a dialogue", "water.par\nSTAT\nDEF\nPL\n\nXY\n",
                             "the answers have ended and the questions go on:"}}) {
    Session s;
    s.write_file("water.par", kModel);
    s.write_file("job.inp", c.commands);
    const std::string library = QUBREX_SOURCE_DIR "/LibKelpo/";
    std::filesystem::create_directories(s.home / ".config/kelpo");
    std::ofstream(s.home / ".config/kelpo/kelpo.ini")
        << " FILE  TABL  " << library << "kelpo.tab\n FILE  WAVE  " << library << "WAVEF\n";
    s.console.input = {"a line typed ahead", "another"};
    EXPECT_NE(s.run({"job.inp"}), 0) << c.name;
    EXPECT_EQ(s.console.input.size(), 2u) << c.name;
    EXPECT_NE(s.console.output.find(c.message), std::string::npos) << c.name << s.console.output;
    EXPECT_EQ(count(s.console.output, "ERROR DETECTED"), 1u) << c.name;
    EXPECT_EQ(count(s.console.output, "Atom not found!"), 0u) << c.name;
  }
}

// The real program with its standard input left open (a pipe whose writer never closes it
// before the run should be over).
TEST(BatchRun, TheProgramWithAnOpenStandardInputEndsWithinSeconds) {
  Session s;
  s.write_file("water.par", kModel);
  s.write_file("job.inp", "water.par\nHELP\nXYZW\n");
  // The test holds the pipe's writing end open until the program is over.
  testing_support::ChildSetup setup = testing_support::in_session(s);
  setup.pipes = true;
  const auto start = std::chrono::steady_clock::now();
  testing_support::ChildProgram run(QUBREX_BINARY, {"job.inp"}, setup);
  const int status = run.finish(60);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.close_input();
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << "the program hung: " << status;
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_LT(seconds, 20.0);
  EXPECT_NE(Session::read_file(s.dir / "job.out").find(" This command does not exist :"), std::string::npos);
}

// A parameters file typed with its folder is found again when the journal is run: the journal
// names it with its full path, which does not depend on where the replay runs.
TEST(Journal, RecordsTheParametersFileSoThatItReplays) {
  Session s;
  s.write_file("examples/water.par", kModel);
  s.console.input = {"examples/water.par", "SYST echo hi", "QUIT"};
  EXPECT_EQ(s.run({}), 0);
  const std::string journal = Session::read_file(s.dir / "qubrex.inp");
  EXPECT_EQ(journal.substr(0, journal.find('\n')), (s.dir / "examples/water.par").string());

  testing_support::reset_all_modules();
  s.console = platform::ScriptedPlatform{};
  s.console.environment["HOME"] = s.home.string();
  EXPECT_EQ(s.run({"qubrex.inp"}), 0);
  const std::string report = Session::read_file(s.dir / "qubrex.out");
  EXPECT_NE(report.find("min & max residue number:"), std::string::npos) << report;
  EXPECT_EQ(s.console.shell_commands, (std::vector<std::string>{"echo hi"}));
}

// A journal on a full disk ends the interactive run with the journal's name, not a success. The
// disk fills while the system command runs: the journal's descriptor then writes to /dev/full (a
// link planted at the journal's name is removed, never written through).
TEST(Journal, AFullDiskEndsTheRunNamingTheJournal) {
  if (!std::filesystem::exists("/dev/full") || !std::filesystem::exists("/proc/self/fd"))
    GTEST_SKIP() << "no /dev/full or no /proc";
  Session s;
  s.write_file("water.par", kModel);
  const std::filesystem::path journal = s.dir / "qubrex.inp";
  bool filled = false;
  s.console.while_command_runs = [&] {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(entry.path(), ec) != journal) continue;
      const int full = ::open("/dev/full", O_WRONLY);
      filled = full >= 0 && ::dup2(full, std::stoi(entry.path().filename().string())) >= 0;
      if (full >= 0) ::close(full);
    }
  };
  s.console.input = {"water.par", "SYST echo hi", "QUIT"};
  EXPECT_NE(s.run({}), 0);
  EXPECT_NE(s.console.output.find("qubrex program cannot write the file:"), std::string::npos)
      << s.console.output;
  EXPECT_NE(s.console.output.find("qubrex.inp"), std::string::npos);
  EXPECT_TRUE(filled);
}

}  // namespace
