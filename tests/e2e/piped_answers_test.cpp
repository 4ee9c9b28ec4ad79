// Stored answers run the same from a commands file, an include file and piped on the standard input
// (an interactive run whose console is no terminal): comments after an answer are no part of it,
// answers that a person at a terminal would be asked to give again but that the question takes are
// taken with a warning line (one that defines no grid is refused and its default taken), and the
// answers stay in step to the files they must write. A line that is only a comment is read where
// it stands as its question reads it: in a commands or include file it is a blank answer, the
// default with a warning line; piped in or typed at a terminal it is passed over where a question
// reads its line as it stands; a dialogue that asks again (a selection criterion, a constraint pair
// of FITQ) passes it over from every source, and a question that cleans its line (a file name, a
// step of the selection language) takes it as a blank answer from every source. The point map's default
// point is checked by hand against examples/water.par: the lowest atom corner (H2 at x = 0.424298,
// O1 and the hydrogens at y >= 0.5, all at z = 0.5, in a 10 A cubic cell) less the margin kept from
// the previous X-PLOR or point dialogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::library_in_ini;
using testing_support::Session;

const std::string kWater = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par");
const std::string kPeptide = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/peptide.par");

using testing_support::has;

// Where the answers come from: the commands file, an include file that the commands file
// includes, the standard input (an interactive run) that is a pipe or a terminal.
enum class Source { commands_file, include_file, piped, terminal };
const std::vector<Source> kFileAndPipe = {Source::commands_file, Source::piped};
const std::vector<Source> kEverywhere = {Source::commands_file, Source::include_file, Source::piped,
                                         Source::terminal};
const std::vector<Source> kStoredFiles = {Source::commands_file, Source::include_file};
const std::vector<Source> kConsole = {Source::piped, Source::terminal};

const char* source_name(Source s) {
  switch (s) {
    case Source::commands_file:
      return ", commands file";
    case Source::include_file:
      return ", include file";
    case Source::piped:
      return ", piped";
    case Source::terminal:
      return ", terminal";
  }
  return "";
}

struct Case {
  const char* name;
  std::vector<std::string> answers;  // the lines after the parameters file
  const char* file;                  // the output the answers must write
  const char* holds;                 // a line of it
  const char* warning;               // in the warning line of the report; nullptr: no warning at all
  const char* include = nullptr;     // sub.inp, for an INCL among the answers
  bool refused = false;              // an answer refused, its default taken in its place
  bool peptide = false;              // the model is examples/peptide.par, not water.par
  std::vector<Source> sources = kFileAndPipe;  // where the answers mean what the case says
};

// The answers of ELEC TOT on an X-PLOR map of 12 x 12 x 12 intervals with a margin of 3 A, to pot.xplor.
const std::vector<std::string> kPotential = {"ELEC", "TOT", "XP",       "", "",         "3.0",
                                             "",     "",    "12 12 12", "", "pot.xplor"};
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The point file of a point map: the point in Angstrom along a, b, c.
const std::vector<Case> kCases = {
    {"comments after a point and a file name",
     {"STAT", "TOT", "PT", "", "", "5.3785 5.2929 5.0 ! the centre", "", "p.txt ! the point file"},
     "p.txt",
     "A    5.37850   5.29290   5.00000 (A)\n",
     nullptr,
     nullptr,
     false,
     false,
     kEverywhere},
    {"a comment after a line of the selection language: the point map around O1 alone",
     {"SELE", "ATOM 1 ! the oxygen", "FINI", "STAT", "TOT", "PT", "", "", "", "", "p.txt"},
     "p.txt",
     "A    5.00000   5.00000   5.00000 (A)\n",
     nullptr},
    {"an include file with comments after its numbers, as the per-atom integration replay writes them",
     {"INCL sub.inp"},
     "p.txt",
     "A    5.00000   5.00000   5.00000 (A)\n",
     nullptr,
     "STAT\nTOT\nPT\n55501\nA\n"
     "   5.0 5.0 5.0   ! the O1 nucleus\n"
     "   2.000   ! margin around box\n"
     "p.txt\nINCL END\n"},
    {"answers that are only comments take the defaults; a first point map offers the atoms' corner",
     {"STAT", "TOT", "PT", "! the model as given", "! in Angstrom", "", "! the default margin", "p.txt"},
     "p.txt",
     "A    4.24298   5.00000   5.00000 (A)\n",
     "a line that holds only a comment answers",
     nullptr,
     false,
     false,
     kStoredFiles},
    {"lines that are only comments are passed over, blank ones take the defaults; a first point map "
     "offers the atoms' corner",
     {"STAT", "TOT", "PT", "! the model as given", "", "  ! in Angstrom", "", "", "! the default margin", "",
      "p.txt"},
     "p.txt",
     "A    4.24298   5.00000   5.00000 (A)\n",
     nullptr,
     nullptr,
     false,
     false,
     kConsole},
    // The X-PLOR map's margin is 2 A, not the default 3 A: the point map after it offers the atoms'
    // lowest corner (4.24298, 5, 5) A less 2 A.
    {"a comment line before a margin",
     {"STAT", "TOT",  "XP", "",      "", "! the margin follows",
      "2.0",  "",     "",   "3 3 3", "", "x.xplor",
      "STAT", "TOT",  "PT", "",      "", "",
      "",     "p.txt"},
     "p.txt",
     "A    2.24298   3.00000   3.00000 (A)\n",
     nullptr,
     nullptr,
     false,
     false,
     kConsole},
    {"a file question takes a comment alone as its blank answer: the default name",
     {"AXYZ", "! the default name"},
     "mol.xyz",
     "O      5.00000   5.00000   5.00000\n",
     nullptr,
     nullptr,
     false,
     false,
     kEverywhere},
    // Residues 2 and 3 of the tripeptide less their hydrogens: the nine heavy atoms N, CA, C, O of
    // GLY 2 and N, CA, CB, C, O of ALA 3 (the saved file names them in its ATOMS line).
    {"a comment line among the answers of a residue zone",
     {"SELE", "ZONE", "! residues 2 and 3 of the peptide", "2 3", "-CHEM H", "SAVE", "Y", "fragment.par",
      "FINI"},
     "fragment.par",
     "ATOMS    9\n",
     nullptr,
     nullptr,
     false,
     true,
     kEverywhere},
    // GLY 2: N, H0, CA, C, O, and the two hydrogens put on its cut bonds.
    {"a comment line before a residue name",
     {"SELE", "RESI", "! the residue name follows", "GLY", "SAVE", "Y", "fragment.par", "FINI"},
     "fragment.par",
     "ATOMS    7\n",
     nullptr,
     nullptr,
     false,
     true,
     kEverywhere},
    {"a comment line as a step of the selection language does nothing",
     {"SELE", "! the oxygen alone", "ATOM 1", "   ! then the end", "FINI", "STAT", "TOT", "PT", "", "", "",
      "", "p.txt"},
     "p.txt",
     "A    5.00000   5.00000   5.00000 (A)\n",
     nullptr,
     nullptr,
     false,
     false,
     kEverywhere},
    // The comment line does not close the pairs: END does, and AXYZ runs after the fit.
    {"a comment line among the constraint pairs of a charge fit",
     joined(kPotential, {"FITQ", "pot.xplor", "0.5 2.5", "Y", "H1 1 H2 1 ! the two hydrogens",
                         "! end of the pairs", "END", "AXYZ", "w.xyz"}),
     "w.xyz", "H      4.24298   5.58580   5.00000\n", nullptr, nullptr, false, false, kEverywhere},
    {"a point map after an X-PLOR map offers the corner less that map's margin",
     {"STAT", "TOT", "XP", "", "", "2.0", "", "", "3 3 3", "", "x.xplor", "STAT", "TOT", "PT", "", "", "", "",
      "p.txt"},
     "p.txt",
     "A    2.24298   3.00000   3.00000 (A)\n",
     nullptr},
    {"the potential's point map offers the same corner",
     {"ELEC", "TOT", "PT", "", "", "", "", "e.txt"},
     "e.txt",
     "4.24298   5.00000   5.00000",
     nullptr},
    {"a point with one value too many",
     {"STAT", "TOT", "PT", "", "", "5 5 5 7", "", "p.txt"},
     "p.txt",
     "A    5.00000   5.00000   5.00000 (A)\n",
     "\"5 5 5 7\""},
    {"a cube far corner short of its origin",
     {"STAT", "TOT", "CU", "", "", "", "", "", "", "1 1 1", "", "3 3 3", "c.cube"},
     "c.cube",
     // Steps from the origin (1.24298, 2, 2) A to the corner (1, 1, 1) A over two intervals, in bohr.
     "    3   -0.229583   -0.000000   -0.000000\n    3   -0.000000   -0.944863   -0.000000\n",
     "the far corner is not beyond the origin along a, b, c"},
    // A gradient-line square writes no file: the point map after it shows the answers in step. After
    // a cube of 3 x 3 x 3 points it keeps those counts, on steps of 0.
    {"a gradient-line square of side 0",
     {"STAT", "TOT", "CU", "", "",  "",     "",    "",   "", "", "",      "3 3 3", "c.cube",
      "STAT", "TOT", "GR", "", "0", "STAT", "TOT", "PT", "", "", "5 5 5", "",      "p.txt"},
     "p.txt",
     "A    5.00000   5.00000   5.00000 (A)\n",
     "the grid cube dimension is 0"},
    // After BASI the point and cube dialogues ask the centre atom first. A position there names no
    // atom: it keeps its line and the selected atoms place the grid, as after any other command: the
    // point map offers the atoms' corner; the cube's origin is that corner less its margin of 0.2 A
    // (4.04298 4.8 4.8 A, in bohr), its far corner (5.95702 5.7858 5.2) A over one interval.
    {"a position where the point map after a basin run asks its centre atom",
     {"BASI", "STAT", "TOT", "XP", "", "O1", "0.5", "1.0", "", "b.xplor", "ELEC", "TOT", "PT", "",
      "1.0 2.0 3.0 ! the point, given one question early", "", "", "", "e.txt"},
     "e.txt",
     "4.24298   5.00000   5.00000",
     "the answer \"1.0 2.0 3.0\" to \"enter an Atom name:\" is a position, which names no atom"},
    {"a position where a basin cube asks its centre atom",
     {"BASI", "STAT", "TOT", "CU", "", "0.7 0.7 0.7", "", "", "", "", "", "", "2 2 2", "c.cube"},
     "c.cube",
     "    3    7.640127    9.070688    9.070688\n    2    3.617012    0.000000    0.000000\n",
     "the answer \"0.7 0.7 0.7\" to \"enter an Atom name:\" is a position, which names no atom"},
    // An answer that defines no grid: refused, and the default taken, rather than asked again.
    {"a plane grid interval of 0",
     {"STAT", "TOT", "PL", "", "XY", "O1", "", "H1", "", "H2", "", "", "", "", "", "0", "g.grid", "", "N"},
     "g.grid",
     "  101  101    1   ! NX  NY  NZ \n",
     nullptr,
     nullptr,
     true},
};

std::string commands_of(const Case& c) {
  std::string text = c.peptide ? "peptide.par\n" : "water.par\n";
  for (const auto& line : c.answers) text += line + "\n";
  return text + "STOP\n";
}

// Each case from each of its sources: status 0, the file written with its line, and the warning
// (or none) in the report; nothing asked again, nothing refused but the answer that defines no
// grid. The journal of the piped run replays to the same file.
TEST(StoredAnswers, ACommandsFileAndPipedAnswersWriteTheSameFiles) {
  for (const Case& c : kCases) {
    for (const Source source : c.sources) {
      const bool piped = source == Source::piped || source == Source::terminal;
      SCOPED_TRACE(std::string(c.name) + source_name(source));
      Session s;
      library_in_ini(s);
      s.write_file("water.par", kWater);
      s.write_file("peptide.par", kPeptide);
      if (c.include != nullptr) s.write_file("sub.inp", c.include);
      std::vector<std::string> args;
      if (piped) {
        s.console.terminal = source == Source::terminal;
        s.console.input = {c.peptide ? "peptide.par" : "water.par"};
        s.console.input.insert(s.console.input.end(), c.answers.begin(), c.answers.end());
        s.console.input.push_back("STOP");
      } else if (source == Source::include_file) {
        std::string included;
        for (const auto& line : c.answers) included += line + "\n";
        s.write_file("answers.inp", included + "INCL END\n");
        s.write_file("job.inp",
                     std::string(c.peptide ? "peptide.par" : "water.par") + "\nINCL answers.inp\nSTOP\n");
        args = {"job.inp"};
      } else {
        s.write_file("job.inp", commands_of(c));
        args = {"job.inp"};
      }
      ASSERT_EQ(s.run(args), 0) << s.console.output;
      const std::string report = Session::read_file(s.dir / (piped ? "qubrex.out" : "job.out"));
      const std::string written = Session::read_file(s.dir / c.file);
      EXPECT_TRUE(has(written, c.holds)) << written;
      EXPECT_EQ(has(s.console.output, "The grid interval must be larger than 0: the default(s) 0.05 taken"),
                c.refused)
          << s.console.output;
      EXPECT_EQ(has(s.console.output, "refused"), c.refused) << s.console.output;
      EXPECT_FALSE(has(s.console.output, "end of the answers")) << s.console.output;
      if (c.warning == nullptr) {
        EXPECT_FALSE(has(report, "### warning")) << report;
      } else {
        EXPECT_TRUE(has(report, " ### warning")) << report;
        EXPECT_TRUE(has(report, c.warning)) << report;
        // Piped answers have no line number to name.
        EXPECT_EQ(has(report, " ### warning at line "), !piped) << report;
      }
      if (!piped) continue;
      // The journal of the piped run, given back as a commands file, writes the same file.
      fs::remove(s.dir / c.file);
      testing_support::reset_all_modules();
      s.console = platform::ScriptedPlatform{};
      s.console.environment["HOME"] = s.home.string();
      ASSERT_EQ(s.run({"qubrex.inp"}), 0) << s.console.output;
      EXPECT_EQ(Session::read_file(s.dir / c.file), written);
    }
  }
}

}  // namespace
