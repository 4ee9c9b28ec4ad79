// Empty selections: the dialogue warns and the run goes on, in step with its commands file, and the
// end of the run counts no refused answer. The commands files follow the dialogues as their
// descriptions give them: a freshly read model has every atom selected, so SELE starts from an empty
// selection without the clear question; the fragment and basin dialogues start from nothing too; each
// keyword line is one step up to END (or FINI).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::count;
using testing_support::library_in_ini;
using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);
const std::string warning = "  Warning ! no atom selected.  ";

struct Outcome {
  int status = 0;
  std::string report, console;
};

Outcome run_commands(Session& s, const std::string& commands, const std::string& model = "water.par") {
  library_in_ini(s);
  std::filesystem::copy_file(source / "examples" / model, s.dir / model);
  s.write_file("job.inp", model + "\n" + commands + "STOP\n");
  Outcome r;
  r.status = s.run({(s.dir / "job.inp").string()});
  r.report = Session::read_file(s.dir / "job.out");
  r.console = s.console.output;
  return r;
}

// Every dialogue that may end with an empty selection, from its commands file: the run ends in order,
// the report has the dialogue's warning once, the console and the report name the line, the
// selection and what the run does with it, and nothing is counted as a refused answer.
TEST(EmptySelectionSession, EveryRoadWarnsAndCountsNoRefusedAnswer) {
  const std::string basins =
      " ### warning at line 9 of job.inp: empty atoms selection (the atomic basins to integrate): no basin "
      "is integrated, every basin shows 0 integral and 0 volume and the sum is 0";
  struct Case {
    const char* name;
    std::string model, commands;
    std::string warning_line;           // the start of the line on the console and in the report
    std::size_t dialogue_warnings = 1;  // the selection dialogue's own warnings in the report
  } cases[] = {
      {"SELE END", "water.par", "SELE\nEND\n",
       " ### warning at line 3 of job.inp: empty atoms selection: no atom is selected, the run goes on with "
       "none"},
      // SAVE asks whether to cap with hydrogens, then the new file's name; ALL and END end the dialogue.
      {"SAVE", "water.par", "SELE\nSAVE\nN\nnew.par\nALL\nEND\n",
       " ### warning at line 3 of job.inp: empty atoms selection: SAVE writes the parameters file without "
       "atoms"},
      {"NEUT", "water.par", "SELE\nNEUT\nALL\nEND\n",
       " ### warning at line 3 of job.inp: empty atoms selection: NEUT shifts no population"},
      // ENER: the kind, fragment A (selection, then the symmetry codes to keep), fragment B the same
      // way, then the integration type.
      {"ENER fragment A", "water_dimer.par", "ENER\nTOT\nFINI\n55501\nZONE 2\nFINI\n55501\nBU\n",
       " ### warning at line 4 of job.inp: empty atoms selection (fragment A, the atoms generating the "
       "electron density): no atom is selected, the run goes on with none"},
      {"ENER fragment B", "water_dimer.par", "ENER\nDEF\nZONE 1\nFINI\n55501\nFINI\n55501\nSP\n",
       " ### warning at line 7 of job.inp: empty atoms selection (fragment B, the atoms generating the "
       "electrostatic potential): no atom is selected, the run goes on with none"},
      // INTE: the property, the density kind, the fragment and its symmetry codes, the type, the
      // basins (none), the margin and step of the box, the margin of the contributing atoms, and the
      // answer to "one basin after the other".
      {"INTE basins", "water.par", "INTE\nDEN\nTOT\nALL\nEND\n55501\nZC\nEND\n1.0\n0.3\n\nN\n", basins},
      {"INTE basins, per atom", "water.par", "INTE\nDEN\nTOT\nALL\nEND\n55501\nZC\nEND\n1.0\n0.3\n\nY\n",
       basins},
      // A basin chosen outside the integrated fragment leaves no basin to integrate either.
      {"INTE basin outside the fragment", "water.par",
       "INTE\nDEN\nTOT\nATOM O1\nEND\n55501\nZC\nATOM H1\nEND\n1.0\n0.3\n\nN\n",
       " ### warning at line 10 of job.inp: empty atoms selection (the atomic basins to integrate): no "
       "selected atom is an atom of the integrated fragment under the kept symmetry 55501; no basin is "
       "integrated",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    const Outcome r = run_commands(s, c.commands, c.model);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(count(r.report, warning), c.dialogue_warnings) << r.report;
    EXPECT_EQ(count(r.console, c.warning_line), 1u) << r.console;
    EXPECT_EQ(count(r.report, c.warning_line), 1u) << r.report;
    const std::string check = Session::read_file(s.dir / "qubrex.check");
    for (const std::string* text : {&r.console, &r.report, &check}) {
      EXPECT_EQ(text->find("refused"), std::string::npos) << *text;
      EXPECT_EQ(text->find("a line too many or too few"), std::string::npos) << *text;
    }
  }
}

TEST(EmptySelectionSession, SeleEndingWithNothingSelectedWarnsAndTheRunGoesOn) {
  Session s;
  // Line 3 is the END of an empty selection; the second SELE starts from nothing again (no question)
  // and selects all three atoms.
  const Outcome r = run_commands(s, "SELE\nEND\nSELE\nALL\nEND\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(count(r.report, warning), 1u) << r.report;
  // The warning follows the END of the first selection in the report, before the second SELE.
  const auto end = r.report.find("read atom_selection: END");
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(r.report.find(warning, end), r.report.find("read atom_selection: ALL"));
  EXPECT_NE(r.report.find(" nb of selected atoms:       3/       3"), std::string::npos);
}

TEST(EmptySelectionSession, SaveAndNeutOfNothingWarnAndStillRun) {
  Session s;
  // SAVE asks whether to cap with hydrogens, then the new file's name; NEUT asks nothing.
  const Outcome r = run_commands(s, "SELE\nSAVE\nN\nnew.par\nNEUT\nALL\nEND\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(count(r.report, warning), 2u) << r.report;
  EXPECT_NE(r.console.find("SAVE writes the parameters file without atoms"), std::string::npos);
  EXPECT_NE(r.console.find("NEUT shifts no population"), std::string::npos);
  const std::string written = Session::read_file(s.dir / "new.par");
  EXPECT_NE(written.find("\nATOMS    0\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\nSTOP"), std::string::npos) << written;
}

TEST(EmptySelectionSession, InteractiveEmptySelectionIsWarnedOnTheConsoleAndInTheReport) {
  Session s;
  library_in_ini(s);
  std::filesystem::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.console.input = {"water.par", "SELE", "END", "STOP"};
  ASSERT_EQ(s.run({}), 0) << s.console.output;
  const std::string line =
      " ### warning: empty atoms selection: no atom is selected, the run goes on with none";
  EXPECT_EQ(count(s.console.output, warning), 1u) << s.console.output;
  EXPECT_EQ(count(s.console.output, line), 1u) << s.console.output;
  EXPECT_EQ(s.console.output.find("refused"), std::string::npos) << s.console.output;
  EXPECT_EQ(count(Session::read_file(s.dir / "qubrex.out"), line), 1u);
}

}  // namespace

// A commands file that ends inside the SELE dialogue ends the selection with the flags of its last
// step, as its END line would: the run ends in order, and the report says where the answers ended.
TEST(EmptySelectionSession, CommandsFileEndingInsideSeleEndsTheSelectionInOrder) {
  Session s;
  library_in_ini(s);
  std::filesystem::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\nSELE\nATOM O1\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find("end of qubrex input file while reading atoms selection"), std::string::npos);
  EXPECT_NE(report.find(" selected atoms : \nO1   "), std::string::npos) << report;
  EXPECT_NE(report.find(" end of qubrex program "), std::string::npos);  // the orderly end of a commands file
}
