// The mixed-radix FFT on boxes of the sizes the fast Fourier synthesis makes (2 N Hmax + 2 points per
// axis), forward, unitary scaling included: the whole fft3d call (copy of the input, every axis), and
// one axis at a time in place (fftn with an axis list), which shows which pass costs what.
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

// One axis (range 3: 1, 2 or 3) of the box in place, forward and inverse in turn so that the values
// stay bounded.
void BM_FftAxis(benchmark::State& state) {
  fast_fourier::complex_box box = box_of(state);
  const std::vector<int> extents{box.n[0], box.n[1], box.n[2]};
  const std::vector<int> axis{static_cast<int>(state.range(3))};
  bool inverse = false;
  for (auto _ : state) {
    fast_fourier::fftn(box.values.data(), extents, axis, inverse);
    inverse = !inverse;
    benchmark::DoNotOptimize(box.values.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(box.values.size()));
}

// The boxes of FOUR maps: N = 3 on Hmax, Kmax, Lmax of (10, 12, 7), (15, 15, 15), (20, 16, 12), and the
// two largest boxes up to 128^3 (126 = 2 3^2 7, 128 = 2^7).
const std::vector<std::vector<std::int64_t>> synthesis_boxes = {
    {62, 74, 44}, {92, 92, 92}, {122, 98, 74}, {126, 126, 126}, {128, 128, 128}};

void whole_boxes(benchmark::internal::Benchmark* b) {
  for (const auto& n : synthesis_boxes) b->Args(n);
}

void one_axis(benchmark::internal::Benchmark* b) {
  for (const auto& n : synthesis_boxes)
    for (std::int64_t axis = 1; axis <= 3; ++axis) b->Args({n[0], n[1], n[2], axis});
}

BENCHMARK(BM_Fft3d)->Apply(whole_boxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FftAxis)->Apply(one_axis)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
