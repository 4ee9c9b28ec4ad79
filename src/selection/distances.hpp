// Distances between atoms of the model in the cell metric, the distance to the nearest of a set of
// points, and the element corrections added to distances before they are compared with windows.
//
// The symmetry distance itself is model::dist_sym (loader/atom_geometry.hpp), which the local-axis
// construction uses; dist is that distance without a symmetry code.
#pragma once

#include <span>
#include <string_view>

#include "lib/vectors.hpp"  // for Vec3

namespace selection {

// Distance in Angstrom between atoms (or dummies) |i| and |j| from their fractional positions; whole
// cells are removed from each difference unless all three would vanish. A distance of 1e-4 A or
// less writes its "dx"/"dist" line to the check file.
double dist(int i, int j);
// Distance from the point p (Cartesian) to the nearest of the points, at most 100 A.
double distmol(const lib::Vec3& p, std::span<const lib::Vec3> points);
// Element correction in Angstrom: 0.4 for H and D, 1.0 (single) or 0.3 (double) for Q and Lp,
// 0.3 - sqrt(max(Z - 1, 0)) / 7 otherwise (Z = -999 counts as 0.3).
float distdelta(std::string_view symbol);
double distdelta_dp(std::string_view symbol);

}  // namespace selection
