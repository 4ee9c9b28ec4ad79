// The searches of one critical point on analytic fields: point charges, a spherical diatomic, a
// quadratic bowl and saddle; the classification helpers; and the bond path of a diatomic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "density/density_module.hpp"  // for the density point by point
#include "lib/derivatives.hpp"         // for get_hessian with a function object
#include "model/params.hpp"            // for the atom names
#include "support/session.hpp"         // for a clean state
#include "symmetry/atom_contrib.hpp"   // for the images of the density
#include "topology/bond_path.hpp"      // for bond_path_find
#include "topology/cp_geometry.hpp"    // for the vector arithmetic
#include "topology/cp_searches.hpp"
#include "topology/cp_table.hpp"
#include "topology_fixture.hpp"

namespace {

using namespace topology_test;
using testing_support::Session;
using topology::Field;
using topology::PairSearch;

TEST(CpTable, EllipticityLabelsAndSignatures) {
  for (const auto& [l, expected] :
       {std::tuple{Vec3{3, 2, 1}, 1.0 / 3.0 - 1.0}, std::tuple{Vec3{-1, -2, -3}, 2.0},
        std::tuple{Vec3{5, -1, -2}, 1.0}, std::tuple{Vec3{5, -2, -2}, 0.0}, std::tuple{Vec3{4, 2, -1}, 1.0},
        std::tuple{Vec3{0, 0, 0}, 0.0}})
    EXPECT_DOUBLE_EQ(topology::ellipticity(l), expected) << l[0] << " " << l[1] << " " << l[2];
  EXPECT_EQ(topology::cp_label(1), "cp1  ");
  EXPECT_EQ(topology::cp_label(999), "cp999");
  EXPECT_EQ(topology::cp_label(1000), "c1000");
  EXPECT_EQ(topology::cp_label(9999), "9999 ");
  EXPECT_EQ(topology::cp_label(99999), "CP***");
  EXPECT_EQ(topology::signature(Vec3{5, -1, -2}), -1);
  EXPECT_EQ(topology::signature_text(-1), "(3,-1)");
  EXPECT_EQ(topology::signature_text(3), "(3,+3)");
  EXPECT_EQ(topology::signature_text(-3), "(3,-3)");
  EXPECT_EQ(topology::ellipticity_text(0.25), "  0.2500 ");
  EXPECT_EQ(topology::ellipticity_text(1234.7), "   1235. ");
}

// rho = 0.3 e/A^3 and Laplacian -1 e/A^5, worked by hand from the Abramov expression.
TEST(CpTable, AbramovEnergyDensities) {
  const auto e = topology::abramov(0.3, -1.0);
  ASSERT_TRUE(e);
  EXPECT_NEAR(e->rho_au, 0.0444554, 1e-7);
  EXPECT_NEAR(e->lapl_au, -0.0414959, 1e-7);
  EXPECT_NEAR(e->G, 0.0091020, 1e-7);
  EXPECT_NEAR(e->V, -0.0285781, 1e-7);
  EXPECT_NEAR(e->G_kj, 23.90, 0.005);
  EXPECT_NEAR(e->V_kj, -75.03, 0.005);
  // A negative density (deformation maps) has no energy density: no NaN is reported.
  EXPECT_FALSE(topology::abramov(-0.01, 0.2));
}

// The sixth-order Hessian of a function object is exact on a quartic polynomial (to rounding).
TEST(CpDerivatives, HessianOfAFunctionObjectIsExactOnPolynomials) {
  const double a = 0.7, b = -1.3;
  auto f = [&](const Vec3& r) {
    return a * r[0] * r[0] * r[1] * r[1] + b * r[0] * r[0] * r[0] + r[1] * r[2] + std::pow(r[2], 4);
  };
  const Vec3 p{0.3, -0.4, 0.5};
  Mat3 h{};
  lib::get_hessian(f, p, h);
  const double x = p[0], y = p[1], z = p[2];
  const Mat3 exact{Vec3{2 * a * y * y + 6 * b * x, 4 * a * x * y, 0.0},
                   Vec3{4 * a * x * y, 2 * a * x * x, 1.0}, Vec3{0.0, 1.0, 12 * z * z}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(h[i][j], exact[i][j], 1e-7) << i << j;
  EXPECT_EQ(h[0][1], h[1][0]);
}

Field point_charges(double q1, double q2, const Vec3& a, const Vec3& b) {
  return topology::potential_field([=](const Vec3& r) {
    return q1 / std::hypot(r[0] - a[0], r[1] - a[1], r[2] - a[2]) +
           q2 / std::hypot(r[0] - b[0], r[1] - b[1], r[2] - b[2]);
  });
}

// Two positive charges: the saddle of the potential lies on the axis at z = d / (1 + sqrt(q2/q1))
// from the first charge (the midpoint for equal charges).
TEST(CpSearches, PotentialSaddleBetweenTwoPointCharges) {
  for (const auto& [q1, q2] : {std::pair{1.0, 1.0}, std::pair{1.0, 2.0}}) {
    Session s;
    const Vec3 a{0, 0, 0}, b{0, 0, 1.4};
    const auto list = install({{"C1", "C", a}, {"C2", "C", b}});
    PairSearch pair;
    pair.atom_i = 1;
    pair.atom_j = 2;
    pair.pos1 = a;
    pair.pos2 = b;
    pair.natoms = 2;
    const auto cp = topology::critfind(point_charges(q1, q2, a, b), pair);
    ASSERT_EQ(cp.status, 1) << q2;
    const double z = 1.4 / (1.0 + std::sqrt(q2 / q1));
    EXPECT_NEAR(cp.P[2], z, 1e-4) << q2;
    EXPECT_NEAR(cp.P[0], 0.0, 1e-6);
    EXPECT_NEAR(cp.P[1], 0.0, 1e-6);
    EXPECT_EQ(topology::signature(cp.lambda), -1);
    // Along the axis the potential curves upward, across it downward: the positive curvature's
    // eigenvector is the axis.
    EXPECT_NEAR(std::abs(cp.vectors[0][2]), 1.0, 1e-6);
  }
}

// A homonuclear spherical diatomic: rho = 2 f(d/2), lambda1 = 2 f''(d/2), lambda2 = lambda3 =
// 4 f'(d/2) / d and ellipticity 0 at the midpoint; its bond path lies on the axis.
TEST(CpSearches, BondPointOfASphericalDiatomic) {
  Session s;
  const double d = 1.4, zeta = 3.0, n = 6.0;
  const std::vector<Atom> atoms{{"C1", "C", {0, 0, 0}, n, zeta}, {"C2", "C", {0, 0, d}, n, zeta}};
  const auto list = install(atoms);
  const Field field = promolecule(atoms);
  PairSearch pair;
  pair.atom_i = 1;
  pair.atom_j = 2;
  pair.pos1 = atoms[0].pos;
  pair.pos2 = atoms[1].pos;
  pair.r = 0.3;  // the one-dimensional stages walk to the midpoint
  const auto cp = topology::critfind(field, pair);
  ASSERT_EQ(cp.status, 1);
  EXPECT_NEAR(cp.P[2], d / 2, 1e-5);
  const double f = slater(n, zeta, d / 2), f1 = -zeta * f, f2 = zeta * zeta * f;
  EXPECT_NEAR(cp.value, 2 * f, 1e-9);
  EXPECT_NEAR(cp.lambda[0], 2 * f2, 1e-4 * f2);
  EXPECT_NEAR(cp.lambda[1], 4 * f1 / d, 1e-4 * std::abs(f1));
  EXPECT_NEAR(cp.lambda[2], 4 * f1 / d, 1e-4 * std::abs(f1));
  EXPECT_NEAR(cp.ellipticity, 0.0, 1e-4);

  // Both sides of the bond path climb the axis to an atom.
  for (double side : {1.0, -1.0}) {
    const Vec3 start{0, 0, d / 2 + side * 0.04};
    const auto path = topology::bond_path_find(field.f, "DEN", 'B', 300, atoms[0].pos, atoms[1].pos, start);
    ASSERT_FALSE(path.empty());
    for (const auto& p : path) {
      EXPECT_NEAR(p[0], 0.0, 1e-9);
      EXPECT_NEAR(p[1], 0.0, 1e-9);
    }
    EXPECT_NEAR(path.back()[2], side > 0 ? d : 0.0, 0.06);
  }
}

// The extremum search reaches the minimum of a quadratic bowl (within the forward-difference offset).
TEST(CpSearches, ExtremumSearchFindsTheMinimumOfABowl) {
  Session s;
  const auto list = install({{"C1", "C", {0, 0, 0}}, {"C2", "C", {1.0, 0.2, 0.0}}});
  Field bowl;
  bowl.f = [](const Vec3& r) {
    return 0.5 + (r[0] - 0.4) * (r[0] - 0.4) + 2 * (r[1] - 0.1) * (r[1] - 0.1) + 3 * r[2] * r[2];
  };
  bowl.code = "DEN";
  PairSearch pair;
  pair.atom_i = 1;
  pair.atom_j = 1;
  pair.pos1 = {0, 0, 0};
  pair.pos2 = {1.0, 0.2, 0.0};
  pair.pass = 3;
  int stop = 0;
  const auto cp = topology::crit_find_minima(bowl, pair, pair.pos1, 1, stop);
  ASSERT_EQ(cp.status, 1) << cp.gradient_norm << " " << cp.P[0] << " " << cp.P[1] << " " << cp.P[2];
  EXPECT_NEAR(cp.P[0], 0.4, 1e-3);
  EXPECT_NEAR(cp.P[1], 0.1, 1e-3);
  EXPECT_NEAR(cp.P[2], 0.0, 1e-3);
  EXPECT_EQ(topology::signature(cp.lambda), 3);
  EXPECT_EQ(stop, 0);
  // Pairs outside the distance window are screened with their stop flag.
  pair.pass = 1;
  pair.pos2 = {5.0, 0, 0};
  EXPECT_EQ(topology::crit_find_minima(bowl, pair, pair.pos1, 1, stop).status, 0);
  EXPECT_EQ(stop, 5);
}

// The gradient-norm descent from a position finds the saddle of a quadratic form.
TEST(CpSearches, PositionSearchFindsASaddle) {
  Session s;
  install({{"C1", "C", {0, 0, 0}}});
  Field saddle;
  saddle.f = [](const Vec3& r) {
    return 1.0 + 0.5 * (r[0] - 0.2) * (r[0] - 0.2) - 0.3 * r[1] * r[1] + 0.4 * r[2] * r[2];
  };
  saddle.code = "DEN";
  const auto cp = topology::crit_from_point(saddle, {0.25, 0.04, -0.03});
  ASSERT_EQ(cp.status, 1);
  EXPECT_NEAR(cp.P[0], 0.2, 1e-4);
  EXPECT_NEAR(cp.P[1], 0.0, 1e-4);
  EXPECT_NEAR(cp.P[2], 0.0, 1e-4);
  EXPECT_EQ(topology::signature(cp.lambda), 1);
}

// Type X pairs (a carbonyl O and an amide H0 at hydrogen-bond distance) pass the pair screen, as
// intramolecular hydrogen bonds do; the bond window of type B rejects them.
TEST(CpSearches, HelixHydrogenBondPairsAreSearched) {
  Session s;
  const std::vector<Atom> atoms{{"O", "O", {0, 0, 0}, 8.0, 4.0}, {"H0", "H", {0, 0, 2.0}, 1.0, 3.78}};
  install(atoms);
  PairSearch pair;
  pair.atom_i = 1;
  pair.atom_j = 2;
  pair.pos1 = atoms[0].pos;
  pair.pos2 = atoms[1].pos;
  pair.letter = 'X';
  const auto found = topology::critfind(promolecule(atoms), pair);
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(topology::signature(found.lambda), -1);
  pair.letter = 'B';
  EXPECT_EQ(topology::critfind(promolecule(atoms), pair).status, 0);
}

// The density of a multipolar model (benzene, total density: hexadecapoles on C, dipoles on H)
// evaluated at the points of a stencil together is the density point by point, bit for bit; and
// every search, bond-path walk and point evaluation on it ends exactly where it ends with the density
// taken point by point: a bond point, a long-distance search that wanders for 400 iterations (most
// of them gradient steps), a search started on a nucleus, and the descent from a position.
TEST(CpSearches, DensityOfAStencilTogetherIsTheDensityPointByPoint) {
  using namespace topology::geometry;
  const std::filesystem::path source(QUBREX_SOURCE_DIR);
  Session s;
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream(s.home / ".config/kelpo/kelpo.ini")
      << " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " << (source / "LibKelpo/kelpo.tab").string()
      << "\n FILE  WAVE  " << (source / "LibKelpo/WAVEF").string() << "\n FILE  VDW   \n";
  s.write_file("benzene.par", Session::read_file(source / "tests/data/maps/benzene.par"));
  // CRIT prepares the total density, and type 0 searches nothing.
  s.write_file("job.inp", "benzene.par\nCRIT\nSTAT\nTOT\n\ncp.dat\n0\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const auto& images = atom_contrib::state.contrib_dens;
  auto image_of = [&](const std::string& name) {
    for (std::size_t k = 0; k < images.size(); ++k)
      if (params::mol.atom[static_cast<std::size_t>(images[k].natom - 1)].name == padded(name, 5)) return k;
    ADD_FAILURE() << name;
    return std::size_t{0};
  };
  const std::size_t c1 = image_of("C1"), c2 = image_of("C2"), h2 = image_of("H2");

  const Field together = topology::density_field();
  ASSERT_TRUE(together.many);
  Field one_by_one = together;
  one_by_one.many = nullptr;
  one_by_one.noted = nullptr;

  // The stencil of a sixth-order Hessian at the C1-C2 midpoint, against the density evaluator.
  const Vec3 mid = scaled(add(images[c1].xyz, images[c2].xyz), 0.5);
  std::vector<Vec3> stencil;
  Mat3 unused{};
  lib::get_hessian(
      [&](const Vec3& p) {
        stencil.push_back(p);
        return 0.0;
      },
      mid, unused);
  ASSERT_EQ(stencil.size(), 55u);
  std::vector<double> values(stencil.size());
  topology::evaluate_points(together, stencil.data(), static_cast<int>(stencil.size()), values.data());
  for (std::size_t n = 0; n < stencil.size(); ++n)
    EXPECT_EQ(values[n], density_module::density(stencil[n])) << n;

  auto same = [](const topology::CpResult& a, const topology::CpResult& b) {
    EXPECT_EQ(a.status, b.status);
    EXPECT_EQ(a.P, b.P);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.hessian, b.hessian);
    EXPECT_EQ(a.lambda, b.lambda);
    EXPECT_EQ(a.gradient_norm, b.gradient_norm);
  };
  struct Case {
    std::size_t i, j;
    int pass;
    int status;
  };
  for (const Case& c : {Case{c1, c2, 1, 1}, Case{c1, h2, 4, -1}, Case{c1, c1, 3, -1}}) {
    SCOPED_TRACE(c.pass);
    PairSearch pair;
    pair.atom_i = images[c.i].natom;
    pair.atom_j = images[c.j].natom;
    pair.pos1 = images[c.i].xyz;
    pair.pos2 = images[c.j].xyz;
    pair.pass = c.pass;
    pair.letter = 'A';
    pair.natoms = static_cast<int>(images.size());
    const auto cp = topology::critfind(together, pair);
    EXPECT_EQ(cp.status, c.status);
    same(cp, topology::critfind(one_by_one, pair));
  }
  // The descent from a position shrinks a step scale that it keeps from call to call: both start
  // from the same one.
  const topology::PositionState kept = topology::position_state;
  const auto from_point = topology::crit_from_point(together, add(mid, Vec3{0.01, -0.02, 0.01}));
  topology::position_state = kept;
  same(from_point, topology::crit_from_point(one_by_one, add(mid, Vec3{0.01, -0.02, 0.01})));
  const Vec3 start = add(mid, Vec3{0.0, 0.0, 0.04});
  const auto path = topology::bond_path_find(together, 'A', 300, images[c1].xyz, images[c2].xyz, start);
  EXPECT_EQ(path,
            topology::bond_path_find(one_by_one.f, "DEN", 'A', 300, images[c1].xyz, images[c2].xyz, start));
  EXPECT_LT(std::min(dist(path.back(), images[c1].xyz), dist(path.back(), images[c2].xyz)), 0.1);
}

}  // namespace

namespace {

// One atom in a simple cubic cell: the searches from the atom towards its 26 neighbours find, modulo
// the lattice, 3 bond, 3 ring and 1 cage points, so that n - b + r - c = 0 with the one nucleus.
TEST(CpSearches, SimpleCubicCrystalSatisfiesPoincareHopf) {
  Session s;
  const double a = 2.5;
  install({{"C1", "C", {0, 0, 0}}, {"C2", "C", {a, 0, 0}}});
  Field crystal;
  crystal.f = [a](const Vec3& r) {
    double sum = 0.0;
    for (int i = -3; i <= 3; ++i)
      for (int j = -3; j <= 3; ++j)
        for (int k = -3; k <= 3; ++k)
          sum += slater(6.0, 3.2, std::hypot(r[0] - i * a, r[1] - j * a, r[2] - k * a));
    return sum;
  };
  crystal.code = "DEN";
  crystal.density = crystal.f;
  std::vector<std::pair<Vec3, int>> cell_points;  // reduced position and signature
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      for (int k = -1; k <= 1; ++k) {
        if (i == 0 && j == 0 && k == 0) continue;
        PairSearch pair;
        pair.atom_i = 1;
        pair.atom_j = 2;
        pair.pos1 = {0, 0, 0};
        pair.pos2 = {i * a, j * a, k * a};
        pair.pass = 2;
        const auto cp = topology::critfind(crystal, pair);
        ASSERT_EQ(cp.status, 1) << i << j << k;
        Vec3 reduced{};
        for (int c = 0; c < 3; ++c) reduced[c] = cp.P[c] - a * std::floor(cp.P[c] / a + 1e-6);
        const bool known = std::any_of(cell_points.begin(), cell_points.end(), [&](const auto& q) {
          return std::hypot(q.first[0] - reduced[0], q.first[1] - reduced[1], q.first[2] - reduced[2]) < 1e-3;
        });
        if (!known) cell_points.push_back({reduced, topology::signature(cp.lambda)});
      }
  int b = 0, r = 0, c = 0;
  for (const auto& [p, sign] : cell_points) {
    b += sign == -1;
    r += sign == 1;
    c += sign == 3;
  }
  EXPECT_EQ(b, 3);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(1 - b + r - c, 0);
}

}  // namespace
