// Mixed-radix fast Fourier transform: factor steps of 2, 3, 4, 5, 7, 8 and any odd factor, along any
// axis. The lines of the lengths that have straight-line kernels (fast_fourier_codelets.hpp) go there
// instead.
//
// The lines of an axis are transformed a block at a time: the block's lines are gathered into work
// rows that hold one value of every line (real and imaginary parts apart), so that each step of the
// transform is the same arithmetic on whole rows, which the compiler turns into vector instructions.
// Neighbouring lines are moved between the box and the rows by vector shuffles (four lines at two
// positions on the contiguous axis, pairs of lines on the others), as the rows' layout differs from
// the box's interleaved real and imaginary parts.
// The steps are those of Stockham's self-sorting form: each reads one row set and writes the other,
// and the result comes out in natural order without a digit-reversal pass. Rotations come from one
// table of exp(sigma 2 pi i j / n) per axis, each entry from its own sine and cosine, so long lines
// keep full precision (no recurrence drift). The work rows of each thread are kept from call to call.
// The transforms of a block of lines (fast_fourier_blocks.hpp) are compiled one block width to a file
// (fast_fourier_blocks_*.cpp), side by side.
#include "reflections/fast_fourier.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>  // for std::memcpy into vectors
#include <memory>   // for the kept plans
#include <numbers>  // for std::numbers::pi
#include <string>
#include <utility>  // for std::move

#include "lib/failure.hpp"         // for lib::Failure on a bad axis number
#include "platform/resources.hpp"  // for advise_large_pages
#include "reflections/fast_fourier_blocks.hpp"
#include "reflections/fast_fourier_codelets.hpp"

namespace fast_fourier {

factor_list factorize(int length) {
  factor_list result;
  std::vector<int>& f = result.factors;
  int k = length;
  while (k % 16 == 0) {
    f.push_back(4);
    k /= 16;
  }
  for (int j = 3;; j += 2) {
    while (k % (j * j) == 0) {
      f.push_back(j);
      k /= j * j;
    }
    if (static_cast<long long>(j) * j > k) break;
  }
  if (k <= 4) {
    result.square_count = static_cast<int>(f.size());
    if (k != 1) f.push_back(k);
  } else {
    if (k % 4 == 0) {
      f.push_back(2);
      k /= 4;
    }
    result.square_count = static_cast<int>(f.size());
    for (int j = 2; j <= k; j = (j == 2) ? 3 : j + 2) {
      if (k % j == 0) {
        f.push_back(j);
        k /= j;
      }
    }
  }
  for (int i = result.square_count - 1; i >= 0; --i) f.push_back(f[i]);
  return result;
}

using stockham::axis_lines;
using stockham::axis_plan;

stockham::axis_plan::axis_plan(int n, bool inverse) : length(n), sigma(inverse ? 1.0 : -1.0) {
  // The radices: 8 while eight divides, a last 4 or 2, then the odd primes in increasing order.
  std::vector<int> radices;
  int k = n;
  while (k % 8 == 0) radices.push_back(8), k /= 8;
  if (k % 4 == 0) radices.push_back(4), k /= 4;
  if (k % 2 == 0) radices.push_back(2), k /= 2;
  for (int p = 3; k > 1; p += 2) {
    if (static_cast<long long>(p) * p > k) p = k;  // what is left is prime
    while (k % p == 0) radices.push_back(p), k /= p;
  }
  std::vector<double> table_re(n), table_im(n);  // exp(sigma 2 pi i j / n)
  for (int j = 0; j < n; ++j) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(j) / n;
    table_re[j] = std::cos(angle);
    table_im[j] = sigma * std::sin(angle);
  }
  int span = 1;
  for (int p : radices) {
    step_plan s;
    s.radix = p;
    s.span = span;
    largest_radix = std::max(largest_radix, p);
    const long long unit = n / (static_cast<long long>(span) * p);  // table step of exp(2 pi i / (span p))
    s.rotation_re.resize(static_cast<std::size_t>(span) * (p - 1));
    s.rotation_im.resize(s.rotation_re.size());
    for (int kk = 0; kk < span; ++kk)
      for (int r = 1; r < p; ++r) {
        const std::size_t at = static_cast<std::size_t>(kk) * (p - 1) + (r - 1);
        const long long j = static_cast<long long>(r) * kk * unit;  // below n
        s.rotation_re[at] = table_re[j];
        s.rotation_im[at] = table_im[j];
      }
    if (p > 5 && p % 2 == 1) {
      s.cosine.resize(p);
      s.sine.resize(p);
      for (int j = 0; j < p; ++j) {
        const double angle = 2.0 * std::numbers::pi * j / p;
        s.cosine[j] = std::cos(angle);
        s.sine[j] = sigma * std::sin(angle);
      }
    }
    steps.push_back(std::move(s));
    span *= p;
  }
}

namespace {

// The plan of an axis length and direction, kept by the calling thread for the next calls: its tables
// take one sine and cosine per point, as much as transforming a few lines. The plans of a few
// lengths are kept, the oldest given up first.
const axis_plan& plan_of(int length, bool inverse) {
  constexpr std::size_t kept = 8;
  thread_local std::vector<std::unique_ptr<const axis_plan>> plans;
  const double sigma = inverse ? 1.0 : -1.0;
  for (const auto& plan : plans)
    if (plan->length == length && plan->sigma == sigma) return *plan;
  if (plans.size() == kept) plans.erase(plans.begin());
  plans.push_back(std::make_unique<const axis_plan>(length, inverse));
  return *plans.back();
}

// Lines transformed together (by transform_block_of_16): a row is two whole cache lines.
constexpr int lines_per_block = 16;

// The last lines of an axis, fewer than a block: by 8 and 4 (starting at an even line), then one by one.
void transform_last_lines(const axis_plan& plan, const axis_lines& lines, std::size_t l, std::size_t count,
                          const complex* from, complex* to, double scale) {
  const std::size_t end = l + count;
  for (; l + 8 <= end; l += 8) stockham::transform_block_of_8(plan, lines, l, from, to, scale);
  for (; l + 4 <= end; l += 4) stockham::transform_block_of_4(plan, lines, l, from, to, scale);
  for (; l < end; ++l) stockham::transform_block_of_1(plan, lines, l, from, to, scale);
}

// Every line of one axis from `from` into `to` (the same array or another of the same extents),
// multiplied by `scale` on the way.
void transform_axis(const complex* from, complex* to, std::size_t total_count, int axis_length,
                    std::size_t axis_span, bool inverse, double scale, bool shared = true) {
  if (axis_length <= 1) {
    if (from != to || scale != 1.0)
      for (std::size_t i = 0; i < total_count; ++i) to[i] = from[i] * scale;
    return;
  }
  if (codelets::has_codelet(axis_length)) {
    codelets::transform_axis(from, to, total_count, axis_length, axis_span / axis_length, inverse, scale,
                             shared);
    return;
  }
  const axis_plan& plan = plan_of(axis_length, inverse);
  axis_lines lines;
  lines.n = static_cast<std::size_t>(axis_length);
  lines.stride = axis_span / lines.n;
  lines.span = axis_span;
  const std::size_t count = total_count / lines.n;
  const long long blocks = static_cast<long long>(count / lines_per_block);
  const std::size_t rest = blocks * lines_per_block;
  if (shared && total_count >= 32768) {
#pragma omp parallel for schedule(static)
    for (long long block = 0; block < blocks; ++block)
      stockham::transform_block_of_16(plan, lines, static_cast<std::size_t>(block) * lines_per_block, from,
                                      to, scale);
  } else {
    for (long long block = 0; block < blocks; ++block)
      stockham::transform_block_of_16(plan, lines, static_cast<std::size_t>(block) * lines_per_block, from,
                                      to, scale);
  }
  if (rest < count) transform_last_lines(plan, lines, rest, count - rest, from, to, scale);
}

// The first two axes of planes [k0, k1) of a box of three (`plane` values each) on the calling thread.
void transform_planes(const complex* from, complex* to, std::size_t plane, const int* extents, long long k0,
                      long long k1, bool inverse, double scale) {
  const std::size_t count = static_cast<std::size_t>(k1 - k0) * plane;
  const complex* source = from + k0 * plane;
  complex* target = to + k0 * plane;
  transform_axis(source, target, count, extents[0], extents[0], inverse, scale, false);
  transform_axis(target, target, count, extents[1], plane, inverse, 1.0, false);
}

// Boxes of at least `planes_from` values (16 bytes each) take their first two axes by slabs of planes
// of at most `largest_slab` values.
constexpr std::size_t planes_from = 65536, largest_slab = 16384;

// fftn from `from` into `to`: the first transformed axis reads `from`, scales and writes `to`. Nothing
// is allocated, so that a box of a few points costs little more than its arithmetic.
void transform_axes(const complex* from, complex* to, const int* extents, int rank,
                    const std::vector<int>& axes, bool inverse) {
  // the axes in order: all of them when none is named, at most `rank` named ones
  const int count = axes.empty() ? rank : static_cast<int>(std::min<std::size_t>(axes.size(), rank));
  const auto axis = [&axes](int i) { return axes.empty() ? i + 1 : axes[i]; };
  for (int i = 0; i < count; ++i)
    if (axis(i) < 1 || axis(i) > rank)
      throw lib::Failure("fast_fourier: axis " + std::to_string(axis(i)) + " outside 1.." +
                         std::to_string(rank));
  std::size_t total_count = 1;
  for (int b = 0; b < rank; ++b) total_count *= static_cast<std::size_t>(extents[b]);
  if (total_count == 0) return;
  double transformed = 1.0;
  for (int i = 0; i < count; ++i) transformed *= extents[axis(i) - 1];
  double scale = std::sqrt(1.0 / transformed);
  // a box of 2 x 2 x 2 points along its three axes, in any order, at once
  if (rank == 3 && count == 3 && total_count == 8 && extents[0] == 2 && extents[1] == 2 &&
      axis(0) + axis(1) + axis(2) == 6 && axis(0) * axis(1) * axis(2) == 6)
    return codelets::transform_cube_of_two(from, to, scale);
  const complex* source = from;
  int done = 0;
  // A box larger than a processor's cache whose planes fit in it: the first two axes by slabs of planes,
  // so that the box goes through the cache twice instead of three times.
  const std::size_t plane = static_cast<std::size_t>(extents[0]) * extents[1];
  if (rank == 3 && count >= 2 && axis(0) == 1 && axis(1) == 2 && extents[0] > 1 && extents[1] > 1 &&
      total_count >= planes_from && plane <= largest_slab) {
    const int threads = omp_get_max_threads();
    const long long planes = extents[2];
    // slabs of as many planes as the cache holds, at least two slabs per thread
    long long per_slab = static_cast<long long>(largest_slab / plane);
    if (threads > 1) per_slab = std::min(per_slab, planes / (2 * threads));
    if (per_slab >= 1) {
      const long long slabs = (planes + per_slab - 1) / per_slab;
      if (threads == 1) {
        for (long long k = 0; k < planes; k += per_slab)
          transform_planes(from, to, plane, extents, k, std::min(planes, k + per_slab), inverse, scale);
      } else {
#pragma omp parallel for schedule(static)
        for (long long slab = 0; slab < slabs; ++slab)
          transform_planes(from, to, plane, extents, slab * per_slab, std::min(planes, (slab + 1) * per_slab),
                           inverse, scale);
      }
      source = to, scale = 1.0, done = 2;
    }
  }
  for (int i = done; i < count; ++i) {
    const int a = axis(i);
    if (extents[a - 1] <= 1) continue;
    std::size_t span = 1;
    for (int b = 0; b < a; ++b) span *= static_cast<std::size_t>(extents[b]);
    transform_axis(source, to, total_count, extents[a - 1], span, inverse, scale);
    source = to;
    scale = 1.0;
  }
  // no axis to transform: the values are copied (and scaled, by 1 unless an axis of one point repeats)
  if (source == from && (from != to || scale != 1.0))
    for (std::size_t i = 0; i < total_count; ++i) to[i] = from[i] * scale;
}

}  // namespace

void fftradix(complex* values, std::size_t total_count, int axis_length, std::size_t axis_span,
              bool inverse) {
  transform_axis(values, values, total_count, axis_length, axis_span, inverse, 1.0);
}

void fftn(complex* values, const std::vector<int>& extents, const std::vector<int>& axes, bool inverse) {
  transform_axes(values, values, extents.data(), static_cast<int>(extents.size()), axes, inverse);
}

namespace {

// A box of the extents of `values` whose memory is asked for on large pages: a transform of a few
// million points otherwise spends much of its time faulting in the fresh memory page by page.
complex_box fresh_box_like(const complex_box& values) {
  complex_box box;
  box.n = values.n;
  box.values.reserve(values.values.size());
  platform::advise_large_pages(box.values.data(), values.values.size() * sizeof(complex));
  return box;
}

}  // namespace

complex_box fft3d(const complex_box& values, bool inverse, const std::vector<int>& axes) {
  complex_box result = fresh_box_like(values);
  result.values.resize(values.values.size());
  // the first transformed axis reads the input and writes the result
  transform_axes(values.values.data(), result.values.data(), values.n.data(), 3, axes, inverse);
  return result;
}

complex_box fft3d(complex_box&& values, bool inverse, const std::vector<int>& axes) {
  complex_box result = std::move(values);
  transform_axes(result.values.data(), result.values.data(), result.n.data(), 3, axes, inverse);
  return result;
}

complex_plane fft2d(const float_plane_view& values, bool inverse, const std::vector<int>& axes) {
  complex_plane result(values.n[0], values.n[1]);
  for (int j = 0; j < values.n[1]; ++j)
    for (int i = 0; i < values.n[0]; ++i) {
      const std::complex<float> v = values.data[i * values.stride[0] + j * values.stride[1]];
      result.at(i, j) = complex(v.real(), v.imag());
    }
  transform_axes(result.values.data(), result.values.data(), result.n.data(), 2, axes, inverse);
  return result;
}

}  // namespace fast_fourier
