// Matrix listings on a stream of the run.
#include "shell/matrix_listing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using lib::Mat3;

// Runs write in a fresh session whose report stream goes to a file, and returns all the text of
// that file. A RunEnd thrown by write is swallowed, so lines written before the end can still be
// compared.
std::string report_after(const std::function<void()>& write) {
  testing_support::Session s;
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  run_mode::state.inpexist = 1;
  try {
    write();
  } catch (const shell::RunEnd&) {
  }
  // Closing pushes buffered lines out; read earlier, the file could come back short.
  filemodule::state.report.close();
  return testing_support::Session::read_file(s.dir / "qubrex.out");
}

const std::string dashes(44, '-');

TEST(WriteMat, OneLinePerColumnWithOptionalTitle) {
  const Mat3 m{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9.5}}};
  // Each printed line takes the same position from the three inner lists, so 1, 4, 7 come first.
  // Blanks around the descriptor are accepted, and the gap between values comes from the width 9
  // alone.
  EXPECT_EQ(report_after([&] { shell::write_mat_real8(filemodule::Stream::report, m, " F9.6 "); }),
            "\n" + dashes + "\n" + " 1.000000 4.000000 7.000000\n 2.000000 5.000000 8.000000\n" +
                " 3.000000 6.000000 9.500000\n" + dashes + "\n\n");
  // The title loses its trailing blanks and gets a second dashed line below it.
  EXPECT_EQ(report_after([&] { shell::write_mat_real8(filemodule::Stream::report, m, "F6.1", "orient  "); }),
            "\n" + dashes + "\n Matrix = orient\n" + dashes + "\n   1.0   4.0   7.0\n   2.0   5.0   8.0\n" +
                "   3.0   6.0   9.5\n" + dashes + "\n\n");
  // 2 rows x 3 columns: three lines of two values.
  const std::vector<int> ints{1, 2, 3, -4, 5, 60};
  // The flat vector holds row after row: 1 2 3, then -4 5 60, so column 0 prints as 1 and -4.
  EXPECT_EQ(report_after([&] { shell::write_mat_integer(filemodule::Stream::report, ints, 2, 3, "I4"); }),
            "\n" + dashes + "\n   1  -4\n   2   5\n   3  60\n" + dashes + "\n\n");
  const std::vector<float> reals{0.5f, -0.25f};
  EXPECT_EQ(report_after([&] { shell::write_mat_real(filemodule::Stream::report, reals, 1, 2, "E10.3"); }),
            "\n" + dashes + "\n 0.500E+00\n-0.250E+00\n" + dashes + "\n\n");
}

TEST(WriteMat, DescriptorThatDoesNotSuitEndsTheRun) {
  const Mat3 m{};
  const std::vector<int> ints{1};
  // The lambdas hold m and ints by reference, so both must outlive this table. The descriptors are
  // an unknown letter, an integer form for reals and a real form for integers.
  const std::pair<std::function<void()>, std::string> bad[] = {
      {[&] { shell::write_mat_real8(filemodule::Stream::report, m, "X9", "t"); }, "X9"},
      {[&] { shell::write_mat_real8(filemodule::Stream::report, m, "I5"); }, "I5"},
      {[&] { shell::write_mat_integer(filemodule::Stream::report, ints, 1, 1, "F9.2"); }, "F9.2"},
  };
  for (const auto& [write, descriptor] : bad) {
    const std::string report = report_after(write);
    EXPECT_EQ(report.find("\n" + dashes + "\n"), 0u);  // the lines before the values stay
    EXPECT_NE(report.find("Something wrong either with matrix or with format :\n\n" + descriptor + "\n"),
              std::string::npos)
        << report;
  }
}

}  // namespace
