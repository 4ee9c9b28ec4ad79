// The expansion of a hemisphere list of independent reflections by the space-group rotations.
#pragma once

namespace reflections {

// Appends, behind the Nhkl independent reflections, every symmetry image R^T H folded into the
// hemisphere with its phase phi - 360 H.t (negated when folded); sets nhkl_ext and list_extended.
// A list already extended is left alone.
void hklextend();

}  // namespace reflections
