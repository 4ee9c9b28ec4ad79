// The geometry that turns a map definition into coordinates: the defining points and frame matrices of
// the current map (planmodule) and the per-symmetry-operation matrices and grid axes (atoplan).
//
// Frames: fractional (along a, b, c); orthonormal (Cartesian Angstrom, the model's frac2orth: a along
// x, b in the xy plane, z along c*); map frame (Cartesian Angstrom, origin ORIG, axes = rows of
// VECPLROT in the orthonormal frame). A fractional point x has map-frame coordinates
// p = VECPL (x - ORIG); a map-frame point p is the fractional point ORIG + VX p.
//
// Usual usage (every grid preparation):
//   ORIG, DIRPT set by grids::atomorig2d / atomoriggr / atomorigxp
//   grids::planvec();                                        // VECPL, VX, VECPLROT, VOX, VOY, VOZ
//   grids::transformatrix(rot_keep, trans_keep, nkeep);      // SVMAT, TVMAT, VSMAT
//
// Matrices are m[row][column], 0-based; "row 1" of a matrix is m[0].
#pragma once

#include <array>
#include <vector>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace planmodule {

using lib::Mat3;
using lib::Vec3;

struct State {
  int basin_atom = 0;           // atom around which a basin grid is built (1-based)
  Vec3 basin_centre{};          // fractional centre of a basin grid and of its basin function
  Vec3 ORIG{};                  // origin of the map frame, fractional
  std::array<Vec3, 2> DIRPT{};  // the two direction points, fractional: DIRPT[0] axis #1, DIRPT[1] axis #2
  Vec3 VOX{};                   // fractional displacement per Angstrom along map axis 1 (column 1 of VX)
  Vec3 VOY{};                   // along map axis 2
  Vec3 VOZ{};                   // along map axis 3
  Mat3 MXO{};                   // fractional -> orthonormal (the model's frac2orth)
  Mat3 MOX{};                   // orthonormal -> fractional
  Mat3 VEC3D{};                 // fractional -> orthonormal with x along a, y in the ab plane
  Mat3 VEC3D_INV{};
  Mat3 VECPL{};     // fractional vector -> map frame (Angstrom)
  Mat3 VECPLROT{};  // unit map axes (rows) in the orthonormal frame
  Mat3 VX{};        // inverse of VECPL: map frame -> fractional
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace planmodule

namespace atoplan {

using lib::Mat3;
using lib::Vec3;

struct State {
  std::vector<Mat3> VSMAT;  // [nsym] MXO R_k^-1 VX: map-frame vector -> orthonormal frame of the model atom
  std::vector<Mat3> vsmat_den;  // copies kept by the integration set-ups
  std::vector<Mat3> vsmat_pot;
  std::vector<Mat3> SVMAT;  // [nsym] VECPL R_k
  std::vector<Vec3> TVMAT;  // [nsym] VECPL t_k
  Mat3 grid_axes{};         // grid point = grid_axes (x, y, z); set by matricedimopt
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace atoplan
