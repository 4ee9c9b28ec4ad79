// The mixed-radix FFT on boxes of the sizes the fast Fourier synthesis makes (2 N Hmax + 2 points per
// axis), forward, unitary scaling included: the fft3d call on a box kept by the caller (a new box for
// the result at each call), and in place (fftn, as fft3d does on a box given up, which the fast
// synthesis does): every axis (axis 0), or one axis alone, which shows which pass costs what (an axis
// alone other than the first is scaled in a pass of its own).
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "reflections/fast_fourier.hpp"  // for fft3d, fftn

namespace {

fast_fourier::complex_box filled_box(int nx, int ny, int nz) {
  fast_fourier::complex_box box(nx, ny, nz);
  for (std::size_t i = 0; i < box.values.size(); ++i) box.values[i] = {std::sin(0.1 * i), std::cos(0.37 * i)};
  return box;
}

fast_fourier::complex_box box_of(const benchmark::State& state) {
  return filled_box(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                    static_cast<int>(state.range(2)));
}

void BM_Fft3d(benchmark::State& state) {
  const fast_fourier::complex_box box = box_of(state);
  for (auto _ : state) benchmark::DoNotOptimize(fast_fourier::fft3d(box));
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(box.values.size()));
}

// The box in place, every axis (range 3 = 0) or one (1, 2 or 3), forward and inverse in turn so that
// the values stay bounded.
void BM_FftInPlace(benchmark::State& state) {
  fast_fourier::complex_box box = box_of(state);
  const std::vector<int> extents{box.n[0], box.n[1], box.n[2]};
  std::vector<int> axis;
  if (state.range(3) != 0) axis.push_back(static_cast<int>(state.range(3)));
  bool inverse = false;
  for (auto _ : state) {
    fast_fourier::fftn(box.values.data(), extents, axis, inverse);
    inverse = !inverse;
    benchmark::DoNotOptimize(box.values.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(box.values.size()));
}

// The boxes of FOUR maps: N = 3 on Hmax = 1, 2, 3, 4, 5 and 9 (8, 14, 20, 26, 32 and 56 points per axis,
// where fixed costs per line weigh most), N = 3 on Hmax, Kmax, Lmax of (10, 12, 7), (15, 15, 15),
// (20, 16, 12), and cubes of 122 (2 61: 61 is the largest prime factor of a length up to 128, through
// the general odd kernel), 126 (2 3^2 7) and 128 (2^7).
const std::vector<std::vector<std::int64_t>> synthesis_boxes = {
    {8, 8, 8},    {14, 14, 14}, {20, 20, 20},  {26, 26, 26},    {32, 32, 32},    {56, 56, 56},
    {62, 74, 44}, {92, 92, 92}, {122, 98, 74}, {122, 122, 122}, {126, 126, 126}, {128, 128, 128}};

void whole_boxes(benchmark::internal::Benchmark* b) {
  for (const auto& n : synthesis_boxes) b->Args(n);
}

// The smallest FOUR boxes (Hmax N of 0 to 11), whose lines take the straight-line kernels, in place only.
const std::vector<std::int64_t> small_cubes = {2, 4, 6, 10, 12, 16, 18, 24};

void in_place(benchmark::internal::Benchmark* b) {
  for (std::int64_t n : small_cubes)
    for (std::int64_t axis = 0; axis <= 3; ++axis) b->Args({n, n, n, axis});
  for (const auto& n : synthesis_boxes)
    for (std::int64_t axis = 0; axis <= 3; ++axis) b->Args({n[0], n[1], n[2], axis});
}

BENCHMARK(BM_Fft3d)->Apply(whole_boxes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FftInPlace)->Apply(in_place)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
