// How often a run opens the files it reads by their names, on the real program: each command that
// loads the species data opens the atomic tables and wave-function files once, the van der Waals
// energy its coefficients file once, GRID a planar grid its question named once; what is put at such
// a name after that open is not read by the command. Counted under strace; held at the open with the
// tests' ptrace hold (support/held_run.hpp), as root and as the user nobody (umask 0277).
#include <fcntl.h>  // for the flags of the open the run is held at
#include <gtest/gtest.h>
#include <sys/stat.h>  // for umask
#include <sys/syscall.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lib/fortran_format.hpp"  // for fmt_e
#include "support/binary_run.hpp"  // for in_session
#include "support/child_program.hpp"
#include "support/held_run.hpp"
#include "support/outside_tools.hpp"  // for strace
#include "support/runner.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"  // for write_library_ini, shipped_library
#include "support/text_count.hpp"       // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::exit_status;
using testing_support::has;
using testing_support::Session;
using testing_support::SystemCall;

const fs::path kExamples = fs::path(QUBREX_SOURCE_DIR) / "examples";

const std::string kPoint = "STAT\nTOT\nPT\n\n\n5.3785 5.2929 5.0\n\npoint.txt\n";

// A planar grid of 11 x 11 points over 4 x 4 Angstrom listing one atom.
std::string planar_grid() {
  std::ostringstream out;
  out << "-- hand-made plane  ; Z =   0.00000\n"
      << "    1    4.0000    4.0000    0.0000   !  #atoms  dimX dimY dimZ (Angstrom)\n"
      << " O1         0.5000       0.5000       0.0000\n"
      << "   11   11    1   ! NX  NY  NZ \n";
  for (int j = 0; j < 11; ++j)
    for (int i = 0; i < 11; ++i)
      out << " " << fortran::fmt_e(0.1 * i + 0.01 * j, 13, 6) << (i % 5 == 4 || i == 10 ? "\n" : "");
  return out.str();
}

// The session's folder with the models, a planar grid and the commands file `job`.
void lay_out(const Session& s, const std::string& job) {
  for (const char* model : {"water.par", "water_dimer.par"})
    s.write_file(model, Session::read_file(kExamples / model));
  s.write_file("in.grid", planar_grid());
  s.write_file("job.inp", job);
}

// The successful opens to read of a file whose last part is `name`, in strace's log.
int opens_of(const std::string& log, const std::string& name) {
  static const std::regex open(R"re(openat\([^"]*"([^"]*)", ([A-Z_|]+)[^)]*\) = \d+)re");
  int count = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch call;
    if (std::regex_search(line, call, open) && fs::path(call[1].str()).filename() == name &&
        has(call[2].str(), "O_RDONLY") && !has(call[2].str(), "O_CREAT"))
      ++count;
  }
  return count;
}

// One STAT opens the tables and the wave functions once; a second command reads them afresh, as it
// reads a file edited between the two. The van der Waals energy opens its coefficients file once,
// GRID its planar grid once.
TEST(InputOpens, EachCommandOpensTheFilesItReadsOnceByTheirNames) {
  QUBREX_REQUIRE_TOOL(testing_support::strace());
  struct Case {
    const char* label;
    std::string job;
    std::vector<std::pair<std::string, int>> opens;  // a file and its opens by name
  };
  const Case cases[] = {
      {"one STAT", "water.par\n" + kPoint, {{"kelpo.tab", 1}, {"WAVEF", 1}}},
      {"two STATs", "water.par\n" + kPoint + kPoint, {{"kelpo.tab", 2}, {"WAVEF", 2}}},
      {"the van der Waals energy",
       "water_dimer.par\nENER\nVDW\nZONE 1\nFINI\n55501\nZONE 2\nFINI\n55501\n",
       {{"vdw_LJ_ER_uff.dat", 1}}},
      {"GRID on a planar grid", "water.par\nGRID\nPL\nSCAL\nin.grid\n2\nout.grid\n", {{"in.grid", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    lay_out(s, c.job + "STOP\n");
    testing_support::write_library_ini(s.home, testing_support::shipped_library());
    const fs::path log = s.dir.parent_path() / "calls.log";
    ChildProgram run(testing_support::strace().command,
                     {"-f", "-qq", "-e", "trace=openat", "-o", log.string(), QUBREX_BINARY, "job.inp"},
                     testing_support::in_session(s));
    ASSERT_EQ(exit_status(run.finish(600)), 0) << Session::read_file(s.dir / "console.txt");
    const std::string calls = Session::read_file(log);
    ASSERT_TRUE(has(calls, "execve(") || has(calls, "openat(")) << calls;
    for (const auto& [file, opens] : c.opens)
      EXPECT_EQ(opens_of(calls, file), opens) << file << "\n" << calls;
  }
}

// The run held right after it opened the file `name` (its last part) once its report is made.
std::function<bool(const SystemCall&)> right_after_its_open(const std::string& name) {
  auto report_made = std::make_shared<bool>(false);
  return testing_support::right_after([report_made, name](const SystemCall& call) {
    if (call.number != SYS_openat) return false;
    if (call.names_ending("job.out")) *report_made = true;
    return *report_made && (call.arguments[2] & (O_ACCMODE | O_CREAT)) == O_RDONLY && call.names_ending(name);
  });
}

// The tables file and the wave-function file that kelpo.ini names, and a planar grid that GRID's
// question named, replaced by another file right after the run opened them: the command reads what
// that open found, and computes what it computes without the replacement.
TEST(InputOpens, AFilePutAtAnInputsNameAfterItsOpenIsNotRead) {
  struct Case {
    const char* file;     // in the run's folder
    const char* key;      // of kelpo.ini, which names the file; none for the grid
    const char* shipped;  // the library file it is a copy of
    std::string job;
    const char* output;
    const char* replacement;  // read, it ends the run
  };
  const Case cases[] = {
      {"own.tab", "TABL", "kelpo.tab", "water.par\n" + kPoint, "point.txt",
       "CHEM\nnot the file the run opened\n"},
      {"own.wavef", "WAVE", "WAVEF", "water.par\n" + kPoint, "point.txt", "not the file the run opened\n"},
      {"in.grid", nullptr, nullptr, "water.par\nGRID\nPL\nSCAL\nin.grid\n2\nout.grid\n", "out.grid",
       "not the file the run opened\n"},
  };
  for (const testing_support::Runner& r : testing_support::runners()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(r.label + ", " + c.file);
      // What the command computes from the file as it is.
      std::string expected;
      {
        Session s;
        lay_out(s, c.job + "STOP\n");
        testing_support::write_library_ini(s.home, testing_support::shipped_library());
        ChildProgram run(QUBREX_BINARY, {"job.inp"}, testing_support::in_session(s));
        ASSERT_EQ(exit_status(run.finish(120)), 0) << Session::read_file(s.dir / "console.txt");
        expected = Session::read_file(s.dir / c.output);
        ASSERT_FALSE(expected.empty());
      }
      Session s;
      const testing_support::RunBy by(r, s);
      lay_out(s, c.job + "STOP\n");
      if (c.key != nullptr) {
        s.write_file(c.file, Session::read_file(by.library() / c.shipped));
        by.write_ini(s.home, {{c.key, (s.dir / c.file).string()}});
      } else {
        by.write_ini(s.home);
      }
      testing_support::ChildSetup setup = testing_support::in_session(s);
      setup.threads = "1";
      if (r.other()) setup.prepare = [] { ::umask(0277); };
      testing_support::HeldRun run(by.program(), {"job.inp"}, by.setup(setup, {s.dir.parent_path()}),
                                   right_after_its_open(c.file));
      ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "console.txt");
      fs::rename(s.dir / c.file, s.dir.parent_path() / "kept");
      s.write_file(c.file, c.replacement);
      run.go_on();
      const int status = run.child().finish(120);
      const std::string console = Session::read_file(s.dir / "console.txt");
      ASSERT_NE(exit_status(status), testing_support::kIdentityNotTaken);
      EXPECT_EQ(exit_status(status), 0) << console;
      EXPECT_EQ(Session::read_file(s.dir / c.output), expected) << console;
      EXPECT_FALSE(has(console, "not the file the run opened")) << console;
    }
  }
}

}  // namespace
