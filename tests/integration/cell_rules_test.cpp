// The cell rules against the exact cell means of monomials, the zooms against the plain order-5
// rule, and the frequency bins and progress slabs against hand-worked values.
#include <gtest/gtest.h>

#include <cmath>

#include "integration/cell_rules.hpp"
#include "integration/subcube_weights.hpp"
#include "support/session.hpp"

namespace {

using integration::Vec3;

// A cell that is neither centred at the origin nor cubic.
const Vec3 lower{0.3, -0.7, 1.1};
const Vec3 step{0.4, 0.25, 0.5};
const integration::Mat3 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Exact mean of x^p over [lo, lo + h].
double mean_power(double lo, double h, int p) {
  return (std::pow(lo + h, p + 1) - std::pow(lo, p + 1)) / ((p + 1) * h);
}

struct Monomial {
  int a, b, c;
  int degree() const { return a + b + c; }
  double operator()(const Vec3& r) const { return std::pow(r[0], a) * std::pow(r[1], b) * std::pow(r[2], c); }
  double exact() const {
    return mean_power(lower[0], step[0], a) * mean_power(lower[1], step[1], b) *
           mean_power(lower[2], step[2], c);
  }
};

std::vector<Monomial> monomials(int max_degree) {
  std::vector<Monomial> out;
  for (int a = 0; a <= max_degree; ++a)
    for (int b = 0; a + b <= max_degree; ++b)
      for (int c = 0; a + b + c <= max_degree; ++c) out.push_back({a, b, c});
  return out;
}

// The error of a rule relative to the size of the monomial on the cell.
double relative_error(double got, const Monomial& m) {
  const double scale = std::max(std::abs(m.exact()), 1e-3);
  return std::abs(got - m.exact()) / scale;
}

TEST(CellRules, Order3AndOrder5AreExactToTheirDegreeAndNotBeyond) {
  const auto t = integration::CellTables::from_steps(step);
  const Vec3 centre{lower[0] + step[0] / 2, lower[1] + step[1] / 2, lower[2] + step[2] / 2};
  for (const Monomial& m : monomials(6)) {
    std::array<double, 27> v{};
    const integration::Integrand f = m;
    const double m3 = integration::order3(f, identity, centre, t, v).mean;
    const double m5 = integration::order5(f, identity, centre, t, v).mean;
    // The scales are single-precision numbers: exact to about seven digits.
    if (m.degree() <= 3) {
      EXPECT_LT(relative_error(m3, m), 2e-7) << m.a << m.b << m.c;
    }
    if (m.degree() <= 5) {
      EXPECT_LT(relative_error(m5, m), 2e-7) << m.a << m.b << m.c;
    }
  }
  // Beyond their degree, along one axis (the centred power of the cell, not absorbed by lower terms).
  auto centred = [&](int p) {
    return [p, centre](const Vec3& r) { return std::pow((r[0] - centre[0]) / (step[0] / 2), p); };
  };
  std::array<double, 27> v{};
  EXPECT_GT(std::abs(integration::order3(centred(4), identity, centre, t, v).mean - 0.2), 1e-3);
  integration::order3(centred(6), identity, centre, t, v);
  EXPECT_GT(std::abs(integration::order5(centred(6), identity, centre, t, v).mean - 1.0 / 7.0), 1e-3);
}

TEST(CellRules, ZoomsMatchTheExactMeanOfQuinticsThroughAnObliqueFrame) {
  // The rules work in the grid frame; the integrand is seen through skew axes.
  const integration::Mat3 axes{{{1.0, 0.3, 0.1}, {0.0, 0.9, 0.2}, {0.0, 0.0, 0.8}}};
  integration::Mat3 inv{};
  // Upper-triangular inverse, by hand.
  inv[0][0] = 1.0;
  inv[1][1] = 1.0 / 0.9;
  inv[2][2] = 1.0 / 0.8;
  inv[0][1] = -0.3 / 0.9;
  inv[1][2] = -0.2 / (0.9 * 0.8);
  inv[0][2] = (0.3 * 0.2 - 0.1 * 0.9) / (0.9 * 0.8);
  integration::References refs{1e-9, 1e-9};  // every sub-cell rough: both zooms are taken
  for (const Monomial& m : {Monomial{5, 0, 0}, Monomial{2, 2, 1}, Monomial{1, 1, 3}, Monomial{0, 0, 0}}) {
    const integration::Integrand f = [&](const Vec3& r) { return m(integration::cartesian(inv, r)); };
    const auto z = integration::zoom1(f, axes, lower, step, refs);
    EXPECT_LT(relative_error(z.value, m), 2e-7);
    const double z2 = integration::zoom2(f, axes, lower, step);
    EXPECT_LT(relative_error(z2, m), 2e-7);
    if (m.degree() > 0) {
      EXPECT_EQ(z.second_zooms, 64);
    }
  }
}

TEST(CellRules, MeasuresAndTests) {
  const std::array<double, 9> values{1, 1, 1, 1, 1, 1, 1, 1, -8};
  const auto m = integration::measures(values, integration::weight9);
  EXPECT_NEAR(m.mean, 0.0, 1e-15);
  EXPECT_NEAR(m.magnitude, 16.0 / 9.0, 1e-15);
  EXPECT_NEAR(m.deviation, std::sqrt(72.0 / 9.0), 1e-14);
  EXPECT_NEAR(m.rms, std::sqrt(72.0 / 9.0), 1e-14);
  // NaN references fail every comparison that uses them.
  const integration::References nan_refs{std::nan(""), 1.0};
  EXPECT_FALSE(integration::order5_test({0.0, 1.0, 0.0, 0.0}, nan_refs));
  EXPECT_TRUE(integration::order5_test({0.03, 1.0, 0.0, 0.0}, nan_refs));  // magnitude condition
  EXPECT_FALSE(integration::zoom_test({1.0, 1.0, 1.0, 1.0}, nan_refs));
}

TEST(CellRules, FrequencyBinsTruncateTowardZero) {
  struct Case {
    double f;
    int bin;
  };
  for (const Case& c : {Case{1.0, 0}, Case{10.0, 4}, Case{-10.0, 4}, Case{0.5, -1}, Case{1e5, 20},
                        Case{1e9, 20}, Case{0.0, -20}, Case{1.5e-3, -11}}) {
    EXPECT_EQ(integration::frequency_bin(c.f), c.bin) << c.f;
  }
}

TEST(CellRules, ZeroIntegrandGivesTheFloorMagnitude) {
  testing_support::Session session;
  integration::GridFrame grid;
  grid.n = {3, 2, 2};
  grid.step = {0.1, 0.1, 0.1};
  const auto pass = integration::node_pass([](const Vec3&) { return 0.0; }, grid);
  EXPECT_EQ(pass.table.not_positive[0], 12);
  EXPECT_NEAR(integration::reference_magnitude(pass, filemodule::Stream::check), std::sqrt(0.00001), 1e-15);
}

TEST(CellRules, ProgressLineSlabs) {
  std::vector<int> due;
  for (int k = 0; k <= 28; ++k)
    if (integration::print_plan_due(k, 30)) due.push_back(k);
  EXPECT_EQ(due, (std::vector<int>{0, 1, 2, 4, 9, 16, 25}));
  EXPECT_TRUE(integration::print_plan_due(30, 30));
}

// The sub-cube rules on the cell mapped to [-1, 1]^3: lattice fractions 0, 1/3, 2/3, 1 and
// sub-centres at 1/6, 1/2, 5/6.
double lattice_rule(const std::function<double(double, double, double)>& g, bool order7) {
  weight_integration::weight_calcul_or7(2, 2, 2);
  const auto& w = weight_integration::state;
  auto u = [](double fraction) { return 2.0 * fraction - 1.0; };
  double s = order7 ? 0.0 : w.centre_weight5 * g(0, 0, 0);
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c)
        s += (order7 ? w.node_weight7 : w.node_weight5)[a][b][c] * g(u(a / 3.0), u(b / 3.0), u(c / 3.0));
  if (order7)
    for (int a = -1; a <= 1; ++a)
      for (int b = -1; b <= 1; ++b)
        for (int c = -1; c <= 1; ++c)
          s += w.subcentre_weight7[a + 1][b + 1][c + 1] *
               g(u(0.5 + a / 3.0), u(0.5 + b / 3.0), u(0.5 + c / 3.0));
  return s;
}

TEST(SubcubeWeights, SumsClassesAndExactness) {
  weight_integration::weight_calcul_or7(2, 2, 2);
  const auto& w = weight_integration::state;
  EXPECT_EQ(w.n_cells, 1);
  double s5 = w.centre_weight5, s7 = 0.0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c) {
        s5 += w.node_weight5[a][b][c];
        s7 += w.node_weight7[a][b][c];
      }
  for (const auto& p : w.subcentre_weight7)
    for (const auto& r : p)
      for (double x : r) s7 += x;
  EXPECT_NEAR(s5, 1.0, 1e-14);
  EXPECT_NEAR(s7, 1.00001, 1e-12);
  EXPECT_DOUBLE_EQ(w.node_weight5[0][0][0], 1201.0 / 108960.0);
  EXPECT_DOUBLE_EQ(w.node_weight5[3][0][3], 1201.0 / 108960.0);
  EXPECT_DOUBLE_EQ(w.node_weight5[0][1][2], 9.0 / 2270.0);
  EXPECT_DOUBLE_EQ(w.node_weight5[0][3][1], 9.0 / 2270.0);
  EXPECT_DOUBLE_EQ(w.node_weight5[1][2][1], 5697.0 / 36320.0);
  EXPECT_DOUBLE_EQ(w.subcentre_weight7[1][1][1], 0.15141);
  EXPECT_DOUBLE_EQ(w.subcentre_weight7[0][1][2], 0.51136 / 12);
  weight_integration::weight_calcul_or7(1, 5, 5);
  EXPECT_EQ(weight_integration::state.n_cells, 0);

  // Order 5: exact on 1, u^2 and u^4; not on u^2 v^2 (0.14988 instead of 1/9).
  EXPECT_NEAR(lattice_rule([](double, double, double) { return 1.0; }, false), 1.0, 1e-14);
  EXPECT_NEAR(lattice_rule([](double x, double, double) { return x * x; }, false), 1.0 / 3.0, 1e-12);
  EXPECT_NEAR(lattice_rule([](double, double y, double) { return std::pow(y, 4); }, false), 0.2, 1e-12);
  EXPECT_NEAR(lattice_rule([](double x, double y, double) { return x * x * y * y; }, false), 0.14988, 1e-5);
  // Order 7: every even monomial up to degree 7 within about 1e-5 (odd ones vanish by symmetry).
  for (int a = 0; a <= 6; a += 2)
    for (int b = 0; a + b <= 6; b += 2)
      for (int c = 0; a + b + c <= 7; c += 2) {
        const double exact = 1.0 / ((a + 1) * (b + 1) * (c + 1));
        const double got = lattice_rule(
            [&](double x, double y, double z) { return std::pow(x, a) * std::pow(y, b) * std::pow(z, c); },
            true);
        EXPECT_NEAR(got, exact, 2e-5) << a << b << c;
      }
}

}  // namespace
