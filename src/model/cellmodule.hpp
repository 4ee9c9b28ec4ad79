// Cell metric: volume, direct and reciprocal metric tensors, reciprocal cell, and the cell data of the
// current model.
//
// Orthogonalisation convention of the whole program (see molecule_module::set_matrix): the a axis
// along Cartesian x, b in the xy plane, z along c*. Convert positions with
// molecule_module::frac_to_orth / orth_to_frac, never with a matrix of your own.
#pragma once

#include <array>
#include <string>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace cellmodule {

using lib::Mat3;  // m[row][column], 0-based
using lib::Vec3;

struct State {
  std::string cell_line = std::string(199, ' ');  // the CELL record of the parameters file
  Vec3 cell_abc{};                                // a, b, c (Angstrom)
  Vec3 rcell_abc{};                               // a*, b*, c* (1/Angstrom)
  Vec3 cos_abg{};                                 // cos alpha, cos beta, cos gamma
  Vec3 rcell_abg{};                               // alpha*, beta*, gamma* (degrees)
  Vec3 cos_rabg{};                                // their cosines
  std::array<double, 6> sthl_coef{};              // (sin theta/lambda)^2 coefficients
};

inline State state;
inline void reset() { state = State{}; }

// G: G[0][0] = a^2, G[0][1] = a b cos gamma, ...
Mat3 get_direct_tensor(const Vec3& abc, const Vec3& abg);
// G* = G^-1.
Mat3 get_recip_tensor(const Vec3& abc, const Vec3& abg);
// sqrt(det G) in Angstrom^3.
double get_cell_volume(const Vec3& abc, const Vec3& abg);
// The reciprocal cell (lengths and angles in degrees); applied to a reciprocal cell it gives the direct one.
void get_reciprocal_cell(const Vec3& abc, const Vec3& abg, Vec3& rabc, Vec3& rabg);

// Fills the State values from the cell of the global molecule.
void crystal();
// The unit cell-axis vectors of the global molecule in Cartesian components (column j = axis j),
// written to the check file after " MATPAS "; the caller keeps it as its grid axes matrix.
Mat3 orthogmat();

}  // namespace cellmodule
