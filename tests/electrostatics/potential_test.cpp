// The potential evaluator: kinds against each other, against exact Coulomb sums and fields, against
// Poisson's equation with the density of the same kind, and its cut-off and special points.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "density/density_fixtures.hpp"
#include "density/density_module.hpp"
#include "electrostatics/electrostatic_maps.hpp"
#include "electrostatics/potential.hpp"
#include "shell/calcul_option.hpp"
#include "support/session.hpp"

namespace {

using namespace density_fixtures;
using electrostatics::potential_value;
using electrostatics::Prepared;

// The small molecule of the density tests in a 20 Angstrom box, its potential prepared.
struct Molecule {
  testing_support::Session session;
  density::DensityModel model;
  std::vector<density::Contributor> list;
  Molecule() {
    std::mt19937 gen(7);
    model = place_in_cell(small_molecule(gen), frac2orth(20, 20, 20, 90, 90, 90), small_species(),
                          small_kappas());
    list = images_of(model);
    electrostatics::prepare(model, {6, 8, 1}, list, {});
  }
  const Prepared& prep() const { return *electrostatics::state.prepared; }
  double v(const Vec3& r, const std::string& kind) const { return potential_value(prep(), r, kind, nullptr); }
};

const std::vector<Vec3> probe_points = {
    {0.7, 0.9, 1.4}, {-1.3, 0.4, -0.8}, {2.5, -1.5, 0.6}, {0.2, 0.25, 0.31}};

// Kinds that add up: the total is the neutral atoms plus the deformation (every atom carries its
// levels), the spherical charged atoms plus the multipoles, the valence plus core plus nuclei.
TEST(PotentialKinds, KindAlgebra) {
  Molecule m;
  for (const Vec3& r : probe_points) {
    const double tot = m.v(r, "TOT");
    const double scale = 1e-9 * (1 + std::abs(tot));
    // DEF runs to each atom's level, TOT to l = 6; the levels above an atom's own are empty.
    EXPECT_NEAR(tot, m.v(r, "NEU") + m.v(r, "DEF"), scale);
    EXPECT_NEAR(tot, m.v(r, "SPH") + m.v(r, "MUL"), scale);
    EXPECT_NEAR(tot, m.v(r, "VAL") + m.v(r, "COR") + m.v(r, "NUC"), scale);
    EXPECT_NEAR(m.v(r, "C+N"), m.v(r, "COR") + m.v(r, "NUC"), scale);
    EXPECT_NEAR(m.v(r, "NEU"), m.v(r, "NCV") + m.v(r, "NUC"), scale);
    EXPECT_NEAR(m.v(r, "NCV"), m.v(r, "COR") + m.v(r, "NVA"), scale);
    double levels = 0;
    for (const char* k : {"DIP", "QUA", "OCT", "HEX", "32P", "64P"}) levels += m.v(r, k);
    EXPECT_NEAR(m.v(r, "MUL"), levels, scale);
    EXPECT_NEAR(m.v(r, "DPS"), m.v(r, "DFS") + m.v(r, "DIP"), scale);
    EXPECT_NEAR(m.v(r, "DEF"), m.v(r, "DFS") + m.v(r, "MUL"), scale);
    // DFV is the valence part of the spherical deformation.
    EXPECT_NEAR(m.v(r, "DFV"), m.v(r, "VAL") - m.v(r, "P00") - m.v(r, "MUL") - m.v(r, "NVA"), scale);
    EXPECT_EQ(m.v(r, "UNI"), 1.0);
  }
}

// Poisson's equation, away from the nuclei: the finite-difference Laplacian of V equals 4 pi rho of
// the density of the same kind (electrons count positive in rho and negative in V). Soft radial
// functions and Richardson-extrapolated differences over steps wider than the 0.1 Angstrom radial
// tables keep both discretisations inside the 1% tolerance (with a floor for near-zero densities).
TEST(PotentialKinds, PoissonAgainstTheDensity) {
  testing_support::Session s;
  std::mt19937 gen(11);
  std::vector<density::RadialSpecies> species = {heavy_species("C   ", 4.0, 10.0, 1.2),
                                                 heavy_species("O   ", 6.0, 13.0, 1.3), hydrogen_species()};
  species[2].orbital[0][0].zeta = 2.2;
  species[2].orbital[0][0].valence = density_norm(0, 2.2);
  for (auto& sp : species) {
    for (int l = 0; l < 7; ++l) {
      sp.slater_zeta[l] = 1.2 + 0.1 * l;
      sp.slater_c[l] = std::pow(sp.slater_zeta[l], sp.slater_n[l] + 3) / factorial(sp.slater_n[l] + 2);
    }
  }
  const auto model =
      place_in_cell(small_molecule(gen), frac2orth(20, 20, 20, 90, 90, 90), species, small_kappas());
  const auto list = images_of(model);
  electrostatics::prepare(model, {6, 8, 1}, list, {});
  const Prepared& p = *electrostatics::state.prepared;
  for (const char* kind : {"VAL", "MUL", "P00", "DIP", "QUA", "OCT", "HEX", "32P", "64P"}) {
    auto prep = density::make_prepared(model, list, {}, std::string(kind) + " ");
    for (const Vec3& r : {Vec3{0.7, 0.9, 1.4}, Vec3{-0.9, 0.5, -0.4}, Vec3{1.9, -0.8, 0.3}}) {
      const auto laplacian = [&](double h) {
        double lap = -6 * potential_value(p, r, kind, nullptr);
        for (int a = 0; a < 3; ++a)
          for (double step : {-h, h}) {
            Vec3 q = r;
            q[a] += step;
            lap += potential_value(p, q, kind, nullptr);
          }
        return lap / (h * h);
      };
      const double lap = (4 * laplacian(0.15) - laplacian(0.3)) / 3;
      const double rho = 4 * std::numbers::pi * density::evaluate(*prep, r);
      EXPECT_NEAR(lap, rho, 0.01 * std::abs(rho) + 1e-4) << kind << " at " << r[0];
    }
  }
}

// Point charges: COU is the exact Coulomb sum and the field components its analytic field.
TEST(PotentialKinds, PointChargesAndTheirField) {
  Molecule m;
  calcul_option::state.potyp = "COU";
  for (const Vec3& r : probe_points) {
    double v = 0;
    Vec3 field{};
    for (const auto& c : m.list) {
      const auto& a = m.model.atoms[c.atom - 1];
      const Vec3 d{r[0] - c.xyz[0], r[1] - c.xyz[1], r[2] - c.xyz[2]};
      const double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double q = a.occupancy / a.multiplicity * a.pop[0];
      v += q / dist;
      for (int k = 0; k < 3; ++k) field[k] += q * d[k] / (dist * dist * dist);
    }
    EXPECT_NEAR(m.v(r, "COU"), v, 1e-12 * std::abs(v));
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(electrostatics::field_component(r, k), field[k], 1e-5 * (1 + std::abs(field[k]))) << k;
  }
}

// A neutral pair of charged spherical atoms seen from far away: the potential of its dipole.
TEST(PotentialKinds, NeutralMoleculeFarFieldIsItsDipole) {
  testing_support::Session s;
  std::vector<CartesianAtom> atoms(2);
  atoms[0] = {"C1", 1, 1, 1, {0, 0, 0}, 2, 2, "+ZX"};
  atoms[1] = {"C2", 1, 1, 1, {1.2, 0.3, -0.2}, 1, 1, "+ZX"};
  atoms[0].pop[0] = 4.0 - 0.3;  // charge +0.3
  atoms[1].pop[0] = 4.0 + 0.3;  // charge -0.3
  auto model = place_in_cell(atoms, identity(), {heavy_species("C   ", 4.0)}, {{1, 1, 1, 1, 1, 1, 1, 1}});
  for (auto& a : model.atoms) a.local_axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  electrostatics::prepare(model, {6}, images_of(model), {});
  const Vec3 mu{0.3 * 0 - 0.3 * 1.2, -0.3 * 0.3, 0.3 * 0.2};  // sum q x
  const Vec3 centre{0.6, 0.15, -0.1};
  for (const Vec3& dir : {Vec3{1, 0, 0}, Vec3{0.3, 0.8, -0.52}, Vec3{-0.6, 0.0, 0.8}}) {
    const double n = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    const Vec3 r{centre[0] + 25 * dir[0] / n, centre[1] + 25 * dir[1] / n, centre[2] + 25 * dir[2] / n};
    const Vec3 d{r[0] - centre[0], r[1] - centre[1], r[2] - centre[2]};
    const double dipole = (mu[0] * d[0] + mu[1] * d[1] + mu[2] * d[2]) / std::pow(25.0, 3);
    EXPECT_NEAR(potential_value(*electrostatics::state.prepared, r, "TOT", nullptr), dipole,
                0.005 * std::abs(dipole) + 1e-7);
  }
}

// A neutral hydrogen with a contracted valence (kappa' = 1.2) and a contracted dipole (kappa'' = 1.2):
// up to the 34.5 A switch its potential is the point dipole of its density, also where kappa d lies
// beyond the radial tables (from 29 A on). The moment is integrated from the density of the dipoles
// (Gauss-Legendre in r and cos(theta), exact in the angles for l = 1 times r), not from the potential.
TEST(PotentialKinds, ContractedNeutralAtomKeepsItsDipoleUpToTheSwitch) {
  testing_support::Session s;
  std::vector<CartesianAtom> atoms(1);
  atoms[0] = {"H1", 1, 2, 1, {0, 0, 0}, 1, 1, "+ZX"};
  atoms[0].pop[0] = 1.0;
  atoms[0].pop[2] = 0.11, atoms[0].pop[3] = -0.05, atoms[0].pop[4] = 0.14;
  auto model =
      place_in_cell(atoms, identity(), {hydrogen_species()}, {{1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2}});
  model.atoms[0].local_axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const auto list = images_of(model);
  electrostatics::prepare(model, {1}, list, {});
  const auto dipoles = density::make_prepared(model, list, {}, "DIP ");
  std::vector<double> radius, radial_weight, cos_t, angular_weight;
  gauss_legendre(64, radius, radial_weight);
  gauss_legendre(4, cos_t, angular_weight);
  Vec3 mu{};
  for (std::size_t i = 0; i < radius.size(); ++i) {
    const double r = 6.0 * (radius[i] + 1), wr = 6.0 * radial_weight[i] * r * r;  // r in 0 .. 12 A
    for (std::size_t t = 0; t < cos_t.size(); ++t)
      for (int f = 0; f < 8; ++f) {
        const double phi = f * std::numbers::pi / 4, sin_t = std::sqrt(1 - cos_t[t] * cos_t[t]);
        const Vec3 u{sin_t * std::cos(phi), sin_t * std::sin(phi), cos_t[t]};
        const double w = wr * angular_weight[t] * std::numbers::pi / 4;
        const double rho = density::evaluate(*dipoles, {r * u[0], r * u[1], r * u[2]});
        for (int k = 0; k < 3; ++k) mu[k] -= w * rho * r * u[k];  // electrons count negative
      }
  }
  ASSERT_GT(std::hypot(mu[0], mu[1], mu[2]), 0.01);
  const Prepared& p = *electrostatics::state.prepared;
  for (const Vec3& dir : {Vec3{0, 0, 1}, Vec3{0.6, -0.48, 0.64}, Vec3{-0.8, 0.6, 0}}) {
    for (double d : {10.0, 28.0, 32.0, 34.0, 34.45}) {
      const double dipole = (mu[0] * dir[0] + mu[1] * dir[1] + mu[2] * dir[2]) / (d * d);
      const double v = potential_value(p, {d * dir[0], d * dir[1], d * dir[2]}, "TOT", nullptr);
      EXPECT_NEAR(v, dipole, 1e-4 * std::abs(dipole) + 1e-9) << d << " along " << dir[0] << " " << dir[1];
      // The odd part, (V(+r) - V(-r)) r^2 / 2, is the dipole term alone: the even terms cancel.
      const double minus = potential_value(p, {-d * dir[0], -d * dir[1], -d * dir[2]}, "TOT", nullptr);
      EXPECT_NEAR((v - minus) * d * d / 2, dipole * d * d, 1e-4 * std::abs(dipole * d * d) + 1e-9) << d;
    }
  }
}

// The cut-off: full value up to 34.5 Angstrom, half at 34.75, nothing at and beyond 35; a point charge
// leaves out the charge it sits on; an empty list gives 0 (UNI 1).
TEST(PotentialKinds, CutOffAndSpecialPoints) {
  testing_support::Session s;
  std::vector<CartesianAtom> atoms(1);
  atoms[0] = {"C1", 1, 1, 1, {0, 0, 0}, 1, 1, "+ZX"};
  atoms[0].pop[0] = 0.5;
  auto model = place_in_cell(atoms, identity(), {heavy_species("C   ", 4.0)}, {{1, 1, 1, 1, 1, 1, 1, 1}});
  model.atoms[0].local_axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  electrostatics::prepare(model, {6}, images_of(model), {});
  const Prepared& p = *electrostatics::state.prepared;
  EXPECT_NEAR(potential_value(p, {2, 0, 0}, "COU", nullptr), 0.25, 1e-15);
  EXPECT_NEAR(potential_value(p, {34.4, 0, 0}, "COU", nullptr), 0.5 / 34.4, 1e-15);
  EXPECT_NEAR(potential_value(p, {34.75, 0, 0}, "COU", nullptr), 0.5 * 0.5 / 34.75, 1e-12);
  EXPECT_NEAR(potential_value(p, {35.0, 0, 0}, "COU", nullptr), 0.0, 1e-15);
  EXPECT_EQ(potential_value(p, {35.1, 0, 0}, "COU", nullptr), 0.0);
  EXPECT_EQ(potential_value(p, {0, 0, 0}, "COU", nullptr), 0.0);
  // The nucleus alone: Z / max(d, 0.05), with the short distance logged.
  electrostatics::ShortDistanceLog log;
  EXPECT_NEAR(potential_value(p, {0.03, 0, 0}, "NUC", &log), 6 / 0.05, 1e-12);
  EXPECT_TRUE(log.seen);
  electrostatics::ShortDistanceLog quiet;
  EXPECT_NEAR(potential_value(p, {0.06, 0, 0}, "NUC", &quiet), 6 / 0.06, 1e-12);
  EXPECT_FALSE(quiet.seen);
  potential_value(p, {0.03, 0, 0}, "NCV", &quiet);
  potential_value(p, {0.03, 0, 0}, "VAL", &quiet);
  EXPECT_FALSE(quiet.seen);
  // Neutral atom with Pval = Nval and kappa 1: no deformation.
  model.atoms[0].pop[0] = 4.0;
  electrostatics::prepare(model, {6}, images_of(model), {});
  EXPECT_NEAR(potential_value(*electrostatics::state.prepared, {0.8, 0.3, 0}, "DEF", nullptr), 0.0, 1e-12);
  electrostatics::prepare(model, {6}, {}, {});
  EXPECT_EQ(potential_value(*electrostatics::state.prepared, {0.8, 0.3, 0}, "TOT", nullptr), 0.0);
  EXPECT_EQ(potential_value(*electrostatics::state.prepared, {0.8, 0.3, 0}, "UNI", nullptr), 1.0);
}

// A point on a nucleus takes the whole atom: its value is the limit of points approaching the nucleus
// (the nucleus term at its floor distance, the electron terms continuous). The terms of levels l >= 1
// depend on the direction of approach only through the tables' extrapolation below 0.1 A (a few
// thousandths of e/A): their mean over all directions, here a rule exact for every level up to 7
// (Gauss-Legendre in cos(theta) times eight azimuths), is the value on the nucleus.
TEST(PotentialKinds, AtANucleusTheValueIsTheLimitOfPointsApproachingIt) {
  Molecule m;
  const double mu[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
  const double weight[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
  const double eps = 2e-6;  // the tables' slope at the centre changes the mean by 2e-5 at most
  for (const density::Contributor& c : m.list) {
    for (const char* kind : {"TOT", "DEF", "NEU", "VAL", "SPH", "MUL", "NUC", "P00", "DIP", "QUA", "64P"}) {
      const double on = m.v(c.xyz, kind);
      double mean = 0.0;
      for (int t = 0; t < 4; ++t)
        for (int f = 0; f < 8; ++f) {
          const double phi = f * std::numbers::pi / 4, sin_t = std::sqrt(1 - mu[t] * mu[t]);
          const Vec3 r{c.xyz[0] + eps * sin_t * std::cos(phi), c.xyz[1] + eps * sin_t * std::sin(phi),
                       c.xyz[2] + eps * mu[t]};
          const double near = m.v(r, kind);
          EXPECT_NEAR(near, on, 1e-2 * (1 + std::abs(on))) << kind << " atom " << c.atom;
          mean += weight[t] / 16 * near;
        }
      EXPECT_NEAR(mean, on, 1e-6 * (1 + std::abs(on))) << kind << " atom " << c.atom;
    }
    // The atom is there: its nucleus at the floor distance outweighs everything else on it.
    const auto& a = m.prep().atoms[static_cast<std::size_t>(c.atom - 1)];
    EXPECT_GT(m.v(c.xyz, "NUC"),
              a.q_over_mul * m.prep().species_z[static_cast<std::size_t>(a.species - 1)] / 0.05);
  }
}

// The crystal kind has no value at a point: refused before any fill.
TEST(PotentialKinds, CrystalKindHasNoPointValue) {
  EXPECT_FALSE(electrostatics::point_kind("CRY"));
  EXPECT_FALSE(electrostatics::point_kind("XYZ"));
  for (const char* k : {"TOT", "DFV", "UNI", "COU", "64P", "NCV"})
    EXPECT_TRUE(electrostatics::point_kind(k)) << k;
}

}  // namespace
