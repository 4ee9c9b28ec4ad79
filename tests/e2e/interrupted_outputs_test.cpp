// The real program interrupted (SIGTERM) while it writes over an older file: a cube of the default
// name, which stored answers write over, and the GRASP grid whose older pot.fmt would be kept under a dated
// name, stay whole, and the run says truly that the unfinished output was removed.
#include <fcntl.h>  // for O_CREAT: a file the run makes
#include <gtest/gtest.h>
#include <sys/resource.h>  // for the largest file a run may write
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/binary_run.hpp"  // for in_session
#include "support/child_program.hpp"
#include "support/folder_files.hpp"  // for matching_files
#include "support/held_run.hpp"
#include "support/hold_at_write.hpp"
#include "support/identity.hpp"  // for give_to, share_with_group
#include "support/partial_output.hpp"
#include "support/runner.hpp"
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

// The run's cube output is interrupted once its temporary file is made and in the table of
// unfinished outputs. Meanwhile that file was moved away by someone else and another entry put at
// its name (as root, another user's file): the ending removes only the file the run made, so the
// entry at the name stays, byte for byte, and the run's own file, now elsewhere, is left alone.
// Interrupted as the run writes its console line (the signal sent by the test), and within the
// ending itself, held at its rename of the temporary file aside after its look there (the signal
// sent as the run writes that line). In the run's own folder, and, as root, for a member of the
// group, umask 0277, in a folder the group shares (2775) and in one with the sticky bit (1777), the
// entry a colleague's.
TEST(InterruptedOutputs, AnEntryPutAtTheTemporaryNameStaysWhenTheRunIsInterrupted) {
  struct Place {
    const char* label;
    mode_t mode;  // of a folder of its own; 0: the session's folder
    testing_support::Runner who;
    testing_support::Identity planter;  // whose the entry put at the name is, when root
  };
  const testing_support::Identity colleague{1001, 4242, {4242}};
  const bool root = ::geteuid() == 0;
  std::vector<Place> places = {
      {"the run's own folder", 0, testing_support::tests_user(), testing_support::nobody_identity()}};
  if (root) {
    places.push_back({"a group folder, 2775", 02775, testing_support::group_member(65534, 4242), colleague});
    places.push_back({"a sticky folder, 1777", 01777, testing_support::group_member(65534, 4242), colleague});
  }
  for (const Place& place : places)
    for (const bool in_the_ending : {false, true}) {
      SCOPED_TRACE(std::string(place.label) +
                   (in_the_ending ? ", within the ending" : ", at the console line"));
      Session s;
      const testing_support::RunBy by(place.who, s);
      ASSERT_FALSE(by.program().empty());
      fs::path dir = s.dir;
      if (place.mode != 0) {
        dir = s.dir.parent_path() / "shared";
        fs::create_directories(dir);
        ASSERT_TRUE(testing_support::share_with_group(dir, 4242, place.mode));
      }
      for (const auto& [name, text] :
           {std::pair<std::string, std::string>{"n2.par", kModel},
            {"job.inp", "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n5 5 5\na.cube\nSTOP\n"}}) {
        std::ofstream(dir / name) << text;
        ::chmod((dir / name).c_str(), 0644);
      }
      testing_support::ChildSetup setup;
      setup.dir = dir;
      setup.home = by.own_home();
      setup.threads = "1";
      setup.errors_to_console = true;
      setup.prepare = [] { ::umask(0277); };
      // The temporary file of the cube, as the run makes it; the run is held at the first write
      // after it (its console line) or, within the ending, at the rename of that file aside.
      auto temporary = std::make_shared<std::string>();
      auto signalled = std::make_shared<bool>(false);
      const auto at = [temporary, signalled, in_the_ending](const testing_support::SystemCall& call) {
        if (temporary->empty()) {
          if (call.number == SYS_openat && (call.arguments[2] & O_CREAT) != 0 &&
              call.names_holding(".a.cube.qubrex-"))
            *temporary = call.paths[0];
          return false;
        }
        if (!in_the_ending) return call.number == SYS_write;
        if (call.number == SYS_write && !*signalled) {
          // The process number is in the temporary file's name: ".a.cube.qubrex-PID-RANDOM.part".
          *signalled = ::kill(std::stoi(temporary->substr(temporary->find("qubrex-") + 7)), SIGTERM) == 0;
          return false;
        }
        return call.renames() && call.paths.size() == 2 &&
               call.names_ending(fs::path(*temporary).filename().string()) &&
               call.paths[1].ends_with(".gone");
      };
      testing_support::HeldRun run(by.program(), {"job.inp"}, by.setup(setup), at);
      ASSERT_TRUE(run.held()) << Session::read_file(dir / "console.txt");
      const fs::path named = dir / fs::path(*temporary).filename();
      ASSERT_TRUE(fs::exists(named)) << named;
      fs::rename(named, dir / "moved.cube");
      const std::string planted = "a file put at the temporary name\n";
      std::ofstream(named) << planted;
      if (root) {
        ASSERT_TRUE(testing_support::give_to(named, place.planter));
      }
      struct stat before {};
      ASSERT_EQ(::lstat(named.c_str(), &before), 0);
      if (!in_the_ending) ::kill(run.child().pid(), SIGTERM);
      run.go_on();
      const int status = run.child().finish(600);
      ASSERT_NE(testing_support::exit_status(status), testing_support::kIdentityNotTaken);
      const std::string console = Session::read_file(dir / "console.txt");
      ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status << console;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      EXPECT_TRUE(testing_support::has(console, " ### RUN INTERRUPTED BY SIGTERM ###\n")) << console;
      struct stat after {};
      ASSERT_EQ(::lstat(named.c_str(), &after), 0) << "the entry at the temporary name was removed";
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(Session::read_file(named), planted);
      EXPECT_TRUE(fs::exists(dir / "moved.cube"));
      EXPECT_FALSE(fs::exists(dir / "a.cube"));
      for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".gone")) << entry.path();
    }
}

// A cube of n x n x n values over the model's box, as GRID reads it: `n` points on each axis.
std::string cube_of(int n) {
  std::string text = "a cube\nof the test\n    3    0.000000    0.000000    0.000000\n";
  for (int axis = 0; axis < 3; ++axis) {
    text += "  " + std::to_string(n);
    for (int k = 0; k < 3; ++k) text += k == axis ? "    0.200000" : "    0.000000";
    text += "\n";
  }
  text += "    7    7.000000    6.519480    7.558906    7.558906\n";
  text += "    7    7.000000    8.598332    7.558906    7.558906\n";
  text += "    0    0.000000    7.558906    9.070687    7.558906\n";
  const long values = static_cast<long>(n) * n * n;
  for (long done = 0; done < values; ++done)
    text += done % 6 == 5 || done + 1 == values ? "  5.0E-01\n" : "  5.0E-01";
  return text;
}

// An output written in place (an older file reached through the user's own link, a folder the run may
// not write) keeps its older text whole when its writing fails at the largest file the run may write
// (ulimit -f) or is ended by SIGTERM as it writes: the older file holds what it held, byte for byte,
// the link stays a link, and the run names the output in its ending. As root and as the user nobody;
// the folder the run may not write (data/, mode 0555), as nobody, over the run's own input map there
// (GRID SCAL in place).
TEST(InterruptedOutputs, AnOutputWrittenInPlaceKeepsItsOlderFileWholeOnEveryFailure) {
  const std::string stat = "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n60 60 60\n\nSTOP\n";
  const std::string scale = "n2.par\nGRID\nCU\nSCAL\ndata/map.cube\n2\ndata/map.cube\nSTOP\n";
  struct Case {
    const char* label;
    bool folder_closed;  // else the output's name is a link of the runner's own to data/target.cube
    bool signal;         // else the largest file the run may write ends it
  };
  const Case cases[] = {
      {"a link of one's own, at the size limit", false, false},
      {"a link of one's own, terminated", false, true},
      {"a folder the run may not write, at the size limit", true, false},
      {"a folder the run may not write, terminated", true, true},
  };
  for (const testing_support::Runner& who : testing_support::runners()) {
    for (const Case& c : cases) {
      if (c.folder_closed && !who.other()) continue;  // root writes every folder
      SCOPED_TRACE(std::string(c.label) + ", " + who.label);
      Session s;
      const testing_support::RunBy by(who, s);
      const fs::path run = s.dir / "run";
      fs::create_directories(run / "data");
      s.write_file("run/n2.par", kModel);
      s.write_file("run/job.inp", c.folder_closed ? scale : stat);
      // The older file: 1.6 MB of text, or a map of 70^3 values, more than the limit allows.
      std::string older;
      for (int i = 0; older.size() < 1600000; ++i) older += "older text, line " + std::to_string(i) + "\n";
      if (c.folder_closed) older = cube_of(70);
      const fs::path target = run / (c.folder_closed ? "data/map.cube" : "data/target.cube");
      s.write_file(fs::relative(target, s.dir).string(), older);
      if (!c.folder_closed) fs::create_symlink("data/target.cube", run / "gridmap.cube");
      ASSERT_TRUE(by.give(run));
      if (c.folder_closed) {
        ASSERT_EQ(::chmod((run / "data").c_str(), 0555), 0);
      }
      testing_support::ChildSetup setup = testing_support::in_session(s);
      setup.dir = run;
      setup.threads = "1";
      const rlim_t limit = c.folder_closed ? 2000 * 1024 : 1000 * 1024;
      const bool signal = c.signal;
      const std::string hold_library = by.hold_library(), held = target.filename().string();
      setup.prepare = [limit, signal, hold_library, held] {
        if (signal) {
          ::setenv("LD_PRELOAD", hold_library.c_str(), 1);
          ::setenv("QUBREX_HOLD_IN_PLACE", held.c_str(), 1);
          ::setenv("QUBREX_HOLD_BYTES", "0", 1);
        } else {
          const rlimit file_size{limit, limit};
          if (::setrlimit(RLIMIT_FSIZE, &file_size) != 0) ::_exit(126);
        }
      };
      testing_support::ChildProgram program(by.program(), {"job.inp"}, by.setup(setup, {s.dir, s.home}));
      int status = -1;
      if (c.signal) {
        ASSERT_TRUE(program.wait_stopped()) << Session::read_file(run / "console.txt");
        ::kill(program.pid(), SIGTERM);
        ::kill(program.pid(), SIGCONT);
        status = program.finish(600);
        ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status << Session::read_file(run / "console.txt");
      } else {
        status = program.finish(600);
        ASSERT_NE(testing_support::exit_status(status), testing_support::kIdentityNotTaken);
        EXPECT_EQ(testing_support::exit_status(status), 1) << Session::read_file(run / "console.txt");
      }
      ::chmod((run / "data").c_str(), 0755);
      EXPECT_TRUE(Session::read_file(target) == older)
          << "the older file is not whole: " << fs::file_size(target) << " bytes";
      EXPECT_TRUE(c.folder_closed || fs::is_symlink(run / "gridmap.cube"));
      const std::string output = c.folder_closed ? "data/map.cube" : "gridmap.cube";
      const std::string console = Session::read_file(run / "console.txt");
      EXPECT_TRUE(testing_support::has(console, " unfinished output removed, not written: " + output + "\n"))
          << console;
      EXPECT_TRUE(c.signal || testing_support::has(console, "(ulimit -f):\n " + output + "\n")) << console;
      EXPECT_TRUE(testing_support::matching_files(run, R"(\..*\.part)").empty());
    }
  }
}

}  // namespace
