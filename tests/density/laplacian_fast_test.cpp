// Finite-difference Laplacian and Hessians against closed forms, and the fast interpolated density.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "density/density_module.hpp"
#include "density/fast_density.hpp"
#include "density/laplacian.hpp"
#include "density_fixtures.hpp"
#include "lib/derivatives.hpp"
#include "lib/eigen.hpp"
#include "lib/finite_diff.hpp"

namespace {

using namespace density_fixtures;

// One atom at the origin whose core density is the single Slater function c r^2 exp(-zeta r).
density::DensityModel slater_atom(double c, double zeta) {
  density::DensityModel m;
  m.frac2orth = identity();
  density::ModelAtom a;
  a.species = 1;
  a.local_axes = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  m.atoms.push_back(a);
  // The ready-made species serves as a frame only; its orbitals are emptied next, so that the
  // single Slater term is its whole core density.
  density::RadialSpecies sp = heavy_species("C   ", 4.0);
  sp.orbital = {};
  sp.orbital[0].push_back({2, zeta, c, 0.0});
  m.species.push_back(sp);
  // Unit kappas leave the radial argument unscaled, which the closed forms rely on.
  m.kappa = {{1, 1, 1, 1, 1, 1, 1, 1}};
  return m;
}

TEST(Laplacian, SlaterDensityClosedForms) {
  const double c = 2.5, zeta = 3.0;
  const auto model = slater_atom(c, zeta);
  density::prepare(model, images_of(model), {}, "COR ");
  for (double r : {0.3, 0.7, 1.5}) {
    const density::Vec3 dir = unit({0.3, -0.8, 0.52});
    const std::array<double, 3> p = {r * dir[0], r * dir[1], r * dir[2]};
    const double e = c * std::exp(-zeta * r);
    const double f1 = e * (2 * r - zeta * r * r), f2 = e * (2 - 4 * zeta * r + zeta * zeta * r * r);
    // For a spherical function the Hessian has f2 along the radius and f1 / r twice across it;
    // their sum is this Laplacian.
    const double lap = f2 + 2 * f1 / r;
    EXPECT_NEAR(density::laplacian(p), lap, 1e-7 * std::abs(c)) << r;
    // The quick Laplacian uses only the centre and one neighbour each way per axis, so its error
    // falls as the square of the step and needs a wider tolerance than the sixth-order one.
    EXPECT_NEAR(density::lapl_fast(p), lap, 2e-4 * std::abs(c)) << r;
    std::array<double, 3> expected = {f2, f1 / r, f1 / r};
    // Eigenvalues are numbered from the largest down, and which one leads depends on r. In units
    // of e, r = 0.3 gives f2 = -0.79 and f1 / r = 1.1, while r = 1.5 gives 4.25 and -2.5.
    std::sort(expected.begin(), expected.end(), [](double a, double b) { return a > b; });
    for (int k = 1; k <= 3; ++k)
      EXPECT_NEAR(density::lambda_eigenvalue(p, k), expected[k - 1], 1e-6 * c) << r;
  }
  // Far from every atom: all zero.
  EXPECT_EQ(density::laplacian({20, 0, 0}), 0.0);
  EXPECT_EQ(density::lambda_eigenvalue({20, 0, 0}, 2), 0.0);
}

// Four nodes fix a cubic, so four-point interpolation reproduces it wherever the nodes lie. The
// radii close to 0 and 8 test the ends of the table, where nodes are not available evenly on both
// sides.
TEST(FastDensity, InterpolationIsExactForCubics) {
  std::vector<double> values(density::fast_table_points);
  const auto cubic = [](double r) { return 1.0 - 0.5 * r + 0.25 * r * r - 0.03 * r * r * r; };
  for (int i = 0; i < density::fast_table_points; ++i) values[i] = cubic(i * 0.05);
  for (double r : {0.0, 0.01, 0.07, 0.12, 3.333, 7.88, 7.9, 7.95, 7.99, 8.0}) {
    EXPECT_NEAR(density::topo_interpol(8.0, 0.05, values, r), cubic(r), 1e-13) << r;
  }
}

density::DensityModel two_atom_model(std::mt19937& gen) {
  std::vector<CartesianAtom> atoms(3);
  atoms[0] = {"C1", 1, 7, 1, {0, 0, 0}, 2, 3, "+ZX"};
  atoms[1] = {"H1", 3, 3, 3, {0.2, 0.3, 1.05}, 1, 3, "+ZX"};
  atoms[2] = {"X1", 1, 1, 1, {1, 0, 0}, 1, 2, "+ZX"};
  random_populations(atoms[0], gen);
  random_populations(atoms[1], gen);
  // Set after the random populations, which would otherwise overwrite it.
  atoms[1].pop[0] = 0.9;
  auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  // The first two atoms refer to atom 3, so it must exist while the model is built; it is dropped
  // afterwards and adds no density.
  model.atoms.resize(2);
  return model;
}

TEST(FastDensity, EqualsTheTotalDensityAtTableNodes) {
  std::mt19937 gen(21);
  const auto model = two_atom_model(gen);
  density::prepare(model, images_of(model), {}, "TOT ");
  // Kept before prepare_fast runs, so that the reference stays the ordinary set-up whatever the
  // shared state holds later.
  const auto exact = density_module::state.prepared;
  density::prepare_fast(model, images_of(model), {}, "TOT ");
  const density::Vec3 dir = unit({0.6, -0.7, -0.4});
  // The first atom sits at the origin, so the distance i * 0.05 falls on a node of its table and
  // interpolation adds no error; i = 149 means 7.45, still inside the range of 8.
  for (int i : {0, 1, 2, 3, 10, 37, 80, 120, 149}) {
    const double r = i * 0.05;
    const std::array<double, 3> p = {r * dir[0], r * dir[1], r * dir[2]};
    const double want = density::evaluate(*exact, p);
    EXPECT_NEAR(density::topo_fastrho(p), want, 1e-11 * std::abs(want) + 1e-14) << r;
  }
  // Between nodes the cubic interpolation stays close.
  const std::array<double, 3> p = {0.512, 0.33, -0.21};
  EXPECT_NEAR(density::topo_fastrho(p), density::evaluate(*exact, p), 1e-3 * density::evaluate(*exact, p));
}

TEST(FastDensity, LaterSetUpWithALongerListNeverReadsMissingRows) {
  std::mt19937 gen(22);
  const auto model = two_atom_model(gen);
  auto list = images_of(model);
  // The table is built for one image only, and the set-up further down then brings in a longer
  // list.
  density::prepare_fast(model, {list[0]}, {}, "TOT ");
  // A density set-up with more images than the table has rows.
  for (int i = 1; i <= 5; ++i) list.push_back({{1.3 * i, 0.2, 0.1}, 1 + i % 2, 1, i % 2 ? 3 : 1});
  density::prepare(model, list, {}, "TOT ");
  const auto& prep = *density_module::state.prepared;
  for (const std::array<double, 3> p : {std::array<double, 3>{0.3, 0.1, 0.2}, {4.0, 0.5, -0.3}}) {
    const double want = density::evaluate(prep, p);
    // The tolerance is far below what interpolation between nodes would reach, so the value must
    // come from the exact evaluation of the current list and not from the old table.
    EXPECT_NEAR(density::topo_fastrho(p), want, 1e-12 * std::abs(want));
  }
}

TEST(FastDensity, HessianIsSymmetricWithTheLaplacianAsTrace) {
  std::mt19937 gen(23);
  // Hydrogen atoms are evaluated exactly by the fast density, so its derivatives are the density's.
  auto model = two_atom_model(gen);
  // The swap puts the hydrogen first, so that cutting the list to one atom keeps it and drops the
  // carbon.
  std::swap(model.atoms[0], model.atoms[1]);
  model.atoms.resize(1);
  density::prepare_fast(model, images_of(model), {}, "TOT ");
  const std::array<double, 3> p = {0.4, -0.3, 0.5};
  density::Mat3 h{};
  density::topo_fasthess(p, h);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(h[i][j], h[j][i]);
  // The Hessian is already computed, so the shared state can now be set up for the ordinary
  // density that laplacian reads.
  density::prepare(model, images_of(model), {}, "TOT ");
  const double lap = density::laplacian(p);
  EXPECT_NEAR(h[0][0] + h[1][1] + h[2][2], lap, 1e-6 * std::abs(lap));
}
}  // namespace

namespace {

TEST(Laplacian, SharedImageSearchGivesTheDensityValuesBitForBit) {
  using namespace density_fixtures;
  std::mt19937 gen(80);
  const auto atoms = small_molecule(gen);
  const auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  // Images spread so that stencil points straddle the cut-off of some of them.
  std::vector<density::Contributor> list;
  // The copies are shifted along x by -7.8, -3.9, 0, 3.9 and 7.8.
  for (int i = -2; i <= 2; ++i)
    for (const auto& c : images_of(model))
      list.push_back({{c.xyz[0] + 3.9 * i, c.xyz[1], c.xyz[2]}, c.atom, 1, c.species});
  density::prepare(model, list, {}, "TOT ");
  const double h = 0.003;
  // The second point has x half a step beyond 8, so its neighbours along x fall on both sides of
  // that value, at 7.9985 and 8.0045.
  for (const std::array<double, 3> r :
       {std::array<double, 3>{0.2, 0.1, 0.3}, {8.0 + 0.5 * h, 0.2, 0.3}, {-0.1, 7.999, 0.0}}) {
    const double f0 = density_module::density_value(r);
    double expected = 0.0, fast = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
      lib::Stencil7 f{};
      // One central value serves all three axes; the loop over m therefore leaves out zero.
      f[3] = f0;
      for (int m : {-3, -2, -1, 1, 2, 3}) {
        std::array<double, 3> p = r;
        p[axis] += m * h;
        f[m + 3] = density_module::density_value(p);
      }
      expected += lib::d2f_dx2_order6(f, h);
      std::array<double, 3> p = r;
      p[axis] = r[axis] + h;
      // The order of the additions, plus before minus and axis by axis, is part of the expected
      // result: floating-point sums depend on it and the comparison is exact.
      fast += density_module::density_value(p);
      p[axis] = r[axis] - h;
      fast += density_module::density_value(p);
    }
    EXPECT_EQ(density::laplacian(r), expected);
    // The factor is 1 / 0.003 as a double, applied twice; dividing by the squared step could round
    // differently in the last bit.
    EXPECT_EQ(density::lapl_fast(r), (fast - 6.0 * f0) * 333.33333333333331 * 333.33333333333331);
  }
}

// The stencils take the density of all their points together (one image search, each image's terms at
// every point at once); each value must stay that of the plain evaluator at its point, so the
// derivatives equal, bit for bit, the same differences of the plain loop over the list, point by
// point. A crystal of images (two operations, so rotated populations) reaches the cut-off taper, and
// points on and next to a nucleus meet the zero direction and the smallest radial argument.
TEST(Laplacian, StencilsEqualThePlainEvaluatorPointByPoint) {
  std::mt19937 gen(31);
  const auto atoms = small_molecule(gen);
  const auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  std::vector<density::Contributor> list;
  const density::Mat3 inv = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  for (int op = 1; op <= 2; ++op)
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        for (int k = -1; k <= 1; ++k)
          for (const auto& c : images_of(model)) {
            // Operation numbers start at 1: the first is the identity, the second the inversion.
            // The positions are transformed here, while the matching matrices go to prepare so
            // that the populations are turned as well.
            const density::Vec3 x = op == 1 ? c.xyz : mat_vec(inv, c.xyz);
            list.push_back({{x[0] + 6 * i, x[1] + 7 * j, x[2] + 8 * k}, c.atom, op, c.species});
          }
  std::vector<density::Vec3> points;
  std::uniform_real_distribution<double> u(-4.0, 4.0);
  for (int i = 0; i < 12; ++i) points.push_back({u(gen), u(gen), u(gen)});
  // An entry from the first cell of the list, i = j = k = -1, so this nucleus lies one cell back
  // along each axis.
  const density::Vec3 nucleus = list[1].xyz;
  points.push_back(nucleus);
  // A distance of 3e-7 is below the 1e-6 floor of the radial argument. The next point is one
  // stencil step from the nucleus, so its stencil along y comes back to it.
  points.push_back({nucleus[0] + 3e-7, nucleus[1], nucleus[2]});
  points.push_back({nucleus[0], nucleus[1] + 0.003, nucleus[2]});
  points.push_back({9.5, 0.3, -0.2});  // the nearest images near the cut-off
  for (const char* kind : {"TOT ", "DEF ", "NEU ", "MUL ", "DPS "}) {
    density::prepare(model, list, {identity(), inv}, kind);
    // Taken anew for each kind, since every prepare sets up the shared state again and the
    // evaluator must read the current one.
    const auto& prep = *density_module::state.prepared;
    const auto plain = [&prep](const density::Vec3& p) { return density::evaluate_plain(prep, p); };
    for (const density::Vec3& r : points) {
      double sixth = 0.0, fast = 0.0;
      for (int axis = 0; axis < 3; ++axis) {
        lib::Stencil7 line{};
        for (int m = -3; m <= 3; ++m) {
          density::Vec3 p = r;
          p[axis] += m * 0.003;
          line[m + 3] = m == 0 ? plain(r) : plain(p);
        }
        sixth += lib::d2f_dx2_order6(line, 0.003);
        density::Vec3 plus = r, minus = r;
        plus[axis] = r[axis] + 0.003;
        minus[axis] = r[axis] - 0.003;
        fast += plain(plus);
        fast += plain(minus);
      }
      fast = (fast - 6.0 * plain(r)) * 333.33333333333331 * 333.33333333333331;
      EXPECT_EQ(density::laplacian(r), sixth) << kind << r[0];
      EXPECT_EQ(density::lapl_fast(r), fast) << kind << r[0];
      density::Mat3 h{};
      // The reference eigenvalues come from the fourth-order Hessian of the plain evaluator and
      // keep the order in which eigenval returns them, k counting from 1.
      lib::get_hessian_ord4(plain, r, h);
      lib::Mat3 vectors{};
      lib::Vec3 values{};
      lib::eigenval(h, vectors, values);
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(density::lambda_eigenvalue(r, k), values[k - 1]) << kind << k;
      // A starting value that the call below has to replace with the density at r, which is
      // checked after it.
      double rho = -1.0;
      EXPECT_EQ(density::density_gradient_norm2(r, rho), lib::gradient_norm2(r, plain, "DEN")) << kind;
      EXPECT_EQ(rho, plain(r)) << kind;
    }
  }
}

}  // namespace
