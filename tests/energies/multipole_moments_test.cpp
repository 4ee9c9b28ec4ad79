// The multipole road built from populations: Euler angles of image frames against hand-built
// rotations, rotated populations against a direct rotation of the harmonics, the population tables
// and their sign rule, and the moments of every image against the moments integrated numerically
// from the density evaluator.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "density/density_fixtures.hpp"
#include "density/density_module.hpp"  // for make_prepared
#include "density/harmonics.hpp"       // for ylm_function
#include "density/rotation.hpp"        // for multipol_mat_rot, popaxes, rotation_factors_N
#include "energies/image_frames.hpp"
#include "energies/multipole_road.hpp"
#include "energies/pair_grids.hpp"

namespace {

using namespace density_fixtures;

// The reference: moments of list entry k of a prepared density, the nucleus (charge nuclear_charge
// at the image) minus the electron density of the image integrated on the image's radial and
// angular grid, independent of the populations the road builds its moments from.
energies::Moments image_moments(const density::Prepared& prep, int k, double nuclear_charge,
                                const energies::RadialGrid& radial, const quadrature::LebedevRule& angular) {
  using energies::four_pi;
  using energies::radial_points;
  using energies::RawMoments;
  RawMoments raw;
  if (!prep.rule.constant) {
    // Shell by shell, so each shell's sums stay of one size before they meet the others.
    for (int s = 0; s < radial_points; ++s) {
      const double r = radial.r[static_cast<std::size_t>(s)];
      RawMoments shell;
      for (int m = 0; m < angular.n; ++m) {
        const std::size_t mm = static_cast<std::size_t>(m);
        const Vec3 x{r * angular.x[mm], r * angular.y[mm], r * angular.z[mm]};
        const double rho = density::image_density_untapered(prep, k, r, x);
        energies::add_point(shell, -four_pi * angular.w[mm] * rho, x);
      }
      const double w = radial.w[static_cast<std::size_t>(s)];
      raw.m0 += w * shell.m0;
      for (int a = 0; a < 3; ++a) {
        raw.m1[a] += w * shell.m1[a];
        for (int b = 0; b < 3; ++b) {
          raw.m2[a][b] += w * shell.m2[a][b];
          for (int c = 0; c < 3; ++c) {
            raw.m3[a][b][c] += w * shell.m3[a][b][c];
            for (int e = 0; e < 3; ++e) raw.m4[a][b][c][e] += w * shell.m4[a][b][c][e];
          }
        }
      }
    }
  }
  raw.m0 += nuclear_charge;
  return energies::traceless(raw);
}
constexpr double pi = std::numbers::pi;

Mat3 rz(double t) { return {{{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}}}; }
Mat3 ry(double t) { return {{{std::cos(t), 0, std::sin(t)}, {0, 1, 0}, {-std::sin(t), 0, std::cos(t)}}}; }
Mat3 zyz(double a, double b, double g) { return mat_mul(rz(a), mat_mul(ry(b), rz(g))); }

// One atom whose local axes are the rows of t (Cartesian) in a monoclinic cell.
density::DensityModel one_atom(const Mat3& t) {
  density::DensityModel m;
  m.frac2orth = frac2orth(9.0, 10.0, 11.0, 90.0, 105.0, 90.0);
  const Mat3 inv = inverse(m.frac2orth);
  density::ModelAtom a;
  a.name = "C1   ";
  a.axis_code = " ZX";
  a.level = 5;
  for (int r = 0; r < 3; ++r) {
    const Vec3 f = mat_vec(inv, t[r]);
    for (int k = 0; k < 3; ++k) a.local_axes[3 * r + k] = f[k];
  }
  m.atoms.push_back(a);
  return m;
}

energies::EulerAngles angles_of(const density::DensityModel& m, const Mat3& rot) {
  Vec3 x, y, z;
  density::popaxes(m, x, y, z);
  return energies::eulerian_rot(m, 1, x, y, z, rot);
}

TEST(ImageFrameAngles, AnglesOfHandBuiltFrames) {
  struct Case {
    const char* what;
    Mat3 t;
    double alpha, cos_beta, gamma;
  };
  const Case cases[] = {
      {"general", zyz(0.3, 0.7, 1.1), 0.3, std::cos(0.7), 1.1},
      {"reference frame", identity(), 0.0, 1.0, 0.0},
      {"just outside the axis", zyz(0.3, 0.0448, 1.1), 0.3, std::cos(0.0448), 1.1},
      {"near the axis: one turn", zyz(0.3, 0.0447, 1.1), 1.4, std::cos(0.0447), 0.0},
      {"turned about z", rz(2.0), 2.0, 1.0, 0.0},
      // Near -Z the turn is read from the other side: Rz(a) Ry(pi) gives alpha = pi - a.
      {"upside down", mat_mul(rz(0.5), ry(pi)), pi - 0.5, -1.0, 0.0},
  };
  for (const Case& c : cases) {
    const density::DensityModel m = one_atom(c.t);
    const energies::EulerAngles e = angles_of(m, identity());
    EXPECT_NEAR(e.cos_beta, c.cos_beta, 1e-12) << c.what;
    EXPECT_NEAR(std::remainder(e.alpha - c.alpha, 2 * pi), 0.0,
                c.gamma == 0.0 && c.cos_beta < 1 ? 2e-3 : 1e-12)
        << c.what;
    EXPECT_NEAR(std::remainder(e.gamma - c.gamma, 2 * pi), 0.0, 1e-12) << c.what;
    EXPECT_EQ(e.sign, 1);
  }
}

TEST(ImageFrameAngles, ImproperOperationsGiveTheProperAnglesAndASign) {
  const density::DensityModel m = one_atom(zyz(0.4, 1.0, 2.2));
  // Fractional rotations of the monoclinic cell: the inversion, the mirror and two-fold axis along b.
  const Mat3 inversion = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  const Mat3 mirror = {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
  const Mat3 twofold = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  const energies::EulerAngles id = angles_of(m, identity()), inv = angles_of(m, inversion);
  EXPECT_EQ(inv.sign, -1);
  EXPECT_NEAR(inv.alpha, id.alpha, 1e-12);
  EXPECT_NEAR(inv.cos_beta, id.cos_beta, 1e-12);
  EXPECT_NEAR(inv.gamma, id.gamma, 1e-12);
  const energies::EulerAngles mi = angles_of(m, mirror), two = angles_of(m, twofold);
  EXPECT_EQ(mi.sign, -1);
  EXPECT_EQ(two.sign, 1);
  EXPECT_NEAR(mi.alpha, two.alpha, 1e-12);
  EXPECT_NEAR(mi.cos_beta, two.cos_beta, 1e-12);
  EXPECT_NEAR(mi.gamma, two.gamma, 1e-12);
  // The two-fold axis along b turns the frame: T' = T R^t in Cartesian terms (R = diag(-1, 1, -1)).
  const Mat3 turned = mat_mul(zyz(0.4, 1.0, 2.2), Mat3{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}});
  EXPECT_NEAR(two.cos_beta, turned[2][2], 1e-12);
}

// sum_k out_k N_k y_k(u) against sum_j p_j N_j y_j(T u): the populations turned with the angles of
// the frame T describe the same function.
TEST(ImageFrameAngles, RotatedDipolesAndQuadrupolesAreTheTurnedHarmonics) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const Mat3 frames[] = {zyz(0.3, 0.7, 1.1), zyz(2.5, 2.0, 4.0), rz(0.9), mat_mul(rz(0.9), ry(pi)),
                         zyz(5.0, 1.4, 0.2)};
  for (const Mat3& t : frames) {
    const density::DensityModel m = one_atom(t);
    const energies::EulerAngles e = angles_of(m, identity());
    for (int l = 1; l <= 2; ++l) {
      const int n = 2 * l + 1;
      std::array<double, 13> p{}, out{};
      for (int k = 0; k < n; ++k) p[k] = u(gen);
      density::multipol_mat_rot(std::span<const double>(p.data(), n), n, l + 1, 1,
                                density::rotation_factors_L(l), density::rotation_factors_N(l), e.alpha,
                                e.gamma, e.cos_beta, std::span<double>(out.data(), n));
      const auto& N = density::rotation_factors_N(l);
      const int first = density::level_first_slot[l] - 1;
      for (int trial = 0; trial < 5; ++trial) {
        const Vec3 d = unit({u(gen), u(gen), u(gen)});
        std::array<double, density::n_slots> y, yt;
        density::ylm_function(d, y);
        density::ylm_function(mat_vec(t, d), yt);
        double lhs = 0.0, rhs = 0.0;
        for (int k = 0; k < n; ++k) {
          lhs += out[k] * N[k] * y[first + k];
          rhs += p[k] * N[k] * yt[first + k];
        }
        EXPECT_NEAR(lhs, rhs, 1e-9) << "order " << l << " cos beta " << e.cos_beta;
      }
    }
  }
}

TEST(PopulationTables, ReorderedWithTheSignsOfAReflectedFrame) {
  density::DensityModel m;
  density::ModelAtom a;
  for (int k = 2; k < 50; ++k) a.pop[k] = k + 1;  // each slot its own number
  a.multiplicity = 0.0;
  struct Case {
    const char* code;
    int first_axis;
    std::array<double, 5> quad;
    std::array<double, 7> oct;
  };
  const Case cases[] = {
      {" YZ", -2, {9, -10, -7, 8, 6}, {-16, 17, 14, -15, -12, 13, 11}},
      {" XY", -2, {9, 10, -7, -8, 6}, {16, 17, -14, -15, 12, 13, -11}},
      {"3zx", -2, {9, 10, -7, -8, 6}, {16, 17, -14, -15, 12, 13, -11}},
      {" YZ", 2, {9, 10, 7, 8, 6}, {16, 17, 14, 15, 12, 13, 11}},
      {"-XY", -2, {9, 10, 7, 8, 6}, {16, 17, 14, 15, 12, 13, 11}},
      {" Xy", -2, {9, 10, 7, 8, 6}, {16, 17, 14, 15, 12, 13, 11}},
  };
  for (const Case& c : cases) {
    a.axis_code = c.code;
    a.first_axis_atom = c.first_axis;
    m.atoms = {a};
    energies::FragmentTables ta, tb;
    const std::vector<density::Contributor> list{{Vec3{}, 1, 1, 1}, {Vec3{}, 1, 2, 1}};
    energies::rotmultipole_selection(m, list, {list[0]}, ta, tb);
    EXPECT_EQ(m.atoms[0].multiplicity, 1.0);
    ASSERT_EQ(ta[1].size(), 2u);
    ASSERT_EQ(tb[1].size(), 1u);
    for (const auto* t : {&ta, &tb}) {
      const auto& rows = *t;
      for (int k = 0; k < 5; ++k) EXPECT_EQ(rows[1][0][k], c.quad[k]) << c.code << " quadrupole " << k;
      for (int k = 0; k < 7; ++k) EXPECT_EQ(rows[2][0][k], c.oct[k]) << c.code << " octupole " << k;
      EXPECT_EQ(std::abs(rows[0][0][0]), 3.0);  // the dipole keeps its order
    }
    EXPECT_EQ(ta[2][1], ta[2][0]);  // every image of the atom alike
  }
}

// The moments of every image, built from the populations, against the moments of the image's density
// integrated on its spherical grid: symmetry images by proper and improper operations, frames near
// the reference axis (turned and tilted), a weighted atom, and the kinds with partial content.
TEST(PopulationMoments, MatchTheIntegratedDensityOfEveryImage) {
  std::mt19937 gen(3);
  auto atoms = small_molecule(gen);
  density::DensityModel model =
      place_in_cell(atoms, frac2orth(9.0, 10.0, 11.0, 90.0, 105.0, 90.0), small_species(), small_kappas());
  const std::vector<int> z{6, 8, 1};
  // Operations as the set-up gives them (a common-frame direction into the atom's frame): the identity,
  // a general rotation, an improper one, and those that put atom 1's frame near +Z and -Z.
  Mat3 q1{};  // atom 1's local axes (rows, Cartesian)
  for (int r = 0; r < 3; ++r)
    q1[r] = mat_vec(model.frac2orth, {model.atoms[0].local_axes[3 * r], model.atoms[0].local_axes[3 * r + 1],
                                      model.atoms[0].local_axes[3 * r + 2]});
  const Mat3 general = zyz(0.8, 1.9, 0.4);
  Mat3 improper = zyz(2.1, 0.6, 1.3);
  for (auto& row : improper)
    for (double& v : row) v = -v;
  const Mat3 near_up = mat_mul(transpose(q1), zyz(0.3, 0.03, 0.5));
  const Mat3 near_down = mat_mul(transpose(q1), zyz(0.3, pi - 0.02, 0.5));
  const Mat3 axial_down = mat_mul(transpose(q1), mat_mul(rz(0.7), ry(pi)));
  const std::vector<Mat3> ops{identity(), general, improper, near_up, near_down, axial_down};
  std::vector<density::Contributor> list;
  for (int s = 1; s <= static_cast<int>(ops.size()); ++s)
    for (int i = 1; i <= static_cast<int>(model.atoms.size()); ++i)
      list.push_back({Vec3{0.1 * s, -0.2 * i, 0.3}, i, s, model.atoms[i - 1].species});
  std::vector<std::string> names;
  for (const auto& sp : model.species) names.push_back(sp.name);
  const energies::PairGrids grids = energies::make_pair_grids(names);
  for (const char* kind : {"TOT ", "VAL ", "DEF ", "NCV ", "MUL ", "DPS ", "QUA "}) {
    const auto prep = density::make_prepared(model, list, ops, kind);
    density::DensityModel work = prep->model;
    energies::FragmentTables ta, tb;
    energies::rotmultipole_selection(work, list, {}, ta, tb);
    std::array<Vec3, 3> axes;
    density::popaxes(work, axes[0], axes[1], axes[2]);
    const bool nuclei = std::string(kind) == "TOT ";
    const auto built = energies::fragment_moments(work, z, list, ops, ta, kind, nuclei, axes);
    for (std::size_t k = 0; k < list.size(); ++k) {
      const auto& atom = work.atoms[static_cast<std::size_t>(list[k].atom - 1)];
      const double zn =
          nuclei ? z[static_cast<std::size_t>(atom.species - 1)] * atom.occupancy / atom.multiplicity : 0.0;
      const energies::Moments ref =
          image_moments(*prep, static_cast<int>(k), zn,
                        grids.radial[static_cast<std::size_t>(atom.species - 1)], *grids.angular);
      const energies::Moments& m = built[k];
      const auto where = [&] { return std::string(kind) + " image " + std::to_string(k); };
      EXPECT_NEAR(m.q, ref.q, 2e-4 * (1.0 + std::abs(ref.q))) << where();
      for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(m.mu[a], ref.mu[a], 2e-3 * (0.05 + std::abs(ref.mu[a]))) << where() << " mu" << a;
        for (int b = 0; b < 3; ++b) {
          EXPECT_NEAR(m.Q[a][b], ref.Q[a][b], 2e-3 * (0.05 + std::abs(ref.Q[a][b]))) << where() << " Q";
          for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(m.O[a][b][c], ref.O[a][b][c], 2e-3 * (0.05 + std::abs(ref.O[a][b][c])))
                << where() << " O";
            for (int e = 0; e < 3; ++e)
              EXPECT_NEAR(m.H[a][b][c][e], ref.H[a][b][c][e], 2e-3 * (0.05 + std::abs(ref.H[a][b][c][e])))
                  << where() << " H" << a << b << c << e;
          }
        }
      }
    }
  }
}

}  // namespace
