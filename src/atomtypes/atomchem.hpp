// Spherical core and valence densities of every species as sums of Slater-type terms
// c r^n exp(-a r) (r in Angstrom, electrons per Angstrom^3), built from the orbital populations and
// wave functions of the species table.
//
// Usual usage (after species::set_library):
//   species::chempops();
//   const auto& t = atomchem::state;                 // species i (1-based) is row i - 1
//   for (int k = 0; k < t.NTMS[i - 1]; ++k)
//     rho += t.VAL_CNS[i - 1][k] * pow(r, t.NTS[i - 1][k]) * exp(-t.AS[i - 1][k] * r);
//
// Term k of an orbital type with N Slater functions is the pair (a, b), a <= b, counted row by row:
// (1,1), (1,2) ... (1,N), (2,2) ... (N,N). The core terms integrate (4 pi r^2 dr) to the core
// electrons; the valence terms to one electron when the populated non-core orbitals are exactly the
// valence ones (a species without valence electrons has zero valence terms).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "atomtypes/chemtypes.hpp"  // for max_terms

namespace atomchem {

using IntRows = std::vector<std::vector<int>>;
using RealRows = std::vector<std::vector<double>>;

struct State {
  std::vector<int> NTMS, NTMP, NTMD, NTMF;      // [species] number of terms of the type
  IntRows NTS, NTP, NTD, NTF;                   // [species][term] power of r
  RealRows AS, AP, AD, AF;                      // [species][term] exponent (Angstrom^-1)
  RealRows COR_CNS, COR_CNP, COR_CND, COR_CNF;  // [species][term] core coefficient
  RealRows VAL_CNS, VAL_CNP, VAL_CND, VAL_CNF;  // [species][term] valence coefficient
};
inline State state;
inline void reset() { state = State{}; }

// The five arrays of orbital type t (0 s, 1 p, 2 d, 3 f), for loops over the types.
struct TypeArrays {
  std::vector<int>& NTM;
  IntRows& NT;
  RealRows& A;
  RealRows& COR_CN;
  RealRows& VAL_CN;
};
TypeArrays type_arrays(int t);

}  // namespace atomchem

namespace species {

// Frees and re-creates the twenty arrays for nchemlist species, zeroed.
void allochem();
// Fills module atomchem from the species table.
void chempops();

// One orbital of population P: the pair terms of phi^2 normalised to P electrons. zeta (bohr^-1,
// converted to Angstrom^-1 in place) and coef (multiplied by the Slater normalisation in place)
// hold nsto values. Mode "STAT": density terms (4 pi applied, powers of r in the density); any other
// mode: radial distribution terms (r^2 phi^2, integral over r alone equal to P).
void rhowavef(int nsto, int nterm, double population, std::span<const int> n, std::span<double> zeta,
              std::span<double> coef, std::span<double> term_exponent, std::span<int> term_power,
              std::span<double> term_coef, std::string_view mode);

// All orbitals of one orbital type of species i (1-based): orbital o gets population weight[o] when
// that is 0 or more, else |weight[o]| * population[o] and its terms go to the core rows; the others
// go to the valence rows. Writes row i - 1 of exponents and powers and adds to the core and valence rows.
void rho_normalized(int i, std::span<const int> n, int norb, int nsto, std::span<const double> zeta,
                    const std::vector<std::vector<double>>& coef, std::span<const double> weight,
                    std::span<const double> population, int nterm, atomchem::RealRows& core,
                    atomchem::RealRows& valence, atomchem::RealRows& exponents, atomchem::IntRows& powers,
                    std::string_view mode);

}  // namespace species
