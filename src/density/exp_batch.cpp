// Exponentials of many arguments: Cody-Waite reduction by ln 2, a degree-13 polynomial, and the power
// of two put straight into the exponent bits.
#include "density/exp_batch.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace density {

namespace {

// Below this the result is subnormal and the exponent bits below cannot hold 2^k.
constexpr double kLowestArgument = -708.0;

// The loop of one machine's instruction set; kept free of branches so that it vectorises. Every
// clone computes the same operations in the same order (no fused multiply-add), so the values do not
// depend on which clone runs.
__attribute__((target_clones("avx2", "default"))) bool exp_kernel(const double* __restrict x,
                                                                  double* __restrict out, int n) {
  constexpr double log2e = 1.4426950408889634;
  constexpr double ln2_hi = 6.93147180369123816490e-01;  // ln 2 to 32 bits: k ln2_hi is exact
  constexpr double ln2_lo = 1.90821492927058770002e-10;
  constexpr double shifter = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
  long outside = 0;                               // arguments out of range, flagged without a branch
  for (int i = 0; i < n; ++i) {
    const double xi = x[i];
    outside |= static_cast<long>(xi < kLowestArgument) | static_cast<long>(xi > 0.0);
    const double t = xi * log2e + shifter;  // the low bits of t hold k = round(x / ln 2)
    const double k = t - shifter;
    const double r = (xi - k * ln2_hi) - k * ln2_lo;  // |r| <= ln 2 / 2
    // exp(r) by its Taylor series to r^13 (the next term is below 2^-56 of the sum).
    double p = 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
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
    std::uint64_t t_bits;
    std::memcpy(&t_bits, &t, sizeof t_bits);
    const std::uint64_t scale_bits = (t_bits + 1023) << 52;  // 2^k
    double scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    out[i] = p * scale;
  }
  return outside != 0;
}

}  // namespace

void exp_batch(const double* x, double* out, int n) {
  // Arguments out of the kernel's range are rare (the tightest core functions far from their
  // atom); a NaN argument gives NaN in the kernel already.
  if (!exp_kernel(x, out, n)) return;
  for (int i = 0; i < n; ++i) {
    if (!(x[i] >= kLowestArgument && x[i] <= 0.0)) out[i] = std::exp(x[i]);
  }
}

}  // namespace density
