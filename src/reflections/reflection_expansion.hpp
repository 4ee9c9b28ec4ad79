// The expansion of a hemisphere list of independent reflections by the space-group rotations.
#pragma once

#include "model/molecule_module.hpp"  // for molecule

namespace reflections {

// Appends, behind the Nhkl independent reflections, every symmetry image R^T H folded into the
// hemisphere with its phase phi - 360 H.t (negated when folded); sets nhkl_ext and list_extended.
// A list already extended is left alone. The model is not changed.
void hklextend();
// The model is centrosymmetric: marked CENT, or one of its operations has the rotation -1.
bool has_inversion(const molecule_module::molecule& mol);

}  // namespace reflections
