// Reading a line within a bound: lines as getline gives them, and a line past the bound stopped
// after bound + 1 characters, however long the input goes on.
#include "platform/line_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using platform::LineRead;

// The lines read from `text` with the given bound, each with what the read told.
std::vector<std::pair<LineRead, std::string>> lines_of(const std::string& text, std::size_t bound) {
  std::istringstream in(text);
  std::vector<std::pair<LineRead, std::string>> lines;
  std::string line;
  for (LineRead r; (r = platform::read_line_within(in, line, bound)) != LineRead::end;) {
    lines.emplace_back(r, line);
    if (r == LineRead::too_long) break;
  }
  return lines;
}

TEST(LineReader, GivesTheLinesGetlineGivesUpToTheBound) {
  const std::vector<std::string> texts = {
      "", "\n", "a\nbc\n", "a\nbc", "\n\nx\n\n", "tab\there\r\n", "12345\n123456\n", "1234\n"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::istringstream expected_in(text);
    std::vector<std::pair<LineRead, std::string>> expected;
    for (std::string line; std::getline(expected_in, line);) expected.emplace_back(LineRead::line, line);
    if (text != "12345\n123456\n") {
      EXPECT_EQ(lines_of(text, 10), expected);
    } else {
      // The second line is one character past the bound: its first five characters, and no more.
      EXPECT_EQ(lines_of(text, 5), (std::vector<std::pair<LineRead, std::string>>{
                                       {LineRead::line, "12345"}, {LineRead::too_long, "12345"}}));
    }
  }
  // After the last line the stream is at its end, as after getline.
  std::istringstream in("a\nb");
  std::string line;
  while (platform::read_line_within(in, line, 10) == LineRead::line) {
  }
  EXPECT_TRUE(in.eof());
  EXPECT_TRUE(in.fail());
}

// An input without end and without a line end (a device of zeros) is read only past the bound.
class Endless : public std::streambuf {
 public:
  std::size_t given = 0;

 protected:
  int_type underflow() override {
    given += sizeof block_;
    setg(block_, block_, block_ + sizeof block_);
    return traits_type::to_int_type(block_[0]);
  }

 private:
  char block_[512] = {};
};

TEST(LineReader, StopsAnEndlessLineJustPastTheBound) {
  for (const std::size_t bound : {std::size_t{1}, std::size_t{1000}, platform::kRecordLineBound}) {
    Endless source;
    std::istream in(&source);
    std::string line;
    EXPECT_EQ(platform::read_line_within(in, line, bound), LineRead::too_long);
    EXPECT_EQ(line.size(), bound);
    EXPECT_LE(source.given, bound + 1 + 512);  // what was taken from the input
    EXPECT_LE(line.capacity(), 2 * bound + 4096);
    // Its store is no larger than the bound allows (a short string's own store aside).
    EXPECT_LE(line.capacity(), std::max<std::size_t>(bound + 1, std::string().capacity()));
  }
}

}  // namespace
