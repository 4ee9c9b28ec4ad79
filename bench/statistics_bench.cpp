// The statistics passes over a filled 100 x 100 x 100 grid: the block every map filler prints, the
// masked statistics and the two variation measures of GRID STAT.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "shell/filemodule.hpp"                // for the report stream
#include "statistics/masked_statistics.hpp"    // for statistic_mask
#include "statistics/statistic_interface.hpp"  // for statistic_3
#include "statistics/variation.hpp"            // for variation_f1, variation_f2
#include "support/open_stream.hpp"             // for open_stream
#include "support/session.hpp"                 // for Session

namespace {

// Times statistics passes over one synthetic grid, rebuilt identically by each benchmark before
// its timed loop. This side sets the grid's size and the dimensions passed with it. The rate
// counters use a literal 1e6, which equals 100 cubed, so a change of side needs the same change
// there.
constexpr int kSide = 100;

std::vector<double> smooth_grid() {
  std::vector<double> v;
  v.reserve(static_cast<std::size_t>(kSide) * kSide * kSide);
  // The first index runs fastest, so point (i, j, k) sits at i + 100 * (j + 100 * k). The peak at
  // i = 50, j = 40 is 1.0 for k = 0 and 1.099 for k = 99.
  for (int k = 0; k < kSide; ++k)
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i)
        v.push_back(std::exp(-0.01 * ((i - 50) * (i - 50) + (j - 40) * (j - 40))) + 0.001 * k);
  return v;
}

void statistic_3_block(benchmark::State& state) {
  testing_support::Session s;
  // Opened once, ahead of the loop, so that opening the report is not timed and all passes share
  // one stream.
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  const auto v = smooth_grid();
  for (auto _ : state) {
    auto st = statistic_interface::statistic_3(v, kSide, kSide, kSide, static_cast<long long>(v.size()),
                                               filemodule::Stream::report);
    benchmark::DoNotOptimize(st);
  }
  state.counters["values/s"] = benchmark::Counter(1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void masked_statistics(benchmark::State& state) {
  const auto v = smooth_grid();
  std::vector<double> mask(v.size());
  // The mask keeps a disc that widens with k: radius about 15 points at k = 0 and about 26 at k =
  // 99, where the offset 0.099 nearly reaches the threshold.
  for (std::size_t p = 0; p < v.size(); ++p) mask[p] = v[p] > 0.1 ? 1.0 : 0.0;
  for (auto _ : state) benchmark::DoNotOptimize(statistics::statistic_mask(kSide, kSide, kSide, v, mask));
  state.counters["values/s"] = benchmark::Counter(1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void variation_measures(benchmark::State& state) {
  const auto v = smooth_grid();
  for (auto _ : state) {
    benchmark::DoNotOptimize(statistics::variation_f1(v, kSide, kSide, kSide));
    benchmark::DoNotOptimize(statistics::variation_f2(v, kSide, kSide, kSide));
  }
  // Each pass runs both measures but counts the grid once, so a pass of 4 ms reports 2.5e8
  // values/s for the pair.
  state.counters["values/s"] = benchmark::Counter(1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(statistic_3_block)->Unit(benchmark::kMillisecond);
BENCHMARK(masked_statistics)->Unit(benchmark::kMillisecond);
BENCHMARK(variation_measures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
