// Number-to-text conversions and number-text tidying, checked against hand-worked fields.
#include "lib/number_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills with blanks up to the length; a longer text would be cut to it.
std::string pad(std::string text, std::size_t length) {
  text.resize(length, ' ');
  return text;
}

TEST(NumberText, NamesAndIntegers) {
  // The trailing blanks of the name are dropped and one blank is put before the number.
  EXPECT_EQ(lib::charnum("DUM   ", 12), "DUM 12");
  std::string result(10, '#');
  lib::charnum(result, "DUM  ", 12);
  // The form with a result argument keeps the length of that string: 10 characters are filled up
  // with blanks, while in 4 characters "DUM 12" loses its number. The # signs would show any
  // position left unwritten.
  EXPECT_EQ(result, "DUM 12    ");
  std::string narrow(4, '#');
  lib::charnum(narrow, "DUM", 12);
  EXPECT_EQ(narrow, "DUM ");

  std::string text;
  // The text starts empty and comes back 15 characters long, left-aligned, so the caller need not
  // size it. The largest 32-bit integer still fits.
  lib::char_int(text, -7);
  EXPECT_EQ(text, pad("-7", 15));
  lib::char_int(text, 2147483647);
  EXPECT_EQ(text, pad("2147483647", 15));
}

TEST(NumberText, ChoosesTheLayoutByMagnitude) {
  struct Case {
    float value;
    const char* expected;
  };
  // The values sit on both sides of the limits: 99998 is still in fixed point and 99999 is not;
  // 0.001 is and 0.0009 is not. Zero takes the exponent form too. Either way the text is filled to
  // 15 characters.
  for (const Case& c : std::vector<Case>{{150.25f, "   150.25"},
                                         {-99998.0f, "-99998.00"},
                                         {99999.0f, "  0.999990E+05"},
                                         {0.5f, "  0.50000"},
                                         {-42.125f, "-42.12500"},
                                         {0.001f, "  0.00100"},
                                         {0.0009f, "  0.900000E-03"},
                                         {0.0f, "  0.000000E+00"},
                                         {1.0e-7f, "  0.100000E-06"}}) {
    std::string text;
    lib::chareal(text, c.value);
    EXPECT_EQ(text, pad(c.expected, 15)) << c.value;
  }
}

TEST(NumberText, CharealnKeepsAsManyDecimalsAsFit) {
  struct Case {
    int n;
    double value;
    const char* expected;
  };
  // The number of decimals shrinks as the whole part grows, to keep n characters. When no decimals
  // fit, the fraction is cut and not rounded: 567.8 in 4 gives 567 and -1234.9 in 5 gives -1234.
  // Asterisks appear when even the whole part is too long.
  for (const Case& c : std::vector<Case>{{6, 0.5, "0.5000"},
                                         {6, 5.0, " 5.000"},
                                         {6, 100.0, "100.00"},
                                         {6, -0.5, "-0.500"},
                                         {4, 567.8, " 567"},
                                         {6, 1.0, "1.0000"},
                                         {6, -5.0, " -5.00"},
                                         {6, -12.7, " -12.7"},
                                         {3, -567.8, "***"},
                                         {5, -1234.9, "-1234"},
                                         {6, 12345.6, " 12345"}}) {
    EXPECT_EQ(lib::charealn(c.n, c.value), c.expected) << c.n << " " << c.value;
  }
}

// For a listing: the text of charealn where it fits, the whole number after one blank where it
// would be asterisks.
TEST(NumberText, CharealnWholeNeverWritesAsterisks) {
  struct Case {
    int n;
    double value;
    const char* expected;
  };
  // The result may be longer than n: -800000 needs seven characters, so in a field of 6 it becomes
  // eight with its blank. Code that lines up columns cannot rely on the width. A value that
  // exactly fills the field, such as 800000, gets no blank.
  for (const Case& c : std::vector<Case>{{6, 0.5, "0.5000"},
                                         {6, -0.05, "-.0500"},
                                         {6, 800000.0, "800000"},
                                         {6, -20000.0, "-20000"},
                                         {6, -800000.0, " -800000"},
                                         {3, -567.8, " -567"},
                                         {6, 2.5e10, " 25000000000.0000"}}) {
    EXPECT_EQ(lib::charealn_whole(c.n, c.value), c.expected) << c.n << " " << c.value;
  }
}

TEST(NumberText, ShortrealFourCharacterViews) {
  struct Case {
    double value;
    const char* expected;
  };
  // Too many digits are cut off, not rounded, so 1234.7 gives 1234. Values beyond the field stop
  // at 9999 or -999. A whole number such as 7 has no point, while 2.001 keeps one to show that a
  // fraction was lost.
  for (const Case& c : std::vector<Case>{{0.0004, " 0  "},
                                         {7.0, "  7 "},
                                         {-42.0, "-42 "},
                                         {0.5, ".500"},
                                         {10.04, "10. "},
                                         {-0.25, "-.25"},
                                         {25000.0, "9999"},
                                         {1234.7, "1234"},
                                         {123.4, "123."},
                                         {2.5, "2.50"},
                                         {2.001, "2.  "},
                                         {-5000.0, "-999"},
                                         {-123.7, "-123"},
                                         {-12.3, "-12."},
                                         {-2.5, "-2.5"},
                                         {-2.04, "-2. "}}) {
    // Starts with four # signs so that a position the routine fails to write would show in the
    // comparison.
    std::string text = "####";
    lib::shortreal(text, c.value);
    EXPECT_EQ(text, c.expected) << c.value;
  }
}

TEST(NumberText, PrtNumFieldsByMagnitude) {
  struct Case {
    void (*fn)(std::string&, float);
    float value;
    const char* expected;
  };
  // A float near 123456789 can only hold multiples of 8, so the text shows 123456792. For large
  // values the three routines differ: prt_num10 changes to an exponent, while prt_num7 and
  // prt_num6 write a blank and asterisks. In prt_num6, 12345.6 is cut to 12345 and not rounded.
  for (const Case& c : std::vector<Case>{{lib::prt_num10, 0.5f, " 0.5000000"},
                                         {lib::prt_num10, -0.5f, "-0.5000000"},
                                         {lib::prt_num10, 12.5f, " 12.500000"},
                                         {lib::prt_num10, 12345678.0f, " 12345678."},
                                         {lib::prt_num10, 123456789.0f, " 123456792"},
                                         {lib::prt_num10, 2.5e10f, " 2.50E+10 "},
                                         {lib::prt_num7, 0.25f, "0.25000"},
                                         {lib::prt_num7, 123456.0f, " 123456"},
                                         {lib::prt_num7, 2.0e6f, " ******"},
                                         {lib::prt_num6, 12345.6f, " 12345"},
                                         {lib::prt_num6, 99999.0f, " 99999"},
                                         {lib::prt_num6, 200000.0f, " *****"},
                                         {lib::prt_num6, -1.5f, " -1.50"},
                                         {lib::prt_num6, 1234.4f, " 1234."}}) {
    std::string text;
    c.fn(text, c.value);
    EXPECT_EQ(text, c.expected) << c.value;
  }
}

TEST(NumberText, ClearzeroShortensZeroFields) {
  // Fields of 10 characters with 6 decimals, as in saved parameters files.
  const std::string line = std::string("  0.000000") + " -0.250000" + "  0.000 " + "1.000000" + " -0.000000";
  const std::string out = lib::clearzero(line, 1);
  // The result is 72 characters long whatever the input length, so the expected texts are padded
  // to that.
  ASSERT_EQ(out.size(), 72u);
  // Zeros after the point become blanks without moving the next field, and 1.000000 is left alone.
  // With 1 as the second argument, -0.25 also loses its leading zero and the sign moves one place
  // right; with 0 it stays as it was.
  EXPECT_EQ(out, pad(std::string("  0.      ") + "  -.250000" + "  0.    " + "1.000000" + "  -.000000", 72));
  EXPECT_EQ(lib::clearzero(line, 0),
            pad(std::string("  0.      ") + " -0.250000" + "  0.    " + "1.000000" + " -0.000000", 72));
  // A zero field right at the end of the 72 characters.
  const std::string at_end = std::string(63, ' ') + " 0.000000";
  // The 63 blanks and the 9 characters of the field end exactly at column 72, so the search for
  // the end of a field must not depend on a character after it.
  EXPECT_EQ(lib::clearzero(at_end, 1), std::string(63, ' ') + " 0.      ");
  // A longer number that starts like a zero field keeps its digits, and so does the field after it.
  EXPECT_EQ(lib::clearzero(" 0.0000005", 0), pad(" 0.0000005", 72));
  EXPECT_EQ(lib::clearzero(" 0.000000-12.345678", 1), pad(" 0.000000-12.345678", 72));
}

TEST(NumberText, TrailingZerosAreBlanked) {
  std::string hundred = pad("100", 8);
  // This routine strips zeros from a number without a decimal point as well, so 100 becomes 10,
  // whereas remove_zero_right leaves 100 whole. The two can be exchanged only for texts that
  // contain a point.
  lib::remove_right_zero(hundred);
  EXPECT_EQ(hundred, pad("10", 8));
  hundred = pad("100", 8);
  lib::remove_zero_right(hundred);
  EXPECT_EQ(hundred, pad("100", 8));
  for (auto fn : {lib::remove_right_zero, lib::remove_zero_right}) {
    std::string text = pad("2.500000", 12);
    fn(text);
    EXPECT_EQ(text, pad("2.5", 12));
    // The point itself stays when all decimals are zeros, and the length of the text does not
    // change.
    text = "0.0";
    fn(text);
    EXPECT_EQ(text, "0. ");
  }
  std::string zeros = "0000";
  // Here too the stripping stops with two characters left.
  lib::remove_right_zero(zeros);
  EXPECT_EQ(zeros, "00  ");
}

TEST(NumberText, ResidueWidthsAndPacking) {
  // The width is the number of digits of the largest value plus one: 15 gives 3, 999 gives 4 and
  // 1000 gives 5. It is 0 when there are no values or when they are all the same, as with a single
  // one.
  EXPECT_EQ(lib::number_digits_nres(std::vector<int>{1, 1, 1}), 0);
  EXPECT_EQ(lib::number_digits_nres(std::vector<int>{1, 15}), 3);
  EXPECT_EQ(lib::number_digits_nres(std::vector<int>{7}), 0);
  EXPECT_EQ(lib::number_digits_nres(std::vector<int>{}), 0);
  EXPECT_EQ(lib::number_digits_nres(std::vector<int>{-5, -3}), 2);
  EXPECT_EQ(lib::number_digits_nres(std::vector<int>{1, 1000}), 5);
  EXPECT_EQ(lib::number_digits_nres(std::vector<int>{999, 1}), 4);

  std::vector<int> values = {0, 5, 0, 3};
  // The non-zero values move to the front in their old order and the zeros fill the end.
  lib::packint(values);
  EXPECT_EQ(values, (std::vector<int>{5, 3, 0, 0}));
}

}  // namespace
