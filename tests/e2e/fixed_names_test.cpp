// The files the real program makes under names it chooses itself, with something planted at the
// name before the run: a link to a file outside the working folder, a link to no file, a named
// pipe. The file a link leads to keeps its bytes, a link to no file makes none, a pipe is never
// written into (nor waited for), and the run writes what it writes with nothing planted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::Session;

const std::string kNotes = "a user's notes\n";

// A Gaussian cube of 2 x 2 x 2 values, one atom.
std::string small_cube(const std::string& values) {
  return " cube\n values\n    1    0.000000    0.000000    0.000000\n"
         "    2    0.500000    0.000000    0.000000\n    2    0.000000    0.500000    0.000000\n"
         "    2    0.000000    0.000000    0.500000\n    8    8.000000    0.500000    0.250000    "
         "0.125000\n" +
         values;
}

struct Row {
  const char* name;      // in the working folder, or in HOME after "~/"
  std::string commands;  // after the model's line
  bool piped = false;    // answers piped to an interactive run, not a commands file
};

enum class Planted { nothing, link_to_file, link_to_nothing, pipe };

struct PlantedRun {
  const Row* row;
  Planted planted;
  std::unique_ptr<Session> session;
  fs::path target;  // what a link leads to, outside the working folder
  testing_support::ChildSetup setup;
  int status = -1;
};

fs::path place(const Session& s, const std::string& name) {
  return name.starts_with("~/") ? s.home / name.substr(2) : s.dir / name;
}

// A file's text as two runs can compare it: the folders of the session named alike, and no line
// that holds a date, a time of day or a processor time. What is no plain file is not read (a pipe
// would hold the test).
std::string comparable(const Session& s, const fs::path& file) {
  static const std::regex clock(R"(\d\d/\d\d/\d{4}|\d\d:\d\d:\d\d|cpu time)");
  if (!fs::is_regular_file(fs::symlink_status(file))) return "(no plain file)";
  std::istringstream in(Session::read_file(file));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, clock)) continue;
    for (const auto& [path, word] :
         {std::pair{s.home.string(), "{home}"}, std::pair{s.dir.string(), "{dir}"}})
      for (auto at = line.find(path); at != std::string::npos; at = line.find(path))
        line.replace(at, path.size(), word);
    text += line + "\n";
  }
  return text;
}

TEST(FixedNames, APlantedLinkOrPipeChangesNothingAndNoOtherFile) {
  const std::string inte = "INTE\nDEN\nTOT\nALL\nEND\n\nZC\n+ATOM\nH2\nEND\n0.5\n0.3\n\nY\n";
  const std::vector<Row> rows = {
      {"job.out", "AXYZ\nm.xyz\n"},
      {"qubrex.check", "AXYZ\nm.xyz\n"},
      {"qubrex.inp", "AXYZ\nm.xyz\n", true},
      {"integr.tmp", inte},
      {"integrate_atom.incl", inte},
      {"pot.fmt", "ELEC\nCOU\nGR\n\n6.4\n"},
      {"zatomic.grd", "MASK\nCU\n\n\n2.0\n\n\n\n\n\n8 8 8\nDZ\n0 0\ndz.cube\n"},
      {"DAVU.potgrid", "GRID\nCU\nMASK\nv.cube\nm.cube\npoints.txt\n"},
      {"CP_search", "CRIT\nSTAT\nTOT\n\n\nX\n\n\n\n\n"},
      {"~/.config/kelpo/kelpo.ini", "AXYZ\nm.xyz\n"},
  };
  std::vector<PlantedRun> runs;
  for (const Row& row : rows)
    for (const Planted planted :
         {Planted::nothing, Planted::link_to_file, Planted::link_to_nothing, Planted::pipe}) {
      PlantedRun& run = runs.emplace_back(PlantedRun{&row, planted, std::make_unique<Session>(), {}, {}});
      const Session& s = *run.session;
      testing_support::library_in_ini(s);
      s.write_file("water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
      s.write_file("v.cube", small_cube("  1.0E+00  2.0E+00\n  3.0E+00  4.0E+00\n  5.0E+00  6.0E+00\n"
                                        "  7.0E+00  8.0E+00\n"));
      s.write_file("m.cube", small_cube("  1.0E+00  0.0E+00\n  0.0E+00  0.0E+00\n  0.0E+00  0.0E+00\n"
                                        "  0.0E+00  1.0E+00\n"));
      const std::string answers = "water.par\n" + row.commands + "STOP\n";
      s.write_file(row.piped ? "answers.txt" : "job.inp", answers);
      const fs::path name = place(s, row.name);
      // The initialization file a link leads to holds the settings of the session's own.
      run.target = s.home / "elsewhere/notes";
      fs::create_directories(run.target.parent_path());
      const std::string target_text =
          row.name == std::string("~/.config/kelpo/kelpo.ini") ? Session::read_file(name) : kNotes;
      std::ofstream(run.target) << target_text;
      if (planted != Planted::nothing) fs::remove(name);
      if (planted == Planted::link_to_nothing) fs::remove(run.target);
      if (planted == Planted::link_to_file || planted == Planted::link_to_nothing)
        fs::create_symlink(run.target, name);
      if (planted == Planted::pipe) {
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
      }
      run.setup = testing_support::in_session(s, row.piped ? "answers.txt" : "/dev/null");
      run.setup.threads = testing_support::kThreadsOfARun;
    }
  // A few runs at a time, each on few threads: the machine runs other tests beside these.
  const std::vector<int> statuses = testing_support::run_a_few_at_a_time(runs.size(), [&runs](std::size_t k) {
    const PlantedRun& run = runs[k];
    return std::make_unique<ChildProgram>(
        QUBREX_BINARY, run.row->piped ? std::vector<std::string>{} : std::vector<std::string>{"job.inp"},
        run.setup);
  });
  for (std::size_t k = 0; k < runs.size(); ++k) runs[k].status = statuses[k];

  const PlantedRun* baseline = nullptr;
  for (const PlantedRun& run : runs) {
    const Session& s = *run.session;
    const std::string name = run.row->name;
    const bool initialization_file = name.starts_with("~/");
    if (run.planted == Planted::nothing) baseline = &run;
    const char* planted[] = {"nothing", "a link to a file", "a link to no file", "a named pipe"};
    SCOPED_TRACE(name + " with " + planted[static_cast<int>(run.planted)] + " planted");
    const std::string console = Session::read_file(s.dir / "console.txt");
    if (run.status < 0 || !WIFEXITED(run.status)) {
      ADD_FAILURE() << "the run did not end\n" << console;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << console;
    // The target keeps its bytes; a link to no file makes none.
    EXPECT_EQ(fs::exists(run.target), run.planted != Planted::link_to_nothing);
    if (run.planted != Planted::link_to_nothing) {
      EXPECT_NE(Session::read_file(run.target), "");
      EXPECT_EQ(Session::read_file(run.target) == kNotes, !initialization_file);
    }
    // The run's own file takes the name (the initialization file in HOME is left as planted: it is
    // read through a link to a file, and a link to no file or a pipe is said).
    const fs::path file = place(s, name);
    if (!initialization_file) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    } else if (run.planted == Planted::link_to_nothing || run.planted == Planted::pipe) {
      EXPECT_NE(console.find("the initialization file is no plain file: " + file.string()), std::string::npos)
          << console;
      continue;
    }
    // What the run writes is what it writes with nothing planted (an older pot.fmt or DAVU.potgrid,
    // which other programs read, is kept under a dated name, and the report says so).
    ASSERT_NE(baseline, nullptr);
    ASSERT_EQ(baseline->row, run.row);
    for (const auto& entry : fs::directory_iterator(baseline->session->dir)) {
      const std::string written = entry.path().filename().string();
      if (!entry.is_regular_file() || written == "console.txt") continue;
      std::string text = comparable(s, s.dir / written);
      if (const auto kept = text.find(" the older ");
          kept != std::string::npos && run.planted != Planted::nothing)
        text.erase(kept, text.find('\n', kept) + 1 - kept);
      EXPECT_EQ(text, comparable(*baseline->session, entry.path())) << written;
    }
  }
}

}  // namespace
