// Fixed-width fields against strings written by gfortran, layouts, and list-directed reading.
#include "lib/fortran_format.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>

#include "lib/short_reals.hpp"

namespace {

// Checks fixed-width writing, layouts and list-directed reading against literal tables and against
// strtod. Tables of RealCase rows go through check, which takes the formatter as a function
// pointer, so one loop serves F, E, ES and their three-digit exponent forms. The reading tests
// close the circle: text written by these formatters and by snprintf goes to parse_real and
// scan_short_real, and the result is compared bit for bit with strtod_of_fortran. The tests share
// only constants and helpers without state, so they can run in any order.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// One row of a table: the expected text is the whole field, leading blanks included. Width 0 asks
// for the shortest field, and a field of asterisks stands for a value that does not fit.
struct RealCase {
  double value;
  int width;
  int decimals;
  const char* expected;  // as gfortran 12 writes it
};

// EXPECT_EQ rather than ASSERT_EQ lets the loop go on after a mismatch, so one run lists all the
// wrong rows. A new formatter needs the same (double, int, int) signature to be passed here.
void check(const char* kind, std::string (*fmt)(double, int, int), const std::vector<RealCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(fmt(c.value, c.width, c.decimals), c.expected)
        << kind << c.width << "." << c.decimals << " of " << c.value;
}

TEST(FortranFields, FixedPointMatchesGfortran) {
  // The width is judged after rounding. 99.995 with two decimals becomes 100.00, which needs six
  // columns and overflows a field of five, while 99.994 stays 99.99 and fits. A minus sign takes a
  // column even for a value that rounds to zero.
  check("F", fortran::fmt_f,
        {
            {0.5, 9, 5, "  0.50000"},
            {0.5, 4, 2, "0.50"},
            {0.5, 3, 2, ".50"},
            {0.5, 3, 0, " 0."},
            {0.4, 2, 0, "0."},
            {0.4, 1, 0, "*"},
            {-0.4, 2, 0, "**"},
            {-0.4, 3, 0, "-0."},
            {-0.5, 4, 2, "-.50"},
            {-0.5, 3, 2, "***"},
            {-0.5, 5, 2, "-0.50"},
            {-0.5, 3, 0, "-0."},
            {0.125, 4, 2, "0.12"},
            {0.375, 4, 2, "0.38"},
            {2.5, 3, 0, " 2."},
            {1.5, 3, 0, " 2."},
            {-1.5, 3, 0, "-2."},
            {0.25, 5, 1, "  0.2"},
            {0.05, 5, 1, "  0.1"},
            {0.15, 5, 1, "  0.1"},
            {-0.05, 5, 1, " -0.1"},
            {2.675, 4, 2, "2.67"},
            {2.675, 3, 0, " 3."},
            {999.5, 4, 0, "****"},
            {999.4, 4, 0, "999."},
            {99.5, 4, 0, "100."},
            {0.9951, 4, 2, "1.00"},
            // Negative values that round to zero keep their sign.
            {-0.001, 5, 2, "-0.00"},
            {-0.001, 4, 2, "-.00"},
            {-0.001, 3, 2, "***"},
            {-0.0, 5, 2, "-0.00"},
            {-0.0, 9, 5, " -0.00000"},
            {-0.0049, 5, 2, "-0.00"},
            {-0.0049, 12, 3, "      -0.005"},
            // Overflow.
            {1e20, 9, 5, "*********"},
            {99.995, 5, 2, "*****"},
            {99.995, 6, 2, "100.00"},
            {99.994, 5, 2, "99.99"},
            {-9.9996, 6, 3, "******"},
            {9.99951, 6, 3, "10.000"},
            {-9.96, 4, 1, "****"},
            {123456.789, 12, 3, "  123456.789"},
            {123456.789, 9, 5, "*********"},
            {1.7976931348623157e308, 12, 3, "************"},
            // Tiny values and exact binary expansions.
            {5e-324, 4, 2, "0.00"},
            {-1e-310, 5, 2, "-0.00"},
            {1e-5, 9, 5, "  0.00001"},
            {1e20, 30, 2, "      100000000000000000000.00"},
            {0.1, 25, 20, "   0.10000000000000000555"},
            // Shortest fields.
            {0.5, 0, 3, ".500"},
            {-0.5, 0, 3, "-.500"},
            {123.4567, 0, 3, "123.457"},
            {3.7, 0, 0, "4."},
        });
}

// The mantissa lies below one, so 0.5 is written 0.500E+00. A carry in rounding moves the
// exponent: 99.995 to three digits becomes 0.100E+03. The carry comes before the choice of
// exponent form: -9.9996e-101 is 0.99996 times ten to the -100, rounds to 0.100E-99 and so keeps
// its letter.
TEST(FortranFields, ExponentFormsMatchGfortran) {
  // The narrowest field is the decimals plus five columns for the point and a four-column
  // exponent, with one more for a minus sign: 0.5 with three decimals fits eight columns without
  // its zero, -0.5 needs nine.
  check("E", fortran::fmt_e,
        {
            {0.5, 14, 6, "  0.500000E+00"},
            {0.5, 9, 3, "0.500E+00"},
            {0.5, 8, 3, ".500E+00"},
            {-0.5, 10, 3, "-0.500E+00"},
            {-0.5, 9, 3, "-.500E+00"},
            {-0.5, 8, 3, "********"},
            {0.0, 14, 6, "  0.000000E+00"},
            {-0.0, 14, 6, " -0.000000E+00"},
            {-0.001, 10, 3, "-0.100E-02"},
            {99.995, 10, 3, " 0.100E+03"},
            {99.995, 14, 6, "  0.999950E+02"},
            {9.9999996, 10, 3, " 0.100E+02"},
            {0.999999, 14, 6, "  0.999999E+00"},
            {1234.5, 11, 4, " 0.1234E+04"},
            {2.675, 9, 3, "0.267E+01"},
            {123456.789, 14, 6, "  0.123457E+06"},
            {1.5, 10, 1, "   0.2E+01"},
            // Exponents beyond 99 lose the letter E.
            {1e100, 14, 6, "  0.100000+101"},
            {1e100, 8, 3, ".100+101"},
            {1e-100, 14, 6, "  0.100000E-99"},
            {-1e-310, 14, 6, " -0.100000-309"},
            {1.7976931348623157e308, 10, 3, " 0.180+309"},
            {5e-324, 14, 6, "  0.494066-323"},
            {9.9996e99, 10, 3, " 0.100+101"},
            {-9.9996e-101, 10, 3, "-0.100E-99"},
        });
  // Here the exponent has three digits and keeps its letter at any size, which costs one column
  // more than the plain form. 1.2345e99 with five decimals becomes 0.12345E+100 and fills its
  // twelve columns exactly.
  check("E..E3", fortran::fmt_e3,
        {
            {0.5, 12, 4, " 0.5000E+000"},
            {-0.5, 12, 4, "-0.5000E+000"},
            {1e100, 12, 4, " 0.1000E+101"},
            {-1e-100, 11, 4, "-.1000E-099"},
            {-1.5, 9, 2, "-.15E+001"},
            {1e-100, 12, 4, " 0.1000E-099"},
            {1.7976931348623157e308, 12, 4, " 0.1798E+309"},
            {5e-324, 12, 4, " 0.4941E-323"},
            {1.2345e99, 12, 5, "0.12345E+100"},
            {0.0, 12, 4, " 0.0000E+000"},
        });
  // One significant digit stands before the point, so the exponent is one lower than in the E
  // form: 0.5 is 5.0000E-01, and 1e100 ends in +100 where E writes +101. That digit cannot be
  // dropped to save a column, so -1.5 with two decimals needs nine columns and fills a field of
  // eight with asterisks.
  check("ES", fortran::fmt_es,
        {
            {0.5, 12, 4, "  5.0000E-01"},
            {-0.5, 9, 2, "-5.00E-01"},
            {0.0, 12, 4, "  0.0000E+00"},
            {-0.0, 12, 4, " -0.0000E+00"},
            {99.995, 9, 2, " 1.00E+02"},
            {9.99996, 12, 4, "  1.0000E+01"},
            {1e100, 12, 4, "  1.0000+100"},
            {1e-100, 9, 2, " 1.00-100"},
            {-1e-310, 12, 4, " -1.0000-310"},
            {1.7976931348623157e308, 12, 4, "  1.7977+308"},
            {1.5, 10, 0, "    2.E+00"},
            {9.9996e99, 10, 3, " 1.000+100"},
            {-9.9996e-101, 11, 3, " -1.000-100"},
            {-1.5, 8, 2, "********"},
        });
  // Both rules combine here: a digit before the point and three exponent digits make -1.50E+001
  // ten columns long, so width 9 overflows. Width 0 writes the smallest subnormal with no leading
  // blank.
  check("ES..E3", fortran::fmt_es3,
        {
            {0.5, 13, 4, "  5.0000E-001"},
            {1e100, 12, 4, " 1.0000E+100"},
            {-9.9996e99, 12, 3, " -1.000E+100"},
            {5e-324, 0, 2, "4.94E-324"},
            {-1.5, 9, 2, "*********"},
        });
}

// The long word is used as soon as it fits: eight columns, or nine with a minus sign. Below that
// the short form needs three or four, and anything narrower becomes asterisks. Width 0 takes the
// short form, and a positive infinity gets no plus sign even when a column is free.
TEST(FortranFields, InfinityAndNaNAsGfortranWritesThem) {
  check("F", fortran::fmt_f,
        {
            {kInf, 9, 1, " Infinity"},
            {-kInf, 9, 1, "-Infinity"},
            {kNaN, 9, 1, "      NaN"},
            {kInf, 8, 1, "Infinity"},
            {-kInf, 8, 1, "    -Inf"},
            {kInf, 4, 1, " Inf"},
            {-kInf, 4, 1, "-Inf"},
            {kInf, 3, 1, "Inf"},
            {-kInf, 3, 1, "***"},
            {kNaN, 3, 1, "NaN"},
            {kNaN, 2, 1, "**"},
            {kInf, 0, 0, "Inf"},
            {-kInf, 0, 0, "-Inf"},
        });
  check("E", fortran::fmt_e, {{-kInf, 12, 4, "   -Infinity"}, {kNaN, 12, 4, "         NaN"}});
}

// The sign counts as a column, so -1234 fits five and -12345 does not. Texts behave differently
// from numbers when too long: fmt_a keeps the leftmost characters instead of writing asterisks.
// Short texts are set to the right like numbers.
TEST(FortranFields, IntegersAndTexts) {
  EXPECT_EQ(fortran::fmt_i(42, 5), "   42");
  EXPECT_EQ(fortran::fmt_i(-42, 5), "  -42");
  EXPECT_EQ(fortran::fmt_i(123456, 5), "*****");
  EXPECT_EQ(fortran::fmt_i(-1234, 5), "-1234");
  EXPECT_EQ(fortran::fmt_i(-12345, 5), "*****");
  EXPECT_EQ(fortran::fmt_i(0, 1), "0");
  EXPECT_EQ(fortran::fmt_i(-1, 1), "*");
  EXPECT_EQ(fortran::fmt_i(-7, 0), "-7");
  EXPECT_EQ(fortran::fmt_a("abc", 5), "  abc");
  EXPECT_EQ(fortran::fmt_a("abcdef", 2), "ab");
  EXPECT_EQ(fortran::fmt_a("abc", 3), "abc");
}

// A number too wide for its field is written whole after one blank, in the echo of an answer and in
// the counts and codes the reports show.
TEST(FortranFields, WholeNumbersTakeTheColumnsTheyNeed) {
  struct Case {
    long long value;
    int width;
    const char* text;
  };
  // The smallest long long is written as a subtraction because 9223372036854775808 alone does not
  // fit the type. Width 0 cannot overflow, so -7 gets no blank in front, while -1 in width 1 does.
  for (const Case& c : {Case{42, 5, "   42"}, Case{-1234, 5, "-1234"}, Case{123456, 5, " 123456"},
                        Case{-12345, 5, " -12345"}, Case{-1, 1, " -1"}, Case{-7, 0, "-7"},
                        Case{-9223372036854775807LL - 1, 8, " -9223372036854775808"}}) {
    EXPECT_EQ(fortran::fmt_i_whole(c.value, c.width), c.text) << c.value;
  }
  // Only the field that overflows grows, and the line still breaks after two values. The layout is
  // dereferenced unchecked in these calls, so its text has to be one parse_layout accepts.
  EXPECT_EQ(fortran::format_values_whole(*fortran::parse_layout("(2I3)"), std::vector<int>{1, 12345, -7}),
            "  1 12345\n -7");
  EXPECT_EQ(
      fortran::format_values_whole(*fortran::parse_layout("(2F5.2)"), std::vector<double>{1.5, 123.456}),
      " 1.50 123.46");
  // A real under an integer layout is rounded first, then widened: -123.4 becomes -123, whose four
  // columns exceed the two asked for.
  EXPECT_EQ(fortran::format_values_whole(*fortran::parse_layout("(I2)"), std::vector<double>{-123.4}),
            " -123");
  // Beyond 40 columns more than the field a fixed point gives way to the exponent form.
  EXPECT_EQ(fortran::format_values_whole(*fortran::parse_layout("(F8.3)"), std::vector<double>{1.0e299}),
            " 1.000E+299");
}

// Whole reals keep ".0", so 2.0 cannot be mistaken for an integer. The round trip asks for exact
// equality, so free_real has to write enough digits to identify the double; values such as 0.1 and
// one third, which have no finite binary form, would show a digit too few.
TEST(FortranFields, FreeFormatNumbersReadBack) {
  EXPECT_EQ(fortran::free_int(-12), "-12");
  EXPECT_EQ(fortran::free_real(0.25), "0.25");
  EXPECT_EQ(fortran::free_real(2.0), "2.0");
  for (double v : {0.1, -1.0 / 3.0, 1e-300, 6.02214076e23, 1.7976931348623157e308}) {
    const auto back = fortran::read_reals(fortran::free_real(v), 1);
    ASSERT_TRUE(back) << v;
    EXPECT_EQ((*back)[0], v);
  }
}

// The parentheses are optional, blanks around the parts are skipped, a small kind letter is stored
// as a capital and a missing repeat count means 1. Kinds without decimals report 0 for them.
TEST(FortranLayouts, ParsesTheLayoutsOfTheDialogues) {
  struct Case {
    const char* text;
    int repeat;
    char kind;
    int width;
    int decimals;
  };
  for (const Case& c : std::vector<Case>{{"(I2)", 1, 'I', 2, 0},
                                         {"(6I5)", 6, 'I', 5, 0},
                                         {"(3F10.6)  ", 3, 'F', 10, 6},
                                         {"(1F6.2)", 1, 'F', 6, 2},
                                         {"f9.3", 1, 'F', 9, 3},
                                         {" ( 2E12.4 ) ", 2, 'E', 12, 4},
                                         {"(A10)", 1, 'A', 10, 0}}) {
    const auto layout = fortran::parse_layout(c.text);
    ASSERT_TRUE(layout) << c.text;
    EXPECT_EQ(layout->repeat, c.repeat) << c.text;
    EXPECT_EQ(layout->kind, c.kind) << c.text;
    EXPECT_EQ(layout->width, c.width) << c.text;
    EXPECT_EQ(layout->decimals, c.decimals) << c.text;
  }
  // Refused are a real kind without decimals, an integer kind with them, a missing width, a repeat
  // of zero, an open parenthesis, an unknown kind and more than one item in the list.
  for (const char* bad : {"", "()", "(F9)", "(I)", "(3X)", "(0I5)", "(2I5", "(F9.3,I2)", "(I5.2)"})
    EXPECT_FALSE(fortran::parse_layout(bad)) << bad;
}

// A line break comes between groups of repeat fields and not after the last one, so a short last
// line ends without a break. The fourth real starts a second line under the repeat of 3, and as it
// does not fit it fills that line with asterisks.
TEST(FortranLayouts, WritesFieldsRepeatCountToALine) {
  const std::vector<double> reals = {1.0, -2.5, 0.123456, 1e9};
  EXPECT_EQ(fortran::format_values(*fortran::parse_layout("(3F9.5)"), reals),
            "  1.00000 -2.50000  0.12346\n*********");
  const std::vector<int> ints = {1, 2, 3, 4, 5};
  EXPECT_EQ(fortran::format_values(*fortran::parse_layout("(2I5)"), ints), "    1    2\n    3    4\n    5");
  EXPECT_EQ(fortran::format_values(*fortran::parse_layout("(2F6.2)"), ints),
            "  1.00  2.00\n  3.00  4.00\n  5.00");
  // Reals under an integer layout round to the nearest whole number, and a negative value that
  // rounds to zero loses its sign: -0.4 gives 0, unlike the fixed-point fields, which keep it.
  EXPECT_EQ(fortran::format_values(*fortran::parse_layout("(I3)"), std::vector<double>{2.6, -0.4}),
            "  3\n  0");
  EXPECT_EQ(fortran::format_values(*fortran::parse_layout("(I3)"), std::vector<int>{}), "");
}

// The exponent letter may be D, E or Q in either case, or be absent when a sign follows the
// mantissa: 1.5+3 is 1500. A point is not required, so integers read as reals, even ones too long
// for an integer type.
TEST(ListDirected, ReadsRealsInTheFortranForms) {
  struct Case {
    const char* token;
    double value;
  };
  for (const Case& c : std::vector<Case>{{"1.5d0", 1.5},
                                         {"1.e3", 1000.0},
                                         {"1e3", 1000.0},
                                         {".5", 0.5},
                                         {"5.", 5.0},
                                         {"1.5+3", 1500.0},
                                         {"1.5-3", 1.5e-3},
                                         {"-.5E-2", -0.005},
                                         {"1.5q2", 150.0},
                                         {"1.5D+03", 1500.0},
                                         {"+5", 5.0},
                                         {"007", 7.0},
                                         {"99999999999999999999", 1e20},
                                         {"-Inf", -kInf},
                                         {"Infinity", kInf}}) {
    const auto v = fortran::read_reals(c.token, 1);
    ASSERT_TRUE(v) << c.token;
    EXPECT_EQ((*v)[0], c.value) << c.token;
  }
  // NaN compares unequal to itself, so it cannot be a row of the table above.
  EXPECT_TRUE(std::isnan((*fortran::read_reals("nan", 1))[0]));
  // Several of these begin with something strtod would accept: it reads 0x10 as sixteen and stops
  // quietly after the 1.5 of "1.5x". The reader must refuse the whole word instead of taking its
  // valid start.
  for (const char* bad : {"abc", "1.5x", "+", "-", ".", "1e", "1.5e+", "0x10", "'5'", "1.5e3x", "T", "1.5E"})
    EXPECT_FALSE(fortran::read_reals(bad, 1)) << bad;
}

// The text strtod reads for a Fortran number: blanks dropped, a D or Q exponent letter made E, an E
// put before a sign that follows the mantissa without a letter ("0.1000+101").
double strtod_of_fortran(std::string text) {
  std::string t;
  for (char c : text)
    if (c != ' ') t += (c == 'D' || c == 'd' || c == 'Q' || c == 'q') ? 'E' : c;
  // The letter is looked for first, since the sign of an ordinary exponent would otherwise get a
  // second E. The search for a sign starts at index 1 so that a leading minus is passed over:
  // "-0.1000+101" becomes "-0.1000E+101".
  if (t.find_first_of("Ee") == std::string::npos) {
    const auto sign = t.find_first_of("+-", 1);
    if (sign != std::string::npos) t.insert(sign, "E");
  }
  return std::strtod(t.c_str(), nullptr);
}

// The layout must consume exactly one double. Texts longer than 63 characters, such as "%.3f" of
// 1e300, are cut to the buffer; the comparison still holds because the expected value is read from
// the same cut text.
std::string printed(const char* layout, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, layout, v);
  return buffer;
}

// Each value is written in thirteen forms, and each form is read by strtod, by parse_real and by
// the quick scan. The expected value comes from the text and not from the original double, since
// most forms drop digits.
TEST(ListDirected, RealsReadBitForBitAsStrtodInEveryWrittenForm) {
  // The fixed seed repeats the same engine output in every run. The standard leaves the algorithm
  // of uniform_real_distribution open, so another standard library may draw other values.
  std::mt19937_64 rng(20261214);
  // The range of decade passes both ends of what a double holds, so subnormals, zeros and
  // infinities can turn up among the values.
  std::uniform_real_distribution<double> unit(1.0, 10.0), decade(-330.0, 309.0), near(-25.0, 25.0);
  // These sit on the edges of exact arithmetic: both zeros, the limits of the type, two to the
  // 53rd, beyond which not every integer is a double, and 1e22, the largest power of ten a double
  // holds exactly.
  std::vector<double> values = {0.0,
                                -0.0,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                9007199254740992.0,
                                9007199254740993.0,
                                0.1,
                                1e22,
                                1e23,
                                1e-22,
                                1e-23};
  for (int i = 0; i < 40000; ++i) {
    const double sign = rng() % 2 == 0 ? 1.0 : -1.0;
    // Most values in the range of densities and potentials, the rest anywhere a double goes.
    const double exponent = i % 4 == 0 ? decade(rng) : near(rng);
    values.push_back(sign * unit(rng) * std::pow(10.0, exponent));
  }
  // Counts the readings the quick scan finished by itself. Without the check of this count at the
  // end, a scan that gave up on everything would pass.
  int fast_forms = 0;
  for (double v : values) {
    // The narrow E10.5 form is there for positive values written without their leading zero; a
    // finite negative value overflows it and is skipped below.
    std::vector<std::string> forms = {
        fortran::fmt_e(v, 13, 5),  fortran::fmt_e(v, 12, 5),  fortran::fmt_e(v, 14, 6),
        fortran::fmt_e(v, 24, 16), fortran::fmt_e3(v, 13, 4), fortran::fmt_es(v, 14, 6),
        fortran::fmt_f(v, 30, 6),  fortran::fmt_e(v, 10, 5),  printed("%.17g", v),
        printed("%.9e", v),        printed("%.3f", v),        printed("%.5E", v)};
    // Copies the E13.5 form with a D for its exponent letter. With a three-digit exponent there is
    // no letter to change, and the copy equals the original.
    std::string d_form = forms[0];
    for (char& c : d_form)
      if (c == 'E') c = 'D';
    forms.push_back(d_form);
    for (const std::string& field : forms) {
      if (field.find('*') != std::string::npos) continue;
      const std::string text(field.substr(field.find_first_not_of(' ')));
      const double expected = strtod_of_fortran(text);
      const auto got = fortran::parse_real(text);
      ASSERT_TRUE(got) << text;
      // Comparing bits tells -0.0 from 0.0, which == on doubles would not.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(expected)) << text;
      // The quick scan, on the text alone and followed by blanks (it then takes its road of the
      // writers' form): when it takes the whole number, it reads it as strtod.
      for (const std::string& buffer : {text, text + "                "}) {
        double quick = 0.0;
        bool point = false;
        const char* const begin = buffer.data();
        // The return value points just past the last character taken, so equality with the end of
        // the text means that the whole number was read. The trailing blanks of the second buffer
        // must not be counted in.
        const char* const stop = fortran::scan_short_real(begin, begin + buffer.size(), quick, point);
        // Stopping before the end (at a D exponent) leaves the word to the general reading.
        if (stop != begin + text.size()) continue;
        ++fast_forms;
        ASSERT_EQ(point, text.find('.') != std::string::npos) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(quick), std::bit_cast<std::uint64_t>(expected)) << text;
      }
    }
  }
  // The writers' forms of the usual magnitudes, and C's, are read by the quick scan.
  for (double v : {1.0, -2.5e-7, 123.456, 9.87654e12, -0.0}) {
    for (const std::string& field :
         {fortran::fmt_e(v, 13, 5), fortran::fmt_e(v, 14, 6), printed("%13.5E", v)}) {
      // A second number on the next line puts more text behind the field, as in a file read from
      // memory. Only acceptance is asked for here; the values are compared in the loop above.
      const std::string buffer = field + "\n  0.12345E+01";
      double quick = 0.0;
      bool point = false;
      EXPECT_NE(fortran::scan_short_real(buffer.data() + field.find_first_not_of(' '),
                                         buffer.data() + buffer.size(), quick, point),
                nullptr)
          << field;
    }
  }
  // 40012 values in 13 forms and two buffers give at most 1040312 quick readings. The bound leaves
  // room for overflowed fields and D exponents.
  EXPECT_GT(fast_forms, 200000);
}

// Values come back as long long but must fit four bytes: -2147483648 is read and 2147483648
// refused. A real is refused even when it is whole, as in "5." or "1e2".
TEST(ListDirected, ReadsIntegersOfFourBytes) {
  EXPECT_EQ(*fortran::read_ints(" 12, -3 +4", 3), (std::vector<long long>{12, -3, 4}));
  EXPECT_EQ(*fortran::read_ints("-2147483648 2147483647", 2),
            (std::vector<long long>{-2147483648LL, 2147483647}));
  // "1 2" is asked for three values and fails for want of the third; the other texts are asked for
  // one. Comparing with a std::string compares the characters, not the pointers.
  for (const char* bad : {"1.5", "5.", "1e2", "2147483648", "abc", "'5'", "1 2"})
    EXPECT_FALSE(fortran::read_ints(bad, bad == std::string("1 2") ? 3 : 1)) << bad;
}

TEST(ListDirected, SeparatorsSlashQuotesAndRepeats) {
  // Blanks, tabs and commas separate; blanks around a comma belong to it; extra values are ignored.
  EXPECT_EQ(*fortran::read_reals("1\t2 ,3,  4 5", 4), (std::vector<double>{1, 2, 3, 4}));
  // A slash ends the list.
  EXPECT_EQ(*fortran::read_ints("1 2/ 3", 2), (std::vector<long long>{1, 2}));
  // The slash hides the 3, so the list ends one value short and the whole reading fails instead of
  // returning two.
  EXPECT_FALSE(fortran::read_ints("1 2/ 3", 3));
  EXPECT_EQ(*fortran::read_ints("5/", 1), (std::vector<long long>{5}));
  // Empty values between commas or at the start cannot be read as numbers.
  EXPECT_FALSE(fortran::read_ints("1,,3", 3));
  EXPECT_FALSE(fortran::read_ints(" ,5", 1));
  EXPECT_EQ(*fortran::read_ints("1,2,", 2), (std::vector<long long>{1, 2}));
  EXPECT_FALSE(fortran::read_ints("1,2,", 3));
  // Repeat counts.
  EXPECT_EQ(*fortran::read_reals("3*2.5 1", 4), (std::vector<double>{2.5, 2.5, 2.5, 1}));
  // A repeat count followed by a blank stands for empty values, and the 7 is a separate value, so
  // two integers cannot be read.
  EXPECT_FALSE(fortran::read_ints("2* 7", 2));
  // Texts.
  EXPECT_EQ(fortran::read_words("  file.dat, 'my file' \"it\"\"s\" x/y z"),
            (std::vector<std::string>{"file.dat", "my file", "it\"s", "x"}));
  // For texts an empty value is a result of its own and keeps its place, where a number reading
  // fails on it.
  EXPECT_EQ(fortran::read_words("a,,b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(fortran::read_words("2*'a b' c"), (std::vector<std::string>{"a b", "a b", "c"}));
  EXPECT_EQ(fortran::read_words("'unterminated text"), (std::vector<std::string>{"unterminated text"}));
  // Inside quotes a slash is an ordinary character; outside them it ends the list, even in the
  // middle of a word such as x/y.
  EXPECT_EQ(fortran::read_words("'a/b' c"), (std::vector<std::string>{"a/b", "c"}));
  EXPECT_TRUE(fortran::read_words("   ").empty());
  EXPECT_TRUE(fortran::read_words("/ a").empty());
  // Asking for no values succeeds with an empty vector, which differs from the empty result of a
  // failed reading.
  EXPECT_EQ(*fortran::read_reals("", 0), std::vector<double>{});
  // The first values only, and a count of the values from one on that are not empty.
  EXPECT_EQ(fortran::read_words("a 3*b c", 3), (std::vector<std::string>{"a", "b", "b"}));
  // The values are a, an empty one, b, c and c, and the slash cuts off d, so four are not empty.
  // Starting from index 1 skips only the a, because the empty value holds an index too, and leaves
  // three.
  EXPECT_EQ(fortran::count_values("a,,b 2*c / d"), 4u);
  EXPECT_EQ(fortran::count_values("a,,b 2*c / d", 1), 3u);
  EXPECT_EQ(fortran::count_values("a b", 5), 0u);
}

}  // namespace
