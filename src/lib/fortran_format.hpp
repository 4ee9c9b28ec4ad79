// Fixed-width fields of the Fortran kind (I, F, E, ES, A), value layouts such as "(3F9.5)",
// free-format numbers and list-directed reading: the one place where the program's layouts are made.
//
// Fields follow gfortran's output exactly: values are rounded to nearest from their exact binary
// value (ties to even), a negative value that rounds to zero keeps its sign ("-0.00"), a value that
// does not fit is shown as w asterisks, infinities and NaN are written as gfortran writes them.
// A width of 0 for I and F gives the shortest field (Fortran's I0 and F0.d).
#pragma once

#include <bit>      // for countr_zero, endian: eight digits taken at once
#include <cstdint>  // for the 64-bit mantissa
#include <cstring>  // for memcpy: an unaligned load of eight characters
#if defined(__SSE2__)
#include <emmintrin.h>  // for the digit mask of sixteen characters
#endif
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fortran {

// Iw: right-justified integer; w asterisks when it does not fit.
std::string fmt_i(long long value, int width);
// Iw for a number that must stay readable: one too wide for the field is written whole after one
// blank instead of asterisks (a count, an index or a code the reader needs to see).
std::string fmt_i_whole(long long value, int width);
// Fw.d: fixed point, d decimals rounded to nearest; a leading zero is dropped when it does not fit;
// w asterisks on overflow.
std::string fmt_f(double value, int width, int decimals);
// Ew.d: 0.ddddE+xx (mantissa below 1), a three-digit exponent drops the letter E as Fortran does
// ("0.1000+101"). The leading zero is dropped when it does not fit.
std::string fmt_e(double value, int width, int decimals);
// Ew.dE3: 0.ddddE+xxx, always three exponent digits with the letter E ("0.12345E+100",
// "0.15000E+001"): the form other programs read back whatever the exponent.
std::string fmt_e3(double value, int width, int decimals);
// ESw.d: d.ddddE+xx (a three-digit exponent drops the E, as in fmt_e).
std::string fmt_es(double value, int width, int decimals);
// ESw.dE3: d.ddddE+xxx, always three exponent digits with the letter E.
std::string fmt_es3(double value, int width, int decimals);
// Fw.d, Ew.d and ESw.d for a figure that must stay readable. A finite number that fits its field
// with the letter E of its exponent (if any) is written as fmt_f, fmt_e and fmt_es write it. One that
// does not is written whole, right-justified when narrower than the field, else after one blank:
// F takes the fixed-point form of format_values_whole, or the ES form with d decimals and a
// three-digit exponent when that would pass the field by more than 40 columns ("1.25000000E+299");
// E and ES keep their form and take the letter E with a three-digit exponent ("0.125000E+300",
// "1.2500000E+299"). Infinities and NaN are written as fmt_f, fmt_e and fmt_es write them.
std::string fmt_f_whole(double value, int width, int decimals);
std::string fmt_e_whole(double value, int width, int decimals);
std::string fmt_es_whole(double value, int width, int decimals);
// Aw: the text right-justified in a field of w (padded on the left), or its first w characters.
std::string fmt_a(std::string_view text, int width);

// Numbers in free-format lines: the integer in decimal; the real in its shortest form that reads
// back to the same double ("0.25", "1.0", "1e-05").
std::string free_int(long long value);
std::string free_real(double value);

// A parsed value layout such as "(3F9.5)" or "(2I5)": repeat count, letter, width, decimals.
struct Layout {
  int repeat = 1;
  char kind = 'F';  // 'I', 'F', 'E' or 'A'
  int width = 0;
  int decimals = 0;
};
// Accepts an optional pair of parentheses around [repeat]Iw, [repeat]Fw.d, [repeat]Ew.d or
// [repeat]Aw (letters in either case, blanks around allowed); nullopt for anything else.
std::optional<Layout> parse_layout(std::string_view text);
// Values written with a layout: `repeat` fields to a line, lines joined by '\n' (no final newline).
// Reals written with an I layout are rounded to the nearest integer; numbers written with an A layout
// are shown as asterisks.
std::string format_values(const Layout& layout, std::span<const double> values);
std::string format_values(const Layout& layout, std::span<const int> values);
// The same for the echo of an answer: a number too wide for its field takes the columns it needs
// after one blank instead of asterisks, so that the value taken is shown whole; a real that an F
// field would hold only in more than 40 columns beyond its width takes the ES form with d decimals
// and a three-digit exponent.
std::string format_values_whole(const Layout& layout, std::span<const double> values);
std::string format_values_whole(const Layout& layout, std::span<const int> values);

// List-directed reading: values separated by blanks, tabs or commas (blanks around a comma belong to
// it); a slash ends the list; a text quoted with ' or " is one value ('' or "" inside stands for the
// quote itself); r*v stands for r copies of v. Fails (nullopt) when fewer than n values can be read,
// when one of the first n is empty (two commas with nothing between) or does not read as a number.
// Integers: optional sign and digits, within the range of a 4-byte integer.
// Reals: Fortran forms ("1.5", "-.5E-2", "1.e3", "1.5D0", "1.5+3"), integers, Inf and NaN.
std::optional<std::vector<long long>> read_ints(std::string_view line, std::size_t n);
std::optional<std::vector<double>> read_reals(std::string_view line, std::size_t n);
// The values of a line, as texts (quotes removed), all of them or the first `most`; an empty value
// gives an empty text.
std::vector<std::string> read_words(std::string_view line, std::size_t most = static_cast<std::size_t>(-1));
// How many of the values of a line, from the value `first` (0-based) on, are not empty, counted
// without keeping them (a line of millions of values).
std::size_t count_values(std::string_view line, std::size_t first = 0);
// True when a comma stands between two digits ("5,0"): a number written with a decimal comma,
// which list-directed reading takes as two values.
bool comma_between_digits(std::string_view line);

// One value read as a number, the whole text being the number (no separators).
std::optional<long long> parse_int(std::string_view token);
std::optional<double> parse_real(std::string_view token);

// The number that starts at p (nothing at or after end is read) when it has one of the usual forms:
// an optional "-", one to 19 digits with an optional point among or after them, an optional
// exponent of "E" or "e", an optional sign and one to three digits; the digits making an integer of
// at most 2^53 and the power of ten at most 22 either way (any power for a zero). The integer and
// the power are then exact doubles and one multiplication or division rounds correctly, so the
// value is the one strtod gives. Returns the end of the number (the caller checks what follows),
// or nullptr for any other form, which parse_real reads; `point` tells whether a point was seen.
inline const char* scan_short_real(const char* p, const char* end, double& value, bool& point);

namespace detail {

inline constexpr double kExactTens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr std::uint64_t kIntegerTens[9] = {1,      10,      100,      1000,     10000,
                                                  100000, 1000000, 10000000, 100000000};

// Bytes of eight characters that are not decimal digits, flagged in their high half. A byte is a
// digit when its high half is 3 and adding 6 keeps it so ('0' to '9'); a carry out of a byte only
// disturbs the bytes after it, past the first non-digit.
inline std::uint64_t non_digits(std::uint64_t chars) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  return ((chars & (0xF0 * ones)) ^ (0x30 * ones)) |
         (((chars + 0x06 * ones) & (0xF0 * ones)) ^ (0x30 * ones));
}

// The integer of the first n (1 to 8) digits of eight characters loaded in memory order: the digits
// moved to the top bytes, zeros (leading zero digits) below, then pairs, quads and the eight summed
// by three multiplications.
inline std::uint64_t digits_value(std::uint64_t chars, int n) {
  std::uint64_t d = (chars - 0x3030303030303030u) << (8 * (8 - n));
  d = (d * 2561) >> 8;
  d = ((d & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  return ((d & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
}

inline std::uint64_t load8(const char* p) {
  std::uint64_t chars;
  std::memcpy(&chars, p, 8);
  return chars;
}

// Appends the run of digits at p to mantissa (wrapping past 19 digits: the caller counts them) and
// returns its length. Eight characters are looked at together while eight remain before end.
inline long take_digits(const char*& p, const char* end, std::uint64_t& mantissa) {
  const char* const start = p;
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      const std::uint64_t chars = load8(p);
      const std::uint64_t other = non_digits(chars);
      const int n = other == 0 ? 8 : std::countr_zero(other) >> 3;
      if (n == 0) break;
      mantissa = mantissa * kIntegerTens[n] + digits_value(chars, n);
      p += n;
      if (n < 8) return p - start;
    }
  }
  while (p < end && static_cast<unsigned>(*p - '0') < 10)
    mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  return p - start;
}

// The form the grid writers give every value, 0.ddddddE+dd (one to seven decimals, a two-digit
// exponent), or d.ddddddE+dd as C programs write it, at p, checked at once on the digit mask of its 16
// characters (all in the text) and read with no loop. nullptr for any other form, and where the processor has
// no SSE2.
inline const char* scan_e_form(const char* p, bool negative, double& value) {
#if defined(__SSE2__)
  const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto digits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
      _mm_cmpgt_epi8(chars, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(chars, _mm_set1_epi8('9' + 1)))));
  // A digit and a point, the decimals, then a letter and a sign, two digits and no third.
  if ((digits & 3u) != 1u || p[1] != '.') return nullptr;
  const int n = std::countr_zero(~digits >> 2);
  if (n == 0 || n > 7 || ((digits >> (n + 4)) & 7u) != 3u) return nullptr;
  const char* const e = p + 2 + n;
  if ((e[0] | 0x20) != 'e' || (e[1] != '+' && e[1] != '-')) return nullptr;
  const int exponent = (e[2] - '0') * 10 + (e[3] - '0');
  const int scale = (e[1] == '-' ? -exponent : exponent) - n;
  // The first digit put in the place of the point: the n + 1 digits read together.
  const std::uint64_t mantissa =
      digits_value((load8(p + 1) & ~std::uint64_t{0xFF}) | static_cast<unsigned char>(p[0]), n + 1);
  double v = static_cast<double>(mantissa);
  if (mantissa != 0) {
    if (scale < -22 || scale > 22) return nullptr;
    v = scale < 0 ? v / kExactTens[-scale] : v * kExactTens[scale];
  }
  value = negative ? -v : v;
  return e + 4;
#else
  (void)p, (void)negative, (void)value;
  return nullptr;
#endif
}

}  // namespace detail

inline const char* scan_short_real(const char* p, const char* end, double& value, bool& point) {
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  if constexpr (std::endian::native == std::endian::little) {
    if (end - p >= 16) {
      if (const char* const stop = detail::scan_e_form(p, negative, value)) {
        point = true;
        return stop;
      }
    }
  }
  std::uint64_t mantissa = 0;
  long digits = detail::take_digits(p, end, mantissa);
  int scale = 0;
  point = p < end && *p == '.';
  if (point) {
    ++p;
    const long fraction = detail::take_digits(p, end, mantissa);
    scale = -static_cast<int>(fraction);
    digits += fraction;
  }
  if (digits == 0 || digits > 19) return nullptr;
  if (p < end && (*p == 'E' || *p == 'e')) {
    ++p;
    const bool negative_exponent = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    int exponent = 0, exponent_digits = 0;
    while (p < end && static_cast<unsigned>(*p - '0') < 10 && exponent_digits < 4) {
      exponent = exponent * 10 + (*p++ - '0');
      ++exponent_digits;
    }
    if (exponent_digits == 0 || exponent_digits > 3) return nullptr;
    scale += negative_exponent ? -exponent : exponent;
  }
  if (mantissa > (std::uint64_t{1} << 53)) return nullptr;
  double v = static_cast<double>(mantissa);
  if (mantissa != 0) {
    if (scale < -22 || scale > 22) return nullptr;
    v = scale < 0 ? v / detail::kExactTens[-scale] : v * detail::kExactTens[scale];
  }
  value = negative ? -v : v;
  return p;
}

}  // namespace fortran
