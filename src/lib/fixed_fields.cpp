// Fixed-width E and F fields written into a buffer, rounded in double arithmetic when that is safe.
#include "lib/fixed_fields.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/fortran_format.hpp"  // for fmt_e, fmt_e3, fmt_f: the exact path and the reference layout

namespace fortran {
namespace {

// Fields wider than this, and digit counts beyond what a double rounds safely, take the exact path.
constexpr int kWidestField = 64;
constexpr int kMostDigits = 9;

// Powers of ten as the compiler rounds them: 10^0 .. 10^44 (exact up to 10^22) and 10^0 .. 10^-44.
constexpr int kWidestPower = 44;
constexpr double kPow10[kWidestPower + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29,
    1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44};
constexpr double kInversePow10[kWidestPower + 1] = {
    1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14,
    1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23, 1e-24, 1e-25, 1e-26, 1e-27, 1e-28, 1e-29,
    1e-30, 1e-31, 1e-32, 1e-33, 1e-34, 1e-35, 1e-36, 1e-37, 1e-38, 1e-39, 1e-40, 1e-41, 1e-42, 1e-43, 1e-44};

char* copy_field(char* out, const std::string& text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* stars(char* out, int width) {
  std::memset(out, '*', static_cast<std::size_t>(width));
  return out + width;
}

// magnitude x 10^p with at most two roundings (the power's and the product's); false when p is out
// of the range the tables hold.
bool scale_by_pow10(double magnitude, int p, double& scaled) {
  if (p > kWidestPower || p < -kWidestPower) return false;
  scaled = p >= 0 ? magnitude * kPow10[p] : magnitude * kInversePow10[-p];
  return scaled <= 1e300;
}

// The integer nearest to scaled, when scaled is far enough from a half-integer that its few
// roundings cannot have moved it across one.
bool round_clearly(double scaled, std::uint64_t& rounded) {
  // scaled is below 1e15 and not negative: the conversion truncates to its floor.
  const std::uint64_t whole = static_cast<std::uint64_t>(scaled);
  const double fraction = scaled - static_cast<double>(whole);
  const double margin = scaled * 4e-15 + 1e-300;
  if (std::fabs(fraction - 0.5) <= margin) return false;
  rounded = whole + (fraction > 0.5 ? 1u : 0u);
  return true;
}

// "00" "01" ... "99": two digits per division.
constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the `count` decimal digits of value (leading zeros kept) ending just before `end`.
void put_digits(char* end, std::uint64_t value, int count) {
  while (count >= 2) {
    const std::uint64_t pair = value % 100;
    value /= 100;
    end -= 2;
    end[0] = kDigitPairs[2 * pair];
    end[1] = kDigitPairs[2 * pair + 1];
    count -= 2;
  }
  if (count == 1) *--end = static_cast<char>('0' + value % 10);
}

// Blanks in front of a field: a plain loop, as the runs are a few characters.
char* put_blanks(char* out, int count) {
  for (int i = 0; i < count; ++i) *out++ = ' ';
  return out;
}

// The d significant digits and the exponent of 0.ddd x 10^exponent for a finite magnitude > 0;
// false when the double arithmetic cannot decide the rounding.
bool significant_digits(double magnitude, int d, std::uint64_t& digits, int& exponent) {
  // A first guess of floor(log10(magnitude)) from the binary exponent (subnormals guessed low),
  // corrected below by the size of the scaled value.
  const int binary_exponent =
      static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
  int k = (binary_exponent * 78913) >> 18;  // floor(binary_exponent log10(2)) for |exponent| < 2^11
  const std::uint64_t low = static_cast<std::uint64_t>(kPow10[d - 1]);
  const std::uint64_t high = static_cast<std::uint64_t>(kPow10[d]);
  for (int attempt = 0; attempt < 3; ++attempt) {
    double scaled = 0.0;
    if (!scale_by_pow10(magnitude, d - 1 - k, scaled)) return false;
    if (scaled < static_cast<double>(low)) {
      --k;
      continue;
    }
    if (scaled >= static_cast<double>(high)) {
      ++k;
      continue;
    }
    std::uint64_t rounded = 0;
    if (!round_clearly(scaled, rounded)) return false;
    if (rounded == high) {
      rounded = low;
      ++k;
    }
    digits = rounded;
    exponent = k + 1;
    return true;
  }
  return false;
}

// E field: [-]0.ddddE+xx, [-]0.dddd+xxx or (three_digits) [-]0.ddddE+xxx, right-justified; the
// leading zero is dropped when it does not fit, asterisks when even that does not fit.
char* e_field(char* out, double value, int width, int decimals, bool three_digits) {
  std::uint64_t digits = 0;
  int exponent = 0;
  const double magnitude = std::fabs(value);
  const bool fast = std::isfinite(value) && decimals >= 1 && decimals <= kMostDigits && width >= 1 &&
                    width <= kWidestField &&
                    (magnitude == 0.0 || significant_digits(magnitude, decimals, digits, exponent));
  if (!fast) {
    return copy_field(out, three_digits ? fmt_e3(value, width, decimals) : fmt_e(value, width, decimals));
  }
  // Exponent part.
  char exponent_text[6];
  int exponent_length = 0;
  const int exponent_magnitude = exponent < 0 ? -exponent : exponent;
  const char exponent_sign = exponent < 0 ? '-' : '+';
  if (three_digits || exponent_magnitude > 99) {
    if (exponent_magnitude > 999) return stars(out, width);
    if (three_digits) exponent_text[exponent_length++] = 'E';
    exponent_text[exponent_length++] = exponent_sign;
    put_digits(exponent_text + exponent_length + 3, static_cast<std::uint64_t>(exponent_magnitude), 3);
    exponent_length += 3;
  } else {
    exponent_text[exponent_length++] = 'E';
    exponent_text[exponent_length++] = exponent_sign;
    put_digits(exponent_text + exponent_length + 2, static_cast<std::uint64_t>(exponent_magnitude), 2);
    exponent_length += 2;
  }
  const bool negative = std::signbit(value);
  const int body = (negative ? 1 : 0) + 1 + decimals + exponent_length;  // sign, point, digits, exponent
  bool leading_zero = true;
  if (body + 1 > width) {
    leading_zero = false;
    if (body > width) return stars(out, width);
  }
  const int used = body + (leading_zero ? 1 : 0);
  char* p = put_blanks(out, width - used);
  if (negative) *p++ = '-';
  if (leading_zero) *p++ = '0';
  *p++ = '.';
  put_digits(p + decimals, digits, decimals);
  p += decimals;
  std::memcpy(p, exponent_text, static_cast<std::size_t>(exponent_length));
  return p + exponent_length;
}

}  // namespace

char* put_e(char* out, double value, int width, int decimals) {
  return e_field(out, value, width, decimals, false);
}

char* put_e3(char* out, double value, int width, int decimals) {
  return e_field(out, value, width, decimals, true);
}

char* put_f(char* out, double value, int width, int decimals) {
  const double magnitude = std::fabs(value);
  double scaled = 0.0;
  std::uint64_t rounded = 0;
  // Up to 15 significant digits in all: the scaled value stays an exact integer range of a double.
  const bool fast = std::isfinite(value) && decimals >= 0 && decimals <= kMostDigits && width >= 1 &&
                    width <= kWidestField && scale_by_pow10(magnitude, decimals, scaled) && scaled < 1e15 &&
                    (scaled == 0.0 || round_clearly(scaled, rounded));
  if (!fast) return copy_field(out, fmt_f(value, width, decimals));
  const std::uint64_t unit = static_cast<std::uint64_t>(kPow10[decimals]);
  std::uint64_t whole = rounded / unit;
  int whole_digits = 1;
  for (std::uint64_t w = whole; w >= 10; w /= 10) ++whole_digits;
  const bool negative = std::signbit(value);
  // "%#.*f" always writes the integer part (a 0 at least) and the point.
  int used = (negative ? 1 : 0) + whole_digits + 1 + decimals;
  bool keep_zero = true;
  if (used > width) {
    // The leading zero of a value below one is dropped when that makes it fit.
    if (decimals > 0 && whole == 0 && used - 1 <= width) {
      keep_zero = false;
      used -= 1;
    } else {
      return stars(out, width);
    }
  }
  char* p = put_blanks(out, width - used);
  if (negative) *p++ = '-';
  if (keep_zero) {
    put_digits(p + whole_digits, whole, whole_digits);
    p += whole_digits;
  }
  *p++ = '.';
  put_digits(p + decimals, rounded % unit, decimals);
  return p + decimals;
}

}  // namespace fortran
