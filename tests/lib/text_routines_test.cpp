// Text routines on fixed-width, blank-padded buffers: cleaning, word counts, quotes, edits, date stamp.
#include "lib/text_routines.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/scripted_platform.hpp"

namespace {

// A buffer of the given declared length holding text, blank-padded.
std::string pad(std::string text, std::size_t length) {
  // Also cuts a text longer than the length, so a table row must declare at least as many
  // characters as its text has.
  text.resize(length, ' ');
  return text;
}

// One row of the edit table. The edit works in place on the string it is given; routines that need
// further arguments are wrapped in a lambda to fit the same signature.
struct EditCase {
  const char* name;
  std::function<void(std::string&)> edit;
  std::string input;
  std::string expected;  // padded to the input's length before comparing
};

TEST(TextRoutines, EditsKeepTheLengthAndFollowTheirRules) {
  using namespace lib;
  // Some rows pin down less obvious results. Case changes leave the neighbours of the letter
  // ranges alone, such as '`' and '{'. A '!' starts a comment even between quotes, so "'a!b'"
  // becomes "'a". Replacing "aa" by "ba" in "aaa" gives "baa", then finds "aa" again from the
  // second character and gives "bba". Removing "--" from "a--b---c" puts two blanks in place of
  // each pair and leaves the odd dash. Inputs holding a NUL are built with an explicit length or
  // by appending it, because a plain literal would end there.
  const std::vector<EditCase> cases = {
      {"lc2uc", lc2uc, "abz{`AZ 1 \xe9", "ABZ{`AZ 1 \xe9"},
      {"uc2lc", uc2lc, "ABZ@[az 1", "abz@[az 1"},
      {"charemoveleft line", charemoveleft, pad("\t  FILE\tvalue\r !note", 30), "FILE value"},
      {"charemoveleft comment only", charemoveleft, pad("   ! all comment", 20), ""},
      {"charemoveleft nbsp and nul", charemoveleft, pad(std::string("\xa0") + '\0' + "a b", 10), "a b"},
      {"charemoveleft blank", charemoveleft, pad("", 8), ""},
      {"charemoveleft comment inside quotes", charemoveleft, pad(" 'a!b' x", 10), "'a"},
      {"charemovenoleft keeps lead", charemovenoleft, pad("  a\tb ! c", 12), "  a b"},
      {"charemovenul", charemovenul, std::string("a\0b\xfe\xff ", 6), "a b"},
      {"blankremove keeps first", blankremove, pad(" a b c", 10), " abc"},
      {"blankremove short", blankremove, pad("a ", 5), "a"},
      {"blankremove inner", blankremove, pad("ab  c d", 9), "abcd"},
      {"multiblanks_remove", multiblanks_remove, pad("   a   b c  d", 16), " a b c d"},
      {"multiblanks_remove leading run", multiblanks_remove, pad("  a", 6), " a"},
      {"remove_dble_space", remove_dble_space, pad("a\t\tb  c !x", 12), "a b c"},
      {"last_word two words", last_word, pad("first  second", 15), "second"},
      {"last_word one word", last_word, pad("single", 8), "single"},
      {"last_word_remove one word", last_word_remove, pad("single", 8), "single"},
      {"last_word_remove two words", last_word_remove, pad("first second", 14), "first"},
      {"last_word_remove three words", last_word_remove, pad("a b  c", 8), "a b"},
      {"removequotes single", removequotes, pad(" 'my file.dat'", 20), "my file.dat"},
      {"removequotes double", removequotes, pad("\"my file.dat\"", 20), "my file.dat"},
      {"removequotes mixed", removequotes, pad("\"my file.dat'", 20), "my file.dat"},
      {"removequotes none", removequotes, pad("my file.dat", 20), "my file.dat"},
      {"removequotes inner quote", removequotes, pad("'it's'", 10), "it's"},
      {"removequotes only one per end", removequotes, pad("\"'x'\"", 10), "'x'"},
      {"removequotes comment", removequotes, pad("'name' ! note", 20), "name"},
      {"removequotes lone quote", removequotes, pad("'", 4), ""},
      {"removequotes_all", removequotes_all, pad(" 'a\"b' c", 12), "a b  c"},
      {"slash to backslash", [](std::string& t) { replace_1_char(t, '/', '\\'); }, pad("/a/b/", 8),
       "\\a\\b\\"},
      {"replacechar", [](std::string& t) { replacechar(t, "ab", "xy"); }, pad("abcab ab", 10), "xycxy xy"},
      {"replacechar rescans changed text", [](std::string& t) { replacechar(t, "aa", "ba"); }, pad("aaa", 4),
       "bba"},
      {"replacechar length mismatch", [](std::string& t) { replacechar(t, "a", "bc"); }, pad("aaa", 4),
       "aaa"},
      {"rmchar", [](std::string& t) { rmchar(t, "--"); }, pad("a--b---c", 10), "a  b  -c"},
  };
  for (const auto& c : cases) {
    // The edit changes its argument, so it gets a copy; the untouched input still supplies the
    // expected length.
    std::string text = c.input;
    c.edit(text);
    EXPECT_EQ(text.size(), c.input.size()) << c.name;
    // Padding the expected text checks the tail too: characters left behind by a shortening edit
    // would show up here.
    EXPECT_EQ(text, pad(c.expected, c.input.size())) << c.name;
  }
}

TEST(TextRoutines, CountsWordsSeparatedOnlyByBlanks) {
  EXPECT_EQ(lib::nbwords(pad(" word  word", 20)), 2);
  // A tab does not separate words, unlike in the cleaning routines above, which turn it into a
  // blank.
  EXPECT_EQ(lib::nbwords("a\tb"), 1);
  EXPECT_EQ(lib::nbwords(pad("", 10)), 0);
  EXPECT_EQ(lib::nbwords(""), 0);
  EXPECT_EQ(lib::nbwords("x y z"), 3);
  EXPECT_EQ(lib::nbm(pad("  a b", 9)), 2);
}

TEST(TextRoutines, TrimsBlanksOnlyAtTheEnds) {
  EXPECT_EQ(lib::trim("  ab  c   "), "ab  c");
  EXPECT_EQ(lib::trim("\tab "), "\tab");  // a tab is an ordinary character
  EXPECT_EQ(lib::trim("x"), "x");
  EXPECT_EQ(lib::trim("    "), "");
  EXPECT_EQ(lib::trim(""), "");
  // Leading blanks survive, since only the right end is trimmed.
  EXPECT_EQ(lib::trim_right("  ab  "), "  ab");
}

TEST(TextRoutines, FitCutsOrPadsToTheWidth) {
  EXPECT_EQ(lib::fit("C1", 5), "C1   ");
  EXPECT_EQ(lib::fit("C12ALA", 5), "C12AL");
  // A text that already has the exact width comes back unchanged, its leading blank included.
  EXPECT_EQ(lib::fit(" ab", 3), " ab");
  EXPECT_EQ(lib::fit("", 2), "  ");
  EXPECT_EQ(lib::fit("abc", 0), "");
}

TEST(TextRoutines, FindsTheRightmostSeparatorOfAPath) {
  // Positions count from 1, and 0 means that no separator was found. Both kinds of slash count:
  // here the last one is a backslash and in the next check a forward slash, each at position 12.
  EXPECT_EQ(lib::slash_present(pad("C:\\data/run\\file.dat", 30)), 12);
  EXPECT_EQ(lib::slash_present(pad("C:\\data\\run/file.dat", 30)), 12);
  EXPECT_EQ(lib::slash_present(pad("file.dat", 30)), 0);
  EXPECT_EQ(lib::slash_present(pad("", 5)), 0);
  // Starts at a value no search returns, so the check fails if the overload leaves its output
  // unset.
  int position = -1;
  lib::slash_present("/tmp/", position);
  EXPECT_EQ(position, 5);
}

TEST(TextRoutines, InsertsBlanksBeforeAtMostTwentyOccurrences) {
  std::string out;
  lib::insert_char("a,b,c", out, ",");
  // The output has 999 characters whatever the length of the input, so the checks below trim it or
  // look at a part of it.
  ASSERT_EQ(out.size(), 999u);
  EXPECT_EQ(lib::trim_right(out), "a ,b ,c");

  std::string many(30, ',');
  lib::insert_char(many, out, ",");
  // All 30 commas are kept, but only the first twenty get a blank in front, which makes 50
  // characters.
  EXPECT_EQ(lib::trim_right(out).size(), 30u + 20u);
  EXPECT_EQ(out.substr(0, 6), " , , ,");

  std::string too_long(980, 'x');
  // The comma in first place would move one to the right if a blank were inserted, so an unchanged
  // start proves that none was. With twenty blanks, 980 characters would need 1000 places, one
  // more than the output has.
  too_long[0] = ',';
  lib::insert_char(too_long, out, ",");
  EXPECT_EQ(out.substr(0, 980), too_long);
}

TEST(TextRoutines, PrintdatimWritesTheClockIn23Characters) {
  platform::ScriptedPlatform console;
  console.clock = {2019, 3, 5, 14, 7, 9, 0};
  // Must be in place before the first printdatim call, so that the time comes from the scripted
  // clock and the expected text can be fixed. Declared after the console, it is also destroyed
  // before it.
  platform::ScopedPlatform guard(console);
  // Day comes before month. Ten characters of date, three blanks, eight of time and two blanks
  // make up the 23.
  EXPECT_EQ(lib::printdatim(), "05/03/2019   14:07:09  ");
  std::string longer(30, '#');
  lib::printdatim(longer);
  // Only the first 23 characters are written; the rest of a longer text keeps its content, while a
  // shorter one receives just the start of the stamp.
  EXPECT_EQ(longer, "05/03/2019   14:07:09  #######");
  std::string shorter(5, '#');
  lib::printdatim(shorter);
  EXPECT_EQ(shorter, "05/03");
}

}  // namespace
