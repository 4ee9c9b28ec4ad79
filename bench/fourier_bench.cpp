// The two Fourier syntheses of the FOUR command on a list of 6000 reflections: the direct
// evaluator per point (as the box, plane, critical-point and gradient fillers call it) and the
// whole-cell fast synthesis on the grid that the fineness N = 3 gives.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "model/params.hpp"                // for the cell of the direct evaluator
#include "reflections/datamodule.hpp"      // for the list and its coefficients
#include "reflections/fast_synthesis.hpp"  // for fft_synthesis
#include "reflections/four_prepar.hpp"     // for tf_module
#include "shell/planmodule.hpp"            // for the map frame
#include "support/session.hpp"             // for a clean module state

namespace {

constexpr int h_max = 10, k_max = 12, l_max = 7;

// Every reflection of a hemisphere of the index box, with smooth made-up coefficients.
void fill_list(std::vector<std::array<int, 3>>& hkl, std::vector<std::complex<float>>& f) {
  for (int l = 0; l <= l_max; ++l)
    for (int k = -k_max; k <= k_max; ++k)
      for (int h = -h_max; h <= h_max; ++h) {
        if (l == 0 && (k < 0 || (k == 0 && h < 0))) continue;
        hkl.push_back({h, k, l});
        const double damping = std::exp(-0.02 * (h * h + k * k + l * l));
        f.emplace_back(static_cast<float>(damping * std::cos(0.3 * h + 0.7 * k)),
                       static_cast<float>(damping * std::sin(0.5 * l - 0.2 * h)));
      }
}

void direct_synthesis_per_point(benchmark::State& state) {
  testing_support::Session s;
  params::mol.cell = {5.3, 6.1, 7.2};
  params::mol.angles = {90, 101, 90};
  std::vector<std::array<int, 3>> hkl;
  auto& dm = datamodule::state;
  fill_list(hkl, dm.FHKL);
  for (const auto& h : hkl) {
    datamodule::reflection_record r;
    r.h = h[0], r.k = h[1], r.l = h[2];
    dm.OBSERV.push_back(r);
  }
  dm.nhkl_ext = static_cast<int>(hkl.size());
  auto& pm = planmodule::state;
  pm.VX = {{{0.19, 0, 0.03}, {0, 0.16, 0}, {0, 0, 0.14}}};
  tf_module::prepare();
  double x = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tf_module::fourier_transform({x, 0.7, 1.3}));
    x += 0.001;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["reflections"] = static_cast<double>(hkl.size());
}

void fast_synthesis_whole_cell(benchmark::State& state) {
  std::vector<std::array<int, 3>> hkl;
  std::vector<std::complex<float>> f;
  fill_list(hkl, f);
  const int n = 3;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        reflections::fft_synthesis(hkl, f, 2 * n * h_max + 2, 2 * n * k_max + 2, 2 * n * l_max + 2, 227.0));
  state.counters["reflections"] = static_cast<double>(hkl.size());
}

BENCHMARK(direct_synthesis_per_point);
BENCHMARK(fast_synthesis_whole_cell)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
