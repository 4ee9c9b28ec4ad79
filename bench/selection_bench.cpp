// Benchmark of the bond search: a protein-like cloud of atoms at liquid density in an oblique cell,
// from a thousand to a hundred thousand atoms; the time per atom stays flat when the search is
// near-linear.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "model/cellmodule.hpp"
#include "selection/bonds.hpp"
#include "support/session.hpp"

namespace {

void BM_BondsCluster(benchmark::State& state) {
  testing_support::Session s;  // trace lines go nowhere: the reports are closed
  const int n = static_cast<int>(state.range(0));
  // About 0.1 atoms per cubic Angstrom, as in a protein crystal.
  const double side = std::cbrt(n / 0.1);
  const lib::Vec3 cell{side, side * 1.1, side * 0.9}, angles{80.0, 100.0, 95.0};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const char* kinds[] = {"C", "H", "N", "O", "H", "C"};
  std::vector<lib::Vec3> xyz(static_cast<std::size_t>(n));
  std::vector<std::string> species(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    xyz[static_cast<std::size_t>(i)] = {u(rng), u(rng), u(rng)};
    species[static_cast<std::size_t>(i)] = std::string(kinds[i % 6]) + "   ";
  }
  const auto g = cellmodule::get_direct_tensor(cell, angles);
  for (auto _ : state) {
    auto table = selection::bonds_cluster(xyz, species, g);
    benchmark::DoNotOptimize(table.nbonds.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BondsCluster)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
