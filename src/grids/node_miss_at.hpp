// What the nodes of a grid miss of a spherical density with its nucleus where it lies: the sum over
// the nodes of the density times the volume of a node, less its integral. The most they can miss
// wherever the nucleus lies (node_error.hpp) is reached only with the nucleus on a node, and a cusp
// between the nodes is missed by far less, or by some of it the other way.
//
// Usual usage:
//   const grids::SphericalDensity valence(shapes->valence, kappa);
//   miss += pval * grids::node_miss_at(valence, lattice, nucleus);
#pragma once

#include <span>
#include <vector>

#include "grids/radial_shapes.hpp"  // for RadialTerm
#include "lib/vectors.hpp"          // for Vec3, Mat3

namespace grids {

// The nodes origin + i s1 + j s2 + k s3 for all whole i, j, k: column t of `steps` is s_t (A).
struct NodeLattice {
  lib::Mat3 steps{};
  lib::Vec3 origin{};
};

// kappa^3 f(kappa r) / (4 pi) of a sum of terms f (one electron), tabulated once for its sums over
// the nodes, out to where it has fallen below 1e-12 of an electron per A.
class SphericalDensity {
 public:
  SphericalDensity(std::span<const RadialTerm> terms, double kappa);
  double reach() const { return reach_; }  // A
  double at(double r) const;               // e / A^3
  // A Slater function r^n exp(-zeta r), normalised to one electron, as a density of this kind.
  static SphericalDensity slater(int n, double zeta, double kappa);

 private:
  double reach_ = 0.0;
  double du_ = 0.0;  // the table runs over u = sqrt(r), evenly
  std::vector<double> values_;
};

// The nodes that summing `density` about r0 visits (those within its reach), without summing.
double nodes_within_reach(const SphericalDensity& density, const NodeLattice& nodes);

// What the nodes miss of one electron of `density` centred at r0 (A): the sum over every node of its
// value times the volume of a node, less 1.
double node_miss_at(const SphericalDensity& density, const NodeLattice& nodes, const lib::Vec3& r0);

}  // namespace grids
