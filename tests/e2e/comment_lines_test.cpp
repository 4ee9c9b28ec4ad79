// A line that holds only a comment, on the real program. In a commands file or an include file it
// is the answer at its place, a blank one: the question takes its default, and one warning line
// names the file, the line and the question. Where the dialogue asks again until an answer names
// something (a step or criterion of the selection language, FITQ's constraint pairs, an atom name
// the model lacks), and in answers piped on the standard input, it is passed over and the next line
// answers. Each case runs beside the same answers without the comment lines (a blank line in the
// place of each where it takes the default, no line where it is passed over) and must write the same
// files, up to their date lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"  // for count

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::in_session;
using testing_support::library_in_ini;
using testing_support::Session;

enum class Source { commands_file, include_file, piped };

const char* source_name(Source s) {
  return s == Source::commands_file ? "commands file" : s == Source::include_file ? "include file" : "piped";
}

struct Case {
  const char* name;
  const char* model;               // the parameters file, from examples/
  std::vector<std::string> lines;  // the answers after the parameters file, STOP left out
  std::vector<Source> sources;
  bool passed_over;                  // false: each comment line takes its question's default
  std::vector<const char*> outputs;  // the files written
};

bool comment_alone(const std::string& line) {
  const auto first = line.find_first_not_of(' ');
  return first != std::string::npos && line[first] == '!';
}

// The same answers without their comment lines: a blank line in the place of each, or none.
std::vector<std::string> without_comments(const Case& c) {
  std::vector<std::string> out;
  for (const std::string& line : c.lines) {
    if (!comment_alone(line))
      out.push_back(line);
    else if (!c.passed_over)
      out.emplace_back();
  }
  return out;
}

std::size_t comment_lines(const Case& c) {
  std::size_t n = 0;
  for (const std::string& line : c.lines) n += comment_alone(line) ? 1 : 0;
  return n;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The run of the answers from a source in a new session: its exit status.
int run(const Session& s, const Case& c, const std::vector<std::string>& lines, Source source) {
  s.write_file(c.model, Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples" / c.model));
  std::string input = "/dev/null";
  std::vector<std::string> args = {"job.inp"};
  if (source == Source::commands_file) {
    s.write_file("job.inp", std::string(c.model) + "\n" + joined_lines(lines) + "STOP\n");
  } else if (source == Source::include_file) {
    s.write_file("job.inp", std::string(c.model) + "\nINCL answers.inp\nSTOP\n");
    s.write_file("answers.inp", joined_lines(lines) + "INCL END\n");
  } else {
    s.write_file("answers.txt", std::string(c.model) + "\n" + joined_lines(lines) + "STOP\n");
    input = "answers.txt";
    args.clear();
  }
  ChildProgram program(QUBREX_BINARY, args, in_session(s, input));
  const int status = program.finish(600);
  return testing_support::exit_status(status);
}

// A file without the lines that carry the date or the time of its run.
std::string undated(const fs::path& path) {
  static const std::regex dated(R"(\d\d/\d\d/\d\d\d\d|\d\d:\d\d:\d\d)");
  std::istringstream in(Session::read_file(path));
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (!std::regex_search(line, dated)) kept += line + "\n";
  return kept;
}

using testing_support::count;

const std::string kWarning = ": a line that holds only a comment answers \"";

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session plain;
    library_in_ini(plain);
    ASSERT_EQ(run(plain, c, without_comments(c), Source::commands_file), 0)
        << Session::read_file(plain.dir / "console.txt");
    const std::string plain_console = Session::read_file(plain.dir / "console.txt");
    for (const Source source : c.sources) {
      SCOPED_TRACE(source_name(source));
      Session s;
      library_in_ini(s);
      EXPECT_EQ(run(s, c, c.lines, source), 0) << Session::read_file(s.dir / "console.txt");
      for (const char* output : c.outputs) {
        ASSERT_TRUE(fs::exists(s.dir / output)) << output << "\n"
                                                << Session::read_file(s.dir / "console.txt");
        EXPECT_EQ(undated(s.dir / output), undated(plain.dir / output)) << output;
      }
      const std::string console = Session::read_file(s.dir / "console.txt");
      const std::string report =
          Session::read_file(s.dir / (source == Source::piped ? "qubrex.out" : "job.out"));
      const std::string check = Session::read_file(s.dir / "qubrex.check");
      const std::size_t warnings = c.passed_over || source == Source::piped ? 0 : comment_lines(c);
      EXPECT_EQ(count(console, kWarning), warnings) << console;
      EXPECT_EQ(count(report, kWarning), warnings) << report;
      EXPECT_EQ(count(check, kWarning), warnings);
      // Refused, as without the comments (a name the model lacks): the comment lines add none.
      EXPECT_EQ(count(console, "refused"), count(plain_console, "refused")) << console;
    }
  }
}

// The rows of stored commands files that used a comment line for a default. The cube's answers: the
// symmetry, the box "A" from the corner (2.0, 2.5, 3.0) A to "X" (8.0, 8.5, 7.5) A, 5 A along the
// third axis, 11 x 13 x 9 points.
TEST(CommentLines, InAStoredFileTakeTheDefaultOfTheirQuestion) {
  const std::vector<Source> stored = {Source::commands_file, Source::include_file};
  run_cases({
      {"a cube: the symmetry and the margin",
       "water.par",
       {"STAT", "TOT", "CU", "! symmetry: the default 55501", "Y", "! margin: the default 3.0", "A",
        "2.0 2.5 3.0", "X", "8.0 8.5 7.5", "5.", "11 13 9", "out.cube"},
       stored,
       false,
       {"out.cube"}},
      {"a point map: the model as given, the units and the margin",
       "water.par",
       {"STAT", "TOT", "PT", "! the model as given", "! in Angstrom", "", "! the default margin", "p.txt"},
       stored,
       false,
       {"p.txt"}},
      {"an X-PLOR map: the margin",
       "water.par",
       {"STAT", "TOT", "XP", "", "", "! the default margin", "", "", "3 3 3", "", "x.xplor"},
       stored,
       false,
       {"x.xplor"}},
  });
}

// The warning names the line of its file and the question.
TEST(CommentLines, TheWarningNamesTheLineAndTheQuestion) {
  const Case c{
      "a point map", "water.par", {"STAT", "TOT", "PT", "! the model as given", "", "", "", "p.txt"}, {},
      false,         {}};
  for (const Source source : {Source::commands_file, Source::include_file}) {
    SCOPED_TRACE(source_name(source));
    Session s;
    library_in_ini(s);
    ASSERT_EQ(run(s, c, c.lines, source), 0) << Session::read_file(s.dir / "console.txt");
    const std::string place = source == Source::commands_file ? "line 5 of job.inp" : "line 4 of answers.inp";
    const std::string line = " ### warning at " + place +
                             ": a line that holds only a comment answers \"enter ORTEP symmetry code(s) "
                             "[55501]\": the default \"55501\" is taken\n";
    EXPECT_EQ(count(Session::read_file(s.dir / "console.txt"), line), 1u)
        << Session::read_file(s.dir / "console.txt");
    EXPECT_EQ(count(Session::read_file(s.dir / "job.out"), line), 1u);
    EXPECT_EQ(count(Session::read_file(s.dir / "qubrex.check"), line), 1u);
  }
}

// Where the dialogue asks again, the line after the comment answers, from every source.
TEST(CommentLines, WhereTheDialogueAsksAgainArePassedOver) {
  const std::vector<Source> all = {Source::commands_file, Source::include_file, Source::piped};
  const std::vector<std::string> potential = {"ELEC", "TOT", "XP",       "", "",         "3.0",
                                              "",     "",    "12 12 12", "", "pot.xplor"};
  std::vector<std::string> fit = potential;
  for (const char* line : {"FITQ", "pot.xplor", "0.5 2.5", "Y", "H1 1 H2 1 ! the two hydrogens",
                           "! end of the pairs", "END", "AXYZ", "w.xyz"})
    fit.emplace_back(line);
  run_cases({
      {"the residues of ZONE",
       "peptide.par",
       {"SELE", "ZONE", "! residues 2 and 3 of the peptide", "2 3", "-CHEM H", "SAVE", "Y", "fragment.par",
        "FINI"},
       all,
       true,
       {"fragment.par"}},
      {"the residue of RESI",
       "peptide.par",
       {"SELE", "RESI", "! the residue name follows", "GLY", "SAVE", "Y", "fragment.par", "FINI"},
       all,
       true,
       {"fragment.par"}},
      {"the atom of ATOM, and a step",
       "water.par",
       {"SELE", "ATOM", "! the atom follows", "1", "  ! then the end", "FINI", "STAT", "TOT", "PT", "", "",
        "", "", "p.txt"},
       all,
       true,
       {"p.txt"}},
      {"the constraint pairs of FITQ", "water.par", fit, all, true, {"w.xyz"}},
      {"the centre atom of a basin grid, after a name the model lacks",
       "water.par",
       {"BASI", "STAT", "TOT", "XP", "", "XX", "! the centre atom follows", "O1", "0.5", "1.0", "",
        "b.xplor"},
       all,
       true,
       {"b.xplor"}},
      {"the origin atom of a plane, after a name the model lacks",
       "water.par",
       {"STAT", "TOT", "PL", "", "XY",     "XX", "! the origin follows",
        "O1",   "",    "H1", "", "H2",     "",   "",
        "",     "",    "",   "", "g.grid", "",   "N"},
       all,
       true,
       {"g.grid"}},
  });
}

// Answers piped in pass a comment line over at every question: the next line answers.
TEST(CommentLines, PipedAnswersPassThemOver) {
  run_cases({
      {"a point map",
       "water.par",
       {"STAT", "TOT", "PT", "! the model as given", "", "  ! in Angstrom", "", "", "! the default margin",
        "", "p.txt"},
       {Source::piped},
       true,
       {"p.txt"}},
      {"a margin",
       "water.par",
       {"STAT", "TOT", "XP", "", "", "! the margin follows", "2.0", "", "", "3 3 3", "", "x.xplor"},
       {Source::piped},
       true,
       {"x.xplor"}},
  });
}

}  // namespace
