// Time per atom pair of the spherical pair integration (100 x 1202 points, the density of one image
// times the potential of another), and of the whole exact engine on two small molecules.
#include <benchmark/benchmark.h>

#include <random>

#include "density/density_fixtures.hpp"     // for the hand-made molecule, species and frames
#include "energies/energy_calculation.hpp"  // for the pair integral and the engine

namespace {

using namespace density_fixtures;

// Two copies of the small test molecule (atoms up to l = 6), the second 3.5 A away.
const energies::PairRun& pair_run() {
  static const auto make = [] {
    std::mt19937 gen(7);
    const auto atoms = small_molecule(gen);
    const density::DensityModel model =
        place_in_cell(atoms, frac2orth(12.0, 12.0, 12.0, 90, 90, 90), small_species(), small_kappas());
    const auto a = images_of(model);
    auto b = a;
    for (auto& c : b) c.xyz[2] += 3.5;
    return energies::prepare_pair_run(model, {6, 8, 1}, a, {identity()}, b, {identity()}, "TOT", "TOT");
  };
  static const energies::PairRun run = make();
  return run;
}

void BM_SphericalPairIntegral(benchmark::State& state) {
  const energies::PairRun& run = pair_run();
  int shorts = 0;
  for (auto _ : state) benchmark::DoNotOptimize(energies::integra_atompairwise_spheric(run, 0, 1, &shorts));
  state.SetItemsProcessed(state.iterations());  // items = atom pairs
}
BENCHMARK(BM_SphericalPairIntegral)->Unit(benchmark::kMillisecond);

void BM_EngineSixteenPairs(benchmark::State& state) {
  const energies::PairRun& run = pair_run();
  for (auto _ : state)
    benchmark::DoNotOptimize(energies::energy_calculation(run, state.range(0) != 0).kj_mol);
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_EngineSixteenPairs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
