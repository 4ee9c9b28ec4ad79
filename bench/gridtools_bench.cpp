// The GRID work per grid point: the direct Fourier sum of one coefficient over a 32^3 unit-cell grid,
// and the point-wise division and axis exchange of two 100^3 grids.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "grids/map3d.hpp"                // for map
#include "gridtools/grid_arithmetic.hpp"  // for combine, swap_axes
#include "gridtools/grid_fourier.hpp"     // for direct_sum

namespace {

std::vector<double> wavy(int side) {
  std::vector<double> v;
  v.reserve(static_cast<std::size_t>(side) * side * side);
  for (int k = 0; k < side; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) v.push_back(std::sin(0.3 * i) * std::cos(0.2 * j) + 0.01 * k);
  return v;
}

void DirectFourierCoefficient(benchmark::State& state) {
  const int side = 32;
  map_::map m;
  m.nbox = {side, side, side};
  m.grid = wavy(side);
  m.associated = true;
  for (auto _ : state) benchmark::DoNotOptimize(gridtools::direct_sum(m, 3, -2, 5));
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(m.grid.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void DivisionOfTwoGrids(benchmark::State& state) {
  const auto g1 = wavy(100);
  auto g2 = wavy(100);
  for (auto _ : state) {
    auto out = g1;
    benchmark::DoNotOptimize(gridtools::combine(gridtools::Operation::divi, out, g2));
  }
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(g1.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void SwapXZ(benchmark::State& state) {
  const auto g = wavy(100);
  for (auto _ : state) benchmark::DoNotOptimize(gridtools::swap_axes(g, {100, 100, 100}, 0, 2));
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(g.size()), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(DirectFourierCoefficient);
BENCHMARK(DivisionOfTwoGrids);
BENCHMARK(SwapXZ);
BENCHMARK_MAIN();
