// Rotation of multipole populations: the transformed populations describe the same function.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "density/harmonics.hpp"
#include "density/rotation.hpp"
#include "density_fixtures.hpp"

namespace {

using density::Mat3;
using density::Vec3;
using density_fixtures::mat_mul;
using density_fixtures::mat_vec;
using density_fixtures::random_rotation;

// sum_i p_i N_i poly_i(u) over the slots of order l.
double level_function(const double* p, int l, const Vec3& u) {
  std::array<double, 50> y{};
  density::ylm_function(u, y);
  const auto& N = density::rotation_factors_N(l);
  double s = 0;
  // level_first_slot counts slots from 1 while y is indexed from 0, hence the - 1. p and N are
  // indexed within the order, from 0 to 2l.
  for (int i = 0; i < 2 * l + 1; ++i) s += p[i] * N[i] * y[density::level_first_slot[l] - 1 + i];
  return s;
}

// The matrices act on column vectors: rot_z(t) takes X to (cos t, sin t, 0), and rot_y(t) takes Z
// to (sin t, 0, cos t).
Mat3 rot_z(double t) { return {{{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}}}; }
Mat3 rot_y(double t) { return {{{std::cos(t), 0, std::sin(t)}, {0, 1, 0}, {-std::sin(t), 0, std::cos(t)}}}; }

// q takes global directions into the local frame: p holds random local populations, out the global
// ones. Arrays of 13 fit the largest order, 2 * 6 + 1.
void expect_same_function(const Mat3& q, std::mt19937& gen, double tol) {
  std::uniform_real_distribution<double> uni(-1, 1);
  std::normal_distribution<double> g;
  for (int l = 1; l <= 6; ++l) {
    std::array<double, 13> p{}, out{};
    for (int i = 0; i < 2 * l + 1; ++i) p[i] = uni(gen);
    density::rotate_level(std::span<const double>(p.data(), 2 * l + 1), l, q, 1,
                          std::span<double>(out.data(), 2 * l + 1));
    for (int k = 0; k < 5; ++k) {
      const Vec3 u = density_fixtures::unit({g(gen), g(gen), g(gen)});
      // Both sides are the same point in space: out is evaluated at u itself, p at u expressed in
      // the local frame. Swapping q for its transpose would fail here.
      EXPECT_NEAR(level_function(out.data(), l, u), level_function(p.data(), l, mat_vec(q, u)), tol)
          << "l=" << l;
    }
  }
}

TEST(Rotation, RandomRotationsKeepTheFunction) {
  std::mt19937 gen(7);
  for (int trial = 0; trial < 50; ++trial) expect_same_function(random_rotation(gen), gen, 1e-13);
}

TEST(Rotation, NearAxialFramesAreRotatedExactly) {
  std::mt19937 gen(11);
  // Tilts from 0 to 3 degrees about +Z and -Z, and exact axial frames.
  for (double tilt_deg : {0.0, 1e-9, 1e-5, 0.01, 0.5, 2.0, 2.5, 2.6, 3.0}) {
    for (double flip : {0.0, std::numbers::pi}) {
      const double tilt = tilt_deg * std::numbers::pi / 180;
      // The element q[2][2] is cos(flip + tilt), whatever the two turns about Z: about 0.99905 at
      // 2.5 degrees and 0.99897 at 2.6, negative with the flip.
      const Mat3 q = mat_mul(mat_mul(rot_z(0.7), rot_y(flip + tilt)), rot_z(-1.9));
      expect_same_function(q, gen, 1e-13);
    }
  }
}

TEST(Rotation, EulerExamples) {
  const auto& L1 = density::rotation_factors_L(1);
  const auto& N1 = density::rotation_factors_N(1);
  // Local frame x = Y, y = Z, z = X: alpha = pi/2, cos beta = 0, gamma = pi.
  const double a = std::numbers::pi / 2, g = std::numbers::pi;
  std::array<double, 3> out{};
  const std::array<double, 3> pz = {0, 0, 1}, px = {1, 0, 0};
  // The integers after the populations are 2l + 1 and l + 1, here 3 and 2. Slots run x, y, z, so a
  // dipole along local z, which is global X, lands in slot 0.
  density::multipol_mat_rot(pz, 3, 2, 1, L1, N1, a, g, 0.0, out);
  EXPECT_NEAR(out[0], 1, 1e-12);
  EXPECT_NEAR(out[1], 0, 1e-12);
  EXPECT_NEAR(out[2], 0, 1e-12);
  density::multipol_mat_rot(px, 3, 2, 1, L1, N1, a, g, 0.0, out);
  EXPECT_NEAR(out[1], 1, 1e-12);
  // Order 2, 3z^2-1 component of the same frame.
  std::array<double, 5> q5{}, o5{};
  q5[4] = 1;
  density::multipol_mat_rot(q5, 5, 3, 1, density::rotation_factors_L(2), density::rotation_factors_N(2), a, g,
                            0.0, o5);
  // On the unit sphere 3x^2-1 = -0.5 (3z^2-1) + 1.5 (x^2-y^2). The last slot is therefore -0.5,
  // while slot 0 also carries the ratio of the two normalisation factors.
  EXPECT_NEAR(o5[0], 0.826992, 1e-6);
  EXPECT_NEAR(o5[4], -0.5, 1e-12);
  // 45 degrees about Z (near-axis construction), order 3.
  std::array<double, 7> p7{}, o7{};
  p7[0] = 1;
  density::multipol_mat_rot(p7, 7, 4, 1, density::rotation_factors_L(3), density::rotation_factors_N(3),
                            7 * std::numbers::pi / 4, 0.0, 1.0, o7);
  // Local x lies at +45 degrees, so cos 3(phi - 45) = cos 135 cos 3phi + sin 135 sin 3phi, which
  // gives -0.7071 and +0.7071.
  EXPECT_NEAR(o7[0], -std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(o7[1], std::sqrt(0.5), 1e-12);
}

}  // namespace
