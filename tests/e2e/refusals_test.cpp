// The real program given bad input: each case ends with a non-zero status and a message naming the
// file and line, or the answer, that is wrong, and leaves no output. A long run shows its progress
// on a console that is a pipe while it runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"  // for read_console_until
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const fs::path source(QUBREX_SOURCE_DIR);

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A 2 x 2 x 2 cube of one atom with the given atom count, atom lines and values.
std::string cube(int atoms, const std::string& atom_lines, const std::string& values) {
  return "tiny\ncube\n" + std::to_string(atoms) +
         "    0.000000    0.000000    0.000000\n"
         "    2    1.000000    0.000000    0.000000\n"
         "    2    0.000000    1.000000    0.000000\n"
         "    2    0.000000    0.000000    1.000000\n" +
         atom_lines + values;
}

const std::string kAtom = "    8    8.000000    0.500000    0.500000    0.500000\n";
const std::string kValues =
    "  1.0E-01  2.0E-01\n  3.0E-01  4.0E-01\n  5.0E-01  6.0E-01\n  7.0E-01  8.0E-01\n";

// An X-PLOR map whose header line 5 is given; the reader stops there.
std::string xplor(const std::string& line5) {
  return "\n       2\nREMARK a hand-made map\nREMARK line 5 is the header of the axes\n" + line5 +
         "\n 0.10000E+02 0.10000E+02 0.10000E+02 0.90000E+02 0.90000E+02 0.90000E+02\nZYX\n 0\n";
}

struct Case {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // written before the run
  std::string commands;                                    // after the parameters file's line
  std::vector<std::string> message;                        // pieces of the console's message
  std::string output;                                      // a file the run must not leave
};

TEST(Refusals, BadFilesAndAnswersEndTheRunNamingThem) {
  const std::string water = Session::read_file(source / "examples/water.par");
  const std::string scal = "GRID\nCU\nSCAL\nin.cube\n2\nout.cube\n";
  const std::string point = "STAT\nTOT\nPT\n\n\n5.0 5.0 5.0\n\npoint.txt\n";
  const std::vector<Case> cases = {
      {"X-PLOR axis whose upper index is below its lower one",
       {{"in.xplor", xplor("      10      20      19      10       1      10      10       1      10")}},
       "GRID\nXP\nDIFF\nin.xplor\nin.xplor\nout.xplor\n",
       {"file in.xplor, line 5", "upper index not below the lower one (axis 1)"},
       "out.xplor"},
      {"cube value NaN",
       {{"in.cube", cube(1, kAtom, "  nan  2.0E-01\n" + kValues.substr(19))}},
       scal,
       {"file in.cube, line 8, field grid value 1 'nan'"},
       "out.cube"},
      {"cube value beyond a double",
       {{"in.cube", cube(1, kAtom, "  1.0E+400  2.0E-01\n" + kValues.substr(19))}},
       scal,
       {"file in.cube, line 8, field grid value 1"},
       "out.cube"},
      {"cube of atom count 0 followed by an atom line",
       {{"in.cube", cube(0, kAtom, kValues)}},
       scal,
       {"more values than the header announces (8)", "file in.cube"},
       "out.cube"},
      {"cube with more values than its header",
       {{"in.cube", cube(1, kAtom, kValues + "  9.0E-01\n")}},
       scal,
       {"more values than the header announces (8)", "file in.cube, line 12"},
       "out.cube"},
      {"cube announcing more atoms than it holds",
       {{"in.cube", cube(3, kAtom, kValues)}},
       scal,
       {"file in.cube, line 8, field atomic number, charge and position of atom 2"},
       "out.cube"},
      {"cube of two orbitals",
       {{"in.cube", cube(-1, kAtom, "    2    1    2\n" + kValues + kValues)}},
       scal,
       {"a cube of 2 orbitals", "file in.cube, line 8"},
       "out.cube"},
      {"valence kappa below zero",
       {{"water.par", replaced(water, "  1.16  1.20", " -1.16  1.20")}},
       point,
       {"ERROR READING KAPPAs #       2", "the valence kappa (kappa1, the first value) must be above 0"},
       "point.txt"},
      {"multipole kappa below zero",
       {{"water.par", replaced(water, "  1.16  1.20", "  1.16 -1.16")}},
       point,
       {"kappa2 is zero for a multipole level", "ATOM H1", "Kappa set #  2"},
       "point.txt"},
      {"operator with a coefficient",
       {{"water.par", replaced(water, "\n X,Y,Z\n", "\n 2X,Y,Z\n")}},
       point,
       {"ERROR IN SYMMETRY OPERATOR No :", "\"2X\" cannot be read as written"},
       "point.txt"},
      {"operator with a fraction run into its axis",
       {{"water.par", replaced(water, "\n X,Y,Z\n", "\n X,Y,Z+1/2X\n")}},
       point,
       {"ERROR IN SYMMETRY OPERATOR No :", "\"Z+1/2X\" cannot be read as written"},
       "point.txt"},
      {"population beyond any atom",
       {{"water.par", replaced(water, "  6.32  0.00", "  1e308 0.00")}},
       point,
       {"atom O1 WAT 1", "found \"1e308\" as value 1"},
       "point.txt"},
      {"symmetry answer that names no operation",
       {{"water.par", water}},
       "STAT\nTOT\nPT\nabc\n\n5.0 5.0 5.0\n\npoint.txt\n",
       {"ORTEP symmetry code names no symmetry operation: abc"},
       "point.txt"},
      {"integration grid beyond memory",
       {{"water.par", water}},
       "INTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n100000 100000 100000\n\n",
       {"integration: the grid of 100000 x 100000 x 100000 nodes needs"},
       ""},
  };
  // The program waits 10 s after an error in a commands-file run: the cases run side by side, a few
  // at a time and each on few threads, each in a folder of its own.
  Session s;
  testing_support::library_in_ini(s);
  std::vector<testing_support::ChildSetup> setups;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const fs::path dir = s.dir / ("case" + std::to_string(k));
    fs::create_directory(dir);
    bool own_model = false;
    for (const auto& [name, text] : c.files) {
      s.write_file((dir.filename() / name).string(), text);
      own_model = own_model || name == "water.par";
    }
    if (!own_model) s.write_file((dir.filename() / "water.par").string(), water);
    s.write_file((dir.filename() / "job.inp").string(), "water.par\n" + c.commands + "STOP\n");
    testing_support::ChildSetup& setup = setups.emplace_back(testing_support::in_session(s));
    setup.dir = dir;
    setup.threads = testing_support::kThreadsOfARun;
  }
  const std::vector<int> statuses =
      testing_support::run_a_few_at_a_time(cases.size(), [&setups](std::size_t k) {
        return std::make_unique<testing_support::ChildProgram>(
            QUBREX_BINARY, std::vector<std::string>{"job.inp"}, setups[k]);
      });
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const fs::path dir = s.dir / ("case" + std::to_string(k));
    const int status = statuses[k];
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string console = Session::read_file(dir / "console.txt");
    const std::string said = console + Session::read_file(dir / "job.out");
    for (const std::string& piece : c.message) {
      EXPECT_NE(said.find(piece), std::string::npos) << piece << "\n" << console;
    }
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(dir / c.output));
    }
  }
}

// An integration of hours on a console that is a pipe (a log file, a batch queue): its first plane
// is shown while it runs, not held back until a buffer fills or the run ends.
TEST(Refusals, LongIntegrationShowsItsPlanesThroughAPipe) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n2000 2000 2000\n\nSTOP\n");
  const std::string commands = (s.dir / "job.inp").string();
  testing_support::ChildSetup setup = testing_support::in_session(s);
  setup.pipes = true;
  setup.errors_to_console = false;
  testing_support::ChildProgram run(QUBREX_BINARY, {commands}, setup);
  ASSERT_TRUE(run.started());
  run.close_input();
  std::string console;
  const bool shown = testing_support::read_console_until(run, "computing plane      1/  2000", console);
  const bool running = !run.ended();
  kill(run.pid(), SIGTERM);
  run.finish(60);
  run.close_console();
  EXPECT_TRUE(shown) << console;
  EXPECT_TRUE(running) << "the run ended before its first plane was seen";
  EXPECT_NE(console.find("integration over 8000000000 nodes: the planes are shown as they are done"),
            std::string::npos);
}

}  // namespace
