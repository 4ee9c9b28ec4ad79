// What keeps a run from failing silently or destroying its inputs: answers out of step with their
// questions told with their commands-file line, outputs that cannot be opened, the run's reports
// never replacing an input, dated names that stay unique and are read back, outputs written whole
// or not at all, one run per directory, and library failures turned into messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>

#include "platform/platform.hpp"
#include "shell/askopenfile.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/stream_lines.hpp"  // for read_line
#include "shell/writers.hpp"       // for is_open, write_line, flush
#include "support/dialogue_session.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"    // for count, has
#include "support/unprivileged.hpp"  // for as_unprivileged_user

namespace {

namespace fs = std::filesystem;
using filemodule::Stream;
using testing_support::count;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");
const Stream kGrid = filemodule::unit_stream(31);

using testing_support::has;

// A whole run of a commands file (the model on its first line) in a fresh session.
struct WholeRun {
  Session s;
  int status = -1;
  std::string report, check;
  explicit WholeRun(const std::string& commands,
                    const std::vector<std::pair<std::string, std::string>>& files = {}) {
    // The shipped atomic library, for the commands that compute.
    const fs::path source(QUBREX_SOURCE_DIR);
    s.write_file((s.home / ".config/kelpo/kelpo.ini").string(),
                 " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " + (source / "LibKelpo/kelpo.tab").string() +
                     "\n FILE  WAVE  " + (source / "LibKelpo/WAVEF").string() + "\n FILE  VDW   \n");
    s.write_file("n2.par", kModel);
    for (const auto& [name, text] : files) s.write_file(name, text);
    s.write_file("job.inp", "n2.par\n" + commands);
    status = s.run({"job.inp"});
    report = Session::read_file(s.dir / "job.out");
    check = Session::read_file(s.dir / "qubrex.check");
  }
  const std::string& console() const { return s.console.output; }
};

constexpr const char* kContQuestion = "Gradient, Basin IsoContour lines ? G/B/[I] :";

TEST(CommandsFileOutOfStep, StopEndAndRefusedAnswersNameTheirLine) {
  struct Case {
    const char* commands;
    int status;
    std::vector<std::string> console;  // parts the console shows
    std::vector<std::string> report;   // parts the report holds
  };
  const Case cases[] = {
      // STOP where an answer is expected.
      {"CONT\nSTOP\n",
       1,
       {"the answer STOP at line 3 of job.inp ends the run inside a question:\n\n   " +
        std::string(kContQuestion)},
       {}},
      // The file ends inside the dialogue: text questions take their defaults, each with a line
      // saying so, until a real-number question, which ends the run.
      {"CONT\n",
       1,
       {" ### end of the answers at the question \"" + std::string(kContQuestion) +
            "\" (the commands file job.inp ends after its line 2): the default \"I\" is taken\n",
        " ### end of the answers at the question \"Contouring ? A L R P [M]:\"",
        "end of input after line 2 of job.inp at the question: Contour Level Increment ? [0.05] :"},
       {" ### end of the answers at the question \"" + std::string(kContQuestion)}},
      // A refused answer (default taken) and, later, an answer read as a command.
      {"CONT\nX\nR\n5\n",
       1,
       {" ### answer refused at line 3 of job.inp: \"X\" to the question \"" + std::string(kContQuestion) +
            "\"; it is none of I G B P: the default \"I\" is taken",
        " command not known: 5",
        " at line 5 of job.inp\n an answer was refused before it, at line 3 of job.inp"},
       {" ### answer refused at line 3 of job.inp: \"X\" (question above)", " This command does not exist :",
        " at line 5 of job.inp; an answer was refused before it, at line 3 of job.inp: \"X\""}},
      // Numbers that are not finite are refused as unreadable answers.
      // The run goes on with the defaults, and its end names the first refused answer again.
      {"CONT\nI\nM\nnan\ninf\n1e400\n",
       0,
       {" ### answer refused at line 5 of job.inp: \"nan\"",
        " ### answer refused at line 6 of job.inp: \"inf\"",
        " ### answer refused at line 7 of job.inp: \"1e400\"",
        "a value is not a finite number: the default(s)",
        " ### answers refused in this run: 3, the first at line 5 of job.inp: \"nan\"\n"},
       {"no number entered: Default values are kept",
        " ### answers refused in this run: 3, the first at line 5 of job.inp: \"nan\"",
        " end of qubrex program "}},
      // Inside an include file the place is the include file's line.
      {"INCL sub.inp\nSYST echo after\n",
       0,
       {" ### answer refused at line 2 of sub.inp: \"X\"",
        " ### answers refused in this run: 1 at line 2 of sub.inp"},
       {}},
      // A stop word after a refused answer names it the same way.
      {"CONT\nX\nR\nSTOP\n",
       0,
       {" ### answers refused in this run: 1 at line 3 of job.inp"},
       {" ### answers refused in this run: 1 at line 3 of job.inp", " end of qubrex software "}},
      // A fatal error right after an answer names its line and question.
      {"STAT\nTOT\n\ncp.dat\n",
       1,
       {"  last line read: line 5 of job.inp, the answer to \"enter ORTEP symmetry code(s) [55501]\"\n"},
       {" ERROR IN READING ORTEP SYMMETRY CODE\n"
        "example of expected codes:  55501  64502   45601+C\n"
        " last line read: line 5 of job.inp, the answer to \"enter ORTEP symmetry code(s) [55501]\"\n\n"
        " ERROR : STOPPING QUBREX"}},
  };
  for (const Case& c : cases) {
    WholeRun r(c.commands, {{"sub.inp", "CONT\nX\nR\nINCL END\n"}});
    EXPECT_EQ(r.status, c.status) << c.commands << r.console();
    for (const auto& part : c.console)
      EXPECT_TRUE(has(r.console(), part)) << c.commands << "\n" << part << "\n" << r.console();
    for (const auto& part : c.report)
      EXPECT_TRUE(has(r.report, part)) << c.commands << "\n" << part << "\n" << r.report;
  }
}

TEST(CommandsFileOutOfStep, ByteOrderMarkBeforeTheFirstLineIsNoPartOfIt) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("sub.inp", "\xEF\xBB\xBFSYST echo included\nINCL END\n");
  s.write_file("job.inp", "\xEF\xBB\xBFn2.par\nINCL sub.inp\n");
  EXPECT_EQ(s.run({"job.inp"}), 0) << s.console.output;
  EXPECT_EQ(s.console.shell_commands, std::vector<std::string>{"echo included"});
  EXPECT_TRUE(has(Session::read_file(s.dir / "qubrex.check"), " First line: n2.par\n"));
}

// The file dialogue alone, on a commands file of the given answers.
struct FileDialogue : testing_support::DialogueSession {
  explicit FileDialogue(std::vector<std::string> answers, bool commands_file = true)
      : DialogueSession(commands_file, answers) {}
  // Runs the dialogue; the exit status when it ended the run, -1 when a file was opened.
  int ask(std::string& name, const char* status, std::optional<std::string> default_name = std::nullopt) {
    try {
      if (default_name)
        shell::askopenfile(kGrid, name, "---> Grid File Name ? : ", status, 1, *default_name);
      else
        shell::askopenfile(kGrid, name, "---> Grid File Name ? : ", status);
      return -1;
    } catch (const shell::RunEnd& end) {
      return end.status;
    }
  }
};

// Any answer is a file name: one shaped like another question's answer (a single character,
// numbers, a command keyword as a commands file writes it) is written all the same, with one
// warning line naming it, which is where a commands file out of step shows first.
TEST(FileNameAnswers, AnswersShapedLikeOtherQuestionsAreWrittenWithAWarning) {
  struct Case {
    const char* answer;
    bool warned;
  };
  for (const bool commands_file : {true, false}) {
    for (const Case& c :
         {Case{"N", true}, Case{"x", true}, Case{"12", true}, Case{"42", true}, Case{"0.5 1", true},
          Case{"END", true}, Case{"NCI", true}, Case{"FOUR", true}, Case{"STAT", true}, Case{"XP", false},
          Case{"p1", false}, Case{"d2", false}, Case{"s1.xyz", false}, Case{"./N", false},
          Case{"N.dat", false}, Case{"grid", false}, Case{"n.cube", false}, Case{"four", false},
          Case{"map1", false}}) {
      SCOPED_TRACE(std::string(c.answer) + (commands_file ? " from a commands file" : " at the console"));
      FileDialogue d({c.answer}, commands_file);
      std::string name;
      EXPECT_EQ(d.ask(name, "new"), -1);
      const bool folder = std::string(c.answer).find('/') != std::string::npos;
      EXPECT_EQ(name, folder ? std::string(c.answer) : d.dir.string() + "/" + c.answer);
      const std::string warning = std::string(" ### WARNING: the file name \"") + c.answer + "\"";
      EXPECT_EQ(has(d.console.output, warning), c.warned) << d.console.output;
      EXPECT_EQ(has(d.report(), warning), c.warned);
      if (c.warned) {
        const std::string tail =
            commands_file
                ? " at line 1 of job.inp looks like the answer to another question: the "
                  "file is written as " +
                      name + "; the commands file may be out of step with the questions\n"
                : " looks like the answer to another question: the file is written as " + name + "\n";
        EXPECT_TRUE(has(d.console.output, warning + tail)) << d.console.output;
      }
      // An output is written under a temporary name and takes its own when closed complete.
      EXPECT_TRUE(filemodule::is_open(kGrid));
      filemodule::close_unit(kGrid);
      EXPECT_TRUE(fs::exists(name));
    }
  }
}

TEST(FileNameAnswers, OutputThatCannotBeOpenedEndsTheRunNamingFileAndWhy) {
  struct Case {
    const char* answer;
    const char* status;
    bool offer_default;
    const char* reason;
  };
  for (const Case& c :
       {Case{"nodir/out.cube", "new", false, "no such file or directory"},
        Case{"out.cube", "new", false, "it is a directory"}, Case{"", "new", true, "it is a directory"}}) {
    FileDialogue d({c.answer, "never.cube"});
    fs::create_directories(d.dir / "out.cube");
    fs::create_directories(d.dir / "plot1.ps");
    std::string name = (d.dir / "plot1.ps").string();
    const int status = c.offer_default ? d.ask(name, c.status, name) : d.ask(name, c.status);
    EXPECT_EQ(status, 1) << c.answer;
    // A bare name is opened in the working directory, a name with a folder as typed.
    const std::string answer = c.offer_default ? "plot1.ps" : c.answer;
    const std::string shown =
        std::string(answer).find('/') == std::string::npos ? (d.dir / answer).string() : answer;
    EXPECT_TRUE(has(d.console.output, " cannot open the output file:  " + shown + "\n\n   " + c.reason +
                                          "\n  the name is at line 1 of job.inp"))
        << d.console.output;
    EXPECT_FALSE(fs::exists(d.dir / "never.cube"));  // the next answer is not taken as a name
  }
  // Interactively the person is told why and asked again.
  FileDialogue d({"nodir/out.cube", "good.cube"}, false);
  std::string name;
  EXPECT_EQ(d.ask(name, "new"), -1);
  EXPECT_EQ(name, (d.dir / "good.cube").string());
  EXPECT_TRUE(has(d.console.output, "   cannot be opened: no such file or directory"));
}

TEST(FileNameAnswers, NamesLongerThanTheSystemOrTheFieldAreRefusedClearly) {
  {
    FileDialogue d({std::string(301, 'a')});
    std::string name;
    EXPECT_EQ(d.ask(name, "new"), 1);
    EXPECT_TRUE(
        has(d.console.output,
            " the file name at line 1 of job.inp holds 301 characters, longer than the 300 of a file name:"));
  }
  {
    FileDialogue d({std::string(280, 'a') + ".cube"});
    std::string name;
    EXPECT_EQ(d.ask(name, "new"), 1);
    EXPECT_TRUE(has(d.console.output, "  file name too long\n")) << d.console.output;
  }
  {
    FileDialogue d({std::string(280, 'a') + ".cube"});
    std::string name;
    EXPECT_EQ(d.ask(name, "old"), 1);
    EXPECT_TRUE(has(d.report(), "   cannot be read: file name too long"));
  }
}

TEST(FileNameAnswers, DatedNamesStayUniqueAndLaterReadsFindThem) {
  // The same output asked three times within one second, then read back by its asked name.
  FileDialogue d({"grid.cube", "grid.cube", "grid.cube", "grid.cube"});
  d.write_file("grid.cube", "old\n");
  std::vector<std::string> opened;
  for (int i = 0; i < 3; ++i) {
    std::string name;
    ASSERT_EQ(d.ask(name, "new"), -1);
    filemodule::write_line(kGrid, "written " + std::to_string(i));
    filemodule::close_unit(kGrid);
    opened.push_back(name);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{(d.dir / "grid_20261214_103015.cube").string(),
                                              (d.dir / "grid_20261214_103015_2.cube").string(),
                                              (d.dir / "grid_20261214_103015_3.cube").string()}));
  EXPECT_EQ(Session::read_file(d.dir / "grid.cube"), "old\n");
  std::string name;
  ASSERT_EQ(d.ask(name, "old"), -1);
  EXPECT_EQ(name, opened.back());
  std::string line;
  ASSERT_TRUE(shell::read_line(kGrid, line));
  EXPECT_EQ(line, "written 2");
  EXPECT_TRUE(has(d.report(), " " + (d.dir / "grid.cube").string() + " was written by this run as " +
                                  opened.back() + ": " + opened.back() + " is read"));
}

TEST(FileNameAnswers, TheRunsReportAndCheckFileAreNoFileOfItsCommands) {
  for (const char* answer : {"qubrex.out", "qubrex.check", "./qubrex.check"}) {
    FileDialogue d({answer});
    std::string name;
    EXPECT_EQ(d.ask(name, "old"), 1) << answer;
    EXPECT_TRUE(has(d.console.output, " is this run's report or check file:")) << answer;
  }
  // A writer that opens a unit directly is refused as well.
  FileDialogue d({});
  const filemodule::FileOutcome opened =
      filemodule::open_unit(kGrid, (d.dir / "qubrex.out").string(), filemodule::OpenMode::staged);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.words, "it is this run's report or check file");
}

TEST(ReportsNeverReplaceInputs, TheRunIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string argument;
    std::string first_line;  // of job.inp (when it is the argument)
    std::string body;        // the rest of job.inp
    std::string input;       // the file that must survive
    std::string where;
  };
  const Case cases[] = {
      {"job.inp", "job.out", "", "job.out", "the molecular parameters file"},
      {"qubrex.check", "", "", "qubrex.check", "the commands file"},
      {"job.inp", "n2.par", "GRID\nCU\nSCAL\nqubrex.check\n", "qubrex.check", "named at line 5 of job.inp"},
      {"job.inp", "n2.par", "INCL sub.inp\n", "job.out", "named at line 2 of sub.inp"},
      {"%qubrex.out", "", "", "qubrex.out", "the molecular parameters file"},
  };
  for (const Case& c : cases) {
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("sub.inp", "PLOT\njob.out\nINCL END\n");
    const std::string kept = c.input == "qubrex.check" && c.argument == "qubrex.check" ? "n2.par\n" : kModel;
    s.write_file(c.input, kept);
    if (c.argument == "job.inp") s.write_file("job.inp", c.first_line + "\n" + c.body);
    const std::string argument =
        c.argument[0] == '%' ? "%" + (s.dir / c.argument.substr(1)).string() : (s.dir / c.argument).string();
    EXPECT_EQ(s.run({argument}), 1) << c.argument << " " << c.body;
    EXPECT_EQ(Session::read_file(s.dir / c.input), kept) << c.argument << " " << c.body;
    EXPECT_TRUE(has(s.console.output, " of this run would replace its input:\n\n   " +
                                          (s.dir / c.input).string() + " (" + c.where + ")"))
        << s.console.output;
  }
}

TEST(RunLock, ASecondRunInTheSameDirectoryIsRefused) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\n");
  s.write_file("qubrex.check", "the other run's check file\n");
  // Another run holds the lock: here an open file of this process, which locks it as another
  // process would (a lock belongs to the open file).
  const int other = ::open((s.dir / "qubrex.check.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  const int status = s.run({"job.inp"});
  ::close(other);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(has(s.console.output, "another qubrex run is working in the directory: ")) << s.console.output;
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"), "the other run's check file\n");
  EXPECT_FALSE(fs::exists(s.dir / "job.out"));
}

TEST(RunLock, TheLockEndsWithTheRun) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nSYST echo\n");
  EXPECT_EQ(s.run({"job.inp"}), 0);
  EXPECT_FALSE(fs::exists(s.dir / "qubrex.check.lock"));
  EXPECT_EQ(s.run({"job.inp"}), 0);  // and the next run in the directory goes on
}

TEST(LibraryFailures, BecomeAMessageAndAFailureStatus) {
  struct Case {
    std::exception_ptr failure;
    const char* message;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::bad_alloc()),
       " not enough memory for the calculation asked (last line read: line 2 of job.inp)"},
      {std::make_exception_ptr(std::length_error("vector::_M_default_append")), " not enough memory"},
      {std::make_exception_ptr(
           fs::filesystem_error("boom", "some/file", std::make_error_code(std::errc::permission_denied))),
       " a file cannot be used (last line read: line 2 of job.inp):\n\n   some/file\n   Permission denied"},
      {std::make_exception_ptr(std::logic_error("internal text")), " the calculation cannot go on"},
  };
  for (const Case& c : cases) {
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", "n2.par\nSYST run\n");
    s.console.command_failure = c.failure;
    EXPECT_EQ(s.run({"job.inp"}), 1);
    EXPECT_TRUE(has(s.console.output, c.message)) << s.console.output;
    for (const char* raw : {"std::bad_alloc", "vector::", "boom", "internal text"})
      EXPECT_FALSE(has(s.console.output, raw)) << raw;
    EXPECT_TRUE(has(Session::read_file(s.dir / "job.out"), "### ERROR DETECTED !! PROGRAM RUN ABORTED ###"));
  }
}

TEST(StagedOutputs, TakeTheirNameOnlyWhenComplete) {
  FileDialogue d({});
  const fs::path out = d.dir / "map.cube";
  d.write_file("map.cube", "the old map\n");
  ASSERT_TRUE(filemodule::open_unit(kGrid, out.string(), filemodule::OpenMode::staged));
  filemodule::write_line(kGrid, "the new map");
  filemodule::flush(kGrid);
  // While written, the old file is untouched and the new one lies beside it under a hidden name.
  EXPECT_EQ(Session::read_file(out), "the old map\n");
  const std::string temporary = filemodule::state.staged.at(31).file.path();
  EXPECT_EQ(fs::path(temporary).parent_path(), d.dir);
  EXPECT_EQ(fs::path(temporary).filename().string().substr(0, 10), ".map.cube.");
  EXPECT_EQ(Session::read_file(temporary), "the new map\n");
  EXPECT_TRUE(filemodule::close_unit_checked(kGrid));
  EXPECT_EQ(Session::read_file(out), "the new map\n");
  EXPECT_FALSE(fs::exists(temporary));

  // A symbolic link stays a link: what is not a plain file is written in place.
  d.write_file("target.cube", "");
  fs::create_symlink(d.dir / "target.cube", d.dir / "link.cube");
  ASSERT_TRUE(filemodule::open_unit(kGrid, (d.dir / "link.cube").string(), filemodule::OpenMode::staged));
  EXPECT_EQ(filemodule::state.staged.count(31), 0u);
  filemodule::write_line(kGrid, "through the link");
  EXPECT_TRUE(filemodule::close_unit_checked(kGrid));
  EXPECT_TRUE(fs::is_symlink(d.dir / "link.cube"));
  EXPECT_EQ(Session::read_file(d.dir / "target.cube"), "through the link\n");

  // A run that ends on an error while the file is written leaves the old file whole.
  ASSERT_TRUE(filemodule::open_unit(kGrid, out.string(), filemodule::OpenMode::staged));
  filemodule::write_line(kGrid, "half a map");
  const std::string second = filemodule::state.staged.at(31).file.path();
  EXPECT_THROW(shell::errorw(0, "stop"), shell::RunEnd);
  EXPECT_EQ(Session::read_file(out), "the new map\n");
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(has(Session::read_file(d.dir / "qubrex.out"),
                  " unfinished output removed, not written: " + out.string()));
  EXPECT_TRUE(has(d.console.output, " unfinished output removed, not written: " + out.string()));
}

// The file the dialogue opened, handed to a staged write: while it is written the name holds what
// it held before (nothing for a new name); a complete write gives the name the new text (after the
// old one when the user chose to append and the writer keeps that), a run ending on an error or a
// writer left by an exception (its guard closing the file) leaves the name as it was, and no
// temporary file stays either way.
TEST(StagedOutputs, DialogueFilesTakeTheNewTextOnlyWhenComplete) {
  struct Case {
    const char* label;
    std::vector<std::string> answers;
    bool commands_file;
    const char* before;  // the file before the dialogue (null: none)
    bool keep_appended;
    const char* after;    // the file after a complete write
    bool offered = true;  // the name is the dialogue's default
  };
  const Case cases[] = {
      {"new name", {"out.txt"}, true, nullptr, true, "new text\n"},
      {"default name over an older file", {""}, true, "old text\n", true, "new text\n"},
      {"appended", {"out.txt", "A"}, false, "old text\n", true, "old text\n\n    \nnew text\n", false},
      {"appended, written anew", {"out.txt", "A"}, false, "old text\n", false, "new text\n", false},
  };
  for (const Case& c : cases) {
    enum class End { complete, error, exception };
    for (const End end : {End::complete, End::error, End::exception}) {
      const bool complete = end == End::complete;
      SCOPED_TRACE(std::string(c.label) + (complete            ? ", complete"
                                           : end == End::error ? ", error"
                                                               : ", exception"));
      FileDialogue d(c.answers, c.commands_file);
      const fs::path out = d.dir / "out.txt";
      if (c.before != nullptr) d.write_file("out.txt", c.before);
      std::string name = out.string();
      ASSERT_EQ(c.offered ? d.ask(name, "new", out.string()) : d.ask(name, "new"), -1) << d.console.output;
      ASSERT_TRUE(filemodule::stage_unit(kGrid, c.keep_appended));
      filemodule::write_line(kGrid, "new text");
      filemodule::flush(kGrid);
      if (c.before != nullptr)
        EXPECT_EQ(Session::read_file(out), c.before);
      else
        EXPECT_FALSE(fs::exists(out));
      if (complete) {
        EXPECT_TRUE(filemodule::close_unit_checked(kGrid));
        EXPECT_EQ(Session::read_file(out), c.after);
      } else {
        if (end == End::error) {
          EXPECT_THROW(shell::errorw(0, "stop"), shell::RunEnd);
        } else {
          struct Guard {
            ~Guard() { filemodule::close_unit(kGrid); }
          };
          EXPECT_THROW(
              {
                Guard guard;
                throw std::runtime_error("fault inside the writer");
              },
              std::runtime_error);
        }
        if (c.before != nullptr)
          EXPECT_EQ(Session::read_file(out), c.before);
        else
          EXPECT_FALSE(fs::exists(out));
      }
      for (const auto& entry : fs::directory_iterator(d.dir))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
    }
  }
}

TEST(WorkingDirectory, ReadOnlyIsToldAsSuch) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\n");
  fs::permissions(s.dir, fs::perms::owner_write, fs::perm_options::remove);
  // The system lets its administrator write anywhere.
  testing_support::as_unprivileged_user(s.dir.parent_path(), [&] {
    const int status = s.run({"job.inp"});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(has(s.console.output, "the working directory cannot be written: "));
    EXPECT_TRUE(has(s.console.output, "it is read-only (no write permission)"));
  });
  fs::permissions(s.dir, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
