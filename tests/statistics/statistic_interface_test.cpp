// Array statistics: the sum of every value once against closed forms and hand-worked cases, the
// printed blocks of both forms, and the calls that print nothing.
#include "statistics/statistic_interface.hpp"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lib/overflow_figures.hpp"
#include "statistics/value_sums.hpp"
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

// Sum of (a + b t) over t = 0 .. n - 1.
double line_sum(double a, double b, int n) { return a * n + b * n * (n - 1) / 2.0; }

// The sum counts every value once, as a file of the grid holds them: for separable data, the
// product of the sums along the axes.
TEST(Statistic3, SumCountsEveryValueOnce) {
  Reports r;
  struct Case {
    int nx, ny, nz;
  };
  for (const Case c : {Case{2, 2, 2}, Case{5, 4, 3}, Case{7, 2, 6}, Case{4, 3, 1}, Case{1, 1, 1}}) {
    const auto v = grid_of(c.nx, c.ny, c.nz, &trilinear);
    const long long n = static_cast<long long>(v.size());
    const auto st = statistic_3(v, c.nx, c.ny, c.nz, n, Stream::report);
    ASSERT_TRUE(st);
    const double exact = line_sum(1.0, 2.0, c.nx) * line_sum(3.0, -1.0, c.ny) * line_sum(0.5, 1.0, c.nz);
    EXPECT_NEAR(st->sum, exact, 1e-12 * std::abs(exact)) << c.nx << c.ny << c.nz;
    EXPECT_NEAR(st->mean, exact / static_cast<double>(n), 1e-12 * std::abs(exact));
    double squares = 0.0, deviations = 0.0;
    for (double x : v) {
      squares += x * x;
      deviations += (x - st->mean) * (x - st->mean);
    }
    EXPECT_NEAR(st->rms, std::sqrt(squares / n), 1e-12 * st->rms);
    EXPECT_NEAR(st->rmsd, std::sqrt(deviations / n), 1e-12 * st->rmsd);
  }
}

// A grid of many sum blocks: every figure is the same bit for bit at any thread count; the sum is
// that of a serial loop within rounding, the extremes those of a serial scan (the first of equal
// minima and the last of equal maxima, told apart here by the sign of zero).
TEST(Statistic3, FiguresOfALargeGridDoNotDependOnTheThreadCount) {
  const int nx = 97, ny = 61, nz = 23;  // 33 blocks, rows across their ends
  const std::size_t n = static_cast<std::size_t>(nx) * ny * nz;
  // Values below zero, but for a zero early in the grid and a negative zero late in it.
  std::vector<double> v = grid_of(nx, ny, nz, [](double x, double y, double z) {
    return -std::abs(std::sin(0.37 * x + 1.1 * y) * std::exp(-0.05 * z)) - 1e-3 * x * y - 1e-9;
  });
  v[2000] = 0.0;
  v[n - 2000] = -0.0;
  double serial_sum = 0.0, squares = 0.0;
  for (double x : v) {
    serial_sum += x;
    squares += x * x;
  }
  // The mirror image: values above zero, a negative zero first and a zero later.
  std::vector<double> mirror(v.size());
  for (std::size_t i = 0; i < n; ++i) mirror[i] = -v[i];

  Reports r;
  std::vector<statistic_interface::Statistics> at;
  for (int threads : {1, 3, 8}) {
    omp_set_num_threads(threads);
    at.push_back(*statistic_3(v, nx, ny, nz, static_cast<long long>(n), Stream::report));
    const auto spread = statistics::value_spread(mirror);
    EXPECT_TRUE(spread.minimum == 0.0 && std::signbit(spread.minimum)) << threads << " threads";
  }
  omp_set_num_threads(omp_get_num_procs());
  for (const auto& st : at) {
    EXPECT_NEAR(st.sum, serial_sum, 1e-13 * std::abs(serial_sum));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(st.sum), std::bit_cast<std::uint64_t>(at[0].sum));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(st.mean), std::bit_cast<std::uint64_t>(at[0].mean));
    EXPECT_TRUE(st.maximum == 0.0 && std::signbit(st.maximum));
    EXPECT_EQ(st.minimum, *std::min_element(v.begin(), v.end()));
    EXPECT_NEAR(st.rms, std::sqrt(squares / static_cast<double>(n)), 1e-13 * st.rms);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(st.rms), std::bit_cast<std::uint64_t>(at[0].rms));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(st.rmsd), std::bit_cast<std::uint64_t>(at[0].rmsd));
  }
}

TEST(Statistic3, CornersFacesAndTheDivisorGiven) {
  Reports r;
  // A corner counts as much as any value; n divides, whatever the number of values.
  const std::vector<double> corners{1, 2, 3, 4, 5, 6, 7, 100};
  auto st = statistic_3(corners, 2, 2, 2, 8, Stream::report);
  EXPECT_DOUBLE_EQ(st->sum, 128.0);
  EXPECT_DOUBLE_EQ(st->mean, 16.0);
  EXPECT_EQ(st->maximum, 100.0);
  EXPECT_EQ(st->minimum, 1.0);
  EXPECT_DOUBLE_EQ(statistic_3(corners, 2, 2, 2, 16, Stream::report)->mean, 8.0);
  // A constant c on 3 x 4 x 5: sum 60 c, mean c, rms |c|, rmsd 0.
  const std::vector<double> constant(60, -2.0);
  st = statistic_3(constant, 3, 4, 5, 60, Stream::report);
  EXPECT_DOUBLE_EQ(st->sum, -120.0);
  EXPECT_DOUBLE_EQ(st->mean, -2.0);
  EXPECT_DOUBLE_EQ(st->rms, 2.0);
  EXPECT_EQ(st->rmsd, 0.0);
  // One plane (nz = 1) and one point: the same sum as the 2D form.
  const std::vector<double> plane{1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_DOUBLE_EQ(statistic_3(plane, 3, 3, 1, 9, Stream::report)->sum, 45.0);
  EXPECT_DOUBLE_EQ(statistic_2(plane, 3, 3, 9, Stream::report)->sum, 45.0);
  EXPECT_DOUBLE_EQ(statistic_3(std::vector<double>{7.0}, 1, 1, 1, 1, Stream::report)->sum, 7.0);
}

TEST(Statistic3, PrintsTheBlocksOfBothForms) {
  Reports r;
  const std::vector<double> v{1.0, 3.0};
  statistic_3(v, 2, 1, 1, 2, Stream::report);  // sum 4, mean 2, rms sqrt 5, rmsd 1
  statistic_2(v, 2, 1, 2, Stream::report);
  statistic_interface::statistic_1(v, 2, 2, Stream::report);
  const std::string plain_block =
      " statistic on the values : \n"
      "    min =  1.000000E+00    max =  3.000000E+00\n"
      " mean=        2.00000    summ=        4.00000\n"
      " rms =        2.23607    rmsd=        1.00000\n";
  EXPECT_EQ(r.report(),
            " statistic on the values : \n"
            "    min =  1.000000E+00    max =  3.000000E+00\n"
            "    mean=  2.000000E+00    summ=  4.000000E+00\n"
            "    rms =  2.236068E+00    rmsd=  1.000000E+00\n" +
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

// Squares beyond the range of a double: the rms and rmsd are no numbers, printed as overflow with
// the line that says why, and returned as infinities; the mean and sum are still given (1e300 + 1
// over 2 values), whole and with the letter E of their three-digit exponents.
TEST(Statistic3, SumsBeyondTheRangeOfADoubleAreSaidToOverflow) {
  Reports r;
  const std::vector<double> v{1.0e300, 1.0};
  const auto st = statistic_3(v, 2, 1, 1, 2, Stream::report);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->mean, 5.0e299);
  EXPECT_TRUE(std::isinf(st->rms));
  EXPECT_TRUE(std::isinf(st->rmsd));
  statistic_2(v, 2, 1, 2, Stream::report);
  const std::string note(lib::overflow_note());
  EXPECT_EQ(r.report(),
            " statistic on the values : \n"
            "    min =  1.000000E+00    max = 1.000000E+300\n"
            "    mean= 5.000000E+299    summ= 1.000000E+300\n"
            "    rms =      overflow    rmsd=      overflow\n" +
                note +
                "\n"
                " statistic on the values : \n"
                "    min =  1.000000E+00    max = 1.000000E+300\n"
                " mean=   5.00000E+299    summ=   1.00000E+300\n"  // finite, too wide for fixed point
                " rms =       overflow    rmsd=       overflow\n" +
                note + "\n");
  EXPECT_EQ(note.find("Infinity"), std::string::npos);
}

}  // namespace
