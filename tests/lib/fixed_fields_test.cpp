// The bulk field writers give the very characters of the string field routines, on millions of
// random values and on the values where rounding or layout is delicate.
#include "lib/fixed_fields.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lib/fortran_format.hpp"  // for fmt_e, fmt_e3, fmt_f: the reference

namespace {

struct Layout {
  char kind;  // 'E', '3' (E with three exponent digits) or 'F'
  int width;
  int decimals;
};

// The layouts of the grid files, and narrow ones where the leading zero goes or asterisks come.
const std::vector<Layout> kLayouts = {{'E', 13, 5}, {'E', 12, 5}, {'E', 14, 6}, {'3', 13, 4}, {'E', 10, 3},
                                      {'E', 9, 5},  {'E', 8, 5},  {'E', 11, 1}, {'E', 20, 9}, {'F', 12, 6},
                                      {'F', 9, 4},  {'F', 10, 4}, {'F', 8, 3},  {'F', 5, 3},  {'F', 6, 0},
                                      {'F', 4, 0},  {'F', 22, 9}};

std::string reference(const Layout& l, double v) {
  switch (l.kind) {
    case 'E':
      return fortran::fmt_e(v, l.width, l.decimals);
    case '3':
      return fortran::fmt_e3(v, l.width, l.decimals);
    default:
      return fortran::fmt_f(v, l.width, l.decimals);
  }
}

std::string fast(const Layout& l, double v) {
  char buf[128];
  char* end = l.kind == 'E'   ? fortran::put_e(buf, v, l.width, l.decimals)
              : l.kind == '3' ? fortran::put_e3(buf, v, l.width, l.decimals)
                              : fortran::put_f(buf, v, l.width, l.decimals);
  return std::string(buf, end);
}

// Counts the values whose fast field differs from the reference, showing the first few.
int mismatches(const Layout& l, const std::vector<double>& values) {
  int bad = 0;
  for (double v : values) {
    const std::string want = reference(l, v), got = fast(l, v);
    if (want != got && ++bad <= 5) {
      ADD_FAILURE() << l.kind << l.width << '.' << l.decimals << " of " << std::hexfloat << v << " ("
                    << std::defaultfloat << v << "): want '" << want << "' got '" << got << "'";
    }
  }
  return bad;
}

// Values that end exactly on a decimal half (ties), their neighbours, powers of ten and their
// neighbours, zeros of both signs, exponents of three digits, subnormals and the non-finite values.
std::vector<double> edge_values() {
  std::vector<double> out = {0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             1e-100,
                             -1e-100,
                             9.99995e99,
                             1e100,
                             1.2345e-150,
                             3.3e250,
                             -7.7e-305};
  for (int e = -30; e <= 30; ++e) {
    const double p = std::pow(10.0, e);
    for (double m : {1.0, 9.99995, 9.999995, 9.9999995, 5.0, 2.5, 1.25, 1.125, 0.5, 9.5, 99999.5}) {
      const double v = m * p;
      for (double x : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) {
        out.push_back(x);
        out.push_back(-x);
      }
    }
  }
  // Exact binary halves written with few digits: every multiple of 1/64 up to 100.
  for (int k = 0; k <= 6400; ++k) {
    out.push_back(k / 64.0);
    out.push_back(-k / 64.0);
  }
  return out;
}

TEST(FixedFields, EdgeValuesMatchTheFieldRoutines) {
  const std::vector<double> values = edge_values();
  for (const Layout& l : kLayouts) EXPECT_EQ(mismatches(l, values), 0);
}

TEST(FixedFields, MillionsOfRandomValuesMatchTheFieldRoutines) {
  std::mt19937_64 gen(20261214);
  // Grid values: log-uniform magnitudes from 1e-40 to 1e6 with either sign.
  std::uniform_real_distribution<double> exponent(-40.0, 6.0);
  std::vector<double> grid_like(1'000'000);
  for (double& v : grid_like) v = (gen() & 1 ? -1.0 : 1.0) * std::pow(10.0, exponent(gen));
  // Any bit pattern: every exponent of the double range, subnormals, NaN and infinities.
  std::vector<double> any_bits(200'000);
  for (double& v : any_bits) v = std::bit_cast<double>(gen());
  // Values with few decimals, where ties and near-ties are common.
  std::uniform_int_distribution<int> digits(-999999, 999999), scale(0, 8);
  std::vector<double> short_decimals(300'000);
  for (double& v : short_decimals) v = digits(gen) / std::pow(10.0, scale(gen));
  for (const Layout& l : {kLayouts[0], kLayouts[1], kLayouts[2], kLayouts[3], kLayouts[9]}) {
    EXPECT_EQ(mismatches(l, grid_like), 0);
    EXPECT_EQ(mismatches(l, any_bits), 0);
    EXPECT_EQ(mismatches(l, short_decimals), 0);
  }
  for (const Layout& l : kLayouts) EXPECT_EQ(mismatches(l, short_decimals), 0);
}

TEST(FixedFields, WritesTheLayoutsOfTheGridFiles) {
  // Hand-checked fields: rounding to even on an exact tie, the dropped leading zero, a three-digit
  // exponent, asterisks.
  EXPECT_EQ(fast({'E', 13, 5}, 0.123455), "  0.12345E+00");  // 0.123455 is just below the tie
  EXPECT_EQ(fast({'E', 13, 2}, 0.125), "     0.12E+00");
  EXPECT_EQ(fast({'E', 13, 2}, 0.375), "     0.38E+00");
  EXPECT_EQ(fast({'E', 13, 5}, -0.0), " -0.00000E+00");
  EXPECT_EQ(fast({'E', 12, 5}, -1.0), "-0.10000E+01");
  EXPECT_EQ(fast({'E', 11, 5}, -1.0), "-.10000E+01");
  EXPECT_EQ(fast({'E', 10, 5}, -1.0), "**********");
  EXPECT_EQ(fast({'E', 13, 5}, 1e-120), "  0.10000-119");
  EXPECT_EQ(fast({'3', 13, 4}, 1e-120), "  0.1000E-119");
  EXPECT_EQ(fast({'F', 6, 2}, 2.675), "  2.67");  // 2.675 is 2.67499999... in binary
  EXPECT_EQ(fast({'F', 5, 3}, -0.5), "-.500");
  EXPECT_EQ(fast({'F', 4, 1}, 123.0), "****");
}

}  // namespace

namespace {

// The quick reading of common forms gives what strtod gives; the Fortran forms still read.
TEST(FixedFields, ReadingBackGivesWhatStrtodGives) {
  std::mt19937_64 gen(99);
  std::uniform_real_distribution<double> exponent(-40.0, 40.0);
  int bad = 0;
  for (int n = 0; n < 300'000; ++n) {
    const double v = (gen() & 1 ? -1.0 : 1.0) * std::pow(10.0, exponent(gen));
    char full[40];
    std::snprintf(full, sizeof full, "%.17g", v);
    for (const std::string& text :
         {fast({'E', 13, 5}, v), fast({'3', 13, 4}, v), fast({'F', 22, 9}, v), std::string(full)}) {
      const std::string word(text.substr(text.find_first_not_of(' ')));
      const auto got = fortran::parse_real(word);
      if (word.find_first_of("*") != std::string::npos) continue;
      const std::string c_form =
          word.find('E') == std::string::npos && word.find('e') == std::string::npos &&
                  word.find_first_of("+-", 1) != std::string::npos
              ? word.substr(0, word.find_first_of("+-", 1)) + "e" + word.substr(word.find_first_of("+-", 1))
              : word;
      if (!got || *got != std::strtod(c_form.c_str(), nullptr)) {
        if (++bad <= 5) ADD_FAILURE() << word;
      }
    }
  }
  EXPECT_EQ(bad, 0);
  // The edges of the exact quick reading: 2^53 and beyond, powers of ten 22 and 23, many digits,
  // signed zeros and bare points.
  for (const char* word :
       {"9007199254740992", "9007199254740993", "9007199254740993e-5", "1e22", "1e23", "1.5e-22", "3e-23",
        "12345678901234567890", "0.12345678901234567890123", "0.00000000000000000000000012345", "-0.0",
        "0.0E+999", "-.5", "5.", "1.79769313486231570e308", "4.9e-324", "000000000000000000001.5"}) {
    const auto got = fortran::parse_real(word);
    ASSERT_TRUE(got) << word;
    const double want = std::strtod(word, nullptr);
    EXPECT_EQ(*got, want) << word;
    EXPECT_EQ(std::signbit(*got), std::signbit(want)) << word;
  }
  EXPECT_EQ(fortran::parse_real("+.5E-2"), 0.005);
  EXPECT_EQ(fortran::parse_real("0.1000+101"), 1e100);
  EXPECT_EQ(fortran::parse_real("1e400"), HUGE_VAL);
  EXPECT_EQ(fortran::parse_real("-1."), -1.0);
  EXPECT_FALSE(fortran::parse_real("1.5x"));
  EXPECT_FALSE(fortran::parse_real("-"));
  EXPECT_FALSE(fortran::parse_real("."));
  EXPECT_FALSE(fortran::parse_real("1e"));
}

}  // namespace
