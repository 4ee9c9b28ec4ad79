// The quick reader of the short real numbers that grid files are made of (the forms the grid writers
// and C programs give), which parse_real and the grid readers try before the general reading. Apart
// from lib/fortran_format.hpp so that the many sources that write fields do not read the processor's
// vector intrinsics.
#pragma once

#include <bit>      // for countr_zero, endian: eight digits taken at once
#include <cstdint>  // for the 64-bit mantissa
#include <cstring>  // for memcpy: an unaligned load of eight characters
#if defined(__SSE2__)
#include <emmintrin.h>  // for the digit mask of sixteen characters
#endif

namespace fortran {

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
