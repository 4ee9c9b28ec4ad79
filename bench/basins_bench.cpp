// Time of a basin integration: INTE ZC of every atom of the shipped water model (margin 3 A) at grid
// steps of 0.2 and 0.1 A on 1 and 8 threads, the whole command run in-process (wall time; the CPU column
// is the main thread's, the counter the whole process's).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/session.hpp"          // for an in-process run of the program
#include "support/shipped_library.hpp"  // for library_in_ini

namespace {

using testing_support::Session;

// Range 0: 2 for a step of 0.2 A (38 x 33 x 30 cells), 1 for 0.1 A (about 76 x 66 x 61 nodes);
// range 1: threads. The density kind is TOT, or NEU (its own basins, on the exact density) when
// range 2 is 1.
void BM_WaterBasinsZc(benchmark::State& state) {
  const std::filesystem::path source(QUBREX_SOURCE_DIR);
  const std::string step = state.range(0) == 1 ? "0.1" : "0.2";
  const int threads = static_cast<int>(state.range(1));
  const std::string kind = state.range(2) == 1 ? "NEU" : "TOT";
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  const std::clock_t cpu_start = std::clock();
  for (auto _ : state) {
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("water.par", Session::read_file(source / "examples/water.par"));
    s.write_file("job.inp", "water.par\nINTE\nDEN\n" + kind + "\nALL\nEND\n\nZC\nALL\nEND\n3.0\n" + step +
                                "\n\nN\nSTOP\n");
    if (s.run({(s.dir / "job.inp").string()}) != 0) state.SkipWithError("INTE ZC failed");
  }
  omp_set_num_threads(before);
  // The processor time of all threads: against the one-thread run it shows the work that more threads
  // add, which a loaded machine's wall times hide.
  state.counters["cpu_all_threads_s"] = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC /
                                        static_cast<double>(state.iterations());
  state.SetLabel(kind + ", step " + step + " A, " + std::to_string(threads) + " thread(s)");
}
BENCHMARK(BM_WaterBasinsZc)
    ->Args({2, 1, 0})
    ->Args({2, 8, 0})
    ->Args({1, 1, 0})
    ->Args({1, 8, 0})
    ->Args({2, 1, 1})
    ->Args({2, 8, 1})
    ->Args({1, 1, 1})
    ->Args({1, 8, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
