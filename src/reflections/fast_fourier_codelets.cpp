// Straight-line transforms of short lines: the function of each length (fast_fourier_codelet_lines.hpp,
// compiled in the files fast_fourier_codelets_*.cpp) on all the lines of an axis, on all threads when
// the array is large.
#include "reflections/fast_fourier_codelets.hpp"

#include <omp.h>

#include <algorithm>
#include <cstring>  // for std::memcpy between the array and vectors

#include "reflections/fast_fourier_codelet_lines.hpp"

namespace fast_fourier::codelets {
namespace {

using unrolled::pair;

// The function of each length, nullptr where there is none.
part_function* const by_length[] = {
    nullptr,     nullptr,     lines_of_2,  lines_of_3,  lines_of_4,  lines_of_5,  lines_of_6,
    lines_of_7,  lines_of_8,  lines_of_9,  lines_of_10, lines_of_11, lines_of_12, lines_of_13,
    lines_of_14, lines_of_15, lines_of_16, nullptr,     lines_of_18, nullptr,     lines_of_20,
    nullptr,     nullptr,     nullptr,     lines_of_24, nullptr,     nullptr,     nullptr,
    nullptr,     nullptr,     nullptr,     nullptr,     lines_of_32};
constexpr int table_size = static_cast<int>(sizeof by_length / sizeof by_length[0]);

}  // namespace

// Every axis of two points: the 2-point transform, the same both ways, along each axis of the eight
// values in registers (the pairs of values of the first axis are the two halves of a vector).
void transform_cube_of_two(const complex* from, complex* to, double scale) {
  pair v[4];  // (i, j, k) for i = 0 and 1: v[j + 2 k]
  std::memcpy(v, from, sizeof v);
  const pair a0 = v[0] + v[2], a1 = v[1] + v[3], a2 = v[0] - v[2], a3 = v[1] - v[3];
  v[0] = a0 + a1, v[1] = a0 - a1, v[2] = a2 + a3, v[3] = a2 - a3;
  for (pair& b : v) {
    const pair t = __builtin_shufflevector(b, b, 2, 3, 0, 1);
    b = __builtin_shufflevector(b + t, t - b, 0, 1, 6, 7) * scale;
  }
  std::memcpy(to, v, sizeof v);
}

bool has_codelet(int length) { return length >= 0 && length < table_size && by_length[length] != nullptr; }

void transform_axis(const complex* from, complex* to, std::size_t total_count, int length, std::size_t stride,
                    bool inverse, double scale, bool shared) {
  const double* source = reinterpret_cast<const double*>(from);
  double* target = reinterpret_cast<double*>(to);
  const std::size_t outers = total_count / (static_cast<std::size_t>(length) * stride);
  lines_part part;
  part.stride = stride;
  const int threads = shared && total_count >= 32768 ? omp_get_max_threads() : 1;
  if (scale != 1.0 && stride > 1) {  // a strided axis first: transformed, then scaled
    transform_axis(from, to, total_count, length, stride, inverse, 1.0, shared);
    const long long count = 2 * static_cast<long long>(total_count);  // doubles
    if (threads <= 1) {
      for (long long i = 0; i < count; ++i) target[i] *= scale;
    } else {
#pragma omp parallel for schedule(static)
      for (long long i = 0; i < count; ++i) target[i] *= scale;
    }
    return;
  }
  if (threads <= 1) {
    part.outer1 = outers, part.inner1 = stride;
    by_length[length](source, target, part, inverse, scale);
    return;
  }
  // blocks of whole stretches (an even number, so that lines of odd stretches pair), or, when the
  // stretches are few, blocks of 64 lines of each stretch
  if (outers >= 4 * static_cast<std::size_t>(threads)) {
    const std::size_t block = std::max<std::size_t>(2, (outers / (8 * threads) + 1) & ~std::size_t(1));
    const long long blocks = static_cast<long long>((outers + block - 1) / block);
#pragma omp parallel for schedule(static)
    for (long long b = 0; b < blocks; ++b) {
      lines_part mine = part;
      mine.outer0 = static_cast<std::size_t>(b) * block;
      mine.outer1 = std::min(outers, mine.outer0 + block);
      mine.inner1 = stride;
      by_length[length](source, target, mine, inverse, scale);
    }
  } else {
    constexpr std::size_t block = 64;
    const std::size_t per_stretch = (stride + block - 1) / block;
    const long long blocks = static_cast<long long>(outers * per_stretch);
#pragma omp parallel for schedule(static)
    for (long long b = 0; b < blocks; ++b) {
      lines_part mine = part;
      mine.outer0 = static_cast<std::size_t>(b) / per_stretch;
      mine.outer1 = mine.outer0 + 1;
      mine.inner0 = static_cast<std::size_t>(b) % per_stretch * block;
      mine.inner1 = std::min(stride, mine.inner0 + block);
      by_length[length](source, target, mine, inverse, scale);
    }
  }
}

}  // namespace fast_fourier::codelets
