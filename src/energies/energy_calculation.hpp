// The exact atom-pairwise electrostatic energy of fragment A's density in fragment B's potential:
// every pair of an A image and a B image, integrated on the spherical grid of the A image, or, beyond
// 5 Angstrom with the Buckingham flag, summed from the two images' multipole moments.
//
// Usual usage:
//   energies::PairRun run = energies::prepare_pair_run(...);
//   energies::PairEnergy e = energies::energy_calculation(run, bu_flag);   // kJ/mol in e.kj_mol
//   energies::report_short_distances(e);                                    // check-file lines
#pragma once

#include <vector>

#include "energies/pair_run.hpp"  // for PairRun

namespace energies {

constexpr double kj_mol_per_e2_angstrom = 1389.33;
constexpr double multipole_distance = 5.0;

// Energy (e^2/Angstrom) of image i of A with image j of B by the spherical pair integration,
// nuclear term included; short_count counts the evaluations that met a nucleus within 0.05 Angstrom.
double integra_atompairwise_spheric(const PairRun& run, int i, int j, int* short_count);

struct ShortDistancePair {
  int i = 0, j = 0;  // 1-based list entries
  int count = 0;
};

struct PairEnergy {
  double spherical = 0.0;  // e^2/Angstrom
  double multipole = 0.0;  // e^2/Angstrom
  double kj_mol = 0.0;
  int integrated_pairs = 0;
  int multipole_pairs = 0;
  std::vector<ShortDistancePair> short_distances;  // in pair order
};

// The engine: pairs in parallel, summed in pair order (the result does not depend on the threads).
PairEnergy energy_calculation(const PairRun& run, bool bu_flag);
// One check-file line per pair whose integration met nuclei within 0.05 Angstrom.
void report_short_distances(const PairEnergy& e);

}  // namespace energies
