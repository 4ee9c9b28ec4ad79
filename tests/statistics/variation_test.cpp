// Variation measures against hand-worked sums: a ramp, an alternating row, a 3D linear grid, and the
// grids that give 0.
#include "statistics/variation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using statistics::variation_f1;
using statistics::variation_f2;

TEST(Variation, HandWorkedRows) {
  struct Case {
    std::vector<double> row;
    double first, second;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, std::sqrt(3.0 / 30 / 3), 0.0},    // ramp: Q 30, 3 unit steps
      {{-1, 1, -1, 1}, 1.0, std::sqrt(32.0 / 4 / 3)},  // steps of 2, second differences 4
      {{2.5, 2.5, 2.5, 2.5, 2.5}, 0.0, 0.0},           // constant
      {{0, 0, 0}, 0.0, 0.0},                           // zeros: the floor, no division by 0
      {{3, 5}, std::sqrt(4.0 / 34 / 3), 0.0},          // two points: no second difference
      {{4}, 0.0, 0.0},                                 // one point
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.row.size());
    // The same row along each of the three axes gives the same measures.
    EXPECT_NEAR(variation_f1(c.row, n, 1, 1), c.first, 1e-14) << n;
    EXPECT_NEAR(variation_f1(c.row, 1, n, 1), c.first, 1e-14) << n;
    EXPECT_NEAR(variation_f1(c.row, 1, 1, n), c.first, 1e-14) << n;
    EXPECT_NEAR(variation_f2(c.row, n, 1, 1), c.second, 1e-14) << n;
    EXPECT_NEAR(variation_f2(c.row, 1, 1, n), c.second, 1e-14) << n;
  }
}

TEST(Variation, LinearGridInThreeDimensions) {
  // F = i + 2j + 3k on 2 x 3 x 4: squared steps 1, 4, 9 over 12, 16 and 18 differences.
  std::vector<double> F;
  double squares = 0.0;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 2; ++i) {
        F.push_back(i + 2.0 * j + 3.0 * k);
        squares += F.back() * F.back();
      }
  EXPECT_NEAR(variation_f1(F, 2, 3, 4), std::sqrt((12 + 64 + 162) / squares / 3), 1e-14);
  EXPECT_NEAR(variation_f2(F, 2, 3, 4), 0.0, 1e-14);
  // A quadratic along the third axis only: second differences 2 at the interior planes.
  std::vector<double> G;
  squares = 0.0;
  for (int k = 0; k < 4; ++k)
    for (int p = 0; p < 6; ++p) {
      G.push_back(k * k);
      squares += G.back() * G.back();
    }
  EXPECT_NEAR(variation_f2(G, 2, 3, 4), std::sqrt(6 * 2 * 4 / squares / 3), 1e-14);
}

// Squares beyond the range of a double: a ratio with a difference is infinite (printed as overflow),
// one without any difference stays 0.
TEST(Variation, SquaresBeyondTheRangeOfADouble) {
  const std::vector<double> row{1.0e300, 1.0};
  EXPECT_TRUE(std::isinf(variation_f1(row, 2, 1, 1)));
  EXPECT_EQ(variation_f2(row, 2, 1, 1), 0.0);  // two points: no second difference
  const std::vector<double> flat{1.0e300, 1.0e300, 1.0e300};
  EXPECT_EQ(variation_f1(flat, 3, 1, 1), 0.0);
  EXPECT_EQ(variation_f2(flat, 3, 1, 1), 0.0);
}

}  // namespace
