// The real program held at a point of a run (support/held_run.hpp: before a system call, however long
// the test needs) while something else happens to its output's name: another run completes its
// output of the same name, a link is put there, a dated name is taken. As root and as the user
// nobody. Whatever came to the name stays as it is; the run's output takes a dated name beside it
// and the run ends well.
#include <fcntl.h>  // for O_CREAT: a file the run makes
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/cube_header.hpp"
#include "support/folder_files.hpp"  // for matching_files
#include "support/held_run.hpp"
#include "support/identity.hpp"  // for take_real_identity
#include "support/runner.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::ChildSetup;
using testing_support::HeldRun;
using testing_support::Session;
using testing_support::SystemCall;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

using testing_support::has;

// STAT TOT CU of the model on n x n x n points to the file named.
std::string cube_job(int n, const std::string& file) {
  const std::string points = std::to_string(n);
  return "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n" + points + " " + points + " " + points + "\n" + file +
         "\n";
}

using testing_support::cube_points;

// Who runs the program: root (when the tests do), or the user nobody, which runs a copy of the
// program and its library in a folder of the session's own (the build's folder may be closed to it)
// in folders given to it.
using testing_support::Runner;
using testing_support::runners;

std::string program_for(const Session& s, const Runner& r) { return testing_support::RunBy(r, s).program(); }

// The setup of a run in `folder` of the session; for nobody, the session's folders are its own.
ChildSetup setup_for(const Session& s, const Runner& r, const fs::path& folder) {
  ChildSetup setup = testing_support::in_session(s);
  setup.dir = folder;
  setup.threads = "1";
  return testing_support::RunBy(r, s).setup(setup, {s.dir.parent_path()});
}

using testing_support::exit_status;

// The folder "run" of the session, with the model and the commands file `job` in it.
void run_folder(const Session& s, const std::string& job) {
  fs::create_directories(s.dir / "run");
  s.write_file("run/n2.par", kModel);
  s.write_file("run/job.inp", job);
}

// ELEC's GRASP grid over an older pot.fmt in the folder "run", and the point its run is held at:
// the move of the older grid to a dated name (`dated_name` matches it) as the new grid completes.
const std::string kGraspJob = "n2.par\nELEC\nCOU\nGR\n\n6.4\nSTOP\n";
std::function<bool(const SystemCall&)> moves_older_grid(const std::regex& dated_name) {
  return [&dated_name](const SystemCall& call) {
    return call.renames() && call.paths.size() == 2 && call.names_ending("pot.fmt") &&
           std::regex_match(call.paths[1], dated_name);
  };
}

// Two runs name one output. Run X, started on a bare commands-file name (its outputs named without
// their folder), is held after its question; run Y, in another folder, writes its own cube there
// whole. X, completed later, keeps Y's cube and takes a dated name.
TEST(HeldRuns, AnotherRunsOutputCompletedAfterTheQuestionIsKept) {
  for (const Runner& r : runners()) {
    SCOPED_TRACE(r.label);
    Session s;
    for (const char* run : {"x", "y"}) {
      fs::create_directories(s.dir / run);
      s.write_file(std::string(run) + "/n2.par", kModel);
    }
    s.write_file("x/job.inp", cube_job(5, "a.cube") + "STOP\n");
    s.write_file("y/job.inp", cube_job(6, "../x/a.cube") + "STOP\n");
    const std::string program = program_for(s, r);
    HeldRun x(program, {"job.inp"}, setup_for(s, r, s.dir / "x"),
              testing_support::after_its_question("a.cube"));
    ASSERT_TRUE(x.held()) << Session::read_file(s.dir / "x/console.txt");
    ChildProgram y(program, {"job.inp"}, setup_for(s, r, s.dir / "y"));
    EXPECT_EQ(exit_status(y.finish(600)), 0) << Session::read_file(s.dir / "y/console.txt");
    x.go_on();
    EXPECT_EQ(exit_status(x.child().finish(600)), 0) << Session::read_file(s.dir / "x/console.txt");
    EXPECT_EQ(cube_points(s.dir / "x/a.cube"), "6;6;6;");
    const auto dated = testing_support::matching_files(s.dir / "x", R"(a_\d{8}_\d{6}\.cube)");
    ASSERT_EQ(dated.size(), 1u) << Session::read_file(s.dir / "x/console.txt");
    EXPECT_EQ(cube_points(dated[0]), "5;5;5;");
    EXPECT_TRUE(has(Session::read_file(s.dir / "x/console.txt"),
                    " Warning! The file  a.cube  already exists !\n The new file is named : " +
                        dated[0].filename().string() + "\n"));
    EXPECT_TRUE(testing_support::matching_files(s.dir / "x", R"(\..*\.part)").empty());
  }
}

// The cube of STAT is one output from its question to its commit: the temporary file its question
// makes beside the cube's name is the one that takes the name, and no second one is made for it.
// Every call of the run is watched, none held.
TEST(HeldRuns, TheCubeIsWrittenOnTheTemporaryFileItsQuestionMade) {
  Session s;
  run_folder(s, cube_job(5, "a.cube") + "STOP\n");
  auto made = std::make_shared<std::vector<std::string>>();
  const auto watch = [made](const SystemCall& call) {
    if (call.number == SYS_openat && (call.arguments[2] & O_CREAT) != 0 &&
        call.names_holding(".a.cube.qubrex-"))
      made->push_back(call.paths[0]);
    return false;
  };
  ChildSetup setup = testing_support::in_session(s);
  setup.dir = s.dir / "run";
  setup.threads = "1";
  HeldRun run(QUBREX_BINARY, {"job.inp"}, setup, watch);
  EXPECT_FALSE(run.held());
  EXPECT_EQ(exit_status(run.child().finish(600)), 0) << Session::read_file(s.dir / "run/console.txt");
  EXPECT_EQ(cube_points(s.dir / "run/a.cube"), "5;5;5;");
  EXPECT_EQ(made->size(), 1u);
  EXPECT_TRUE(testing_support::matching_files(s.dir / "run", R"(\..*\.part)").empty());
}

// A run whose real user may not write its folder while its effective user may (a program started
// set-user-ID, or by a tool that changes the real user alone): the run judges by the real user
// (access(2)) that no temporary file can be made beside an output, and its question makes the
// output in place, where its effective user may. GRID's PS format writes no grid: the output its
// question made is let go unwritten, and removed, while its name holds it. The run held at that
// removal, another run's file or a link is put at the name: it stays as it is; and the run ends
// well, leaving nothing beside it.
TEST(HeldRuns, AnOutputItsQuestionMadeInPlaceIsRemovedOnlyWhileItsNameHoldsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a real user other than the effective one: run as root";
  struct Case {
    const char* label;
    std::function<void(const fs::path& name, const fs::path& beside)> put;
    std::string entry;  // what the name holds after it, as entry_at tells
  };
  const auto entry_at = [](const fs::path& name) {
    const fs::file_status status = fs::symlink_status(name);
    if (fs::is_symlink(status)) return "a link to " + fs::read_symlink(name).string();
    if (fs::is_regular_file(status)) return "a file holding " + Session::read_file(name);
    return std::string(fs::exists(status) ? "something else" : "nothing");
  };
  const Case cases[] = {
      {"another run's file",
       [](const fs::path& name, const fs::path& beside) {
         std::ofstream(beside) << "another run's grid\n";
         fs::rename(beside, name);
       },
       "a file holding another run's grid\n"},
      {"a link",
       [](const fs::path& name, const fs::path& beside) {
         fs::create_symlink("elsewhere.cube", beside);
         fs::rename(beside, name);
       },
       "a link to elsewhere.cube"},
      {"nothing", [](const fs::path&, const fs::path&) {}, "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    const fs::path run_dir = s.dir / "run";
    fs::create_directories(run_dir);
    ASSERT_EQ(::chmod(run_dir.c_str(), 0755), 0);
    s.write_file("run/n2.par", kModel);
    s.write_file("run/in.cube", "a grid PS never reads\n");
    s.write_file("run/job.inp", "n2.par\nGRID\nPS\nSCAL\nin.cube\n2\nout.cube\nSTOP\n");
    ChildSetup setup = testing_support::in_session(s);
    setup.dir = run_dir;
    setup.threads = "1";
    // The real user nobody, the effective user root.
    setup.prepare = [] {
      if (!testing_support::take_real_identity(testing_support::nobody_identity()))
        ::_exit(testing_support::kIdentityNotTaken);
    };
    const auto removal = [](const SystemCall& call) {
      return (call.removes() || call.renames()) && !call.paths.empty() &&
             fs::path(call.paths[0]).filename() == "out.cube";
    };
    HeldRun run(QUBREX_BINARY, {"job.inp"}, setup, removal);
    ASSERT_TRUE(run.held()) << Session::read_file(run_dir / "console.txt");
    // Made in place by its question, not staged: the name holds it, empty, and no temporary file.
    EXPECT_EQ(entry_at(run_dir / "out.cube"), "a file holding ");
    EXPECT_TRUE(testing_support::matching_files(run_dir, R"(\..*)").empty());
    c.put(run_dir / "out.cube", s.dir / "beside");
    run.go_on();
    const std::string console = Session::read_file(run_dir / "console.txt");
    EXPECT_EQ(exit_status(run.child().finish(600)), 0) << console;
    EXPECT_EQ(entry_at(run_dir / "out.cube"), c.entry) << console;
    EXPECT_TRUE(testing_support::matching_files(run_dir, R"(\..*|out_.*)").empty());
  }
}

// A link put at an output's name after its question, which found nothing there, to a file outside
// (run as root in a shared folder, the link another user's): the grid of STAT, the result of a GRID
// operation and a plot are never written through it. The file keeps its bytes, the link stays, and
// the output takes a dated name.
TEST(HeldRuns, ALinkPutAtAnOutputsNameAfterItsQuestionIsNeverWrittenThrough) {
  struct Case {
    const char* label;
    std::string commands;
    const char* name;     // the output's name
    const char* pattern;  // its dated name
    const char* holds;    // a piece of the output
  };
  const std::string plane = "n2.par\nSTAT\nDEF\nPL\n\nXY\nN1\n\nN2\n\nX1\n\n\n\n\n\n\np.grid\np1.ps\nN\n";
  const Case cases[] = {
      {"the grid of STAT", cube_job(5, "out.cube") + "STOP\n", "out.cube", R"(out_\d{8}_\d{6}\.cube)",
       "    5 "},
      {"the result of GRID",
       cube_job(5, "t.cube") +
           "STAT\nNEU\nCU\n\n\n\n\n\n\n\n\n5 5 5\nn.cube\nGRID\nCU\nDIFF\nt.cube\nn.cube\n"
           "out.cube\nSTOP\n",
       "out.cube", R"(out_\d{8}_\d{6}\.cube)", "    5 "},
      {"a plot", plane + "PLOT\np.grid\nout.ps\nN\nSTOP\n", "out.ps", R"(out_\d{8}_\d{6}\.ps)", "%%Trailer"},
  };
  for (const Runner& r : runners()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", " + r.label);
      Session s;
      run_folder(s, c.commands);
      const fs::path outside = s.write_file("outside.txt", "another user's file\n");
      const std::string program = program_for(s, r);
      HeldRun run(program, {"job.inp"}, setup_for(s, r, s.dir / "run"),
                  testing_support::after_its_question(c.name));
      ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
      const fs::path name = s.dir / "run" / c.name;
      fs::create_symlink(outside, name);
      testing_support::give_to(name, testing_support::Identity{0, 0, {}});
      run.go_on();
      EXPECT_EQ(exit_status(run.child().finish(600)), 0) << Session::read_file(s.dir / "run/console.txt");
      EXPECT_EQ(Session::read_file(outside), "another user's file\n");
      EXPECT_TRUE(fs::is_symlink(name));
      const auto dated = testing_support::matching_files(s.dir / "run", c.pattern);
      ASSERT_EQ(dated.size(), 1u) << Session::read_file(s.dir / "run/console.txt");
      EXPECT_TRUE(has(Session::read_file(dated[0]), c.holds));
      EXPECT_TRUE(testing_support::matching_files(s.dir / "run", R"(\..*\.part)").empty());
    }
  }
}

// Two runs finish within one second on one existing name (a.cube): the first chooses the dated name,
// and the other takes it before the first has opened it, or before the first's output is complete.
// The first takes the next free name ("_2" within the same second, as the user guide says) and ends
// well; the other's file stays. The second run is played by the test, which puts a file at the dated
// name the first run chose at the point it is held at: right after its look at the name that does
// not follow a link (it has looked for a file and for a link there, and found neither), before its
// opening; or as its complete output is about to take the name.
TEST(HeldRuns, ADatedNameTakenMeanwhileGivesTheNextFreeOne) {
  // The dated name of a.cube a call names.
  const std::regex dated_name(R"((?:.*/)?(a_\d{8}_\d{6}\.cube))");
  const auto names_dated = [dated_name](const SystemCall& call, std::string* found) {
    for (const std::string& path : call.paths) {
      std::smatch m;
      if (std::regex_match(path, m, dated_name)) {
        if (found != nullptr) *found = m[1];
        return true;
      }
    }
    return false;
  };
  struct Case {
    const char* label;
    bool at_commit;
  };
  for (const Runner& r : runners()) {
    for (const Case c : {Case{"before it is opened", false}, Case{"before the output takes it", true}}) {
      SCOPED_TRACE(std::string(c.label) + ", " + r.label);
      Session s;
      run_folder(s, cube_job(5, "a.cube") + "STOP\n");
      s.write_file("run/a.cube", "the older cube\n");
      // The dated name the run chose, as the held point's call names it.
      auto named = std::make_shared<std::string>();
      const auto looked_at_link = [names_dated, named](const SystemCall& call) {
        return call.looks() && call.link_itself && names_dated(call, named.get());
      };
      const auto commits = [names_dated, named](const SystemCall& call) {
        return call.renames() && names_dated(call, named.get());
      };
      const std::function<bool(const SystemCall&)> at = c.at_commit
                                                            ? std::function<bool(const SystemCall&)>(commits)
                                                            : testing_support::right_after(looked_at_link);
      HeldRun run(program_for(s, r), {"job.inp"}, setup_for(s, r, s.dir / "run"), at);
      ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
      const std::string chosen = *named;
      ASSERT_FALSE(chosen.empty());
      s.write_file("run/" + chosen, "the other run's cube\n");
      run.go_on();
      EXPECT_EQ(exit_status(run.child().finish(600)), 0) << Session::read_file(s.dir / "run/console.txt");
      // The name the console gives last: the next free one of a.cube, "_2" within the same second.
      const std::string console = Session::read_file(s.dir / "run/console.txt");
      const std::string said = " The new file is named : ";
      const auto last = console.rfind(said);
      ASSERT_NE(last, std::string::npos) << console;
      const std::string taken =
          console.substr(last + said.size(), console.find('\n', last) - last - said.size());
      EXPECT_NE(taken, chosen);
      EXPECT_TRUE(std::regex_match(taken, std::regex(R"(a_\d{8}_\d{6}(_\d+)?\.cube)"))) << taken;
      if (taken.substr(0, chosen.size() - 5) == chosen.substr(0, chosen.size() - 5)) {
        EXPECT_EQ(taken, fs::path(chosen).stem().string() + "_2.cube");
      }
      EXPECT_EQ(cube_points(s.dir / "run" / taken), "5;5;5;") << console;
      EXPECT_EQ(Session::read_file(s.dir / "run" / chosen), "the other run's cube\n");
      EXPECT_EQ(Session::read_file(s.dir / "run/a.cube"), "the older cube\n");
    }
  }
}

// The older GRASP grid pot.fmt, moved to a dated name as the new grid completes: a file put at that
// dated name meanwhile (another run keeping its own older grid within the same second) stays whole,
// and the older grid takes the next free dated name ("_2" within the second), never replacing it.
TEST(HeldRuns, TheOlderGraspGridNeverReplacesAFileAtItsDatedName) {
  const std::regex dated_name(R"((.*/)?(pot_\d{8}_\d{6})\.fmt)");
  for (const Runner& r : runners()) {
    SCOPED_TRACE(r.label);
    Session s;
    run_folder(s, kGraspJob);
    s.write_file("run/pot.fmt", "the older grid\n");
    HeldRun run(program_for(s, r), {"job.inp"}, setup_for(s, r, s.dir / "run"), moves_older_grid(dated_name));
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
    const std::string chosen = fs::path(run.call().paths[1]).filename().string();
    s.write_file("run/" + chosen, "another run's older grid\n");
    run.go_on();
    EXPECT_EQ(exit_status(run.child().finish(600)), 0) << Session::read_file(s.dir / "run/console.txt");
    EXPECT_EQ(Session::read_file(s.dir / "run" / chosen), "another run's older grid\n");
    std::vector<fs::path> older;
    for (const fs::path& file :
         testing_support::matching_files(s.dir / "run", R"(pot_\d{8}_\d{6}(_\d+)?\.fmt)"))
      if (Session::read_file(file) == "the older grid\n") older.push_back(file);
    ASSERT_EQ(older.size(), 1u);
    const std::string stem = fs::path(chosen).stem().string();
    if (older[0].filename().string().starts_with(stem)) {
      EXPECT_EQ(older[0].filename().string(), stem + "_2.fmt");
    }
    EXPECT_GT(fs::file_size(s.dir / "run/pot.fmt"), 65u * 65 * 65 * 14);
    const std::string report = Session::read_file(s.dir / "run/job.out");
    EXPECT_TRUE(has(report, " the older pot.fmt is kept as " + older[0].filename().string() + "\n"))
        << report;
  }
}

// The older GRASP grid pot.fmt, looked at as the new grid completes, swapped for another run's grid
// right before it is moved to its dated name (the run held at that rename): the other run's grid is
// no older file this run judged. It keeps its name, the older grid stays where it was taken, and the
// new grid goes beside under a dated name, said as any dated name is.
TEST(HeldRuns, AGridPutAtPotFmtAfterItsLookIsNotMovedAside) {
  const std::regex dated_name(R"((.*/)?(pot_\d{8}_\d{6})\.fmt)");
  for (const Runner& r : runners()) {
    SCOPED_TRACE(r.label);
    Session s;
    run_folder(s, kGraspJob);
    s.write_file("run/pot.fmt", "the older grid\n");
    HeldRun run(program_for(s, r), {"job.inp"}, setup_for(s, r, s.dir / "run"), moves_older_grid(dated_name));
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
    fs::rename(s.dir / "run/pot.fmt", s.dir / "older.fmt");
    s.write_file("other.fmt", "another run's grid\n");
    fs::rename(s.dir / "other.fmt", s.dir / "run/pot.fmt");
    run.go_on();
    const std::string console = Session::read_file(s.dir / "run/console.txt");
    EXPECT_EQ(exit_status(run.child().finish(600)), 0) << console;
    EXPECT_TRUE(Session::read_file(s.dir / "run/pot.fmt") == "another run's grid\n")
        << "the other run's grid lost its name";
    EXPECT_EQ(Session::read_file(s.dir / "older.fmt"), "the older grid\n");
    const auto dated = testing_support::matching_files(s.dir / "run", R"(pot_\d{8}_\d{6}(_\d+)?\.fmt)");
    ASSERT_EQ(dated.size(), 1u) << console;
    EXPECT_GT(fs::file_size(dated[0]), 65u * 65 * 65 * 14);
    EXPECT_TRUE(has(Session::read_file(s.dir / "run/console.txt"),
                    " The new file is named : " + dated[0].filename().string() + "\n"))
        << Session::read_file(s.dir / "run/console.txt");
    EXPECT_TRUE(testing_support::matching_files(s.dir / "run", R"(\..*)").empty());
  }
}

// The run lock's file, moved away as the run ends, right before the run removes the lock's name,
// and another lock file put at the name (another run's, which took the lock meanwhile): the run
// removes only its own lock file, so the other one keeps its name and what it holds.
TEST(HeldRuns, ALockFilePutAtTheLocksNameAsTheRunEndsStays) {
  for (const Runner& r : runners()) {
    SCOPED_TRACE(r.label);
    Session s;
    run_folder(s, "n2.par\nSTOP\n");
    const auto at = [](const SystemCall& call) {
      return (call.removes() || call.renames()) && !call.paths.empty() &&
             call.paths[0].ends_with("qubrex.check.lock");
    };
    HeldRun run(program_for(s, r), {"job.inp"}, setup_for(s, r, s.dir / "run"), at);
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
    const fs::path lock = s.dir / "run/qubrex.check.lock";
    fs::rename(lock, s.dir / "own.lock");
    const std::string other = "4242\nend\n";
    s.write_file("run/qubrex.check.lock", other);
    run.go_on();
    EXPECT_EQ(exit_status(run.child().finish(600)), 0) << Session::read_file(s.dir / "run/console.txt");
    EXPECT_EQ(Session::read_file(lock), other);
    EXPECT_TRUE(fs::exists(s.dir / "own.lock"));
    EXPECT_TRUE(testing_support::matching_files(s.dir / "run", R"(\..*\.gone)").empty());
  }
}

// A read-only older file at a name the run chose itself (pot.fmt of ELEC, the default plot1.ps of
// stored answers), which the run moves to a dated name (before it writes its own, where it may not
// write the file; as the new grid completes, where it keeps an older grid): right before that move
// (the run held at it), the file is removed and a folder made at the name. The folder is no file the
// run judged: it keeps its name and its content, the run judges it as a look there would (a folder
// takes no output: "it is a directory", status 1; or the new file goes beside it under a dated name),
// and neither the console nor the report says that it is kept under a dated name. Nothing is left
// under a name of the run's own. Root writes its own read-only plot: no move.
struct SetAside {
  const char* name;
  std::string job;
};
const std::vector<SetAside>& set_aside_cases() {
  static const std::vector<SetAside> cases = {
      {"pot.fmt", kGraspJob},
      {"plot1.ps", "n2.par\nSTAT\nDEF\nPL\n\nXY\nN1\n\nN2\n\nX1\n\n\n\n\n\n\np.grid\n\nN\nSTOP\n"},
  };
  return cases;
}
// Each name a test of its own.
class FolderAtSetAside : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FolderAtSetAside, AFolderPutAtAnOutputsNameBeforeItsOlderFileIsMovedAsideStays) {
  const SetAside& c = set_aside_cases()[GetParam()];
  for (const Runner& r : runners()) {
    if (std::string(c.name) == "plot1.ps" && !r.other()) continue;
    SCOPED_TRACE(std::string(c.name) + ", " + r.label);
    Session s;
    run_folder(s, c.job);
    const fs::path name = s.dir / "run" / c.name;
    s.write_file(std::string("run/") + c.name, "the older file\n");
    ASSERT_TRUE(testing_support::RunBy(r, s).give(name));
    fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    HeldRun run(program_for(s, r), {"job.inp"}, setup_for(s, r, s.dir / "run"),
                [name = std::string(c.name)](const SystemCall& call) {
                  return call.renames() && !call.paths.empty() && fs::path(call.paths[0]).filename() == name;
                });
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
    fs::remove(name);
    fs::create_directory(name);
    s.write_file(std::string("run/") + c.name + "/inside", "the folder's own file\n");
    run.go_on();
    const int status = exit_status(run.child().finish(600));
    const std::string console = Session::read_file(s.dir / "run/console.txt");
    const std::string report = Session::read_file(s.dir / "run/job.out");
    const auto dated = testing_support::matching_files(s.dir / "run", std::string(c.name) == "pot.fmt"
                                                                          ? R"(pot_\d{8}_\d{6}\.fmt)"
                                                                          : R"(plot1_\d{8}_\d{6}\.ps)");
    if (status == 0) {
      ASSERT_EQ(dated.size(), 1u) << console;
      EXPECT_GT(fs::file_size(dated[0]), 1000u);
    } else {
      EXPECT_EQ(status, 1) << console;
      EXPECT_TRUE(has(console + report, "it is a directory")) << console << report;
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(name))) << "the folder lost its name";
    EXPECT_EQ(Session::read_file(name / "inside"), "the folder's own file\n");
    EXPECT_FALSE(has(console + report, "it is kept as")) << console << report;
    for (const auto& entry : fs::directory_iterator(s.dir / "run"))
      EXPECT_FALSE(entry.path() != name && fs::is_directory(entry.symlink_status())) << entry.path();
    EXPECT_TRUE(testing_support::matching_files(s.dir / "run", R"(\..*)").empty());
  }
}
INSTANTIATE_TEST_SUITE_P(HeldRuns, FolderAtSetAside,
                         testing::Range(std::size_t{0}, set_aside_cases().size()));

// GRID's output answered with the runner's own link to a file elsewhere, which its question opens to
// write through, let go while the grids are read and opened again: a file the run may not write
// (read-only, of the runner's own) put in the link's place after the question's open (the run held
// right after it) is no entry the question judged. It stays, the map goes beside it under a dated
// name, the file the link led to is left as it was, and the run ends well.
TEST(HeldRuns, AFileTheRunMayNotWritePutAtGridsOutputAfterItsQuestionSendsTheMapBeside) {
  for (const Runner& r : runners()) {
    SCOPED_TRACE(r.label);
    Session s;
    run_folder(s, cube_job(5, "in.cube") + "GRID\nCU\nSCAL\nin.cube\n2\nout.cube\nSTOP\n");
    fs::create_directories(s.dir / "data");
    const fs::path target = s.write_file("data/target.cube", "the file the link leads to\n");
    fs::create_symlink(target, s.dir / "run/out.cube");
    ASSERT_TRUE(testing_support::RunBy(r, s).give(s.dir / "data"));
    HeldRun run(program_for(s, r), {"job.inp"}, setup_for(s, r, s.dir / "run"),
                testing_support::right_after([](const SystemCall& call) {
                  return call.number == SYS_openat && !call.paths.empty() &&
                         fs::path(call.paths[0]).filename() == "out.cube";
                }));
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
    fs::remove(s.dir / "run/out.cube");
    const fs::path placed = s.write_file("run/out.cube", "a file of the runner's, read-only\n");
    ASSERT_TRUE(testing_support::RunBy(r, s).give(placed));
    fs::permissions(placed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    run.go_on();
    const int status = exit_status(run.child().finish(600));
    const std::string console = Session::read_file(s.dir / "run/console.txt");
    EXPECT_EQ(status, 0) << console;
    EXPECT_EQ(Session::read_file(placed), "a file of the runner's, read-only\n");
    EXPECT_EQ(Session::read_file(target), "the file the link leads to\n");
    const auto dated = testing_support::matching_files(s.dir / "run", R"(out_\d{8}_\d{6}\.cube)");
    ASSERT_EQ(dated.size(), 1u) << console;
    EXPECT_EQ(cube_points(dated[0]), "5;5;5;");
  }
}

// An input looked at and then swapped, right before the run opens it, for a named pipe that a program
// keeps open (its writer never ends): an INCL file, the parameters file, GRID's input grid. The run
// never reads the pipe to a writer's end that never comes, holding its folder's lock: it ends within
// its time, naming the input.
struct LiveInput {
  const char* label;
  const char* name;
  std::string job;
};
const std::vector<LiveInput>& live_inputs() {
  static const std::vector<LiveInput> cases = {
      {"an INCL file", "inc.inp", "n2.par\nINCL inc.inp\nSTOP\n"},
      {"the parameters file", "n2.par", "n2.par\nAXYZ\nm.xyz\nSTOP\n"},
      {"GRID's input", "in.cube", cube_job(5, "in.cube") + "GRID\nCU\nSCAL\nin.cube\n2\nout.cube\nSTOP\n"},
  };
  return cases;
}
// Each input a test of its own.
class PipeAtInput : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PipeAtInput, APipeWithALiveWriterPutAtAnInputAfterItsLookHoldsNoRun) {
  const LiveInput& c = live_inputs()[GetParam()];
  SCOPED_TRACE(c.label);
  Session s;
  run_folder(s, c.job);
  s.write_file("run/inc.inp", "AXYZ\nm.xyz\nINCL END\n");
  const fs::path input = s.dir / "run" / c.name;
  auto locked = std::make_shared<bool>(false);
  auto made = std::make_shared<bool>(std::string(c.name) != "in.cube");
  const auto read_after_lock = [locked, made, name = std::string(c.name)](const SystemCall& call) {
    if (call.number == SYS_flock) *locked = true;
    // GRID's input is the cube the run wrote first: its read comes after that cube took its name.
    if (call.renames() && call.paths.size() == 2 && fs::path(call.paths[1]).filename() == name) *made = true;
    return *locked && *made && call.number == SYS_openat &&
           (call.arguments[2] & (O_ACCMODE | O_CREAT)) == O_RDONLY && !call.paths.empty() &&
           fs::path(call.paths[0]).filename() == name;
  };
  ChildSetup setup = testing_support::in_session(s);
  setup.dir = s.dir / "run";
  setup.threads = "1";
  HeldRun run(QUBREX_BINARY, {"job.inp"}, setup, read_after_lock);
  ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
  fs::remove(input);
  ASSERT_EQ(::mkfifo(input.c_str(), 0644), 0);
  // The writer: open for reading and writing, so that its open waits for no reader.
  const int writer = ::open(input.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "AXYZ\n", 5), 5);
  run.go_on();
  const int status = run.child().finish(60);
  ::close(writer);
  const std::string console = Session::read_file(s.dir / "run/console.txt");
  ASSERT_GE(status, 0) << "the run waited on the pipe's writer\n" << console;
  EXPECT_TRUE(has(console, c.name)) << console;
}
INSTANTIATE_TEST_SUITE_P(HeldRuns, PipeAtInput, testing::Range(std::size_t{0}, live_inputs().size()));

}  // namespace

// The commands file is read from the one file the run opened: an editor's save that renames it
// away after the run opened it (with or without a new file at its name) changes nothing of the run,
// which runs the commands it opened and ends as it ends.
TEST(HeldRuns, TheCommandsFileRenamedAwayAfterItsOpenIsReadWhole) {
  for (const Runner& r : runners()) {
    for (const bool new_file : {true, false}) {
      SCOPED_TRACE(std::string(r.label) +
                   (new_file ? ", another file put at its name" : ", its name left empty"));
      Session s;
      run_folder(s, "n2.par\nAXYZ\nopened.xyz\nSTOP\n");
      // The open the commands are read from: the first after the report is made (the start-up
      // looks into the file before, to find its folder and whether it is one).
      auto report_made = std::make_shared<bool>(false);
      const auto opened = testing_support::right_after([report_made](const SystemCall& call) {
        if (call.number != SYS_openat) return false;
        if (call.names_ending("job.out")) *report_made = true;
        return *report_made && call.names_ending("job.inp");
      });
      HeldRun run(program_for(s, r), {"job.inp"}, setup_for(s, r, s.dir / "run"), opened);
      ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
      fs::rename(s.dir / "run/job.inp", s.dir / "run/job.inp.saved");
      if (new_file) s.write_file("run/job.inp", "n2.par\nAXYZ\nsaved.xyz\nSTOP\n");
      run.go_on();
      const std::string console = Session::read_file(s.dir / "run/console.txt");
      EXPECT_EQ(exit_status(run.child().finish(600)), 0) << console;
      EXPECT_TRUE(fs::exists(s.dir / "run/opened.xyz")) << console;
      EXPECT_FALSE(fs::exists(s.dir / "run/saved.xyz")) << console;
    }
  }
}

// What stands at the report's name (an earlier report the run may not write, which it reads to
// judge), at the journal's name (an earlier journal) or at INTE's transcript (an earlier one, which
// INTE reads to judge) is swapped for a named pipe that no program writes into, right before the run
// opens it to read it: the run never waits on the pipe, holding its folder's lock, but removes it and
// makes its own file at the name. An earlier report is read only where the run may not write it:
// never by root.
TEST(HeldRuns, APipePutAtAFileTheRunJudgesWhileItIsJudgedIsNeverWaitedOn) {
  struct Case {
    std::string name;     // the file judged
    std::string earlier;  // what an earlier run left there
    bool piped;           // the answers piped to an interactive run; else the commands file job.inp
    std::string job;
    std::string made;  // the beginning of the file the run makes there
  };
  const std::string axyz = "n2.par\nAXYZ\nm.xyz\nSTOP\n";
  const std::vector<Case> cases = {
      {"job.out", "qubrex -------- date:  01/12/2026      time: 09:30:00\n", false, axyz,
       "qubrex -------- date:"},
      {"qubrex.inp", "n2.par\nAXYZ\nold.xyz\nSTOP\n", true, axyz, axyz},
      {"integr.tmp", "INTE \nDEN\n", false, "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n7 7 7\n\n",
       "INTE"},
  };
  for (const Runner& r : runners()) {
    for (const Case& c : cases) {
      const bool report = c.name == "job.out";
      if (report && !r.other() && ::geteuid() == 0) continue;
      SCOPED_TRACE(r.label + ", " + c.name);
      Session s;
      run_folder(s, c.job);
      s.write_file("run/water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
      s.write_file("run/" + c.name, c.earlier);
      // The report and the journal the run may not write; the transcript every user reads.
      fs::permissions(s.dir / "run" / c.name,
                      report || c.piped
                          ? fs::perms::owner_read
                          : fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      ChildSetup setup = setup_for(s, r, s.dir / "run");
      if (c.piped) setup.input = "job.inp";  // the same answers, piped to an interactive run
      const std::vector<std::string> args =
          c.piped ? std::vector<std::string>{} : std::vector<std::string>{"job.inp"};
      const auto read_open = [name = c.name](const SystemCall& call) {
        return call.number == SYS_openat && (call.arguments[2] & (O_ACCMODE | O_CREAT)) == O_RDONLY &&
               call.names_ending(name);
      };
      HeldRun run(program_for(s, r), args, setup, read_open);
      ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "run/console.txt");
      fs::remove(s.dir / "run" / c.name);
      ASSERT_EQ(::mkfifo((s.dir / "run" / c.name).c_str(), 0644), 0);
      run.go_on();
      const int status = run.child().finish(60);
      const std::string console = Session::read_file(s.dir / "run/console.txt");
      EXPECT_EQ(exit_status(status), 0) << "the run waited on the pipe, or failed\n" << console;
      if (!fs::is_regular_file(fs::symlink_status(s.dir / "run" / c.name))) {
        ADD_FAILURE() << c.name << " is no file the run made\n" << console;
        continue;
      }
      const std::string made = Session::read_file(s.dir / "run" / c.name);
      if (c.piped) {
        EXPECT_EQ(made, c.made);
      } else {
        EXPECT_TRUE(made.starts_with(c.made)) << made;
      }
      if (report) {
        EXPECT_TRUE(has(made, " end of qubrex software")) << made;
      }
      EXPECT_TRUE(
          testing_support::matching_files(s.dir / "run", R"((job|qubrex|integr)_\d{8}_\d{6}.*)").empty())
          << console;
    }
  }
}

// An input the run reads once it has locked its folder, swapped for a named pipe that no program
// writes into right before the run opens it to read it: the initialization file kelpo.ini, which the
// run then says is no plain file, going on with the default library files; and the commands file,
// looked at before anything was written, which the run then refuses as a named pipe. The run never
// waits on the pipe, holding its folder's lock.
TEST(HeldRuns, APipePutAtAnInputReadAfterTheLockIsNeverWaitedOn) {
  struct Case {
    std::string name;  // under the session's folder, or its HOME's for kelpo.ini
    int status;
    std::string said;
  };
  const Case cases[] = {
      {".config/kelpo/kelpo.ini", 0,
       "\n   it is a named pipe, not a file: it is neither read, made nor written\n"},
      {"job.inp", 1, " it is a named pipe, not a commands file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
    const fs::path ini = s.home / ".config/kelpo/kelpo.ini";
    fs::create_directories(ini.parent_path());
    std::ofstream(ini) << "FILE DIR " << s.dir.string() << "/\n";
    const fs::path input = c.name == "job.inp" ? s.dir / c.name : s.home / c.name;
    auto locked = std::make_shared<bool>(false);
    const auto read_after_lock = [locked, name = input.filename().string()](const SystemCall& call) {
      if (call.number == SYS_flock) *locked = true;
      return *locked && call.number == SYS_openat &&
             (call.arguments[2] & (O_ACCMODE | O_CREAT)) == O_RDONLY && call.names_ending(name);
    };
    ChildSetup setup = testing_support::in_session(s);
    setup.threads = "1";
    HeldRun run(QUBREX_BINARY, {"job.inp"}, setup, read_after_lock);
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "console.txt");
    fs::remove(input);
    ASSERT_EQ(::mkfifo(input.c_str(), 0644), 0);
    run.go_on();
    const int status = run.child().finish(60);
    const std::string console = Session::read_file(s.dir / "console.txt");
    EXPECT_EQ(exit_status(status), c.status) << "the run waited on the pipe, or failed\n" << console;
    EXPECT_TRUE(has(console, c.said)) << console;
    EXPECT_EQ(fs::exists(s.dir / "m.xyz"), c.status == 0) << console;
  }
}
