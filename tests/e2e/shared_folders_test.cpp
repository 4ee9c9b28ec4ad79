// Two members of a group share a folder (owner root, group 4242; mode 2775, or with the sticky bit,
// 3775 and 1777, where only a file's owner removes or replaces it). What a colleague (user 1001)
// left at a name the run of the next member (nobody) writes stays as it is, byte for byte: the run's
// own file goes beside it under a dated name, said, and the run ends well. A name beside another is
// taken by exclusive create: a file another member puts at the dated name the run chose, before the
// run makes its file there, stays too, and the run takes the next ("_2").
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/child_program.hpp"
#include "support/folder_files.hpp"  // for matching_files
#include "support/held_run.hpp"
#include "support/identity.hpp"  // for Identity, give_to, share_with_group
#include "support/pseudo_terminal.hpp"
#include "support/runner.hpp"  // for RunBy
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::ChildSetup;
using testing_support::exit_status;
using testing_support::has;
using testing_support::HeldRun;
using testing_support::Identity;
using testing_support::Session;
using testing_support::SystemCall;

// Whose the colleague's files are: user 1001, the group 4242 the folder shares.
const Identity kColleague{1001, 4242, {4242}};
const std::string kWater = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par");
const std::string kColleaguesText = "a colleague's file\n";

// The shared folder of a session, the model in it, and the next member's way to run the program (a
// copy of its own, its HOME, kelpo.ini naming the copy's library).
struct SharedFolder {
  Session s;
  fs::path dir;
  testing_support::RunBy next;
  std::string program = next.program();

  explicit SharedFolder(mode_t mode, testing_support::Runner who = testing_support::group_member(65534, 4242))
      : next(std::move(who), s) {
    dir = s.dir.parent_path() / "shared";
    fs::create_directories(dir);
    EXPECT_TRUE(testing_support::share_with_group(dir, 4242, mode));
    write("water.par", kWater);
  }
  // A file of the test's own, readable by all.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name) << text;
    ::chmod((dir / name).c_str(), 0644);
  }
  // The colleague's: a file of the mode given, a link, a named pipe.
  void colleagues_file(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    write(name, text);
    EXPECT_TRUE(testing_support::give_to(dir / name, kColleague));
    EXPECT_EQ(::chmod((dir / name).c_str(), mode), 0);
  }
  void colleagues_link(const std::string& name, const std::string& target) const {
    fs::create_symlink(target, dir / name);
    EXPECT_TRUE(testing_support::give_to(dir / name, kColleague));
  }
  void colleagues_pipe(const std::string& name, mode_t mode = 0644) const {
    EXPECT_EQ(::mkfifo((dir / name).c_str(), mode), 0);
    EXPECT_TRUE(testing_support::give_to(dir / name, kColleague));
    EXPECT_EQ(::chmod((dir / name).c_str(), mode), 0);
  }
  // How the next member runs the program here: answers piped from `input`, its console in
  // console.txt.
  ChildSetup setup(const std::string& input) const {
    ChildSetup setup;
    setup.dir = dir;
    setup.home = next.own_home();
    setup.input = input;
    setup.threads = "1";
    setup.errors_to_console = true;
    setup.prepare = [] { ::umask(0022); };
    return next.setup(setup);
  }
  std::string console() const { return Session::read_file(dir / "console.txt"); }
  // Runs the program on the commands after the model's line, from a commands file or piped as
  // answers: its exit status.
  int run(const std::string& commands, bool piped) const {
    write(piped ? "answers.txt" : "job.inp", "water.par\n" + commands + "STOP\n");
    ChildProgram child(program, piped ? std::vector<std::string>{} : std::vector<std::string>{"job.inp"},
                       setup(piped ? "answers.txt" : "/dev/null"));
    return exit_status(child.finish(600));
  }
};

// The one entry of the folder whose name matches, or an empty path.
fs::path one_file(const fs::path& dir, const std::string& pattern) {
  const std::vector<fs::path> found = testing_support::matching_files(dir, pattern);
  return found.size() == 1 ? found[0] : fs::path();
}

// The colleague's report (no report of the program, write-protected), journal (commands with a
// note) and earlier check file keep their names: the next member's interactive run makes its own
// beside each it may not replace (the report and the journal; the check file only where the sticky
// bit keeps it). Held as it makes its file at the dated name it chose, another member puts a file
// there: that file stays byte for byte, the run takes "_2" and says so, and ends well.
TEST(SharedFolders, AFileAtTheDatedNameTheRunChoseStaysAndTheRunTakesTheNext) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  struct Case {
    mode_t mode;
    const char* extension;
    const char* role;
    const char* holds;  // a piece of the run's own file
  };
  const Case cases[] = {
      {02775, "out", "report", " end of qubrex software"},
      {02775, "inp", "journal", "water.par\nAXYZ\nb.xyz\nSTOP\n"},
      {03775, "out", "report", " end of qubrex software"},
      {03775, "check", "check file", " qubrex.check : file to check"},
      {03775, "inp", "journal", "water.par\nAXYZ\nb.xyz\nSTOP\n"},
      {01777, "check", "check file", " qubrex.check : file to check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.role) + " in a folder of mode " +
                 (c.mode == 02775   ? "2775"
                  : c.mode == 03775 ? "3775"
                                    : "1777"));
    SharedFolder shared(c.mode);
    ASSERT_FALSE(shared.program.empty());
    shared.colleagues_file("qubrex.out", "my notes on the run\n", 0444);
    shared.colleagues_file("qubrex.check", "qubrex -------- date:  01/12/2026      time: 09:30:00\n");
    shared.colleagues_file("qubrex.inp", "water.par\n! my session\nAXYZ\nold.xyz\n");
    shared.write("answers.txt", "water.par\nAXYZ\nb.xyz\nSTOP\n");
    const std::regex dated(std::string(R"(qubrex_\d{8}_\d{6}\.)") + c.extension);
    // Held at the open that makes the file there: the name is chosen, not yet taken.
    HeldRun run(shared.program, {}, shared.setup("answers.txt"), [&dated](const SystemCall& call) {
      bool opens = call.number == SYS_openat;
#ifdef SYS_open
      opens = opens || call.number == SYS_open;
#endif
      return opens && !call.paths.empty() &&
             std::regex_match(fs::path(call.paths[0]).filename().string(), dated);
    });
    ASSERT_TRUE(run.held()) << shared.console();
    const fs::path planted = shared.dir / fs::path(run.call().paths.at(0)).filename();
    shared.colleagues_file(planted.filename().string(), kColleaguesText);
    run.go_on();
    EXPECT_EQ(exit_status(run.child().finish(600)), 0) << shared.console();
    EXPECT_EQ(Session::read_file(planted), kColleaguesText);
    const fs::path second = one_file(shared.dir, planted.stem().string() + "_2\\." + c.extension);
    ASSERT_FALSE(second.empty()) << shared.console();
    EXPECT_TRUE(has(Session::read_file(second), c.holds)) << Session::read_file(second);
    EXPECT_TRUE(has(shared.console(),
                    "this run's " + std::string(c.role) + " is " + second.filename().string() + "\n"))
        << shared.console();
    EXPECT_EQ(Session::read_file(shared.dir / "qubrex.out"), "my notes on the run\n");
    EXPECT_EQ(Session::read_file(shared.dir / "qubrex.inp"), "water.par\n! my session\nAXYZ\nold.xyz\n");
  }
}

// The text of a plain file; empty for anything else (a named pipe would hold the test).
std::string text_of(const fs::path& name) {
  return fs::is_regular_file(fs::symlink_status(name)) ? Session::read_file(name) : std::string();
}

// What a name holds, as the test compares it before and after a run.
std::string entry_at(const fs::path& name) {
  const fs::file_status status = fs::symlink_status(name);
  if (fs::is_symlink(status)) return "a link to " + fs::read_symlink(name).string();
  if (fs::is_fifo(status)) return "a named pipe";
  if (fs::is_regular_file(status)) return "a file holding " + Session::read_file(name);
  return fs::exists(status) ? "something else" : "nothing";
}

// A colleague's file, link, link to no file or named pipe at a name the next member's run writes, in
// a folder whose sticky bit keeps it from that run (and, in a folder without the bit, a named pipe
// the run may not write, or INTE's working files the colleague keeps private): it stays as it is;
// the run's own file takes a dated name beside it, which the console or the report says; and the run
// ends well. After a colleague's run killed outright,
// the next run says what it left and that it stays, and claims no removal.
TEST(SharedFolders, AColleaguesEntryAtANameTheRunWritesSendsTheRunsOwnBeside) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  const std::string per_atom = "INTE\nDEN\nTOT\nALL\nEND\n\nZC\n+ATOM\nH2\nEND\n0.5\n0.3\n\nY\n";
  const std::string box = "INTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n11 11 11\n\n";
  const std::string plane = "STAT\nDEF\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n\nw.grid\n\nN\n";
  const std::string lock = "qubrex.check.lock";
  const std::string left = ".b.xyz.qubrex-2147483000-abcdefghijkl.part";
  struct Case {
    const char* label;
    mode_t mode;
    std::function<void(const SharedFolder&)> plant;
    std::vector<std::string> planted;  // the names it holds
    std::string commands;              // after the model's line
    bool piped;                        // answers piped to an interactive run, not a commands file
    const char* dated;                 // the run's own file beside: the pattern of its name
    const char* holds;                 // a piece of it
    std::string said;                  // on the console or in the report
  };
  const std::string link_to_nothing = "a link to no file";
  const Case cases[] = {
      {"a link to no file at the report",
       01777,
       [](const SharedFolder& f) { f.colleagues_link("job.out", "nowhere"); },
       {"job.out"},
       "AXYZ\nb.xyz\n",
       false,
       R"(job_\d{8}_\d{6}\.out)",
       " end of qubrex software",
       " job.out cannot be replaced (operation not permitted): it is kept, and this run's report is job_"},
      {"a named pipe at the report",
       03775,
       [](const SharedFolder& f) { f.colleagues_pipe("job.out"); },
       {"job.out"},
       "AXYZ\nb.xyz\n",
       false,
       R"(job_\d{8}_\d{6}\.out)",
       " end of qubrex software",
       " job.out cannot be replaced (operation not permitted): it is kept, and this run's report is job_"},
      {"a link to the model at the check file",
       01777,
       [](const SharedFolder& f) { f.colleagues_link("qubrex.check", "water.par"); },
       {"qubrex.check", "water.par"},
       "AXYZ\nb.xyz\n",
       false,
       R"(qubrex_\d{8}_\d{6}\.check)",
       " end of qubrex software",
       " qubrex.check cannot be replaced (operation not permitted): it is kept, and this run's check file is "
       "qubrex_"},
      {"a named pipe at the check file",
       03775,
       [](const SharedFolder& f) { f.colleagues_pipe("qubrex.check"); },
       {"qubrex.check"},
       "AXYZ\nb.xyz\n",
       false,
       R"(qubrex_\d{8}_\d{6}\.check)",
       " end of qubrex software",
       " qubrex.check cannot be replaced (operation not permitted): it is kept, and this run's check file is "
       "qubrex_"},
      {"INTE's files of an earlier run, replayed per atom",
       03775,
       [](const SharedFolder& f) {
         f.colleagues_file("integr.tmp", "INTE \nDEN\n");
         f.colleagues_file("integrate_atom.incl", "+ATOM\nH2\nINCL END\n");
       },
       {"integr.tmp", "integrate_atom.incl"},
       per_atom,
       true,
       R"(integrate_atom_\d{8}_\d{6}\.incl)",
       "+ATOM\nH2\n",
       " integr.tmp cannot be replaced (operation not permitted): it is kept, and this run's transcript is "
       "integr_"},
      {"a link to no file at INTE's transcript",
       01777,
       [](const SharedFolder& f) { f.colleagues_link("integr.tmp", "nowhere"); },
       {"integr.tmp"},
       box,
       true,
       R"(integr_\d{8}_\d{6}\.tmp)",
       "INTE \nDEN\n",
       " integr.tmp cannot be replaced (operation not permitted): it is kept, and this run's transcript is "
       "integr_"},
      {"a named pipe at INTE's transcript",
       01777,
       [](const SharedFolder& f) { f.colleagues_pipe("integr.tmp"); },
       {"integr.tmp"},
       box,
       true,
       R"(integr_\d{8}_\d{6}\.tmp)",
       "INTE \nDEN\n",
       " integr.tmp cannot be replaced (operation not permitted): it is kept, and this run's transcript is "
       "integr_"},
      {"a colleague's private transcript in a group folder, from a commands file",
       02775,
       [](const SharedFolder& f) { f.colleagues_file("integr.tmp", "INTE \nDEN\n", 0600); },
       {"integr.tmp"},
       box,
       false,
       R"(integr_\d{8}_\d{6}\.tmp)",
       "INTE \nDEN\n",
       " integr.tmp is another user's file, which this run may not read (permission denied): it is kept, and "
       "this run's transcript is integr_"},
      {"a colleague's private INTE files in a group folder, replayed per atom from piped answers",
       02775,
       [](const SharedFolder& f) {
         f.colleagues_file("integr.tmp", "INTE \nDEN\n", 0600);
         f.colleagues_file("integrate_atom.incl", "+ATOM\nH2\nINCL END\n", 0600);
       },
       {"integr.tmp", "integrate_atom.incl"},
       per_atom,
       true,
       R"(integrate_atom_\d{8}_\d{6}\.incl)",
       "+ATOM\nH2\n",
       " integrate_atom.incl is another user's file, which this run may not read (permission denied): it is "
       "kept, and this run's replay file is integrate_atom_"},
      {"an earlier GRASP grid",
       03775,
       [](const SharedFolder& f) { f.colleagues_file("pot.fmt", "the earlier grid\n"); },
       {"pot.fmt"},
       "ELEC\nCOU\nGR\n\n6.4\n",
       false,
       R"(pot_\d{8}_\d{6}\.fmt)",
       "E+",
       "\nwritten pot_"},
      {"a plot of the default name",
       03775,
       [](const SharedFolder& f) { f.colleagues_file("plot1.ps", "%!PS the earlier plot\n"); },
       {"plot1.ps"},
       plane,
       false,
       R"(plot1_\d{8}_\d{6}\.ps)",
       "%%Trailer",
       " Warning! The file  plot1.ps  already exists !\n The new file is named : plot1_"},
      {"a group-writable plot of the default name",
       03775,
       [](const SharedFolder& f) { f.colleagues_file("plot1.ps", "%!PS the earlier plot\n", 0664); },
       {"plot1.ps"},
       plane,
       false,
       R"(plot1_\d{8}_\d{6}\.ps)",
       "%%Trailer",
       " Warning! The file  plot1.ps  already exists !\n The new file is named : plot1_"},
      {"a link to no file at an output's name",
       01777,
       [](const SharedFolder& f) { f.colleagues_link("b.xyz", "nowhere"); },
       {"b.xyz"},
       "AXYZ\nb.xyz\n",
       false,
       R"(b_\d{8}_\d{6}\.xyz)",
       "O      5.00000",
       " Warning! The file  b.xyz  already exists !\n The new file is named : b_"},
      {"a named pipe the run may not write at an output's name",
       02775,
       [](const SharedFolder& f) { f.colleagues_pipe("b.xyz"); },
       {"b.xyz"},
       "AXYZ\nb.xyz\n",
       false,
       R"(b_\d{8}_\d{6}\.xyz)",
       "O      5.00000",
       " it is a named pipe this run may not write (permission denied): it is left as it is"},
      {"what a colleague's run killed outright left",
       03775,
       [&](const SharedFolder& f) {
         f.colleagues_file(lock, "2147483000\n" + left + "\nend\n");
         f.colleagues_file(left, "an unfinished grid\n");
       },
       {lock, left},
       "AXYZ\nb.xyz\n",
       false,
       R"(b\.xyz)",
       "O      5.00000",
       " an earlier run here (process 2147483000) was stopped before it could clean up; what it left that "
       "the "
       "folder keeps from this run stays (operation not permitted):\n    " +
           lock + "\n    " + left + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SharedFolder shared(c.mode);
    ASSERT_FALSE(shared.program.empty());
    c.plant(shared);
    std::vector<std::string> before;
    for (const std::string& name : c.planted) before.push_back(entry_at(shared.dir / name));
    const int status = shared.run(c.commands, c.piped);
    ASSERT_NE(status, testing_support::kIdentityNotTaken) << "the test could not take the identity";
    const std::string console = shared.console();
    EXPECT_EQ(status, 0) << console;
    for (std::size_t k = 0; k < c.planted.size(); ++k)
      EXPECT_EQ(entry_at(shared.dir / c.planted[k]), before[k]) << c.planted[k];
    const fs::path own = one_file(shared.dir, c.dated);
    EXPECT_FALSE(own.empty()) << console;
    if (!own.empty()) {
      EXPECT_TRUE(has(Session::read_file(own), c.holds)) << Session::read_file(own);
    }
    fs::path report_file = one_file(shared.dir, R"((job|qubrex)_\d{8}_\d{6}\.out)");
    if (report_file.empty()) report_file = shared.dir / (c.piped ? "qubrex.out" : "job.out");
    const std::string report = text_of(report_file);
    EXPECT_TRUE(has(console, c.said) || has(report, c.said)) << console << report;
    EXPECT_FALSE(has(console, "removed what it left")) << console;
    if (c.piped) {
      // The per-atom replay read the commands this run wrote: the atom's electrons are counted.
      EXPECT_TRUE(has(report, " electrons in TOT density")) << report;
    }
  }
}

// What a link of another user leads to, outside the shared folder: notes of its own that the group
// may write (0664), or, for root's run, a copy of the system's password file.
const std::string kNotes = "a colleague's notes\n";
const std::string kPasswords = "root:x:0:0:root:/root:/bin/bash\n";

// Another user's link at one of the run's own files (its report, its check file, the journal of
// piped answers, INTE's transcript) in a folder the group shares (2775), or, for root's run, in a
// folder all may write (0777), is never removed: the run's own file goes beside it under a dated
// name, said with what the link is, and the link and what it leads to stay as they were.
TEST(SharedFolders, AnotherUsersLinkAtOneOfTheRunsOwnFilesStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  const std::string box = "INTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n11 11 11\n\n";
  struct Case {
    const char* label;
    const char* name;
    std::string commands;  // after the model's line
    bool piped;            // answers piped, not a commands file
    const char* dated;
  };
  const Case kinds[] = {
      {"the report", "job.out", "AXYZ\nb.xyz\n", false, R"(job_\d{8}_\d{6}\.out)"},
      {"the check file", "qubrex.check", "AXYZ\nb.xyz\n", false, R"(qubrex_\d{8}_\d{6}\.check)"},
      {"the journal", "qubrex.inp", "AXYZ\nb.xyz\n", true, R"(qubrex_\d{8}_\d{6}\.inp)"},
      {"INTE's transcript", "integr.tmp", box, true, R"(integr_\d{8}_\d{6}\.tmp)"},
  };
  for (const bool root : {false, true})
    for (const Case& c : kinds) {
      SCOPED_TRACE(std::string(c.label) + (root ? ", root's run, 0777" : ", 2775"));
      SharedFolder shared(root ? 0777 : 02775,
                          root ? testing_support::tests_user() : testing_support::group_member(65534, 4242));
      ASSERT_FALSE(shared.program.empty());
      const fs::path notes = shared.dir.parent_path() / "elsewhere/notes";
      fs::create_directories(notes.parent_path());
      std::ofstream(notes) << kNotes;
      EXPECT_EQ(::chmod(notes.c_str(), 0666), 0);
      fs::create_symlink(notes, shared.dir / c.name);
      ASSERT_TRUE(testing_support::give_to(shared.dir / c.name,
                                           root ? testing_support::nobody_identity() : kColleague));
      const std::string before = entry_at(shared.dir / c.name);
      const int status = shared.run(c.commands, c.piped);
      ASSERT_NE(status, testing_support::kIdentityNotTaken) << "the test could not take the identity";
      const std::string console = shared.console();
      EXPECT_EQ(status, 0) << console;
      EXPECT_EQ(entry_at(shared.dir / c.name), before);
      EXPECT_EQ(Session::read_file(notes), kNotes);
      EXPECT_FALSE(one_file(shared.dir, c.dated).empty()) << console;
      EXPECT_TRUE(
          has(console, " cannot be replaced (it is another user's link to a file elsewhere): it is kept"))
          << console;
    }
}

// Where no report was, the start-up makes the report's name to see that it opens, and removes that
// file again before it makes the report. A colleague puts a link (to the colleague's notes outside
// the folder) at the name in between, in a folder the group shares (2775), the next member's run held
// at that open, or at that removal: the link is no file the start-up judged, and it stays; the report
// goes beside it under a dated name, said with what the link is, and the run ends well, as where the
// link stood there from the start.
TEST(SharedFolders, AColleaguesLinkPutAtTheReportsNameWhileTheStartTriesItStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  const auto names_report = [](const SystemCall& call) {
    return !call.paths.empty() && fs::path(call.paths[0]).filename() == "job.out";
  };
  struct Case {
    const char* label;
    std::function<bool(const SystemCall&)> at;
  };
  const Case cases[] = {
      {"held at the open that makes the name",
       [&](const SystemCall& call) {
         return call.number == SYS_openat && (call.arguments[2] & O_CREAT) != 0 && names_report(call);
       }},
      {"held at the removal of the file it made",
       [&](const SystemCall& call) { return (call.removes() || call.renames()) && names_report(call); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SharedFolder shared(02775);
    ASSERT_FALSE(shared.program.empty());
    const fs::path notes = shared.dir.parent_path() / "elsewhere/notes";
    fs::create_directories(notes.parent_path());
    std::ofstream(notes) << kNotes;
    ASSERT_EQ(::chmod(notes.c_str(), 0666), 0);
    shared.write("job.inp", "water.par\nAXYZ\nb.xyz\nSTOP\n");
    HeldRun run(shared.program, {"job.inp"}, shared.setup("/dev/null"), c.at);
    ASSERT_TRUE(run.held()) << shared.console();
    // Put as `ln -sf` puts it: made beside, then renamed over whatever the name holds.
    shared.colleagues_link("job.out.new", notes.string());
    fs::rename(shared.dir / "job.out.new", shared.dir / "job.out");
    const std::string before = entry_at(shared.dir / "job.out");
    run.go_on();
    const int status = exit_status(run.child().finish(600));
    ASSERT_NE(status, testing_support::kIdentityNotTaken) << "the test could not take the identity";
    const std::string console = shared.console();
    EXPECT_EQ(status, 0) << console;
    EXPECT_EQ(entry_at(shared.dir / "job.out"), before) << console;
    EXPECT_EQ(Session::read_file(notes), kNotes);
    const fs::path report = one_file(shared.dir, R"(job_\d{8}_\d{6}\.out)");
    EXPECT_FALSE(report.empty()) << console;
    EXPECT_TRUE(has(text_of(report), " end of qubrex software")) << text_of(report);
    EXPECT_TRUE(has(console,
                    " job.out cannot be replaced (it is another user's link to a file elsewhere): it is "
                    "kept, and this run's report is " +
                        report.filename().string()))
        << console;
    EXPECT_TRUE(testing_support::matching_files(shared.dir, R"(\..*)").empty());
  }
}

// The commands that write each output, after the model's line, and a piece of what the output holds.
const std::string kCube = "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n5 5 5\n";
const std::string kPlane = "STAT\nTOT\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n\n";
const std::string kSearch = "CRIT\nSTAT\nTOT\n\n\nA\n\n\n\n\n";
const std::string kScaled = kCube + "in.cube\nGRID\nCU\nSCAL\nin.cube\n2\nscaled.cube\n";

// A colleague's link at a name the next member's run writes (the output of GRID SCAL, each default
// name of a grid, a plot or a critical-point search) leading to the colleague's own notes outside
// the folder, or a colleague's named pipe that a program reads, in a folder the group shares (2775,
// 3775, 1777): the run never follows it nor writes into it; its output goes beside it under a dated
// name, said, and the run ends well; the link, what it leads to and the pipe stay as they were, and
// the pipe's reader gets nothing. So for root's run in a folder all may write (0777), whose output
// goes beside a link another user put there to a copy of the password file.
TEST(SharedFolders, AnotherUsersLinkOrPipeAtAnOutputsNameIsNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  struct Case {
    const char* label;
    mode_t mode;
    bool root;         // root's run, not the next member's
    bool pipe;         // a named pipe with a reader, not a link
    const char* name;  // where the colleague's entry stands
    std::string commands;
    const char* dated;  // the run's own file beside it
    const char* holds;  // a piece of it
  };
  const Case cases[] = {
      {"the output of GRID SCAL, 2775", 02775, false, false, "scaled.cube", kScaled,
       R"(scaled_\d{8}_\d{6}\.cube)", "cube Map written by Qubrex"},
      {"the output of GRID SCAL, 3775", 03775, false, false, "scaled.cube", kScaled,
       R"(scaled_\d{8}_\d{6}\.cube)", "cube Map written by Qubrex"},
      {"the output of GRID SCAL, 1777", 01777, false, false, "scaled.cube", kScaled,
       R"(scaled_\d{8}_\d{6}\.cube)", "cube Map written by Qubrex"},
      {"the output of GRID SCAL, root's run, 0777", 0777, true, false, "scaled.cube", kScaled,
       R"(scaled_\d{8}_\d{6}\.cube)", "cube Map written by Qubrex"},
      {"the default plot", 02775, false, false, "plot1.ps", kPlane + "w.grid\n\nN\n",
       R"(plot1_\d{8}_\d{6}\.ps)", "%%Trailer"},
      {"the default planar grid", 03775, false, false, "grid", kPlane + "\nw.ps\nN\n", R"(grid_\d{8}_\d{6})",
       "Static Density"},
      {"the default cube", 01777, false, false, "gridmap.cube", kCube + "\n", R"(gridmap_\d{8}_\d{6}\.cube)",
       "Static Density"},
      {"the default critical points", 02775, false, false, "cp.dat", kSearch, R"(cp_\d{8}_\d{6}\.dat)",
       "CPs of molecular file"},
      {"the default energy densities", 03775, false, false, "Gcp_Vcp.dat", kSearch,
       R"(Gcp_Vcp_\d{8}_\d{6}\.dat)", "Molecular file"},
      {"a named pipe with a reader at a coordinate file", 02775, false, true, "w.xyz", "AXYZ\nw.xyz\n",
       R"(w_\d{8}_\d{6}\.xyz)", "O      5.00000"},
      {"a named pipe with a reader at the default cube", 02775, false, true, "gridmap.cube", kCube + "\n",
       R"(gridmap_\d{8}_\d{6}\.cube)", "Static Density"},
      {"the GRASP grid, a name of the program's own", 02775, false, false, "pot.fmt",
       "ELEC\nCOU\nGR\n\n6.4\n", R"(pot_\d{8}_\d{6}\.fmt)", "E+"},
      {"a named pipe with a reader at the GRASP grid", 02775, false, true, "pot.fmt",
       "ELEC\nCOU\nGR\n\n6.4\n", R"(pot_\d{8}_\d{6}\.fmt)", "E+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SharedFolder shared(c.mode,
                        c.root ? testing_support::tests_user() : testing_support::group_member(65534, 4242));
    ASSERT_FALSE(shared.program.empty());
    const Identity owner = c.root ? testing_support::nobody_identity() : kColleague;
    const fs::path elsewhere = shared.dir.parent_path() / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path target = elsewhere / (c.root ? "passwd" : "notes");
    const std::string text = c.root ? kPasswords : kNotes;
    std::ofstream(target) << text;
    if (!c.root) {
      EXPECT_TRUE(testing_support::give_to(target, kColleague));
    }
    EXPECT_EQ(::chmod(target.c_str(), c.root ? 0644 : 0664), 0);
    int reader = -1;
    if (c.pipe) {
      shared.colleagues_pipe(c.name, 0666);
      reader = ::open((shared.dir / c.name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
    } else {
      fs::create_symlink(target, shared.dir / c.name);
      EXPECT_TRUE(testing_support::give_to(shared.dir / c.name, owner));
    }
    const std::string before = entry_at(shared.dir / c.name);
    shared.write("job.inp", "water.par\n" + c.commands + "STOP\n");
    ChildProgram run(shared.program, {"job.inp"}, shared.setup("/dev/null"));
    const int status = exit_status(run.finish(600));
    ASSERT_NE(status, testing_support::kIdentityNotTaken) << "the test could not take the identity";
    const std::string console = shared.console();
    EXPECT_EQ(status, 0) << console;
    EXPECT_EQ(entry_at(shared.dir / c.name), before);
    struct stat entry {};
    EXPECT_EQ(::lstat((shared.dir / c.name).c_str(), &entry), 0);
    EXPECT_EQ(entry.st_uid, c.pipe ? kColleague.uid : owner.uid);
    EXPECT_EQ(Session::read_file(target), text);
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(::read(reader, &byte, 1), 0) << "the pipe's reader got the output";
      ::close(reader);
    }
    const fs::path own = one_file(shared.dir, c.dated);
    EXPECT_FALSE(own.empty()) << console;
    if (own.empty()) continue;
    EXPECT_TRUE(has(text_of(own), c.holds)) << entry_at(own);
    EXPECT_TRUE(has(console, std::string(" Warning! The file  ") + c.name +
                                 "  already exists !\n The new file is named : " + own.filename().string()))
        << console;
  }
}

// A member's own link in the folder the group shares is the member's: written through, as anywhere.
TEST(SharedFolders, AMembersOwnLinkIsStillWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  SharedFolder shared(02775);
  ASSERT_FALSE(shared.program.empty());
  const Identity member{65534, 65534, {4242}};
  const fs::path elsewhere = shared.dir.parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "own.cube") << "an older cube\n";
  EXPECT_TRUE(testing_support::give_to(elsewhere / "own.cube", member));
  fs::create_symlink(elsewhere / "own.cube", shared.dir / "gridmap.cube");
  EXPECT_TRUE(testing_support::give_to(shared.dir / "gridmap.cube", member));
  shared.write("job.inp", "water.par\n" + kCube + "\nSTOP\n");
  ChildProgram run(shared.program, {"job.inp"}, shared.setup("/dev/null"));
  const int status = exit_status(run.finish(600));
  ASSERT_NE(status, testing_support::kIdentityNotTaken) << "the test could not take the identity";
  EXPECT_EQ(status, 0) << shared.console();
  EXPECT_TRUE(fs::is_symlink(shared.dir / "gridmap.cube"));
  EXPECT_TRUE(has(Session::read_file(elsewhere / "own.cube"), "Static Density"));
  EXPECT_TRUE(one_file(shared.dir, R"(gridmap_\d{8}_\d{6}\.cube)").empty()) << shared.console();
}

// The next member's own link at an output's name (the default cube, or plot1.ps answered by name) is
// written through, as it was judged. A colleague who swaps in a link of his own to the member's
// private file between the look and the open (the run held at its first open of the name) sends the
// output beside it, as if that link had stood there from the start: the private file keeps its bytes,
// the colleague's link stays, and the run ends well. So for root's run in a folder all may write
// (0777), whose own link another user swaps for a link to a root file.
TEST(SharedFolders, ALinkSwappedInBetweenTheLookAndTheOpenIsNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  struct Case {
    const char* label;
    mode_t mode;
    bool root;  // root's run, the link swapped by the user nobody
    const char* name;
    std::string commands;
    const char* dated;
    const char* holds;
    bool terminal = false;  // answered at a terminal, not from a commands file
  };
  const Case cases[] = {
      {"the default cube, 2775", 02775, false, "gridmap.cube", kCube + "\n", R"(gridmap_\d{8}_\d{6}\.cube)",
       "Static Density"},
      {"plot1.ps answered by name, 2775", 02775, false, "plot1.ps", kPlane + "w.grid\nplot1.ps\nN\n",
       R"(plot1_\d{8}_\d{6}\.ps)", "%%Trailer"},
      {"the default cube, root's run, 0777", 0777, true, "gridmap.cube", kCube + "\n",
       R"(gridmap_\d{8}_\d{6}\.cube)", "Static Density"},
      {"a frame overwritten at a terminal, 2775", 02775, false, "w.xyz", "AXYZ\nw.xyz\nY\n",
       R"(w_\d{8}_\d{6}\.xyz)", "O      5.00000", true},
      {"a frame overwritten at a terminal, root's run, 0777", 0777, true, "w.xyz", "AXYZ\nw.xyz\nY\n",
       R"(w_\d{8}_\d{6}\.xyz)", "O      5.00000", true},
  };
  const std::string own_text = "the member's older output\n", private_text = "the member's private file\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SharedFolder shared(c.mode,
                        c.root ? testing_support::tests_user() : testing_support::group_member(65534, 4242));
    ASSERT_FALSE(shared.program.empty());
    const Identity member{65534, 65534, {4242}};
    const fs::path elsewhere = shared.dir.parent_path() / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path own = elsewhere / "own", private_file = elsewhere / "private";
    std::ofstream(own) << own_text;
    std::ofstream(private_file) << private_text;
    ASSERT_EQ(::chmod(private_file.c_str(), c.root ? 0644 : 0600), 0);
    fs::create_symlink(own, shared.dir / c.name);
    if (!c.root) {
      ASSERT_TRUE(testing_support::give_to(own, member));
      ASSERT_TRUE(testing_support::give_to(private_file, member));
      ASSERT_TRUE(testing_support::give_to(shared.dir / c.name, member));
    }
    const std::string commands = "water.par\n" + c.commands + "STOP\n";
    testing_support::PseudoTerminal terminal;
    if (c.terminal) {
      ASSERT_TRUE(terminal.hold_without_echo());
      ASSERT_TRUE(terminal.type(commands));
    } else {
      shared.write("job.inp", commands);
    }
    const std::string name = c.name;
    HeldRun run(shared.program, c.terminal ? std::vector<std::string>{} : std::vector<std::string>{"job.inp"},
                shared.setup(c.terminal ? terminal.name() : "/dev/null"), [&name](const SystemCall& call) {
                  return call.number == SYS_openat && !call.paths.empty() &&
                         fs::path(call.paths[0]).filename() == name;
                });
    ASSERT_TRUE(run.held()) << shared.console();
    fs::remove(shared.dir / c.name);
    fs::create_symlink(private_file, shared.dir / c.name);
    ASSERT_TRUE(testing_support::give_to(shared.dir / c.name,
                                         c.root ? testing_support::nobody_identity() : kColleague));
    run.go_on();
    const int status = exit_status(run.child().finish(600));
    ASSERT_NE(status, testing_support::kIdentityNotTaken) << "the test could not take the identity";
    const std::string console = shared.console();
    EXPECT_EQ(status, 0) << console;
    EXPECT_EQ(Session::read_file(private_file), private_text);
    EXPECT_EQ(Session::read_file(own), own_text);
    EXPECT_EQ(entry_at(shared.dir / c.name), "a link to " + private_file.string());
    const fs::path beside = one_file(shared.dir, c.dated);
    EXPECT_FALSE(beside.empty()) << console;
    if (!beside.empty()) {
      EXPECT_TRUE(has(text_of(beside), c.holds)) << entry_at(beside);
    }
  }
}

// At a terminal, the next member asked to append to or overwrite w.xyz, a colleague's link to the
// colleague's notes outside the folder, is told what it is, and the run follows it for neither: the
// frame goes beside it under a dated name, said, and the notes stay as they were.
TEST(SharedFolders, AtATerminalAColleaguesLinkIsToldAndNeitherOverwrittenNorAppendedTo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  for (const char* choice : {"Y", "A"}) {
    SCOPED_TRACE(choice);
    SharedFolder shared(02775);
    ASSERT_FALSE(shared.program.empty());
    const fs::path notes = shared.dir.parent_path() / "elsewhere/notes";
    fs::create_directories(notes.parent_path());
    std::ofstream(notes) << kNotes;
    EXPECT_TRUE(testing_support::give_to(notes, kColleague));
    EXPECT_EQ(::chmod(notes.c_str(), 0664), 0);
    shared.colleagues_link("w.xyz", notes.string());
    testing_support::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.hold_without_echo());
    ASSERT_TRUE(terminal.type(std::string("water.par\nAXYZ\nw.xyz\n") + choice + "\nSTOP\n"));
    ChildProgram run(shared.program, {}, shared.setup(terminal.name()));
    const int status = exit_status(run.finish(120));
    ASSERT_NE(status, testing_support::kIdentityNotTaken) << "the test could not take the identity";
    const std::string console = shared.console();
    EXPECT_EQ(status, 0) << console;
    EXPECT_TRUE(has(console, " it is another user's link to a file elsewhere: it is left as it is\n"))
        << console;
    EXPECT_EQ(Session::read_file(notes), kNotes);
    EXPECT_EQ(fs::read_symlink(shared.dir / "w.xyz"), notes);
    const fs::path own = one_file(shared.dir, R"(w_\d{8}_\d{6}\.xyz)");
    EXPECT_FALSE(own.empty()) << console;
    if (own.empty()) continue;
    EXPECT_TRUE(has(Session::read_file(own), "O      5.00000")) << Session::read_file(own);
    EXPECT_TRUE(has(console, " The new file is named : " + own.filename().string())) << console;
  }
}

// A colleague's transcript of INTE, which the group may read, in a folder the group shares (2775): the
// next member's INTE reads it to judge it, and the colleague swaps it for a named pipe right before
// that open. The run never waits on the pipe, holding the folder's lock, and does its integration
// with a transcript of its own.
TEST(SharedFolders, AColleaguesTranscriptSwappedForAPipeWhileInteJudgesItHoldsNoRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  SharedFolder shared(02775);
  ASSERT_FALSE(shared.program.empty());
  shared.colleagues_file("integr.tmp", "INTE \nDEN\n");
  shared.write("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n7 7 7\n\nSTOP\n");
  const auto judged = [](const SystemCall& call) {
    return call.number == SYS_openat && (call.arguments[2] & (O_ACCMODE | O_CREAT)) == O_RDONLY &&
           call.names_ending("integr.tmp");
  };
  HeldRun run(shared.program, {"job.inp"}, shared.setup("/dev/null"), judged);
  ASSERT_TRUE(run.held()) << shared.console();
  fs::remove(shared.dir / "integr.tmp");
  shared.colleagues_pipe("integr.tmp");
  run.go_on();
  EXPECT_EQ(exit_status(run.child().finish(60)), 0) << "the run waited on the pipe, or failed\n"
                                                    << shared.console();
  EXPECT_TRUE(has(text_of(shared.dir / "job.out"), " electrons in TOT density")) << shared.console();
  fs::path transcript = one_file(shared.dir, R"(integr_\d{8}_\d{6}\.tmp)");
  if (transcript.empty()) transcript = shared.dir / "integr.tmp";
  EXPECT_TRUE(text_of(transcript).starts_with("INTE")) << shared.console();
}

// What a colleague or the runner puts at a name of the run's own file between the run's look there and
// its act is judged as a first look would judge it: the run held at the removal of the earlier report
// or journal it judged (a colleague's plain file the runner may not write put at the report's name, the
// runner's own note at the journal's), or at the exclusive make that then finds the name taken (a
// colleague's link or named pipe at the report, the check file, the journal of piped answers or INTE's
// transcript). The entry stays as it was put, the run's own file goes beside it under a dated name,
// and the run ends well; root's run too, in a folder the group shares (2775) and one all may write
// with the sticky bit (1777).
enum class Put { colleagues_file, own_note, colleagues_link, colleagues_pipe };
struct RunFileCase {
  const char* label;
  const char* name;
  std::string commands;  // after the model's line
  bool piped;            // answers piped to an interactive run, not a commands file
  bool earlier;          // an earlier run's file is there, which the run judges and removes
  Put put;
  const char* dated;
};
const std::vector<RunFileCase>& run_file_cases() {
  static const std::string box = "INTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n7 7 7\n\n";
  static const std::vector<RunFileCase> cases = {
      {"a colleague's file at the earlier report's name", "job.out", "AXYZ\nb.xyz\n", false, true,
       Put::colleagues_file, R"(job_\d{8}_\d{6}\.out)"},
      {"the runner's note at the earlier journal's name", "qubrex.inp", "AXYZ\nb.xyz\n", true, true,
       Put::own_note, R"(qubrex_\d{8}_\d{6}\.inp)"},
      {"a colleague's link at the report's name", "job.out", "AXYZ\nb.xyz\n", false, false,
       Put::colleagues_link, R"(job_\d{8}_\d{6}\.out)"},
      {"a colleague's pipe at the check file's name", "qubrex.check", "AXYZ\nb.xyz\n", false, false,
       Put::colleagues_pipe, R"(qubrex_\d{8}_\d{6}\.check)"},
      {"a colleague's link at the journal's name", "qubrex.inp", "AXYZ\nb.xyz\n", true, false,
       Put::colleagues_link, R"(qubrex_\d{8}_\d{6}\.inp)"},
      {"a colleague's pipe at INTE's transcript", "integr.tmp", box, false, false, Put::colleagues_pipe,
       R"(integr_\d{8}_\d{6}\.tmp)"},
  };
  return cases;
}
// A case, root's run or a member's, and the folder's mode: each a test of its own, a few seconds long.
class RunFileJudgedAgain : public ::testing::TestWithParam<std::tuple<std::size_t, bool, mode_t>> {};

TEST_P(RunFileJudgedAgain, AnEntryPutAtARunFileBetweenItsLookAndItsActIsJudgedAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  const std::string note = "the runner's notes on this folder\n";
  const auto [index, root, mode] = GetParam();
  const RunFileCase& c = run_file_cases()[index];
  SCOPED_TRACE(std::string(c.label) + (root ? ", root's run" : ", a member's run") +
               (mode == 01777 ? ", 1777" : ", 2775"));
  const testing_support::Runner who =
      root ? testing_support::tests_user() : testing_support::group_member(65534, 4242);
  SharedFolder shared(mode, who);
  ASSERT_FALSE(shared.program.empty());
  const std::string input = c.piped ? "answers.txt" : "job.inp";
  shared.write(input, "water.par\n" + c.commands + "STOP\n");
  if (c.earlier) {
    ChildProgram first(shared.program, c.piped ? std::vector<std::string>{} : std::vector<std::string>{input},
                       shared.setup(c.piped ? input : "/dev/null"));
    ASSERT_EQ(exit_status(first.finish(600)), 0) << shared.console();
    ASSERT_TRUE(fs::is_regular_file(shared.dir / c.name));
  }
  const std::string name = c.name;
  const auto at = [&name, earlier = c.earlier](const SystemCall& call) {
    if (call.paths.empty() || fs::path(call.paths[0]).filename() != name) return false;
    if (earlier) return call.renames();
    return call.number == SYS_openat && (call.arguments[2] & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  };
  HeldRun run(shared.program, c.piped ? std::vector<std::string>{} : std::vector<std::string>{input},
              shared.setup(c.piped ? input : "/dev/null"), at);
  ASSERT_TRUE(run.held()) << shared.console();
  const fs::path there = shared.dir / c.name;
  fs::remove(there);
  switch (c.put) {
    case Put::colleagues_file:
      shared.colleagues_file(c.name, kColleaguesText);
      break;
    case Put::own_note:
      shared.write(c.name, note);
      if (!root) {
        EXPECT_TRUE(testing_support::give_to(there, Identity{65534, 4242, {4242}}));
      }
      break;
    case Put::colleagues_link:
      shared.colleagues_link(c.name, "../elsewhere/notes");
      break;
    case Put::colleagues_pipe:
      shared.colleagues_pipe(c.name);
      break;
  }
  const std::string before = entry_at(there);
  run.go_on();
  const int status = exit_status(run.child().finish(600));
  ASSERT_NE(status, testing_support::kIdentityNotTaken) << "the test could not take the identity";
  const std::string console = shared.console();
  EXPECT_EQ(status, 0) << console;
  EXPECT_EQ(entry_at(there), before) << console;
  EXPECT_FALSE(one_file(shared.dir, c.dated).empty()) << console;
  EXPECT_TRUE(testing_support::matching_files(shared.dir, R"(\..*)").empty());
}
INSTANTIATE_TEST_SUITE_P(SharedFolders, RunFileJudgedAgain,
                         testing::Combine(testing::Range(std::size_t{0}, run_file_cases().size()),
                                          testing::Bool(), testing::Values(mode_t{02775}, mode_t{01777})));

// Root's run where a colleague left a plain file (one the group may only read) at a name the run
// writes, in a folder the group shares with the sticky bit (3775) or one all may write with it
// (1777): the folder keeps the colleague's file from every other user, and so does root's run. The
// default cube, the default plot, the critical points of a search, GRID's output and the colleague's
// earlier report stay byte for byte; the run's own goes beside each under a dated name, and the run
// ends well, as a member's run does.
struct KeptCase {
  const char* label;
  const char* name;
  std::string commands;  // after the model's line
  const char* dated;
};
const std::vector<KeptCase>& kept_cases() {
  static const std::string plane = "STAT\nDEF\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n\nw.grid\n\nN\n";
  static const std::vector<KeptCase> cases = {
      {"the default cube", "gridmap.cube", kCube + "\n", R"(gridmap_\d{8}_\d{6}\.cube)"},
      {"the default plot", "plot1.ps", plane, R"(plot1_\d{8}_\d{6}\.ps)"},
      {"the critical points", "cp.dat", kSearch, R"(cp_\d{8}_\d{6}\.dat)"},
      {"GRID's output", "scaled.cube", kScaled, R"(scaled_\d{8}_\d{6}\.cube)"},
      {"an earlier report", "job.out", "AXYZ\nb.xyz\n", R"(job_\d{8}_\d{6}\.out)"},
  };
  return cases;
}
// A case and the folder's mode: each a test of its own.
class StickyKept : public ::testing::TestWithParam<std::tuple<std::size_t, mode_t>> {};

TEST_P(StickyKept, RootsRunKeepsAColleaguesFileWhereTheStickyBitKeepsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  const auto [index, mode] = GetParam();
  const KeptCase& c = kept_cases()[index];
  SCOPED_TRACE(std::string(c.label) + (mode == 01777 ? ", 1777" : ", 3775"));
  SharedFolder shared(mode, testing_support::tests_user());
  ASSERT_FALSE(shared.program.empty());
  const fs::path there = shared.dir / c.name;
  if (std::string(c.name) == "job.out") {
    // A report of the program, of the colleague's run.
    ASSERT_EQ(shared.run("AXYZ\nb.xyz\n", false), 0) << shared.console();
    EXPECT_TRUE(testing_support::give_to(there, kColleague));
    fs::remove(shared.dir / "b.xyz");
  } else {
    shared.colleagues_file(c.name, kColleaguesText);
  }
  const std::string before = entry_at(there);
  const int status = shared.run(c.commands, false);
  const std::string console = shared.console();
  EXPECT_EQ(status, 0) << console;
  EXPECT_EQ(entry_at(there), before) << console;
  EXPECT_FALSE(one_file(shared.dir, c.dated).empty()) << console;
}
INSTANTIATE_TEST_SUITE_P(SharedFolders, StickyKept,
                         testing::Combine(testing::Range(std::size_t{0}, kept_cases().size()),
                                          testing::Values(mode_t{03775}, mode_t{01777})));

// A member's own link at the default cube's name is written through. A colleague swaps in, between the
// run's look at the name and its open (the run held at its first open of the name), a link of his own
// to a named pipe that a program reads: the run never opens that pipe, not even to compare it with its
// look, and its output goes beside the link. So for root's run in a folder all may write (0777), the
// link swapped by the user nobody.
TEST(SharedFolders, ALinkToAPipeSwappedInBeforeTheOpenIsNeverOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  for (const bool root : {false, true}) {
    SCOPED_TRACE(root ? "root's run, 0777" : "a member's run, 2775");
    SharedFolder shared(root ? 0777 : 02775,
                        root ? testing_support::tests_user() : testing_support::group_member(65534, 4242));
    ASSERT_FALSE(shared.program.empty());
    const fs::path elsewhere = shared.dir.parent_path() / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path own = elsewhere / "own", pipe = elsewhere / "pipe";
    std::ofstream(own) << "the member's older output\n";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(pipe.c_str(), 0666), 0);
    fs::create_symlink(own, shared.dir / "gridmap.cube");
    if (!root) {
      ASSERT_TRUE(testing_support::give_to(own, Identity{65534, 65534, {4242}}));
      ASSERT_TRUE(testing_support::give_to(shared.dir / "gridmap.cube", Identity{65534, 65534, {4242}}));
    }
    // The program that reads the pipe: its open without waiting, and poll(2) tells whether a writer
    // ever opened the pipe since.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    shared.write("job.inp", "water.par\n" + kCube + "\nSTOP\n");
    HeldRun run(shared.program, {"job.inp"}, shared.setup("/dev/null"), [](const SystemCall& call) {
      return call.number == SYS_openat && !call.paths.empty() &&
             fs::path(call.paths[0]).filename() == "gridmap.cube";
    });
    ASSERT_TRUE(run.held()) << shared.console();
    fs::remove(shared.dir / "gridmap.cube");
    fs::create_symlink(pipe, shared.dir / "gridmap.cube");
    ASSERT_TRUE(testing_support::give_to(shared.dir / "gridmap.cube",
                                         root ? testing_support::nobody_identity() : kColleague));
    run.go_on();
    const int status = exit_status(run.child().finish(600));
    pollfd opened{reader, POLLIN, 0};
    ASSERT_GE(::poll(&opened, 1, 0), 0);
    ::close(reader);
    const std::string console = shared.console();
    EXPECT_EQ(status, 0) << console;
    EXPECT_EQ(opened.revents & POLLHUP, 0) << "the run opened the pipe\n" << console;
    EXPECT_EQ(entry_at(shared.dir / "gridmap.cube"), "a link to " + pipe.string());
    EXPECT_FALSE(one_file(shared.dir, R"(gridmap_\d{8}_\d{6}\.cube)").empty()) << console;
  }
}

}  // namespace
