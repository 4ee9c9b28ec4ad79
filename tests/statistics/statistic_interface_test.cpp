// Array statistics: the trapezoid-weighted sum against exact integrals and hand-worked weights, the
// printed blocks of both forms, and the calls that print nothing.
#include "statistics/statistic_interface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "statistics_fixture.hpp"

namespace {

using filemodule::Stream;
using statistic_interface::statistic_2;
using statistic_interface::statistic_3;
using statistics_testing::Reports;

std::vector<double> grid_of(int nx, int ny, int nz, double (*f)(double, double, double)) {
  std::vector<double> v;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) v.push_back(f(i, j, k));
  return v;
}

double trilinear(double x, double y, double z) { return (1.0 + 2.0 * x) * (3.0 - y) * (0.5 + z); }

// Integral of (a + b t) over [0, n - 1]: the trapezoid rule of unit steps is exact for it.
double line_integral(double a, double b, int n) {
  const double L = n - 1;
  return a * L + b * L * L / 2.0;
}

TEST(Statistic3, TrapezoidSumIsTheExactIntegralOfMultilinearData) {
  Reports r;
  struct Case {
    int nx, ny, nz;
  };
  for (const Case c : {Case{2, 2, 2}, Case{5, 4, 3}, Case{7, 2, 6}}) {
    const auto v = grid_of(c.nx, c.ny, c.nz, &trilinear);
    const long long n = static_cast<long long>(v.size());
    const auto st = statistic_3(v, c.nx, c.ny, c.nz, n, Stream::report);
    ASSERT_TRUE(st);
    const double exact =
        line_integral(1.0, 2.0, c.nx) * line_integral(3.0, -1.0, c.ny) * line_integral(0.5, 1.0, c.nz);
    EXPECT_NEAR(st->sum, exact, 1e-12 * std::abs(exact)) << c.nx << c.ny << c.nz;
    EXPECT_NEAR(st->mean, exact / static_cast<double>(n), 1e-12 * std::abs(exact));
    // rms and rmsd are unweighted, about the weighted mean.
    double squares = 0.0, deviations = 0.0;
    for (double x : v) {
      squares += x * x;
      deviations += (x - st->mean) * (x - st->mean);
    }
    EXPECT_NEAR(st->rms, std::sqrt(squares / n), 1e-12 * st->rms);
    EXPECT_NEAR(st->rmsd, std::sqrt(deviations / n), 1e-12 * st->rmsd);
  }
}

TEST(Statistic3, WeightsOfCornersPlanesAndSingleExtents) {
  Reports r;
  // Every point of a 2 x 2 x 2 grid is a corner: sum / 8, and with n = 8 the mean is sum / 64.
  const std::vector<double> corners{1, 2, 3, 4, 5, 6, 7, 100};
  auto st = statistic_3(corners, 2, 2, 2, 8, Stream::report);
  EXPECT_DOUBLE_EQ(st->sum, 128.0 / 8);
  EXPECT_DOUBLE_EQ(st->mean, 128.0 / 64);
  EXPECT_EQ(st->maximum, 100.0);  // extremes take no weight
  EXPECT_EQ(st->minimum, 1.0);
  // A constant c on 3 x 4 x 5: sum c (nx-1)(ny-1)(nz-1); rms |c|, rmsd |c - mean|.
  const std::vector<double> constant(60, -2.0);
  st = statistic_3(constant, 3, 4, 5, 60, Stream::report);
  EXPECT_DOUBLE_EQ(st->sum, -2.0 * 24);
  EXPECT_DOUBLE_EQ(st->rms, 2.0);
  EXPECT_NEAR(st->rmsd, std::abs(-2.0 + 48.0 / 60), 1e-15);
  // One plane (nz = 1): the 2D trapezoid weights; one row of one point: weight 1.
  const std::vector<double> plane{1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_DOUBLE_EQ(statistic_3(plane, 3, 3, 1, 9, Stream::report)->sum, 4.0);  // 0.25*4 + 0.5*4 + 1
  EXPECT_DOUBLE_EQ(statistic_3(std::vector<double>{7.0}, 1, 1, 1, 1, Stream::report)->sum, 7.0);
  // The same values through the 2D form: the plain sum.
  EXPECT_DOUBLE_EQ(statistic_2(plane, 3, 3, 9, Stream::report)->sum, 9.0);
}

TEST(Statistic3, PrintsTheBlocksOfBothForms) {
  Reports r;
  const std::vector<double> v{1.0, 3.0};
  statistic_3(v, 2, 1, 1, 2, Stream::report);  // weights 1/2: sum 2, mean 1, rms sqrt 5, rmsd sqrt 2
  statistic_2(v, 2, 1, 2, Stream::report);     // plain: sum 4, mean 2, rmsd 1
  statistic_interface::statistic_1(v, 2, 2, Stream::report);
  const std::string plain_block =
      " statistic on the values : \n"
      "    min =  1.000000E+00    max =  3.000000E+00\n"
      " mean=        2.00000    summ=        4.00000\n"
      " rms =        2.23607    rmsd=        1.00000\n";
  EXPECT_EQ(r.report(),
            " statistic on the values : \n"
            "    min =  1.000000E+00    max =  3.000000E+00\n"
            "    mean=  1.000000E+00    summ=  2.000000E+00\n"
            "    rms =  2.236068E+00    rmsd=  1.414214E+00\n" +
                plain_block + plain_block);
}

TEST(Statistic3, NoDivisorOrNoPointPrintsNothing) {
  Reports r;
  const std::vector<double> v{1.0, 2.0};
  EXPECT_FALSE(statistic_3(v, 2, 1, 1, 0, Stream::report));
  EXPECT_FALSE(statistic_3(v, 2, 1, 1, -4, Stream::report));
  EXPECT_FALSE(statistic_2(v, 0, 1, 2, Stream::report));
  EXPECT_FALSE(statistic_3(v, 2, -1, -1, 2, Stream::report));
  EXPECT_EQ(r.report(), "");
  EXPECT_THROW(statistic_3(v, 2, 2, 1, 4, Stream::report), std::invalid_argument);  // 4 points, 2 values
}

}  // namespace
