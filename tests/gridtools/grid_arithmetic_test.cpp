// Point-wise GRID arithmetic, axis exchange, Miller index mapping and sin(theta)/lambda in oblique
// cells, each against hand-worked values.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "gridtools/grid_arithmetic.hpp"
#include "gridtools/grid_fourier.hpp"
#include "gridtools/planar_arithmetic.hpp"
#include "model/cellmodule.hpp"

namespace {

using gridtools::Operation;

// Drives the grid routines directly on small in-memory vectors, without a session or files, so a
// failure points at the arithmetic itself. The point-wise routines overwrite the vector they are
// given, and the tests rely on that by reading results back from the input or chaining calls on
// it. Grids are flat arrays with the first index fastest. The Fourier helpers and the planar title
// are checked separately.
struct TwoGridCase {
  Operation op;
  double g1, g2, expected;
};

TEST(GridArithmetic, TwoGridOperationsPointByPoint) {
  // A divisor smaller in magnitude than 1e-12 becomes +1e-12, so 2 / -1e-13 gives +2e12. For mulp,
  // a negative operand selects the lesser value: -2 and -3 give -3, not 6.
  const std::vector<TwoGridCase> cases = {
      {Operation::plus, 1.5, 2.0, 3.5},          {Operation::diff, 1.5, 2.0, -0.5},
      {Operation::mult, 1.5, 2.0, 3.0},          {Operation::divi, 3.0, 2.0, 1.5},
      {Operation::divi, 2.0, 0.0, 2.0e12},       {Operation::divi, 2.0, -1.0e-13, 2.0e12},  // sign not kept
      {Operation::divi, 2.0, -1.0e-12, -2.0e12},  // at the floor: kept
      {Operation::mulp, -2.0, -3.0, -3.0},       {Operation::mulp, 2.0, -3.0, -3.0},
      {Operation::mulp, 2.0, 3.0, 6.0},          {Operation::posm, 5.0, 0.0, 5.0},
      {Operation::posm, 5.0, -0.001, 0.0},
  };
  for (const auto& c : cases) {
    std::vector<double> out{c.g1}, g2{c.g2};
    gridtools::combine(c.op, out, g2);
    // The tolerance is relative, so an expected 0 must be met exactly.
    EXPECT_NEAR(out[0], c.expected, std::abs(c.expected) * 1e-12) << static_cast<int>(c.op) << " " << c.g2;
  }
}

TEST(GridArithmetic, DivisionReportsExactZerosApartFromFlooredDivisors) {
  std::vector<double> out{1.0, 1.0}, g2{-1.0e-13, 4.0};
  auto notes = gridtools::combine(Operation::divi, out, g2);
  EXPECT_TRUE(notes.floored_divisor);
  EXPECT_FALSE(notes.exact_zero_divisor);
  std::vector<double> zero{0.0, 4.0};
  notes = gridtools::combine(Operation::divi, out, zero);
  EXPECT_TRUE(notes.exact_zero_divisor);
}

TEST(GridArithmetic, LogAbsScaleAndSmoothShrinking) {
  std::vector<double> v{0.0, -100.0, 1000.0};
  // Magnitudes are floored at 1e-9 before log10, which is why 0 gives -9; the sign is dropped, so
  // -100 gives 2.
  gridtools::transform(Operation::log, v, 1.0);
  EXPECT_DOUBLE_EQ(v[0], -9.0);
  EXPECT_NEAR(v[1], 2.0, 1e-14);
  EXPECT_NEAR(v[2], 3.0, 1e-14);
  std::vector<double> s{-2.0, 3.0};
  gridtools::transform(Operation::abs, s, 1.0);
  gridtools::transform(Operation::scal, s, 2.5);
  EXPECT_EQ(s, (std::vector<double>{5.0, 7.5}));

  // rms = sqrt(sum v^2 / (n + 1)): with values r, 2r, -2r, 0 and padding zeros chosen so that it is
  // exactly r = 1: 1 + 4 + 4 = 9 over 9 points (8 values + 1).
  std::vector<double> g{1.0, 2.0, -2.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  // The threshold is t = 2 rms = 2. Values at or beyond it move t/2 towards zero, smaller ones
  // become v|v|/(2t), so 1 gives 0.25; both rules give 1 at v = 2.
  EXPECT_DOUBLE_EQ(gridtools::shrink(g), 1.0);
  EXPECT_DOUBLE_EQ(g[0], 0.25);  // r -> r/4
  EXPECT_DOUBLE_EQ(g[1], 1.0);   // 2r -> r
  EXPECT_DOUBLE_EQ(g[2], -1.0);  // -2r -> -r
  EXPECT_DOUBLE_EQ(g[3], 0.0);
  std::vector<double> zeros(5, 0.0);
  // The rms has a floor of 1e-7, which keeps the threshold nonzero for an empty density.
  EXPECT_DOUBLE_EQ(gridtools::shrink(zeros), 1.0e-7);
  EXPECT_EQ(zeros, std::vector<double>(5, 0.0));
}

TEST(GridArithmetic, SwappingAxesMovesEveryValueAndTwiceIsTheIdentity) {
  const std::array<int, 3> n{2, 3, 4};
  std::vector<double> v(24);
  // Each value spells its own indices in decimal digits, so a misplaced point shows where it came
  // from.
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 2; ++i) v[i + 2 * (j + 3 * k)] = 100 * i + 10 * j + k;
  const auto s = gridtools::swap_axes(v, n, 0, 2);  // now 4 x 3 x 2
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i) EXPECT_EQ(s[i + 4 * (j + 3 * k)], 100 * k + 10 * j + i);
  // The second swap needs the exchanged dimensions, not the original n.
  EXPECT_EQ(gridtools::swap_axes(s, {4, 3, 2}, 0, 2), v);
  EXPECT_EQ(gridtools::swap_axes(gridtools::swap_axes(v, n, 0, 1), {3, 2, 4}, 0, 1), v);
}

TEST(GridFourier, MillerIndexOfFftPosition) {
  // For even n the middle position takes the negative index: position 3 is -2 of 4 but 2 of 5.
  const std::vector<int> four{0, 1, -2, -1}, five{0, 1, 2, -2, -1};
  for (int p = 1; p <= 4; ++p) EXPECT_EQ(gridtools::nposneg(p, 4), four[p - 1]);
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(gridtools::nposneg(p, 5), five[p - 1]);
}

TEST(GridFourier, SinThetaOverLambdaUsesTheWholeMetric) {
  // Monoclinic a 5, b 6, c 7, beta 100: 1/d^2 = (h^2/a^2 + l^2/c^2 - 2 h l cos(beta)/(a c)) / sin^2(beta)
  // + k^2/b^2, s = 1/(2 d).
  gridtools::FourierCell cell;
  cell.abc = {5.0, 6.0, 7.0};
  cell.angles = {90.0, 100.0, 90.0};
  cell.recip_tensor = cellmodule::get_recip_tensor(cell.abc, cell.angles);
  const double beta = 100.0 * std::numbers::pi / 180.0;
  // Flipping l changes only the cross term: before division by sin^2(beta), 1 0 1 gives about
  // 0.0703 and 1 0 -1 about 0.0505. An orthogonal formula would make them equal.
  for (const auto& [h, k, l] : std::vector<std::array<int, 3>>{{1, 0, 1}, {1, 0, -1}, {2, 3, -1}}) {
    const double inv_d2 = (h * h / 25.0 + l * l / 49.0 - 2.0 * h * l * std::cos(beta) / 35.0) /
                              (std::sin(beta) * std::sin(beta)) +
                          k * k / 36.0;
    EXPECT_NEAR(gridtools::sin_theta_over_lambda(cell, h, k, l), 0.5 * std::sqrt(inv_d2), 1e-12);
  }
}

TEST(PlanarArithmetic, TitlesAreCutTo128Characters) {
  const std::string long_name(130, 'a');
  EXPECT_EQ(gridtools::joined_title(long_name, " - ", "b"), std::string(128, 'a'));
  const std::string t = gridtools::joined_title("x.grid", " - ", "y.grid");
  EXPECT_EQ(t.substr(0, 15), "x.grid - y.grid");
  // Short titles are filled up to the same 128 characters, so only the first 15 are compared as
  // text.
  EXPECT_EQ(t.size(), 128u);
}

}  // namespace
