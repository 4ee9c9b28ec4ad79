// The journal of an interactive run replays it exactly, and commands files written from the
// questions of the dialogues (not from the program's output) run in step to their outputs: at the
// end of the file the questions left take their defaults, ordinary names are written, and the
// journal given back on the standard input is never replaced.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>

#include "e2e/example_outputs.hpp"  // for kExampleRunOnceFromTheTop
#include "support/binary_run.hpp"
#include "support/folder_files.hpp"  // for matching_files
#include "support/runner.hpp"        // for runners, RunBy
#include "support/session.hpp"
#include "support/shipped_examples.hpp"  // for shipped_commands_files
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::count;
using testing_support::library_in_ini;
using testing_support::Session;

const std::string kWater = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par");

using testing_support::has;

// The files a run wrote in its directory: every file but its inputs, reports and journal.
std::map<std::string, std::string> outputs_of(const Session& s) {
  static const std::set<std::string> not_outputs{"water.par", "qubrex.out", "qubrex.check", "qubrex.inp"};
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(s.dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !not_outputs.contains(name)) out[name] = Session::read_file(entry.path());
  }
  return out;
}

// Runs the journal of the session as a commands file in the same folder emptied of the outputs
// the interactive run wrote: the run ends with status 0, its report holds none of the texts that
// tell of a refused answer, and every output is written again byte for byte.
void expect_journal_replays(Session& s, const std::map<std::string, std::string>& written,
                            const std::vector<std::string>& not_in_report) {
  for (const auto& [name, text] : written) fs::remove(s.dir / name);
  testing_support::reset_all_modules();
  s.console = platform::ScriptedPlatform{};
  s.console.environment["HOME"] = s.home.string();
  ASSERT_EQ(s.run({"qubrex.inp"}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "qubrex.out");
  for (const std::string& text : not_in_report) EXPECT_FALSE(has(report, text)) << report;
  const auto replayed = outputs_of(s);
  ASSERT_EQ(replayed.size(), written.size());
  for (const auto& [name, text] : written) {
    ASSERT_TRUE(replayed.contains(name)) << name;
    EXPECT_TRUE(replayed.at(name) == text) << name << " differs after the replay";
  }
}

// The files of a folder by name, with the dates and times of their headers masked (a plot's header
// and its drawn date and time, a map's title, the critical-point file's first line), so that two runs
// that wrote the same files compare equal whatever the clock.
using Files = std::map<std::string, std::string>;

// Every date holds a '/', a ':' or a '_' and lies within a line: only the lines that hold one of them
// go through the expression (a map's lines of numbers, nearly all of its text, never do).
Files dated_masked_files(const fs::path& dir) {
  static const std::regex date(
      R"(\d\d/\d\d/\d{4}|\d\d:\d\d:\d\d|\d{8}_\d{6}|%%CreationDate:.*|\d{4} / \d\d / \d\d|\(\d\d : \d\d\))");
  Files files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string text = Session::read_file(entry.path());
    std::string masked;
    masked.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      const std::string_view line(text.data() + at, end - at);
      if (line.find_first_of("/:_") == std::string_view::npos)
        masked += line;
      else
        std::regex_replace(std::back_inserter(masked), line.begin(), line.end(), date, "#");
      if (end < text.size()) masked += '\n';
      at = end + 1;
    }
    files[entry.path().filename().string()] = std::move(masked);
  }
  return files;
}

// Replays the journal of the session as a commands file in its folder given back the files it held
// before the session (`before`, read by dated_masked_files: the session's outputs removed, a file it
// changed restored): the replay ends with status 0, and writes every output of the session again, and
// no other.
void expect_replay_writes_the_same_files(Session& s, const Files& before) {
  static const std::set<std::string> run_files{"qubrex.out", "qubrex.check", "qubrex.inp"};
  Files written;
  for (const auto& [name, text] : dated_masked_files(s.dir))
    if (!run_files.contains(name) && (!before.contains(name) || before.at(name) != text))
      written[name] = text;
  for (const auto& [name, text] : written) {
    fs::remove(s.dir / name);
    if (before.contains(name)) fs::copy_file(s.home / "before" / name, s.dir / name);
  }
  testing_support::reset_all_modules();
  s.console = platform::ScriptedPlatform{};
  s.console.environment["HOME"] = s.home.string();
  ASSERT_EQ(s.run({"qubrex.inp"}), 0) << "the journal:\n"
                                      << Session::read_file(s.dir / "qubrex.inp") << s.console.output;
  Files replayed;
  for (const auto& [name, text] : dated_masked_files(s.dir))
    if (!run_files.contains(name) && (!before.contains(name) || before.at(name) != text))
      replayed[name] = text;
  for (const auto& [name, text] : written) {
    EXPECT_TRUE(replayed.contains(name)) << name << " is not written again by the replay";
    if (replayed.contains(name)) {
      EXPECT_TRUE(replayed.at(name) == text) << name << " differs after the replay";
    }
  }
  for (const auto& [name, text] : replayed)
    EXPECT_TRUE(written.contains(name)) << name << " is written by the replay only";
}

// The files of the session's folder before a session, kept aside (under HOME) to be given back
// before its replay.
Files keep_before(const Session& s) {
  fs::create_directories(s.home / "before");
  for (const auto& entry : fs::directory_iterator(s.dir))
    if (entry.is_regular_file())
      fs::copy_file(entry.path(), s.home / "before" / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  return dated_masked_files(s.dir);
}

// An interactive session typed with a mistyped command, a refused answer, blank answers taking
// their defaults, points with four decimals, atoms of the selection language (one refused, one
// written after its keyword and refused, one given by its position), and output names a commands
// file could mistake (p1, d2, s1.xyz). Its journal, run as a commands file in the same folder
// emptied of the outputs, writes every output again byte for byte.
TEST(Journal, AnInteractiveRunReplaysToTheSameOutputs) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", kWater);
  const std::vector<std::string> typed = {
      "water.par",
      "STTA",  // no command
      // STAT at a point: QQ is no map kind; the point typed with four decimals.
      "STAT", "TOT", "QQ", "PT", "", "", "4.6545 5.5027 5.0", "", "p1",
      // The selection: an atom that does not exist, asked again; one given by its fractional
      // position, every digit of it needed to find it; a refused name written after its
      // keyword, then an empty answer.
      "SELE", "ATOM XX9", "O1", "ATOM", "0.424298 0.558580 0.500000", "ATOM Q", "", "END", "STAT", "TOT",
      "PT", "", "A", "5.3785 5.2929 5.0", "", "d2",
      // STAT on the plane of the three atoms, drawn at once.
      "STAT", "DEF", "PL", "", "XY", "O1", "", "H1", "", "H2", "", "-2.1234 3.0", "", "", "", "0.1234", "",
      "", "", "N",
      "PARA water.par",  // the name on the command's line: no answer line of its own
      "AXYZ", "s1.xyz", "STOP"};
  s.console.input.assign(typed.begin(), typed.end());
  s.console.terminal = true;  // a person types
  ASSERT_EQ(s.run({}), 0) << s.console.output;
  EXPECT_TRUE(s.console.input.empty());
  EXPECT_TRUE(has(s.console.output,
                  " the answer \"QQ\" is refused: it is none of PL XP CU GR XD IN PT; answer again"));
  const auto written = outputs_of(s);
  for (const char* name : {"p1", "d2", "grid", "plot1.ps", "s1.xyz"})
    EXPECT_TRUE(written.contains(name)) << name;

  // The journal: the commands that ran, every answer used (defaults written out), numbers that
  // read back to the values used.
  const std::string journal = Session::read_file(s.dir / "qubrex.inp");
  EXPECT_EQ(journal.substr(0, 10), "water.par\n");
  EXPECT_FALSE(has(journal, "STTA"));
  EXPECT_FALSE(has(journal, "QQ"));
  EXPECT_FALSE(has(journal, "XX9"));
  EXPECT_TRUE(has(journal, "\nPT\n55501\nA\n 4.6545 5.5027    5.000\n")) << journal;
  EXPECT_TRUE(has(journal, "\nSELE\n+ATOM\nO1\nATOM\n0.424298 0.558580 0.500000\n+ATOM\n\nEND\n")) << journal;
  EXPECT_TRUE(has(journal, "\nplot1.ps\n")) << journal;
  EXPECT_TRUE(has(journal, "\nPARA water.par\nAXYZ\ns1.xyz\n")) << journal;
  EXPECT_EQ(journal.substr(journal.size() - 5), "STOP\n");

  expect_journal_replays(s, written, {"answer refused", "end of the answers"});
}

// An interactive session with typing errors in the symmetry codes of two maps (an operation 0, a
// word, an operation the one-operation model lacks, a keyword in small letters) and an atom name
// that no atom has (O before O1): each is refused with its reason and asked again, a code followed
// by a comment is taken, the run ends with status 0, and its journal, holding only the answers
// used, replays to the same outputs.
TEST(Journal, TypingErrorsInSymmetryCodesAndAtomNamesAreAskedAgainAndLeftOut) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", kWater);
  const std::vector<std::string> typed = {"water.par",
                                          "STAT",
                                          "TOT",
                                          "PT",
                                          "55500",
                                          "abc",
                                          "55502",
                                          "auto",
                                          "55501 !x",
                                          "",
                                          "4.6545 5.5027 5.0",
                                          "",
                                          "p1",
                                          "STAT",
                                          "DEF",
                                          "PL",
                                          "55500",
                                          "",
                                          "XY",
                                          "O",
                                          "O1",
                                          "",
                                          "H1",
                                          "",
                                          "H2",
                                          "",
                                          "-2.1234 3.0",
                                          "",
                                          "",
                                          "",
                                          "0.1234",
                                          "",
                                          "",
                                          "",
                                          "N",
                                          "STOP"};
  s.console.input.assign(typed.begin(), typed.end());
  s.console.terminal = true;  // a person types
  ASSERT_EQ(s.run({}), 0) << s.console.output;
  EXPECT_TRUE(s.console.input.empty());
  for (const char* said :
       {" the answer \"55500\" is refused: \"55500\" names no symmetry operation (its number is 0); answer "
        "again",
        " the answer \"abc\" is refused: \"abc\" names no symmetry operation (its number is 0); answer again",
        " the answer \"55502\" is refused: \"55502\" names operation 2, but the model has 1 symmetry "
        "operation;"
        " answer again",
        " the answer \"auto\" is refused: the keywords AUTO, CELL and XTAL are written in capital letters;"
        " answer again",
        " ----Atom not found! ----"})
    EXPECT_TRUE(has(s.console.output, said)) << said << "\n" << s.console.output;
  const auto written = outputs_of(s);
  for (const char* name : {"p1", "grid", "plot1.ps"}) EXPECT_TRUE(written.contains(name)) << name;

  const std::string journal = Session::read_file(s.dir / "qubrex.inp");
  EXPECT_TRUE(has(journal, "\nSTAT\nTOT\nPT\n55501\nA\n")) << journal;
  EXPECT_TRUE(has(journal, "\nSTAT\nDEF\nPL\n55501\nXY\nO1\n")) << journal;
  for (const char* refused : {"55500", "abc", "55502", "auto", "!x", "\nO\n"})
    EXPECT_FALSE(has(journal, refused)) << refused << "\n" << journal;

  expect_journal_replays(s, written, {"answer refused", "Atom not found"});
}

// A commands file written from the plane dialogue that ends after the grid file name: the plot
// file name and the display question take their defaults, each with a line, and the plot is drawn.
TEST(CommandsFile, APlaneFileEndingAfterTheGridNameDrawsItsPlot) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", kWater);
  s.write_file("plane.inp",
               "water.par\n"
               "STAT\nDEF\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n\nwater_def.grid\n");
  ASSERT_EQ(s.run({"plane.inp"}), 0) << s.console.output;
  EXPECT_TRUE(fs::exists(s.dir / "water_def.grid"));
  EXPECT_TRUE(has(Session::read_file(s.dir / "plot1.ps"), "%!PS"));
  const std::string report = Session::read_file(s.dir / "plane.out");
  EXPECT_EQ(count(report, " ### end of the answers at the question"), 2u) << report;
  EXPECT_TRUE(has(report,
                  " ### end of the answers at the question \"---> Plot File Name ? :\" (the commands "
                  "file plane.inp ends after its line 18): the default \"plot1.ps\" is taken"))
      << report;
  EXPECT_FALSE(has(report, "ERROR"));
}

// Output names that a commands file holds are written; a name that looks like another question's
// answer is written too, with a warning.
TEST(CommandsFile, OrdinaryOutputNamesAreWritten) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", kWater);
  s.write_file("names.inp",
               "water.par\n"
               "STAT\nTOT\nPT\n\nA\n5.3785 5.2929 5.0\n\np1\n"
               "AXYZ\ngrid\n");
  ASSERT_EQ(s.run({"names.inp"}), 0) << s.console.output;
  EXPECT_TRUE(has(Session::read_file(s.dir / "p1"), " Static Density TOT ="));
  EXPECT_EQ(Session::read_file(s.dir / "grid").substr(0, 35), "O      5.00000   5.00000   5.00000\n");

  s.write_file("n.inp", "water.par\nAXYZ\nN\n");
  testing_support::reset_all_modules();
  EXPECT_EQ(s.run({"n.inp"}), 0);
  EXPECT_TRUE(
      has(s.console.output, " ### WARNING: the file name \"N\" at line 3 of n.inp looks like the answer"))
      << s.console.output;
  EXPECT_EQ(Session::read_file(s.dir / "N"), Session::read_file(s.dir / "grid"));
}

// Commands files that include each other end the run naming the chain.
TEST(CommandsFile, FilesIncludingEachOtherAreRefused) {
  Session s;
  s.write_file("water.par", kWater);
  s.write_file("a.inp", "SYST echo a\nINCL b.inp\nINCL END\n");
  s.write_file("b.inp", "SYST echo b\nINCL a.inp\nINCL END\n");
  s.write_file("job.inp", "water.par\nINCL a.inp\n");
  EXPECT_EQ(s.run({"job.inp"}), 1);
  EXPECT_TRUE(has(s.console.output, " INCL chain: job.inp -> a.inp -> b.inp -> a.inp")) << s.console.output;
  EXPECT_TRUE(has(Session::read_file(s.dir / "job.out"), "### ERROR DETECTED"));
}

// The real program fed its own journal on the standard input (qubrex < qubrex.inp): the journal
// it reads stays whole, the run replays it, and the new journal takes a dated name, said on the
// console and in the report.
TEST(Journal, AJournalPipedInIsNeverReplaced) {
  Session s;
  s.write_file("water.par", kWater);
  const std::string journal = "water.par\nSYST echo replayed > replayed.txt\nSTOP\n";
  s.write_file("qubrex.inp", journal);
  testing_support::ChildProgram run(QUBREX_BINARY, {}, testing_support::in_session(s, "qubrex.inp"));
  const int status = run.finish(120);
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.inp"), journal);
  EXPECT_EQ(Session::read_file(s.dir / "replayed.txt"), "replayed\n");
  std::string dated;
  for (const auto& entry : fs::directory_iterator(s.dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("qubrex_") && name.ends_with(".inp")) dated = name;
  }
  ASSERT_FALSE(dated.empty());
  EXPECT_EQ(Session::read_file(s.dir / dated), journal);
  const std::string said = " the standard input reads qubrex.inp: this run's journal is " + dated;
  EXPECT_TRUE(has(Session::read_file(s.dir / "console.txt"), said))
      << Session::read_file(s.dir / "console.txt");
  EXPECT_TRUE(has(Session::read_file(s.dir / "qubrex.out"), said));
}

// The file at the journal's name when a later session starts (answers piped in): a file the program
// did not write (notes at a line's end, a comment line, a note past line 10 000, a parameters file,
// one of them whose second line reads as a command, notes whose second line begins with a command's
// four letters, a note of one line, a binary file of one line) is kept, and so is a file too long to
// be judged whole, which is said not judged; the session's journal takes a dated name beside it,
// said; a journal the program wrote is replaced, whatever became of its model: a session left at
// once (one empty line, EXIT, or an answer that begins with exit), one whose model was since
// removed, one that ended on a model it could not read (an ATOM record and no ATOMS), one with a SYST
// line of 140 000 characters, one with notes typed after selection steps (its journal holds none), an
// ordinary one, one whose first commands name a file (PARA) or run a shell command (SYST), and one
// whose first command was typed with words after its keyword that it does not read (AXYZ b.xyz, STAT
// TOT, help stat, PARA my model.par) or as a longer word (STATUS, axyzfile): the journal holds the
// line as typed.
TEST(Journal, OnlyAJournalOfTheProgramIsReplacedByTheNextSession) {
  std::string bare_model;  // the model without its comment lines
  for (std::size_t at = 0, end = 0; at < kWater.size(); at = end + 1) {
    end = kWater.find('\n', at);
    if (end == std::string::npos) end = kWater.size();
    if (kWater.compare(at, 1, "!") != 0) bare_model += kWater.substr(at, end - at) + "\n";
  }
  std::string late_note = "water.par\n";
  for (int k = 0; k < 10050; ++k) late_note += "SYST true\n";
  late_note += "STOP ! the end\n";
  std::string too_long = "water.par\n";
  while (too_long.size() <= (std::size_t{16} << 20)) too_long += "SYST true " + std::string(1000, 'x') + "\n";
  struct Case {
    const char* label;
    std::string file;                  // a file of the user's at qubrex.inp, or the journal below writes
    std::vector<std::string> session;  // the earlier session that wrote qubrex.inp (not kept)
    bool model_removed = false;        // its model (model.par) removed after that session
    bool kept = false;
    std::string said = " qubrex.inp is no journal of this program and is kept";  // when kept
    int status = 0;                                                              // the earlier session's
  };
  const std::string not_judged = " qubrex.inp was not judged (it holds more than 16 MiB) and is kept";
  const std::string gzip_of_hello("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00", 17);
  const Case cases[] = {
      {"notes at a line's end",
       "water.par\nAXYZ ! coordinates for the paper, keep\nc.xyz\nSTOP\n",
       {},
       false,
       true},
      {"a comment line", "water.par\n! coordinates\nAXYZ\nc.xyz\nSTOP\n", {}, false, true},
      {"a note past line 10 000", late_note, {}, false, true},
      {"a parameters file", bare_model, {}, false, true},
      {"a parameters file whose second line reads as a command",
       "SC  1  1.0\nPARAMETERS OF WATER\n" + bare_model,
       {},
       false,
       true},
      {"a file too long to be judged whole", too_long, {}, false, true, not_judged},
      {"notes whose second line begins with STAT",
       "dimer, kappa 0.98\nSTATUS: draft, numbers below are not checked\nE = -12.3 kJ/mol\n",
       {},
       false,
       true},
      {"notes whose second line begins with END", "dimer\nEND of the notes, keep this\n", {}, false, true},
      {"notes whose second line begins with GRID", "to do\nGRIDs to redo\nplanes 2 and 3\n", {}, false, true},
      {"a note of one line", "remember: rerun the dimer with kappa 0.98\n", {}, false, true},
      {"a binary file of one line", gzip_of_hello, {}, false, true},
      {"a session left at once", "\n", {}, false, false},
      {"a session left at once by EXIT", "EXIT\n", {"EXIT"}, false, false},
      {"a session that named its model and left at the prompt", "water.par\n", {"water.par"}, false, false},
      {"a line naming no model beside it", "gone.par\n", {}, false, true},
      {"a session whose first commands name a file and run a shell command",
       "\nPARA water.par\nSYST true\nSTOP\n",
       {"", "PARA water.par", "SYST true", "STOP"},
       false,
       false},
      {"a session whose model was since removed",
       "model.par\nAXYZ\nm.xyz\nSTOP\n",
       {"model.par", "AXYZ", "m.xyz", "STOP"},
       true,
       false},
      {"a session with a SYST line of 140 000 characters",
       "water.par\nSYST true " + std::string(140000, 'x') + "\nSTOP\n",
       {"water.par", "SYST true " + std::string(140000, 'x'), "STOP"},
       false,
       false},
      {"a session with notes after its selection steps",
       "water.par\nSELE\nATOM O1\nALL\nFINI\nAXYZ\nm.xyz\nSTOP\n",
       {"water.par", "SELE", "ATOM O1 ! the oxygen", "ALL ! then all", "FINI", "AXYZ", "m.xyz", "STOP"},
       false,
       false},
      {"an ordinary session",
       "water.par\nAXYZ\nm.xyz\nSTOP\n",
       {"water.par", "AXYZ", "m.xyz", "STOP"},
       false,
       false},
      {"a session left at once by an answer that begins with exit", "exit\n", {"exit now"}, false, false},
      {"a session that ended on a model it could not read", "bad.par\n", {"bad.par"}, false, false, {}, 1},
      {"a session whose first command was typed with a file name after it",
       "water.par\nAXYZ b.xyz\nb.xyz\nSTOP\n",
       {"water.par", "AXYZ b.xyz", "b.xyz", "STOP"},
       false,
       false},
      {"a session whose first command was typed with a density kind after it",
       "water.par\nSTAT TOT\nTOT\nPT\n55501\nA\n 4.6545 5.5027    5.000\n     2.00\np1\nSTOP\n",
       {"water.par", "STAT TOT", "TOT", "PT", "", "", "4.6545 5.5027 5.0", "", "p1", "STOP"},
       false,
       false},
      {"a session whose first command was help with a word after it",
       "water.par\nHELP stat\nSTOP\n",
       {"water.par", "help stat", "STOP"},
       false,
       false},
      {"a session whose first command was PARA with a name of two words",
       "water.par\nPARA my model.par\nmodel.par\nSTOP\n",
       {"water.par", "PARA my model.par", "model.par", "STOP"},
       false,
       false},
      {"a session whose first command was PARA glued to a name of two words",
       "water.par\nPARAmy model.par\nSTOP\n",
       {"water.par", "PARAmy model.par", "STOP"},
       false,
       false},
      {"a session whose first command was typed as a longer word",
       "water.par\nSTATUS\n",
       {"water.par", "STATUS", "STOP"},
       false,
       false,
       {},
       1},
      {"a session whose first command was typed in small letters, glued to a name",
       "water.par\nAXYZfile\na.xyz\nSTOP\n",
       {"water.par", "axyzfile", "a.xyz", "STOP"},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    library_in_ini(s);
    s.write_file("water.par", kWater);
    s.write_file("model.par", kWater);
    s.write_file("my model.par", kWater);
    s.write_file("bad.par", bare_model.substr(0, bare_model.find("ATOMS")) +
                                bare_model.substr(bare_model.find('\n', bare_model.find("ATOMS")) + 1));
    if (c.kept) {
      s.write_file("qubrex.inp", c.file);
    } else {
      s.console.input.assign(c.session.begin(), c.session.end());
      ASSERT_EQ(s.run({}), c.status) << s.console.output;
      EXPECT_TRUE(Session::read_file(s.dir / "qubrex.inp") == c.file)
          << Session::read_file(s.dir / "qubrex.inp");
      if (c.model_removed) fs::remove(s.dir / "model.par");
      testing_support::reset_all_modules();
      s.console = platform::ScriptedPlatform{};
      s.console.environment["HOME"] = s.home.string();
    }
    const std::string before = Session::read_file(s.dir / "qubrex.inp");
    s.console.input = {"water.par", "AXYZ", "n.xyz", "STOP"};
    ASSERT_EQ(s.run({}), 0) << s.console.output;
    const std::string journal = "water.par\nAXYZ\nn.xyz\nSTOP\n";
    const std::vector<fs::path> dated = testing_support::matching_files(s.dir, R"(qubrex_\d{8}_\d{6}\.inp)");
    if (!c.kept) {
      EXPECT_TRUE(dated.empty()) << s.console.output;
      EXPECT_EQ(Session::read_file(s.dir / "qubrex.inp"), journal);
      continue;
    }
    EXPECT_TRUE(Session::read_file(s.dir / "qubrex.inp") == before);
    EXPECT_EQ(dated.size(), 1u) << s.console.output;
    if (dated.size() != 1) continue;
    EXPECT_EQ(Session::read_file(dated[0]), journal);
    EXPECT_TRUE(
        has(s.console.output, c.said + ": this run's journal is " + dated[0].filename().string() + "\n"))
        << s.console.output;
  }
}

// A point written with decimal commas is six values for a question of three. From a commands file
// the three values the question reads make the point, and a warning names the line and the values
// left over; typed at a terminal the answer is refused and asked again, and the journal holds only
// the answer used.
TEST(CommandsFile, APointWithDecimalCommasIsWarnedOfOrAskedAgain) {
  const std::vector<std::string> dialogue = {"STAT", "TOT", "PT", "", "", "5,0 5,0 5,0"};
  {
    Session s;
    library_in_ini(s);
    s.write_file("water.par", kWater);
    std::string job = "water.par\n";
    for (const auto& line : dialogue) job += line + "\n";
    s.write_file("job.inp", job + "\np.txt\n");
    ASSERT_EQ(s.run({"job.inp"}), 0) << s.console.output;
    EXPECT_TRUE(has(Session::read_file(s.dir / "p.txt"), "A    5.00000   0.00000   5.00000 (A)\n"));
    const std::string warning =
        " ### warning at line 7 of job.inp: \"5,0 5,0 5,0\" (question above); it holds 6 values where the "
        "question reads 3: 5 0 5 taken, 0 5 0 left over; a comma separates two values: write decimals with a "
        "point\n";
    EXPECT_TRUE(has(Session::read_file(s.dir / "job.out"), warning)) << Session::read_file(s.dir / "job.out");
    EXPECT_TRUE(has(s.console.output, " ### warning at line 7 of job.inp: \"5,0 5,0 5,0\" to the question"));
  }
  Session s;
  library_in_ini(s);
  s.write_file("water.par", kWater);
  s.console.terminal = true;
  s.console.input = {"water.par"};
  s.console.input.insert(s.console.input.end(), dialogue.begin(), dialogue.end());
  for (const char* line : {"5.0 5.0 5.0", "", "p.txt", "STOP"}) s.console.input.push_back(line);
  ASSERT_EQ(s.run({}), 0) << s.console.output;
  EXPECT_TRUE(has(s.console.output, " the answer \"5,0 5,0 5,0\" is refused: it holds 6 values"));
  EXPECT_TRUE(has(Session::read_file(s.dir / "p.txt"), "A    5.00000   5.00000   5.00000 (A)\n"));
  const std::string journal = Session::read_file(s.dir / "qubrex.inp");
  EXPECT_FALSE(has(journal, "5,0")) << journal;
  EXPECT_TRUE(has(journal, "\nA\n    5.000    5.000    5.000\n")) << journal;
}

// The commands files the tests run, by their paths in the repository: the shipped examples (but the
// one run once from the top, which takes minutes and whose commands the others hold too) and the
// commands file the tests keep among their data.
std::vector<std::string> stored_commands_files() {
  std::vector<std::string> files;
  for (const std::string& name : testing_support::shipped_commands_files())
    if (name != testing_support::kExampleRunOnceFromTheTop) files.push_back("examples/" + name);
  files.push_back("tests/data/maps/water_tour.inp");
  return files;
}

struct StoredName {
  std::string operator()(const testing::TestParamInfo<std::string>& info) const {
    std::string name = fs::path(info.param).stem().string();
    for (char& c : name)
      if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    return name;
  }
};

// Sessions whose commands run command lines of their own (CONT runs PLOT for its gradient lines,
// basin lines and bond paths; INTE integrating one basin after the other runs an INCL of the file
// it wrote) and sessions that named an atom the model lacks to a critical-point search, as its
// first atom or as its destination (it goes back to the prompt, or on with the plane map, where a
// commands file would end the run), typed at a terminal and piped: the journal holds what the user typed and
// what the replay needs to do the same (no PLOT or INCL line of the program's own; a search that names a
// missing atom journaled as the search of type 0, which opens its file and searches nothing), and replays to
// the same files.
TEST(Journal, CommandLinesTheProgramRunsItselfAndAtomsTheModelLacksReplay) {
  const std::vector<std::string> plane = {"STAT", "DEF", "PL", "", "XY", "O1", "",       "H1",   "", "H2",
                                          "",     "",    "",   "", "",   "",   "w.grid", "w.ps", "N"};
  struct Case {
    const char* label;
    std::vector<std::string> typed;  // after the model's name and the plane map
    std::vector<std::string> journal_has, journal_lacks;
    bool plane_first = true;
  };
  const Case cases[] = {
      {"gradient lines",
       {"CONT", "G", "w.grid", "g.ps", "Y", "N"},
       {"\nCONT\nG\nw.grid\ng.ps\nY\nN\n"},
       {"PLOT"}},
      {"basin lines", {"CONT", "b", "w.grid", "b.ps", "N"}, {"\nCONT\nB\nw.grid\nb.ps\nN\n"}, {"PLOT"}},
      {"bond paths",
       {"CONT", "P", "w.grid", "p.ps", "B", "N"},
       {"\nCONT\nP\nw.grid\np.ps\nB\nN\n"},
       {"PLOT"}},
      {"a basin integrated one after the other",
       {"INTE", "DEN", "TOT", "ALL", "END", "", "ZC", "+ATOM", "H2", "END", "0.5", "0.3", "", "Y"},
       {"\nZC\n+ATOM\nH2\nEND\n  0.50\n 0.30\n     3.50\nY\nSTOP\n"},
       {"INCL"},
       false},
      {"a search around an atom the model lacks",
       {"CRIT", "STAT", "TOT", "", "", "B", "XX9", "AXYZ", "m.xyz"},
       {"\nCRIT\nSTAT\nTOT\n55501\ncp.dat\n0\nAXYZ\nm.xyz\n"},
       {"XX9", "\nB\n"},
       false},
      {"a search to a destination the model lacks, from every atom",
       {"CRIT", "STAT", "TOT", "", "", "B", "", "XX9", "AXYZ", "m.xyz"},
       {"\nCRIT\nSTAT\nTOT\n55501\ncp.dat\n0\nAXYZ\nm.xyz\n"},
       {"XX9", "\nB\n"},
       false},
      {"a search from an atom to a destination the model lacks",
       {"CRIT", "STAT", "TOT", "", "", "A", "O1", "XX9 1", "AXYZ", "m.xyz"},
       {"\nCRIT\nSTAT\nTOT\n55501\ncp.dat\n0\nAXYZ\nm.xyz\n"},
       {"XX9", "\nA\n", "O1"},
       false},
      {"a plane's search to a destination the model lacks",
       {"GRAD", "STAT", "TOT", "PL",  "", "XY", "O1", "",   "H1",     "",       "H2",   "",
        "",     "",     "",    "0.1", "", "",   "B",  "H1", "ZONE 7", "g.grid", "g.ps", "N"},
       {"\ncp.dat\n0\ng.grid\ng.ps\nN\n"},
       {"ZONE"},
       false},
      {"a plane's search around an atom the model lacks",
       {"GRAD", "STAT", "TOT", "PL",  "", "XY", "O1", "",    "H1",     "",     "H2", "",
        "",     "",     "",    "0.1", "", "",   "B",  "XX9", "g.grid", "g.ps", "N"},
       {"\ncp.dat\n0\ng.grid\ng.ps\nN\n"},
       {"XX9"},
       false},
  };
  for (const Case& c : cases) {
    for (const bool terminal : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (terminal ? ", typed at a terminal" : ", piped"));
      Session s;
      library_in_ini(s);
      s.write_file("water.par", kWater);
      const Files before = keep_before(s);
      s.console.terminal = terminal;
      s.console.input = {"water.par"};
      if (c.plane_first) s.console.input.insert(s.console.input.end(), plane.begin(), plane.end());
      s.console.input.insert(s.console.input.end(), c.typed.begin(), c.typed.end());
      s.console.input.push_back("STOP");
      ASSERT_EQ(s.run({}), 0) << s.console.output;
      EXPECT_TRUE(s.console.input.empty());
      const std::string journal = Session::read_file(s.dir / "qubrex.inp");
      for (const std::string& text : c.journal_has)
        EXPECT_TRUE(has(journal, text)) << text << "\n" << journal;
      for (const std::string& text : c.journal_lacks)
        EXPECT_FALSE(has(journal, text)) << text << "\n" << journal;
      expect_replay_writes_the_same_files(s, before);
    }
  }
}

// The real program, run as the tests' user and, where that is root (whom the system refuses
// nothing), as the user nobody, answers piped: a session that draws bond paths with CONT and names
// an atom the model lacks to a search cuts its own journal back and leaves one that replays, run by
// the same user, to the same files.
TEST(Journal, ASessionOfTheRealProgramLeavesAJournalItsUserReplays) {
  const std::string answers =
      "water.par\nSTAT\nDEF\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n\nw.grid\nw.ps\nN\n"
      "CONT\nP\nw.grid\np.ps\nB\nN\nCRIT\nSTAT\nTOT\n\n\nB\nXX9\nAXYZ\nm.xyz\nSTOP\n";
  for (const testing_support::Runner& who : testing_support::runners()) {
    SCOPED_TRACE(who.label);
    Session s;
    const testing_support::RunBy by(who, s);
    ASSERT_FALSE(by.program().empty());
    by.write_ini(s.home);
    s.write_file("water.par", kWater);
    s.write_file("answers.txt", answers);
    const Files before = keep_before(s);
    const auto run = [&](const std::vector<std::string>& args, const std::string& input) {
      testing_support::ChildSetup setup = testing_support::in_session(s, input);
      setup.threads = "1";
      testing_support::ChildProgram program(by.program(), args, by.setup(setup, {s.dir, s.home}));
      return testing_support::exit_status(program.finish(300));
    };
    ASSERT_EQ(run({}, "answers.txt"), 0) << Session::read_file(s.dir / "console.txt");
    const std::string journal = Session::read_file(s.dir / "qubrex.inp");
    EXPECT_TRUE(has(journal, "\nCONT\nP\nw.grid\np.ps\nB\nN\nCRIT\nSTAT\nTOT\n55501\ncp.dat\n0\nAXYZ\n"))
        << journal;
    Files written;
    for (const auto& [name, text] : dated_masked_files(s.dir))
      if (!before.contains(name) && name != "console.txt" && !name.starts_with("qubrex."))
        written[name] = text;
    for (const char* name : {"w.grid", "w.ps", "p.ps", "cp.dat", "m.xyz"})
      EXPECT_TRUE(written.contains(name)) << name;
    for (const auto& [name, text] : written) fs::remove(s.dir / name);
    ASSERT_EQ(run({"qubrex.inp"}, "/dev/null"), 0) << Session::read_file(s.dir / "console.txt");
    const Files replayed = dated_masked_files(s.dir);
    for (const auto& [name, text] : written) {
      EXPECT_TRUE(replayed.contains(name)) << name << " is not written again by the replay";
      if (replayed.contains(name)) {
        EXPECT_TRUE(replayed.at(name) == text) << name << " differs after the replay";
      }
    }
  }
}

// A commands file the tests run, typed as a session (its lines, the model's name first, piped to an
// interactive run in a copy of its folder): the session ends well and leaves its journal, which
// replays to the same files (the plots that CONT draws and the per-atom integrations of INTE
// included: lines the program runs for itself are not the user's), and which the next session
// replaces as a journal of the program: no dated journal, no word of a file kept.
class TypedCommandsFile : public testing::TestWithParam<std::string> {};

TEST_P(TypedCommandsFile, LeavesAJournalThatReplaysAndThatTheNextSessionReplaces) {
  const fs::path file = fs::path(QUBREX_SOURCE_DIR) / GetParam();
  Session s;
  library_in_ini(s);
  // The files of its folder, and the models of the examples, which the tests' own reads too.
  for (const fs::path& folder : {file.parent_path(), fs::path(QUBREX_SOURCE_DIR) / "examples"})
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && !fs::exists(s.dir / entry.path().filename()))
        fs::copy_file(entry.path(), s.dir / entry.path().filename());
  const Files before = keep_before(s);
  const std::string commands = Session::read_file(file);
  for (std::size_t at = 0, end = 0; at < commands.size(); at = end + 1) {
    end = commands.find('\n', at);
    if (end == std::string::npos) end = commands.size();
    s.console.input.push_back(commands.substr(at, end - at));
  }
  ASSERT_EQ(s.run({}), 0) << s.console.output;
  const std::string journal = Session::read_file(s.dir / "qubrex.inp");
  ASSERT_GT(count(journal, "\n"), 1u) << journal;
  expect_replay_writes_the_same_files(s, before);
  ASSERT_EQ(Session::read_file(s.dir / "qubrex.inp"), journal);

  testing_support::reset_all_modules();
  s.console = platform::ScriptedPlatform{};
  s.console.environment["HOME"] = s.home.string();
  s.console.input = {"", "STOP"};
  ASSERT_EQ(s.run({}), 0) << s.console.output;
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.inp"), "\nSTOP\n") << "the earlier journal:\n" << journal;
  EXPECT_TRUE(testing_support::matching_files(s.dir, R"(qubrex_\d{8}_\d{6}(_\d+)?\.inp)").empty())
      << s.console.output;
  EXPECT_FALSE(has(s.console.output, "qubrex.inp is no journal")) << s.console.output;
}

INSTANTIATE_TEST_SUITE_P(EveryStoredCommandsFile, TypedCommandsFile,
                         testing::ValuesIn(stored_commands_files()), StoredName());

}  // namespace

// The numbers of a range step (ATNU, ZONE) answered from the console, piped or typed, after 120
// lines that hold none: the dialogue reads on until a line holds numbers, the selection is what
// that line gives, the saved file holds its atoms, and the journal, holding only the line used,
// replays to the same outputs.
TEST(Journal, ARangeStepReadsTheConsoleUntilItsNumbers) {
  struct Row {
    const char* step;
    const char* report_line;  // the range taken, in the report
  };
  const Row rows[] = {{"ATNU", " zone of atom numbers:   selected Atom1 to Atom2:     1    1\n"},
                      {"ZONE", " zone of residue numbers:   selected nr1 to nr2:     1    1\n"}};
  for (const Row& row : rows) {
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(std::string(row.step) + (terminal ? ", terminal" : ", piped"));
      Session s;
      library_in_ini(s);
      s.write_file("water.par", kWater);
      s.console.terminal = terminal;
      s.console.input = {"water.par", "SELE", row.step};
      s.console.input.insert(s.console.input.end(), 120, "zz");
      for (const char* line : {"1", "SAVE", "", "one.par", "FINI", "STOP"}) s.console.input.push_back(line);
      ASSERT_EQ(s.run({}), 0) << s.console.output;
      EXPECT_TRUE(s.console.input.empty());
      const std::string report = Session::read_file(s.dir / "qubrex.out");
      EXPECT_TRUE(has(report, row.report_line)) << report;
      EXPECT_FALSE(has(report, "cannot read"));
      EXPECT_TRUE(has(Session::read_file(s.dir / "one.par"), "\nATOM     1  O1    WAT    1 "));
      // A person sees the question again; stored answers are each told.
      EXPECT_EQ(count(s.console.output, " ### answer refused "), terminal ? 0u : 120u);
      const std::string journal = Session::read_file(s.dir / "qubrex.inp");
      EXPECT_EQ(journal, "water.par\nSELE\n" + std::string(row.step) + "\n1\nSAVE\nY\none.par\nFINI\nSTOP\n");
      expect_journal_replays(s, outputs_of(s), {"answer refused", "cannot read"});
    }
  }
}
