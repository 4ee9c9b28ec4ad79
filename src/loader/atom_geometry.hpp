// Distances and angles between atoms and dummy atoms of the global molecule, in the cell metric,
// optionally with one of them moved by an ORTEP symmetry code.
#pragma once

#include <string_view>

#include "lib/vectors.hpp"  // for Vec3

namespace model {

// Distance in Angstrom between atom |i| and atom |j| moved by the code (dummies never move); each
// fractional difference loses its whole-cell part unless all three would vanish. 0 when i or j is 0.
double dist_sym(int i, int j, std::string_view code);
// Angle in degrees (0 to 180) between two vectors in fractional components.
double ang_vec(const lib::Vec3& a, const lib::Vec3& b);
// Angle i-j-k at atom j in degrees; 0 when two of the numbers are equal.
double angle(int i, int j, int k);
// The same with atom k moved by an ORTEP code (a dummy k is never moved).
double angle_sym(int i, int j, int k, std::string_view code);

// Fractional position of an atom number (atom or dummy, sign ignored).
lib::Vec3 position_of(int number);

}  // namespace model
