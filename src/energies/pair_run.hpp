// The prepared state of one pairwise energy computation and the single-atom evaluators that read it:
// the density of one image of fragment A and the potential of one image of fragment B at a point.
//
// Usual usage:
//   energies::PairRun run = energies::prepare_pair_run(model, z, list_a, vsmat_a, list_b, vsmat_b, d, p);
//   double rho = energies::atom_density(run, r, i);    // image i of A (0-based), kind d
//   double v = energies::atom_potential(run, r, j, &n);  // image j of B (0-based), kind p
// Nothing is written during an evaluation: many threads may evaluate one run at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "density/prepared.hpp"          // for density::Prepared
#include "electrostatics/potential.hpp"  // for electrostatics::Prepared
#include "energies/pair_grids.hpp"       // for PairGrids

namespace energies {

struct PairRun {
  std::string d = "TOT";  // density kind of fragment A
  std::string p = "TOT";  // potential kind of fragment B
  std::shared_ptr<const density::Prepared> density_a;
  std::shared_ptr<const electrostatics::Prepared> potential_b;
  // The density kind of the same content as fragment B's potential kind (the far pairs' moments).
  std::string b_kind = "TOT";
  bool b_nuclei = false;         // fragment B's potential kind holds the nuclei
  bool b_point_charges = false;  // COU: the valence populations as point charges
  std::vector<int> species_z;    // atomic number of species q at q-1
  PairGrids grids;
  // Fragment B's potential kind read once, for the evaluations: the spherical terms it takes, the
  // lowest multipole level an atom must have for the kind to see it, and the multipole levels it
  // takes (1-based, before the atom's own level caps them).
  enum class Spherical {
    unit,
    same_kind,
    deformation,
    valence_deformation,
    neutral,
    nuclear,
    point_charges,
    none
  };
  Spherical spherical = Spherical::same_kind;
  int needed_level = 0;
  int first_level = 1, last_level = 7;
};

// True for the density kinds whose nuclei the pair energy adds as point charges.
bool density_has_nuclei(std::string_view d);
// Whether a potential kind can be evaluated atom by atom (CRY, the crystal potential, cannot; neither
// can unknown codes).
bool pair_potential_kind(std::string_view p);

// Builds the run from a model view; list_b's potential tables and multipoles are installed as the
// potential evaluator's.
PairRun prepare_pair_run(const density::DensityModel& model, std::vector<int> species_z,
                         std::vector<density::Contributor> list_a, std::vector<density::Mat3> vsmat_a,
                         std::vector<density::Contributor> list_b, std::vector<density::Mat3> vsmat_b,
                         std::string_view d, std::string_view p);

// Density (e/Angstrom^3) of image i of fragment A at r, kind d of the run, without cut-off.
double atom_density(const PairRun& run, const Vec3& r, int i);
// Potential (e/Angstrom) of image j of fragment B at r, kind p of the run, at any distance (the radial
// tables' tails continue analytically beyond their last point). short_count (when given) counts the
// nuclear terms taken at 0.05 Angstrom or less.
double atom_potential(const PairRun& run, const Vec3& r, int j, int* short_count);

}  // namespace energies
