// Stored answers that a dialogue cannot take and reads past, on whole sessions: a dialogue that asks
// again until it can take an answer (a selection criterion or step, an atom name, a pair of FITQ's
// constraints) reads the next line in the place of one it cannot take, from a commands file, an
// include file and answers piped on the standard input alike, and says so: one "### answer refused"
// line per line read past, naming its place (the file and the line, or the piped answers), the
// answer and the question, on the console, in the report and in the check file, and the count at the
// end of the run. The lines read and what the run does with them stay as they were: a person at a
// terminal, who sees the question again, is told nothing more, and answers the dialogues take
// give no such line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"  // for count

namespace {

namespace fs = std::filesystem;
using testing_support::library_in_ini;
using testing_support::Session;

enum class Source { commands_file, include_file, piped, terminal };

const char* source_name(Source s) {
  switch (s) {
    case Source::commands_file:
      return "commands file";
    case Source::include_file:
      return "include file";
    case Source::piped:
      return "piped";
    case Source::terminal:
      return "terminal";
  }
  return "";
}

// One line read past: its place among the answers (0 is the line after the parameters file), the
// answer as the line quotes it, the question and why.
struct ReadPast {
  std::size_t at;
  const char* answer;
  const char* question;
  const char* why;
};

struct Outputs {
  int status = -1;
  std::string console, report, check;
};

// The answers after the parameters file, STOP added, from a source, in a new session.
Outputs run(const std::vector<std::string>& lines, Source source) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
  std::string answers;
  for (const std::string& line : lines) answers += line + "\n";
  std::vector<std::string> args;
  if (source == Source::commands_file) {
    s.write_file("job.inp", "water.par\n" + answers + "STOP\n");
    args = {"job.inp"};
  } else if (source == Source::include_file) {
    s.write_file("job.inp", "water.par\nINCL answers.inp\nSTOP\n");
    s.write_file("answers.inp", answers + "INCL END\n");
    args = {"job.inp"};
  } else {
    s.console.terminal = source == Source::terminal;
    s.console.input = {"water.par"};
    s.console.input.insert(s.console.input.end(), lines.begin(), lines.end());
    s.console.input.push_back("STOP");
  }
  Outputs r;
  r.status = s.run(args);
  r.console = s.console.output;
  r.report = Session::read_file(s.dir / (args.empty() ? "qubrex.out" : "job.out"));
  r.check = Session::read_file(s.dir / "qubrex.check");
  for (const char* name : {"m.xyz", "m2.xyz"})
    if (fs::exists(s.dir / name)) r.check += std::string("\n<written ") + name + ">";
  return r;
}

using testing_support::count;

// Where a line read past stands, as its refusal names it.
std::string place(const ReadPast& r, Source source) {
  if (source == Source::piped) return "in the answers piped to the standard input";
  if (source == Source::include_file) return "at line " + std::to_string(r.at + 1) + " of answers.inp";
  return "at line " + std::to_string(r.at + 2) + " of job.inp";
}

struct Row {
  const char* dialogue;
  std::vector<std::string> lines;  // after the parameters file, STOP left out
  std::vector<ReadPast> read_past;
  std::vector<const char*> written;  // of m.xyz and m2.xyz
};

const char* const kAtoms = "atom numbers of ATNU";
const char* const kNoNumber = "it holds no number";

std::vector<Row> rows() {
  return {
      // The run that read AXYZ and its file name as atom numbers in silence.
      {"ATNU",
       {"SELE", "ATNU", "xx", "AXYZ", "m.xyz", "1", "FINI", "AXYZ", "m2.xyz"},
       {{2, "xx", kAtoms, kNoNumber}, {3, "AXYZ", kAtoms, kNoNumber}, {4, "m.xyz", kAtoms, kNoNumber}},
       {"m2.xyz"}},
      // An answer written after the keyword, then a line: both are stored lines read past.
      {"ZONE",
       {"SELE", "ZONE abc", "-", "1", "FINI", "AXYZ", "m.xyz"},
       {{1, "abc", "residue numbers of ZONE", kNoNumber}, {2, "-", "residue numbers of ZONE", kNoNumber}},
       {"m.xyz"}},
      {"RESI",
       {"SELE", "RESI XYZ", "WAT", "FINI", "AXYZ", "m.xyz"},
       {{1, "XYZ", "residue name of RESI", "no atom has this residue name"}},
       {"m.xyz"}},
      {"CHEM",
       {"SELE", "CHEM", "/", "O", "FINI", "AXYZ", "m.xyz"},
       {{2, "/", "chemical type of CHEM", "it holds no name"}},
       {"m.xyz"}},
      {"a step of the selection",
       {"SELE", "XX", "ATNU 1", "FINI", "AXYZ", "m.xyz"},
       {{1, "XX", "atoms selection (SELE)", "it is no step of the selection"}},
       {"m.xyz"}},
      {"the origin atom of a plane",
       {"STAT", "TOT", "PL", "", "XY", "XX", "O1",     "", "H1", "",     "H2",
        "",     "",    "",   "", "",   "",   "g.grid", "", "N",  "AXYZ", "m.xyz"},
       {{5, "XX", "Atom for origin :", "no atom of the model has this name"}},
       {"m.xyz"}},
      {"the symmetry of a plane",
       {"STAT", "TOT", "PL", "CELL", "", "XY", "O1",     "", "H1", "",     "H2",
        "",     "",    "",   "",     "", "",   "g.grid", "", "N",  "AXYZ", "m.xyz"},
       {{3, "CELL", "ORTEP symmetry code(s)", "a plane map has no unit cell to fill"}},
       {"m.xyz"}},
      {"a pair of FITQ's constraints",
       {"ELEC",      "TOT",  "XP",        "",        "",  "3.0",       "",          "", "12 12 12", "",
        "pot.xplor", "FITQ", "pot.xplor", "0.5 2.5", "Y", "XX 1 H2 1", "H1 1 H2 1", "", "AXYZ",     "m.xyz"},
       {{15, "XX 1 H2 1",
         "atom1 NR1 atom2 NR2 ?  :", "no atom of the model has this name and residue number"}},
       {"m.xyz"}},
  };
}

TEST(ReadPastAnswers, EachStoredLineReadPastIsToldWithItsPlace) {
  for (const Row& row : rows()) {
    for (const Source source : {Source::commands_file, Source::include_file, Source::piped}) {
      SCOPED_TRACE(std::string(row.dialogue) + ", " + source_name(source));
      const Outputs r = run(row.lines, source);
      EXPECT_EQ(r.status, 0) << r.console;
      for (const char* name : {"m.xyz", "m2.xyz"}) {
        const bool wanted = std::find_if(row.written.begin(), row.written.end(), [&](const char* w) {
                              return std::string(w) == name;
                            }) != row.written.end();
        EXPECT_EQ(count(r.check, std::string("<written ") + name + ">"), wanted ? 1u : 0u) << name;
      }
      // One line for each, in the order read; the report and the check file, which hold the
      // question above its answer (a commands file's question goes to the check file), name it
      // there.
      std::size_t after = 0;
      for (const ReadPast& p : row.read_past) {
        const std::string said = " ### answer refused " + place(p, source) + ": \"" + p.answer + "\"";
        const std::string outcome = std::string("; ") + p.why + ": the question is asked again\n";
        const std::string console_line = said + " to the question \"" + p.question + "\"" + outcome;
        const auto at = r.console.find(console_line, after);
        EXPECT_NE(at, std::string::npos) << console_line << "\n" << r.console;
        if (at != std::string::npos) after = at + 1;
        EXPECT_EQ(count(r.report, said + " (question above)" + outcome) +
                      count(r.report, said + " to the question \"" + p.question + "\"" + outcome),
                  1u)
            << r.report;
        EXPECT_EQ(count(r.check, said), 1u);
      }
      const std::size_t n = row.read_past.size();
      EXPECT_EQ(count(r.console, " ### answer refused "), n) << r.console;
      EXPECT_EQ(count(r.report, " ### answer refused "), n);
      EXPECT_EQ(count(r.check, " ### answer refused "), n);
      // The end of the run counts them and names the first.
      const std::string summary = " ### answers refused in this run: " + std::to_string(n) +
                                  (n == 1 ? " " : ", the first ") + place(row.read_past[0], source) + ": \"" +
                                  row.read_past[0].answer + "\"\n";
      EXPECT_EQ(count(r.console, summary), 1u) << r.console;
      EXPECT_EQ(count(r.report, summary), 1u);
    }
  }
}

// The console of a commands-file run shows each answer of ATNU as read, and the line about it
// right below.
TEST(ReadPastAnswers, TheRefusalFollowsTheEchoOfItsAnswer) {
  const Outputs r = run(rows()[0].lines, Source::commands_file);
  EXPECT_NE(r.console.find(" +ATNU: xx\n ### answer refused at line 4 of job.inp: \"xx\""), std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("the question is asked again\n +ATNU: 1\n"), std::string::npos) << r.console;
}

// A long line read past is quoted by its first 40 characters and the count of those left out.
TEST(ReadPastAnswers, ALongLineIsQuotedByItsBeginning) {
  const Outputs r =
      run({"SELE", "ATNU", std::string(100, 'x'), "1", "FINI", "AXYZ", "m.xyz"}, Source::commands_file);
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find(" ### answer refused at line 4 of job.inp: \"" + std::string(40, 'x') +
                           "...\" (60 more characters left out) to the question \"atom numbers of ATNU\""),
            std::string::npos)
      << r.console;
}

// A person at a terminal sees the question again: the lines are read past as before, with nothing
// said, and the run does what the stored answers' runs do.
TEST(ReadPastAnswers, APersonIsToldNothingMore) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.dialogue);
    const Outputs r = run(row.lines, Source::terminal);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(count(r.console, "refused"), 0u) << r.console;
    EXPECT_EQ(count(r.report, "refused"), 0u);
    for (const char* name : row.written) EXPECT_EQ(count(r.check, std::string("<written ") + name + ">"), 1u);
  }
}

// Answers the dialogues take (numbers, a blank line or END that ends a criterion, comment lines
// passed over, an empty answer to a step) give no line, from every source.
TEST(ReadPastAnswers, AnswersTheDialoguesTakeAreNotTold) {
  const std::vector<std::vector<std::string>> cases = {
      {"SELE", "ATNU 1 2", "ZONE", "1", "-ATNU", "3", "FINI", "AXYZ", "m.xyz"},
      {"SELE", "ATNU", "END", "ZONE", "", "! a step that does nothing", "ATNU", "! one atom", "2 2", "",
       "CHEM", "O", "RESI WAT", "FINI", "AXYZ", "m.xyz"},
  };
  for (const auto& lines : cases) {
    for (const Source source :
         {Source::commands_file, Source::include_file, Source::piped, Source::terminal}) {
      SCOPED_TRACE(lines[1] + ", " + source_name(source));
      const Outputs r = run(lines, source);
      EXPECT_EQ(r.status, 0) << r.console;
      EXPECT_EQ(count(r.console, "refused"), 0u) << r.console;
      EXPECT_EQ(count(r.report, "refused"), 0u);
      EXPECT_EQ(count(r.check, "<written m.xyz>"), 1u);
    }
  }
}

// A commands or include file gives a range criterion 99 lines, and the dialogue goes on after them.
// Answers from the console, piped or typed, are read until one holds numbers (a journal replays
// that run to the same outputs, tests/e2e/journal_replay_test.cpp).
TEST(ReadPastAnswers, NinetyNineLinesEndTheTriesOfAFile) {
  std::vector<std::string> lines = {"SELE", "ATNU"};
  lines.insert(lines.end(), 99, "x");
  for (const char* line : {"FINI", "AXYZ", "m.xyz"}) lines.emplace_back(line);
  for (const Source source : {Source::commands_file, Source::include_file}) {
    SCOPED_TRACE(source_name(source));
    const Outputs r = run(lines, source);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(count(r.report, "Warning: cannot read atom numbers ATNU"), 1u) << r.report;
    EXPECT_EQ(count(r.console, " ### answer refused "), 99u);
    EXPECT_EQ(count(r.check, "<written m.xyz>"), 1u);
  }
}

}  // namespace
