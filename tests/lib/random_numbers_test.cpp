// Factorials and binomial coefficients against naive references; the uniform and normal
// generators: deterministic, in range, with the right moments.
#include "lib/random_numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/writers.hpp"        // for write_line
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

TEST(Factorial, TableAndNegativeArgument) {
  // 20! is the largest factorial that fits in 64 bits, so the table ends there.
  const std::pair<int, std::int64_t> cases[] = {{0, 1},   {1, 1},          {2, 2},
                                                {5, 120}, {12, 479001600}, {20, 2432902008176640000LL}};
  for (const auto& [n, value] : cases) {
    // Starts at 7 so that the 0 checked below must have been written by the call.
    int flag = 7;
    EXPECT_EQ(lib::factorial_n(n, flag), value) << n;
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(lib::factorial_n(n), value);
  }
  int flag = 0;
  // A negative argument comes back unchanged, so only the flag tells the caller that the value is
  // not a factorial.
  EXPECT_EQ(lib::factorial_n(-3, flag), -3);
  EXPECT_EQ(flag, 1);
}

TEST(Binomialcoef, PascalsTriangleUpToTwelve) {
  // Built by additions only, independent of factorials.
  int pascal[13][13] = {};
  // Each row is built from the one before, so n has to run upwards: row 4 is 1, 1+3, 3+3, 3+1, 1.
  for (int n = 0; n <= 12; ++n) {
    pascal[n][0] = pascal[n][n] = 1;
    for (int k = 1; k < n; ++k) pascal[n][k] = pascal[n - 1][k - 1] + pascal[n - 1][k];
  }
  for (int n = 0; n <= 12; ++n)
    for (int k = 0; k <= n; ++k) EXPECT_EQ(lib::binomialcoef(n, k), pascal[n][k]);
  EXPECT_EQ(lib::binomialcoef(12, 6), 924);
  // 30! is far too large for 64 bits, so the coefficient cannot be formed from full factorials.
  EXPECT_EQ(lib::binomialcoef(30, 15), 155117520);  // beyond 12! without overflow
}

TEST(Binomialcoef, ImpossibleArgumentsWriteTheLineAndEndTheRun) {
  testing_support::Session s;
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  // One pair for each forbidden case: k above n, n negative, k negative. The routine only throws;
  // the test itself writes the text carried by the failure to the report.
  for (auto [n, k] : {std::pair{3, 5}, std::pair{-1, 0}, std::pair{4, -2}}) {
    try {
      lib::binomialcoef(n, k);
      FAIL() << "no stop for " << n << ", " << k;
    } catch (const lib::Failure& failure) {
      filemodule::write_line(filemodule::Stream::report, failure.text1);
    }
  }
  filemodule::state.report.close();
  EXPECT_EQ(testing_support::Session::read_file(s.dir / "qubrex.out"),
            " ERROR IN BINOMIALCOEF(    3    5)\n ERROR IN BINOMIALCOEF(   -1    0)\n"
            " ERROR IN BINOMIALCOEF(    4   -2)\n");
}

TEST(Gaussian, OfAVector) {
  EXPECT_EQ(lib::gaussian(lib::Vec3{0, 0, 0}), 1.0);
  EXPECT_DOUBLE_EQ(lib::gaussian(lib::Vec3{1, 0, 0}), std::exp(-1.0));
  // The exponent is minus the squared length, here 1 + 4 + 4 = 9.
  EXPECT_DOUBLE_EQ(lib::gaussian(lib::Vec3{1, 2, -2}), std::exp(-9.0));
}

TEST(RandomNumbers, UniformValuesAreReproducibleInRangeWithUniformMoments) {
  random_numbers::reset();
  float first[5];
  for (float& v : first) v = lib::random01();
  // Resetting restarts the sequence, so the same five values must come back bit for bit.
  random_numbers::reset();
  for (float v : first) EXPECT_EQ(lib::random01(), v);

  const int n = 200000;
  double sum = 0, sum2 = 0;
  int below_tenth = 0;
  for (int i = 0; i < n; ++i) {
    const float u = lib::random01();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    sum += u;
    sum2 += static_cast<double>(u) * u;
    if (u < 0.1f) ++below_tenth;
  }
  // The standard error of this mean is sqrt(1/12/200000), about 0.00065, so 0.005 leaves ample
  // room for chance while still showing a bias.
  EXPECT_NEAR(sum / n, 0.5, 0.005);
  EXPECT_NEAR(sum2 / n - (sum / n) * (sum / n), 1.0 / 12.0, 0.002);
  EXPECT_NEAR(below_tenth / double(n), 0.1, 0.005);
}

TEST(RandomNumbers, GaussRandIsTheCentredScaledSumOfUniforms) {
  random_numbers::reset();
  double sum = 0;
  // Twelve uniforms have mean 6 and variance 12 * 1/12 = 1, so only the 6 has to be subtracted.
  // The sum must draw as many numbers as gauss_rand(12) does after the same reset.
  for (int i = 0; i < 12; ++i) sum += lib::random01();
  random_numbers::reset();
  EXPECT_FLOAT_EQ(lib::gauss_rand(12), static_cast<float>(sum - 6.0));
  // With no uniforms to add there is no variance to scale by; zero and negative counts give NaN.
  EXPECT_TRUE(std::isnan(lib::gauss_rand(0)));
  EXPECT_TRUE(std::isnan(lib::gauss_rand(-2)));

  const int n = 50000;
  double s = 0, s2 = 0;
  for (int i = 0; i < n; ++i) {
    // Six uniforms have variance 0.5, so the unit variance expected below also tests the scaling,
    // which a count of 12 cannot show.
    const double g = lib::gauss_rand(6);
    s += g;
    s2 += g * g;
  }
  EXPECT_NEAR(s / n, 0.0, 0.02);
  EXPECT_NEAR(s2 / n, 1.0, 0.03);
}

}  // namespace
