// Vector routines: cross product, norms, metric normalisation, swaps and the small scalar helpers.
#include "lib/vectors.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using lib::Mat3;
using lib::Vec3;

TEST(Crosuv, BasisParallelAndAliasedArguments) {
  Vec3 w;
  lib::crosuv(Vec3{1, 0, 0}, Vec3{0, 1, 0}, w);
  EXPECT_EQ(w, (Vec3{0, 0, 1}));
  // The second vector is -2 times the first, so every component cancels exactly and no tolerance
  // is needed.
  lib::crosuv(Vec3{1, 2, 3}, Vec3{-2, -4, -6}, w);
  EXPECT_EQ(w, (Vec3{0, 0, 0}));
  // u x v is orthogonal to both and |u x v|^2 = |u|^2 |v|^2 - (u.v)^2.
  const Vec3 u{1.5, -2, 0.25}, v{0.3, 4, -1};
  lib::crosuv(u, v, w);
  EXPECT_NEAR(w[0] * u[0] + w[1] * u[1] + w[2] * u[2], 0.0, 1e-14);
  EXPECT_NEAR(w[0] * v[0] + w[1] * v[1] + w[2] * v[2], 0.0, 1e-14);
  const double uv = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  EXPECT_NEAR(std::pow(lib::norme(w), 2), std::pow(lib::norme(u), 2) * std::pow(lib::norme(v), 2) - uv * uv,
              1e-12);
  Vec3 aliased = u;
  // The result is written over the first argument. The second and third components still need the
  // old u[0], so storing the first component too early would give a different vector from w.
  lib::crosuv(aliased, v, aliased);
  EXPECT_EQ(aliased, w);
}

TEST(Norms, VectorAndMatrix) {
  EXPECT_EQ(lib::norme(Vec3{3, 4, 12}), 13.0);
  EXPECT_EQ(lib::norm33sq(Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}), 3.0);
  // The sum runs over all nine elements and no root is taken: 1 + 4 + 9 = 14.
  EXPECT_EQ(lib::norm33sq(Mat3{{{1, 2, 0}, {0, 0, 0}, {0, 0, -3}}}), 14.0);
}

TEST(Normegvec, IdentityMetricAndFloors) {
  // With the identity as metric, the length is the ordinary one, so the expected values can be
  // worked out by hand: (3, 0, 4) has length 5.
  const Mat3 id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  struct Case {
    Vec3 in, out;
  } cases[] = {
      {{3, 0, 4}, {0.6, 0, 0.8}},
      {{0, 0, 0}, {0, 0, 0}},
      {{1e-8, 0, 0}, {1e-8 / std::sqrt(1e-15), 0, 0}},  // below the floor: not brought to unit length
  };
  for (const auto& c : cases) {
    // Normalisation works in place, so each case is copied first. The squared length of the last
    // case is 1e-16, below the floor of 1e-15, so the divisor is the root of the floor and the
    // result is about 0.316. The same floor keeps the zero vector at zero instead of dividing by
    // zero.
    Vec3 v = c.in;
    vector_normalization::normegvec(id, v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.out[i], 1e-12);
  }
  lib::Vec3f vf{3, 0, 4};
  vector_normalization::normegvec_real_real(lib::Mat3f{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, vf);
  EXPECT_FLOAT_EQ(vf[0], 0.6f);
  EXPECT_FLOAT_EQ(vf[2], 0.8f);
}

TEST(Normegvec, GivesUnitLengthInTheCellMetric) {
  // Monoclinic cell a=4, b=5, c=6, beta=110 degrees: length^2 = v^T G v.
  const double cb = std::cos(110.0 * M_PI / 180.0);
  // The diagonal holds the squared edges. The off-diagonal term is a c cos(beta) = 24 cb, and it
  // stands on both sides because the metric is symmetric.
  const Mat3 g{{{16, 0, 24 * cb}, {0, 25, 0}, {24 * cb, 0, 36}}};
  Vec3 v{0.3, -0.2, 0.7};
  vector_normalization::normegvec_double_double(g, v);
  // Cartesian components from the edges, independent of the metric product.
  const double sb = std::sin(110.0 * M_PI / 180.0);
  // Puts a along x, b along y and c in the xz plane. Squaring and adding gives the same terms as
  // v^T G v, since cb^2 + sb^2 = 1 leaves 36 v[2]^2 for the third edge.
  const Vec3 cart{4 * v[0] + 6 * cb * v[2], 5 * v[1], 6 * sb * v[2]};
  EXPECT_NEAR(lib::norme(cart), 1.0, 1e-12);
}

TEST(Swap, NumbersAndFixedWidthTexts) {
  double a = 1, b = 2;
  interchange_values::swap_real8(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  float fa = 1, fb = 2;
  interchange_values::swap_real(fa, fb);
  EXPECT_EQ(fa, 2);
  int ia = 1, ib = 2;
  interchange_values::swap_integer(ia, ib);
  EXPECT_EQ(ia, 2);
  EXPECT_EQ(ib, 1);
  std::string s3 = "abc", s5 = "vwxyz";
  // Each text keeps its own length through the swap: the shorter one takes only "vwx", losing
  // "yz", and the longer one is padded with blanks.
  interchange_values::swap_character(s3, s5);
  EXPECT_EQ(s3, "vwx");
  EXPECT_EQ(s5, "abc  ");
}

TEST(ScalarHelpers, CircularIndexMetalsAndChaoticMap) {
  // Rows are index, period and expected result. Indices wrap into 1 to the period, so a multiple
  // of it gives the period itself and not 0: with period 3, 4 gives 1 while 0, 3 and 6 give 3.
  const int circ[][3] = {{4, 3, 1}, {3, 3, 3}, {7, 3, 1}, {0, 3, 0}, {6, 3, 3}, {1, 1, 1}};
  for (const auto& c : circ) EXPECT_EQ(lib::matcirc(c[0], c[1]), c[2]) << c[0] << "," << c[1];

  const int metals[] = {3, 11, 12, 13, 19, 26, 31, 37, 50, 55, 79, 82, 88, 92, 103};
  // Includes -1 and 0, which are not atomic numbers and must simply give false.
  const int others[] = {-1, 0, 1, 2, 4, 5, 10, 14, 18, 32, 36, 51, 54, 83, 85, 87};
  for (int z : metals) EXPECT_TRUE(lib::log_metal(z)) << z;
  for (int z : others) EXPECT_FALSE(lib::log_metal(z)) << z;

  // Zero steps return the start value unchanged.
  EXPECT_EQ(lib::very_fast_change(0.3f, 0), 0.3f);
  EXPECT_EQ(lib::very_fast_change(0.0f, 1), 0.392f);
  // Second step worked by hand from 0.392, the result of the first: y is about 5.08, and only its
  // fractional part, about 0.08, is kept. The comparison is exact, so the expression has to stay
  // in single precision.
  const float y = 9.71f * 0.392f + 5.736f * (0.392f * 0.392f) + 0.392f;
  EXPECT_EQ(lib::very_fast_change(0.0f, 2), y - std::trunc(y));
}

}  // namespace
