// Fatal errors and warnings: the blocks in each stream, and the unwinding with a non-zero status.
#include <gtest/gtest.h>

#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using testing_support::Session;

// The streams are shared state of filemodule, while the files lie in the session's own folder
// under fixed names, so a test can read back what each stream received. A test that skips this
// call runs with both streams unopened.
void open_reports(Session& s) {
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
}

// The run mode here is commands-file mode. The tests that expect an interactive run never set
// inpexist, so the 1 set here must not outlive its session.
TEST(Errorw, WritesItsBlockEverywhereAndUnwindsWithFailure) {
  Session s;
  open_reports(s);
  run_mode::state.inpexist = 1;
  // EXPECT_THROW would not let the status be inspected, hence the explicit catch; FAIL covers a
  // plain return.
  try {
    shell::errorw(12, "bad thing", "second", "third");
    FAIL() << "errorw returned";
  } catch (const shell::RunEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  // The console indents the coded line by one blank and the other texts by two. The code follows
  // one blank in a field of seven, so 12 comes after six blanks.
  EXPECT_EQ(s.console.output,
            " \n ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n bad thing      12\n\n  second\n  third\n");
  EXPECT_EQ(s.console.slept_seconds, 10);
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.out"),
            " \n ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\nbad thing      12\n\nsecond\nthird\n\n"
            " ERROR : STOPPING QUBREX \n");
  // The check file has no banner, but shares with the report the closing line that the console
  // does not get.
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"),
            "bad thing      12\n\nsecond\nthird\n\n ERROR : STOPPING QUBREX \n");
  EXPECT_FALSE(filemodule::state.report.is_open());
}

TEST(Errorw, InteractiveWaitsForReturnInsteadOfPausing) {
  Session s;
  open_reports(s);
  s.console.terminal = true;
  // The empty string is one press of the return key; it must be gone from the queue afterwards.
  s.console.input = {""};
  EXPECT_THROW(shell::errorw(0, "msg   ", "   ", ""), shell::RunEnd);
  // Waiting and pausing exclude each other: the key press replaces the ten seconds.
  EXPECT_EQ(s.console.slept_seconds, 0);
  EXPECT_TRUE(s.console.input.empty());
  EXPECT_NE(s.console.output.find("\n  msg\n\n  \n  \n  please type  <return>  to STOP Qubrex \n"),
            std::string::npos);
}

// No one can press <return> on a console that is a pipe: a batch job must not hang on it.
TEST(Errorw, InteractiveRunWithoutATerminalNeitherWaitsNorPauses) {
  Session s;
  open_reports(s);
  s.console.input = {"left for someone else"};
  EXPECT_THROW(shell::errorw(0, "msg", "", ""), shell::RunEnd);
  EXPECT_EQ(s.console.input.size(), 1u);
  EXPECT_EQ(s.console.slept_seconds, 0);
  EXPECT_EQ(s.console.output.find("please type"), std::string::npos);
}

TEST(Errorw, BlankTextsLeaveEmptyLinesAndCodeZeroHasNoCodeField) {
  Session s;
  open_reports(s);
  run_mode::state.inpexist = 1;
  // Leading blanks belong to the message and trailing ones are dropped. With code zero the console
  // prefix is two blanks instead of one, so two plus two gives the four before "lead kept".
  EXPECT_THROW(shell::errorw(0, "  lead kept   ", "     ", ""), shell::RunEnd);
  EXPECT_EQ(s.console.output, " \n ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n    lead kept\n\n  \n  \n");
  // The four empty lines are a separator, the two blank texts and a second separator.
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"), "  lead kept\n\n\n\n\n ERROR : STOPPING QUBREX \n");
  EXPECT_EQ(s.console.slept_seconds, 10);
  EXPECT_FALSE(filemodule::state.check.is_open());
}

// Asterisks would hide the very value that is wrong.
TEST(Errorw, CodeTooWideForItsFieldIsWrittenInFull) {
  Session s;
  open_reports(s);
  run_mode::state.inpexist = 1;
  // The value takes ten characters, more than the field of seven, and the blank before it must
  // still part it from the text.
  EXPECT_THROW(shell::errorw(-123456789, "x", "", ""), shell::RunEnd);
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"), "x -123456789\n\n\n\n\n ERROR : STOPPING QUBREX \n");
  EXPECT_NE(s.console.output.find(" x -123456789\n"), std::string::npos);
}

TEST(Errorw, BeforeTheReportsExistOnlyTheConsoleGetsTheBlock) {
  Session s;
  run_mode::state.inpexist = 1;
  EXPECT_THROW(shell::errorw(3, "early", "", ""), shell::RunEnd);
  EXPECT_NE(s.console.output.find(" early       3\n"), std::string::npos);
}

TEST(Erralloc, WritesConsoleAndReportAndWaitsOnlyForAPersonAtATerminal) {
  Session s;
  open_reports(s);
  run_mode::state.inpexist = 1;
  s.console.input = {"", "left over"};
  try {
    shell::erralloc("  MASKSELE  ", " select ");
    FAIL() << "erralloc returned";
  } catch (const shell::RunEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  // The trailing blanks of both names are dropped, or there would be a gap before "variable".
  const std::string block =
      "\n### ERROR DETECTED: QUBREX PROGRAM RUN ABORTED ###\n\n    ERROR ALLOCATION MEMORY \n\n"
      "  MASKSELE variable in select\n";
  EXPECT_EQ(s.console.output, block);
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.out"), block);
  // Nothing is written to the check file, yet the unwinding closes it.
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"), "");
  EXPECT_FALSE(filemodule::state.check.is_open());
  EXPECT_EQ(s.console.input.size(), 2u);  // commands-file mode: no one to press <return>
  EXPECT_EQ(s.console.slept_seconds, 0);

  // A second session returns to interactive mode, since inpexist is not set for it; with a
  // terminal, exactly one line is consumed.
  Session t;
  open_reports(t);
  t.console.terminal = true;
  t.console.input = {"", "left over"};
  EXPECT_THROW(shell::erralloc("KAPREAD", "readpar"), shell::RunEnd);
  EXPECT_EQ(t.console.input.size(), 1u);  // the interactive user's return key
}

// The block reaches the console and the check file too, so that a run it ends says why where its
// user looks.
TEST(Errorw2, WritesTheBlockToTheGivenStreamTheConsoleAndTheCheckFile) {
  Session s;
  open_reports(s);
  run_mode::state.inpexist = 1;
  s.console.input = {""};
  try {
    shell::errorw2(7, "bad record   ", "line 3", "  ", filemodule::Stream::report);
    FAIL() << "errorw2 returned";
  } catch (const shell::RunEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  EXPECT_EQ(s.console.output,
            " \n ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n bad record       7\n\n  line 3\n  \n");
  EXPECT_EQ(s.console.input.size(), 1u);  // commands-file mode: nothing waits for the console
  EXPECT_FALSE(filemodule::state.report.is_open());
  EXPECT_FALSE(filemodule::state.check.is_open());
  // Unlike errorw, both files get the same text, banner included, and the last line says STOP.
  const std::string block =
      " ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\nbad record       7\n\nline 3\n\n\n ERROR : STOP "
      "QUBREX \n";
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.out"), block);
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"), block);
}

TEST(WarnQubx, NonZeroCodeAndTextsOnEveryStreamThenGoesOn) {
  Session s;
  open_reports(s);
  shell::warn_qubx(5, "first ", "second  ", " third");
  EXPECT_TRUE(filemodule::state.report.is_open());
  // The report is still open at this point, so the text can be read only because the warning has
  // already been flushed.
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.out"), " \n ### WARNING ###\nfirst       5\nsecond\n third\n");
  // The check file gets just the first text, once beside the banner and once with the code; the
  // other two texts are left out.
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"), " ### WARNING ### first\nfirst       5\n");
  EXPECT_EQ(s.console.output, " \n ### WARNING ###\n first       5\n  second\n   third\n");
}

TEST(WarnQubx, WritesBlocksAndReturns) {
  Session s;
  open_reports(s);
  shell::warn_qubx(0, "careful  ", "", "");
  // A warning leaves the streams open for the rest of the run, so the test closes them itself
  // before it reads.
  filemodule::state.report.close();
  filemodule::state.check.close();
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.out"), " \n ### WARNING ###\ncareful\n\n\n");
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"), " ### WARNING ### careful\ncareful\n");
}

}  // namespace
