// STAT TOT on a 60 x 60 x 60 cube around a crystal model of 30 atoms (ten water molecules with
// multipoles to quadrupoles), the whole command from its commands file: serial and parallel fills;
// and the gradient norm of the total potential of the same model (18 potentials per node).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "electrostatics/potential.hpp"  // for potentials_setup, potentials
#include "maps/grid_fillers.hpp"         // for charj2dens, charj2grad
#include "model_fill_fixture.hpp"        // for prepare_model_density
#include "shell/calcul_option.hpp"       // for the density and map kinds
#include "shell/filemodule.hpp"          // for the reports and library names
#include "shell/gridmodule.hpp"          // for the grid filled
#include "support/session.hpp"           // for Session::run

namespace {

using bench_fixture::source;

// The current grid: n x n x n nodes over the 12 Angstrom box of the model (map kind GR).
void cube_grid(int n) {
  auto& gm = gridmodule::state;
  calcul_option::state.map_kind = "GR";
  gm.nx = gm.ny = gm.nz = n;
  gm.grid_interval = 12.0 / (n - 1);
  for (auto& row : gm.grid_lim) row = {0.0, 12.0};
  gm.GRIDVALUE.assign(static_cast<std::size_t>(n) * n * n, 0.0);
}

void stat_tot_cube(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    testing_support::Session s;
    bench_fixture::use_source_library(s);
    s.write_file("crystal.par", testing_support::Session::read_file(source / "tests/data/maps/water10.par"));
    // Density kind, map kind, kept symmetry, then the cube dialogue with 60 points per axis.
    s.write_file("job.inp", "crystal.par\nSTAT\nTOT\nCU\n\n\n1.0\n\n\n\n\n\n60 60 60\n\nSTOP\n");
    omp_set_num_threads(threads);
    state.ResumeTiming();
    if (s.run({(s.dir / "job.inp").string()}) != 0) state.SkipWithError("STAT run failed");
  }
  state.counters["nodes/s"] = benchmark::Counter(216000.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The fill alone: the same model, its 30 atoms as the density list, 60 x 60 x 60 nodes.
void charj2dens_fill(benchmark::State& state) {
  testing_support::Session s;
  bench_fixture::prepare_model_density(s, source / "tests/data/maps/water10.par", "TOT ");
  cube_grid(60);
  omp_set_num_threads(static_cast<int>(state.range(0)));
  for (auto _ : state) maps::charj2dens();
  state.counters["nodes/s"] = benchmark::Counter(216000.0, benchmark::Counter::kIsIterationInvariantRate);
}

// GRAD of the total potential: the same atoms as the potential list, 20 x 20 x 20 nodes, each
// node a sixth-order gradient stencil of the potential (in parallel, its notices kept per node).
void charj2grad_potential_fill(benchmark::State& state) {
  testing_support::Session s;
  bench_fixture::prepare_model_density(s, source / "tests/data/maps/water10.par", "TOT ");
  const auto& ac = atom_contrib::state;
  electrostatics::potentials_setup(ac.contrib_dens, ac.ncontrib_dens);
  calcul_option::state.potyp = "TOT";
  cube_grid(20);
  omp_set_num_threads(static_cast<int>(state.range(0)));
  for (auto _ : state) maps::charj2grad(&electrostatics::potentials, "POT");
  state.counters["nodes/s"] = benchmark::Counter(8000.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(charj2grad_potential_fill)
    ->Arg(1)
    ->Arg(omp_get_num_procs())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(charj2dens_fill)
    ->Arg(1)
    ->Arg(omp_get_num_procs())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(stat_tot_cube)
    ->Arg(1)
    ->Arg(omp_get_num_procs())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
