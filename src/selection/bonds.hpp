// The covalent bond table of the molecule: which atoms are bonded, from their positions and the
// covalent radii of their elements.
//
// Usual usage: selection::bonds_create(); then read params::mol.bond, nbonds and the per-element
// counts nbonds_H, nbonds_C, nbonds_N, nbonds_O.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace selection {

// The run state of the bond search: the pairs examined over the whole run.
struct State {
  long long pairs_examined = 0;
};
inline State state;
inline void reset() { state = State{}; }

// The result of one search, one entry per atom (atom numbers 1-based, partners in increasing order
// of the partner's number, at most 8).
struct BondTable {
  std::vector<std::array<int, 8>> bond;
  std::vector<int> nbonds, nbonds_H, nbonds_C, nbonds_N, nbonds_O;
};

// Bonded when the squared distance s lies in [0.4, 7.0] A^2 and d - (R_i + R_j) in [-0.5, 0.3] A;
// atoms of atomic number 0 (Q, Lp) or of an unknown element are never bonded. Atoms are compared
// only with those of their own and the adjacent boxes, boxes being wide enough to hold every
// candidate pair, so the cost grows with the number of atoms.
BondTable bonds_cluster(std::span<const lib::Vec3> fractional, std::span<const std::string> species,
                        const lib::Mat3& g);
// Builds the table of the global molecule (bonds_done := 1) and lists it in the check file.
void bonds_create();

}  // namespace selection
