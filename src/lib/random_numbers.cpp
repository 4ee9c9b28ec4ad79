// Factorials, binomial coefficients and the program's pseudo-random numbers.
#include "lib/random_numbers.hpp"

#include <cmath>
#include <string>

#include "lib/failure.hpp"         // for Failure
#include "lib/fortran_format.hpp"  // for fmt_i

namespace random_numbers {

State state;

void reset() { state = State{}; }

}  // namespace random_numbers

namespace lib {

std::int64_t factorial_n(int n, int& flag) {
  flag = 0;
  if (n < 0) {
    flag = 1;
    return n;
  }
  // Unsigned products wrap past 20! instead of overflowing, a limit the callers respect.
  std::uint64_t result = 1;
  for (int i = 2; i <= n; ++i) result *= static_cast<std::uint64_t>(i);
  return static_cast<std::int64_t>(result);
}

std::int64_t factorial_n(int n) {
  int flag = 0;
  return factorial_n(n, flag);
}

int binomialcoef(int n, int k) {
  if (n < 0 || k < 0 || k > n)  // an impossible coefficient is a failure of the run
    throw Failure(" ERROR IN BINOMIALCOEF(" + fortran::fmt_i(n, 5) + fortran::fmt_i(k, 5) + ")");
  if (k == n) return 1;
  // Exact in 64 bits by the multiplicative form: the same values as n! / (k! (n-k)!) within the
  // routine's range, and no overflow of the factorials beyond it.
  std::uint64_t c = 1;
  for (int i = 0; i < k; ++i) c = c * static_cast<std::uint64_t>(n - i) / static_cast<std::uint64_t>(i + 1);
  return static_cast<int>(c);
}

double gaussian(const Vec3& r) {
  const double d = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  return std::exp(-(d * d));
}

float random01() {
  // xorshift64*: full period 2^64 - 1; the top 24 bits make the single-precision value.
  std::uint64_t& x = random_numbers::state.generator;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  const std::uint64_t bits = (x * 0x2545F4914F6CDD1DULL) >> 40;
  return static_cast<float>(bits) * (1.0f / 16777216.0f);
}

float gauss_rand(int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(random01());
  const float root_n = std::sqrt(static_cast<float>(n));
  const float root_12 = std::sqrt(12.0f);
  return static_cast<float>((sum - 0.5 * n) / static_cast<double>(root_n) * static_cast<double>(root_12));
}

}  // namespace lib
