// The axis of an alpha helix through the C-alpha atoms of the selection (local bisector method),
// and its angle with the dipole moment of a selection.
//
// Positions are Cartesian in the program's one frame (molecule frac2orth); "axis.pdb" and
// "diax.pdb" are written in the working directory.
#pragma once

#include "lib/vectors.hpp"  // for Vec3

namespace selection {

// Unit bisector at p2 of the angle p1-p2-p3 (pointing towards the helix axis for C-alpha atoms).
lib::Vec3 bissec(const lib::Vec3& p1, const lib::Vec3& p2, const lib::Vec3& p3);
// Axis segment of four consecutive C-alpha positions: radius, start and end on the axis.
struct AxisSegment {
  double radius = 0.0;
  lib::Vec3 start{}, end{};
};
AxisSegment axis_segment(const lib::Vec3& p1, const lib::Vec3& p2, const lib::Vec3& p3, const lib::Vec3& p4);
// Angle between two vectors in degrees (0 to 180).
double ang(const lib::Vec3& p, const lib::Vec3& q);

// The helix axis of the selected C-alpha atoms (maskatom): first and last axis points; at least
// four C-alpha positions are needed.
void write_helixaxis(lib::Vec3& first_point, lib::Vec3& second_point);
// The helix axis of one selection and the dipole of another (neutralised), with their angle.
void write_diax();

}  // namespace selection
