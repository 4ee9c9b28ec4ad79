// The density maps of benzene (hexadecapoles on the carbons, dipoles on the hydrogens, 20 Angstrom
// cubic cell): the STAT fill of a 100 x 100 x 100 box for the NEU and TOT densities on 1, 2, 4 and 8
// threads (points per second, and per second and thread), the LAPL, LAPF, LMED and NCI fills per point, the
// whole STAT command on 200 x 200 x 200 points with one thread and with eight, its fill alone, and the
// phases of that command that follow the fill (the statistics block, the cube file) on one and eight
// threads.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "grids/cube_file.hpp"                 // for writgridcube
#include "maps/grid_fillers.hpp"               // for charj2dens, charj2lapl, charj2_nci
#include "model_fill_fixture.hpp"              // for prepare_model_density
#include "shell/calcul_option.hpp"             // for the map kind
#include "shell/gridmodule.hpp"                // for the grid filled
#include "statistics/statistic_interface.hpp"  // for statistic_3
#include "support/open_stream.hpp"             // for open_stream
#include "support/session.hpp"                 // for Session

namespace {

using bench_fixture::source;
const std::filesystem::path benzene = source / "tests/data/maps/benzene.par";

// The model read, its 12 atoms as the density list (no other image comes within the cut-off of the
// box), the evaluator prepared for the kind, and an n x n x n box of 10 Angstrom around the molecule.
void prepare_benzene(testing_support::Session& s, const std::string& kind, int n) {
  bench_fixture::prepare_model_density(s, benzene, kind);
  auto& gm = gridmodule::state;
  calcul_option::state.map_kind = "GR";
  gm.nx = gm.ny = gm.nz = n;
  gm.grid_interval = 10.0 / (n - 1);
  gm.grid_step = {gm.grid_interval, gm.grid_interval, gm.grid_interval};
  for (auto& row : gm.grid_lim) row = {5.0, 15.0};
  gm.GRIDVALUE.assign(static_cast<std::size_t>(n) * n * n, 0.0);
}

void per_point(benchmark::State& state, double points, int threads) {
  state.counters["points/s"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["points/s/thread"] =
      benchmark::Counter(points / threads, benchmark::Counter::kIsIterationInvariantRate);
}

void stat_fill(benchmark::State& state, const std::string& kind) {
  testing_support::Session s;
  prepare_benzene(s, kind, 100);
  const int threads = static_cast<int>(state.range(0));
  omp_set_num_threads(threads);
  for (auto _ : state) maps::charj2dens();
  per_point(state, 1e6, threads);
}
void BM_StatNeuFill(benchmark::State& state) { stat_fill(state, "NEU "); }
void BM_StatTotFill(benchmark::State& state) { stat_fill(state, "TOT "); }
BENCHMARK(BM_StatNeuFill)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatTotFill)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The TOT fill of the whole command's grid, 200 x 200 x 200 points, with the progress line of each
// plane written on the console as the plane is done (22 lines), on one thread and on eight.
void BM_StatTotFill200(benchmark::State& state) {
  testing_support::Session s;
  prepare_benzene(s, "TOT ", 200);
  const int threads = static_cast<int>(state.range(0));
  omp_set_num_threads(threads);
  for (auto _ : state) maps::charj2dens();
  per_point(state, 8e6, threads);
}
BENCHMARK(BM_StatTotFill200)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The derivative maps on one thread, 30 x 30 x 30 points of the same box.
void BM_LaplPerPoint(benchmark::State& state) {
  testing_support::Session s;
  prepare_benzene(s, "TOT ", 30);
  omp_set_num_threads(1);
  for (auto _ : state) maps::charj2lapl("LAPL");
  per_point(state, 27000.0, 1);
}
BENCHMARK(BM_LaplPerPoint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LapfPerPoint(benchmark::State& state) {
  testing_support::Session s;
  prepare_benzene(s, "TOT ", 30);
  omp_set_num_threads(1);
  for (auto _ : state) maps::charj2lapl("LAPF");
  per_point(state, 27000.0, 1);
}
BENCHMARK(BM_LapfPerPoint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The middle Hessian eigenvalue (LMED), the same for LMIN and LMAX.
void BM_LmedPerPoint(benchmark::State& state) {
  testing_support::Session s;
  prepare_benzene(s, "TOT ", 30);
  omp_set_num_threads(1);
  for (auto _ : state) maps::charj2_eigenval("LMED");
  per_point(state, 27000.0, 1);
}
BENCHMARK(BM_LmedPerPoint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NciPerPoint(benchmark::State& state) {
  testing_support::Session s;
  prepare_benzene(s, "TOT ", 30);
  omp_set_num_threads(1);
  for (auto _ : state) maps::charj2_nci("NCI ");
  per_point(state, 27000.0, 1);
}
BENCHMARK(BM_NciPerPoint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole command from its commands file: density kind, cube map, default box, 200 points per axis.
void BM_StatTotCommand200(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    testing_support::Session s;
    bench_fixture::use_source_library(s);
    s.write_file("benzene.par", testing_support::Session::read_file(benzene));
    s.write_file("job.inp", "benzene.par\nSTAT\nTOT\nCU\n\n\n1.0\n\n\n\n\n\n200 200 200\n\nSTOP\n");
    omp_set_num_threads(threads);
    state.ResumeTiming();
    if (s.run({(s.dir / "job.inp").string()}) != 0) state.SkipWithError("STAT run failed");
  }
  per_point(state, 8e6, threads);
}
BENCHMARK(BM_StatTotCommand200)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The TOT density of the whole command's grid (200^3 points over the 10 Angstrom box), filled once.
const std::vector<double>& grid200() {
  static const std::vector<double> values = [] {
    testing_support::Session s;
    prepare_benzene(s, "TOT ", 200);
    maps::charj2dens();
    return gridmodule::state.GRIDVALUE;
  }();
  return values;
}

// The statistics block of that grid (extremes, trapezoid sum, rms and rmsd) on the report.
void BM_StatStatistics200(benchmark::State& state) {
  const std::vector<double>& values = grid200();
  testing_support::Session s;
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  omp_set_num_threads(static_cast<int>(state.range(0)));
  for (auto _ : state)
    statistic_interface::statistic_3(values, 200, 200, 200, 8000000, filemodule::Stream::report);
  per_point(state, 8e6, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_StatStatistics200)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its cube file, written as the command writes it: a new file, values formatted on all threads
// while one of them writes.
void BM_StatCubeFile200(benchmark::State& state) {
  const std::vector<double>& values = grid200();
  testing_support::Session s;
  const std::filesystem::path file = s.dir / "gridmap.cube";
  const filemodule::Stream unit{31};
  omp_set_num_threads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(file);
    filemodule::open_unit(unit, file.string(), filemodule::OpenMode::staged);
    state.ResumeTiming();
    grids::writgridcube(unit, "D   ", "TOT ", "benzene.par", "", {0.05, 0.05, 0.05}, {5, 5, 5}, 200, 200, 200,
                        values, {20, 20, 20, 90, 90, 90}, 0, {});
  }
  per_point(state, 8e6, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_StatCubeFile200)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
