// Mixed-radix fast Fourier transform of complex double arrays of any extents (module fast_fourier).
//
// The transform is unitary: F(k) = P^(-1/2) sum_j a(j) exp(sigma 2 pi i sum_a j_a k_a / n_a), over the
// transformed axes a (P the product of their extents), sigma = -1 forward, +1 inverse. Index 0 of
// every axis is the first element; negative frequencies wrap to the end of the axis. Any length goes:
// lines of up to 16 points and of 18, 20, 24 and 32 have straight-line kernels of their own; in longer
// ones the factors 2, 3, 4, 5, 7 and 8 have their own kernels, any other odd factor (a large prime too)
// the general one.
//
// Usual usage:
//   fast_fourier::complex_box box(nx, ny, nz);       // zero-filled, first index fastest
//   box.at(i, j, k) = ...;                            // 0-based
//   fast_fourier::complex_box out = fast_fourier::fft3d(box);        // forward
//   fast_fourier::complex_box back = fast_fourier::fft3d(out, true); // inverse
//   fast_fourier::complex_box map = fast_fourier::fft3d(std::move(box));  // box no longer needed
//   fast_fourier::complex_plane p = fast_fourier::fft2d(fast_fourier::float_plane_view(data, n1, n2));
#pragma once

#include <array>
#include <complex>  // for std::complex<double>, the value type
#include <cstddef>
#include <vector>

namespace fast_fourier {

using complex = std::complex<double>;

// A rank-3 box of complex doubles, first index fastest.
struct complex_box {
  std::array<int, 3> n{0, 0, 0};
  std::vector<complex> values;

  complex_box() = default;
  complex_box(int nx, int ny, int nz) : n{nx, ny, nz}, values(static_cast<std::size_t>(nx) * ny * nz) {}
  std::size_t index(int i, int j, int k) const {
    return static_cast<std::size_t>(i) +
           static_cast<std::size_t>(n[0]) * (j + static_cast<std::size_t>(n[1]) * k);
  }
  complex& at(int i, int j, int k) { return values[index(i, j, k)]; }
  const complex& at(int i, int j, int k) const { return values[index(i, j, k)]; }
};

// A rank-2 array of complex doubles, first index fastest.
struct complex_plane {
  std::array<int, 2> n{0, 0};
  std::vector<complex> values;

  complex_plane() = default;
  complex_plane(int n1, int n2) : n{n1, n2}, values(static_cast<std::size_t>(n1) * n2) {}
  std::size_t index(int i, int j) const {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(n[0]) * j;
  }
  complex& at(int i, int j) { return values[index(i, j)]; }
  const complex& at(int i, int j) const { return values[index(i, j)]; }
};

// A read-only view of a rank-2 array of single-precision complex values with any strides (in
// values): element (i, j), 0-based, is data[i * stride[0] + j * stride[1]].
struct float_plane_view {
  const std::complex<float>* data = nullptr;
  std::array<int, 2> n{0, 0};
  std::array<std::ptrdiff_t, 2> stride{1, 0};

  float_plane_view() = default;
  // A contiguous array, first index fastest.
  float_plane_view(const std::complex<float>* first, int n1, int n2)
      : data(first), n{n1, n2}, stride{1, n1} {}
  float_plane_view(const std::complex<float>* first, int n1, int n2, std::ptrdiff_t stride1,
                   std::ptrdiff_t stride2)
      : data(first), n{n1, n2}, stride{stride1, stride2} {}
};

// Order of the factor steps for one axis length: square factors first, square-free ones in the
// middle, the square factors again mirrored last (16 -> 4 4, 72 -> 3 2 2 2 3, 61 -> 61).
// `square_count` is the number of leading square factors.
struct factor_list {
  std::vector<int> factors;
  int square_count = 0;
};
factor_list factorize(int length);

// A new box holding the transform of `values` along `axes` (1-based axis numbers, in that order;
// empty = 1, 2, 3). `values` is left unchanged. An axis number outside 1..3 throws lib::Failure.
complex_box fft3d(const complex_box& values, bool inverse = false, const std::vector<int>& axes = {});
// The same for a box the caller gives up (fft3d(std::move(box))): transformed in its own memory,
// which a box of a few million points then neither copies nor faults in afresh.
complex_box fft3d(complex_box&& values, bool inverse = false, const std::vector<int>& axes = {});

// The same for a rank-2 array of single-precision values, widened to double precision into the new
// array (first index fastest, whatever the strides of the view). An axis number outside 1..2 throws.
complex_plane fft2d(const float_plane_view& values, bool inverse = false, const std::vector<int>& axes = {});

// Transforms `values`, seen as an array of `extents` (first index fastest), in place along `axes`
// (1-based; empty = all), scaled once by the inverse square root of the transformed point count.
void fftn(complex* values, const std::vector<int>& extents, const std::vector<int>& axes, bool inverse);

// Transforms every line of one axis in place, unscaled. `axis_span` is the product of the extents
// of this axis and of every axis before it; `total_count` the product of all extents.
void fftradix(complex* values, std::size_t total_count, int axis_length, std::size_t axis_span, bool inverse);

}  // namespace fast_fourier
