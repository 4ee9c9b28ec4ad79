// The plot of a plane map draws the grid the run wrote. The real program is held (support/
// held_run.hpp) after the grid's question and before the grid is written; another planar grid is
// put at that name meanwhile. The run's grid takes a dated name beside that file, which stays as it
// is, and the plot is the plot of the run's own grid: the plot of the same map run undisturbed, the
// dated name aside. As root and as the user nobody (umask 0277), the file put there
// read-only as that umask makes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "support/child_program.hpp"
#include "support/folder_files.hpp"  // for matching_files
#include "support/held_run.hpp"
#include "support/runner.hpp"
#include "support/session.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::ChildSetup;
using testing_support::exit_status;
using testing_support::HeldRun;
using testing_support::Session;
using testing_support::SystemCall;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

// The plane map of `kind` (DEF, TOT) through the three atoms to p.grid, drawn in p1.ps.
std::string plane_job(const std::string& kind) {
  return "n2.par\nSTAT\n" + kind + "\nPL\n\nXY\nN1\n\nN2\n\nX1\n\n\n\n\n\n\np.grid\np1.ps\nN\nSTOP\n";
}

// A text with the names of the grid (asked or dated, with any folder) and dates and times made
// alike, for the comparison of two runs' files.
std::string masked(const std::string& text) {
  std::string out = std::regex_replace(text, std::regex(R"([^ ()]*p(_\d{8}_\d{6}(_\d+)?)?\.grid)"), "GRID");
  out = std::regex_replace(out, std::regex(R"(\d{1,4}[-/.:]\d{1,2}[-/.:]\d{1,4})"), "DATE");
  // A plot's own date and time.
  out = std::regex_replace(out, std::regex(R"(%%CreationDate:.*)"), "%%CreationDate:");
  out = std::regex_replace(out, std::regex(R"(\(\d{4} / \d{1,2} / \d{1,2}\))"), "(DATE)");
  out = std::regex_replace(out, std::regex(R"(\(\d{1,2} : \d{1,2}\))"), "(TIME)");
  return out;
}

// Folders of the session, each holding the model.
void folders_with_model(const Session& s, std::initializer_list<const char*> folders) {
  for (const char* folder : folders) {
    fs::create_directories(s.dir / folder);
    s.write_file(std::string(folder) + "/n2.par", kModel);
  }
}

// A run in a folder of the session, its console there, on one thread.
ChildSetup setup_in(const Session& s, const char* folder) {
  ChildSetup setup;
  setup.dir = s.dir / folder;
  setup.home = s.home;
  setup.errors_to_console = true;
  setup.threads = "1";
  return setup;
}

// The folders of a test: the plot of the same map undisturbed, another map's grid (the total
// density), and the run's own folder with its commands.
void with_references(Session& s) {
  folders_with_model(s, {"undisturbed", "other", "run"});
  s.write_file("undisturbed/job.inp", plane_job("DEF"));
  s.write_file("other/job.inp", plane_job("TOT"));
  s.write_file("run/job.inp", plane_job("DEF"));
  for (const char* folder : {"undisturbed", "other"}) {
    ChildProgram reference(QUBREX_BINARY, {"job.inp"}, setup_in(s, folder));
    ASSERT_EQ(exit_status(reference.finish(600)), 0) << Session::read_file(s.dir / folder / "console.txt");
  }
}

TEST(DatedGridPlot, APlotDrawsTheGridTheRunWroteNotAFilePutAtItsName) {
  for (const testing_support::Runner& who : testing_support::runners()) {
    SCOPED_TRACE(who.label);
    Session s;
    with_references(s);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string other_grid = Session::read_file(s.dir / "other/p.grid");
    ASSERT_NE(masked(other_grid), masked(Session::read_file(s.dir / "undisturbed/p.grid")));

    const testing_support::RunBy by(who, s);
    ASSERT_FALSE(by.program().empty());
    ChildSetup setup = setup_in(s, "run");
    if (who.other()) setup.prepare = [] { ::umask(0277); };
    HeldRun run(by.program(), {"job.inp"}, by.setup(setup, {s.dir / "run", s.home}),
                testing_support::after_its_question("p.grid"));
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
    // Another run of the same user under umask 0277 completes its grid of the name: read-only.
    const fs::path placed = s.write_file("run/p.grid", other_grid);
    fs::permissions(placed, fs::perms::owner_read);
    ASSERT_TRUE(by.give(placed));
    run.go_on();
    ASSERT_EQ(exit_status(run.child().finish(600)), 0) << Session::read_file(s.dir / "run/console.txt");

    // The file put at the name stays; the run's grid is beside it, under the dated name it says.
    EXPECT_EQ(Session::read_file(s.dir / "run/p.grid"), other_grid);
    const auto dated = testing_support::matching_files(s.dir / "run", R"(p_\d{8}_\d{6}\.grid)");
    ASSERT_EQ(dated.size(), 1u) << Session::read_file(s.dir / "run/console.txt");
    EXPECT_EQ(masked(Session::read_file(dated[0])), masked(Session::read_file(s.dir / "undisturbed/p.grid")));
    EXPECT_NE(Session::read_file(s.dir / "run/console.txt")
                  .find(" The new file is named : " + dated[0].filename().string() + "\n"),
              std::string::npos);
    // The plot is that of the run's own grid.
    const std::string plot = Session::read_file(s.dir / "run/p1.ps");
    ASSERT_FALSE(plot.empty()) << Session::read_file(s.dir / "run/console.txt");
    // (Compared whole, but not printed: a plot is thousands of lines.)
    EXPECT_TRUE(masked(plot) == masked(Session::read_file(s.dir / "undisturbed/p1.ps")))
        << "the plot differs from the plot of the map run undisturbed";
    EXPECT_FALSE(masked(plot) == masked(Session::read_file(s.dir / "other/p1.ps")));
    EXPECT_TRUE(testing_support::matching_files(s.dir / "run", R"(\..*\.part)").empty());
  }
}

// PLOT draws the grid file its question opened and judged: another grid put at the name after the
// question (here once the plot file is asked, the grid's header read) is not what is drawn. As root
// and as the user nobody (umask 0277).
TEST(DatedGridPlot, PlotDrawsTheGridItsQuestionOpenedNotAFilePutAtItsNameSince) {
  for (const testing_support::Runner& who : testing_support::runners()) {
    SCOPED_TRACE(who.label);
    Session s;
    folders_with_model(s, {"def", "tot", "reference", "run"});
    s.write_file("def/job.inp", plane_job("DEF"));
    s.write_file("tot/job.inp", plane_job("TOT"));
    for (const char* folder : {"def", "tot"}) {
      ChildProgram map(QUBREX_BINARY, {"job.inp"}, setup_in(s, folder));
      ASSERT_EQ(exit_status(map.finish(600)), 0) << Session::read_file(s.dir / folder / "console.txt");
    }
    const std::string def_grid = Session::read_file(s.dir / "def/p.grid");
    const std::string tot_grid = Session::read_file(s.dir / "tot/p.grid");
    const std::string plot_job = "n2.par\nPLOT\np.grid\np2.ps\nN\nSTOP\n";
    for (const char* folder : {"reference", "run"}) {
      s.write_file(std::string(folder) + "/p.grid", def_grid);
      s.write_file(std::string(folder) + "/job.inp", plot_job);
    }
    {
      ChildProgram reference(QUBREX_BINARY, {"job.inp"}, setup_in(s, "reference"));
      ASSERT_EQ(exit_status(reference.finish(600)), 0) << Session::read_file(s.dir / "reference/console.txt");
    }

    const testing_support::RunBy by(who, s);
    ASSERT_FALSE(by.program().empty());
    ASSERT_TRUE(by.give(s.dir / "run/p.grid"));
    ChildSetup setup = setup_in(s, "run");
    if (who.other()) setup.prepare = [] { ::umask(0277); };
    HeldRun run(by.program(), {"job.inp"}, by.setup(setup, {s.dir / "run", s.home}),
                testing_support::after_its_question("p2.ps"));
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
    fs::rename(s.dir / "run/p.grid", s.dir / "run/p.kept");
    s.write_file("run/p.grid", tot_grid);
    run.go_on();
    ASSERT_EQ(exit_status(run.child().finish(600)), 0) << Session::read_file(s.dir / "run/console.txt");

    const std::string plot = Session::read_file(s.dir / "run/p2.ps");
    ASSERT_FALSE(plot.empty()) << Session::read_file(s.dir / "run/console.txt");
    // (Compared whole, but not printed: a plot is thousands of lines.)
    EXPECT_TRUE(masked(plot) == masked(Session::read_file(s.dir / "reference/p2.ps")))
        << "the plot is not the plot of the grid the question opened";
    EXPECT_EQ(Session::read_file(s.dir / "run/p.grid"), tot_grid);
    EXPECT_EQ(Session::read_file(s.dir / "run/p.kept"), def_grid);
  }
}

// The drawing of a plane map reads the grid its run committed: the run held right after the grid took
// its name, a link to another map's grid (a file the runner may read, the run's own grid moved away)
// is put there. The plot is that of the run's own grid, and the link stays. As root and as the user
// nobody.
TEST(DatedGridPlot, APlotDrawsTheGridItsRunCommittedNotALinkPutAtItsNameAfter) {
  for (const testing_support::Runner& who : testing_support::runners()) {
    SCOPED_TRACE(who.label);
    Session s;
    with_references(s);
    if (::testing::Test::HasFatalFailure()) return;
    const testing_support::RunBy by(who, s);
    ASSERT_FALSE(by.program().empty());
    ASSERT_TRUE(by.give(s.dir / "other"));
    HeldRun run(by.program(), {"job.inp"}, by.setup(setup_in(s, "run"), {s.dir / "run", s.home}),
                testing_support::right_after([](const SystemCall& call) {
                  return call.renames() && call.paths.size() == 2 &&
                         fs::path(call.paths[1]).filename() == "p.grid";
                }));
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
    fs::rename(s.dir / "run/p.grid", s.dir / "moved.grid");
    fs::create_symlink(s.dir / "other/p.grid", s.dir / "run/p.grid");
    run.go_on();
    ASSERT_EQ(exit_status(run.child().finish(600)), 0) << Session::read_file(s.dir / "run/console.txt");
    EXPECT_TRUE(fs::is_symlink(s.dir / "run/p.grid"));
    const std::string plot = Session::read_file(s.dir / "run/p1.ps");
    ASSERT_FALSE(plot.empty()) << Session::read_file(s.dir / "run/console.txt");
    EXPECT_TRUE(masked(plot) == masked(Session::read_file(s.dir / "undisturbed/p1.ps")))
        << "the plot differs from the plot of the map run undisturbed";
  }
}

}  // namespace
