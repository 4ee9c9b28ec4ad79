// Finite-difference stencils: exact on polynomials of their order, error ratio 2^order when the
// step is halved, and blind to the values they must not read. Interpolation exact on quadratics
// and cubics.
#include "lib/finite_diff.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using Fn1 = std::function<double(double)>;
using Fn2 = std::function<double(double, double)>;

// The N points are centred on x, which sits at index N / 2, so N has to be odd. With N = 5, x = 1
// and h = 0.1 the abscissae are 0.8, 0.9, 1.0, 1.1 and 1.2.
template <std::size_t N>
std::array<double, N> sample(const Fn1& f, double x, double h) {
  std::array<double, N> s;
  const int c = static_cast<int>(N / 2);
  for (int k = 0; k < static_cast<int>(N); ++k) s[k] = f(x + (k - c) * h);
  return s;
}

// The first index steps along x and the second along y, with the centre at t[N/2][N/2]. The same h
// serves both directions.
template <std::size_t N>
std::array<std::array<double, N>, N> sample2(const Fn2& f, double x, double y, double h) {
  std::array<std::array<double, N>, N> t;
  const int c = static_cast<int>(N / 2);
  for (int i = 0; i < static_cast<int>(N); ++i)
    for (int j = 0; j < static_cast<int>(N); ++j) t[i][j] = f(x + (i - c) * h, y + (j - c) * h);
  return t;
}

// p(x) = sum c_k x^k and its derivatives.
struct Poly {
  // The coefficient of x^k is at index k, lowest power first.
  std::vector<double> c;
  double operator()(double x, int deriv = 0) const {
    double s = 0;
    // Powers below deriv vanish on differentiation, so the sum starts there; this also keeps the
    // exponent k - deriv from going negative.
    for (std::size_t k = deriv; k < c.size(); ++k) {
      double coef = c[k];
      // Builds the factor k (k - 1) ... with one term per derivative: for x^3 and deriv = 2 it is
      // 3 * 2 = 6, leaving 6 x.
      for (int d = 0; d < deriv; ++d) coef *= static_cast<double>(k - d);
      s += coef * std::pow(x, static_cast<double>(k - deriv));
    }
    return s;
  }
};

TEST(FiniteDifferences, FirstAndSecondDerivativesExactOnPolynomialsOfTheirOrder) {
  // Five points go with degree 4 and seven with degree 6, so the stencils have no truncation error
  // here and the tolerances cover rounding alone. Second derivatives get looser ones because
  // dividing by h squared magnifies rounding more than dividing by h.
  const Poly quartic{{0.3, -1.2, 0.7, 2.1, -0.4}};
  const Poly sextic{{0.3, -1.2, 0.7, 2.1, -0.4, 0.25, -0.15}};
  const Poly cubic{{0, 0, 0, 1}};
  for (double x : {1.0, -0.35, 2.2}) {
    for (double h : {0.1, 0.01}) {
      const auto q = [&](double t) { return quartic(t); };
      const auto s = [&](double t) { return sextic(t); };
      EXPECT_NEAR(lib::df_dx_order4(sample<5>(q, x, h), h), quartic(x, 1), 1e-9);
      EXPECT_NEAR(lib::d2f_dx2_order4(sample<5>(q, x, h), h), quartic(x, 2), 1e-7);
      EXPECT_NEAR(lib::df_dx_order6(sample<7>(s, x, h), h), sextic(x, 1), 1e-9);
      EXPECT_NEAR(lib::d2f_dx2_order6(sample<7>(s, x, h), h), sextic(x, 2), 1e-6);
    }
  }
  // x^3 at 1 with h = 0.1: 3 and 6 to machine precision.
  const auto c = [&](double t) { return cubic(t); };
  EXPECT_NEAR(lib::df_dx_order4(sample<5>(c, 1.0, 0.1), 0.1), 3.0, 1e-13);
  EXPECT_NEAR(lib::df_dx_order6(sample<7>(c, 1.0, 0.1), 0.1), 3.0, 1e-13);
  EXPECT_NEAR(lib::d2f_dx2_order4(sample<5>(c, 1.0, 0.1), 0.1), 6.0, 1e-12);
  EXPECT_NEAR(lib::d2f_dx2_order6(sample<7>(c, 1.0, 0.1), 0.1), 6.0, 1e-12);
}

// Error at h divided by error at h/2: close to 2^order for a smooth function.
TEST(FiniteDifferences, ErrorFallsBy2ToTheOrderWhenTheStepIsHalved) {
  // A function that is not a polynomial is needed here, since on a polynomial of low degree both
  // errors would be mere rounding and their ratio meaningless.
  const Fn1 f = [](double t) { return std::exp(0.7 * t) * std::sin(t); };
  const double x = 0.4;
  const double d1 = std::exp(0.7 * x) * (0.7 * std::sin(x) + std::cos(x));
  const double d2 = std::exp(0.7 * x) * ((0.49 - 1.0) * std::sin(x) + 1.4 * std::cos(x));
  const double h = 0.1;
  // Each estimate takes the step as its argument and samples f afresh, so the same case can be
  // evaluated at h and at h / 2.
  struct Case {
    const char* name;
    std::function<double(double)> estimate;
    double exact, ratio;
  } cases[] = {
      {"df4", [&](double s) { return lib::df_dx_order4(sample<5>(f, x, s), s); }, d1, 16},
      {"d2f4", [&](double s) { return lib::d2f_dx2_order4(sample<5>(f, x, s), s); }, d2, 16},
      {"df6", [&](double s) { return lib::df_dx_order6(sample<7>(f, x, s), s); }, d1, 64},
      {"d2f6", [&](double s) { return lib::d2f_dx2_order6(sample<7>(f, x, s), s); }, d2, 64},
  };
  for (const auto& c : cases) {
    // The errors keep their signs, so the ratio also shows that both estimates miss on the same
    // side. Fourth order gives about 2^4 = 16 and sixth order about 2^6 = 64.
    const double ratio = (c.estimate(h) - c.exact) / (c.estimate(h / 2) - c.exact);
    // The 12 percent margin, 16 plus or minus 1.92 for example, leaves room for the higher error
    // terms that are still present at a finite step.
    EXPECT_NEAR(ratio, c.ratio, 0.12 * c.ratio) << c.name;
  }
}

TEST(MixedDerivatives, ExactOnProductsAndConvergingAtTheirOrder) {
  const Fn2 xy = [](double x, double y) { return x * y; };
  const Fn2 x2y2 = [](double x, double y) { return x * x * y * y; };
  const Fn2 poly = [](double x, double y) {
    return 0.5 * x * x * x * y + 2 * x * y * y - 3 * x * y + y * y * y;
  };
  const double h = 0.1;
  // The exact values are worked by hand. For poly the mixed derivative is 1.5 x^2 + 4 y - 3, which
  // is 0.24 + 0.8 - 3 = -1.96 at (0.4, 0.2); the y^3 term drops out. For x^2 y^2 at the origin the
  // samples off the axes are not zero, so their contributions must cancel.
  for (const auto& [f, x, y, exact] : {std::tuple{xy, 0.3, -0.7, 1.0}, std::tuple{x2y2, 0.0, 0.0, 0.0},
                                       std::tuple{poly, 0.4, 0.2, 1.5 * 0.16 + 4 * 0.2 - 3}}) {
    EXPECT_NEAR(lib::d2f_dxdy_order4(sample2<5>(f, x, y, h), h), exact, 1e-11);
    EXPECT_NEAR(lib::d2f_dxdy_order6(sample2<7>(f, x, y, h), h), exact, 1e-11);
    EXPECT_NEAR(lib::d2f_dxdy_order6_old(sample2<7>(f, x, y, h), h), exact, 1e-11);
  }
  const Fn2 smooth = [](double x, double y) { return std::sin(x + 2 * y) * std::exp(0.5 * x); };
  const double x = 0.3, y = 0.1;
  // d2/dxdy of sin(x+2y) e^{x/2} = e^{x/2} (-2 sin(x+2y) + cos(x+2y))
  const double exact = std::exp(0.5 * x) * (-2 * std::sin(x + 2 * y) + std::cos(x + 2 * y));
  // The steps are 0.2 and 0.1, again a halving, so the expected ratios are the same powers of two.
  auto ratio = [&](auto estimate) { return (estimate(0.2) - exact) / (estimate(0.1) - exact); };
  EXPECT_NEAR(ratio([&](double s) { return lib::d2f_dxdy_order4(sample2<5>(smooth, x, y, s), s); }), 16, 2);
  EXPECT_NEAR(ratio([&](double s) { return lib::d2f_dxdy_order6(sample2<7>(smooth, x, y, s), s); }), 64, 8);
  EXPECT_NEAR(ratio([&](double s) { return lib::d2f_dxdy_order6_old(sample2<7>(smooth, x, y, s), s); }), 64,
              8);
}

TEST(FiniteDifferences, ValuesOutsideTheStencilPatternDoNotMatter) {
  const Fn1 f = [](double t) { return std::cos(t); };
  lib::Stencil5 s5 = sample<5>(f, 0.2, 0.1);
  lib::Stencil7 s7 = sample<7>(f, 0.2, 0.1);
  // Reference results are taken before the tables are altered. The later comparisons use
  // EXPECT_EQ, since an entry without influence must not change even the last bit.
  const double a = lib::df_dx_order4(s5, 0.1), b = lib::df_dx_order6(s7, 0.1);
  // Index 2 of five and index 3 of seven are the centre, which a central first derivative does not
  // use.
  s5[2] = 1e6;
  s7[3] = -1e6;
  EXPECT_EQ(lib::df_dx_order4(s5, 0.1), a);
  EXPECT_EQ(lib::df_dx_order6(s7, 0.1), b);

  const Fn2 g = [](double x, double y) { return std::sin(x) * std::cos(y); };
  lib::Table5 t5 = sample2<5>(g, 0.1, 0.2, 0.05);
  lib::Table7 t7 = sample2<7>(g, 0.1, 0.2, 0.05);
  const double m4 = lib::d2f_dxdy_order4(t5, 0.05);
  const double m6 = lib::d2f_dxdy_order6(t7, 0.05);
  const double m6full = lib::d2f_dxdy_order6_old(t7, 0.05);
  // Overwrites the whole centre row and centre column, the points where x or y is not displaced.
  for (int k = 0; k < 5; ++k) t5[2][k] = t5[k][2] = 99.0 * k;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j)
      if (i == 3 || j == 3) t7[i][j] = -7.0 * (i + j);
  EXPECT_EQ(lib::d2f_dxdy_order4(t5, 0.05), m4);
  // This check has to come before the next loop, which overwrites more entries:
  // d2f_dxdy_order6_old is only held to ignoring the centre row and column, while d2f_dxdy_order6
  // must depend on the two diagonals alone.
  EXPECT_EQ(lib::d2f_dxdy_order6_old(t7, 0.05), m6full);
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j)
      if (i != j && i + j != 6) t7[i][j] = 1e3;  // off both diagonals
  EXPECT_EQ(lib::d2f_dxdy_order6(t7, 0.05), m6);
}

TEST(Interpol3, ExactOnQuadraticsAndStopsOnCoincidentAbscissae) {
  // The parabola through (0,0), (1,1) and (2,4) is t^2, so 1.5 gives 2.25.
  EXPECT_DOUBLE_EQ(lib::interpol3(0, 1, 2, 0, 1, 4, 1.5), 2.25);
  const auto q = [](double t) { return -0.7 * t * t + 3.1 * t - 0.4; };
  // The second set is not in ascending order, and the points -2 and 12 lie outside both sets, so
  // neither sorted abscissae nor a point between them is required.
  for (const auto& x : {std::array{-1.0, 0.5, 2.5}, std::array{3.0, 1.0, 10.0}}) {
    for (double t : {-2.0, 0.0, 1.7, 12.0})
      EXPECT_NEAR(lib::interpol3(x[0], x[1], x[2], q(x[0]), q(x[1]), q(x[2]), t), q(t), 1e-10);
  }
  testing_support::Session s;
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  run_mode::state.inpexist = 1;
  try {
    // The abscissae differ, but by only 0.0001, and that already counts as coincident: the test is
    // for closeness, not for equality.
    lib::interpol3(0, 0.0001, 0.0002, 1, 2, 3, 0.5);
    ADD_FAILURE() << "no failure for a singular interpolation";
  } catch (const lib::Failure& failure) {
    // Handing the failure to fail_run ends the run by RunEnd, after which the report must contain
    // the message.
    EXPECT_THROW(shell::fail_run(failure), shell::RunEnd);
  }
  EXPECT_NE(testing_support::Session::read_file(s.dir / "qubrex.out")
                .find("ERROR IN INTERPOLATION\n\nPb in ipol function in elsub with T\n"),
            std::string::npos);
}

TEST(Interpol4, ReproducesCubicsInsideAndAtBothEnds) {
  std::vector<double> squares, cubes;
  const auto cubic = [](double t) { return 0.2 * t * t * t - t * t + 0.5 * t + 3; };
  // Both tables hold ten equally spaced values starting at abscissa 0: squares reach 9 in steps of
  // 1, cubes reach 4.5 in steps of 0.5.
  for (int i = 0; i < 10; ++i) {
    squares.push_back(i * i);
    cubes.push_back(cubic(0.5 * i));
  }
  // The list covers grid points, points between them, the first and last intervals, and -0.5 and
  // 9.7 beyond the ends, where the cubic is continued outwards.
  for (double x : {0.0, 0.5, 1.0, 3.3, 7.9, 8.0, 8.5, 9.0, -0.5, 9.7}) {
    EXPECT_NEAR(lib::interpol4(9.0, 1.0, squares, x), x * x, 1e-11) << x;
    // Halving x puts it at the same position relative to this table's grid as in the line above.
    EXPECT_NEAR(lib::interpol4(4.5, 0.5, cubes, x / 2), cubic(x / 2), 1e-11) << x;
  }
  // The single-precision routine gets the same squares, with a tolerance suited to float: 8
  // squared is 64, where neighbouring floats are already about 8e-6 apart.
  std::vector<float> squares_f(squares.begin(), squares.end());
  for (float x : {0.5f, 4.25f, 8.0f})
    EXPECT_NEAR(lib::interpol4_real(9.0f, 1.0f, squares_f, x), x * x, 1e-4f);
  // A table shorter than xmax claims is never read past its end.
  EXPECT_NEAR(lib::interpol4(20.0, 1.0, std::span<const double>(squares).first(6), 5.5), 30.25, 1e-11);
}

}  // namespace
