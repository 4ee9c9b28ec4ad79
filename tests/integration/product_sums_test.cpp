// The product quadrature sums against exact means and volumes of polynomials on node arrays, and the
// class sums of the fixed-order routines on constants and linear functions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "integration/fixed_order.hpp"
#include "integration/product_sums.hpp"

namespace {

// Node values of f on [0, 1]^3 with n nodes per axis, first index fastest.
std::vector<double> nodes(int n, const std::function<double(double, double, double)>& f) {
  std::vector<double> v;
  const double h = 1.0 / (n - 1);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) v.push_back(f(i * h, j * h, k * h));
  return v;
}

double ratio(int n) { return std::pow(n - 1.0, 3) / std::pow(n, 3); }

TEST(ProductSums, RulesAreExactOnPolynomialsOfTheirDegree) {
  const int n = 13;  // two Weddle, three Boole, six Simpson blocks per axis
  const auto septic = nodes(n, [](double x, double y, double z) { return std::pow(x, 7) * y * y + z; });
  const double septic_mean = 1.0 / 8 / 3 + 0.5;
  EXPECT_NEAR(integration::weddle_3d_order7(n, n, n, septic) / ratio(n), septic_mean, 1e-6);
  const auto quintic =
      nodes(n, [](double x, double y, double z) { return std::pow(x, 5) - 2 * x * y * z * z + 1; });
  const double quintic_mean = 1.0 / 6 - 2.0 / 12 + 1;
  EXPECT_NEAR(integration::sum_boole_3d_order5(n, n, n, quintic) / ratio(n), quintic_mean, 1e-6);
  // In units of the cell volume: the integral over [0, 1]^3 is 12^3 cells.
  EXPECT_NEAR(integration::sum_lagrange_3d_order5(n, n, n, quintic), 1728 * quintic_mean, 1e-3);
  const auto cubic = nodes(n, [](double x, double y, double z) { return x * x * x + y * z + 2; });
  const double cubic_mean = 0.25 + 0.25 + 2;
  EXPECT_NEAR(integration::sum_simpson_3d_order3(n, n, n, cubic), 1728 * cubic_mean, 1e-3);
  EXPECT_NEAR(integration::lagrange_3d_order3(n, n, n, cubic) / ratio(n), cubic_mean, 1e-6);
}

TEST(ProductSums, ConstantsGiveTheirBlockNormalisation) {
  struct Case {
    const char* name;
    double (*rule)(int, int, int, std::span<const double>);
    int n;
    double expected;
  };
  const std::vector<Case> cases = {
      {"weddle", integration::weddle_3d_order7, 13, ratio(13)},
      {"boole", integration::sum_boole_3d_order5, 13, ratio(13)},
      {"simpson", integration::sum_simpson_3d_order3, 13, 8.0 * 216},
      {"simpson2 (disjoint, 4 blocks per axis)", integration::sum_simpson2_3d_order3, 13, 27.0 * 64},
      {"lagrange centre", integration::lagrange_3d_center, 13, ratio(13)},
      // Seven nodes: one Boole block (64 cells) and three leftover slabs of 72, 48 and 32 cells.
      {"lagrange with slabs", integration::sum_lagrange_3d_order5, 7, 216.0},
      // Trimmed to 12 nodes, 27 per block of 27.
      {"grid3d order 3", integration::sum_grid3d_order3, 13, 1728 * ratio(13)},
      // 1000 nodes, class weights summing to 125.002 per 125.
      {"grid3d order 5", integration::sum_grid3d_order5, 10, 1.000016},
      // Too small for one block or stencil: nothing to average.
      {"weddle, 6 nodes", integration::weddle_3d_order7, 6, 0.0},
      {"taylor order 7, 6 nodes", integration::taylor_3d_ordre7, 6, 0.0},
  };
  for (const Case& c : cases) {
    const auto one = nodes(c.n, [](double, double, double) { return 1.0; });
    EXPECT_NEAR(c.rule(c.n, c.n, c.n, one), c.expected, 1e-5 * std::max(1.0, c.expected)) << c.name;
  }
  // A stencil reaching past the first node leaves the missing nodes out instead of reading outside.
  const auto one = nodes(6, [](double, double, double) { return 1.0; });
  EXPECT_TRUE(std::isfinite(integration::taylor2_3d_ordre5(6, 6, 6, one)));
}

}  // namespace

namespace {

TEST(FixedOrder, ClassSumsOfConstantsAndLinearFunctions) {
  integration::GridFrame g;
  g.n = {4, 3, 5};
  g.step = {0.2, 0.3, 0.25};
  g.start = {1.0, -2.0, 0.5};
  const double dV = 0.2 * 0.3 * 0.25;
  const auto one = integration::class_sums(
      g, [](const integration::Vec3&) { return 1.0; }, dV, 7);
  for (double c : {one.M, one.C, one.F, one.A5, one.A7, one.D}) EXPECT_NEAR(c, 60 * dV, 1e-12);
  EXPECT_NEAR(one.order5(), 60 * dV, 1e-12);
  EXPECT_NEAR(one.order7(), 60 * dV * 0.99999993, 5e-9);  // the sum of the stored weights
  // Points placed symmetrically about the node: a linear function has the node's value as mean.
  const auto linear = integration::class_sums(
      g, [](const integration::Vec3& r) { return 2.0 * r[0] - r[1] + 3.0 * r[2]; }, dV, 7);
  EXPECT_NEAR(linear.A5, linear.M, 1e-12);
  EXPECT_NEAR(linear.A7, linear.M, 1e-12);
  EXPECT_NEAR(linear.D, linear.M, 1e-12);
}

}  // namespace
