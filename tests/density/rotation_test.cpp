// Rotation of multipole populations: the transformed populations describe the same function.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "density/harmonics.hpp"
#include "density/rotation.hpp"

namespace {

using density::Mat3;
using density::Vec3;

Mat3 random_rotation(std::mt19937& gen) {
  std::normal_distribution<double> g;
  // Random unit quaternion.
  double q[4];
  double n = 0;
  for (double& c : q) c = g(gen), n += c * c;
  n = std::sqrt(n);
  for (double& c : q) c /= n;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

Vec3 mat_apply(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

// sum_i p_i N_i poly_i(u) over the slots of order l.
double level_function(const double* p, int l, const Vec3& u) {
  std::array<double, 50> y{};
  density::ylm_function(u, y);
  const auto& N = density::rotation_factors_N(l);
  double s = 0;
  for (int i = 0; i < 2 * l + 1; ++i) s += p[i] * N[i] * y[density::level_first_slot[l] - 1 + i];
  return s;
}

Mat3 rot_z(double t) { return {{{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}}}; }
Mat3 rot_y(double t) { return {{{std::cos(t), 0, std::sin(t)}, {0, 1, 0}, {-std::sin(t), 0, std::cos(t)}}}; }
Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

void expect_same_function(const Mat3& q, std::mt19937& gen, double tol) {
  std::uniform_real_distribution<double> uni(-1, 1);
  std::normal_distribution<double> g;
  for (int l = 1; l <= 6; ++l) {
    std::array<double, 13> p{}, out{};
    for (int i = 0; i < 2 * l + 1; ++i) p[i] = uni(gen);
    density::rotate_level(std::span<const double>(p.data(), 2 * l + 1), l, q, 1,
                          std::span<double>(out.data(), 2 * l + 1));
    for (int k = 0; k < 5; ++k) {
      Vec3 u = {g(gen), g(gen), g(gen)};
      const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
      for (double& c : u) c /= n;
      EXPECT_NEAR(level_function(out.data(), l, u), level_function(p.data(), l, mat_apply(q, u)), tol)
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
      const Mat3 q = mul(mul(rot_z(0.7), rot_y(flip + tilt)), rot_z(-1.9));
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
  EXPECT_NEAR(o5[0], 0.826992, 1e-6);
  EXPECT_NEAR(o5[4], -0.5, 1e-12);
  // 45 degrees about Z (near-axis construction), order 3.
  std::array<double, 7> p7{}, o7{};
  p7[0] = 1;
  density::multipol_mat_rot(p7, 7, 4, 1, density::rotation_factors_L(3), density::rotation_factors_N(3),
                            7 * std::numbers::pi / 4, 0.0, 1.0, o7);
  EXPECT_NEAR(o7[0], -std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(o7[1], std::sqrt(0.5), 1e-12);
}

}  // namespace
