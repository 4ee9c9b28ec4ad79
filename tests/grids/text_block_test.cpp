// The in-memory reading of the rest of a grid file: words and lines as a line-by-line reader finds
// them, and the file left just after the last line taken, where such a reader would have left it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "grids/grid_file_io.hpp"
#include "grids/grid_files_fixture.hpp"
#include "lib/fortran_format.hpp"  // for fmt_e, fmt_e3, parse_real: the words and their values
#include "shell/filemodule.hpp"    // for the file table
#include "shell/stream_lines.hpp"  // for read_line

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
    ASSERT_TRUE(shell::read_line(unit, line));
    std::vector<std::string> got;
    {
      io::WordSource words(unit, c.slash);
      std::string word;
      while (static_cast<int>(got.size()) < c.take && words.next(word)) got.push_back(word);
    }
    EXPECT_EQ(got, c.words) << c.text;
    const bool more = shell::read_line(unit, line);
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
  EXPECT_FALSE(shell::read_line(unit, line));
  filemodule::close_unit(unit);
}

// What a reader of n numbers found: the values (as bits), the word that was not a number, the
// file position of the failure message, the word after and the line a line-by-line read finds next.
struct Taken {
  std::vector<std::uint64_t> values;
  std::string bad;
  long long position = 0;
  std::string word_after;
  std::string next_line;
  bool operator==(const Taken&) const = default;
};

Taken take_numbers(const FilesSession& s, bool slash, std::size_t n, std::mt19937& rng, bool in_blocks) {
  const filemodule::Stream unit = s.open_in(42, "numbers.txt");
  std::string line;
  shell::read_line(unit, line);
  Taken t;
  {
    io::WordSource words(unit, slash);
    std::vector<double> out(n);
    std::size_t got = 0;
    if (in_blocks) {
      while (got < n) {
        const std::size_t want = std::min<std::size_t>(n - got, 1 + rng() % 40);
        std::string_view bad;
        const std::size_t block = words.next_reals(out.data() + got, want, bad);
        got += block;
        t.bad = bad;
        if (block < want) break;
      }
    } else {
      std::string_view word;
      while (got < n && words.next(word)) {
        const auto v = fortran::parse_real(word);
        if (!v || !std::isfinite(*v)) {  // a value no grid can hold stops the reading as a bad word
          t.bad = word;
          break;
        }
        out[got++] = *v;
      }
    }
    for (std::size_t i = 0; i < got; ++i) t.values.push_back(std::bit_cast<std::uint64_t>(out[i]));
    t.position = words.taken_position();
    std::string_view after;
    if (t.bad.empty() && words.next(after)) t.word_after = after;
  }
  if (shell::read_line(unit, line)) t.next_line = line;
  filemodule::close_unit(unit);
  return t;
}

TEST(TextBlock, NumbersReadInBlocksAsWordByWord) {
  // Random texts of writer fields, other number forms, words that are no numbers, slashes and every
  // separator: a block reading gives what a word-by-word reading with parse_real gives, up to the
  // place where the file is left.
  FilesSession s;
  std::mt19937 rng(1214);
  std::uniform_real_distribution<double> mantissa(-9.99, 9.99), decade(-30.0, 30.0);
  const auto number = [&] {
    const double v = mantissa(rng) * std::pow(10.0, decade(rng));
    switch (rng() % 6) {
      case 0:
        return fortran::fmt_e(v, 14, 6);
      case 1:
        return fortran::fmt_e3(v, 13, 4);
      case 2:
        return fortran::fmt_f(v, 40, 6);
      default:
        return fortran::fmt_e(v, 13, 5);
    }
  };
  const std::vector<std::string> odd = {"1.5D0",
                                        "-.5",
                                        "7",
                                        "1.0/",
                                        "/",
                                        "abc",
                                        "1.5x",
                                        "0.12345E+03/",
                                        "+5",
                                        "1e400",
                                        "-0.00000E+00",
                                        "0.1000+101",
                                        "00000000000000000000001.5"};
  const std::vector<std::string> separators = {" ", "  ", ",", "\t", "\n", "\r\n", " , ", "\n\n  "};
  for (int text_number = 0; text_number < 60; ++text_number) {
    std::string text = "head\n";
    const int words = 5 + static_cast<int>(rng() % 120);
    for (int w = 0; w < words; ++w) {
      text += rng() % 12 == 0 ? odd[rng() % odd.size()] : number();
      text += rng() % 3 == 0 ? separators[rng() % separators.size()] : std::string(rng() % 2 ? "\n" : "");
    }
    if (rng() % 2) text += "\nafter\n";
    write(s, "numbers.txt", text);
    for (bool slash : {false, true}) {
      const std::size_t n = rng() % static_cast<std::size_t>(words + 5);
      std::mt19937 unused(0);
      const Taken expected = take_numbers(s, slash, n, unused, false);
      const Taken got = take_numbers(s, slash, n, rng, true);
      EXPECT_EQ(got.values, expected.values) << text;
      EXPECT_EQ(got.bad, expected.bad) << text;
      EXPECT_EQ(got.position, expected.position) << text;
      EXPECT_EQ(got.word_after, expected.word_after) << text;
      EXPECT_EQ(got.next_line, expected.next_line) << text;
    }
  }
}

}  // namespace
