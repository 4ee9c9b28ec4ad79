// The numerical building blocks of the pairwise energy against closed forms: the radial rule of the pair
// integration, the pair integral of two Gaussian charges, and the Buckingham multipole sum against
// the exact Coulomb energy of point-charge clusters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "energies/multipole_road.hpp"
#include "energies/pair_grids.hpp"

namespace {

using energies::Vec3;

TEST(PairRadialGrid, NodesAndWeightsOfTheScaleTable) {
  // Names outside the table (and lower-case ones) take the scale 1.0.
  for (const char* name : {"Xe  ", "c   "}) {
    const auto g = energies::radial_weighting_scheme(name);
    EXPECT_NEAR(g.r[0], 9.63446, 1e-5) << name;
    EXPECT_NEAR(g.r[99], 1.89298e-6, 1e-10) << name;
    EXPECT_NEAR(g.w[0], 215.033, 1e-3) << name;
  }
  EXPECT_NEAR(energies::radial_weighting_scheme("H   ").r[0], 7.70757, 1e-5);
  EXPECT_NEAR(energies::radial_weighting_scheme("C   ").r[0], 10.5979, 1e-4);
}

TEST(PairRadialGrid, IntegratesSlaterFunctionsExactly) {
  // sum W r^n exp(-a r) = int r^(n+2) exp(-a r) dr = (n+2)! / a^(n+3), for functions of atomic
  // extent: the rule reaches about 10 Angstrom, so slower decays such as r^4 exp(-2r) lose 1e-4
  for (const char* name : {"H   ", "O   ", "C   ", "Xe  "}) {
    const auto g = energies::radial_weighting_scheme(name);
    double two = 0.0;
    for (int k = 0; k < energies::radial_points; ++k) two += g.w[k] * std::exp(-2.0 * g.r[k]);
    EXPECT_NEAR(two, 0.25, 1e-6) << name;
    for (int n = 0; n <= 4; ++n)
      for (double a : {4.0, 9.0}) {
        double sum = 0.0;
        for (int k = 0; k < energies::radial_points; ++k)
          sum += g.w[k] * std::pow(g.r[k], n) * std::exp(-a * g.r[k]);
        const double exact = std::tgamma(n + 3.0) / std::pow(a, n + 3);
        EXPECT_NEAR(sum / exact, 1.0, 1e-6) << name << " n=" << n << " a=" << a;
      }
  }
}

TEST(PairIntegral, TwoGaussianChargesMatchTheErfLaw) {
  // Density q1 (alpha/pi)^1.5 exp(-alpha r^2) at the origin in the potential of a Gaussian charge q2 of
  // exponent beta at R: energy q1 q2 erf(sqrt(alpha beta / (alpha + beta)) R) / R.
  const double alpha = 2.0, beta = 1.5, q1 = 0.8, q2 = -1.3;
  const auto grids = energies::make_pair_grids({"O   "});
  for (double R : {0.0, 0.7, 1.6, 3.0, 4.5}) {
    const Vec3 b{0.3 * R, -0.4 * R, std::sqrt(0.75) * R};
    const double s =
        energies::spherical_sum(Vec3{0, 0, 0}, grids.radial[0], *grids.angular, [&](const Vec3& p) {
          const double r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
          const double rho = q1 * std::pow(alpha / M_PI, 1.5) * std::exp(-alpha * r2);
          const double d = std::hypot(p[0] - b[0], p[1] - b[1], p[2] - b[2]);
          const double v =
              d < 1e-12 ? q2 * 2.0 * std::sqrt(beta / M_PI) : q2 * std::erf(std::sqrt(beta) * d) / d;
          return rho * v;
        });
    const double mu = std::sqrt(alpha * beta / (alpha + beta));
    const double exact = R == 0.0 ? q1 * q2 * 2.0 * mu / std::sqrt(M_PI) : q1 * q2 * std::erf(mu * R) / R;
    EXPECT_NEAR(energies::four_pi * s, exact, 2e-7 * std::abs(exact) + 1e-9) << "R=" << R;
  }
}

struct Charge {
  double q;
  Vec3 x;
};

energies::Moments cluster_moments(const std::vector<Charge>& cluster) {
  energies::RawMoments raw;
  for (const Charge& c : cluster) energies::add_point(raw, c.q, c.x);
  return energies::traceless(raw);
}

double coulomb(const std::vector<Charge>& a, const std::vector<Charge>& b, const Vec3& shift) {
  double e = 0.0;
  for (const Charge& i : a)
    for (const Charge& j : b)
      e += i.q * j.q /
           std::hypot(j.x[0] + shift[0] - i.x[0], j.x[1] + shift[1] - i.x[1], j.x[2] + shift[2] - i.x[2]);
  return e;
}

TEST(MultipoleRoad, BuckinghamSumConvergesOnCoulombAsTheSixthPower) {
  // Charged, polar, quadrupolar and octupolar clusters without symmetry.
  const std::vector<Charge> a{{0.7, {0.1, -0.2, 0.05}},
                              {-0.4, {0.6, 0.3, -0.2}},
                              {-0.5, {-0.3, 0.5, 0.4}},
                              {0.35, {0.2, -0.1, -0.6}}};
  const std::vector<Charge> b{{-0.6, {-0.1, 0.2, 0.3}},
                              {0.9, {0.4, -0.5, 0.1}},
                              {-0.2, {-0.45, -0.2, -0.35}},
                              {0.25, {0.05, 0.55, -0.3}}};
  const energies::Moments ma = cluster_moments(a), mb = cluster_moments(b);
  const Vec3 dir{0.48, -0.36, 0.8};
  double previous = 0.0;
  for (double D : {6.0, 12.0, 24.0}) {
    const Vec3 R{dir[0] * D, dir[1] * D, dir[2] * D};
    const double exact = coulomb(a, b, R);
    const double error = std::abs(energies::buckingham_energy(ma, mb, R) - exact);
    EXPECT_LT(error, 1e-3 * std::abs(exact));
    if (previous > 0.0) {
      EXPECT_GT(previous / error, 45.0) << D;  // 2^6 = 64 in the limit
      EXPECT_LT(previous / error, 90.0) << D;
    }
    previous = error;
    // The same pair seen from the other side.
    EXPECT_NEAR(energies::buckingham_energy(mb, ma, Vec3{-R[0], -R[1], -R[2]}),
                energies::buckingham_energy(ma, mb, R), 1e-14);
  }
}

TEST(MultipoleRoad, MomentsAreTracelessAndTwoChargesGiveCoulomb) {
  const energies::Moments m = cluster_moments({{1.0, {0.3, 0.2, -0.1}}, {-0.5, {-0.4, 0.1, 0.6}}});
  EXPECT_NEAR(m.Q[0][0] + m.Q[1][1] + m.Q[2][2], 0.0, 1e-15);
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(m.O[a][0][0] + m.O[a][1][1] + m.O[a][2][2], 0.0, 1e-15);
    for (int b = 0; b < 3; ++b) EXPECT_NEAR(m.H[a][b][0][0] + m.H[a][b][1][1] + m.H[a][b][2][2], 0.0, 1e-15);
  }
  energies::Moments plus, minus;
  plus.q = 1.0;
  minus.q = -1.0;
  EXPECT_DOUBLE_EQ(energies::buckingham_energy(plus, minus, Vec3{0.0, 6.0, 8.0}), -0.1);
}

}  // namespace
