// Splitting separated texts into lists and joining list items into fixed-length texts.
#include "lib/split_join.hpp"

#include <gtest/gtest.h>

#include "lib/text_routines.hpp"

namespace {

namespace dll = double_linked_list;

// Reads the list through its 1-based accessors, so that a whole list can be compared in one check;
// an empty list never enters the loop and gives an empty vector.
std::vector<int> ints_of(const dll::list_int& list) {
  std::vector<int> values;
  for (int i = 1; i <= dll::list_len_int(list); ++i) values.push_back(dll::show_element_int(list, i));
  return values;
}

// The rows fix how separators count. A run of them in front of an item is skipped, so "1,,2,"
// gives two items, yet a second separator at the end adds one empty item. Only the first character
// of the separator string cuts: with ";," the comma stays inside "y,z". Blanks at the end of the
// text are dropped, but those around inner items are kept.
TEST(Split, CutsAtTheFirstSeparatorCharacter) {
  struct Case {
    const char* separator;
    std::string text;
    std::vector<std::string> items;
  };
  for (const Case& c : std::vector<Case>{
           {",", "1,,2,", {"1", "2"}},
           {",", "1,,2,,", {"1", "2", ""}},
           {",", ",,a,b", {"a", "b"}},
           {" ", "  a   b c    ", {"a", "b", "c"}},
           {";,", "x;y,z", {"x", "y,z"}},
           {",", "single", {"single"}},
           {",", "          ", {}},
           {",", "", {}},
           {",", " a , b ", {" a ", " b"}},
       }) {
    EXPECT_EQ(split_join::split_items(c.separator, c.text), c.items) << "'" << c.text << "'";
  }
  // An item keeps at most 200 characters.
  const auto long_items = split_join::split_items(",", std::string(250, 'x') + ",y");
  // Two items, not three: the 50 characters beyond the limit are dropped rather than carried into
  // an item of their own. The assertion also ends the test before the index below could run past a
  // shorter vector.
  ASSERT_EQ(long_items.size(), 2u);
  EXPECT_EQ(long_items[0], std::string(200, 'x'));
}

TEST(Split, AppendsNumbersReadInFreeFormat) {
  dll::list_int ints;
  // A value already in the list shows that splitting appends and does not clear.
  dll::add_to_last_int(ints, 9);
  split_join::split_int(",", "1,,2,,", ints);
  split_join::split_int(",", "abc, 7 ,1.5", ints);
  // After the 9, the first text adds 1, 2 and a 0 for its empty last item. The second adds 0 for
  // "abc", 7 despite the blanks around it, and 0 for "1.5", which is not cut down to 1.
  EXPECT_EQ(ints_of(ints), (std::vector<int>{9, 1, 2, 0, 0, 7, 0}));

  dll::list_real reals;
  // Covers an exponent without a decimal point, a word that reads as zero and a D exponent.
  split_join::split_real(" ", " 1.5  -2e1 x 1.5D0", reals);
  ASSERT_EQ(dll::list_len_real(reals), 4);
  EXPECT_EQ(dll::show_element_real(reals, 1), 1.5f);
  EXPECT_EQ(dll::show_element_real(reals, 2), -20.0f);
  EXPECT_EQ(dll::show_element_real(reals, 3), 0.0f);
  EXPECT_EQ(dll::show_element_real(reals, 4), 1.5f);

  dll::list_char texts;
  // Neither the leading slash nor the doubled one produces an item, which leaves "usr", "local"
  // and "bin".
  split_join::split_char("/", "/usr/local//bin", texts);
  ASSERT_EQ(dll::list_len_char(texts), 3);
  EXPECT_EQ(lib::trim_right(dll::show_element_char(texts, 2)), "local");
}

TEST(Join, JoinsItemsWithTheWholeSeparator) {
  dll::list_char texts;
  dll::add_to_last_char(texts, "A");
  dll::add_to_last_char(texts, "B   ");
  // The filler shows that a join overwrites the text to its full length, padding with blanks after
  // the last item.
  std::string text(10, '#');
  split_join::join_char(", ", texts, text);
  EXPECT_EQ(text, "A, B      ");

  dll::list_int ints;
  for (int v : {1, -20, 300}) dll::add_to_last_int(ints, v);
  std::string line(20, ' ');
  split_join::join_int(",", ints, line);
  // Each number brings its own leading blank, so the separator "," still reads as ", " in the
  // line.
  EXPECT_EQ(line, " 1, -20, 300        ");
  std::string short_line(6, ' ');
  split_join::join_int(",", ints, short_line);
  // The cut can fall inside a number: -20 ends up as "-2", which would split back as a different
  // value.
  EXPECT_EQ(short_line, " 1, -2");

  dll::list_real reals;
  for (float v : {0.1f, 2.0f, -1.5e-7f}) dll::add_to_last_real(reals, v);
  std::string real_line(30, ' ');
  split_join::join_real(";", reals, real_line);
  EXPECT_EQ(real_line, " 0.1; 2.0; -1.5e-07           ");

  // What a join writes splits back into the same values.
  dll::list_real back;
  split_join::split_real(";", real_line, back);
  ASSERT_EQ(dll::list_len_real(back), 3);
  EXPECT_EQ(dll::show_element_real(back, 3), -1.5e-7f);

  dll::list_int empty;
  // Joining an empty list must still blank the text, not leave the old characters.
  std::string blank(5, '#');
  split_join::join_int(",", empty, blank);
  EXPECT_EQ(blank, "     ");
}

TEST(Join, EveryStepIsCutToTheTextLength) {
  // "ab, c" is cut to "ab, "; the next step trims that to "ab," before adding ", d".
  dll::list_char texts;
  for (const char* t : {"ab", "c", "d"}) dll::add_to_last_char(texts, t);
  std::string text(4, ' ');
  split_join::join_char(", ", texts, text);
  // The last step builds "ab,, d" from "ab," and ", d", and the cut to four characters leaves
  // "ab,,", so "c" and "d" are both lost.
  EXPECT_EQ(text, "ab,,");
  std::string wide(12, ' ');
  split_join::join_char(" ", texts, wide);
  EXPECT_EQ(wide, "ab c d      ");
}

}  // namespace
