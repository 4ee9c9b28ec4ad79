// The model as the density code sees it: atoms, kappa sets, species radial data, contributing images.
//
// density_setup fills one of these from the molecule, the species and the contributing-atom list;
// tests and benchmarks may build one directly. Indices stored in the records are 1-based, as in
// the molecule (atom numbers, species numbers, kappa-set numbers, symmetry-operation numbers).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace density {

// Row-major 3x3 matrix: m[i][j] is row i, column j.
using Mat3 = std::array<std::array<double, 3>, 3>;
using Vec3 = std::array<double, 3>;

// One term c r^n exp(-zeta r) of a spherical density expansion: its power and exponent (1/Angstrom),
// the core coefficient (core populations included) and the valence coefficient for one electron.
struct SlaterTerm {
  int power = 0;
  double zeta = 0.0;
  double core = 0.0;
  double valence = 0.0;
};

// The radial data of one chemical species.
struct RadialSpecies {
  std::string name = "    ";  // 4 characters; hydrogen is "H   "
  double nval = 0.0;          // neutral valence population
  double pop_val = 0.0;       // valence population of the species table (summed per atom in the listing)
  // Spherical density expansions by orbital type s, p, d, f (an empty type adds nothing).
  std::array<std::vector<SlaterTerm>, 4> orbital;
  // When the terms of an orbital type are the pairs (a <= b, row by row) of Slater functions, the
  // exponents of those functions (1/Angstrom): term (a, b) then has exponent zeta_a + zeta_b.
  // Empty when the terms are given without their basis.
  std::array<std::vector<double>, 4> basis_zeta;
  // Normalised Slater radial function of each multipole level L = 1..7 (index L-1).
  std::array<double, 7> slater_c{};
  std::array<int, 7> slater_n{};
  std::array<double, 7> slater_zeta{};
};

// One atom of the molecule.
struct ModelAtom {
  std::string name = "     ";
  std::string resname = "   ";
  int resnumber = 0;
  std::string axis_code = "   ";
  int species = 0;    // 1-based species number
  int kappa_set = 1;  // 1-based kappa-set number
  int level = 1;      // 1 = P00 only ... 7 = up to l = 6
  Vec3 frac{};        // fractional position
  double occupancy = 1.0;
  double multiplicity = 1.0;
  // pop[0] = Pval, pop[1] = P00, then orders 1..6 in the record order of the parameters file.
  std::array<double, 50> pop{};
  // Local axes in fractional components: x in 0-2, y in 3-5, z in 6-8 (right-handed frame).
  std::array<double, 9> local_axes{};
  // First axis atom of the parameters file (signed: negative when written with a leading "-").
  int first_axis_atom = 0;
};

// The molecule seen by the density: cell matrix, atoms, kappa sets and species.
struct DensityModel {
  Mat3 frac2orth{};  // fractional -> Cartesian (the one global frame)
  std::vector<ModelAtom> atoms;
  std::vector<std::array<double, 8>> kappa;  // kappa[k-1][0] = kappa', [L] = kappa'' of level L
  std::vector<RadialSpecies> species;
  // Optional steps of the population rotation (none when null): the listing of the axis
  // definitions, and the (re)computation of the atoms' local_axes from their axis atoms.
  void (*write_axes_info)() = nullptr;
  void (*compute_local_axes)(DensityModel&) = nullptr;
  // Optional step of the set-up (none when null): (re)builds the species' radial data before they
  // are read.
  void (*load_species)(DensityModel&) = nullptr;
};

// One contributing atom image: position in the map frame (Angstrom), atom number, number of the
// kept symmetry operation (index into the per-operation matrices), species number.
struct Contributor {
  Vec3 xyz{};
  int atom = 0;
  int symop = 1;
  int species = 0;
};

}  // namespace density
