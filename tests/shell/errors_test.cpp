// Fatal errors and warnings: the blocks in each stream, and the unwinding with a non-zero status.
#include <gtest/gtest.h>

#include "shell/errors.hpp"
#include "support/session.hpp"

namespace {

using testing_support::Session;

void open_reports(Session& s) {
  filemodule::state.report.open(s.dir / "qubrex.out");
  filemodule::state.check.open(s.dir / "qubrex.check");
}

TEST(Errorw, WritesItsBlockEverywhereAndUnwindsWithFailure) {
  Session s;
  open_reports(s);
  filemodule::state.inpexist = 1;
  try {
    shell::errorw(12, "bad thing", "second", "third");
    FAIL() << "errorw returned";
  } catch (const shell::RunEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  EXPECT_EQ(s.console.output,
            " \n ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n bad thing      12\n\n  second\n  third\n");
  EXPECT_EQ(s.console.slept_seconds, 10);
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.out"),
            " \n ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\nbad thing      12\n\nsecond\nthird\n\n"
            " ERROR : STOPPING QUBREX \n");
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"),
            "bad thing      12\n\nsecond\nthird\n\n ERROR : STOPPING QUBREX \n");
  EXPECT_FALSE(filemodule::state.report.is_open());
}

TEST(Errorw, InteractiveWaitsForReturnInsteadOfPausing) {
  Session s;
  open_reports(s);
  s.console.input = {""};
  EXPECT_THROW(shell::errorw(0, "msg   ", "   ", ""), shell::RunEnd);
  EXPECT_EQ(s.console.slept_seconds, 0);
  EXPECT_TRUE(s.console.input.empty());
  EXPECT_NE(s.console.output.find("\n  msg\n\n  \n  \n  please type  <return>  to STOP Qubrex \n"),
            std::string::npos);
}

TEST(WarnQubx, WritesBlocksAndReturns) {
  Session s;
  open_reports(s);
  shell::warn_qubx(0, "careful  ", "", "");
  filemodule::state.report.close();
  filemodule::state.check.close();
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.out"), " \n ### WARNING ###\ncareful\n\n\n");
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.check"), " ### WARNING ### careful\ncareful\n");
}

}  // namespace
