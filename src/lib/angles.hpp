// Trigonometry on angles in degrees, exact at 0, 30, 45, 60, 90, 120, 135, 150 and 180 degrees,
// and the quadrant-aware arctangent of the local-frame Euler angles.
#pragma once

#include <string>

namespace lib {

double cos_deg(double angle);
double sin_deg(double angle);
// Angle in degrees (0 to 180) of a cosine; not clamped to [-1, 1].
double arccos(double x);
// Angle of the point (x, y) from the positive x axis, in radians, 0 <= angle < 2 pi.
// x = y = 0 ends the run naming the atom whose local axes are at fault.
double atgt(double y, double x, int atom);

// The printable 14-character label of an atom number, used by atgt's message. The molecular
// model installs its label routine here (the library sits below the model); without one the
// label is blank.
using AtomLabelFunction = std::string (*)(int atom);
void set_atom_label_function(AtomLabelFunction label);

}  // namespace lib
