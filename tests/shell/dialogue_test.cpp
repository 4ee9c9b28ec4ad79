// The dialogue routines in both run modes: defaults, allowed words, ranges, STOP, echoes, journal.
#include "shell/dialogue.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "lib/fortran_format.hpp"
#include "lib/text_routines.hpp"
#include "shell/askopenfile.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "shell/writers.hpp"        // for flush
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"
#include "support/text_count.hpp"
#include "support/unprivileged.hpp"

namespace {

using testing_support::Session;

// A session with open reports and journal; in commands-file mode the answers come from a file.
struct Dialogue {
  Session s;
  explicit Dialogue(bool commands_file, const std::string& answers = "") {
    auto& st = filemodule::state;
    testing_support::open_stream(st.report, s.dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(st.check, s.dir / "qubrex.check", std::ios::out);
    testing_support::open_stream(st.journal, s.dir / "qubrex.inp", std::ios::out);
    if (commands_file) {
      st.cmdfile_name = s.write_file("job.inp", answers).string();
      testing_support::open_stream(st.cmdfile, st.cmdfile_name, std::ios::in);
      run_mode::state.inpexist = 1;
      run_mode::state.input_unit = filemodule::Stream::cmdfile;
    } else {
      std::string line;
      std::size_t start = 0;
      while (start < answers.size()) {
        auto end = answers.find('\n', start);
        s.console.input.push_back(answers.substr(start, end - start));
        start = end == std::string::npos ? answers.size() : end + 1;
      }
    }
  }
  std::string file(const char* name) {
    filemodule::flush(filemodule::Stream::report);
    filemodule::flush(filemodule::Stream::check);
    filemodule::flush(filemodule::Stream::journal);
    return Session::read_file(s.dir / name);
  }
};

const std::vector<std::string> kPlXp = {"PL", "XP"};

TEST(AskanswerChar, CommandsFileAllowedAnswersDependOnAnswerLength) {
  struct Case {
    const char* line;
    std::size_t length;
    const char* expected;
  };
  for (const Case& c : {Case{"xp", 2, "XP"}, Case{"XPLOR", 2, "XP"}, Case{"XPLOR", 5, "PL   "},
                        Case{"", 2, "PL"}, Case{"zz", 2, "PL"}}) {
    Dialogue d(true, std::string(c.line) + "\n");
    std::string answer(c.length, ' ');
    shell::askanswer_char(answer, "PL", 0, "Map kind ?", "map kind:", 2, &kPlXp);
    EXPECT_EQ(answer, c.expected) << c.line;
  }
}

TEST(AskanswerChar, LeadingBlanksKeptFromFileDroppedInteractively) {
  {
    Dialogue d(true, "  TOT\n");
    std::string answer(5, ' ');
    shell::askanswer_char(answer, "DEF", 0, "kind ?", "kind", 0);
    EXPECT_EQ(answer, "  TOT");
  }
  {
    Dialogue d(false, "  TOT\n");
    std::string answer(5, ' ');
    shell::askanswer_char(answer, "DEF", 0, "kind ?", "kind", 0);
    EXPECT_EQ(answer, "TOT  ");
  }
}

TEST(AskanswerChar, InteractiveTakesFirstLettersAndAsksAgainSayingWhy) {
  Dialogue d(false, "maybe\nyes\n");
  d.s.console.terminal = true;  // a person answers
  std::string answer(1, ' ');
  const std::vector<std::string> yn = {"Y", "N"};
  shell::askanswer_char(answer, "N", 1, "Go on ?", "", 1, &yn);
  EXPECT_EQ(answer, "Y");
  // The refused answer is told, and the question shown again.
  EXPECT_EQ(d.s.console.output,
            "\n Go on ?\n the answer \"MAYBE\" is refused: it is none of Y N; answer again\n\n Go on ?\n  ");
  EXPECT_EQ(d.file("qubrex.inp"), "Y\n");
}

TEST(AskanswerChar, EchoesAndJournal) {
  Dialogue d(false, "\n");
  std::string answer;
  shell::askanswer_char(answer, "grid.cube", 0, "File ?", "file name:", 0);
  EXPECT_EQ(answer, "grid.cube");
  EXPECT_EQ(d.s.console.output, "\n File ?\nfile name:  grid.cube\n");
  EXPECT_EQ(d.file("qubrex.out"), "\n File ?\ngrid.cube\n");
  EXPECT_EQ(d.file("qubrex.inp"), "grid.cube\n");
  EXPECT_EQ(d.file("qubrex.check"), " askanswer_char: File ?\n \n");
}

TEST(AskanswerChar, CommandsFileQuestionGoesToCheckAndReportNotConsole) {
  Dialogue d(true, "abc\n");
  std::string answer(3, ' ');
  shell::askanswer_char(answer, "", 0, std::string(300, 'q'), "lab", 0);
  const std::string piece = " " + std::string(72, 'q') + "\n";
  EXPECT_EQ(d.file("qubrex.check"), "\n" + piece + piece + piece + piece + "lab  abc\n");
  EXPECT_EQ(d.file("qubrex.out"), "\n" + piece + piece + piece + piece + "abc\n");
  EXPECT_EQ(d.s.console.output, "");
  EXPECT_EQ(d.file("qubrex.inp"), "");
}

TEST(Dialogue, StopWordsByRoutineAndMode) {
  struct Case {
    bool commands_file;
    const char* line;
    char routine;  // c, i or r
    bool stops;
  };
  for (const Case& c :
       {Case{true, " STOP", 'c', false}, Case{true, " STOP", 'i', false}, Case{true, " STOP", 'r', false},
        Case{true, "STOPX", 'c', false}, Case{true, "STOPX", 'i', true}, Case{true, "STOPX", 'r', true},
        Case{false, "STOPX", 'c', true}, Case{true, "stop", 'c', true}, Case{false, "stop", 'r', true}}) {
    Dialogue d(c.commands_file, std::string(c.line) + "\n");
    bool stopped = false;
    try {
      if (c.routine == 'c') {
        std::string a(8, ' ');
        shell::askanswer_char(a, "X", 0, "q", "l", 0);
      } else if (c.routine == 'i') {
        std::array<int, 1> v{};
        shell::askanswer_int(v, "(I5)", std::array{1}, "q", "l");
      } else {
        std::array<double, 1> v{};
        shell::askanswer_real(v, "(F8.3)", std::array{1.0}, "q", "l");
      }
    } catch (const shell::RunEnd& end) {
      stopped = true;
      // As an answer read from stored answers (a commands file, answers piped in: the console here
      // is no terminal) STOP is answers out of step, told with the question and a commands file's
      // line. Typed at a terminal it ends the run (WhoAnswersDecides... below).
      EXPECT_EQ(end.status, 1);
      EXPECT_NE(d.s.console.output.find(
                    c.commands_file
                        ? "the answer STOP at line 1 of job.inp ends the run inside a question:\n\n   q\n"
                        : "the answer STOP in the answers piped to the standard input ends the run inside a "
                          "question:\n\n   q\n"),
                std::string::npos)
          << d.s.console.output;
    }
    EXPECT_EQ(stopped, c.stops) << c.line << " " << c.routine << " " << c.commands_file;
  }
}

TEST(AskanswerInt, MinimumRangeInteractiveMessageCommandsFileDefaults) {
  const std::array<int, 6> limits = {2, 2, 2, 99, 99, 99};
  {
    // The message quotes the answer as given, then the limits it must keep.
    Dialogue d(false, "1 5 5\n3,4,5\n");
    d.s.console.terminal = true;  // a person answers
    std::array<int, 3> v{};
    shell::askanswer_int(v, "(3I5)", std::array{7, 8, 9}, "Grid points ?", "points:", limits, "MIN");
    EXPECT_EQ(v, (std::array{3, 4, 5}));
    EXPECT_EQ(d.s.console.output,
              "Grid points ?\n invalid values: \"1 5 5\" (minimums:  2  2  2)\nGrid points ?\n"
              "points:    3    4    5\n");
    EXPECT_EQ(d.file("qubrex.inp"), "    3    4    5\n");
  }
  {
    // A limit wider than its three columns is written whole.
    Dialogue d(false, "5 5 2000\n5 5 5\n");
    d.s.console.terminal = true;  // a person answers
    std::array<int, 3> v{};
    const std::array<int, 6> wide = {0, 0, 0, 1000, 1000, 1000};
    shell::askanswer_int(v, "(3I5)", std::array{7, 8, 9}, "n ?", "n:", wide, "MAX");
    EXPECT_EQ(v, (std::array{5, 5, 5}));
    EXPECT_NE(d.s.console.output.find(" invalid values: \"5 5 2000\" (maximums: 1000 1000 1000)\n"),
              std::string::npos)
        << d.s.console.output;
  }
  {
    Dialogue d(true, "1 5 5\n");
    std::array<int, 3> v{};
    shell::askanswer_int(v, "(3I5)", std::array{7, 8, 9}, "Grid points ?", "points:", limits, "MIN");
    EXPECT_EQ(v, (std::array{7, 8, 9}));
    EXPECT_EQ(
        d.file("qubrex.out"),
        "Grid points ?\n ### answer refused at line 1 of job.inp: \"1 5 5\" (question above); a value is "
        "below its minimum 2 2 2: the default(s) 7 8 9 taken\npoints:    7    8    9\n");
    EXPECT_EQ(d.file("qubrex.check"),
              " askanswer_int: Grid points ?\n 1 5 5\n ### answer refused at line 1 of job.inp: \"1 5 5\" "
              "(question "
              "above); a value is below its minimum 2 2 2: the default(s) 7 8 9 taken\n"
              "points:\n    7    8    9\n");
  }
}

TEST(AskanswerInt, TooFewNumbersAndEndOfInput) {
  {
    Dialogue d(true, "4\n");
    std::array<int, 2> v{};
    shell::askanswer_int(v, "(2I5)", std::array{1, 2}, "two ?", "");
    EXPECT_EQ(v, (std::array{1, 2}));
  }
  {
    Dialogue d(false, "4\n4 6\n");
    d.s.console.terminal = true;  // a person answers
    std::array<int, 2> v{};
    shell::askanswer_int(v, "(2I5)", std::array{1, 2}, "two ?", "");
    EXPECT_EQ(v, (std::array{4, 6}));
  }
}

// At the end of the answers a text or integer question takes its default, with one line naming
// the question, in both modes; the journal holds the default, and a real-number question ends
// the run.
TEST(Dialogue, EndOfTheAnswersTakesTheDefaultsSayingSo) {
  for (bool file_mode : {true, false}) {
    SCOPED_TRACE(file_mode ? "commands file" : "console");
    Dialogue d(file_mode, "");
    std::array<int, 2> v{};
    shell::askanswer_int(v, "(2I5)", std::array{1, 2}, "two ?", "");
    EXPECT_EQ(v, (std::array{1, 2}));
    std::string answer(2, ' ');
    const std::vector<std::string> allowed{"PL", "CU"};
    shell::askanswer_char(answer, "PL", 1, "kind ?", "", 2, &allowed);
    EXPECT_EQ(answer, "PL");
    const std::string where =
        file_mode ? "the commands file " + (d.s.dir / "job.inp").string() + " ends after its line 0"
                  : std::string("the console input has ended");
    for (const char* name : {"qubrex.out", "qubrex.check"}) {
      const std::string text = d.file(name);
      EXPECT_EQ(testing_support::count(text, " ### end of the answers at the question"), 2u) << name;
      EXPECT_NE(text.find(" ### end of the answers at the question \"two ?\" (" + where +
                          "): the default \"1 2\" is taken\n"),
                std::string::npos)
          << text;
    }
    EXPECT_NE(d.s.console.output.find(" ### end of the answers at the question \"kind ?\" (" + where +
                                      "): the default \"PL\" is taken\n"),
              std::string::npos);
    EXPECT_EQ(d.file("qubrex.inp"), file_mode ? "" : "    1    2\nPL\n");
    std::array<double, 1> r{};
    EXPECT_THROW(shell::askanswer_real(r, "(F8.3)", std::array{1.0}, "real ?", ""), shell::RunEnd);
  }
}

// A refused answer followed by the end of the console input takes the default, never asking for
// ever.
TEST(AskanswerChar, EndOfInputAfterARefusedAnswerTakesTheDefault) {
  Dialogue d(false, "NOPE\n");
  d.s.console.terminal = true;  // a person answers
  const std::vector<std::string> allowed{"YES", "NO"};
  std::string answer(3, ' ');
  shell::askanswer_char(answer, "NO", 1, "yes or no ?", "", 3, &allowed);
  EXPECT_EQ(answer, "NO ");
  EXPECT_EQ(testing_support::count(d.s.console.output, "yes or no ?"),
            3u);  // asked, again, then the end line
}

TEST(Dialogue, QuestionOf101CharactersTwoLinesForIntegersThreeForReals) {
  const std::string question = std::string(50, 'a') + std::string(50, 'b') + "c";
  const std::string a50(50, 'a'), b50(50, 'b');
  {
    Dialogue d(false, "\n");
    std::array<int, 1> v{};
    shell::askanswer_int(v, "(I2)", std::array{3}, question, "");
    EXPECT_EQ(d.s.console.output, "\n" + a50 + "\n" + b50 + "c\n 3\n");
  }
  {
    Dialogue d(false, "\n");
    std::array<double, 1> v{};
    shell::askanswer_real(v, "(F4.1)", std::array{3.0}, question, "");
    EXPECT_EQ(d.s.console.output, "\n " + a50 + "\n " + b50 + "\n c\n\n  3.\n");
  }
}

TEST(AskanswerReal, IntervalShorthandOnlyWhenTheQuestionSaysSo) {
  {
    Dialogue d(true, "0.25\n");
    std::array<double, 3> v{};
    shell::askanswer_real(v, "(3F9.5)", std::array{0.1, 0.1, 0.1}, "Enter grid Intervals", "step");
    EXPECT_EQ(v, (std::array{0.25, 0.25, 0.25}));
  }
  {
    Dialogue d(true, "0.25\n");
    std::array<double, 3> v{};
    shell::askanswer_real(v, "(3F9.5)", std::array{0.1, 0.2, 0.3}, "Enter grid steps", "step");
    EXPECT_EQ(v, (std::array{0.1, 0.2, 0.3}));
    EXPECT_NE(d.file("qubrex.check").find(" You should give     3 real values \n"), std::string::npos);
    EXPECT_NE(d.file("qubrex.out").find("no number entered: Default values are kept\n"), std::string::npos);
  }
}

TEST(AskanswerReal, BoxTest) {
  const std::array<double, 6> defaults = {-1, -1, -1, 1, 1, 1};
  {
    Dialogue d(true, "0 0 0 1 1 1\n");
    std::array<double, 6> v{};
    shell::askanswer_real(v, "(6F6.2)", defaults, "box ?", "box");
    EXPECT_EQ(v, (std::array<double, 6>{0, 0, 0, 1, 1, 1}));
  }
  {
    Dialogue d(true, "2 0 0 1 1 1\n");
    std::array<double, 6> v{};
    shell::askanswer_real(v, "(6F6.2)", defaults, "box ?", "box");
    EXPECT_EQ(v, defaults);
    EXPECT_NE(d.file("qubrex.check").find(" 1rst value should be < 4th value \n"), std::string::npos);
    EXPECT_NE(d.file("qubrex.out").find("no number entered: Default values are kept"), std::string::npos);
  }
  {
    Dialogue d(false, "1 1 2 1 1 1\n1 1 1 1 1 1\n0 0 0 1 1 1\n");
    d.s.console.terminal = true;  // a person answers
    std::array<double, 6> v{};
    shell::askanswer_real(v, "(6F6.2)", defaults, "box ?", "box");
    EXPECT_EQ(v, (std::array<double, 6>{0, 0, 0, 1, 1, 1}));
    const std::string& out = d.s.console.output;
    EXPECT_NE(out.find(" 1rst value should be < 4th value \n 2nd value should be < 5th value \n"
                       " 3rd value should be < 6th value \n"),
              std::string::npos);
  }
}

TEST(AskanswerReal, ClampedWithMnxAndEchoCompacted) {
  Dialogue d(false, "1.7 0.25 2\n");
  std::array<double, 3> v{};
  const std::array<double, 6> limits = {0, 0, 0, 1, 1, 3};
  shell::askanswer_real(v, "(3F9.3)", std::array{0.5, 0.5, 0.5}, "weights ?", "w:", limits, "MNX");
  EXPECT_EQ(v, (std::array{1.0, 0.25, 2.0}));
  EXPECT_EQ(d.s.console.output, "\n weights ?\nw:     1.    0.25    2.\n");
  EXPECT_EQ(d.file("qubrex.inp"), "    1.000    0.250    2.000\n");
}

TEST(AskanswerReal, EndOfCommandsFileIsFatal) {
  Dialogue d(true, "");
  std::array<double, 1> v{};
  try {
    shell::askanswer_real(v, "(F8.3)", std::array{1.0}, "q ?", "l");
    FAIL() << "returned";
  } catch (const shell::RunEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  EXPECT_NE(d.s.console.output.find("cannot read a real number in line:"), std::string::npos);
}

TEST(AskYesno, AsksUntilYOrN) {
  Dialogue d(false, "x\nn\n");
  int result = 0;
  shell::ask_yesno(result, "Continue");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(d.s.console.output, "\n Continue [Y/N] ? \n Continue [Y/N] ? ");
}

}  // namespace

namespace {

using testing_support::count;

TEST(AskanswerReal, NumbersThatAreNotFiniteAreNoAnswer) {
  // Interactively they are asked again, as any unreadable answer.
  Dialogue d(false, "nan\n1e400\n-inf 1\n2.5\n");
  d.s.console.terminal = true;  // a person answers
  std::array<double, 1> v{};
  shell::askanswer_real(v, "(F9.3)", std::array{1.0}, "value ?", "value:");
  EXPECT_EQ(v[0], 2.5);
  EXPECT_EQ(count(d.s.console.output, " You should give     1 real values "), 3u);
}

}  // namespace

namespace {

// The journal line of a number answer reads back, as a commands file reads it, to the very values
// the run used: the caller's layout when it does, the shortest exact text when the layout would
// round a value or overflow its field, and fields that touch kept apart.
TEST(Journal, NumbersReadBackToTheValuesUsed) {
  struct Case {
    const char* layout;
    const char* typed;
    std::vector<double> defaults;
    const char* journal;
  };
  const Case reals[] = {
      {"(3F9.3)", "1.5 2 0.25", {0, 0, 0}, "    1.500    2.000    0.250"},
      {"(3F9.3)", "4.6545 5.5027 5.0", {0, 0, 0}, " 4.6545 5.5027    5.000"},
      {"(3F9.3)", "", {1.2429812345678, 2, 2}, " 1.2429812345678    2.000    2.000"},
      {"(2F6.3)", "12.345 12.345", {0, 0}, "12.345 12.345"},
      {"(F9.3)", "1e-5", {0}, " 1e-05"},
      {"(F4.1)", "123.25", {0}, " 123.25"},
  };
  for (const Case& c : reals) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.typed);
    std::vector<double> typed_values(c.defaults.size());
    {
      Dialogue d(false, std::string(c.typed) + "\n");
      shell::askanswer_real(typed_values, c.layout, c.defaults, "values ?", "values:");
      EXPECT_EQ(d.file("qubrex.inp"), std::string(c.journal) + "\n");
    }
    Dialogue d(true, std::string(c.journal) + "\n");
    std::vector<double> replayed(c.defaults.size());
    shell::askanswer_real(replayed, c.layout, c.defaults, "values ?", "values:");
    for (std::size_t i = 0; i < replayed.size(); ++i)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(replayed[i]), std::bit_cast<std::uint64_t>(typed_values[i]));
  }
  // Integers too wide for their field are written in full, not as asterisks.
  for (const auto& [typed, journal] : {std::pair{"123", " 123"}, std::pair{"7", " 7"}}) {
    Dialogue d(false, std::string(typed) + "\n");
    std::array<int, 1> v{};
    shell::askanswer_int(v, "(I2)", std::array{1}, "n ?", "n:");
    EXPECT_EQ(d.file("qubrex.inp"), std::string(journal) + "\n");
  }
}

// An answer taken back by a dialogue that asks again where a commands file would end the run
// leaves the journal; the answer given in its place stays.
TEST(Journal, AnAnswerTakenBackLeavesTheJournal) {
  Dialogue d(false, "bad\ngood\n");
  filemodule::state.journal_name = (d.s.dir / "qubrex.inp").string();
  shell::journal_line("STAT");
  std::string answer;
  shell::askanswer_char(answer, "", 0, "code ?", "");
  shell::journal_take_back_last_answer();
  answer.clear();
  shell::askanswer_char(answer, "", 0, "code ?", "");
  EXPECT_EQ(d.file("qubrex.inp"), "STAT\ngood\n");
}

// The take-back cuts the journal the run writes on, as an ordinary user with umask 0277 (the
// journal is made read-only for its owner) too, and never a file a link put at its name meanwhile
// leads to.
TEST(Journal, AnAnswerTakenBackLeavesTheJournalWrittenNeverAFileAtItsName) {
  namespace fs = std::filesystem;
  for (const bool link_planted : {false, true}) {
    SCOPED_TRACE(link_planted ? "a link planted at the journal's name" : "umask 0277");
    Dialogue d(false, "bad\ngood\n");
    auto& st = filemodule::state;
    st.journal.close();
    const fs::path journal = d.s.dir / "qubrex.inp";
    const fs::path kept = d.s.dir / "journal.kept";    // a second name of the journal made
    const fs::path outside = d.s.dir / "outside.txt";  // where the planted link leads
    const std::string outside_text = "a file of another user, which stays as it is\n";
    d.s.write_file("outside.txt", outside_text);
    testing_support::as_unprivileged_user(d.s.dir, [&] {
      const mode_t old_mask = ::umask(0277);
      st.journal_name = journal.string();
      ASSERT_TRUE(filemodule::open_new_file(st.journal, st.journal_name));
      shell::journal_line("STAT");
      std::string answer;
      shell::askanswer_char(answer, "", 0, "code ?", "");
      fs::create_hard_link(journal, kept);
      if (link_planted) {
        fs::remove(journal);
        fs::create_symlink(outside, journal);
      }
      shell::journal_take_back_last_answer();
      answer.clear();
      shell::askanswer_char(answer, "", 0, "code ?", "");
      filemodule::flush(filemodule::Stream::journal);
      EXPECT_EQ(Session::read_file(kept), "STAT\ngood\n");
      EXPECT_EQ(Session::read_file(outside), outside_text);
      ::umask(old_mask);
    });
  }
}

}  // namespace

namespace {

// An answer with more values than its question reads: from a commands file the values the question
// reads are kept and a warning names the line and the values left over; at the console the answer
// is refused with the reason, asked again, and kept out of the journal. A slash ends the values, a
// repeat count and the single step of an "Interval" question are values of the answer.
TEST(Dialogue, AnswersWithValuesLeftOver) {
  struct Case {
    char routine;  // 'r' real, 'i' integer
    const char* question;
    const char* line;
    std::vector<double> taken;  // from a commands file
    const char* outcome;        // after the answer and its question; nullptr: nothing left over
  };
  // A comma between two digits is named as what it likely is.
#define COMMA "; a comma separates two values: write decimals with a point"
  const Case cases[] = {
      {'r',
       "point ?",
       "5,0 5,0 5,0",
       {5, 0, 5},
       "it holds 6 values where the question reads 3: 5 0 5 taken, 0 5 0 left over" COMMA},
      {'r',
       "point ?",
       "5 5 5 7",
       {5, 5, 5},
       "it holds 4 values where the question reads 3: 5 5 5 taken, 7 left over"},
      {'r',
       "point ?",
       "5.5, 6.5, 7.5, 8.5",
       {5.5, 6.5, 7.5},
       "it holds 4 values where the question reads 3: 5.5 6.5 7.5 taken, 8.5 left over"},
      {'r',
       "Enter grid Intervals",
       "0.25 0.5",
       {0.25, 0.25, 0.25},
       "it holds 2 values where the question reads 1: 0.25 taken, 0.5 left over"},
      {'i',
       "counts ?",
       "11 12 13 14",
       {11, 12, 13},
       "it holds 4 values where the question reads 3: 11 12 13 taken, 14 left over"},
      {'i',
       "counts ?",
       "1,5 2,5 3,5",
       {1, 5, 2},
       "it holds 6 values where the question reads 3: 1 5 2 taken, 5 3 5 left over" COMMA},
      {'r', "point ?", "1.5,2.5,3.5", {1.5, 2.5, 3.5}, nullptr},
      {'r', "point ?", "1 2 3 / the O1 nucleus", {1, 2, 3}, nullptr},
      {'r', "point ?", "1 2 3 ! the O1 nucleus", {1, 2, 3}, nullptr},
      {'i', "counts ?", "11 12 13 ! points", {11, 12, 13}, nullptr},
      {'r', "point ?", "3*0.5", {0.5, 0.5, 0.5}, nullptr},
      {'r', "Enter grid Intervals", "0.25", {0.25, 0.25, 0.25}, nullptr},
      {'i', "counts ?", "11,12,13", {11, 12, 13}, nullptr},
  };
#undef COMMA
  auto ask = [](const Case& c) {
    std::vector<double> got;
    if (c.routine == 'r') {
      std::array<double, 3> v{};
      shell::askanswer_real(v, "(3F9.3)", std::array{9.0, 9.0, 9.0}, c.question, "values:");
      got.assign(v.begin(), v.end());
    } else {
      std::array<int, 3> v{};
      shell::askanswer_int(v, "(3I5)", std::array{9, 9, 9}, c.question, "values:");
      got.assign(v.begin(), v.end());
    }
    return got;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = c.line;
    {
      Dialogue d(true, line + "\n");
      EXPECT_EQ(ask(c), c.taken);
      const std::string report = d.file("qubrex.out");
      if (c.outcome == nullptr) {
        EXPECT_EQ(report.find("warning"), std::string::npos) << report;
        EXPECT_EQ(d.s.console.output.find("warning"), std::string::npos);
        continue;
      }
      const std::string outcome = std::string(c.outcome) + "\n";
      const std::string warning =
          " ### warning at line 1 of job.inp: \"" + line + "\" (question above); " + outcome;
      EXPECT_NE(report.find(warning), std::string::npos) << report;
      EXPECT_NE(d.file("qubrex.check").find(warning), std::string::npos);
      EXPECT_NE(d.s.console.output.find(" ### warning at line 1 of job.inp: \"" + line +
                                        "\" to the question \"" + c.question + "\"; " + outcome),
                std::string::npos)
          << d.s.console.output;
    }
    if (c.outcome != nullptr) {
      // Piped on the standard input: taken as from a commands file, the warning naming no line, and
      // the values taken journaled.
      Dialogue p(false, line + "\n4 5 6\n");
      EXPECT_EQ(ask(c), c.taken);
      EXPECT_NE(p.s.console.output.find(" ### warning: \"" + line + "\" to the question \"" + c.question +
                                        "\"; " + c.outcome + "\n"),
                std::string::npos)
          << p.s.console.output;
      EXPECT_EQ(p.s.console.input.size(), 1u);  // the next answer stays for the next question
    }
    // At a terminal: refused, asked again, and only the answer taken reaches the journal.
    Dialogue d(false, line + "\n4 5 6\n");
    d.s.console.terminal = true;
    EXPECT_EQ(ask(c), (std::vector<double>{4, 5, 6}));
    EXPECT_NE(d.s.console.output.find(" the answer \"" + line + "\" is refused: it holds "),
              std::string::npos)
        << d.s.console.output;
    EXPECT_EQ(testing_support::count(d.s.console.output, c.question), 2u);
    EXPECT_EQ(d.file("qubrex.inp"), c.routine == 'r' ? "    4.000    5.000    6.000\n" : "    4    5    6\n");
  }
}

// A limit that is a single-precision value is named in the shortest text that reads back to it.
TEST(AskanswerReal, SinglePrecisionLimitNamedShortest) {
  const std::array<double, 2> limit{static_cast<double>(0.01f), 0.0};
  {
    Dialogue d(true, "0.005\n");
    std::array<double, 1> v{};
    shell::askanswer_real(v, "(F5.2)", std::array{0.2}, "step ?", "step:", limit, "MIN");
    EXPECT_EQ(v[0], 0.2);
    EXPECT_NE(d.file("qubrex.out").find("a value is below its minimum 0.01: the default(s) 0.2 taken"),
              std::string::npos)
        << d.file("qubrex.out");
  }
  Dialogue d(false, "0.005\n0.3\n");
  d.s.console.terminal = true;  // a person answers
  std::array<double, 1> v{};
  shell::askanswer_real(v, "(F5.2)", std::array{0.2}, "step ?", "step:", limit, "MIN");
  EXPECT_EQ(v[0], 0.3);
  EXPECT_NE(d.s.console.output.find(
                " the answer \"0.005\" is refused: a value is below its minimum 0.01; answer again"),
            std::string::npos)
      << d.s.console.output;
}

// The three sources of answers: a commands file, answers piped to the standard input, a person at a
// terminal.
enum class Source { commands_file, piped, terminal };
const char* source_name(Source source) {
  return source == Source::commands_file ? "commands file" : source == Source::piped ? "piped" : "terminal";
}
struct SourcedDialogue : Dialogue {
  SourcedDialogue(Source source, const std::string& answers)
      : Dialogue(source == Source::commands_file, answers) {
    s.console.terminal = source == Source::terminal;
  }
};

// A line that holds only a comment (blanks, then "!") is read where it stands. At the console (a
// person, or answers piped in) it is passed over and the next line read, and the journal holds only
// the answer given. In a commands file it is the blank answer at its place: the default, with one
// warning line naming the line and the question (no refused answer). A truly blank line stays the
// default, and a comment after an answer is cut.
TEST(Dialogue, ALineThatIsOnlyACommentIsPassedOverAtTheConsole) {
  struct Case {
    char routine;         // 'i' integers, 'r' reals, 'c' text
    const char* answers;  // the lines the source holds
    const char* value;    // the value taken at the console, as written by the test
    const char* journal;  // the journal of an interactive run
    const char* in_file;  // the value taken from a commands file
    int warnings;         // the comment lines taken as answers there
  };
  const Case cases[] = {
      {'i', "! the counts follow\n  \t! in three columns\n4 5 6\n", "4 5 6", "    4    5    6\n", "1 2 3", 1},
      {'i', "! the default follows\n\n", "1 2 3", "    1    2    3\n", "1 2 3", 1},
      {'r', "   ! the margin follows\n2.0 ! Angstrom\n", "2.0", "    2.000\n", "3.0", 1},
      {'r', "\n! left over\n", "3.0", "    3.000\n", "3.0", 0},
      {'c', "! the kind follows\nxp\n", "XP", "XP\n", "PL", 1},
      {'c', "!\nTOT ! the total density\n", "TOT", "TOT\n", "PL", 1},
  };
  for (const Source source : {Source::commands_file, Source::piped, Source::terminal}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(source_name(source)) + ": " + c.answers);
      SourcedDialogue d(source, c.answers);
      std::string taken;
      if (c.routine == 'i') {
        std::array<int, 3> v{};
        shell::askanswer_int(v, "(3I5)", std::array{1, 2, 3}, "counts ?", "counts:");
        taken = std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
      } else if (c.routine == 'r') {
        std::array<double, 1> v{};
        shell::askanswer_real(v, "(F9.3)", std::array{3.0}, "margin ?", "margin:");
        taken = fortran::free_real(v[0]);
      } else {
        std::string answer;
        shell::askanswer_char(answer, "PL", 1, "kind ?", "kind:");
        taken = answer;
      }
      const bool file = source == Source::commands_file;
      EXPECT_EQ(taken, file ? c.in_file : c.value);
      EXPECT_EQ(d.file("qubrex.inp"), file ? "" : c.journal);
      EXPECT_EQ(d.s.console.output.find("refused"), std::string::npos) << d.s.console.output;
      const std::string warning =
          " ### warning at line 1 of job.inp: a line that holds only a comment answers";
      for (const std::string& text : {d.s.console.output, d.file("qubrex.out"), d.file("qubrex.check")})
        EXPECT_EQ(testing_support::count(text, warning), file ? static_cast<std::size_t>(c.warnings) : 0u)
            << text;
    }
  }
}

// A refused answer (a word none of those allowed, a value below its minimum, no number) is asked
// again only of a person at a terminal. A commands file and answers piped on the standard input are
// stored work: the default is taken and said on the console and in the report, and the next line
// answers the next question, as it was written to.
TEST(Dialogue, ARefusedAnswerIsAskedAgainOnlyAtATerminal) {
  struct Case {
    char routine;             // 'c' a word, 'i' integers with a minimum, 'r' a real
    const char* answers;      // the refused line, then one more
    const char* stored;       // taken from stored answers: the default, then the next line's answer
    const char* at_terminal;  // taken at a terminal: the next line, asked again
  };
  const Case cases[] = {
      {'c', "QQ\nXP\n", "PL XP", "XP"},
      {'i', "0 0 0\n4 5 6\n", "7 8 9 4 5 6", "4 5 6"},
      {'r', "abc\n2.5\n", "3.0 2.5", "2.5"},
  };
  const std::array<int, 6> limits = {2, 2, 2, 99, 99, 99};
  auto ask = [&](char routine) {
    if (routine == 'c') {
      std::string answer(2, ' ');
      shell::askanswer_char(answer, "PL", 1, "kind ?", "kind:", 2, &kPlXp);
      return std::string(lib::trim_right(answer));
    }
    if (routine == 'i') {
      std::array<int, 3> v{};
      shell::askanswer_int(v, "(3I5)", std::array{7, 8, 9}, "counts ?", "counts:", limits, "MIN");
      return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
    }
    std::array<double, 1> v{};
    shell::askanswer_real(v, "(F9.3)", std::array{3.0}, "margin ?", "margin:");
    return fortran::free_real(v[0]);
  };
  for (const Source source : {Source::commands_file, Source::piped, Source::terminal}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(source_name(source)) + ": " + c.answers);
      SourcedDialogue d(source, c.answers);
      if (source == Source::terminal) {
        EXPECT_EQ(ask(c.routine), c.at_terminal);
        EXPECT_NE(d.s.console.output.find(c.routine == 'i' ? "invalid values" : "is refused"),
                  std::string::npos)
            << d.s.console.output;
        continue;
      }
      const std::string first = ask(c.routine);
      EXPECT_EQ(first + " " + ask(c.routine), c.stored);
      const std::string said = source == Source::piped
                                   ? " ### answer refused in the answers piped to the standard input: "
                                   : " ### answer refused at line 1 of job.inp: ";
      EXPECT_NE(d.s.console.output.find(said), std::string::npos) << d.s.console.output;
      EXPECT_NE(d.file("qubrex.out").find(said), std::string::npos) << d.file("qubrex.out");
    }
  }
}

// A number answer is read whole, however far along its line the values stand, from every source:
// a value past column 50 of an integer answer or 60 of a real one keeps its place, and the journal
// holds the values so that they replay.
TEST(Dialogue, NumberAnswersAreReadWholeWhateverTheirLength) {
  struct Case {
    char routine;
    std::string line;
    std::vector<double> values;
  };
  std::string six_limits;  // a box in columns of 12 characters: 72 characters
  for (const double v : {-1.5, -2.5, -3.5, 1.5, 2.5, 3.5}) {
    const std::string field = fortran::free_real(v);
    six_limits += std::string(12 - field.size(), ' ') + field;
  }
  const std::vector<Case> cases = {
      {'i', std::string(48, ' ') + "7 8", {7, 8}},
      {'i', "11" + std::string(70, ' ') + "12", {11, 12}},
      {'r', std::string(62, ' ') + "0.5 0.25 0.125", {0.5, 0.25, 0.125}},
      {'b', six_limits, {-1.5, -2.5, -3.5, 1.5, 2.5, 3.5}},
  };
  for (const Source source : {Source::commands_file, Source::piped, Source::terminal}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(source_name(source)) + ": \"" + c.line + "\"");
      ASSERT_GT(c.line.size(), c.routine == 'i' ? 50u : 60u);
      SourcedDialogue d(source, c.line + "\n");
      std::vector<double> taken;
      if (c.routine == 'i') {
        std::array<int, 2> v{};
        shell::askanswer_int(v, "(2I5)", std::array{1, 2}, "counts ?", "counts:");
        taken.assign(v.begin(), v.end());
      } else {
        std::vector<double> v(c.values.size());
        const std::vector<double> defaults(c.values.size(), 0.0);
        shell::askanswer_real(v, c.routine == 'b' ? "(6F8.3)" : "(3F9.3)", defaults, "values ?", "values:");
        taken = v;
      }
      EXPECT_EQ(taken, c.values);
      EXPECT_EQ(d.s.console.output.find("refused"), std::string::npos) << d.s.console.output;
      EXPECT_EQ(d.file("qubrex.out").find("Default values are kept"), std::string::npos);
      if (source == Source::commands_file) continue;
      // The journal line replays to the same values.
      const std::string journal = d.file("qubrex.inp");
      Dialogue replay(true, journal);
      std::vector<double> replayed(c.values.size());
      if (c.routine == 'i') {
        std::array<int, 2> v{};
        shell::askanswer_int(v, "(2I5)", std::array{1, 2}, "counts ?", "counts:");
        replayed.assign(v.begin(), v.end());
      } else {
        const std::vector<double> defaults(c.values.size(), 0.0);
        shell::askanswer_real(replayed, c.routine == 'b' ? "(6F8.3)" : "(3F9.3)", defaults, "values ?",
                              "values:");
      }
      EXPECT_EQ(replayed, c.values) << journal;
    }
  }
  // A text answer without a declared length takes its whole line.
  const std::string long_text = std::string(1200, 'x') + " end";
  for (const Source source : {Source::commands_file, Source::piped, Source::terminal}) {
    SourcedDialogue d(source, long_text + "\n");
    std::string answer;
    shell::askanswer_char(answer, "", 0, "text ?", "");
    EXPECT_EQ(answer, long_text) << source_name(source);
  }
}

// Who answers decides what a question does with an answer it cannot take, one kind of question per
// row: a person at a terminal is asked again (the next line answers the same question); a commands
// file and answers piped in are stored work that keeps its step (the default, or the end of the
// run, and the next line answers the next question). A line that holds only a comment is the one
// case where a pipe goes with the terminal (passed over): only a commands file holds it at a
// question's place; a dialogue that asks again passes it over from every source. STOP typed at a
// terminal ends the run (status 0); in stored answers it ends it as answers out of step (status 1).
// Each row shows the value taken and the line read after it ("-" at the end of the answers).
TEST(Dialogue, WhoAnswersDecidesWhatAQuestionDoesWithAnAnswerItCannotTake) {
  struct Row {
    const char* kind;
    const char* answers;
    const char* terminal;
    const char* piped;
    const char* commands_file;
  };
  const std::array<int, 2> minimum = {2, 99};
  const std::map<std::string, std::function<std::string()>> ask = {
      {"word",
       [] {
         std::string answer(2, ' ');
         shell::askanswer_char(answer, "PL", 1, "kind ?", "kind:", 2, &kPlXp);
         return std::string(lib::trim_right(answer));
       }},
      {"integer",
       [&] {
         std::array<int, 1> v{};
         shell::askanswer_int(v, "(I5)", std::array{7}, "count ?", "count:", minimum, "MIN");
         return std::to_string(v[0]);
       }},
      {"point",
       [] {
         std::array<double, 3> v{};
         shell::askanswer_real(v, "(3F9.3)", std::array{0.0, 0.0, 0.0}, "point ?", "point:");
         return fortran::free_real(v[0]) + " " + fortran::free_real(v[1]) + " " + fortran::free_real(v[2]);
       }},
      {"asked again",
       [] {
         const shell::CommentLinesPassedOver passed_over;
         std::string answer;
         shell::askanswer_char(answer, "", 0, "atom ?", "");
         return answer;
       }},
      {"input file",
       [] {
         std::string name;
         shell::askopenfile(filemodule::unit_stream(70), name, "file ?", "old");
         filemodule::close_unit(filemodule::unit_stream(70));
         return std::filesystem::path(name).filename().string();
       }},
  };
  const Row rows[] = {
      {"word", "QQ\nXP\n", "XP -", "PL XP", "PL XP"},
      {"integer", "1\n5\n", "5 -", "7 5", "7 5"},
      {"integer", "five\n5\n", "5 -", "7 5", "7 5"},
      {"point", "1 2 3 4\n5 5 5\n", "5.0 5.0 5.0 -", "1.0 2.0 3.0 5 5 5", "1.0 2.0 3.0 5 5 5"},
      {"integer", "! the count follows\n5\n", "5 -", "5 -", "7 5"},
      {"asked again", "! the atom follows\nO1\n", "O1 -", "O1 -", "O1 -"},
      {"input file", "missing.txt\nthere.txt\n", "there.txt -", "end 1", "end 1"},
      {"integer", "STOP\n5\n", "end 0", "end 1", "end 1"},
  };
  for (const Row& row : rows) {
    for (const Source source : {Source::terminal, Source::piped, Source::commands_file}) {
      SCOPED_TRACE(std::string(row.kind) + ", " + source_name(source) + ": " + row.answers);
      SourcedDialogue d(source, row.answers);
      d.s.write_file("there.txt", "a file\n");
      filemodule::state.workdir = d.s.dir.string() + "/";
      std::string taken;
      try {
        taken = ask.at(row.kind)();
        std::string next;
        taken += shell::read_answer_line(next) ? " " + next : std::string(" -");
      } catch (const shell::RunEnd& end) {
        taken = "end " + std::to_string(end.status);
      }
      const char* expected = source == Source::terminal ? row.terminal
                             : source == Source::piped  ? row.piped
                                                        : row.commands_file;
      EXPECT_EQ(taken, expected) << d.s.console.output;
    }
  }
}

// An answer line of megabytes costs a few copies of itself and its messages stay short: the
// values the question reads are read, those left over are counted, and every warning quotes the
// line's first characters and says how many more were left out.
TEST(Dialogue, AnAnswerOfMegabytesGivesOneShortLinePerWarning) {
  std::string many = "1.5 2.5 3.5";
  for (int k = 0; k < 1000000; ++k) many += " 9";
  const std::string word(2000000, 'Q');
  for (const Source source : {Source::commands_file, Source::piped, Source::terminal}) {
    SCOPED_TRACE(source_name(source));
    SourcedDialogue d(source, many + "\n" + word + "\n1 1 1\nXP\n");
    std::array<double, 3> v{};
    shell::askanswer_real(v, "(3F9.3)", std::array{0.0, 0.0, 0.0}, "point ?", "point:");
    if (source == Source::terminal) {
      EXPECT_EQ(v, (std::array{1.0, 1.0, 1.0}));  // asked again: the line after the word answers
    } else {
      EXPECT_EQ(v, (std::array{1.5, 2.5, 3.5}));
      std::string answer(2, ' ');
      shell::askanswer_char(answer, "PL", 1, "kind ?", "kind:", 2, &kPlXp);
      EXPECT_EQ(answer, "PL");
    }
    // Each warning or refusal: one line of the console, whose answer is cut after 40 characters.
    std::istringstream console(d.s.console.output);
    std::size_t said = 0;
    for (std::string line; std::getline(console, line);) {
      EXPECT_LT(line.size(), 400u) << line.substr(0, 400);
      if (line.find(" more characters left out)") != std::string::npos) ++said;
    }
    EXPECT_EQ(said, 2u) << d.s.console.output.substr(0, 2000);
    const std::string left_over = source == Source::terminal
                                      ? "(left over: 9 9 9 9 9 9 9 9 9 9 9 9 and 999988 more)"
                                      : "9 9 9 9 9 9 9 9 9 9 9 9 and 999988 more left over";
    EXPECT_NE(d.s.console.output.find(
                  "\"1.5 2.5 3.5 9 9 9 9 9 9 9 9 9 9 9 9 9 9 ...\" (1999971 more characters left "
                  "out)"),
              std::string::npos);
    EXPECT_NE(d.s.console.output.find("it holds 1000003 values where the question reads 3"),
              std::string::npos);
    EXPECT_NE(d.s.console.output.find(left_over), std::string::npos) << d.s.console.output.substr(0, 2000);
  }
}

}  // namespace
