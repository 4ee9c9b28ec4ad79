// Integer factorials and binomial coefficients, a Gaussian of a 3-vector, and uniform and
// approximately normal pseudo-random numbers.
//
// The random numbers come from one generator of the program (xorshift64*) started from a fixed
// state, so a run gives the same numbers on every machine; reset() starts the sequence again. They
// are routines of the shared numerics that no command of this build draws from: the basin tracer
// starts a generator of its own per trace, so that its paths do not depend on the thread order.
#pragma once

#include <cstdint>

#include "lib/vectors.hpp"  // for Vec3

namespace lib {

// n! in 64-bit integers (exact up to n = 20). A negative n gives n itself, and flag = 1
// (flag is 0 otherwise).
std::int64_t factorial_n(int n);
std::int64_t factorial_n(int n, int& flag);

// n over k. n < 0, k < 0 or k > n writes " ERROR IN BINOMIALCOEF(n, k)" to the stream and ends
// the run.
int binomialcoef(int n, int k);

// exp(-|r|^2).
double gaussian(const Vec3& r);

// Next uniform value in [0, 1).
float random01();
// Sum of n uniform values, centred and scaled to unit variance; not a number for n <= 0.
float gauss_rand(int n);

}  // namespace lib

namespace random_numbers {

struct State {
  std::uint64_t generator = 0x9E3779B97F4A7C15ULL;  // never 0
};
extern State state;
void reset();

}  // namespace random_numbers
