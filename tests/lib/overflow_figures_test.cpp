// Figures of statistics: a value that fits its field as the field writes it, one too wide for it
// whole (never asterisks, never an exponent without its letter E), and a non-finite one as the word
// overflow in its field.
#include "lib/overflow_figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lib/fortran_format.hpp"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(OverflowFigures, EveryFigureIsWrittenSoThatAReaderTakesIt) {
  struct Case {
    char kind;  // 'F', 'S' (ES) or 'E'
    double value;
    int width, decimals;
    const char* text;
  };
  const Case cases[] = {
      // Values that fit: the field as before, a negative one filling it included.
      {'F', 0.5, 15, 7, "      0.5000000"},
      {'F', -123.4567891, 15, 7, "   -123.4567891"},
      {'F', -123456.25, 15, 7, "-123456.2500000"},
      {'F', 1.0e-300, 15, 7, "      0.0000000"},
      {'F', -1.0e-300, 15, 7, "     -0.0000000"},
      {'S', 0.45, 15, 7, "  4.5000000E-01"},
      {'E', 0.5, 14, 6, "  0.500000E+00"},
      // Too wide: fixed point after a blank while that stays within 40 columns of the field, else
      // the ES form with a three-digit exponent.
      {'F', 123456789.5, 15, 7, " 123456789.5000000"},
      {'F', -1234567.25, 15, 7, " -1234567.2500000"},
      {'F', 1.0e50, 15, 7, " 1.0000000E+050"},
      {'F', 1.0e300, 14, 8, " 1.00000000E+300"},
      {'F', -1.0e300, 14, 8, " -1.00000000E+300"},
      {'F', 1.25e299, 12, 6, " 1.250000E+299"},
      // Exponents of three digits keep the letter E; the field is the least width.
      {'S', 1.0e300, 15, 7, " 1.0000000E+300"},
      {'S', -1.0e300, 15, 7, " -1.0000000E+300"},
      {'S', 1.0e-300, 15, 7, " 1.0000000E-300"},
      {'S', 9.99999996e99, 15, 7, " 1.0000000E+100"},
      {'S', -1.5e-100, 14, 5, " -1.50000E-100"},
      {'E', 1.0e300, 14, 6, " 0.100000E+301"},
      {'E', -1.0e300, 14, 6, " -0.100000E+301"},
      {'E', -0.5, 8, 3, " -0.500E+00"},
      // No number: the word in the field.
      {'F', kInf, 15, 7, "       overflow"},
      {'F', -kInf, 15, 7, "       overflow"},
      {'F', kNaN, 15, 7, "       overflow"},
      {'S', kNaN, 14, 5, "      overflow"},
      {'E', -kInf, 14, 6, "      overflow"},
  };
  for (const Case& c : cases) {
    const std::string text = c.kind == 'F'   ? lib::figure_f(c.value, c.width, c.decimals)
                             : c.kind == 'S' ? lib::figure_es(c.value, c.width, c.decimals)
                                             : lib::figure_e(c.value, c.width, c.decimals);
    SCOPED_TRACE(std::string(1, c.kind) + std::to_string(c.width) + "." + std::to_string(c.decimals) +
                 " of " + std::to_string(c.value));
    EXPECT_EQ(text, c.text);
    if (!std::isfinite(c.value)) continue;
    // Read back as other programs read it: the number to the precision of its field.
    const auto read = fortran::parse_real(text.substr(text.find_first_not_of(' ')));
    ASSERT_TRUE(read);
    const double tolerance =
        std::max(0.5 * std::pow(10.0, -c.decimals), std::abs(c.value) * std::pow(10.0, -c.decimals));
    EXPECT_NEAR(*read, c.value, tolerance);
  }
}

}  // namespace
