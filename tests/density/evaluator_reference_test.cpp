// The density evaluator against a plain reference evaluation kept here: one std::exp per exponent,
// every angular polynomial computed, every image of the list visited. The evaluator's batched
// exponentials and shortened polynomial lists must stay within 1e-12 of it on every density kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "density/density_module.hpp"
#include "density/exp_batch.hpp"
#include "density/harmonics.hpp"
#include "density_fixtures.hpp"
#include "lib/derivatives.hpp"  // for the points of a sixth-order Hessian

namespace {

using namespace density_fixtures;

// The reference sum of Slater terms.
double reference_exp_sum(const density::ExpSum& sum, double r) {
  if (sum.terms.empty()) return 0.0;
  const double rr = r < 1e-6 ? 1e-6 : r;
  std::vector<double> e(sum.zeta.size());
  for (std::size_t i = 0; i < sum.zeta.size(); ++i) e[i] = std::exp(-sum.zeta[i] * rr);
  double total = 0.0;
  for (const density::ExpSum::Term& t : sum.terms) {
    const double ex = t.j < 0 ? e[t.i] : e[t.i] * e[t.j];
    total += t.c * std::pow(rr, t.power) * ex;
  }
  return total;
}

// The reference contribution of list entry k; also returns its size in `magnitude` (the sum of the
// absolute values of its parts), the scale against which rounding differences are measured.
double reference_image(const density::Prepared& prep, int k, double d, const Vec3& v, double& magnitude) {
  const density::AtomTerms& t = prep.term_sets[prep.set_of[k]];
  const double tp = density::taper(d);
  double result = 0.0;
  magnitude = 0.0;
  if (prep.rule.spherical) {
    const double a = tp * reference_exp_sum(t.spherical.at_kd, t.kappa_prime * d);
    const double b = tp * reference_exp_sum(t.spherical.at_d, d);
    result += a + b;
    magnitude += std::fabs(a) + std::fabs(b);
  }
  if (!t.kind_levels.empty()) {
    Vec3 u{0.0, 0.0, 0.0};
    if (d != 0.0) u = {v[0] / d, v[1] / d, v[2] / d};
    const Mat3& m = prep.vsmat[prep.list[k].symop - 1];
    Vec3 turned{};
    for (int i = 0; i < 3; ++i) turned[i] = m[i][0] * u[0] + m[i][1] * u[1] + m[i][2] * u[2];
    for (const density::MultipoleLevel& level : t.kind_levels) {
      double angular = 0.0;
      for (const density::WeightedSlot& s : level.slots)
        angular += s.p * density::topo_ylm(turned, s.slot + 1);
      const double rr = std::max(level.kappa * d, 1e-6);
      const double term = tp * level.c * std::pow(rr, level.n) * std::exp(-level.zeta * rr) * angular;
      result += term;
      magnitude += std::fabs(term);
    }
  }
  return result;
}

double reference_density(const density::Prepared& prep, const Vec3& r, double& magnitude) {
  magnitude = 0.0;
  if (prep.rule.constant) return prep.rule.constant_value;
  double result = 0.0;
  for (std::size_t k = 0; k < prep.list.size(); ++k) {
    if (prep.set_of[k] < 0) continue;
    Vec3 v;
    const double d = density::image_distance(r, prep.list[k].xyz, v);
    if (d >= density::cutoff_radius) continue;
    double m = 0.0;
    result += reference_image(prep, static_cast<int>(k), d, v, m);
    magnitude += m;
  }
  return result;
}

// Species with the size of a double-zeta basis: the s and p densities are the pair products of
// 6 s and 4 p Slater functions, whose exponentials the evaluator shares.
density::RadialSpecies paired_basis(density::RadialSpecies sp) {
  const double s_zeta[6] = {20.6, 11.5, 5.7, 4.3, 2.8, 2.1};
  const int s_n[6] = {1, 1, 2, 2, 2, 2};
  const double p_zeta[4] = {6.8, 3.8, 2.3, 1.7};
  sp.orbital = {};
  sp.basis_zeta = {};
  for (int a = 0; a < 6; ++a)
    for (int b = a; b < 6; ++b)
      sp.orbital[0].push_back({s_n[a] + s_n[b] - 2, s_zeta[a] + s_zeta[b], 0.02 * (a + 1), 0.004 * (b + 1)});
  for (int a = 0; a < 4; ++a)
    for (int b = a; b < 4; ++b) sp.orbital[1].push_back({2, p_zeta[a] + p_zeta[b], 0.0, 0.006 * (a + b + 1)});
  sp.basis_zeta[0].assign(s_zeta, s_zeta + 6);
  sp.basis_zeta[1].assign(p_zeta, p_zeta + 4);
  return sp;
}

// Species whose pair terms are the densities of a few orbitals, as a wave-function library gives
// them: a core 1s and a valence 2s (with its node, where pair terms cancel) over 5 s functions, a
// valence 2p over 3 p functions.
density::RadialSpecies orbital_basis(density::RadialSpecies sp) {
  const double s_zeta[5] = {14.1, 9.2, 4.6, 2.9, 1.9};
  const int s_n[5] = {1, 1, 2, 2, 2};
  const double core[5] = {0.72, 0.31, 0.02, -0.004, 0.001};
  const double valence[5] = {-0.18, -0.09, 0.35, 0.52, 0.21};
  const double p_zeta[3] = {6.1, 3.2, 1.8};
  const double p_orbital[3] = {0.2, 0.55, 0.37};
  sp.orbital = {};
  sp.basis_zeta = {};
  for (int a = 0; a < 5; ++a)
    for (int b = a; b < 5; ++b) {
      const double twice = a == b ? 1.0 : 2.0;
      sp.orbital[0].push_back({s_n[a] + s_n[b] - 2, s_zeta[a] + s_zeta[b], 2.0 * twice * core[a] * core[b],
                               twice * valence[a] * valence[b]});
    }
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b)
      sp.orbital[1].push_back(
          {2, p_zeta[a] + p_zeta[b], 0.0, (a == b ? 1.0 : 2.0) * p_orbital[a] * p_orbital[b]});
  sp.basis_zeta[0].assign(s_zeta, s_zeta + 5);
  sp.basis_zeta[1].assign(p_zeta, p_zeta + 3);
  return sp;
}

TEST(EvaluatorReference, EveryKindWithinOneInATrillionOfThePlainEvaluation) {
  std::mt19937 gen(31);
  auto atoms = small_molecule(gen);
  for (auto& a : atoms) a.level = 7;  // every multipole level present
  for (auto& a : atoms) random_populations(a, gen);
  auto species = small_species();
  species[0] = paired_basis(species[0]);
  species[1] = orbital_basis(species[1]);
  const auto model = place_in_cell(atoms, identity(), species, small_kappas());
  // Two operations and a few lattice translations, so images come and go at the cut-off.
  std::vector<density::Contributor> list;
  const Mat3 inv = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  for (int op = 1; op <= 2; ++op)
    for (int i = -1; i <= 1; ++i)
      for (const auto& c : images_of(model)) {
        const Vec3 x = op == 1 ? c.xyz : mat_vec(inv, c.xyz);
        list.push_back({{x[0] + 7.0 * i, x[1], x[2]}, c.atom, op, c.species});
      }
  std::uniform_real_distribution<double> u(-9.0, 9.0);
  std::vector<Vec3> points;
  for (int n = 0; n < 400; ++n) points.push_back({u(gen), u(gen), u(gen)});
  // On and near nuclei, where every term counts, and far from all atoms, where most are skipped.
  for (int k : {0, 1, 2, 3}) {
    const Vec3 x = list[k].xyz;
    points.push_back(x);
    for (double h : {1e-8, 1e-4, 0.01, 0.3}) points.push_back({x[0] + h, x[1] - 0.5 * h, x[2] + 0.7 * h});
  }
  for (const Vec3& far :
       {Vec3{0.0, 0.0, 8.3}, Vec3{3.5, 0.2, 7.9}, Vec3{-2.0, 7.7, 0.4}, Vec3{0.3, 0.4, 15.0}})
    points.push_back(far);
  for (const char* kind :
       {"TOT ", "DEF ", "VAL ", "NCV ", "SPH ", "DFS ", "DPS ", "DFV ", "NEU ", "NVA ", "COR ",
        "C+N ", "MUL ", "P00 ", "DIP ", "QUA ", "OCT ", "HEX ", "32P ", "64P ", "L>4 "}) {
    density::prepare(model, list, {identity(), inv}, kind);
    const auto& prep = *density_module::state.prepared;
    double worst = 0.0;
    for (const Vec3& p : points) {
      double magnitude = 0.0;
      const double want = reference_density(prep, p, magnitude);
      const double got = density::evaluate(prep, p);
      if (magnitude > 0.0)
        worst = std::max(worst, std::fabs(got - want) / magnitude);
      else
        EXPECT_EQ(got, want) << kind;
    }
    EXPECT_LT(worst, 1e-12) << kind;
  }
}

TEST(EvaluatorReference, BatchedExponentialsWithinOneUnitInTheLastPlace) {
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> wide(-745.0, 0.0), near_zero(-1e-3, 0.0);
  std::vector<double> x;
  for (int i = 0; i < 1'000'000; ++i) x.push_back(i % 4 == 0 ? near_zero(gen) : wide(gen));
  for (double edge : {0.0, -0.0, -1e-300, -708.0, -708.5, -745.2, -746.0, 1.5, -HUGE_VAL}) x.push_back(edge);
  std::vector<double> out(x.size());
  density::exp_batch(x.data(), out.data(), static_cast<int>(x.size()));
  double worst_ulps = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double want = std::exp(x[i]);
    if (want < 1e-300) {
      EXPECT_NEAR(out[i], want, 1e-300) << x[i];
      continue;
    }
    worst_ulps = std::max(worst_ulps, std::fabs(out[i] - want) / (want * 0x1p-52));
  }
  EXPECT_LE(worst_ulps, 1.0);
  // The same argument gives the same value wherever it sits in the batch.
  const double probe[5] = {-0.3, -2.7, -11.1, -0.3, -2.7};
  double a[5], b[1];
  density::exp_batch(probe, a, 5);
  density::exp_batch(probe + 1, b, 1);
  EXPECT_EQ(a[0], a[3]);
  EXPECT_EQ(a[1], b[0]);
}

// The stencil evaluator takes the exponentials of four points at once on vectors when it knows
// their arguments to be in range: each element must be exp_batch's value bit for bit, down to the
// lowest argument and up to zero.
TEST(EvaluatorReference, VectorExponentialsAreTheBatchedOnes) {
  typedef double lanes4 __attribute__((vector_size(32)));
  typedef std::uint64_t bits4 __attribute__((vector_size(32)));
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> wide(density::kLowestExpArgument, 0.0), near_zero(-1e-3, 0.0);
  std::vector<double> x;
  for (int i = 0; i < 400'000; ++i) x.push_back(i % 4 == 0 ? near_zero(gen) : wide(gen));
  for (double edge : {0.0, -0.0, -1e-300, -0.5 * M_LN2, -M_LN2, -708.0, -707.9999999999999})
    x.push_back(edge);
  while (x.size() % 4 != 0) x.push_back(-1.0);
  std::vector<double> batched(x.size());
  density::exp_batch(x.data(), batched.data(), static_cast<int>(x.size()));
  for (std::size_t i = 0; i < x.size(); i += 4) {
    lanes4 in, out;
    std::memcpy(&in, &x[i], sizeof in);
    density::exp_in_range<lanes4, bits4>(in, out);
    for (int p = 0; p < 4; ++p) ASSERT_EQ(out[p], batched[i + p]) << x[i + p];
  }
}

}  // namespace

namespace {

TEST(EvaluatorReference, RunsOfPointsGiveTheValuesOfSinglePoints) {
  std::mt19937 gen(77);
  const auto atoms = small_molecule(gen);
  const auto model = place_in_cell(atoms, identity(), small_species(), small_kappas());
  std::vector<density::Contributor> list;
  for (int i = -2; i <= 2; ++i)
    for (const auto& c : images_of(model))
      list.push_back({{c.xyz[0] + 5.0 * i, c.xyz[1], c.xyz[2]}, c.atom, 1, c.species});
  density::prepare(model, list, {}, "TOT ");
  // Runs along a line (a grid row stretch), spread runs, a run of one point and runs near the cut-off.
  std::uniform_real_distribution<double> u(-12.0, 12.0);
  for (double spacing : {0.05, 0.7, 3.0}) {
    for (int run = 0; run < 20; ++run) {
      const Vec3 start{u(gen), u(gen), u(gen)};
      std::vector<std::array<double, 3>> points;
      for (int n = 0; n < 1 + run; ++n)
        points.push_back({start[0] + spacing * n, start[1], start[2] - 0.3 * spacing * n});
      std::vector<double> values(points.size());
      density_module::density_values(points, values);
      for (std::size_t n = 0; n < points.size(); ++n)
        EXPECT_EQ(values[n], density_module::density_value(points[n]));
    }
  }
}

// Points of one stencil evaluated together are each the plain evaluator's value, bit for bit, also
// where some of them lie beyond the cut-off of an atom with a tight core: their terms are then all
// summed, and the core's exponential there is below the range of the vector exponentials.
TEST(EvaluatorReference, StencilAcrossTheCutOffOfATightCoreGivesTheValuesOfSinglePoints) {
  std::mt19937 gen(19);
  const auto atoms = small_molecule(gen);
  auto species = small_species();
  species[0] = heavy_species("C   ", 4.0, 100.0, 4.0);
  const auto model = place_in_cell(atoms, identity(), species, small_kappas());
  const auto list = images_of(model);
  for (const char* kind : {"TOT ", "NEU ", "DEF "}) {
    density::prepare(model, list, {}, kind);
    const auto& prep = *density_module::state.prepared;
    const Vec3 c1 = list[0].xyz;
    for (const Vec3& centre : {Vec3{c1[0] + density::cutoff_radius, c1[1], c1[2]},
                               Vec3{c1[0], c1[1] - density::cutoff_radius + 0.002, c1[2]},
                               Vec3{c1[0] + 1e-7, c1[1], c1[2]}, Vec3{c1[0] + 0.3, c1[1] - 0.2, c1[2]}}) {
      std::vector<Vec3> points;
      lib::Mat3 unused{};
      lib::get_hessian(
          [&](const Vec3& p) {
            points.push_back(p);
            return 0.0;
          },
          centre, unused);
      std::vector<int> near;
      density::near_images(prep, centre, 0.05, near);
      for (int n : {6, 19, 48, static_cast<int>(points.size())}) {
        std::vector<double> values(n);
        density::evaluate_among_points(prep, points.data(), n, near, values.data());
        for (int p = 0; p < n; ++p)
          ASSERT_EQ(values[p], density::evaluate_plain(prep, points[p])) << kind << " " << n << " " << p;
      }
    }
  }
}

}  // namespace
