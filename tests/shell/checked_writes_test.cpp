// Writes and closes of the output streams on a full disk: the run ends naming the file, with a
// failure status, instead of going on as if the text had been kept.
#include <gtest/gtest.h>

#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/run_mode.hpp"       // for the run mode
#include "shell/stream_lines.hpp"   // for read_line
#include "shell/writers.hpp"        // for write_line, flush
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using filemodule::Stream;
using testing_support::Session;

// Enough text to overflow any stream buffer.
const std::string kLong(70000, 'x');

TEST(CheckedWrites, EveryReportStreamOnAFullDiskEndsTheRun) {
  for (Stream s : {Stream::report, Stream::check, Stream::journal}) {
    Session session;
    auto& st = filemodule::state;
    run_mode::state.inpexist = 1;
    st.outfile_name = (session.dir / "qubrex.out").string();
    st.checkfile_name = (session.dir / "qubrex.check").string();
    st.journal_name = (session.dir / "qubrex.inp").string();
    testing_support::open_stream(st.report, st.outfile_name, std::ios::out);
    testing_support::open_stream(st.check, st.checkfile_name, std::ios::out);
    testing_support::open_stream(st.journal, st.journal_name, std::ios::out);
    filemodule::FileStream& full = s == Stream::report  ? st.report
                                   : s == Stream::check ? st.check
                                                        : st.journal;
    full.close();
    testing_support::open_stream(full, "/dev/full", std::ios::out);
    (s == Stream::report  ? st.outfile_name
     : s == Stream::check ? st.checkfile_name
                          : st.journal_name) = "/dev/full";
    try {
      filemodule::write_line(s, "a short line");  // kept in the buffer: no failure yet
      filemodule::flush(s);
      FAIL() << "a flush to /dev/full went through, stream " << static_cast<int>(s);
    } catch (const shell::RunEnd& end) {
      EXPECT_NE(end.status, 0);
    }
    EXPECT_NE(session.console.output.find("qubrex program cannot write the file:\n\n  /dev/full"),
              std::string::npos)
        << session.console.output;
    // The error block itself went to the streams that still work.
    if (s != Stream::report) {
      EXPECT_NE(Session::read_file(session.dir / "qubrex.out").find("cannot write the file"),
                std::string::npos);
    }
  }
}

TEST(CheckedWrites, ALongWriteFailsAtOnceAndAWrittenUnitFailsWhenClosed) {
  {
    Session session;
    filemodule::state.outfile_name = "/dev/full";
    testing_support::open_stream(filemodule::state.report, "/dev/full", std::ios::out);
    EXPECT_THROW(filemodule::write_line(Stream::report, kLong), shell::RunEnd);
  }
  {
    Session session;
    const Stream unit{45};
    ASSERT_TRUE(filemodule::open_unit(unit, "/dev/full", filemodule::OpenMode::old));
    filemodule::write_line(unit, "C      1.00000   2.00000   3.00000");
    EXPECT_THROW(filemodule::close_unit(unit), shell::RunEnd);
    EXPECT_NE(session.console.output.find("/dev/full"), std::string::npos);
  }
  {
    // A file only read is closed without a word, whatever the state its end left.
    Session session;
    const Stream unit{46};
    session.write_file("in.txt", "one line\n");
    ASSERT_TRUE(filemodule::open_unit(unit, (session.dir / "in.txt").string(), filemodule::OpenMode::old));
    std::string line;
    while (shell::read_line(unit, line)) {
    }
    EXPECT_NO_THROW(filemodule::close_unit(unit));
  }
}

TEST(CheckedWrites, CloseCheckedOnAFullDiskEndsTheRun) {
  Session session;
  filemodule::state.checkfile_name = "/dev/full";
  testing_support::open_stream(filemodule::state.check, "/dev/full", std::ios::out);
  filemodule::write_line(Stream::check, "kept in the buffer");
  EXPECT_THROW(filemodule::close_checked(Stream::check), shell::RunEnd);
  EXPECT_FALSE(filemodule::state.check.is_open());
}

}  // namespace
