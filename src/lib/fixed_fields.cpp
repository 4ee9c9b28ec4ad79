// Fixed-width E and F fields written into a buffer, rounded in double arithmetic when that is safe.
#include "lib/fixed_fields.hpp"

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

// Exact powers of ten of a double.
constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

char* copy_field(char* out, const std::string& text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* stars(char* out, int width) {
  std::memset(out, '*', static_cast<std::size_t>(width));
  return out + width;
}

// magnitude x 10^p with at most two roundings; false when p is out of the range this handles.
bool scale_by_pow10(double magnitude, int p, double& scaled) {
  if (p >= 0 && p <= 22) {
    scaled = magnitude * kPow10[p];
  } else if (p < 0 && p >= -22) {
    scaled = magnitude / kPow10[-p];
  } else if (p > 22 && p <= 44) {
    scaled = magnitude * kPow10[22] * kPow10[p - 22];
  } else if (p < -22 && p >= -44) {
    scaled = magnitude / kPow10[22] / kPow10[-p - 22];
  } else {
    return false;
  }
  return std::isfinite(scaled);
}

// The integer nearest to scaled, when scaled is far enough from a half-integer that its few
// roundings cannot have moved it across one.
bool round_clearly(double scaled, std::uint64_t& rounded) {
  const double floor_value = std::floor(scaled);
  const double fraction = scaled - floor_value;
  const double margin = scaled * 4e-15 + 1e-300;
  if (std::fabs(fraction - 0.5) <= margin) return false;
  rounded = static_cast<std::uint64_t>(floor_value) + (fraction > 0.5 ? 1u : 0u);
  return true;
}

// Writes the `count` decimal digits of value (leading zeros kept) ending just before `end`.
void put_digits(char* end, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// The d significant digits and the exponent of 0.ddd x 10^exponent for a finite magnitude > 0;
// false when the double arithmetic cannot decide the rounding.
bool significant_digits(double magnitude, int d, std::uint64_t& digits, int& exponent) {
  int binary_exponent = 0;
  std::frexp(magnitude, &binary_exponent);
  // A first guess of floor(log10(magnitude)), corrected below by the size of the scaled value.
  int k = static_cast<int>(std::floor((binary_exponent - 1) * 0.30102999566398120));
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
  char* p = out;
  std::memset(p, ' ', static_cast<std::size_t>(width - used));
  p += width - used;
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
  char* p = out;
  std::memset(p, ' ', static_cast<std::size_t>(width - used));
  p += width - used;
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
