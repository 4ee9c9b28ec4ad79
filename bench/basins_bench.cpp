// Time of a basin integration: INTE ZC of every atom of the shipped water model (margin 3 A) at grid
// steps of 0.2 and 0.1 A, the whole command run in-process.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "support/session.hpp"          // for an in-process run of the program
#include "support/shipped_library.hpp"  // for library_in_ini

namespace {

using testing_support::Session;

void BM_WaterBasinsZc(benchmark::State& state) {
  const std::filesystem::path source(QUBREX_SOURCE_DIR);
  const std::string step = state.range(0) == 1 ? "0.1" : "0.2";
  for (auto _ : state) {
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("water.par", Session::read_file(source / "examples/water.par"));
    s.write_file("job.inp",
                 "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nZC\nALL\nEND\n3.0\n" + step + "\n\nN\nSTOP\n");
    if (s.run({(s.dir / "job.inp").string()}) != 0) state.SkipWithError("INTE ZC failed");
  }
  state.SetLabel("step " + step + " A");
}
// Range 1: 0.1 A (about 76 x 66 x 61 nodes); range 2: 0.2 A.
BENCHMARK(BM_WaterBasinsZc)->Arg(2)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
