// Grid outputs named as devices and pipes, on the real program: a named pipe that no program reads
// takes no output (stored answers write a dated file beside it, as beside any existing name); a
// device, and the console through /dev/fd/1 or /proc/self/fd/1, takes the grid whatever the small
// file system of its folder has free; a pipe whose reader stops ends the run naming the file and
// the broken pipe; the file or pipe behind the standard input of piped answers is no output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/held_run.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

// A 2 x 2 x 2 cube of one atom, the input of GRID.
const std::string kCube = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/tiny.cube");

// STAT's total density as a cube of the points given, to the name (blank: the default name).
std::string stat_cube(const std::string& name, const std::string& points = "10 10 10") {
  return "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n" + points + "\n" + name + "\n";
}
// GRID scaling a.cube by 2 into the name.
std::string scal_into(const std::string& name) { return "GRID\nCU\nSCAL\na.cube\n2\n" + name + "\n"; }

using testing_support::has;

struct Ended {
  int status = -1;  // the exit status, -1 when the run did not exit
  std::string console;
};

Ended ended(ChildProgram& run, const Session& s) {
  const int status = run.finish(600);
  return {testing_support::exit_status(status), Session::read_file(s.dir / "console.txt")};
}

// The run of a commands file (after the model's line), or of answers piped from answers.txt to a
// run given the model as "%n2.par".
Ended run(const Session& s, const std::string& commands, bool piped) {
  s.write_file(piped ? "answers.txt" : "job.inp", (piped ? "" : "n2.par\n") + commands + "STOP\n");
  const std::string argument = piped ? "%" + (s.dir / "n2.par").string() : (s.dir / "job.inp").string();
  ChildProgram program(QUBREX_BINARY, {argument},
                       testing_support::in_session(s, piped ? "answers.txt" : "/dev/null"));
  return ended(program, s);
}

// The regular files of the folder whose names begin and end so.
std::vector<fs::path> files_like(const fs::path& dir, const std::string& begin, const std::string& end) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.starts_with(begin) && name.ends_with(end))
      found.push_back(entry.path());
  }
  return found;
}

bool no_part_file(const fs::path& dir) { return files_like(dir, ".", ".part").empty(); }

// A named pipe that no program reads would hold the run at its opening: stored answers write the
// grid, computed already, to a dated file beside it, as beside any existing name (the program's
// default name too), and the pipe stays as it was.
TEST(DeviceOutputs, ANamedPipeThatNoProgramReadsGetsADatedFileBeside) {
  struct Case {
    const char* label;
    std::string commands;
    bool piped;
    const char* pipe;   // the named pipe
    const char* stem;   // the dated file's name begins so
    const char* holds;  // and holds this
  };
  const Case cases[] = {
      {"STAT's cube, commands file", stat_cube("pipe.cube"), false, "pipe.cube", "pipe_",
       "-- Static Density"},
      {"the default name, commands file", stat_cube(""), false, "gridmap.cube", "gridmap_",
       "-- Static Density"},
      {"GRID's cube, answers piped", scal_into("pipe.cube"), true, "pipe.cube", "pipe_", "0.16000E+01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("a.cube", kCube);
    ASSERT_EQ(::mkfifo((s.dir / c.pipe).c_str(), 0644), 0);
    const Ended e = run(s, c.commands, c.piped);
    EXPECT_EQ(e.status, 0) << e.console;
    EXPECT_TRUE(fs::is_fifo(s.dir / c.pipe));
    const auto dated = files_like(s.dir, c.stem, ".cube");
    ASSERT_EQ(dated.size(), 1u) << e.console;
    EXPECT_TRUE(has(Session::read_file(dated.front()), c.holds));
    // Told in the report of a commands file, on the console of piped answers.
    const std::string said = e.console + Session::read_file(s.dir / (c.piped ? "qubrex.out" : "job.out"));
    EXPECT_TRUE(has(said, " it is a named pipe that no program reads: it is left as it is")) << said;
    EXPECT_TRUE(has(said, " the new file is : " + dated.front().string())) << said;
    EXPECT_TRUE(no_part_file(s.dir));
  }
}

// A device and the console reached through a name of the system take the grid as named: their
// folder (/dev, a small file system, or /dev/fd and /proc/self/fd, which have 0 bytes free) says
// nothing of the room a file takes.
TEST(DeviceOutputs, DevicesTakeTheGridWhateverTheirFolderHasFree) {
  struct Case {
    const char* name;
    bool console;  // the grid goes to the console's file
  };
  for (const Case& c : {Case{"/dev/null", false}, Case{"/dev/zero", false}, Case{"/dev/fd/1", true},
                        Case{"/proc/self/fd/1", true}}) {
    SCOPED_TRACE(c.name);
    Session s;
    s.write_file("n2.par", kModel);
    const Ended e = run(s, stat_cube(c.name, "20 20 20"), false);
    EXPECT_EQ(e.status, 0) << e.console;
    EXPECT_FALSE(has(e.console, "free")) << e.console;
    EXPECT_TRUE(has(Session::read_file(s.dir / "job.out"), "  Grid cube is written")) << e.console;
    EXPECT_EQ(has(e.console, "-- Static Density"), c.console) << e.console;
    EXPECT_TRUE(files_like(s.dir, "", ".cube").empty());
  }
}

// The program reading a named pipe stops after a few bytes of the grid: the run ends naming the
// output and the broken pipe, with status 1, and tells it on its console, which was never closed.
TEST(DeviceOutputs, AGridToAPipeWhoseReaderStopsEndsNamingTheFileAndTheBrokenPipe) {
  Session s;
  s.write_file("n2.par", kModel);
  const fs::path pipe = s.dir / "pipe.cube";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  // The reader is there before the run asks for the name; it waits for the grid's first bytes.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // 30^3 values: far more than a pipe holds unread.
  s.write_file("job.inp", "n2.par\n" + stat_cube("pipe.cube", "30 30 30") + "STOP\n");
  ChildProgram program(QUBREX_BINARY, {(s.dir / "job.inp").string()}, testing_support::in_session(s));
  std::size_t got = 0;
  testing_support::wait_until(
      [&] {
        pollfd p{reader, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN) != 0) {
          char buffer[256];
          const ssize_t n = ::read(reader, buffer, sizeof buffer);
          if (n > 0) got += static_cast<std::size_t>(n);
        }
        return got >= 1000 || program.ended();
      },
      600);
  ::close(reader);
  const Ended e = ended(program, s);
  EXPECT_GE(got, 1000u) << e.console;
  EXPECT_EQ(e.status, 1) << e.console;
  EXPECT_TRUE(has(e.console, " ### ERROR DETECTED !! PROGRAM RUN ABORTED ###")) << e.console;
  EXPECT_TRUE(has(e.console, pipe.string())) << e.console;
  EXPECT_TRUE(has(e.console, "broken pipe")) << e.console;
  EXPECT_FALSE(has(e.console, "console output was closed")) << e.console;
  EXPECT_TRUE(has(Session::read_file(s.dir / "job.out"), "broken pipe"));
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(no_part_file(s.dir));
}

// The answers piped to the standard input are kept as a commands file is: GRID's output named as
// their file, or as /dev/stdin, /dev/fd/0 or /proc/self/fd/0 (a file or a pipe), is refused with
// the name and status 1, the answers untouched and never read back as commands; a new output
// named as their file takes a dated name beside it, as beside a commands file.
TEST(DeviceOutputs, TheAnswersOnTheStandardInputAreNoOutput) {
  struct Case {
    const char* label;
    std::string commands;
    bool through_pipe;  // the answers come through a pipe, not from a file
    int status;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"GRID's output named as the answers file", scal_into("answers.txt"), false, 1,
       "answers.txt (the answers piped to the standard input)"},
      {"GRID's output to /dev/stdin", scal_into("/dev/stdin"), false, 1,
       "answers.txt (the answers piped to the standard input)"},
      {"GRID's output to /dev/fd/0", scal_into("/dev/fd/0"), false, 1,
       "answers.txt (the answers piped to the standard input)"},
      {"GRID's output to /proc/self/fd/0", scal_into("/proc/self/fd/0"), false, 1,
       "answers.txt (the answers piped to the standard input)"},
      {"GRID's output to /dev/stdin, answers through a pipe", scal_into("/dev/stdin"), true, 1,
       "the standard input (the answers piped to the standard input)"},
      {"STAT's new cube named as the answers file", stat_cube("answers.txt"), false, 0,
       " the new file is : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("a.cube", kCube);
    const std::string answers = c.commands + "AXYZ\nafter.xyz\nSTOP\n";
    s.write_file("answers.txt", answers);
    const std::string argument = "%" + (s.dir / "n2.par").string();
    Ended e;
    if (c.through_pipe) {
      testing_support::ChildSetup setup = testing_support::in_session(s);
      setup.pipes = true;
      ChildProgram program(QUBREX_BINARY, {argument}, setup);
      ASSERT_EQ(::write(program.input(), answers.data(), answers.size()),
                static_cast<ssize_t>(answers.size()));
      program.close_input();
      testing_support::wait_until(
          [&] {
            pollfd p{program.console(), POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) return false;
            char buffer[4096];
            const ssize_t n = ::read(program.console(), buffer, sizeof buffer);
            if (n > 0) e.console.append(buffer, static_cast<std::size_t>(n));
            return n <= 0;
          },
          600);
      const int status = program.finish(600);
      e.status = testing_support::exit_status(status);
    } else {
      ChildProgram program(QUBREX_BINARY, {argument}, testing_support::in_session(s, "answers.txt"));
      e = ended(program, s);
    }
    EXPECT_EQ(e.status, c.status) << e.console;
    EXPECT_TRUE(has(e.console, c.said)) << e.console;
    EXPECT_EQ(Session::read_file(s.dir / "answers.txt"), answers);
    // A refusal ends the run before the later answers; a dated cube lets them run.
    EXPECT_EQ(fs::exists(s.dir / "after.xyz"), c.status == 0) << e.console;
    EXPECT_TRUE(no_part_file(s.dir));
  }
}

// A named pipe with a reader at a frame's name, judged a device, is opened once: a file put in its
// place between the look and the open (the run held at its first open of the name) is never written
// into, as a file that came after the question is not: the frame goes beside it under a dated name.
TEST(DeviceOutputs, AFileSwappedInForAPipeBetweenTheLookAndTheOpenIsNotWrittenInto) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nAXYZ\nw.xyz\nSTOP\n");
  const fs::path pipe = s.dir / "w.xyz";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  testing_support::HeldRun run(QUBREX_BINARY, {(s.dir / "job.inp").string()}, testing_support::in_session(s),
                               [](const testing_support::SystemCall& call) {
                                 return call.number == SYS_openat && !call.paths.empty() &&
                                        fs::path(call.paths[0]).filename() == "w.xyz";
                               });
  ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "console.txt");
  fs::remove(pipe);
  s.write_file("w.xyz", "a user's notes\n");
  run.go_on();
  const Ended end = ended(run.child(), s);
  ::close(reader);
  EXPECT_EQ(end.status, 0) << end.console;
  EXPECT_EQ(Session::read_file(pipe), "a user's notes\n");
  bool beside = false;
  for (const auto& entry : fs::directory_iterator(s.dir))
    beside = beside || (entry.path().filename().string().starts_with("w_") &&
                        has(Session::read_file(entry.path()), "N    "));
  EXPECT_TRUE(beside) << end.console;
}

}  // namespace
