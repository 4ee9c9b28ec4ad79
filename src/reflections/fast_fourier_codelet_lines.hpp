// The straight-line transforms of short lines, one function per length (for the files
// fast_fourier_codelets*.cpp only: the lengths are compiled a few to a file, side by side).
//
// Each length is written out at compile time from 2-point and odd prime-point transforms, joined by
// the prime-factor map where its two factors are coprime (no rotations between them) and by rotations
// fixed at compile time where they are not (powers of a prime). A line is read once, transformed in
// registers and written back once, straight from and to the interleaved complex values of the array:
// one vector holds the values of two lines at one position, two neighbouring lines of a strided axis in
// one load, two lines of the contiguous axis (or the last lines of stretches of odd length) joined
// from two halves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>  // for std::memcpy between the array and vectors
#include <numeric>  // for std::gcd
#include <type_traits>
#include <utility>

namespace fast_fourier::codelets {

// The part of an axis that one call transforms: stretches [outer0, outer1) (a stretch is `stride`
// lines, span = N stride values), lines [inner0, inner1) of each.
struct lines_part {
  std::size_t stride = 1;
  std::size_t outer0 = 0, outer1 = 0, inner0 = 0, inner1 = 0;
};

// The transform of the lines of `part` of one length, from `from` into `to`, times `scale`.
typedef void part_function(const double* from, double* to, const lines_part& part, bool inverse,
                           double scale);
// One function per length (has_codelet), defined by QUBREX_LINES_OF_LENGTH in the file of its lengths.
part_function lines_of_2, lines_of_3, lines_of_4, lines_of_5, lines_of_6, lines_of_7, lines_of_8, lines_of_9,
    lines_of_10, lines_of_11, lines_of_12, lines_of_13, lines_of_14, lines_of_15, lines_of_16, lines_of_18,
    lines_of_20, lines_of_24, lines_of_32;

namespace unrolled {

// The values of two lines at one position: real, imaginary, real, imaginary.
typedef double pair __attribute__((vector_size(32)));
// One complex value.
typedef double half __attribute__((vector_size(16)));

// Compile-time loops: f(index<0>{}), ..., f(index<N-1>{}), each body with its own constant index.
template <int I>
using index = std::integral_constant<int, I>;
template <typename F, int... I>
__attribute__((always_inline)) inline void each_index(F& f, std::integer_sequence<int, I...>) {
  (f(index<I>{}), ...);
}
template <int N, typename F>
__attribute__((always_inline)) inline void static_for(F&& f) {
  each_index(f, std::make_integer_sequence<int, N>{});
}

// exp(2 pi i m / n) in long double at compile time: the angle is reduced to the first octant exactly
// (m and n are integers), so the quarter and eighth turns come out exact, and the sine and cosine
// there are summed to long double precision; rounded to double, each is the value nearest to the
// true one within the rounding.
constexpr long double pi_long = 3.141592653589793238462643383279502884L;
constexpr long double series_sin(long double x) {
  long double term = x, sum = x;
  for (int k = 1; k < 14; ++k) {
    term *= -x * x / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}
constexpr long double series_cos(long double x) {
  long double term = 1, sum = 1;
  for (int k = 1; k < 14; ++k) {
    term *= -x * x / ((2 * k - 1) * (2 * k));
    sum += term;
  }
  return sum;
}
struct unit {
  long double re, im;
};
constexpr unit turn(long long m, long long n) {
  m %= n;
  if (m < 0) m += n;
  const long long quadrant = 4 * m / n, r = 4 * m - quadrant * n;  // angle quadrant pi/2 + (pi/2) r / n
  long double c = 0, s = 0;
  if (2 * r <= n) {
    c = series_cos(pi_long / 2 * r / n), s = series_sin(pi_long / 2 * r / n);
  } else {
    c = series_sin(pi_long / 2 * (n - r) / n), s = series_cos(pi_long / 2 * (n - r) / n);
  }
  switch (quadrant) {
    case 0:
      return {c, s};
    case 1:
      return {-s, c};
    case 2:
      return {-c, -s};
    default:
      return {s, -c};
  }
}

constexpr bool is_prime(int n) {
  for (int p = 2; p * p <= n; ++p)
    if (n % p == 0) return false;
  return n > 1;
}
// The first factor of a composite length: the whole power of its smallest prime when another prime
// divides it too (the two factors are then coprime), the lower half of the power of a prime power.
constexpr int first_factor(int n) {
  int p = 2;
  while (n % p != 0) ++p;
  int power = 1, exponent = 0, rest = n;
  while (rest % p == 0) rest /= p, power *= p, ++exponent;
  if (rest != 1) return power;
  int lower = 1;
  for (int i = 0; i < exponent / 2; ++i) lower *= p;
  return lower;
}
// The output position k of the prime-factor map: k = k1 mod a and k = k2 mod b.
constexpr int remainder_position(int a, int b, int k1, int k2) {
  for (int k = 0;; ++k)
    if (k % a == k1 && k % b == k2) return k;
}

// p = a + i b and m = a - i b (which may be a or b).
__attribute__((always_inline)) inline void add_sub_i(const pair& a, const pair& b, pair& p, pair& m) {
  const pair s = __builtin_shufflevector(b, b, 1, 0, 3, 2);  // (b_im, b_re)
  const pair u = a + s, v = a - s;
  p = __builtin_shufflevector(v, u, 0, 5, 2, 7);  // (a_re - b_im, a_im + b_re)
  m = __builtin_shufflevector(u, v, 0, 5, 2, 7);
}
// plus = a + sigma i b, minus = a - sigma i b (sigma = +1 inverse, -1 forward)
template <bool Inv>
__attribute__((always_inline)) inline void add_sub_sigma_i(const pair& a, const pair& b, pair& plus,
                                                           pair& minus) {
  if constexpr (Inv)
    add_sub_i(a, b, plus, minus);
  else
    add_sub_i(a, b, minus, plus);
}

// v times exp(sigma 2 pi i m / n); quarter turns are exchanges and sign changes.
template <int N, int M, bool Inv>
__attribute__((always_inline)) inline void rotate(pair& v) {
  constexpr int m = M % N;
  if constexpr (m == 0) {
    return;
  } else if constexpr (2 * m == N) {
    v = -v;
  } else if constexpr (4 * m == N || 4 * m == 3 * N) {
    const pair s = __builtin_shufflevector(v, v, 1, 0, 3, 2);
    if constexpr ((4 * m == N) == Inv)
      v = __builtin_shufflevector(-s, s, 0, 5, 2, 7);  // times i: (-im, re)
    else
      v = __builtin_shufflevector(s, -s, 0, 5, 2, 7);  // times -i: (im, -re)
  } else {
    constexpr unit w = turn(Inv ? m : -m, N);
    constexpr double c = static_cast<double>(w.re), d = static_cast<double>(w.im);
    const pair s = __builtin_shufflevector(v, v, 1, 0, 3, 2);
    v = v * c + s * pair{-d, d, -d, d};  // (re c - im d, im c + re d)
  }
}

template <int N, bool Inv>
__attribute__((always_inline)) inline void dft(pair* x);

// An odd prime p: sums and differences of mirrored inputs halve the multiplications.
template <int P, bool Inv>
__attribute__((always_inline)) inline void odd_prime(pair* x) {
  constexpr int h = (P - 1) / 2;
  pair s[h], d[h];
  pair y0 = x[0];
  static_for<h>([&]<int q>(index<q>) __attribute__((always_inline)) {
    s[q] = x[q + 1] + x[P - 1 - q];
    d[q] = x[q + 1] - x[P - 1 - q];
    y0 += s[q];
  });
  static_for<h>([&]<int j>(index<j>) __attribute__((always_inline)) {
    pair a = x[0], b = {};
    static_for<h>([&]<int q>(index<q>) __attribute__((always_inline)) {
      constexpr unit w = turn((q + 1) * (j + 1), P);
      a += s[q] * static_cast<double>(w.re);
      if constexpr (q == 0)
        b = d[q] * static_cast<double>(w.im);
      else
        b += d[q] * static_cast<double>(w.im);
    });
    add_sub_sigma_i<Inv>(a, b, x[j + 1], x[P - 1 - j]);
  });
  x[0] = y0;
}

// Coprime factors A and B: input n1 B + n2 A (mod N) is point (n1, n2) of an A x B transform, whose
// point (k1, k2) is output k = k1 mod A = k2 mod B; no rotations.
template <int A, int B, bool Inv>
__attribute__((always_inline)) inline void prime_factor(pair* x) {
  constexpr int N = A * B;
  pair a[N];
  static_for<A>([&]<int n1>(index<n1>) __attribute__((always_inline)) {
    static_for<B>([&]<int n2>(index<n2>)
                      __attribute__((always_inline)) { a[n1 * B + n2] = x[(n1 * B + n2 * A) % N]; });
    dft<B, Inv>(a + n1 * B);
  });
  static_for<B>([&]<int k2>(index<k2>) __attribute__((always_inline)) {
    pair column[A];
    static_for<A>([&]<int n1>(index<n1>) __attribute__((always_inline)) { column[n1] = a[n1 * B + k2]; });
    dft<A, Inv>(column);
    static_for<A>([&]<int k1>(index<k1>)
                      __attribute__((always_inline)) { x[remainder_position(A, B, k1, k2)] = column[k1]; });
  });
}

// A power of a prime, N = A B: the A-point transforms of the inputs B apart, rotated by
// exp(sigma 2 pi i n2 k1 / N), then the B-point transforms (Cooley-Tukey).
template <int A, int B, bool Inv>
__attribute__((always_inline)) inline void cooley_tukey(pair* x) {
  constexpr int N = A * B;
  pair y[N];
  static_for<B>([&]<int n2>(index<n2>) __attribute__((always_inline)) {
    pair column[A];
    static_for<A>([&]<int n1>(index<n1>) __attribute__((always_inline)) { column[n1] = x[B * n1 + n2]; });
    dft<A, Inv>(column);
    static_for<A>([&]<int k1>(index<k1>) __attribute__((always_inline)) {
      rotate<N, n2 * k1, Inv>(column[k1]);
      y[k1 * B + n2] = column[k1];
    });
  });
  static_for<A>([&]<int k1>(index<k1>) __attribute__((always_inline)) {
    dft<B, Inv>(y + k1 * B);
    static_for<B>([&]<int k2>(index<k2>) __attribute__((always_inline)) { x[k1 + A * k2] = y[k1 * B + k2]; });
  });
}

// The N-point transform of the two lines of x, in place: x_k = sum_j x_j exp(sigma 2 pi i j k / N).
template <int N, bool Inv>
__attribute__((always_inline)) inline void dft(pair* x) {
  if constexpr (N == 1) {
    return;
  } else if constexpr (N == 2) {
    const pair a = x[0];
    x[0] = a + x[1];
    x[1] = a - x[1];
  } else if constexpr (is_prime(N)) {
    odd_prime<N, Inv>(x);
  } else {
    constexpr int A = first_factor(N), B = N / A;
    if constexpr (std::gcd(A, B) == 1)
      prime_factor<A, B, Inv>(x);
    else
      cooley_tukey<A, B, Inv>(x);
  }
}

// Two neighbouring lines from value `at` on (in doubles), their positions `step` doubles apart.
template <int N, bool Inv, bool Scaled>
__attribute__((always_inline)) inline void neighbours(const double* from, double* to, std::size_t at,
                                                      std::size_t step, double scale) {
  pair x[N];
  static_for<N>([&]<int j>(index<j>) __attribute__((always_inline)) {
    std::memcpy(&x[j], from + at + j * step, sizeof(pair));
    if constexpr (Scaled) x[j] *= scale;
  });
  dft<N, Inv>(x);
  static_for<N>([&]<int j>(index<j>)
                    __attribute__((always_inline)) { std::memcpy(to + at + j * step, &x[j], sizeof(pair)); });
}

// Two lines anywhere (the same line twice for one alone), joined into vectors from their halves.
template <int N, bool Inv, bool Scaled>
__attribute__((always_inline)) inline void apart(const double* from, double* to, std::size_t at0,
                                                 std::size_t at1, std::size_t step, double scale) {
  pair x[N];
  static_for<N>([&]<int j>(index<j>) __attribute__((always_inline)) {
    half lo, hi;
    std::memcpy(&lo, from + at0 + j * step, sizeof(half));
    std::memcpy(&hi, from + at1 + j * step, sizeof(half));
    x[j] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
    if constexpr (Scaled) x[j] *= scale;
  });
  dft<N, Inv>(x);
  static_for<N>([&]<int j>(index<j>) __attribute__((always_inline)) {
    const half lo = __builtin_shufflevector(x[j], x[j], 0, 1), hi = __builtin_shufflevector(x[j], x[j], 2, 3);
    std::memcpy(to + at1 + j * step, &hi, sizeof(half));
    std::memcpy(to + at0 + j * step, &lo, sizeof(half));
  });
}

// Eight neighbouring lines through a buffer: their values at one position are two whole cache lines,
// read once. For a stride of a large power of two, the positions of a line all fall into the same few
// cache sets, which cannot hold them while the lines are transformed two by two.
template <int N, bool Inv>
__attribute__((always_inline)) inline void eight_buffered(const double* from, double* to, std::size_t at,
                                                          std::size_t step) {
  constexpr int width = 16;  // doubles of eight lines at one position
  alignas(64) double buffer[N * width];
  for (int j = 0; j < N; ++j) std::memcpy(buffer + j * width, from + at + j * step, width * sizeof(double));
  for (int p = 0; p < width; p += 4) neighbours<N, Inv, false>(buffer, buffer, p, width, 1.0);
  for (int j = 0; j < N; ++j) std::memcpy(to + at + j * step, buffer + j * width, width * sizeof(double));
}

// Whether the positions of a line of `length` points `stride` values apart crowd the cache sets: an
// eight-way cache of 4096-byte ways holds N lines of that spacing only when their sets are at least
// N / 4 (half its room).
inline bool crowded(int length, std::size_t stride) {
  const std::size_t spacing = stride * 2 * sizeof(double), room = 16384;
  return length * spacing > room && length * std::gcd(spacing, std::size_t(4096)) > room;
}

// Neighbouring lines two by two; a line left over at the end of a stretch waits for the one of the
// next stretch.
template <int N, bool Inv>
__attribute__((always_inline)) inline void lines_of(const double* from, double* to, const lines_part& part) {
  const std::size_t span = 2 * N * part.stride, step = 2 * part.stride;  // in doubles
  const bool buffered = crowded(N, part.stride);
  constexpr std::size_t none = SIZE_MAX;
  std::size_t waiting = none;
  for (std::size_t outer = part.outer0; outer < part.outer1; ++outer) {
    const std::size_t base = outer * span;
    std::size_t inner = part.inner0;
    if (buffered)
      for (; inner + 8 <= part.inner1; inner += 8) eight_buffered<N, Inv>(from, to, base + 2 * inner, step);
    for (; inner + 1 < part.inner1; inner += 2)
      neighbours<N, Inv, false>(from, to, base + 2 * inner, step, 1.0);
    if (inner < part.inner1) {
      if (waiting == none) {
        waiting = base + 2 * inner;
      } else {
        apart<N, Inv, false>(from, to, waiting, base + 2 * inner, step, 1.0);
        waiting = none;
      }
    }
  }
  if (waiting != none) apart<N, Inv, false>(from, to, waiting, waiting, step, 1.0);
}

// The lines of the contiguous axis, read times `scale`, two by two: only the first transformed axis
// is scaled, and it is the contiguous one unless an axis list names another first (then the values are
// scaled after the transform, see transform_axis).
template <int N, bool Inv>
__attribute__((always_inline)) inline void scaled_lines_of(const double* from, double* to,
                                                           const lines_part& part, double scale) {
  std::size_t line = part.outer0;
  for (; line + 1 < part.outer1; line += 2)
    apart<N, Inv, true>(from, to, 2 * N * line, 2 * N * (line + 1), 2, scale);
  if (line < part.outer1) apart<N, Inv, true>(from, to, 2 * N * line, 2 * N * line, 2, scale);
}

template <int N>
__attribute__((always_inline)) inline void lines_any(const double* from, double* to, const lines_part& part,
                                                     bool inverse, double scale) {
  if (scale != 1.0) {
    inverse ? scaled_lines_of<N, true>(from, to, part, scale)
            : scaled_lines_of<N, false>(from, to, part, scale);
  } else {
    inverse ? lines_of<N, true>(from, to, part) : lines_of<N, false>(from, to, part);
  }
}

}  // namespace unrolled

}  // namespace fast_fourier::codelets

// The function of length N, compiled for each instruction set (the vector width of the machine that
// runs); no fused multiply-add, so every set computes the same operations in the same order. Every
// piece of a transform is inlined into the function of its length (the transforms of several lengths
// in one function spill their registers).
#define QUBREX_LINES_OF_LENGTH(N)                                                           \
  __attribute__((target_clones("avx2", "default"))) void lines_of_##N(                      \
      const double* from, double* to, const lines_part& part, bool inverse, double scale) { \
    unrolled::lines_any<N>(from, to, part, inverse, scale);                                 \
  }
