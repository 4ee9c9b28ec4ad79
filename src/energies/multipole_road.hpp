// The multipole road of distant atom pairs: the Cartesian moments (charge to hexadecapole) of one atom
// image's charge distribution and the Buckingham interaction energy of two moment sets.
//
// Moments follow Buckingham's traceless definitions, for a charge density c(x) about the image:
//   q = int c, mu_a = int c x_a, Q_ab = 1/2 int c (3 x_a x_b - r^2 d_ab),
//   O_abc = 1/2 int c (5 x_a x_b x_c - r^2 (x_a d_bc + x_b d_ac + x_c d_ab)),
//   H_abcd = 1/8 int c (35 x_a x_b x_c x_d - 5 r^2 (six x x d terms) + r^4 (three d d terms)).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "density/prepared.hpp"       // for density::Prepared
#include "energies/image_frames.hpp"  // for EulerAngles
#include "energies/pair_grids.hpp"    // for RadialGrid, Vec3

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

// The packed moments of one image: q; mu x y z; Q xx yy zz xy xz yz; O xxx yyy zzz xxy xxz xyy yyz
// xzz yzz xyz; H xxxx yyyy zzzz xxxy xxxz xyyy yyyz xzzz yzzz xxyz xxzz xxyy xyyz yyzz xyzz.
using PackedMoments = std::array<double, 35>;

// What one image contributes, from its atom record, species and kappa set.
struct ImagePopulations {
  const density::ModelAtom* atom = nullptr;
  const density::RadialSpecies* species = nullptr;
  std::array<double, 8> kappa{1, 1, 1, 1, 1, 1, 1, 1};  // kappa', then kappa'' of the levels
  int atom_number = 0;                                  // 1-based, for the message of a singular rotation
  std::array<std::array<double, 13>, 4> rows{};         // populations of orders 1..4 (rotation order)
  EulerAngles angles;                                   // of the image's local frame
  density::Mat3 frame{};  // rows: the image's local axes (inversion taken out) in the reference frame
};

// The charge of an image whose density is of kind `kind` (4 characters, the density evaluator's kinds)
// with its nuclei when `nuclei`: the same content the density evaluator integrates.
double content_charge(std::string_view kind, bool nuclei, const density::ModelAtom& atom, double nval,
                      double z);
// The orders 1..4 (index 1..4; index 0 the charge) that the density kind carries for an atom.
std::array<bool, 5> content_orders(std::string_view kind, const density::ModelAtom& atom);

// The packed moments of one image from its populations: the charge q as given, each flagged order
// built from the populations turned into the reference frame and the radial moment of its Slater
// function (an unflagged order is 0).
PackedMoments population_moments(const ImagePopulations& in, double q, const std::array<bool, 5>& orders);
// The full tensors of packed moments.
Moments expand(const PackedMoments& p);

// The moments of every image of one fragment (in list order) from the atoms' populations. kind: the
// density kind of the fragment's charge (for fragment B the one of its potential kind), nuclei: the
// nuclei included; vsmat: per operation, the matrix that turns a direction of the common frame into
// the atom's frame; axes: the reference axes of popaxes. Writes each image's frame line to the check file.
std::vector<Moments> fragment_moments(const density::DensityModel& model, const std::vector<int>& species_z,
                                      const std::vector<density::Contributor>& list,
                                      const std::vector<density::Mat3>& vsmat, const FragmentTables& tables,
                                      const std::string& kind, bool nuclei,
                                      const std::array<density::Vec3, 3>& axes);

// Interaction energy (e^2/Angstrom) of moment sets a and b, R the vector from a to b: the Buckingham
// sum up to the terms of total order 4.
double buckingham_energy(const Moments& a, const Moments& b, const Vec3& R);

}  // namespace energies
