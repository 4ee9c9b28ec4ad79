// The mixed-radix FFT against a direct discrete Fourier transform in long double, and the
// transform's theorems: impulse and constant, Parseval, round trip, shift, Friedel symmetry.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "lib/failure.hpp"
#include "reflections/fast_fourier.hpp"

namespace {

using fast_fourier::complex;
using fast_fourier::complex_box;
using fast_fourier::complex_plane;
using long_complex = std::complex<long double>;

// Direct unitary DFT along one axis of a box, angles reduced exactly (j k mod n) before the sine.
complex_box direct_axis(const complex_box& in, int axis, bool inverse) {
  complex_box out = in;
  const int n = in.n[axis];
  const long double sigma = inverse ? 1.0L : -1.0L;
  const long double scale = 1.0L / std::sqrt(static_cast<long double>(n));
  std::vector<long_complex> roots(n);  // exp(sigma 2 pi i m / n), indexed by j k mod n
  for (int m = 0; m < n; ++m) {
    const long double angle = sigma * 2.0L * std::numbers::pi_v<long double> * m / n;
    roots[m] = long_complex(std::cos(angle), std::sin(angle));
  }
  int idx[3];
  for (idx[2] = 0; idx[2] < in.n[2]; ++idx[2])
    for (idx[1] = 0; idx[1] < in.n[1]; ++idx[1])
      for (idx[0] = 0; idx[0] < in.n[0]; ++idx[0]) {
        if (idx[axis] != 0) continue;
        for (int k = 0; k < n; ++k) {
          long_complex sum = 0;
          for (int j = 0; j < n; ++j) {
            int at[3] = {idx[0], idx[1], idx[2]};
            at[axis] = j;
            const complex v = in.at(at[0], at[1], at[2]);
            sum += long_complex(v.real(), v.imag()) * roots[(static_cast<long long>(j) * k) % n];
          }
          int at[3] = {idx[0], idx[1], idx[2]};
          at[axis] = k;
          out.at(at[0], at[1], at[2]) =
              complex(static_cast<double>(sum.real() * scale), static_cast<double>(sum.imag() * scale));
        }
      }
  return out;
}

complex_box random_box(int nx, int ny, int nz, unsigned seed, bool real_only = false) {
  complex_box box(nx, ny, nz);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (complex& v : box.values) v = complex(u(rng), real_only ? 0.0 : u(rng));
  return box;
}

double max_abs(const complex_box& b) {
  double m = 0;
  for (const complex& v : b.values) m = std::max(m, std::abs(v));
  return m;
}

// Largest difference relative to the largest value of the reference.
double relative_error(const complex_box& got, const complex_box& want) {
  double d = 0;
  for (std::size_t i = 0; i < got.values.size(); ++i)
    d = std::max(d, std::abs(got.values[i] - want.values[i]));
  return d / max_abs(want);
}

TEST(FastFourier, FactorListsOfTheTable) {
  const struct {
    int length;
    std::vector<int> factors;
    int square_count;
  } cases[] = {{2, {2}, 0},
               {8, {2, 2, 2}, 1},
               {12, {2, 3, 2}, 1},
               {16, {4, 4}, 1},
               {30, {2, 3, 5}, 0},
               {48, {4, 3, 4}, 1},
               {64, {4, 4, 4}, 1},
               {72, {3, 2, 2, 2, 3}, 2},
               {1000, {5, 2, 2, 5, 2, 5}, 2},
               {5040, {4, 3, 5, 7, 3, 4}, 2},
               {61, {61}, 0},
               {62, {2, 31}, 0}};
  for (const auto& c : cases) {
    const fast_fourier::factor_list f = fast_fourier::factorize(c.length);
    EXPECT_EQ(f.factors, c.factors) << c.length;
    EXPECT_EQ(f.square_count, c.square_count) << c.length;
  }
}

// Every length the radix kernels and the permutation meet, both directions, against the direct sum.
TEST(FastFourier, OneDimensionalLengthsAgreeWithDirectTransform) {
  for (int n : {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,   16,
                18, 20, 24, 25, 30, 32, 48, 61, 62, 72, 77, 91, 97, 1000, 5040}) {
    const complex_box in = random_box(n, 1, 1, static_cast<unsigned>(n));
    for (bool inverse : {false, true}) {
      const complex_box got = fast_fourier::fft3d(in, inverse);
      EXPECT_LT(relative_error(got, direct_axis(in, 0, inverse)), 1e-12) << n << " inverse " << inverse;
    }
  }
}

// Mixed 3D boxes: the full 3D direct sum on a small one, the separable direct sum on larger ones. The
// lines of an axis go through the rows by blocks of 16, 8, 4 and one: even and odd strides, odd
// lengths on the contiguous axis, and a box large enough to be shared among threads. Short lines are
// transformed two at a time straight in the box: neighbours on a strided axis, the last lines of
// stretches of odd stride joined across stretches and one left alone, lines of a stride of a power of
// two through a buffer (16^3, 8 x 32 x 8), and boxes shared among threads by stretches (20 x 45 x 41)
// and by lines of one stretch (33 x 35 x 32). A box larger than a cache takes its first two axes by
// slabs of planes (24 x 45 x 64: 15 planes on one thread, the last of 4).
TEST(FastFourier, ThreeDimensionalBoxesAgreeWithDirectTransform) {
  const struct {
    int nx, ny, nz;
  } boxes[] = {{6, 5, 7},  {12, 1, 61}, {1, 30, 8},   {62, 14, 9},  {20, 18, 22}, {1, 1, 1},
               {40, 3, 5}, {7, 11, 13}, {14, 22, 26}, {26, 34, 38}, {2, 2, 2},    {16, 16, 16},
               {8, 32, 8}, {15, 9, 32}, {20, 45, 41}, {33, 35, 32}, {24, 10, 4},  {24, 45, 64}};
  for (const auto& b : boxes) {
    const complex_box in = random_box(b.nx, b.ny, b.nz, 7);
    for (bool inverse : {false, true}) {
      const complex_box want = direct_axis(direct_axis(direct_axis(in, 0, inverse), 1, inverse), 2, inverse);
      EXPECT_LT(relative_error(fast_fourier::fft3d(in, inverse), want), 1e-12)
          << b.nx << "x" << b.ny << "x" << b.nz << " inverse " << inverse;
    }
  }
  // the whole triple sum on one box, so a separable reference cannot hide an axis mix-up
  const complex_box in = random_box(4, 3, 5, 11);
  complex_box want(4, 3, 5);
  for (int k1 = 0; k1 < 4; ++k1)
    for (int k2 = 0; k2 < 3; ++k2)
      for (int k3 = 0; k3 < 5; ++k3) {
        long_complex sum = 0;
        for (int j1 = 0; j1 < 4; ++j1)
          for (int j2 = 0; j2 < 3; ++j2)
            for (int j3 = 0; j3 < 5; ++j3) {
              const long double phase =
                  -2.0L * std::numbers::pi_v<long double> *
                  (static_cast<long double>(j1 * k1) / 4 + static_cast<long double>(j2 * k2) / 3 +
                   static_cast<long double>(j3 * k3) / 5);
              const complex v = in.at(j1, j2, j3);
              sum += long_complex(v.real(), v.imag()) * long_complex(std::cos(phase), std::sin(phase));
            }
        sum /= std::sqrt(60.0L);
        want.at(k1, k2, k3) = complex(static_cast<double>(sum.real()), static_cast<double>(sum.imag()));
      }
  EXPECT_LT(relative_error(fast_fourier::fft3d(in), want), 1e-12);
}

TEST(FastFourier, ImpulseAndConstant) {
  complex_box impulse(6, 7, 10);
  impulse.at(0, 0, 0) = 1.0;
  const complex_box spread = fast_fourier::fft3d(impulse);
  for (const complex& v : spread.values) EXPECT_NEAR(std::abs(v - 1.0 / std::sqrt(420.0)), 0.0, 1e-15);

  for (bool inverse : {false, true}) {
    complex_box constant(6, 7, 10);
    for (complex& v : constant.values) v = complex(2.5, -1.0);
    const complex_box peak = fast_fourier::fft3d(constant, inverse);
    EXPECT_NEAR(std::abs(peak.at(0, 0, 0) - complex(2.5, -1.0) * std::sqrt(420.0)), 0.0, 1e-12);
    for (std::size_t i = 1; i < peak.values.size(); ++i) EXPECT_LT(std::abs(peak.values[i]), 1e-13);
  }
}

TEST(FastFourier, ParsevalRoundTripAndInputUnchanged) {
  const complex_box in = random_box(30, 22, 61, 3);
  const complex_box copy = in;
  const complex_box out = fast_fourier::fft3d(in);
  EXPECT_EQ(in.values, copy.values);
  // a box given up is transformed in its own memory, to the same values
  complex_box given = copy;
  const complex* memory = given.values.data();
  const complex_box moved = fast_fourier::fft3d(std::move(given));
  EXPECT_EQ(moved.values.data(), memory);
  EXPECT_EQ(moved.values, out.values);
  double energy_in = 0, energy_out = 0;
  for (std::size_t i = 0; i < in.values.size(); ++i) {
    energy_in += std::norm(in.values[i]);
    energy_out += std::norm(out.values[i]);
  }
  EXPECT_NEAR(energy_out / energy_in, 1.0, 1e-13);
  EXPECT_LT(relative_error(fast_fourier::fft3d(out, true), in), 1e-13);
}

// Moving the data by (s1, s2, s3) multiplies each frequency by exp(-2 pi i k.s/n).
TEST(FastFourier, ShiftTheorem) {
  const int n[3] = {12, 10, 7};
  const int s[3] = {5, 3, 6};
  const complex_box in = random_box(n[0], n[1], n[2], 5);
  complex_box shifted(n[0], n[1], n[2]);
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int k = 0; k < n[2]; ++k)
        shifted.at((i + s[0]) % n[0], (j + s[1]) % n[1], (k + s[2]) % n[2]) = in.at(i, j, k);
  const complex_box f = fast_fourier::fft3d(in), g = fast_fourier::fft3d(shifted);
  complex_box want = f;
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int k = 0; k < n[2]; ++k) {
        const double phase = -2.0 * std::numbers::pi *
                             (static_cast<double>(i * s[0]) / n[0] + static_cast<double>(j * s[1]) / n[1] +
                              static_cast<double>(k * s[2]) / n[2]);
        want.at(i, j, k) = f.at(i, j, k) * std::polar(1.0, phase);
      }
  EXPECT_LT(relative_error(g, want), 1e-12);
}

// The transform of real data holds F(-k) = conj F(k), negative indices wrapped to the end.
TEST(FastFourier, FriedelSymmetryOfRealInput) {
  const int n[3] = {9, 16, 62};
  const complex_box f = fast_fourier::fft3d(random_box(n[0], n[1], n[2], 9, true));
  double worst = 0;
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int k = 0; k < n[2]; ++k)
        worst = std::max(worst, std::abs(f.at(i, j, k) - std::conj(f.at((n[0] - i) % n[0], (n[1] - j) % n[1],
                                                                        (n[2] - k) % n[2]))));
  EXPECT_LT(worst / max_abs(f), 1e-13);
}

// The named axes in their order (one may repeat), each against its direct sum: the first one read
// and scaled on a strided axis, and the 2 x 2 x 2 box taken at once only when its three axes are named.
TEST(FastFourier, AxisListsInAnyOrderAgreeWithDirectTransform) {
  const struct {
    int nx, ny, nz;
    std::vector<int> axes;
  } cases[] = {{2, 2, 2, {3, 1, 2}}, {2, 2, 2, {1, 1, 2}},   {2, 2, 2, {2}},          {16, 16, 16, {3}},
               {8, 32, 8, {3, 2}},   {15, 9, 32, {2, 3}},    {10, 12, 14, {3, 2, 1}}, {6, 7, 20, {3, 3}},
               {24, 45, 64, {1, 2}}, {24, 45, 64, {2, 1, 3}}};
  for (const auto& c : cases) {
    const complex_box in = random_box(c.nx, c.ny, c.nz, 19);
    for (bool inverse : {false, true}) {
      complex_box want = in;
      for (int a : c.axes) want = direct_axis(want, a - 1, inverse);
      EXPECT_LT(relative_error(fast_fourier::fft3d(in, inverse, c.axes), want), 1e-12)
          << c.nx << "x" << c.ny << "x" << c.nz << " axes " << c.axes.size() << " inverse " << inverse;
    }
  }
}

TEST(FastFourier, AxisListAndUnitExtent) {
  const complex_box in = random_box(5, 12, 4, 13);
  EXPECT_LT(relative_error(fast_fourier::fft3d(in, false, {2}), direct_axis(in, 1, false)), 1e-12);
  // an extent of 1 is left alone while the others are transformed
  const complex_box flat = random_box(8, 1, 6, 17);
  EXPECT_LT(relative_error(fast_fourier::fft3d(flat), direct_axis(direct_axis(flat, 0, false), 2, false)),
            1e-12);
  EXPECT_THROW(fast_fourier::fft3d(in, false, {4}), lib::Failure);
}

// The 2D transform of single-precision values against the whole double sum over both axes of the
// widened values; one view reads a transposed array (first index slowest) through its strides.
complex_plane direct_2d(const std::vector<std::complex<float>>& data, int n1, int n2, std::ptrdiff_t s1,
                        std::ptrdiff_t s2, bool inverse, bool axis1, bool axis2) {
  const long double sigma = inverse ? 1.0L : -1.0L;
  // exp(sigma 2 pi i m / n) by m = j k mod n; an axis left alone sums its own index only
  const auto roots = [sigma](int n) {
    std::vector<long_complex> r(n);
    for (int m = 0; m < n; ++m)
      r[m] = std::polar(1.0L, sigma * 2.0L * std::numbers::pi_v<long double> * m / n);
    return r;
  };
  const std::vector<long_complex> r1 = roots(n1), r2 = roots(n2);
  const long double scale = 1.0L / std::sqrt(static_cast<long double>((axis1 ? n1 : 1) * (axis2 ? n2 : 1)));
  complex_plane out(n1, n2);
  for (int k1 = 0; k1 < n1; ++k1)
    for (int k2 = 0; k2 < n2; ++k2) {
      long_complex sum = 0;
      for (int j1 = axis1 ? 0 : k1; j1 < (axis1 ? n1 : k1 + 1); ++j1)
        for (int j2 = axis2 ? 0 : k2; j2 < (axis2 ? n2 : k2 + 1); ++j2) {
          const std::complex<float> v = data[j1 * s1 + j2 * s2];
          sum += long_complex(v.real(), v.imag()) * (axis1 ? r1[(j1 * k1) % n1] : 1.0L) *
                 (axis2 ? r2[(j2 * k2) % n2] : 1.0L);
        }
      sum *= scale;
      out.at(k1, k2) = complex(static_cast<double>(sum.real()), static_cast<double>(sum.imag()));
    }
  return out;
}

double relative_error(const complex_plane& got, const complex_plane& want) {
  double d = 0, m = 0;
  for (std::size_t i = 0; i < got.values.size(); ++i) {
    d = std::max(d, std::abs(got.values[i] - want.values[i]));
    m = std::max(m, std::abs(want.values[i]));
  }
  return d / m;
}

TEST(FastFourier, TwoDimensionalSinglePrecisionAgreesWithDirectTransform) {
  const struct {
    int n1, n2;
    bool transposed;
  } planes[] = {{8, 12, false}, {61, 6, false}, {1, 30, false}, {9, 1, false}, {5, 7, true}, {16, 62, true}};
  for (const auto& p : planes) {
    std::vector<std::complex<float>> data(static_cast<std::size_t>(p.n1) * p.n2);
    std::mt19937 rng(static_cast<unsigned>(p.n1 * 100 + p.n2));
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (auto& v : data) v = {u(rng), u(rng)};
    const std::ptrdiff_t s1 = p.transposed ? p.n2 : 1, s2 = p.transposed ? 1 : p.n1;
    const fast_fourier::float_plane_view view(data.data(), p.n1, p.n2, s1, s2);
    for (bool inverse : {false, true}) {
      const complex_plane got = fast_fourier::fft2d(view, inverse);
      ASSERT_EQ(got.n, (std::array<int, 2>{p.n1, p.n2}));
      EXPECT_LT(relative_error(got, direct_2d(data, p.n1, p.n2, s1, s2, inverse, true, true)), 1e-12)
          << p.n1 << "x" << p.n2 << " inverse " << inverse;
    }
    // one axis only, and a forward-inverse round trip back to the widened input
    EXPECT_LT(relative_error(fast_fourier::fft2d(view, false, {2}),
                             direct_2d(data, p.n1, p.n2, s1, s2, false, false, true)),
              1e-12);
    const complex_plane there = fast_fourier::fft2d(view);
    std::vector<std::complex<float>> narrowed;
    for (const complex& v : there.values) narrowed.emplace_back(v);
    const complex_plane back =
        fast_fourier::fft2d(fast_fourier::float_plane_view(narrowed.data(), p.n1, p.n2), true);
    double worst = 0;
    for (int i = 0; i < p.n1; ++i)
      for (int j = 0; j < p.n2; ++j)
        worst = std::max(worst, std::abs(back.at(i, j) - complex(data[i * s1 + j * s2])));
    EXPECT_LT(worst, 1e-6) << p.n1 << "x" << p.n2;  // the single-precision rounding of the spectrum
  }
  const std::vector<std::complex<float>> small(6);
  EXPECT_THROW(fast_fourier::fft2d(fast_fourier::float_plane_view(small.data(), 2, 3), false, {3}),
               lib::Failure);
}

}  // namespace
