// Angular polynomials, Slater radial functions and the multipole store's scaling and listing.
#include <gtest/gtest.h>

#include <map>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

#include "density/harmonics.hpp"
#include "density/multipoles.hpp"
#include "density/radial.hpp"
#include "density_fixtures.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using density::Vec3;

// The map names only the slots that differ from zero, numbered from 1; a slot left out must
// vanish. The one-slot routine has to agree with the array bit for bit, not just within the
// tolerance.
void expect_slots(const Vec3& u, const std::map<int, double>& nonzero) {
  std::array<double, 50> y{};
  density::ylm_function(u, y);
  for (int j = 1; j <= 50; ++j) {
    const auto it = nonzero.find(j);
    EXPECT_NEAR(y[j - 1], it == nonzero.end() ? 0.0 : it->second, 1e-14) << "slot " << j;
    EXPECT_EQ(density::topo_ylm(u, j), y[j - 1]) << "slot " << j;
  }
}

TEST(Harmonics, SpecialDirections) {
  // Slots 25 and 26 add up to 1.6 + 0.4 = 2 here, to 0.6 + 0.4 = 1 along x, and to 0.6 - 0.6 = 0
  // for the zero vector below.
  expect_slots({0, 0, 1}, {{1, 1}, {4, 1}, {9, 2}, {16, 2}, {25, 1.6}, {26, 0.4}, {37, 8}, {50, 16}});
  expect_slots({1, 0, 0}, {{1, 1},
                           {2, 1},
                           {5, 1},
                           {9, -1},
                           {10, 1},
                           {14, -1},
                           {17, 1},
                           {21, -1},
                           {25, 0.6},
                           {26, 0.4},
                           {27, 1},
                           {31, -1},
                           {35, 1},
                           {38, 1},
                           {42, -1},
                           {46, 1},
                           {50, -5}});
  // The zero vector is no direction, yet it must give finite values: what remains is the constant
  // term of each polynomial, such as the -1 of 3z^2 - 1 in slot 9.
  expect_slots({0, 0, 0}, {{1, 1}, {9, -1}, {25, 0.6}, {26, -0.6}, {50, -5}});
}

TEST(Harmonics, OneSlotEqualsTheArrayAndParity) {
  std::mt19937 gen(2);
  std::normal_distribution<double> g;
  for (int trial = 0; trial < 100; ++trial) {
    // Three independent normal deviates, scaled to unit length, give directions spread evenly over
    // the sphere.
    Vec3 u = density_fixtures::unit({g(gen), g(gen), g(gen)});
    std::array<double, 50> y{}, ym{};
    density::ylm_function(u, y);
    density::ylm_function({-u[0], -u[1], -u[2]}, ym);
    for (int l = 0; l <= 6; ++l) {
      for (int j = density::level_first_slot[l]; j <= density::level_last_slot[l]; ++j) {
        EXPECT_EQ(density::topo_ylm(u, j), y[j - 1]);
        // Reversing the direction multiplies a polynomial of level l by (-1)^l, so odd levels
        // change sign and even ones do not.
        EXPECT_NEAR(ym[j - 1], (l % 2 ? -1.0 : 1.0) * y[j - 1], 1e-13);
      }
    }
  }
}

// Sphere integrals by a Gauss-Legendre x trapezoid product rule.
template <class F>
double sphere_integral(F f, int nt, int np) {
  std::vector<double> nodes, weights;
  density_fixtures::gauss_legendre(nt, nodes, weights);
  double total = 0;
  for (int it = 0; it < nt; ++it) {
    // The nodes are in z = cos(theta), so the weights already hold the sin(theta) of the surface
    // element, and s is that sine. For f = 1 the sum is 2 * 2 pi = 4 pi.
    const double z = nodes[it], w = weights[it], s = std::sqrt(1 - z * z);
    for (int ip = 0; ip < np; ++ip) {
      const double phi = 2 * std::numbers::pi * (ip + 0.5) / np;
      total += w * (2 * std::numbers::pi / np) * f(Vec3{s * std::cos(phi), s * std::sin(phi), z});
    }
  }
  return total;
}

TEST(Harmonics, DensityNormalisationAndOrthogonality) {
  // Slot 1 is left out because a spherical term holds one electron, while the others move one
  // electron from their negative lobes to their positive ones, which makes the integral of the
  // absolute value 2. For y = z that integral is 2 pi, and 0.3181 * 2 pi = 1.9987 misses 2 by
  // 1.3e-3, hence the wider dipole tolerance.
  for (int j = 2; j <= 50; ++j) {
    if (j == 26) continue;
    const double abs_integral =
        sphere_integral([&](const Vec3& u) { return std::abs(density::topo_ylm(u, j)); }, 200, 400);
    // The dipole constant 0.3181 is 1/pi to four digits only; the quadrature of |y| is good to about 5e-4.
    EXPECT_NEAR(multipoles::slot_constant[j - 1] * abs_integral, 2.0, j <= 4 ? 2e-3 : 1e-3) << "slot " << j;
  }
  for (int l = 1; l <= 6; ++l) {
    // Slot 26 is kept out of level 4 here, as it was from the normalisation above. Only slots of
    // the same level are paired.
    const int last = l == 4 ? 25 : density::level_last_slot[l];
    for (int i = density::level_first_slot[l]; i <= last; ++i) {
      for (int j = i + 1; j <= last; ++j) {
        // The product of two level-6 polynomials has degree 12, which 16 Gauss nodes and 32 equal
        // angles integrate exactly up to rounding. The absolute value above has kinks at its nodal
        // lines and needs the much finer grid.
        const double overlap = sphere_integral(
            [&](const Vec3& u) { return density::topo_ylm(u, i) * density::topo_ylm(u, j); }, 16, 32);
        EXPECT_NEAR(overlap, 0.0, 1e-12) << i << " " << j;
      }
    }
  }
}

TEST(Radial, SlaterFunctionsNormalisedForAnyKappa) {
  for (int n : {0, 2, 4, 6}) {
    const double zeta = 3.7;
    // The integral of r^(n+2) exp(-zeta r) from zero to infinity is (n+2)! / zeta^(n+3), so this c
    // normalises the function; for n = 0 it is zeta^3 / 2.
    const double c = std::pow(zeta, n + 3) / density_fixtures::factorial(n + 2);
    for (double kappa : {0.8, 1.0, 1.3}) {
      // Simpson's rule over [0, 40 / (kappa zeta)].
      const int m = 20000;
      const double b = 70.0 / (kappa * zeta), h = b / m;
      double s = 0;
      for (int i = 0; i <= m; ++i) {
        const double r = i * h;
        // Evaluating at kappa * r shrinks the integral by kappa^3, which the leading factor
        // restores; the extra r * r is the volume element.
        const double f = std::pow(kappa, 3) * density::slater_radial_fn(c, n, zeta, kappa * r) * r * r;
        // Simpson weights run 1, 4, 2, ..., 4, 1, which needs an even number of intervals m.
        s += f * ((i == 0 || i == m) ? 1 : (i % 2 ? 4 : 2));
      }
      EXPECT_NEAR(s * h / 3, 1.0, 1e-10) << "n=" << n << " kappa=" << kappa;
    }
  }
  // Arguments below 1e-6 are raised to 1e-6, so zero gives 2 exp(-3e-6) and not exactly 2; the
  // negative argument on the next line meets the same floor.
  EXPECT_EQ(density::slater_radial_fn(2.0, 0, 3.0, 0.0), 2.0 * std::exp(-3.0 * 1e-6));
  EXPECT_EQ(density::slater_radial_fn(2.0, 2, 3.0, -1.0), density::slater_radial_fn(2.0, 2, 3.0, 1e-6));
}

TEST(Radial, SphericalBranches) {
  // Each term gives the power of r, the exponent, then the core and the valence coefficient.
  const std::vector<density::SlaterTerm> terms = {{0, 5.0, 1.5, 0.2}, {2, 2.0, 0.0, 0.7}};
  const auto sum = [&](const char* kind, double pval, double nval, double kappa) {
    double s = 0.5;  // the routine adds to what it is given
    density::stat_dens_corval(kind, terms, 0.25, pval, nval, kappa, s, 0.7, kappa * 0.7);
    return s - 0.5;
  };
  // With equal populations and kappa = 1 the atom's valence is that of the neutral atom, so the
  // deformation cancels exactly and TOT equals NEU. The sums after it use 3.7 against 4.0 and
  // kappa 1.1 so that no term drops out.
  EXPECT_EQ(sum("DEF", 4.0, 4.0, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(sum("TOT", 4.0, 4.0, 1.0), sum("NEU", 4.0, 4.0, 1.0));
  EXPECT_DOUBLE_EQ(sum("TOT", 3.7, 4.0, 1.1), sum("COR", 3.7, 4.0, 1.1) + sum("VAL", 3.7, 4.0, 1.1));
  // A kind that is not recognised is treated as DEF.
  EXPECT_DOUBLE_EQ(sum("XXX", 3.7, 4.0, 1.1), sum("DEF", 3.7, 4.0, 1.1));
  double untouched = 1.0;
  density::stat_dens_corval("TOT", {}, 1.0, 4.0, 4.0, 1.0, untouched, 0.5, 0.5);
  EXPECT_EQ(untouched, 1.0);
}

TEST(Multipoles, ScalingModes) {
  density::DensityModel model;
  model.atoms.resize(1);
  model.atoms[0].kappa_set = 1;
  // The eight factors all differ, so a level scaled with its neighbour's kappa would show. Levels
  // 1 to 7 use entries 1 to 7, and entry 0 is not used here: slot 2, on level 2, takes 1.2^3 =
  // 1.728 in the STAT mode.
  model.kappa = {{1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7}};
  multipoles::PlmArray base(1);
  for (int j = 0; j < 50; ++j) base[0][j] = 0.1 * (j + 1);
  // The mode is compared with its case: "stat", like the unlisted "DENS", must leave the
  // populations as they were.
  for (const char* mode : {"STAT", "FOUR", "ELEC", "stat", "DENS"}) {
    auto plm = base;
    multipoles::plm_normalised(plm, model, mode);
    for (int level = 1; level <= 7; ++level) {
      const double k = model.kappa[0][level];
      for (int j = density::level_first_slot[level - 1]; j <= density::level_last_slot[level - 1]; ++j) {
        double expected = base[0][j - 1];
        if (std::string(mode) == "STAT" || std::string(mode) == "FOUR") {
          expected *= k * k * k * multipoles::slot_constant[j - 1];
        } else if (std::string(mode) == "ELEC") {
          expected *= 4 * std::numbers::pi * k * multipoles::slot_constant[j - 1];
        }
        EXPECT_DOUBLE_EQ(plm[0][j - 1], expected) << mode << " slot " << j;
      }
    }
  }
  // Starting from three atoms shows that the array is also cut down to the number asked for.
  multipoles::PlmArray plm(3);
  multipoles::create_multipoles(plm, 2);
  ASSERT_EQ(plm.size(), 2u);
  EXPECT_EQ(plm[1][49], 0.0);
}

TEST(Multipoles, ListingByLevel) {
  testing_support::Session session;  // its own directory: builds may run their tests at once
  const auto path = session.dir / "density_multipol_listing.txt";
  filemodule::reset();
  testing_support::open_stream(filemodule::state.check, path, std::ios::out);
  density::DensityModel model;
  model.atoms.resize(2);
  model.atoms[0].name = "C1   ";
  model.atoms[0].level = 1;
  model.atoms[1].name = "O1   ";
  model.atoms[1].level = 3;
  multipoles::PlmArray plm(2);
  multipoles::write_multipol(plm, model, filemodule::Stream::check);
  // Closing writes out what is still buffered; the file is read back just below.
  filemodule::state.check.close();
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  EXPECT_NE(text.find(" Write Multipoles of each atoms "), std::string::npos);
  // Level 3 reaches the quadrupoles, so no octupole heading may appear for either atom.
  EXPECT_EQ(text.find("O123457"), std::string::npos);
  const std::string quad = "D123   0.00   0.00   0.00    Q12345   0.00   0.00   0.00   0.00   0.00";
  EXPECT_NE(text.find(quad), std::string::npos);
  // Level 1 writes only the asterisks, the ATOM and XYZ lines.
  const auto first_atom = text.substr(0, text.find(" ATOM: O1"));
  // Were the second atom's heading missing, the substring would be the whole text, whose D123
  // would fail this check too.
  EXPECT_EQ(first_atom.find("D123"), std::string::npos);
  filemodule::reset();
  std::filesystem::remove(path);
}

}  // namespace

#include "density/prepared.hpp"

namespace {

TEST(Radial, LevelsSharingTheirExponentialGiveFreshValues) {
  std::vector<density::MultipoleLevel> levels(4);
  // Level 1 repeats the exponent and kappa of level 0, level 2 changes only kappa and level 3 only
  // zeta, so the sharing flag is true for level 1 alone.
  const double c[4] = {1.5, 2.5, 3.5, 4.5}, zeta[4] = {3.0, 3.0, 3.0, 4.0}, kappa[4] = {1.1, 1.1, 0.9, 0.9};
  for (int i = 0; i < 4; ++i) {
    levels[i].c = c[i];
    levels[i].n = i + 1;
    levels[i].zeta = zeta[i];
    levels[i].kappa = kappa[i];
    levels[i].same_exponential = i > 0 && zeta[i] == zeta[i - 1] && kappa[i] == kappa[i - 1];
  }
  for (double d : {0.0, 1e-7, 0.3, 2.7}) {
    // The remembered exponential belongs to one distance, so each distance starts a new object and
    // passes the levels in order, the flag referring to the level just before.
    density::LevelRadials radials;
    for (const auto& level : levels) {
      EXPECT_EQ(radials(level, d), density::slater_radial_fn(level.c, level.n, level.zeta, level.kappa * d));
    }
  }
}

}  // namespace
