// The in-memory reading of the rest of a grid file: words and lines as a line-by-line reader finds
// them, and the file left just after the last line taken, where such a reader would have left it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "grids/grid_file_io.hpp"
#include "grids/grid_files_fixture.hpp"

namespace {

using grid_files_testing::FilesSession;
namespace io = grids::fileio;

void write(const FilesSession& s, const std::string& name, const std::string& text) {
  std::ofstream(s.path(name), std::ios::binary) << text;
}

TEST(TextBlock, WordsStopWhereTheReaderStopsAndLeaveTheFileAfterTheirLine) {
  FilesSession s;
  // Separators of every kind, empty lines, carriage returns, a slash inside a word; each case says
  // how many words are taken, what they are and the line a line-by-line read finds next.
  struct Case {
    std::string text;
    bool slash;
    int take;
    std::vector<std::string> words;
    std::string next_line;  // "" with nothing left
  };
  const Case cases[] = {
      {"head\n1.0 2.0,3.0\n\n\t4.0\r\n5.0 6.0\nafter\n", false, 4, {"1.0", "2.0", "3.0", "4.0"}, "5.0 6.0"},
      {"head\n1.0 2.0\n3.0\nafter\n", false, 1, {"1.0"}, "3.0"},
      {"head\n1.0 2.0/ 9.0\nafter\n", true, 9, {"1.0", "2.0"}, "after"},
      {"head\n1.0 a/b\n", false, 9, {"1.0", "a/b"}, ""},
      {"head\n  \n\n", false, 9, {}, ""},
      {"head\n7.5", false, 9, {"7.5"}, ""},
  };
  for (const Case& c : cases) {
    write(s, "words.txt", c.text);
    const filemodule::Stream unit = s.open_in(40, "words.txt");
    std::string line;
    ASSERT_TRUE(filemodule::read_line(unit, line));
    std::vector<std::string> got;
    {
      io::WordSource words(unit, c.slash);
      std::string word;
      while (static_cast<int>(got.size()) < c.take && words.next(word)) got.push_back(word);
    }
    EXPECT_EQ(got, c.words) << c.text;
    const bool more = filemodule::read_line(unit, line);
    EXPECT_EQ(more ? line : "", c.next_line) << c.text;
    filemodule::close_unit(unit);
  }
}

TEST(TextBlock, LinesLoseTheirEndsAndALastLineWithoutOneIsRead) {
  FilesSession s;
  write(s, "lines.txt", "first\r\n\nthird\nlast");
  const filemodule::Stream unit = s.open_in(41, "lines.txt");
  std::vector<std::string> got;
  {
    io::TextBlock text(unit);
    std::string_view line;
    while (text.next_line(line)) got.emplace_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"first", "", "third", "last"}));
  std::string line;
  EXPECT_FALSE(filemodule::read_line(unit, line));
  filemodule::close_unit(unit);
}

}  // namespace
