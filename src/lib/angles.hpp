// Trigonometry on angles in degrees, exact at 0, 30, 45, 60, 90, 120, 135, 150 and 180 degrees,
// and the quadrant-aware arctangent of the local-frame Euler angles.
#pragma once

#include <string_view>

namespace lib {

double cos_deg(double angle);
double sin_deg(double angle);
// Angle in degrees (0 to 180) of a cosine; not clamped to [-1, 1].
double arccos(double x);
// Angle of the point (x, y) from the positive x axis, in radians, 0 <= angle < 2 pi.
// x = y = 0 is a Failure naming the atom (its printable label) whose local axes are at fault.
double atgt(double y, double x, std::string_view atom_label);

}  // namespace lib
