// The files an earlier run left in the working folder, met by the next run, as root and as an
// ordinary user: the program's own files of that run (its report, check file, journal, INTE's
// transcript), known by what the program writes in them, are replaced whatever their mode; a file
// the run may not write at a name it chooses itself (pot.fmt) is kept under a dated name, said; a
// file at the journal's name that is no journal (the user's model) is never replaced by the journal;
// and in a folder a group shares, a colleague's earlier files stop no run of the next person.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/folder_files.hpp"  // for matching_files
#include "support/runner.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::exit_status;
using testing_support::kIdentityNotTaken;
using testing_support::Runner;
using testing_support::runners;
using testing_support::Session;

const std::string kWater = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par");
// An earlier report's (and check file's) first line, as the program writes it.
const std::string kEarlierReport =
    "qubrex -------- date:  01/12/2026      time: 09:30:00\n the earlier run\n";
// INTE over a box around the whole molecule at order 1.
const std::string kInte = "INTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n11 11 11\n\n";

using testing_support::has;

// The program run in the session's folder with the arguments and the standard input given (a file
// of the folder), under the umask, by the runner (the session's folders given to it first). Its
// exit status; -1 when it ended otherwise, kIdentityNotTaken when the identity could not be taken.
int run_as(const Session& s, const Runner& who, const std::vector<std::string>& args,
           const std::string& input, mode_t mask = 0022) {
  const testing_support::RunBy by(who, s);
  if (by.program().empty()) return -1;
  testing_support::ChildSetup setup = testing_support::in_session(s, input.empty() ? "/dev/null" : input);
  setup.threads = "2";
  setup.prepare = [mask] { ::umask(mask); };
  ChildProgram run(by.program(), args, by.setup(setup, {s.dir.parent_path()}));
  return exit_status(run.finish(600));
}

fs::path write_read_only(const Session& s, const std::string& name, const std::string& text) {
  const fs::path file = s.write_file(name, text);
  fs::permissions(file, fs::perms::owner_read);
  return file;
}

// What an earlier run under the umask 0277 leaves read-only for its owner: its report, its check
// file, INTE's transcript and, of an interactive run, its report and journal. The next run in the
// folder replaces each, and takes no dated name for any.
TEST(EarlierRuns, TheProgramsOwnFilesOfAnEarlierRunAreReplacedWhateverTheirMode) {
  for (const Runner& user : runners()) {
    SCOPED_TRACE(user.label);
    {
      Session s;
      s.write_file("water.par", kWater);
      s.write_file("job.inp", "water.par\n" + kInte + "STOP\n");
      write_read_only(s, "job.out", kEarlierReport);
      write_read_only(s, "qubrex.check", kEarlierReport);
      write_read_only(s, "integr.tmp", "INTE \nDEN\n");
      const int status = run_as(s, user, {"job.inp"}, "", 0277);
      ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity";
      const std::string console = Session::read_file(s.dir / "console.txt");
      EXPECT_EQ(status, 0) << console;
      const std::string report = Session::read_file(s.dir / "job.out");
      EXPECT_TRUE(has(report, " end of qubrex software") && !has(report, "the earlier run")) << report;
      EXPECT_TRUE(has(Session::read_file(s.dir / "qubrex.check"), " end of qubrex software"));
      EXPECT_TRUE(has(Session::read_file(s.dir / "integr.tmp"), "O1"))
          << Session::read_file(s.dir / "integr.tmp");
      EXPECT_TRUE(testing_support::matching_files(s.dir, R"((job|qubrex|integr)_\d{8}_\d{6}.*)").empty())
          << console;
    }
    {
      Session s;
      s.write_file("water.par", kWater);
      s.write_file("answers.txt", "water.par\nAXYZ\nm.xyz\nSTOP\n");
      write_read_only(s, "qubrex.out", kEarlierReport);
      write_read_only(s, "qubrex.inp", "water.par\nAXYZ\nold.xyz\n");
      const int status = run_as(s, user, {}, "answers.txt", 0277);
      const std::string console = Session::read_file(s.dir / "console.txt");
      EXPECT_EQ(status, 0) << console;
      EXPECT_FALSE(has(Session::read_file(s.dir / "qubrex.out"), "the earlier run"));
      EXPECT_EQ(Session::read_file(s.dir / "qubrex.inp"), "water.par\nAXYZ\nm.xyz\nSTOP\n");
      EXPECT_TRUE(testing_support::matching_files(s.dir, R"(qubrex_\d{8}_\d{6}.*)").empty()) << console;
    }
  }
}

// A file at the report's name that the run may not write and that is no report of the program (a
// person's notes, protected) stays whole; the report takes a dated name, which the console and the
// report name. Only an ordinary user meets a write-protected file.
TEST(EarlierRuns, AProtectedFileThatIsNoReportIsKeptAndTheReportTakesADatedName) {
  for (const Runner& user : runners()) {
    if (!user.other() && ::geteuid() == 0) continue;
    SCOPED_TRACE(user.label);
    Session s;
    s.write_file("water.par", kWater);
    s.write_file("job.inp", "water.par\nAXYZ\nm.xyz\nSTOP\n");
    write_read_only(s, "job.out", "my notes on the job\n");
    const int status = run_as(s, user, {"job.inp"}, "");
    ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity";
    const std::string console = Session::read_file(s.dir / "console.txt");
    EXPECT_EQ(status, 0) << console;
    EXPECT_EQ(Session::read_file(s.dir / "job.out"), "my notes on the job\n");
    const std::vector<fs::path> dated = testing_support::matching_files(s.dir, R"(job_\d{8}_\d{6}\.out)");
    ASSERT_EQ(dated.size(), 1u) << console;
    const std::string said =
        " job.out cannot be replaced (permission denied): it is kept, and this run's report is " +
        dated[0].filename().string() + "\n";
    EXPECT_TRUE(has(console, said)) << console;
    const std::string report = Session::read_file(dated[0]);
    EXPECT_TRUE(report.starts_with("qubrex -------- date:")) << report;
    EXPECT_TRUE(has(report, said) && has(report, " end of qubrex software")) << report;
  }
}

// Answers piped to an interactive run whose first answer names the model as qubrex.inp, the
// journal's name: a file that is no journal of the program (a model with or without comment lines,
// a person's commands file with notes) is read and kept, and the journal takes a dated name beside
// it, said; a journal of the program (its first line names the model, no notes) is replaced.
TEST(EarlierRuns, AFileThatIsNoJournalIsNeverReplacedByTheJournal) {
  std::string bare_model;  // the model without its comment lines
  for (std::size_t at = 0, end = 0; at < kWater.size(); at = end + 1) {
    end = kWater.find('\n', at);
    if (end == std::string::npos) end = kWater.size();
    const std::string line = kWater.substr(at, end - at);
    if (!line.starts_with("!")) bare_model += line + "\n";
  }
  struct Case {
    const char* label;
    std::string at_journal;  // qubrex.inp before the run
    std::string first;       // the first answer: the model
    bool kept;
  };
  const Case cases[] = {
      {"the model, with comment lines", kWater, "qubrex.inp", true},
      {"the model, without one", bare_model, "qubrex.inp", true},
      {"a person's commands file with notes", "water.par\n! coordinates\nAXYZ\nold.xyz\n", "water.par", true},
      {"a journal of the program", "water.par\nAXYZ\nold.xyz\n", "water.par", false},
  };
  for (const Runner& user : runners()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", " + user.label);
      Session s;
      s.write_file("water.par", kWater);
      s.write_file("qubrex.inp", c.at_journal);
      s.write_file("answers.txt", c.first + "\nAXYZ\nm.xyz\nSTOP\n");
      const int status = run_as(s, user, {}, "answers.txt");
      ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity";
      const std::string console = Session::read_file(s.dir / "console.txt");
      EXPECT_EQ(status, 0) << console;
      EXPECT_TRUE(has(Session::read_file(s.dir / "m.xyz"), "O      5.00000")) << console;
      const std::vector<fs::path> dated =
          testing_support::matching_files(s.dir, R"(qubrex_\d{8}_\d{6}\.inp)");
      const std::string journal = c.first + "\nAXYZ\nm.xyz\nSTOP\n";
      if (!c.kept) {
        EXPECT_TRUE(dated.empty()) << console;
        EXPECT_EQ(Session::read_file(s.dir / "qubrex.inp"), journal);
        continue;
      }
      EXPECT_EQ(Session::read_file(s.dir / "qubrex.inp"), c.at_journal);
      ASSERT_EQ(dated.size(), 1u) << console;
      EXPECT_EQ(Session::read_file(dated[0]), journal);
      const std::string said =
          " qubrex.inp is no journal of this program and is kept: this run's journal is " +
          dated[0].filename().string() + "\n";
      EXPECT_TRUE(has(console, said)) << console;
      EXPECT_TRUE(has(Session::read_file(s.dir / "qubrex.out"), said));
    }
  }
}

// A colleague's file at qubrex.inp in a folder their group shares (root:4242, mode 2775, and 3775
// with the sticky bit) or in one open to all (1777), write-protected (0444): the next member's
// session (answers piped in) keeps a commands file with notes at the ends of its lines, and a note of
// one line, whatever the folder lets it remove, and writes its journal under a dated name, said; a
// file it may not read (0600) is kept too, said not judged; it replaces the colleague's journal of a
// session left at once (one empty line) where the folder lets it go, and writes beside it where the
// folder keeps it.
TEST(EarlierRuns, AColleaguesCommandsFileWithNotesIsKeptTheirJournalReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  const testing_support::Identity colleague{1001, 1001, {4242}};
  const Runner next = testing_support::group_member(65534, 4242);
  struct Case {
    const char* label;
    std::string file;
    bool user_file;
    mode_t file_mode = 0444;
    std::string said = " qubrex.inp is no journal of this program and is kept";  // for a user's file
  };
  const Case cases[] = {
      {"a commands file with notes", "water.par\nAXYZ ! coordinates for the paper, keep\nc.xyz\nSTOP\n",
       true},
      {"a note of one line", "remember: rerun the dimer with kappa 0.98\n", true},
      {"a file the next member may not read", "water.par\nAXYZ\nc.xyz\nSTOP\n", true, 0600,
       " qubrex.inp was not judged (it cannot be read: permission denied) and is kept"},
      {"the journal of a session left at once", "\n", false},
  };
  for (const mode_t mode : {mode_t{02775}, mode_t{03775}, mode_t{01777}}) {
    const bool sticky = (mode & 01000) != 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (sticky ? ", a sticky group folder" : ", a group folder"));
      Session s;
      const fs::path base = s.dir.parent_path();
      const testing_support::RunBy by(next, base);
      ASSERT_FALSE(by.program().empty());
      const fs::path shared = base / "shared";
      fs::create_directories(shared);
      ASSERT_TRUE(testing_support::share_with_group(shared, 4242, mode));
      std::ofstream(shared / "water.par") << kWater;
      std::ofstream(shared / "answers.txt") << "water.par\nAXYZ\nb.xyz\nSTOP\n";
      std::ofstream(shared / "qubrex.inp") << c.file;
      for (const char* file : {"water.par", "answers.txt"}) ::chmod((shared / file).c_str(), 0644);
      ASSERT_TRUE(testing_support::give_to(shared / "qubrex.inp", colleague));
      ASSERT_EQ(::chmod((shared / "qubrex.inp").c_str(), c.file_mode), 0);
      testing_support::ChildSetup setup;
      setup.dir = shared;
      setup.home = by.own_home();
      setup.input = "answers.txt";
      setup.errors_to_console = true;
      setup.prepare = [] { ::umask(0022); };
      ChildProgram child(by.program(), {}, by.setup(setup));
      const int status = exit_status(child.finish(600));
      const std::string console = Session::read_file(shared / "console.txt");
      ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity";
      EXPECT_EQ(status, 0) << console;
      const std::string journal = "water.par\nAXYZ\nb.xyz\nSTOP\n";
      const std::vector<fs::path> dated =
          testing_support::matching_files(shared, R"(qubrex_\d{8}_\d{6}\.inp)");
      struct stat there {};
      ASSERT_EQ(::stat((shared / "qubrex.inp").c_str(), &there), 0);
      if (!c.user_file && !sticky) {
        EXPECT_TRUE(dated.empty()) << console;
        EXPECT_EQ(Session::read_file(shared / "qubrex.inp"), journal);
        EXPECT_EQ(there.st_uid, next.user->uid);
        continue;
      }
      EXPECT_EQ(Session::read_file(shared / "qubrex.inp"), c.file);
      EXPECT_EQ(there.st_uid, colleague.uid);
      EXPECT_EQ(there.st_mode & 07777, c.file_mode);
      EXPECT_EQ(dated.size(), 1u) << console;
      if (dated.size() != 1) continue;
      EXPECT_EQ(Session::read_file(dated[0]), journal);
      if (c.user_file) {
        EXPECT_TRUE(has(console, c.said + ": this run's journal is " + dated[0].filename().string() + "\n"))
            << console;
      }
    }
  }
}

// A GRASP grid pot.fmt that the run may not write (an earlier run's under the umask 0277) is kept
// under a dated name, said in the report (and on the console, where it could not be written); the
// new grid takes the name GRASP reads.
TEST(EarlierRuns, AReadOnlyGraspGridIsKeptUnderADatedName) {
  for (const Runner& user : runners()) {
    SCOPED_TRACE(user.label);
    Session s;
    s.write_file("water.par", kWater);
    s.write_file("job.inp", "water.par\nELEC\nCOU\nGR\n\n6.4\nSTOP\n");
    write_read_only(s, "pot.fmt", "the earlier grid\n");
    const int status = run_as(s, user, {"job.inp"}, "", 0277);
    ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity";
    const std::string console = Session::read_file(s.dir / "console.txt");
    EXPECT_EQ(status, 0) << console;
    const std::vector<fs::path> dated = testing_support::matching_files(s.dir, R"(pot_\d{8}_\d{6}\.fmt)");
    ASSERT_EQ(dated.size(), 1u) << console;
    EXPECT_EQ(Session::read_file(dated[0]), "the earlier grid\n");
    EXPECT_GT(fs::file_size(s.dir / "pot.fmt"), 65u * 65 * 65 * 14);
    const std::string kept = "kept as " + dated[0].filename().string() + "\n";
    EXPECT_TRUE(has(Session::read_file(s.dir / "job.out"), kept));
    if (user.other()) {
      EXPECT_TRUE(has(console, kept)) << console;
    }
  }
}

// Two members of a group share a folder (owner root, group 4242, mode 2775, umask 0022): the second
// person's interactive run replaces the first person's report, check file and journal. In a folder
// where only a file's owner may remove it (the sticky bit), the first person's files stay, and the
// second person's take dated names, said.
TEST(EarlierRuns, AColleaguesFilesInAGroupFolderStopNoRunOfTheNext) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  const Runner first = testing_support::group_member(1001, 4242);
  const Runner next = testing_support::group_member(65534, 4242);
  for (const mode_t mode : {mode_t{02775}, mode_t{03775}}) {
    const bool sticky = (mode & 01000) != 0;
    SCOPED_TRACE(sticky ? "a sticky group folder" : "a group folder");
    Session s;
    const fs::path base = s.dir.parent_path();
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const fs::path shared = base / "shared";
    fs::create_directories(shared);
    ASSERT_TRUE(testing_support::share_with_group(shared, 4242, mode));
    std::ofstream(shared / "water.par") << kWater;
    ::chmod((shared / "water.par").c_str(), 0644);
    const auto run = [&](const Runner& who, const std::string& xyz) {
      const testing_support::RunBy by(who, base);
      const fs::path home = by.own_home();
      const std::string uid = std::to_string(who.user->uid);
      const std::string answers = "answers" + uid + ".txt";
      std::ofstream(shared / answers) << "water.par\nAXYZ\n" << xyz << "\nSTOP\n";
      testing_support::ChildSetup setup;
      setup.dir = shared;
      setup.home = home;
      setup.input = answers;
      setup.console = "console" + uid + ".txt";
      setup.errors_to_console = true;
      setup.prepare = [] { ::umask(0022); };
      ChildProgram child(by.program(), {}, by.setup(setup));
      return exit_status(child.finish(600));
    };
    ASSERT_EQ(run(first, "a.xyz"), 0) << Session::read_file(shared / "console1001.txt");
    const int status = run(next, "b.xyz");
    ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity";
    const std::string console = Session::read_file(shared / "console65534.txt");
    EXPECT_EQ(status, 0) << console;
    const std::vector<fs::path> dated =
        testing_support::matching_files(shared, R"(qubrex_\d{8}_\d{6}\.(out|check|inp))");
    struct stat owner {};
    ASSERT_EQ(::stat((shared / "qubrex.out").c_str(), &owner), 0);
    if (!sticky) {
      EXPECT_TRUE(dated.empty()) << console;
      EXPECT_EQ(owner.st_uid, next.user->uid);
      EXPECT_EQ(Session::read_file(shared / "qubrex.inp"), "water.par\nAXYZ\nb.xyz\nSTOP\n");
      continue;
    }
    EXPECT_EQ(owner.st_uid, first.user->uid);
    EXPECT_EQ(Session::read_file(shared / "qubrex.inp"), "water.par\nAXYZ\na.xyz\nSTOP\n");
    ASSERT_EQ(dated.size(), 3u) << console;
    for (const fs::path& file : dated) {
      const std::string old_name =
          std::regex_replace(file.filename().string(), std::regex(R"(_\d{8}_\d{6})"), "");
      EXPECT_TRUE(has(console, " " + old_name + " cannot be replaced (")) << console;
    }
    EXPECT_TRUE(
        has(Session::read_file(testing_support::matching_files(shared, R"(qubrex_\d{8}_\d{6}\.out)").at(0)),
            " end of qubrex software"));
  }
}

}  // namespace
