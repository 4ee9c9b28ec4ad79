// The report of GRID in a commands-file run records every file of the command: each file question
// (an empty line, the question, then the question again as the prompt of its answer) ends with the
// name given, and the next command starts a line of its own. Commands written from the GRID
// dialogue: format, operation, grid #1, grid #2 (empty: grid #1 again), the output.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gridtools/gridtools_fixture.hpp"
#include "support/session.hpp"

namespace {

using gridtools_test::cube_text;
using testing_support::Session;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The report lines of the GRID command that starts at the n-th " GRID HANDLING" (from 0), up to the
// echo of the next command (the line that begins with its keyword), that line included.
std::vector<std::string> grid_section(const std::vector<std::string>& report, int n) {
  std::vector<std::string> section;
  int seen = -1;
  for (const std::string& line : report) {
    if (line == " GRID HANDLING") ++seen;
    if (seen < n) continue;
    if (seen > n) break;
    section.push_back(line);
    if (line.rfind("GRID ", 0) == 0 || line.rfind("STOP ", 0) == 0) break;
  }
  return section;
}

TEST(GridReportEcho, EveryFileQuestionEndsWithTheNameGiven) {
  Session s;
  const auto one = [](int, int, int) { return 1.0; };
  const auto half = [](int, int, int) { return 0.5; };
  s.write_file("a.cube", cube_text(2, 2, 2, 0.5, {0, 0, 0}, one));
  s.write_file("b.cube", cube_text(2, 2, 2, 0.5, {0, 0, 0}, half));
  s.write_file("job.inp",
               "\nGRID\nPS\nDIFF\na.cube\nb.cube\nd.ps\n"
               "GRID\nCU\nDIFF\na.cube\nb.cube\nd.cube\n"
               "GRID\nCU\nDIFF\na.cube\n\nzero.cube\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::vector<std::string> report = lines_of(Session::read_file(s.dir / "job.out"));

  // PS reads and writes no grid: its whole section, line by line.
  const std::vector<std::string> ps = grid_section(report, 0);
  const std::vector<std::string> expected = {
      " GRID HANDLING",
      "",
      "   Your choice [CU] :",
      "PS",
      "",
      "   Your choice [DIFF] ?",
      "DIFF",
      "",
      "--> Grid file name#1 ?",
      " --> Grid file name#1 ? a.cube",
      "",
      " --> Grid file name#2 ? [a.cube]  : ",
      " --> Grid file name#2 ? [a.cube] : b.cube",
      "",
      "-->Output Grid file name ?",
      " -->Output Grid file name ? d.ps",
      " GRID: the format PS has no grid file reader or writer: no grid is read or written",
  };
  ASSERT_EQ(ps.size(), expected.size() + 1);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ps[i], expected[i]) << "line " << i;
  EXPECT_EQ(ps.back().substr(0, 5), "GRID ");  // the next command on a line of its own

  // DIFF records its two grids and its output, each question's line ended by its answer; an empty
  // answer to the second grid names the file it took.
  const struct {
    int section;
    const char* second;
    const char* output;
  } diffs[] = {{1, " --> Grid file name#2 ? [a.cube] : b.cube", " -->Output Grid file name ? d.cube"},
               {2, " --> Grid file name#2 ? [a.cube] : a.cube", " -->Output Grid file name ? zero.cube"}};
  for (const auto& d : diffs) {
    SCOPED_TRACE(d.section);
    const std::vector<std::string> diff = grid_section(report, d.section);
    const auto at = [&](const std::string& line) {
      for (std::size_t i = 0; i < diff.size(); ++i)
        if (diff[i] == line) return static_cast<int>(i);
      return -1;
    };
    const int first = at(" --> Grid file name#1 ? a.cube");
    const int second = at(d.second);
    const int output = at(d.output);
    ASSERT_GE(first, 0);
    EXPECT_EQ(second, first + 3);
    EXPECT_EQ(output, second + 3);
    EXPECT_EQ(diff[static_cast<std::size_t>(output) - 1], "-->Output Grid file name ?");
    // The reading of grid #1 starts on a line of its own.
    EXPECT_EQ(diff[static_cast<std::size_t>(output) + 1].rfind(" Crystal cell ", 0), 0u);
  }
  EXPECT_TRUE(std::filesystem::exists(s.dir / "d.cube"));
  EXPECT_TRUE(std::filesystem::exists(s.dir / "zero.cube"));
}

}  // namespace
