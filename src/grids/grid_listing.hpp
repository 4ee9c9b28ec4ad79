// Extrema of a computed plane and the block listing of a plane of the current grid.
#pragma once

#include <span>
#include <string_view>

namespace grids {

// Minimum and maximum of an nx x ny plane (i fastest) and where they lie (steps dx, dy); stored in
// gridmodule and written to the report.
void findmaxmin(int nx, int ny, std::span<const double> values, int plane, double dx, double dy);
// Plane `plane` of the current grid on the check file as integers scaled so that `scale` prints as 999,
// in blocks of 26 columns; on return scale holds 999/scale (0 stays 0).
void blockprint(std::string_view potyp, int plane, double& scale);

}  // namespace grids
