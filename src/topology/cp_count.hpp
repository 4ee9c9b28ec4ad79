// The Poincaré–Hopf count of a crystal's critical points over its unit cell: every point and every
// nucleus carried by each operation of the space group, folded into the cell, each place counted
// once, so that points on special positions count as often as the cell holds them.
//
// Usual usage (after a search of the crystal):
//   const topology::CellCount count = topology::count_over_cell(nuclei, points, mol.rot_sym,
//                                                                mol.tran_sym, mol.frac2orth);
//   ... count.sum() is 0 for a complete set ...
#pragma once

#include <span>
#include <vector>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace topology {

// One critical point: fractional coordinates and signature (-3, -1, +1, +3).
struct CrystalPoint {
  lib::Vec3 frac{};
  int sign = 0;
};

// The places over one cell: nuclei and maxima (n), bond (b), ring (r) and cage (c) points.
struct CellCount {
  int n = 0, b = 0, r = 0, c = 0;
  int sum() const { return n - b + r - c; }
};

// Counts the nuclei (fractional positions of the model's atoms) and the points under the operations
// x -> rot x + trans. A maximum within 0.05 A of a nucleus is that nucleus; two places of one kind
// within 0.03 A of each other (a point found again, or its own image on a special position) are
// one. frac2orth turns fractional differences into Angstrom.
CellCount count_over_cell(const std::vector<lib::Vec3>& nuclei, const std::vector<CrystalPoint>& points,
                          std::span<const lib::Mat3> rot, std::span<const lib::Vec3> trans,
                          const lib::Mat3& frac2orth);

// True when b lies within `within` A of a, or of an image of a under one of the operations moved by
// a lattice vector (fractional coordinates).
bool same_place_in_crystal(const lib::Vec3& a, const lib::Vec3& b, std::span<const lib::Mat3> rot,
                           std::span<const lib::Vec3> trans, const lib::Mat3& frac2orth, double within);

}  // namespace topology
