// Exponentials of many arguments at once, in a loop the compiler turns into vector instructions:
// the radial terms of one atom image need the exponentials of all its Slater exponents at one
// distance.
#pragma once

#include <cmath>    // for std::exp, the arguments out of range
#include <cstdint>  // for the bits of the power of two
#include <cstring>  // for memcpy between bits and doubles

namespace density {

// out[i] = exp(x[i]) for i < n, within one unit in the last place of the correctly rounded value
// (glibc's exp is within half of one), for any x <= 0; a positive x is handed to std::exp.
// The result of each element does not depend on n, on its position or on the machine.
void exp_batch(const double* x, double* out, int n);

// Below this the result is subnormal and the exponent bits cannot hold 2^k.
inline constexpr double kLowestExpArgument = -708.0;

// out = exp(x) for x in [kLowestExpArgument, 0]: Cody-Waite reduction by ln 2, a degree-13 polynomial,
// and the power of two put straight into the exponent bits. T is double (Bits std::uint64_t) or a
// GCC vector of doubles (Bits the vector of as many 64-bit integers): each element takes the same
// operations in the same order. (By reference: a vector by value would have an ABI of its own.)
template <class T, class Bits>
__attribute__((always_inline)) inline void exp_in_range(const T& x, T& out) {
  constexpr double log2e = 1.4426950408889634;
  constexpr double ln2_hi = 6.93147180369123816490e-01;  // ln 2 to 32 bits: k ln2_hi is exact
  constexpr double ln2_lo = 1.90821492927058770002e-10;
  constexpr double shifter = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
  const T t = x * log2e + shifter;                // the low bits of t hold k = round(x / ln 2)
  const T k = t - shifter;
  const T r = (x - k * ln2_hi) - k * ln2_lo;  // |r| <= ln 2 / 2
  // exp(r) by its Taylor series to r^13 (the next term is below 2^-56 of the sum).
  T p = r * (1.0 / 6227020800.0) + 1.0 / 479001600.0;
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  Bits t_bits;
  std::memcpy(&t_bits, &t, sizeof t_bits);
  const Bits scale_bits = (t_bits + 1023) << 52;  // 2^k
  T scale;
  std::memcpy(&scale, &scale_bits, sizeof scale);
  out = p * scale;
}

// The loop of exp_batch, for callers that are themselves compiled for several instruction sets (it
// takes theirs): exp_in_range on each argument, free of branches so that it vectorises; every
// instruction set computes the same operations in the same order (no fused multiply-add), so the
// values do not depend on the machine. True when an argument is outside [kLowestExpArgument, 0]:
// its value is then exp_fix_outside's to give.
__attribute__((always_inline)) inline bool exp_values(const double* __restrict x, double* __restrict out,
                                                      int n) {
  long outside = 0;  // arguments out of range, flagged without a branch
  for (int i = 0; i < n; ++i) {
    const double xi = x[i];
    outside |= static_cast<long>(xi < kLowestExpArgument) | static_cast<long>(xi > 0.0);
    exp_in_range<double, std::uint64_t>(xi, out[i]);
  }
  return outside != 0;
}

// The arguments out of exp_values' range, by std::exp (rare: the tightest core functions far from
// their atom); a NaN argument gives NaN in the loop already.
inline void exp_fix_outside(const double* x, double* out, int n) {
  for (int i = 0; i < n; ++i) {
    if (!(x[i] >= kLowestExpArgument && x[i] <= 0.0)) out[i] = std::exp(x[i]);
  }
}

}  // namespace density
