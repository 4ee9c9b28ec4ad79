// The map frame built from the points that define a map, and the per-symmetry-operation matrices that
// carry atom images into it and map-frame directions back to the atoms' own frames.
//
// Usual usage (after ORIG, DIRPT and calcul_option::state.plane_type are set):
//   grids::planvec();
//   grids::transformatrix(symmmodule::state.rot_keep, symmmodule::state.trans_keep, symmmodule::state.nkeep);
#pragma once

#include <span>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace grids {

// VECPL, VX, VECPLROT, VOX, VOY, VOZ of planmodule from ORIG, DIRPT and the plane type; also refreshes
// MXO and MOX from the model. Degenerate definitions end the run.
void planvec();
// VECPLROT = XIPM VECPL: the axis interchange of the plane type.
void planrot();
// VEC3D and VEC3D_INV: the crystal frame with x along a and y in the ab plane.
void orth_3d_vec();
// SVMAT, TVMAT and VSMAT of atoplan for the nsym operations x -> rot x + trans (fractional).
void transformatrix(std::span<const lib::Mat3> rot, std::span<const lib::Vec3> trans, int nsym);

// Conversions between fractional coordinates and the map frame of the last planvec.
lib::Vec3 frac_to_map(const lib::Vec3& x);
lib::Vec3 map_to_frac(const lib::Vec3& p);

}  // namespace grids
