// Masked statistics against the same sums over the selected values, the hand-worked cases, and what
// an empty mask, far extremes and constant values give.
#include "statistics/masked_statistics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using statistics::statistic_mask;

TEST(StatisticMask, HandWorkedSelections) {
  struct Case {
    std::vector<double> grid, mask;
    long long count;
    double mean, rms, rmsd, minimum, maximum;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      // One point of value 2.5.
      {{9, 2.5, -3, 4}, {0, 1, 0, 0}, 1, 2.5, 2.5, 0.0, 2.5, 2.5},
      // 1, 2, 3, 4 selected by masks of any sign and size, NaN included.
      {{1, 7, 2, 3, 8, 4}, {1, 0, -1, 0.25, 0, nan}, 4, 2.5, std::sqrt(7.5), std::sqrt(1.25), 1, 4},
      // Values beyond 99999 are reported as they are.
      {{1.5e5, 1.5e5, -5}, {1, 2, 0}, 2, 1.5e5, 1.5e5, 0.0, 1.5e5, 1.5e5},
      {{-2e5, -3e5}, {1, 1}, 2, -2.5e5, std::sqrt(6.5e10), 5e4, -3e5, -2e5},
      // Nothing selected: a count of 0 and every figure 0.
      {{1, 2, 3, 4}, {0, 0, 0, 0}, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.grid.size());
    const auto st = statistic_mask(n, 1, 1, c.grid, c.mask);
    EXPECT_EQ(st.count, c.count) << n;
    EXPECT_NEAR(st.mean, c.mean, 1e-12 * (1 + std::abs(c.mean)));
    EXPECT_NEAR(st.rms, c.rms, 1e-12 * (1 + c.rms));
    EXPECT_NEAR(st.rmsd, c.rmsd, 1e-9 * (1 + c.rms));
    EXPECT_EQ(st.minimum, c.minimum);
    EXPECT_EQ(st.maximum, c.maximum);
  }
}

TEST(StatisticMask, AgreesWithSumsOverTheMaskedValues) {
  const int nx = 5, ny = 4, nz = 3;
  std::vector<double> grid, mask, kept;
  for (int p = 0; p < nx * ny * nz; ++p) {
    grid.push_back(std::cos(1.3 * p) * (p % 7 - 3));
    mask.push_back(p % 3 == 0 || p % 5 == 0 ? 1.0 : 0.0);
    if (mask.back() != 0.0) kept.push_back(grid.back());
  }
  double sum = 0.0;
  for (double v : kept) sum += v;
  const double mean = sum / static_cast<double>(kept.size());
  double squares = 0.0, deviations = 0.0;
  for (double v : kept) {
    squares += v * v;
    deviations += (v - mean) * (v - mean);
  }
  const double n = static_cast<double>(kept.size());
  const auto st = statistic_mask(nx, ny, nz, grid, mask);
  EXPECT_EQ(st.count, static_cast<long long>(kept.size()));
  EXPECT_NEAR(st.mean, mean, 1e-13);
  EXPECT_NEAR(st.rms, std::sqrt(squares / n), 1e-13);
  EXPECT_NEAR(st.rmsd, std::sqrt(deviations / n), 1e-12);
  EXPECT_EQ(st.minimum, *std::min_element(kept.begin(), kept.end()));
  EXPECT_EQ(st.maximum, *std::max_element(kept.begin(), kept.end()));
}

TEST(StatisticMask, ConstantValuesGiveARealZeroSpread) {
  // The one-pass variance of three values 0.1 rounds below zero; its square root must not be NaN.
  const std::vector<double> grid(3, 0.1), mask(3, 1.0);
  const double mean = (0.1 + 0.1 + 0.1) / 3;
  ASSERT_LT((0.1 * 0.1 + 0.1 * 0.1 + 0.1 * 0.1 - 3 * mean * mean) / 3, 0.0);
  for (const double c : {0.1, 0.2, 0.7, 3.7}) {
    for (const int n : {3, 7, 10, 11}) {
      const auto st = statistic_mask(n, 1, 1, std::vector<double>(static_cast<std::size_t>(n), c),
                                     std::vector<double>(static_cast<std::size_t>(n), 1.0));
      EXPECT_FALSE(std::isnan(st.rmsd)) << c << " x " << n;
      EXPECT_LT(st.rmsd, 1e-7 * c);
    }
  }
}

// Squares beyond the range of a double leave no spread to take: the rms and rmsd are infinite (the
// callers print overflow), never the 0 that infinity less infinity would floor to.
TEST(StatisticMask, SumsBeyondTheRangeOfADoubleGiveInfiniteSpreads) {
  const std::vector<double> grid{1.0e300, 2.0, 1.0e300}, mask{1.0, 1.0, 0.0};
  const auto st = statistic_mask(3, 1, 1, grid, mask);
  EXPECT_EQ(st.count, 2);
  EXPECT_EQ(st.mean, 5.0e299);
  EXPECT_TRUE(std::isinf(st.rms));
  EXPECT_TRUE(std::isinf(st.rmsd));
  EXPECT_EQ(st.maximum, 1.0e300);
}

}  // namespace
