// Statistics of two grids: the printed figures against direct sums, the correlation of affine pairs,
// a single point, the overflow field and the empty grid.
#include "statistics/grid_pair_statistics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lib/overflow_figures.hpp"
#include "statistics_fixture.hpp"

namespace {

using filemodule::Stream;
using statistics::statistic_dim3;
using statistics::statistic_plan;
using statistics_testing::number_after;
using statistics_testing::Reports;

std::vector<double> wavy(std::size_t n) {
  std::vector<double> v;
  for (std::size_t p = 0; p < n; ++p) v.push_back(std::sin(0.7 * p) + 0.01 * p * p);
  return v;
}

// The text of grid #2's figures: everything after the line " grid #2 ".
std::string second(const std::string& text) { return text.substr(text.find(" grid #2 ")); }

TEST(StatisticPlan, FiguresAgainstDirectSumsAndAffineCorrelations) {
  const auto a = wavy(12);
  double sum = 0.0, squares = 0.0;
  for (double v : a) {
    sum += v;
    squares += v * v;
  }
  const double mean = sum / 12;
  double deviations = 0.0;
  for (double v : a) deviations += (v - mean) * (v - mean);
  const double rmsd = std::sqrt(deviations / 12);  // population form

  struct Case {
    double scale, offset;
    const char* correlation;
  };
  for (const Case c : {Case{1.0, 0.0, "        1.00000"}, Case{-1.0, 0.0, "       -1.00000"},
                       Case{3.0, 2.0, "        1.00000"}, Case{-0.5, 7.0, "       -1.00000"}}) {
    Reports r;
    std::vector<double> b;
    for (double v : a) b.push_back(c.scale * v + c.offset);
    statistic_plan(4, 3, a, b, Stream::report);
    const std::string text = r.report();
    EXPECT_NEAR(number_after(text, " mean=", 15), mean, 1e-5);
    EXPECT_NEAR(number_after(text, " rms =", 15), std::sqrt(squares / 12), 1e-5);
    EXPECT_NEAR(number_after(text, "   rmsd =", 15), rmsd, 1e-5);
    EXPECT_NEAR(number_after(second(text), " mean=", 15), c.scale * mean + c.offset, 1e-5);
    EXPECT_NEAR(number_after(second(text), "   rmsd =", 15), std::abs(c.scale) * rmsd, 1e-5);
    EXPECT_NE(text.find(" correlation map1*map2 = " + std::string(c.correlation) + "\n"), std::string::npos)
        << text;
  }
}

TEST(StatisticPlan, SinglePointPrintsEveryLineWithAZeroCorrelation) {
  Reports r;
  statistic_plan(1, 1, std::vector<double>{-2.5}, std::vector<double>{4.0}, Stream::console);
  statistic_dim3(1, 1, 1, std::vector<double>{-2.5}, std::vector<double>{4.0}, Stream::report);
  const std::string expected =
      " grid #1 \n"
      " mean=       -2.50000\n"
      " minimum & maximum values       -2.500000      -2.500000\n"
      " rms =        2.50000   rmsd =        0.00000\n"
      "\n"
      " grid #2 \n"
      " mean=        4.00000\n"
      " minimum & maximum values        4.000000       4.000000\n"
      " rms =        4.00000   rmsd =        0.00000\n"
      " correlation map1*map2 =         0.00000\n";
  EXPECT_EQ(r.report(), expected);
  EXPECT_EQ(r.s.console.output, expected);
}

TEST(StatisticPlan, ThreeDimensionalFormAndFieldLimits) {
  // Two planes of 3 x 2 as one 3D grid give the figures of one 3 x 4 plane.
  const auto a = wavy(12), b = wavy(14);
  const std::vector<double> b12(b.begin() + 2, b.end());
  Reports r;
  statistic_plan(3, 4, a, b12, Stream::report);
  const std::string plane = r.report();
  statistic_dim3(3, 2, 2, a, b12, Stream::report);
  EXPECT_EQ(r.report(), plane + plane);
  // No point prints nothing.
  statistic_plan(0, 3, a, a, Stream::report);
  statistic_dim3(3, 2, 0, a, a, Stream::report);
  statistic_dim3(-3, -2, 1, a, a, Stream::report);
  EXPECT_EQ(r.report(), plane + plane);
  // A mean too wide for its field is written whole after one blank.
  statistic_plan(1, 1, std::vector<double>{1.0e10}, std::vector<double>{1.0}, Stream::report);
  EXPECT_NE(r.report().find(" mean= 10000000000.00000\n"), std::string::npos);
}

// Squares beyond the range of a double: the rms, rmsd and correlation are printed as overflow, and
// one line under the correlation says why.
TEST(StatisticPlan, SumsBeyondTheRangeOfADoubleAreSaidToOverflow) {
  Reports r;
  const std::vector<double> big{1.0e300, 1.0}, small{1.0, 2.0};
  statistic_plan(2, 1, big, small, Stream::report);
  const std::string text = r.report();
  // The mean (1e300 + 1) / 2 and the maximum, too wide for fixed point, in E form.
  EXPECT_NE(
      text.find(
          " grid #1 \n mean=   5.00000E+299\n minimum & maximum values        1.000000  1.000000E+300\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find(" rms =       overflow   rmsd =       overflow\n"), std::string::npos) << text;
  EXPECT_NE(second(text).find(" rms =        1.58114   rmsd =        0.50000\n"), std::string::npos) << text;
  EXPECT_NE(
      text.find(" correlation map1*map2 =        overflow\n" + std::string(lib::overflow_note()) + "\n"),
      std::string::npos)
      << text;
  EXPECT_EQ(text.find("Infinity"), std::string::npos);
  EXPECT_EQ(text.find("NaN"), std::string::npos);
}

}  // namespace
