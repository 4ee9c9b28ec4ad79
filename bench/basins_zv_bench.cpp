// Time of a basin integration on the potential's own basins: INTE ZV of the shipped water model,
// the potential integrated over all three basins (margin 1 A, step 0.35 A), and that run followed by
// the density in the O1 potential basin, on 1, 2, 4 and 8 threads, the whole commands in-process
// (wall time; the CPU column is the main thread's, the counter the whole process's).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/session.hpp"          // for an in-process run of the program
#include "support/shipped_library.hpp"  // for library_in_ini

namespace {

using testing_support::Session;

// The potential over the potential basins of every atom.
const std::string potential_run = "INTE\nPOT\nTOT\nALL\nEND\n\nZV\nALL\nEND\n1.0\n0.35\n\nN\n";
// The density in the potential basin of O1.
const std::string density_run = "INTE\nDEN\nTOT\nALL\nEND\n\nZV\nATOM\nO1\nEND\n1.0\n0.35\n\nN\n";

// Range 0: 0 the potential run alone, 1 followed by the density run; range 1: threads.
void BM_WaterBasinsZv(benchmark::State& state) {
  const std::filesystem::path source(QUBREX_SOURCE_DIR);
  const bool with_density = state.range(0) == 1;
  const int threads = static_cast<int>(state.range(1));
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  const std::clock_t cpu_start = std::clock();
  std::uintmax_t check_bytes = 0;
  for (auto _ : state) {
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("water.par", Session::read_file(source / "examples/water.par"));
    s.write_file("job.inp", "water.par\n" + potential_run + (with_density ? density_run : "") + "STOP\n");
    if (s.run({(s.dir / "job.inp").string()}) != 0) state.SkipWithError("INTE ZV failed");
    check_bytes = std::filesystem::file_size(s.dir / "qubrex.check");
  }
  omp_set_num_threads(before);
  state.counters["cpu_all_threads_s"] = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC /
                                        static_cast<double>(state.iterations());
  state.counters["check_file_bytes"] = static_cast<double>(check_bytes);
  state.SetLabel(std::string(with_density ? "potential, then density in O1" : "potential") + ", " +
                 std::to_string(threads) + " thread(s)");
}
BENCHMARK(BM_WaterBasinsZv)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
