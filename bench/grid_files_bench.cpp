// Benchmarks of the grid files: writing a cube file, and listing the atom images of a cube box
// (generation and duplicate search) for a crystal with lattice-translated kept operations.
#include <benchmark/benchmark.h>

#include <cmath>

#include "grids/cube_file.hpp"
#include "grids/grid_files_fixture.hpp"
#include "grids/grid_output.hpp"

namespace {

void BM_CubeWriter(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  const int n = static_cast<int>(state.range(0));
  std::vector<double> values(static_cast<std::size_t>(n) * n * n);
  for (std::size_t v = 0; v < values.size(); ++v) values[v] = std::exp(-1e-4 * static_cast<double>(v));
  for (auto _ : state) {
    const filemodule::Stream unit = s.open_out(31, "bench.cube");
    grids::writgridcube(unit, "D   ", "TOT ", "mol.par", "", {0.1, 0.1, 0.1}, {0, 0, 0}, n, n, n, values,
                        {10, 10, 10, 90, 90, 90}, 0, {});
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(values.size()));
}
BENCHMARK(BM_CubeWriter)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_ImagesInBox(benchmark::State& state) {
  grid_files_testing::FilesSession s;
  const int natoms = static_cast<int>(state.range(0));
  std::vector<grid_testing::AtomSpec> atoms;
  for (int a = 0; a < natoms; ++a)
    atoms.push_back({"C" + std::to_string(a % 1000), {0.013 * (a % 71), 0.017 * (a % 53), 0.011 * (a % 89)}});
  grid_testing::make_model(atoms, {12, 13, 14});
  const lib::Mat3 one = grid_testing::unit_matrix();
  const lib::Mat3 inv{lib::Vec3{-1, 0, 0}, lib::Vec3{0, -1, 0}, lib::Vec3{0, 0, -1}};
  std::vector<std::pair<lib::Mat3, lib::Vec3>> ops;
  for (int t = -1; t <= 1; ++t) {
    ops.push_back({one, {double(t), 0, 0}});
    ops.push_back({inv, {0, double(t), 0}});
  }
  grid_testing::keep_operations(ops, "AUTO");
  filemodule::state.check.close();  // the listing lines are not part of the measure
  for (auto _ : state)
    benchmark::DoNotOptimize(grids::grid_atoms_in_box({-1.0, -1.0, -1.0}, {2.0, 2.0, 2.0}));
}
BENCHMARK(BM_ImagesInBox)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
