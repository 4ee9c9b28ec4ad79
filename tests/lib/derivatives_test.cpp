// Finite-difference gradients and Hessians against fields whose derivatives are known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lib/derivatives.hpp"

namespace {

using lib::Mat3;
using lib::Vec3;

double quadratic(const Vec3& r) {
  return 1.5 * r[0] * r[0] - 0.7 * r[0] * r[1] + 2.5 * r[2] * r[2] + 0.3 * r[1] * r[2];
}
double linear(const Vec3& r) { return 2.0 * r[0] - 3.0 * r[1] + 0.5 * r[2] + 7.0; }
double slater(const Vec3& r) {
  return 4.0 * std::exp(-3.0 * std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]));
}

std::vector<Vec3> sampled;
double recording(const Vec3& r) {
  sampled.push_back(r);
  return 0.0;
}

TEST(Derivatives, HessiansOfAQuadraticFieldAreExactAndSymmetric) {
  const Vec3 r{0.3, -1.2, 0.8};
  for (auto routine : {&lib::get_hessian<lib::Evaluator>, &lib::get_hessian_ord4<lib::Evaluator>}) {
    Mat3 h{};
    routine(&quadratic, r, h);
    const double expected[3][3] = {{3.0, -0.7, 0.0}, {-0.7, 0.0, 0.3}, {0.0, 0.3, 5.0}};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        EXPECT_NEAR(h[a][b], expected[a][b], 1e-6) << a << b;
        EXPECT_EQ(h[a][b], h[b][a]);
      }
  }
}

TEST(Derivatives, EvaluationCountsAndSampledReach) {
  const Vec3 r{1.0, 2.0, 3.0};
  Mat3 h{};
  sampled.clear();
  lib::get_hessian(&recording, r, h);
  EXPECT_EQ(sampled.size(), 55u);
  sampled.clear();
  lib::get_hessian_ord4(&recording, r, h);
  EXPECT_EQ(sampled.size(), 61u);
  // "POT" samples up to 0.21 A away, any other code (lower case included) up to 0.003 A.
  for (const auto& [code, reach] :
       std::vector<std::pair<const char*, double>>{{"POT", 0.21}, {"pot", 0.003}, {"DEN", 0.003}}) {
    sampled.clear();
    lib::gradient_norm2(r, &recording, code);
    ASSERT_EQ(sampled.size(), 18u);
    double far = 0;
    for (const auto& p : sampled)
      far = std::max({far, std::abs(p[0] - r[0]), std::abs(p[1] - r[1]), std::abs(p[2] - r[2])});
    EXPECT_NEAR(far, reach, 1e-12) << code;
  }
  sampled.clear();
  lib::gradient_norm_simpl(r, 0.1, &recording);
  EXPECT_EQ(sampled.size(), 6u);
  EXPECT_NEAR(sampled.front()[0], 0.95, 1e-15);  // r - h/2 along x comes first
}

TEST(Derivatives, GradientsOfLinearAndRadialFields) {
  const Vec3 r{0.4, 0.1, -0.3};
  EXPECT_NEAR(lib::gradient_norm2(r, &linear, "DEN"), 4.0 + 9.0 + 0.25, 1e-8);
  EXPECT_NEAR(lib::gradient_norm2(r, &linear, "POT"), 4.0 + 9.0 + 0.25, 1e-10);
  EXPECT_NEAR(lib::gradient_norm_simpl(r, 0.01, &linear), 13.25, 1e-9);
  const Vec3 g = lib::gradient_simpl(r, 0.01, &linear);
  EXPECT_NEAR(g[1], -3.0, 1e-9);
  // |grad| of A exp(-b r) is b f.
  const double f = slater(r);
  EXPECT_NEAR(std::sqrt(lib::gradient_norm2(r, &slater, "DEN")), 3.0 * f, 1e-7 * f);
  // A field symmetric about r has no simple gradient there.
  EXPECT_NEAR(lib::gradient_norm_simpl(Vec3{0, 0, 0}, 0.2, &quadratic), 0.0, 1e-15);
  // Directional derivative: the direction is not normalised.
  EXPECT_EQ(lib::gradient_basin(r, Vec3{0, 0, 0}, &linear), 0.0);
  EXPECT_NEAR(lib::gradient_basin(r, Vec3{1, 0, 0}, &linear), 2.0, 1e-9);
  EXPECT_NEAR(lib::gradient_basin(r, Vec3{0, 2, 0}, &linear), -6.0, 1e-9);
}

}  // namespace
