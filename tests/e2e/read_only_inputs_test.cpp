// The files a run reads, on the real program, as root and as the user nobody: an input is opened to
// be read only, and never waited for at its open. A named pipe whose writer writes a whole file and
// closes is read whole (a grid, a plot's grid, an INCL file, the parameters file of a "%" name); one
// that no program writes into is refused with words that say so. The standard input is refused as
// the report's or the check file's name only where the run reads its answers there, and an input
// under the journal's name gives the journal another name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/fortran_format.hpp"
#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/runner.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::kIdentityNotTaken;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");
const std::string kCube = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/tiny.cube");

using testing_support::has;

// A line longer than the run's memory allows it to hold whole, and that limit of its address space.
constexpr std::uintmax_t kLongLine = std::uintmax_t{300} << 20;
constexpr rlim_t kMemoryLimit = rlim_t{256} << 20;

// A planar grid of 11 x 11 points over 4 Angstrom, one atom at its centre.
std::string planar_grid() {
  std::ostringstream out;
  out << "-- hand-made plane  ; Z =   0.00000\n"
      << "    1    4.0000    4.0000    0.0000   !  #atoms  dimX dimY dimZ (Angstrom)\n"
      << " N1         0.5000       0.5000       0.0000\n"
      << "   11   11    1   ! NX  NY  NZ \n";
  for (int j = 0; j < 11; ++j)
    for (int i = 0; i < 11; ++i) {
      out << " " << fortran::fmt_e(0.1 * i + 0.01 * j, 13, 6);
      if (i % 5 == 4 || i == 10) out << "\n";
    }
  return out.str();
}

// The exit status of a run whose limit of its address space could not be set: it never started.
constexpr int kLimitNotSet = 124;

using testing_support::Runner;
using testing_support::runners;

// The program run in the session with the arguments and the standard input (a file of the session)
// given, by the runner (the session's folders given to it first), within a limit of
// its address space when one is given; `during` is called once it has started. Its exit status, -1 when it
// did not end within a minute (it is then killed: a run that waits for ever fails here).
int run_program(const Session& s, const std::vector<std::string>& args, const std::string& input,
                const Runner& who, const std::function<void(ChildProgram&)>& during = {},
                rlim_t memory = RLIM_INFINITY) {
  const testing_support::RunBy by(who, s);
  // The build folder may stand where nobody may not enter: nobody runs a copy of its own.
  if (by.program().empty()) return -2;
  testing_support::ChildSetup setup = testing_support::in_session(s, input.empty() ? "/dev/null" : input);
  setup.prepare = [=] {
    const rlimit limit{memory, memory};
    if (memory != RLIM_INFINITY && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kLimitNotSet);
  };
  ChildProgram run(by.program(), args, by.setup(setup, {s.dir, s.home}));
  if (during) during(run);
  return testing_support::exit_status(run.finish(60));
}

// A named pipe of the session and, when `text` is given, a writer of it: the test holds the pipe
// open for writing with the text in it (a whole file, smaller than the pipe holds), and closes it
// once the run has the pipe open, as a program that writes a file into the pipe and ends.
struct Pipe {
  fs::path path;
  int writer = -1;
  Pipe(const Session& s, const std::string& name, const std::string* text) : path(s.dir / name) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
    ::chmod(path.c_str(), 0666);
    if (text == nullptr) return;
    writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(writer, 0);
    EXPECT_EQ(::write(writer, text->data(), text->size()), static_cast<ssize_t>(text->size()));
  }
  ~Pipe() { close_writer(); }
  void close_writer() {
    if (writer >= 0) ::close(writer);
    writer = -1;
  }
  // Closes the writer once the run has read all the pipe holds (it then waits for the writer's
  // end: the test never reads the pipe), or has ended without it.
  void written_when_read_by(ChildProgram& run) {
    if (writer < 0) return;
    const auto unread = [this] {
      int bytes = 0;
      return ::ioctl(writer, FIONREAD, &bytes) == 0 ? bytes : -1;
    };
    EXPECT_TRUE(testing_support::wait_until([&] { return unread() == 0 || run.ended(); }, 60,
                                            std::chrono::milliseconds(5)));
    close_writer();
  }
};

TEST(ReadOnlyInputs, ANamedPipeIsReadWholeWhenWrittenAndRefusedWhenNot) {
  const std::string included = "AXYZ\nm.xyz\nINCL END\n";
  const std::string grid = planar_grid();
  const std::string refused = "it is a named pipe that no program writes into";
  struct Case {
    const char* label;
    const std::string* text;  // what the pipe's writer writes; none: no writer
    std::vector<std::string> args;
    std::string commands;     // job.inp, or the answers piped (for a "%" argument)
    std::string output = {};  // a file the run writes from what it read, and a piece of it
    std::string piece = {};
  };
  const std::vector<Case> cases = {
      {"a grid file",
       &kCube,
       {"job.inp"},
       "n2.par\nGRID\nCU\nSCAL\npipe\n2\nout.cube\nSTOP\n",
       "out.cube",
       "0.16000E+01"},
      {"a grid file without a writer",
       nullptr,
       {"job.inp"},
       "n2.par\nGRID\nCU\nSCAL\npipe\n2\nout.cube\nSTOP\n"},
      {"the grid of a plot", &grid, {"job.inp"}, "n2.par\nPLOT\npipe\nplot.ps\nN\nSTOP\n", "plot.ps", "%!PS"},
      {"the grid of a plot without a writer", nullptr, {"job.inp"}, "n2.par\nPLOT\npipe\nplot.ps\nN\nSTOP\n"},
      {"an INCL file", &included, {"job.inp"}, "n2.par\nINCL pipe\nSTOP\n", "m.xyz", "N   "},
      {"an INCL file without a writer", nullptr, {"job.inp"}, "n2.par\nINCL pipe\nSTOP\n"},
      {"the parameters file", &kModel, {"%pipe"}, "AXYZ\nm.xyz\nSTOP\n", "m.xyz", "N   "},
      {"the parameters file without a writer", nullptr, {"%pipe"}, "AXYZ\nm.xyz\nSTOP\n"},
  };
  for (const Runner& who : runners())
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", " + who.label);
      Session s;
      s.write_file("n2.par", kModel);
      const bool commands_file = c.args.front() == "job.inp";
      s.write_file(commands_file ? "job.inp" : "answers.txt", c.commands);
      Pipe pipe(s, "pipe", c.text);
      const int status = run_program(s, c.args, commands_file ? "" : "answers.txt", who,
                                     [&](ChildProgram& run) { pipe.written_when_read_by(run); });
      ASSERT_NE(status, -2) << "the session's folders could not be given to the user nobody";
      ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the user nobody";
      const std::string console = Session::read_file(s.dir / "console.txt");
      if (c.text != nullptr) {
        EXPECT_EQ(status, 0) << console;
        EXPECT_TRUE(has(Session::read_file(s.dir / c.output), c.piece)) << console;
      } else {
        EXPECT_EQ(status, 1) << console;
        EXPECT_TRUE(has(console, refused)) << console;
      }
      EXPECT_TRUE(fs::is_fifo(pipe.path));
    }
}

// A run given a commands file reads no answers on the standard input: a standard input that reads
// its report (or its check file) is no loss there. Where the answers are read from it, the run is
// refused before the file is replaced.
TEST(ReadOnlyInputs, TheStandardInputAtTheReportIsRefusedOnlyWhereAnswersAreReadThere) {
  const std::string earlier = "qubrex -------- date:  01/01/2026      time: 10:00:00\n an earlier report\n";
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    int status;
  };
  const std::vector<Case> cases = {
      {"a commands file, its report on the standard input", {"job.inp"}, "job.out", 0},
      {"a commands file, the check file on the standard input", {"job.inp"}, "qubrex.check", 0},
      {"answers read from the report", {}, "qubrex.out", 1},
  };
  for (const Runner& who : runners())
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", " + who.label);
      Session s;
      s.write_file("n2.par", kModel);
      s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
      s.write_file(c.input, earlier);
      const int status = run_program(s, c.args, c.input, who);
      ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the user nobody";
      const std::string console = Session::read_file(s.dir / "console.txt");
      EXPECT_EQ(status, c.status) << console;
      EXPECT_EQ(has(console, "the answers it holds would be lost before they are read"), c.status == 1)
          << console;
      if (c.status == 0) {
        EXPECT_TRUE(has(Session::read_file(s.dir / "m.xyz"), "N   ")) << console;
      } else {
        EXPECT_EQ(Session::read_file(s.dir / c.input), earlier);
      }
    }
}

// The parameters file given as "%qubrex.inp" is the journal's name: the model is read, and the
// journal takes a dated name beside it, which the console and the report name.
TEST(ReadOnlyInputs, AnInputUnderTheJournalsNameGivesTheJournalAnotherName) {
  for (const Runner& who : runners()) {
    SCOPED_TRACE(who.label);
    Session s;
    s.write_file("qubrex.inp", kModel);
    s.write_file("answers.txt", "AXYZ\nm.xyz\nSTOP\n");
    const int status = run_program(s, {"%qubrex.inp"}, "answers.txt", who);
    ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the user nobody";
    const std::string console = Session::read_file(s.dir / "console.txt");
    EXPECT_EQ(status, 0) << console;
    EXPECT_EQ(Session::read_file(s.dir / "qubrex.inp"), kModel);
    EXPECT_TRUE(has(Session::read_file(s.dir / "m.xyz"), "N   ")) << console;
    const std::string said = " the molecular parameters file is qubrex.inp: this run's journal is qubrex_";
    EXPECT_TRUE(has(console, said)) << console;
    EXPECT_TRUE(has(Session::read_file(s.dir / "qubrex.out"), said));
    std::string journal;
    for (const auto& entry : fs::directory_iterator(s.dir))
      if (entry.path().filename().string().starts_with("qubrex_")) journal = Session::read_file(entry.path());
    EXPECT_TRUE(has(journal, "AXYZ\n")) << journal;
  }
}

// INTE's transcript integr.tmp is made again only over a file INTE wrote itself. A file in the way
// whose first line is endless is judged from the beginning of its lines, under a limit of memory
// far below the line; a file the run cannot read (write-only for its owner, the user nobody) is
// never taken for INTE's own. Both stay as they were and the run ends asking to rename them.
TEST(ReadOnlyInputs, AFileInTheWayOfInteThatCannotBeReadWholeIsKept) {
  const std::string water = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par");
  const std::string inte = "INTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n11 11 11\n\n";
  struct Case {
    const char* label;
    std::uintmax_t line;  // the length of the file's one line
    mode_t mode;
    bool nobody;
  };
  std::vector<Case> cases = {{"an endless first line", kLongLine, 0644, false}};
  if (::geteuid() == 0) {
    cases.push_back({"an endless first line, as nobody", kLongLine, 0644, true});
    cases.push_back({"a file its owner may write but not read", 40, 0200, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    const Runner who = c.nobody ? testing_support::user_nobody() : testing_support::tests_user();
    testing_support::RunBy(who, s).write_ini(s.home);
    s.write_file("water.par", water);
    s.write_file("job.inp", "water.par\n" + inte + "STOP\n");
    const fs::path in_the_way = s.dir / "integr.tmp";
    {
      std::ofstream out(in_the_way, std::ios::binary);
      const std::string block(1 << 20, 'x');
      for (std::uintmax_t done = 0; done < c.line; done += block.size())
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min<std::uintmax_t>(block.size(), c.line - done)));
      out << "\n";
    }
    ::chmod(in_the_way.c_str(), c.mode);
    const int status = run_program(s, {"job.inp"}, "", who, {}, kMemoryLimit);
    ASSERT_NE(status, kLimitNotSet) << "the limit of the run's address space could not be set";
    ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the user nobody";
    const std::string console = Session::read_file(s.dir / "console.txt");
    EXPECT_EQ(status, 1) << console;
    EXPECT_TRUE(has(console, "INTE: a file that this command did not write is in the way")) << console;
    std::error_code ec;
    EXPECT_EQ(fs::file_size(in_the_way, ec), c.line + 1);
  }
}

// An input question answered with the default its caller offers (PLOT's grid) opens the file to be
// read only: a grid of one's own made read-only, and a colleague's grid that the group may read in a
// folder the group shares (2775), are plotted, and stay as they were.
TEST(ReadOnlyInputs, AnInputTakenAsItsOfferedDefaultIsOpenedToBeReadOnly) {
  struct Case {
    std::string label;
    Runner who;
    bool colleagues;  // the grid is user 1001's, in a folder of group 4242 (2775)
  };
  std::vector<Case> cases;
  for (const Runner& who : runners())
    cases.push_back({"one's own grid, read-only, " + who.label, who, false});
  if (::geteuid() == 0)
    cases.push_back(
        {"a colleague's grid in a group folder", testing_support::group_member(65534, 4242), true});
  const std::string grid = planar_grid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", "n2.par\nPLOT\n\nplot.ps\nN\nSTOP\n");
    const fs::path plane = s.write_file("grid", grid);
    const testing_support::RunBy by(c.who, s);
    ASSERT_FALSE(by.program().empty());
    const testing_support::ChildSetup setup = by.setup(testing_support::in_session(s), {s.dir, s.home});
    if (c.colleagues) {
      ASSERT_TRUE(testing_support::share_with_group(s.dir, 4242, 02775));
      ASSERT_TRUE(testing_support::give_to(plane, testing_support::Identity{1001, 4242, {4242}}));
    }
    ASSERT_EQ(::chmod(plane.c_str(), c.colleagues ? 0644 : 0444), 0);
    ChildProgram run(by.program(), {"job.inp"}, setup);
    const int status = testing_support::exit_status(run.finish(120));
    ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity";
    const std::string console = Session::read_file(s.dir / "console.txt");
    EXPECT_EQ(status, 0) << console;
    EXPECT_FALSE(has(console, "error in opening file")) << console;
    EXPECT_TRUE(has(Session::read_file(s.dir / "plot.ps"), "%!PS")) << console;
    EXPECT_EQ(Session::read_file(plane), grid);
    struct stat after {};
    ASSERT_EQ(::stat(plane.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, c.colleagues ? 0644u : 0444u);
  }
}

}  // namespace
