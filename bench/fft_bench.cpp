// The mixed-radix FFT against FFTW on boxes of the sizes the fast Fourier synthesis makes
// (2 N Hmax + 2 points per axis, fineness N = 3), forward, unitary scaling included on both sides.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

#include "reflections/fast_fourier.hpp"  // for fft3d

namespace {

fast_fourier::complex_box filled_box(int nx, int ny, int nz) {
  fast_fourier::complex_box box(nx, ny, nz);
  for (std::size_t i = 0; i < box.values.size(); ++i) box.values[i] = {std::sin(0.1 * i), std::cos(0.37 * i)};
  return box;
}

void qubrex_fft3d(benchmark::State& state) {
  const fast_fourier::complex_box box = filled_box(
      static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  for (auto _ : state) benchmark::DoNotOptimize(fast_fourier::fft3d(box));
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(box.values.size()));
}

// FFTW with an estimated plan (as a program would make one per map), plus the same copy and scaling.
void fftw_fft3d(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0)), ny = static_cast<int>(state.range(1)),
            nz = static_cast<int>(state.range(2));
  const fast_fourier::complex_box box = filled_box(nx, ny, nz);
  std::vector<std::complex<double>> out(box.values.size());
  // FFTW takes the last index fastest: the box's extents go in reverse
  fftw_plan plan = fftw_plan_dft_3d(nz, ny, nx, reinterpret_cast<fftw_complex*>(out.data()),
                                    reinterpret_cast<fftw_complex*>(out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
  const double scale = 1.0 / std::sqrt(static_cast<double>(box.values.size()));
  for (auto _ : state) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = box.values[i] * scale;
    fftw_execute(plan);
    benchmark::DoNotOptimize(out.data());
  }
  fftw_destroy_plan(plan);
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(box.values.size()));
}

void synthesis_sizes(benchmark::internal::Benchmark* b) {
  b->Args({62, 74, 44})
      ->Args({92, 92, 92})
      ->Args({122, 98, 74})
      ->Args({128, 128, 128})
      ->Args({126, 126, 126});
}

BENCHMARK(qubrex_fft3d)->Apply(synthesis_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(fftw_fft3d)->Apply(synthesis_sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
