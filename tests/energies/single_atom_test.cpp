// The single-atom potential of the pairwise method on a hand-made molecule: its far field, the kinds
// that had no value before (DFV, COU), the levels an atom lacks, and the count of nuclear terms met
// at short distance.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <random>

#include "density/density_fixtures.hpp"
#include "energies/energy_calculation.hpp"

namespace {

using namespace density_fixtures;

energies::PairRun make_run(const char* d, const char* p, double shift, int level_of_c = 7) {
  std::mt19937 gen(11);
  auto atoms = small_molecule(gen);
  atoms[0].level = level_of_c;
  for (int k = 2 + 3 + 5 + 7 + 9; k < 50 && level_of_c < 5; ++k)
    atoms[0].pop[static_cast<std::size_t>(k)] = 0.0;
  const density::DensityModel model =
      place_in_cell(atoms, frac2orth(12.0, 12.0, 12.0, 90, 90, 90), small_species(), small_kappas());
  const auto a = images_of(model);
  auto b = a;
  for (auto& c : b) c.xyz[2] += shift;
  return energies::prepare_pair_run(model, {6, 8, 1}, a, {identity()}, b, {identity()}, d, p);
}

energies::Vec3 along(const energies::PairRun& run, int j, double distance) {
  const auto& c = run.potential_b->list[static_cast<std::size_t>(j)].xyz;
  return {c[0] + 0.6 * distance, c[1] - 0.48 * distance, c[2] + 0.64 * distance};
}

TEST(SingleAtomPotential, SphericalFieldKeepsItsCoulombLawBeyondTheTables) {
  // A spherical kind with its monopole: outside the atom D V(D) is its charge, also past the 35 A
  // of the radial tables.
  for (const char* kind : {"SPH", "P00", "TOT"}) {
    const energies::PairRun run = make_run("TOT", kind, 0.0);
    for (int j = 0; j < 4; ++j) {
      const double at30 = 30.0 * energies::atom_potential(run, along(run, j, 30.0), j, nullptr);
      if (std::string(kind) == "TOT") {
        // Higher multipoles fall faster: only the charge is left far away (the dipole's share of D V
        // halves from 1000 to 2000 A).
        const double far = 1000.0 * energies::atom_potential(run, along(run, j, 1000.0), j, nullptr);
        const double farther = 2000.0 * energies::atom_potential(run, along(run, j, 2000.0), j, nullptr);
        EXPECT_NE(far, 0.0);
        EXPECT_NEAR(farther, far, 1e-3 * std::abs(far) + 1e-4) << kind << " " << j;
        continue;
      }
      for (double d : {34.95, 36.0, 50.0, 120.0})
        EXPECT_NEAR(d * energies::atom_potential(run, along(run, j, d), j, nullptr), at30,
                    1e-6 * std::abs(at30) + 1e-12)
            << kind << " atom " << j << " at " << d;
    }
  }
}

TEST(SingleAtomPotential, ValenceDeformationAndPointChargesHaveValues) {
  const energies::PairRun dfv = make_run("TOT", "DFV", 0.0);
  const energies::PairRun dfs = make_run("TOT", "DFS", 0.0);
  const energies::PairRun p00 = make_run("TOT", "P00", 0.0);
  const energies::PairRun cou = make_run("TOT", "COU", 0.0);
  for (int j = 0; j < 4; ++j)
    for (double d : {0.3, 1.2, 4.0}) {
      const auto r = along(dfv, j, d);
      // DFS = the spherical deformation (DFV) + the monopole term.
      EXPECT_NEAR(energies::atom_potential(dfv, r, j, nullptr) + energies::atom_potential(p00, r, j, nullptr),
                  energies::atom_potential(dfs, r, j, nullptr), 1e-12);
      const auto& atom = cou.density_a->model.atoms[static_cast<std::size_t>(j)];
      EXPECT_NEAR(energies::atom_potential(cou, r, j, nullptr),
                  atom.pop[0] * atom.occupancy / atom.multiplicity / d, 1e-12);
    }
}

TEST(SingleAtomPotential, MissingLevelsGiveExactlyZero) {
  const energies::PairRun run = make_run("TOT", "HEX", 0.0, 4);
  EXPECT_EQ(energies::atom_potential(run, along(run, 0, 1.3), 0, nullptr), 0.0);
  const energies::PairRun full = make_run("TOT", "HEX", 0.0, 7);
  EXPECT_NE(energies::atom_potential(full, along(full, 0, 1.3), 0, nullptr), 0.0);
}

TEST(PairEngine, ShortDistancesAreCountedOncePerPair) {
  // Fragment B on top of fragment A: every pair of an atom with itself meets its nucleus.
  const energies::PairRun run = make_run("TOT", "TOT", 0.0);
  const energies::PairEnergy e = energies::energy_calculation(run, true);
  EXPECT_EQ(e.integrated_pairs, 16);
  EXPECT_EQ(e.multipole_pairs, 0);
  int self = 0;
  for (const auto& s : e.short_distances) {
    EXPECT_GT(s.count, 0);
    self += s.i == s.j;
  }
  EXPECT_EQ(self, 4);
  EXPECT_LE(e.short_distances.size(), 16u);
}

TEST(PairEngine, SphericalRoadForEveryPairWithoutTheFlag) {
  const energies::PairRun run = make_run("DEF", "DEF", 6.0);
  const energies::PairEnergy sp = energies::energy_calculation(run, false);
  EXPECT_EQ(sp.integrated_pairs, 16);
  double sum = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) sum += energies::integra_atompairwise_spheric(run, i, j, nullptr);
  EXPECT_NEAR(sp.kj_mol, sum * 1389.33, 1e-9 * std::abs(sum * 1389.33));
}

// The engine spreads the shells of its pairs over the threads: each pair's count of near-nucleus
// points and the total are the same to the last bit as the pairs integrated one by one on one thread
// and added in pair order.
TEST(PairEngine, SameEnergiesOnSeveralThreadsAsPairByPair) {
  const energies::PairRun run = make_run("NEU", "TOT", 0.0);
  double spherical = 0.0;
  std::vector<int> shorts;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      int count = 0;
      spherical += energies::integra_atompairwise_spheric(run, i, j, &count);
      shorts.push_back(count);
    }
  omp_set_num_threads(4);
  const energies::PairEnergy e = energies::energy_calculation(run, false);
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(e.spherical, spherical);
  std::vector<int> counted(16, 0);
  for (const auto& s : e.short_distances)
    counted[static_cast<std::size_t>((s.i - 1) * 4 + s.j - 1)] = s.count;
  EXPECT_EQ(counted, shorts);
  EXPECT_GT(e.short_distances.size(), 0u);
}

}  // namespace
