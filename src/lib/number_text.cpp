// Numbers written into short fixed-width texts, and tidying of number texts.
#include "lib/number_text.hpp"

#include <algorithm>
#include <cmath>

#include "lib/fortran_format.hpp"  // for the I, F and E fields
#include "lib/text_routines.hpp"   // for charemoveleft and len_trim

namespace lib {
namespace {

// text becomes `length` characters: s at the left, cut or blank-padded.
void put(std::string& text, std::size_t length, std::string_view s) {
  text.assign(length, ' ');
  text.replace(0, std::min(length, s.size()), s.substr(0, std::min(length, s.size())));
}

// The value truncated toward zero as an integer field; asterisks when it cannot be an integer.
std::string truncated_field(double value, int width) {
  if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
    return std::string(static_cast<std::size_t>(width), '*');
  return fortran::fmt_i(static_cast<long long>(std::trunc(value)), width);
}

// prt_num10/7/6: decimals by magnitude (y below 10^k for k = 0, 1, ...), then the integer row.
void prt_num(std::string& text, float value, int width, std::span<const int> decimals_by_power) {
  const double v = value;
  const double y = v < 0 ? 10.0 * std::fabs(v) : std::fabs(v);
  const auto length = static_cast<std::size_t>(width);
  double limit = 1.0;
  for (int decimals : decimals_by_power) {
    if (y < limit) return put(text, length, fortran::fmt_f(v, width, decimals));
    limit *= 10.0;
  }
  if (y < limit) return put(text, length, truncated_field(v, width));
  if (width == 10) return put(text, length, fortran::fmt_es(v, 9, 2));
  std::string overflow(length, '*');
  overflow[0] = ' ';
  put(text, length, overflow);
}

bool matches_at(std::string_view text, std::size_t i, std::string_view pattern) {
  return i + pattern.size() <= text.size() && text.compare(i, pattern.size(), pattern) == 0;
}

// Blanks trailing zeros from the trimmed length down to position 3 (index 2).
void blank_trailing_zeros(std::string& text) {
  const int n = len_trim(text);
  if (n < 3) return;
  for (int i = n - 1; i >= 2 && text[i] == '0'; --i) text[i] = ' ';
}

}  // namespace

void charnum(std::string& result, std::string_view name, int number) {
  put(result, result.size(), charnum(name, number));
}

std::string charnum(std::string_view name, int number) {
  return std::string(trim_right(name)) + " " + std::to_string(number);
}

void char_int(std::string& text, int number) {
  put(text, 15, fortran::fmt_i(number, 14));
  charemoveleft(text);
}

void chareal(std::string& text, float value) {
  const double v = value;
  const double a = std::fabs(v);
  std::string field;
  if (a >= 100.0 && a < 99999.0)
    field = fortran::fmt_f(v, 9, 2);
  else if (a > 0.001 && a < 100.0)
    field = fortran::fmt_f(v, 9, 5);
  else
    field = fortran::fmt_e(v, 14, 6);
  put(text, 15, trim_right(field));
}

namespace {

// The decimals charealn gives a value in n characters; negative: the value is written truncated, as
// an integer.
int charealn_decimals(int n, double value) {
  const double y = value < 0 ? 10.0 * std::fabs(value) : std::fabs(value);
  if (y >= 1.0) {
    // Smallest k with 10^(k-1) < y <= 10^k; y == 1 or y beyond 10^(n+3) keeps n - 2 decimals.
    double upper = 10.0;
    for (int k = 1; k <= n + 3; ++k, upper *= 10.0)
      if (upper / 10.0 < y && y <= upper) return n - 2 - k;
  }
  return n - 2;
}

}  // namespace

void charealn(int n, double value, std::string& text) {
  const int decimals = charealn_decimals(n, value);
  const auto length = static_cast<std::size_t>(std::max(n, 0));
  if (decimals < 0)
    put(text, length, truncated_field(value, n));
  else
    put(text, length, fortran::fmt_f(value, n, decimals));
}

std::string charealn_whole(int n, double value) {
  const int decimals = charealn_decimals(n, value);
  if (decimals < 0 && std::isfinite(value) && std::fabs(value) < 9.0e18)
    return fortran::fmt_i_whole(static_cast<long long>(std::trunc(value)), n);
  const fortran::Layout layout{1, 'F', n, std::max(decimals, 0)};
  return fortran::format_values_whole(layout, std::span<const double>(&value, 1));
}

std::string charealn(int n, double value) {
  std::string text;
  charealn(n, value, text);
  return text;
}

void shortreal(std::string& text, double value) {
  const double x = value;
  const double a = std::fabs(x);
  std::string s(4, ' ');
  if (a < 0.001)
    s = " 0  ";
  else if (a < 100.0 && x == std::trunc(x))
    s = fortran::fmt_i(static_cast<long long>(x), 3) + " ";
  else if (x >= 10000.0)
    s = "9999";
  else if (x >= 1000.0)
    s = truncated_field(x, 4);
  else if (x >= 100.0)
    s = fortran::fmt_f(x, 4, 0);
  else if (x >= 10.0)
    s = fortran::fmt_f(x, 4, 1);
  else if (x >= 1.0)
    s = fortran::fmt_f(x, 4, 2);
  else if (x >= 0.0)
    s = fortran::fmt_f(x, 4, 3);
  else if (x <= -1000.0)
    s = "-999";
  else if (x <= -100.0)
    s = truncated_field(x, 4);
  else if (x <= -10.0)
    s = fortran::fmt_f(x, 4, 0);
  else if (x <= -1.0)
    s = fortran::fmt_f(x, 4, 1);
  else if (x < 0.0)
    s = fortran::fmt_f(a, 3, 2).insert(0, 1, '-');
  if (s.compare(2, 2, ".0") == 0) s[3] = ' ';
  if (s.compare(1, 3, ".00") == 0) s[2] = s[3] = ' ';
  if (s == ".000") s = ".   ";
  text = s;
}

void prt_num10(std::string& text, float value) {
  static constexpr int kDecimals[] = {7, 7, 6, 5, 4, 3, 2, 1, 0};
  prt_num(text, value, 10, kDecimals);
}

void prt_num7(std::string& text, float value) {
  static constexpr int kDecimals[] = {5, 4, 3, 2, 1, 0};
  prt_num(text, value, 7, kDecimals);
}

void prt_num6(std::string& text, float value) {
  static constexpr int kDecimals[] = {4, 3, 2, 1, 0};
  prt_num(text, value, 6, kDecimals);
}

std::string clearzero(std::string_view line, int flag, std::size_t length) {
  const std::size_t kLength = length;
  std::string out;
  put(out, kLength, line);
  const auto n = static_cast<std::size_t>(len_trim(out));
  for (std::size_t i = 0; i < n; ++i) {
    // A zero field is shortened only when a blank (or the end of the line) follows it: a longer
    // number that merely starts like a zero field keeps its digits.
    if (matches_at(out, i, " 0.000000") && (i + 9 >= kLength || out[i + 9] == ' '))
      out.replace(i + 3, 6, 6, ' ');
    if (matches_at(out, i, " 0.000 ")) out.replace(i + 3, 4, 4, ' ');
  }
  if (flag == 1) {
    for (std::size_t i = 0; i + 3 <= n; ++i)
      if (matches_at(out, i, "-0.")) out.replace(i, 3, " -.");
  }
  return out;
}

void remove_right_zero(std::string& text) { blank_trailing_zeros(text); }

void remove_zero_right(std::string& text) {
  if (text.find('.') != std::string::npos) blank_trailing_zeros(text);
}

int number_digits_nres(std::span<const int> residues) {
  if (residues.size() <= 1) return 0;
  if (std::all_of(residues.begin(), residues.end(), [&](int r) { return r == residues.front(); })) return 0;
  const int largest = std::max(*std::max_element(residues.begin(), residues.end()), 2);
  return static_cast<int>(std::log10(static_cast<float>(largest))) + 2;
}

void packint(std::span<int> values) {
  std::stable_partition(values.begin(), values.end(), [](int v) { return v != 0; });
}

}  // namespace lib
