// The real program interrupted (SIGTERM) while it writes over an older file: a cube of the default
// name, which stored answers write over, and the GRASP grid whose older pot.fmt would be kept under a dated
// name, stay whole, and the run says truly that the unfinished output was removed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/child_program.hpp"
#include "support/held_run.hpp"
#include "support/hold_at_write.hpp"
#include "support/partial_output.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

TEST(InterruptedOutputs, AnOlderFileStaysWholeWhenTheRunIsTerminatedWhileWritingOverIt) {
  struct Case {
    const char* label;
    const char* argument;    // "%n2.par" (interactive, answers from answers.txt) or "job.inp"
    const char* input;       // the console answers or the commands file after the model's line
    const char* file;        // the older file
    std::uintmax_t partial;  // the size of the temporary file at which the run is interrupted
  };
  const Case cases[] = {
      // A cube of 200^3 points (about 100 MB) over the older gridmap.cube, the default name, which
      // piped answers write over as a commands file does.
      {"a default name written over, answers piped", "%n2.par",
       "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n200 200 200\ngridmap.cube\nSTOP\n", "gridmap.cube", 4096},
      // The GRASP grid: its temporary file exists while the potential is computed.
      {"GRASP grid over an older pot.fmt", "job.inp", "n2.par\nELEC\nTOT\nGR\n\n12.8\nSTOP\n", "pot.fmt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file(c.file, "an older file\n");
    const bool interactive = c.argument[0] == '%';
    s.write_file(interactive ? "answers.txt" : c.argument, c.input);
    const std::string argument =
        interactive ? "%" + (s.dir / "n2.par").string() : (s.dir / c.argument).string();
    testing_support::ChildSetup setup;
    setup.dir = s.dir;
    setup.home = s.home;
    setup.input = interactive ? "answers.txt" : "/dev/null";
    // The run stops itself at a write of the output's temporary file (once it holds some values
    // when asked); the interrupt takes effect there when it goes on.
    testing_support::hold_at_write(setup, c.file, c.partial == 0 ? 0 : c.partial + 1);
    testing_support::ChildProgram run(QUBREX_BINARY, {argument}, setup);
    ASSERT_TRUE(run.started());
    auto partial_size = [&] { return testing_support::partial_size(s.dir); };
    const bool seen = run.wait_stopped() && partial_size() > c.partial;
    ASSERT_TRUE(seen) << "the run ended before it wrote its output: "
                      << Session::read_file(s.dir / "console.txt");
    kill(run.pid(), SIGTERM);
    kill(run.pid(), SIGCONT);
    const int status = run.finish();
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    EXPECT_EQ(Session::read_file(s.dir / c.file), "an older file\n");
    for (const auto& entry : fs::directory_iterator(s.dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.ends_with(".part")) << name;
      EXPECT_FALSE(name.starts_with("pot_")) << name;  // nothing was kept aside for an unfinished grid
    }
    EXPECT_NE(Session::read_file(s.dir / "console.txt")
                  .find(" ### RUN INTERRUPTED BY SIGTERM ###\n unfinished output removed, not written: " +
                        (s.dir / c.file).string() + "\n"),
              std::string::npos)
        << Session::read_file(s.dir / "console.txt");
  }
}

// Interrupted after it closed its report (held at the pause before it ends), the run tells the
// interrupt in its own report only: a link or another file put at the report's name meanwhile is
// neither written through nor written into.
TEST(InterruptedOutputs, TheInterruptsBlockGoesIntoTheRunsOwnReportOnly) {
  struct Case {
    const char* label;
    bool link;  // a link to the other file at the report's name, else the other file itself
  };
  for (const Case& c :
       {Case{"a link put at the report's name", true}, Case{"another file put there", false}}) {
    SCOPED_TRACE(c.label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
    const fs::path other = s.write_file("other.txt", "another file\n");
    testing_support::ChildSetup setup;
    setup.dir = s.dir;
    setup.home = s.home;
    setup.input = "/dev/null";
    testing_support::HeldRun run(QUBREX_BINARY, {(s.dir / "job.inp").string()}, setup,
                                 [](const testing_support::SystemCall& call) {
                                   return call.number == SYS_clock_nanosleep || call.number == SYS_nanosleep;
                                 });
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "console.txt");
    const fs::path report = s.dir / "job.out";
    ASSERT_TRUE(testing_support::has(Session::read_file(report), "  end of qubrex software"));
    fs::rename(report, s.dir / "job.kept");
    if (c.link)
      fs::create_symlink(other, report);
    else
      fs::copy_file(other, report);
    ::kill(run.child().pid(), SIGTERM);
    run.go_on();
    const int status = run.child().finish();
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status;
    EXPECT_EQ(Session::read_file(other), "another file\n");
    EXPECT_EQ(Session::read_file(report), "another file\n");
    EXPECT_TRUE(testing_support::has(Session::read_file(s.dir / "console.txt"),
                                     " ### RUN INTERRUPTED BY SIGTERM ###"));
  }
}

}  // namespace
