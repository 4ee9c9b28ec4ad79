// The real program as a subprocess: a new user's HOME, stdin closed, exit status and files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/hold_at_write.hpp"
#include "support/partial_output.hpp"
#include "support/session.hpp"

namespace {

using testing_support::ChildProgram;
using testing_support::ChildSetup;
using testing_support::in_session;
using testing_support::run_binary;
using testing_support::Session;

const std::string kModel = Session::read_file(std::filesystem::path(QUBREX_TEST_DATA) / "e2e/n2.par");

TEST(Binary, OrderlyRunExitsWithZero) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nSYST echo hello > hello.txt\nHELP\n");
  EXPECT_EQ(run_binary(s, "job.inp"), 0);
  EXPECT_EQ(Session::read_file(s.dir / "hello.txt"), "hello\n");
  EXPECT_NE(Session::read_file(s.dir / "job.out").find(" Command::: SYST echo hello > hello.txt\n"),
            std::string::npos);
  EXPECT_EQ(Session::read_file(s.home / ".config/kelpo/kelpo.ini"),
            " FILE  DIR   \n FILE  DISP  \n FILE  TABL  \n FILE  WAVE  \n FILE  VDW   \n");
}

TEST(Binary, UnknownKeywordExitsWithFailure) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nXYZW\n");
  EXPECT_NE(run_binary(s, "job.inp"), 0);
  EXPECT_NE(Session::read_file(s.dir / "job.out").find(" This command does not exist :"), std::string::npos);
}

// An interactive run started with its standard input closed (`qubrex <&-`) has no console answers:
// its questions take their defaults and it ends, rather than reading a file it opened itself (the
// lock took the number of the standard input) as typed commands.
TEST(Binary, ClosedStandardInputIsTheEndOfTheConsoleAnswers) {
  Session s;
  ChildProgram run(QUBREX_BINARY, {}, in_session(s, ""));
  const int status = run.finish();
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string console = Session::read_file(s.dir / "console.txt");
  EXPECT_EQ(console.find("not Found"), std::string::npos) << console;
  EXPECT_NE(console.find(" end of qubrex program"), std::string::npos) << console;
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.inp"), "\n");  // the parameters question, answered blank
}

}  // namespace

namespace {

// A large map interrupted while it is written (SIGTERM from kill, SIGINT from Ctrl-C): no file is
// left under its name half written, a map it was to replace stays whole, and the report, the check
// file and the console say the partial file was removed.
TEST(Binary, InterruptedMapLeavesNoPartialFileUnderItsName) {
  namespace fs = std::filesystem;
  struct Case {
    const char* map;    // the map kind's answers, up to the file name
    const char* name;   // the default name the map is written to
    const char* older;  // a file of that name before the run ("": none)
    int signal_number;
    const char* signal_name;
  };
  // The total density as a Gaussian cube of 200^3 points (about 100 MB of text) and over the cell
  // as an X-PLOR map of 180^3 points (about 70 MB).
  const Case cases[] = {
      {"CU\n\n\n\n\n\n\n\n\n200 200 200\n\n", "gridmap.cube", "", SIGTERM, "SIGTERM"},
      {"CU\n\n\n\n\n\n\n\n\n200 200 200\n\n", "gridmap.cube", "an older cube\n", SIGINT, "SIGINT"},
      {"XP\n\n\n\nA\n0.0 0.0 0.0 0.99 0.99 0.99\n180 180 180\n\n", "gridmap.xplor", "an older map\n", SIGTERM,
       "SIGTERM"},
  };
  for (const Case& c : cases) {
    Session s;
    s.write_file("n2.par", kModel);
    if (*c.older != '\0') s.write_file(c.name, c.older);
    s.write_file("job.inp", std::string("n2.par\nSTAT\nTOT\n") + c.map + "\n");
    ChildSetup setup = in_session(s);
    setup.errors_to_console = false;
    // The run stops itself once the map's temporary file has some of its values; the signal takes
    // effect there when it goes on.
    testing_support::hold_at_write(setup, c.name, 4097);
    ChildProgram run(QUBREX_BINARY, {(s.dir / "job.inp").string()}, setup);
    ASSERT_TRUE(run.started());
    auto partial_size = [&] { return testing_support::partial_size(s.dir); };
    const bool seen = run.wait_stopped() && partial_size() > 4096;
    ASSERT_TRUE(seen) << c.name << ": the run ended before it wrote its map: "
                      << Session::read_file(s.dir / "console.txt");
    const auto size_at_kill = partial_size();
    kill(run.pid(), c.signal_number);
    kill(run.pid(), SIGCONT);
    const int status = run.finish();
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status))
        << c.name << " (" << size_at_kill << " bytes at the signal) ended with status " << status << ":\n"
        << Session::read_file(s.dir / "console.txt");
    EXPECT_EQ(WTERMSIG(status), c.signal_number) << c.name;

    if (*c.older != '\0')
      EXPECT_EQ(Session::read_file(s.dir / c.name), c.older);
    else
      EXPECT_FALSE(fs::exists(s.dir / c.name)) << c.name;
    for (const auto& entry : fs::directory_iterator(s.dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.ends_with(".part")) << name;
      EXPECT_FALSE(name.ends_with(".lock")) << name;
    }
    const std::string removed =
        " unfinished output removed, not written: " + (s.dir / c.name).string() + "\n";
    // The console, a file here, holds what the run printed before the signal.
    EXPECT_NE(Session::read_file(s.dir / "console.txt").find(" Opening grid file: "), std::string::npos)
        << c.name;
    for (const char* file : {"job.out", "qubrex.check", "console.txt"}) {
      const std::string text = Session::read_file(s.dir / file);
      EXPECT_NE(text.find(std::string(" ### RUN INTERRUPTED BY ") + c.signal_name + " ###\n" + removed),
                std::string::npos)
          << c.name << " " << file << "\n"
          << text;
    }
  }
}

}  // namespace
