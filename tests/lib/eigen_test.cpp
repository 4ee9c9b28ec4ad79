// Symmetric eigen-solutions: the defining equation, trace, determinant, orthonormality and the
// descending order, on hand-worked matrices and on random ones.
#include "lib/eigen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "platform/scripted_platform.hpp"

namespace {

using lib::Mat3;
using lib::Vec3;

double det3(const Mat3& m) {  // rule of Sarrus, independent of the library
  return m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
         m[0][2] * m[1][1] * m[2][0] - m[0][0] * m[1][2] * m[2][1] - m[0][1] * m[1][0] * m[2][2];
}

// Only the upper triangle is drawn, six numbers per matrix, and each is mirrored so that symmetry
// is exact. The divisor is the largest value mt19937 returns, so entries span -scale to scale: a
// draw of 0 gives -scale.
Mat3 random_symmetric(std::mt19937& gen, double scale) {
  auto u = [&] { return scale * (static_cast<double>(gen()) / 4294967295.0 * 2.0 - 1.0); };
  Mat3 a;
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) a[i][j] = a[j][i] = u();
  return a;
}

// Every property the callers rely on, with tolerances scaled to the matrix.
void expect_eigen_solution(const Mat3& a, const Mat3& vec, const Vec3& val, double tol) {
  // The largest absolute entry sets the size of the matrix, so that one tol serves entries of 1e-3
  // and of 1e3 alike.
  double scale = 0.0;
  for (const auto& r : a)
    for (double e : r) scale = std::max(scale, std::abs(e));
  // The order is descending but not strict, since repeated eigenvalues are legitimate.
  EXPECT_GE(val[0], val[1]);
  EXPECT_GE(val[1], val[2]);
  EXPECT_NEAR(val[0] + val[1] + val[2], a[0][0] + a[1][1] + a[2][2], 1e-9 * scale);
  // A determinant is cubic in the entries, hence scale to the third power; the trace above is
  // linear and needs only one factor.
  EXPECT_NEAR(val[0] * val[1] * val[2], det3(a), tol * scale * scale * scale * 10);
  for (int k = 0; k < 3; ++k) {
    for (int l = 0; l < 3; ++l) {
      // Eigenvectors are the rows of vec. Rows k and l must have dot product 1 when they are the
      // same row and 0 otherwise, which checks unit length and orthogonality together.
      const double d = vec[k][0] * vec[l][0] + vec[k][1] * vec[l][1] + vec[k][2] * vec[l][2];
      EXPECT_NEAR(d, k == l ? 1.0 : 0.0, tol) << "rows " << k << ", " << l;
    }
    for (int i = 0; i < 3; ++i) {
      // Component i of A times eigenvector k, which must equal eigenvalue k times that same
      // component.
      const double av = a[i][0] * vec[k][0] + a[i][1] * vec[k][1] + a[i][2] * vec[k][2];
      EXPECT_NEAR(av, val[k] * vec[k][i], tol * scale) << "eigenpair " << k;
    }
  }
}

// One matrix with its expected result: rows[k] is the eigenvector that belongs to val[k], sign
// included.
struct EigenCase {
  const char* name;
  Mat3 a;
  Vec3 val;
  Mat3 rows;
};

TEST(Eigenval, HandWorkedMatricesGiveTheDocumentedOrderAndOrientation) {
  // This is the component of the unit vectors along (1,1,0) and (-1,1,0), which solve the
  // off-diagonal case for the values 5 and -5.
  const double h = std::sqrt(0.5);
  const EigenCase cases[] = {
      {"diag(3,1,2)", {{{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}}, {3, 2, 1}, {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}},
      {"diag(-1,-2,0.5)",
       {{{-1, 0, 0}, {0, -2, 0}, {0, 0, 0.5}}},
       {0.5, -1, -2},
       {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}},
      {"off-diagonal 5",
       {{{0, 5, 0}, {5, 0, 0}, {0, 0, 0}}},
       {5, 0, -5},
       {{{h, h, 0}, {0, 0, 1}, {-h, h, 0}}}},
  };
  // An eigenvector and its negative solve the equation equally well, so the general check cannot
  // tell them apart. The comparison with c.rows fixes the sign too: for diag(3,1,2) the second row
  // must be (0,0,-1), not (0,0,1).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mat3 vec{};
    Vec3 val{};
    lib::eigenval(c.a, vec, val);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(val[k], c.val[k], 1e-10);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(vec[k][i], c.rows[k][i], 2e-6);
    }
    expect_eigen_solution(c.a, vec, val, 1e-5);
  }
}

TEST(Eigenval, NegligibleMatrixGivesZerosAndLeavesVectorsAlone) {
  // The second matrix is not zero, but its only entry of 1e-16 counts as negligible, so the
  // expected eigenvalue is exactly 0 rather than 1e-16.
  const Mat3 inputs[] = {Mat3{}, Mat3{{{1e-16, 0, 0}, {0, 0, 0}, {0, 0, 0}}}};
  for (const Mat3& a : inputs) {
    Mat3 vec;
    // The sevens are a marker: finding them unchanged shows that vec is not written in this case,
    // so a caller that needs vectors must set them beforehand.
    for (auto& r : vec) r = {7, 7, 7};
    Vec3 val{1, 2, 3};
    lib::eigenval(a, vec, val);
    EXPECT_EQ(val, (Vec3{0, 0, 0}));
    for (const auto& r : vec) EXPECT_EQ(r, (Vec3{7, 7, 7}));
  }
}

TEST(Eigenval, RandomMatricesSatisfyTheDefiningEquation) {
  // A fixed seed makes each run test the same matrices, so a trial number in a failure message can
  // be reproduced.
  std::mt19937 gen(12345);
  for (int trial = 0; trial < 300; ++trial) {
    // The size cycles with the trial number: trial 0 uses 1e-3, trial 1 uses 1, trial 2 uses 1000,
    // then again from the start.
    const double scale = trial % 3 == 0 ? 1e-3 : (trial % 3 == 1 ? 1.0 : 1e3);
    const Mat3 a = random_symmetric(gen, scale);
    Mat3 vec;
    Vec3 val;
    lib::eigenval(a, vec, val);
    SCOPED_TRACE(trial);
    // The power iteration stops at a change of 1e-6, so vectors are good to about that; close
    // eigenvalues slow it down, so allow for it.
    expect_eigen_solution(a, vec, val, 2e-4);
  }
}

// Q^T diag(l) Q with a random rotation Q: the eigenvalues are known beforehand. Critical-point
// Hessians (two negative and one positive curvature, or the reverse) are the hard case of the
// shifted iteration: both ends of the shifted spectrum can have nearly the same magnitude.
TEST(Eigenval, HessiansWithKnownEigenvaluesAreSolvedAccurately) {
  std::mt19937 gen(77);
  auto u = [&] { return static_cast<double>(gen()) / 4294967295.0; };
  for (int trial = 0; trial < 2000; ++trial) {
    // Magnitudes lie between 0.1 and 10.1, so no eigenvalue is close to zero, and odd trials flip
    // all three signs to get two positive and one negative.
    Vec3 l{-(0.1 + 10 * u()), -(0.1 + 10 * u()), 0.1 + 10 * u()};
    if (trial % 2 == 1) l = {-l[0], -l[1], -l[2]};
    Mat3 q;
    for (auto& r : q)
      for (double& x : r) x = u() - 0.5;
    // The rows before i are already of unit length, so the dot product d is the projection itself
    // and needs no division. Normalising must therefore finish for one row before the next begins.
    // The result may be a reflection, which is harmless because q enters the product below twice.
    for (int i = 0; i < 3; ++i) {  // Gram-Schmidt
      for (int k = 0; k < i; ++k) {
        const double d = q[i][0] * q[k][0] + q[i][1] * q[k][1] + q[i][2] * q[k][2];
        for (int c = 0; c < 3; ++c) q[i][c] -= d * q[k][c];
      }
      const double n = lib::norme(q[i]);
      for (double& x : q[i]) x /= n;
    }
    // The braces matter, since the loops add into a. The product also has to be formed before l is
    // sorted, because l[k] belongs to row k of q.
    Mat3 a{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) a[i][j] += q[k][i] * l[k] * q[k][j];
    Mat3 vec;
    Vec3 val;
    lib::eigenval(a, vec, val);
    // The values were drawn in no particular order, while eigenval returns the largest first.
    // After sorting, l[0] - l[2] is the width of the spectrum, which scales the tolerance below
    // and is at least 0.2 because the signs are mixed.
    std::sort(l.begin(), l.end(), std::greater<>());
    SCOPED_TRACE(trial);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(val[k], l[k], 1e-4 * std::abs(l[0] - l[2]));
    expect_eigen_solution(a, vec, val, 1e-4);
  }
}

TEST(Eigenval, StartVectorInTheNullSpaceStillGivesAnOrthonormalSolution) {
  const Mat3 cases[] = {
      {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}},        // multiple of the identity, positive
      {{{-3, 0, 0}, {0, -3, 0}, {0, 0, -3}}},     // and negative
      {{{2, 1, 1}, {1, 2, 1}, {1, 1, 2}}},        // (1,1,1) is the eigenvector of the largest value
      {{{1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}},  // (1,1,1) is the eigenvector of the smallest value
      {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},        // rank one along (1,1,1)
  };
  // Every matrix here has a repeated eigenvalue, for example 4, 1, 1 for the third and 3, 0, 0 for
  // the last. Its eigenvectors are not unique, so only the defining properties are checked, not
  // particular rows.
  for (const Mat3& a : cases) {
    Mat3 vec;
    Vec3 val;
    lib::eigenval(a, vec, val);
    expect_eigen_solution(a, vec, val, 1e-6);
  }
}

TEST(Eigenval, RowsAreRightHandedWhenNoExchangeHappened) {
  // diag(5, 2, 1): found in order, no exchange: row 0 x row 1 = row 2.
  Mat3 vec;
  Vec3 val;
  // The small off-diagonal entries keep the matrix from being diagonal, yet leave the eigenvalues
  // near 5, 2 and 1 in that order.
  lib::eigenval(Mat3{{{5, 0.1, 0}, {0.1, 2, 0.2}, {0, 0.2, 1}}}, vec, val);
  Vec3 c;
  lib::crosuv(vec[0], vec[1], c);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], vec[2][i], 1e-5);
  // The cross product alone would still hold if two rows changed sign together; these two sums
  // settle the signs of rows 0 and 2.
  EXPECT_GT(vec[0][0] + vec[0][1] + vec[0][2], 0.0);
  EXPECT_GT(vec[2][0] + vec[2][1] + vec[2][2], 0.0);
}

// Packed upper triangle, column by column.
std::vector<double> packed(const std::vector<std::vector<double>>& a) {
  // For n = 3 the order is a00, a01, a11, a02, a12, a22, six values in all, which is the n(n+1)/2
  // passed to the Jacobi routines.
  std::vector<double> ap;
  const int n = static_cast<int>(a.size());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) ap.push_back(a[i][j]);
  return ap;
}

TEST(Jacob3, HandWorkedMatrices) {
  {
    std::vector<double> ap = packed({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}});
    std::vector<double> d(3), v(9), b(3), z(3);
    // Starting from -1 shows that jacob3 sets the count itself, even when no rotation is needed.
    int nrot = -1;
    lib::jacob3(ap, 3, 3, 6, d, v, nrot, b, z);
    // Unlike eigenval, jacob3 does not sort: the values stay in diagonal order, here ascending.
    EXPECT_EQ(d, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(v, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(nrot, 0);
  }
  {
    // Unpacked this is {{2,1,0},{1,2,0},{0,0,1}}. Its upper block has eigenvalues 1 and 3, and the
    // last diagonal entry adds another 1.
    std::vector<double> ap{2, 1, 2, 0, 0, 1};
    std::vector<double> d(3), v(9), b(3), z(3);
    int nrot = -1;
    lib::jacob3(ap, 3, 3, 6, d, v, nrot, b, z);
    const double h = std::sqrt(0.5);
    const double expected_d[] = {1, 3, 1};
    const double expected_v[] = {h, h, 0, -h, h, 0, 0, 0, 1};  // row by row: columns are eigenvectors
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[i], expected_d[i], 1e-14);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(v[i], expected_v[i], 1e-14);
    // There is a single non-zero off-diagonal element, so one rotation finishes the work.
    EXPECT_EQ(nrot, 1);
  }
}

// T selects the routine: jacob3 for double, sjacob3 for float. The full matrix a stays in double
// and is never handed to the solver, so residuals are measured against the original entries.
template <class T>
void check_random_jacobi(int n, std::mt19937& gen, double tol) {
  std::vector<std::vector<double>> a(n, std::vector<double>(n));
  // Entries run from -10 to 10 in steps of 0.01: a remainder of 0 gives -10 and 2000 gives 10.
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) a[i][j] = a[j][i] = static_cast<double>(gen() % 2001) / 100.0 - 10.0;
  std::vector<double> apd = packed(a);
  std::vector<T> ap(apd.begin(), apd.end()), d(n), v(n * n), b(n), z(n);
  int nrot = 0;
  // The choice is made at compile time, so each instantiation contains only the call that matches
  // its element type.
  if constexpr (std::is_same_v<T, double>)
    lib::jacob3(ap, n, n, n * (n + 1) / 2, d, v, nrot, b, z);
  else
    lib::sjacob3(ap, n, n, n * (n + 1) / 2, d, v, nrot, b, z);
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) {
      double av = 0.0;
      // Component j of eigenvector k is at v[j * n + k]: eigenvectors are columns of a row-major
      // array, the transpose of what eigenval returns.
      for (int j = 0; j < n; ++j) av += a[i][j] * v[j * n + k];
      EXPECT_NEAR(av, d[k] * v[i * n + k], tol) << "n=" << n << " k=" << k;
    }
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < n; ++l) {
      double dot = 0.0;
      for (int i = 0; i < n; ++i) dot += v[i * n + k] * v[i * n + l];
      EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, tol);
    }
}

TEST(Jacob3, RandomMatricesInBothPrecisions) {
  std::mt19937 gen(7);
  // One generator feeds all the calls, so the two precisions see different matrices, and changing
  // the sizes or their order changes all later ones.
  for (int n : {2, 3, 5, 8}) {
    check_random_jacobi<double>(n, gen, 1e-10);
    check_random_jacobi<float>(n, gen, 2e-4);
  }
}

TEST(Jacob3, NoConvergencePausesOnlyAtATerminal) {
  for (bool terminal : {false, true}) {
    platform::ScriptedPlatform console;
    console.terminal = terminal;
    console.input = {"go on"};
    platform::ScopedPlatform guard(console);
    // A NaN off the diagonal never becomes small under rotation, so the iteration runs to its
    // limit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> ap{1, nan, 2, 0, 0, 3}, d(3), v(9), b(3), z(3);
    int nrot = 0;
    lib::jacob3(ap, 3, 3, 6, d, v, nrot, b, z);
    EXPECT_EQ(console.output, "   50 iterations should never happen in JACOB3\n");
    // The queued line is consumed only when the console is a terminal; otherwise it must still be
    // there, as a batch run must not wait for input. The message is the same in both cases.
    EXPECT_EQ(console.input.empty(), terminal);
  }
}

}  // namespace
