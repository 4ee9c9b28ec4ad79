// The multipole road of distant atom pairs: the Cartesian moments (charge to hexadecapole) of one atom
// image's charge distribution and the Buckingham interaction energy of two moment sets.
//
// Moments follow Buckingham's traceless definitions, for a charge density c(x) about the image:
//   q = int c, mu_a = int c x_a, Q_ab = 1/2 int c (3 x_a x_b - r^2 d_ab),
//   O_abc = 1/2 int c (5 x_a x_b x_c - r^2 (x_a d_bc + x_b d_ac + x_c d_ab)),
//   H_abcd = 1/8 int c (35 x_a x_b x_c x_d - 5 r^2 (six x x d terms) + r^4 (three d d terms)).
#pragma once

#include <array>

#include "density/prepared.hpp"     // for density::Prepared
#include "energies/pair_grids.hpp"  // for RadialGrid, Vec3

namespace energies {

using Tensor2 = std::array<std::array<double, 3>, 3>;
using Tensor3 = std::array<Tensor2, 3>;
using Tensor4 = std::array<Tensor3, 3>;

struct Moments {
  double q = 0.0;
  Vec3 mu{};
  Tensor2 Q{};
  Tensor3 O{};
  Tensor4 H{};
};

// The plain moments int c, int c x_a, ..., int c x_a x_b x_c x_d of a distribution.
struct RawMoments {
  double m0 = 0.0;
  Vec3 m1{};
  Tensor2 m2{};
  Tensor3 m3{};
  Tensor4 m4{};
};
// Adds a point charge c at x (relative to the centre) to raw moments.
void add_point(RawMoments& raw, double c, const Vec3& x);
// The traceless moments of raw moments.
Moments traceless(const RawMoments& raw);

// Moments of list entry k of a prepared density: the nucleus (charge nuclear_charge at the image)
// minus the electron density of the image, integrated on the image's radial and angular grid.
Moments image_moments(const density::Prepared& prep, int k, double nuclear_charge, const RadialGrid& radial,
                      const quadrature::LebedevRule& angular);

// Interaction energy (e^2/Angstrom) of moment sets a and b, R the vector from a to b: the Buckingham
// sum up to the terms of total order 4.
double buckingham_energy(const Moments& a, const Moments& b, const Vec3& R);

}  // namespace energies
