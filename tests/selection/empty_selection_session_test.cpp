// SELE with nothing selected: the dialogue warns and the run goes on, in step with its commands file.
// The commands files follow the SELE dialogue as its description gives it: a freshly read model has
// every atom selected, so the dialogue starts from an empty selection without the clear question, and
// each keyword line is one step up to END.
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

Outcome run_commands(Session& s, const std::string& commands) {
  library_in_ini(s);
  std::filesystem::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\n" + commands + "STOP\n");
  Outcome r;
  r.status = s.run({(s.dir / "job.inp").string()});
  r.report = Session::read_file(s.dir / "job.out");
  r.console = s.console.output;
  return r;
}

// The end-of-run summary of the refused answers, with its count and its first line.
void expect_summary(const std::string& text, int n, const std::string& first_place) {
  const auto at = text.find("refused in this run: " + std::to_string(n));
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find(first_place, at), std::string::npos) << text.substr(at);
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
  // The console, which shows no dialogue in commands-file mode, names the line and what happens.
  const auto line = r.console.find("line 3 of job.inp");
  ASSERT_NE(line, std::string::npos) << r.console;
  EXPECT_NE(r.console.find("no atom is selected: the run goes on", line), std::string::npos);
  expect_summary(r.console, 1, "line 3 of job.inp");
  expect_summary(r.report, 1, "line 3 of job.inp");
}

TEST(EmptySelectionSession, SaveAndNeutOfNothingWarnAndStillRun) {
  Session s;
  // SAVE asks whether to cap with hydrogens, then the new file's name; NEUT asks nothing.
  const Outcome r = run_commands(s, "SELE\nSAVE\nN\nnew.par\nNEUT\nALL\nEND\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(count(r.report, warning), 2u) << r.report;
  EXPECT_NE(r.console.find("the parameters file is written without atoms"), std::string::npos);
  EXPECT_NE(r.console.find("no population is shifted"), std::string::npos);
  const std::string written = Session::read_file(s.dir / "new.par");
  EXPECT_NE(written.find("\nATOMS    0\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\nSTOP"), std::string::npos) << written;
  expect_summary(r.report, 2, "line 3 of job.inp");
}

TEST(EmptySelectionSession, InteractiveEmptySelectionIsWarnedOnTheConsoleOnly) {
  Session s;
  library_in_ini(s);
  std::filesystem::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.console.input = {"water.par", "SELE", "END", "STOP"};
  ASSERT_EQ(s.run({}), 0) << s.console.output;
  EXPECT_EQ(count(s.console.output, warning), 1u) << s.console.output;
  // Nothing else is said and nothing is counted: the person at the console saw the warning at once.
  EXPECT_EQ(s.console.output.find("refused"), std::string::npos) << s.console.output;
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
