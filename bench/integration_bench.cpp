// Time of each grid integration engine: the whole INTE command on the water model for the types O1
// and Z5 (the density evaluator included), and the engines O7, N7 and Z5 on a model-like analytic
// integrand (three exponential atoms) over the same 31 x 31 x 31 box.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "integration/box_engines.hpp"  // for the engines on a given integrand
#include "shell/calcul_option.hpp"      // for the kinds the engines' lines read
#include "support/session.hpp"          // for an in-process run of the program
#include "support/shipped_library.hpp"  // for the atomic library of the session

namespace {

using testing_support::Session;

void inte_command(benchmark::State& state, const std::string& type) {
  for (auto _ : state) {
    state.PauseTiming();
    Session s;
    testing_support::library_in_ini(s);
    std::filesystem::copy_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par",
                               s.dir / "water.par");
    s.write_file("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\n" + type + "\n\nA\n\n31 31 31\n\nSTOP\n");
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.run({(s.dir / "job.inp").string()}));
  }
}

void BM_InteO1Water(benchmark::State& state) { inte_command(state, "O1"); }
void BM_InteZ5Water(benchmark::State& state) { inte_command(state, "Z5"); }

// Three Slater-like atoms: sharp cores, as the density of a small molecule.
double atoms(const integration::Vec3& r) {
  static const double centre[3][3] = {{1.5, 1.5, 1.5}, {2.2, 1.9, 1.5}, {0.8, 1.9, 1.5}};
  static const double zeta[3] = {15.0, 4.0, 4.0};
  double s = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double d = std::sqrt((r[0] - centre[a][0]) * (r[0] - centre[a][0]) +
                               (r[1] - centre[a][1]) * (r[1] - centre[a][1]) +
                               (r[2] - centre[a][2]) * (r[2] - centre[a][2]));
    s += zeta[a] * zeta[a] * zeta[a] * std::exp(-zeta[a] * d) + std::exp(-2.0 * d);
  }
  return s;
}

integration::EngineInput box() {
  integration::EngineInput in;
  in.inpexist = 1;
  in.grid.n = {31, 31, 31};
  in.grid.step = {0.1, 0.1, 0.1};
  in.dV = 0.001;
  return in;
}

template <class Engine>
void engine_on_atoms(benchmark::State& state, Engine engine) {
  Session s;
  calcul_option::state.DENSTYPE = "UNI ";
  calcul_option::state.potyp = "UNI";
  const integration::EngineInput in = box();
  for (auto _ : state) benchmark::DoNotOptimize(engine(in));
}

void BM_Z5Atoms(benchmark::State& state) {
  engine_on_atoms(state, [](const integration::EngineInput& in) {
    return integration::integor5zoom4x3(in, atoms, nullptr);
  });
}
void BM_O7Atoms(benchmark::State& state) {
  engine_on_atoms(state,
                  [](const integration::EngineInput& in) { return integration::integration7(in, atoms); });
}
void BM_N7Atoms(benchmark::State& state) {
  engine_on_atoms(state, [](const integration::EngineInput& in) { return integration::int3or7(in, atoms); });
}

}  // namespace

BENCHMARK(BM_InteO1Water)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InteZ5Water)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Z5Atoms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_O7Atoms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_N7Atoms)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
