// Inverses and determinants against independent references: A A^-1 = I, Leibniz determinants.
#include "lib/matrix_inverse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using lib::Mat3;
using lib::Vec3;

// Determinant by the Leibniz formula (sum over permutations), independent of cofactor expansion.
template <class T>
T leibniz(int n, const std::vector<T>& a) {
  // next_permutation reaches all n! orders only when it starts from the sorted one, which iota
  // provides. The work grows as n!, so callers must keep n small.
  std::vector<int> perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  T total = T(0);
  do {
    // The parity of the inversions is the sign of the permutation. For n = 2, the order 0 1 has
    // none and adds a[0]*a[3]; the order 1 0 has one and subtracts a[1]*a[2].
    int inversions = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (perm[i] > perm[j]) ++inversions;
    T product = T(1);
    for (int i = 0; i < n; ++i) product *= a[i * n + perm[i]];
    total += inversions % 2 == 0 ? product : -product;
  } while (std::next_permutation(perm.begin(), perm.end()));
  return total;
}

std::vector<double> random_matrix(int n, std::mt19937& gen) {
  std::vector<double> a(n * n);
  // Draws of 0..20000 become entries from -10 to 10 in steps of 0.001.
  for (double& e : a) e = static_cast<double>(gen() % 20001) / 1000.0 - 10.0;
  return a;
}

// Multiplies the two row-major matrices and compares each entry with the identity. The tolerance
// is absolute, so it has to suit the size of the entries and the precision of the inverse.
void expect_inverse(const std::vector<double>& a, const std::vector<double>& ainv, int n, double tol) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += a[i * n + k] * ainv[k * n + j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, tol) << "(" << i << "," << j << ") n=" << n;
    }
}

std::vector<double> flat(const Mat3& m) {
  return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

TEST(InverseMatrice33, SimpleMatrices) {
  Mat3 inv;
  double det = 0;
  lib::inverse_matrice3_3(Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, inv, det);
  EXPECT_EQ(inv, (Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
  EXPECT_EQ(det, 1.0);
  // The entries are powers of two, so determinant and reciprocals are exact in binary and can be
  // compared without a tolerance.
  lib::inverse_matrice3_3(Mat3{{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}}, inv, det);
  EXPECT_EQ(inv, (Mat3{{{0.5, 0, 0}, {0, 0.25, 0}, {0, 0, 0.125}}}));
  EXPECT_EQ(det, 64.0);
  // A tiny determinant is not an error.
  lib::inverse_matrice3_3(Mat3{{{1e-100, 0, 0}, {0, 1e-100, 0}, {0, 0, 1e-100}}}, inv);
  // The determinant is 1e-300, still within the normal range of a double. Dividing the result by
  // 1e100 makes this a relative check.
  EXPECT_NEAR(inv[0][0] / 1e100, 1.0, 1e-12);
}

TEST(InverseMatrice33, RandomMatricesInvertAndDeterminantMatchesLeibniz) {
  std::mt19937 gen(3);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<double> f = random_matrix(3, gen);
    Mat3 a{{{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}}};
    Mat3 inv;
    double det = 0;
    lib::inverse_matrice3_3(a, inv, det);
    EXPECT_NEAR(det, leibniz(3, f), 1e-9 * std::max(1.0, std::abs(det)));
    // Rounding errors in the inverse grow as the determinant shrinks, so nearly singular draws are
    // tested for their determinant only.
    if (std::abs(det) > 1e-3) expect_inverse(f, flat(inv), 3, 1e-8);
    // Same answer when the output is the input.
    Mat3 in_place = a;
    // Input and output are the same object, so the routine must not read an entry it has already
    // overwritten. The comparison is exact because the arithmetic should be identical.
    lib::inverse_matrice3_3(in_place, in_place);
    EXPECT_EQ(in_place, inv);
  }
}

// Two equal rows make the determinant exactly zero. The routine then throws lib::Failure, and
// fail_run turns that into the RunEnd that ends the run.
TEST(InverseMatrice33, ZeroDeterminantWritesTheMatrixAndEndsTheRun) {
  testing_support::Session s;
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  run_mode::state.inpexist = 1;
  Mat3 inv;
  try {
    lib::inverse_matrice3_3(Mat3{{{1, 2, 3}, {1, 2, 3}, {4, 5, 6}}}, inv);
    ADD_FAILURE() << "no failure for a singular matrix";
  } catch (const lib::Failure& failure) {
    EXPECT_THROW(shell::fail_run(failure), shell::RunEnd);
  }
  const std::string report = testing_support::Session::read_file(s.dir / "qubrex.out");
  // Each printed line holds a column of the matrix: the first is 1 1 4, taken from the rows 1 2 3,
  // 1 2 3 and 4 5 6.
  const std::string matrix_block =
      "\nmatrix = \n  1.00000  1.00000  4.00000\n  2.00000  2.00000  5.00000\n  3.00000  3.00000  "
      "6.00000\n\n\n";
  EXPECT_EQ(report.substr(0, matrix_block.size()), matrix_block);
  EXPECT_NE(report.find("DIVIDING BY  DETERMINANT   IN A 3x3 MATRIX INVERSION\n\n DETERMINANT = 0\n"),
            std::string::npos);
}

TEST(Minv, HandWorkedMatrices) {
  // The leading entry is zero, so elimination has to exchange rows or columns before it can
  // divide. The matrix is its own inverse, and its determinant is 0*0 - 1*1 = -1.
  std::vector<double> swap{0, 1, 1, 0};
  double d = 0;
  lib::minv(swap, 2, d);
  EXPECT_EQ(swap, (std::vector<double>{0, 1, 1, 0}));
  EXPECT_EQ(d, -1.0);
  // A singular matrix is reported through d = 0, here from 1*4 - 2*2, and not by an exception as
  // in the 3x3 routine. Callers must test d before using the array.
  std::vector<double> singular{1, 2, 2, 4};
  lib::minv(singular, 2, d);
  EXPECT_EQ(d, 0.0);
  std::vector<double> zero(9, 0.0);
  lib::matrix_inv(zero, 3, d);
  EXPECT_EQ(d, 0.0);
}

TEST(Minv, RandomMatricesUpToOrder13) {
  std::mt19937 gen(11);
  for (int n = 1; n <= 13; ++n) {
    const std::vector<double> a = random_matrix(n, gen);
    // minv replaces its input by the inverse, so the original is kept in a for the product check.
    std::vector<double> inv = a;
    double d = 0;
    lib::minv(inv, n, d);
    expect_inverse(a, inv, n, 1e-9);
    // The Leibniz sum has 40320 terms at order 8 but over six billion at order 13, so larger
    // orders are checked by the product alone.
    if (n <= 8) {
      EXPECT_NEAR(d, leibniz(n, a), 1e-9 * std::abs(d)) << n;
    }
    if (n <= 9) {  // the 9-entry twin gives the very same numbers
      std::vector<double> twin = a;
      double d_twin = 0;
      lib::matrix_inv(twin, n, d_twin);
      EXPECT_EQ(twin, inv);
      EXPECT_EQ(d_twin, d);
    }
  }
}

TEST(InverseMatDp, HandWorkedAndRandomMatrices) {
  const std::vector<double> a{2, 1, 1, 3};
  std::vector<double> inv(4);
  lib::inverse_mat_dp(a, inv, 2);
  // The determinant is 2*3 - 1*1 = 5, so the inverse is 3/5, -1/5, -1/5, 2/5.
  const double expected[] = {0.6, -0.2, -0.2, 0.4};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(inv[i], expected[i], 1e-15);
  EXPECT_EQ(a, (std::vector<double>{2, 1, 1, 3}));

  std::mt19937 gen(5);
  for (int n : {1, 3, 6, 10}) {
    // Diagonally dominant: every leading minor is non-zero, as with the charge-fit matrices.
    std::vector<double> m = random_matrix(n, gen);
    // Each diagonal entry becomes at least 90, while at order 10 the nine others in a row add up
    // to at most 90 in size.
    for (int i = 0; i < n; ++i) m[i * n + i] += 100.0;
    std::vector<double> mi(n * n);
    lib::inverse_mat_dp(m, mi, n);
    expect_inverse(m, mi, n, 1e-12);
    std::vector<float> mf(m.begin(), m.end()), mfi(n * n);
    lib::inverse(mf, mfi, n);
    // The single-precision inverse is tested against the double matrix, so the tolerance has to
    // cover both the rounding of the input and that of the arithmetic.
    expect_inverse(m, std::vector<double>(mfi.begin(), mfi.end()), n, 1e-5);
  }
}

TEST(Determinant, CofactorExpansionMatchesLeibnizInEveryPrecision) {
  EXPECT_EQ(determinant::determ_n_real8(3, std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}), 1.0);
  // Expanding along the first row gives 1*(50-48) - 2*(40-42) + 3*(32-35) = 2 + 4 - 9 = -3.
  EXPECT_NEAR(determinant::determ_n_real8(3, std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 10}), -3.0, 1e-13);
  EXPECT_EQ(determinant::determ_n_integer(2, std::vector<int>{2, 1, 1, 2}), 3);
  std::mt19937 gen(17);
  for (int n = 2; n <= 6; ++n) {
    const std::vector<double> a = random_matrix(n, gen);
    const double ref = leibniz(n, a);
    EXPECT_NEAR(determinant::determ_n_real8(n, a), ref, 1e-9 * std::max(1.0, std::abs(ref)));
    std::vector<float> af(a.begin(), a.end());
    EXPECT_NEAR(determinant::determ_n_real(n, af), ref, 1e-4 * std::max(1.0, std::abs(ref)));
    std::vector<int> ai(n * n);
    // Entries from -5 to 5 keep integer sums far from overflow: at order 6 there are 720 products
    // of at most 15625 each, about 11 million together. The two results can therefore be compared
    // exactly.
    for (int& e : ai) e = static_cast<int>(gen() % 11) - 5;
    EXPECT_EQ(determinant::determ_n_integer(n, ai), leibniz(n, ai));
  }
}

TEST(Determinant, FixedSizeFormGivesIdenticalResults) {
  std::mt19937 gen(23);
  for (int trial = 0; trial < 100; ++trial) {
    const std::vector<double> f = random_matrix(3, gen);
    const Mat3 a{{{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}}};
    EXPECT_EQ(determinant::determ_n_real8(3, a), determinant::determ_n_real8(3, f));
    // Order 2 on a 3x3 array means its upper left block. That is f[0], f[1], f[3], f[4], not the
    // first four numbers, so the row length must stay 3.
    EXPECT_EQ(determinant::determ_n_real8(2, a),
              determinant::determ_n_real8(2, std::vector<double>{f[0], f[1], f[3], f[4]}));
  }
}

TEST(MetricTensor, EqualsTheDotProductsOfTheCellEdges) {
  Mat3 g;
  // The second argument holds the cosines of the angles, not the angles, so zeros describe a
  // right-angled cell.
  lib::get_metric_tensor(Vec3{10, 10, 10}, Vec3{0, 0, 0}, g);
  EXPECT_EQ(g, (Mat3{{{100, 0, 0}, {0, 100, 0}, {0, 0, 100}}}));

  const double a = 5, b = 6, c = 7;
  // These angles can form a real cell, since their sum 5.0 is below a full turn and the largest is
  // less than the other two together. The root taken for cz is then of a positive number.
  const double alpha = 1.3, beta = 1.7, gamma = 2.0;  // radians
  // Edges in Cartesian components: a along x, b in the xy plane.
  const double cx = c * std::cos(beta);
  // Follows from the product of edges b and c, which must be b*c*cos(alpha): with cx known, it is
  // solved for the y component. cz then gives the edge its length c.
  const double cy = c * (std::cos(alpha) - std::cos(beta) * std::cos(gamma)) / std::sin(gamma);
  const double cz = std::sqrt(c * c - cx * cx - cy * cy);
  const Vec3 edges[3] = {{a, 0, 0}, {b * std::cos(gamma), b * std::sin(gamma), 0}, {cx, cy, cz}};
  lib::get_metric_tensor(Vec3{a, b, c}, Vec3{std::cos(alpha), std::cos(beta), std::cos(gamma)}, g);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(g[i][j], edges[i][0] * edges[j][0] + edges[i][1] * edges[j][1] + edges[i][2] * edges[j][2],
                  1e-12);
}

TEST(IsnanDp, OnlyNotANumber) {
  EXPECT_TRUE(lib::isnan_dp(std::numeric_limits<double>::quiet_NaN()));
  // Infinity has to be told apart from NaN, so a test that looks only for a non-finite value would
  // fail here.
  EXPECT_FALSE(lib::isnan_dp(std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(lib::isnan_dp(0.0));
}

}  // namespace
