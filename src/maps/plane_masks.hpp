// Plane and cylinder masks (PLAN, CYLI): +1 on one side of a plane or outside a cylinder, -1 on the
// other, with a linear ramp between; and the preparation that every mask command shares.
#pragma once

#include <string_view>

namespace maps {

// command: "PLAN" or "CYLI".
void pro_plan_mask(std::string_view command);
// Map kind, kept symmetry operations, grid, and the contributing atoms (selected atoms) of a mask.
void prepar_vdwr();
void charj2_plan_mask();
void charj2_cyli_mask();
// The extremes of a mask grid for its plot (no lines printed); a mask has no extreme positions.
void record_mask_extremes();

}  // namespace maps
