// The closed-form radial potentials behind the potential tables: incomplete-gamma integrals, the
// multipole radial potentials, their tables and the spherical-atom tables.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "density/density_fixtures.hpp"
#include "electrostatics/electros2.hpp"
#include "support/session.hpp"

namespace {

using density_fixtures::factorial;
using electros2::en;
using electros2::prad;
using electros2::rexp;

TEST(RadialPotential, HandWorkedValues) {
  EXPECT_NEAR(prad(1, 0, 1.0, 0, 1.0), -(2 - 3 / std::exp(1.0)), 1e-7);
  EXPECT_NEAR(prad(1, 0, 1.0, 0, 30.0), -2.0 / 30.0, 1e-7);
  EXPECT_NEAR(rexp(0, 2, 1.0, 1.0), 2 - 5 / std::exp(1.0), 1e-7);  // series branch
  EXPECT_NEAR(rexp(1, 1, 1.0, 1.0), 2 / std::exp(1.0), 1e-12);
  EXPECT_NEAR(en(3, 2.0), 6.3333333333, 1e-9);
  EXPECT_EQ(en(0, 5.0), 1.0);
  EXPECT_EQ(en(-1, 5.0), 1.0);
  EXPECT_EQ(prad(1, 2, 3.0, 1, 35.5), 0.0);
  EXPECT_EQ(prad(1, 2, 3.0, 1, 1e-7), 0.0);
}

// The inner and outer integrals add up to the complete one, on both sides of the series branch.
TEST(RadialPotential, IncompleteGammaIdentity) {
  for (const auto& [n, a] :
       {std::tuple{0, 1.3}, std::tuple{2, 0.7}, std::tuple{5, 4.1}, std::tuple{9, 2.5}}) {
    const double full = factorial(n) / std::pow(a, n + 1);
    for (double x : {0.05, 0.5, (n + 1) / a * 0.999, (n + 1) / a * 1.001, 3.0, 12.0}) {
      // The series stops once a term is below 1e-8 of the sum.
      EXPECT_NEAR(rexp(0, n, a, x) + rexp(1, n, a, x), full, 1e-8 * full) << n << " " << a << " " << x;
    }
  }
}

// Far from the centre a normalised level-0 function is one electron; a level l > 0 function has the
// multipole far field c (n+l+2)! / ((2l+1) zeta^(n+l+3) r^(l+1)).
TEST(RadialPotential, FarField) {
  for (const auto& [n, l, zeta] :
       {std::tuple{2, 0, 3.0}, std::tuple{2, 1, 3.7}, std::tuple{3, 3, 4.1}, std::tuple{6, 6, 4.7}}) {
    const double c = std::pow(zeta, n + 3) / factorial(n + 2);
    const double r = 25.0;
    const double expected =
        l == 0 ? -1.0 / r
               : -c * factorial(n + l + 2) / ((2 * l + 1) * std::pow(zeta, n + l + 3) * std::pow(r, l + 1));
    EXPECT_NEAR(prad(c, n, zeta, l, r), expected, 1e-9 * std::abs(expected)) << n << " " << l;
  }
}

// The multipole table holds prad at its radii and reads it back there; its last two rows, beyond
// prad's limit, hold 0 and are never read: from 34.899 A on the level is its point multipole, as
// prad gives it below 35 A and the far-field integral beyond.
TEST(RadialPotential, MultipoleTableRows) {
  testing_support::Session s;
  const auto sp = density_fixtures::heavy_species("C   ", 4.0);
  electros2::eleradial({sp});
  const auto& t = electros2::state;
  ASSERT_EQ(t.RVAL.size(), 351u * 7u);
  for (int l : {0, 3, 6}) {
    const int column = l + 1;
    for (int i : {1, 5, 100, 349}) {
      const double r = 0.1 * i;
      const double exact = prad(sp.slater_c[l], sp.slater_n[l], sp.slater_zeta[l], l, r);
      EXPECT_NEAR(electros2::potrd(t, r, column), exact, 1e-9 + 1e-8 * std::abs(exact)) << l << " " << i;
    }
    EXPECT_EQ(t.RVAL[349 + 351 * l], 0.0);
    EXPECT_EQ(t.RVAL[350 + 351 * l], 0.0);
    const int n = sp.slater_n[l];
    const double zeta = sp.slater_zeta[l];
    for (double x : {34.899, 34.95, 35.0}) {
      const double exact = prad(sp.slater_c[l], n, zeta, l, x);
      EXPECT_NEAR(electros2::potrd(t, x, column), exact, 1e-12 * std::abs(exact)) << l << " " << x;
    }
    for (double x : {35.01, 40.8, 60.0}) {
      const double far = -sp.slater_c[l] * factorial(n + l + 2) /
                         ((2 * l + 1) * std::pow(zeta, n + l + 3) * std::pow(x, l + 1));
      EXPECT_NEAR(electros2::potrd(t, x, column), far, 1e-12 * std::abs(far)) << l << " " << x;
    }
  }
}

// The spherical tables: a hydrogen-like valence tends to -1/r and stays finite at the first row; the
// core of a species with core electrons tends to -(core electrons)/r.
TEST(RadialPotential, SphericalAtomTables) {
  testing_support::Session s;
  electros2::eleiampot({density_fixtures::hydrogen_species(), density_fixtures::heavy_species("C   ", 4.0)});
  const auto& t = electros2::state;
  ASSERT_EQ(t.PIAM.size(), 350u * 2u * 2u);
  const auto piam = [&](int i, int q, int c) { return t.PIAM[(i - 1) + 350 * ((q - 1) + 2 * (c - 1))]; };
  const double r = 0.01 + 0.1 * 299;
  EXPECT_EQ(piam(300, 1, 1), 0.0);
  EXPECT_NEAR(piam(300, 1, 2), -1.0 / r, 1e-9);
  EXPECT_TRUE(std::isfinite(piam(1, 1, 2)));
  EXPECT_NEAR(piam(300, 2, 1), -2.0 / r, 1e-9);
  EXPECT_NEAR(piam(300, 2, 2), -1.0 / r, 1e-9);
  // Hydrogen 1s valence of exponent z (density z^3/pi e^(-2 z r)): V(r) = -(1 - (1 + z r) e^(-2 z r)) / r.
  const double z = 3.78 / 2, r1 = 0.01 + 0.1 * 9;
  EXPECT_NEAR(piam(10, 1, 2), -(1 - (1 + z * r1) * std::exp(-2 * z * r1)) / r1, 1e-9);
  // Read back on and between the table points.
  EXPECT_NEAR(electros2::piam_lookup(t, 349, r1, 1, 2), piam(10, 1, 2), 1e-12);
  const double r2 = 1.234;
  EXPECT_NEAR(electros2::piam_lookup(t, 349, r2, 1, 2), -(1 - (1 + z * r2) * std::exp(-2 * z * r2)) / r2,
              2e-4);
  // Beyond the last row read (34.81 A), where a contracted valence (kappa' d) lands, each cloud is
  // its point charge: no extrapolated parabola.
  for (double x : {34.82, 35.0, 40.8, 50.0}) {
    EXPECT_NEAR(electros2::piam_lookup(t, 349, x, 1, 2), -1.0 / x, 1e-12 / x) << x;
    EXPECT_NEAR(electros2::piam_lookup(t, 349, x, 2, 1), -2.0 / x, 1e-12 / x) << x;
    EXPECT_NEAR(electros2::piam_lookup(t, 349, x, 2, 2), -1.0 / x, 1e-12 / x) << x;
  }
}

// The tables for the derivative's use. The closed-form derivatives are those of prad (and of the
// spherical potential) by central differences, also where prad takes a negative power of its outer
// integral as 0 (n_l = 4 at l = 6, the built-in Slater functions'). Read back, each function is
// continuous with its slope and curvature across every node: a table node, the first node (the
// closed form below it) and the last (the point multipole beyond), where the one-sided slopes and
// curvatures from either side agree.
TEST(RadialPotential, TablesForTheDerivativesUseAreSmoothAcrossTheirNodes) {
  testing_support::Session s;
  auto carbon = density_fixtures::heavy_species("C   ", 4.0);
  carbon.slater_n[6] = 4;
  carbon.slater_c[6] = std::pow(carbon.slater_zeta[6], 7) / factorial(6);
  const std::vector<density::RadialSpecies> species = {density_fixtures::hydrogen_species(), carbon};
  electros2::eleradial(species);
  electros2::eleiampot(species);
  electros2::smooth_tables(species);
  const auto& t = electros2::state;
  // first and second derivative of f at r by central differences
  const auto central = [](const auto& f, double r) {
    const double h1 = 1e-4 * r, h2 = 1e-3 * r;
    return std::pair{(f(r + h1) - f(r - h1)) / (2 * h1), (f(r + h2) - 2 * f(r) + f(r - h2)) / (h2 * h2)};
  };
  for (const auto& sp : species) {
    for (int l = 0; l <= 6; ++l) {
      const auto p = [&](double x) { return prad(sp.slater_c[l], sp.slater_n[l], sp.slater_zeta[l], l, x); };
      for (double r : {0.03, 0.4, 1.234, 6.0}) {
        const electros2::Radial3 d =
            electros2::prad_derivatives(sp.slater_c[l], sp.slater_n[l], sp.slater_zeta[l], l, r);
        const auto [first, second] = central(p, r);
        EXPECT_NEAR(d.value, p(r), 1e-14 * std::abs(p(r)));
        EXPECT_NEAR(d.first, first, 1e-6 * std::abs(d.first) + 1e-12) << l << " " << r;
        EXPECT_NEAR(d.second, second, 1e-4 * std::abs(d.second) + 1e-9) << l << " " << r;
      }
    }
  }
  const auto v = [](double x) { return electros2::spherical_term_potential(4, 7.0, x); };
  for (double r : {0.03, 0.4, 1.234, 6.0}) {
    const electros2::Radial3 d = electros2::spherical_term_derivatives(4, 7.0, r);
    const auto [first, second] = central(v, r);
    EXPECT_NEAR(d.first, first, 1e-6 * std::abs(d.first)) << r;
    EXPECT_NEAR(d.second, second, 1e-4 * std::abs(d.second)) << r;
  }
  // Slope and curvature at x from the side `side` (+1 or -1), by one-sided differences of second order.
  const auto one_sided = [](const auto& f, double x, int side) {
    const double h = 1e-4 * side;
    const double f0 = f(x), f1 = f(x + h), f2 = f(x + 2 * h), f3 = f(x + 3 * h);
    return std::pair{(-3 * f0 + 4 * f1 - f2) / (2 * h), (2 * f0 - 5 * f1 + 4 * f2 - f3) / (h * h)};
  };
  const double step = electros2::smooth_step;
  const auto smooth_across = [&](const auto& f, double x) {
    const auto [left, left_curvature] = one_sided(f, x, -1);
    const auto [right, right_curvature] = one_sided(f, x, 1);
    EXPECT_NEAR(left, right, 1e-6 * std::abs(left) + 1e-10) << x;
    EXPECT_NEAR(left_curvature, right_curvature, 1e-3 * std::abs(left_curvature) + 1e-6) << x;
  };
  const std::vector<double> nodes = {step, 7 * step, 0.6, 123 * step, electros2::smooth_nodes * step};
  for (int column : {1, 3, 7, 8, 11, 14}) {  // H l = 0, 2, 6 and C l = 0, 3, 6
    SCOPED_TRACE(column);
    for (double x : nodes) smooth_across([&](double y) { return electros2::smooth_rval(t, y, column); }, x);
  }
  for (const auto& [q, c] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{2, 2}}) {  // H has no core
    SCOPED_TRACE(std::to_string(q) + " " + std::to_string(c));
    for (double x : nodes) smooth_across([&](double y) { return electros2::smooth_piam(t, y, q, c); }, x);
  }
}

}  // namespace
