// Degree trigonometry: exact special angles, ordinary angles by the library functions, the
// quadrants of atgt and its fatal message.
#include "lib/angles.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

// Both constants are compared with EXPECT_EQ, so they must be the same double that the library
// returns. Halving a double this way is exact, so the only rounding is that of the square root.
const double half_sqrt3 = std::sqrt(3.0) * 0.5;
const double half_sqrt2 = std::sqrt(2.0) * 0.5;

TEST(DegreeTrigonometry, SpecialAnglesAreExact) {
  struct Case {
    double angle, cosine, sine;
  } cases[] = {
      {0, 1, 0},    {30, half_sqrt3, 0.5},   {45, half_sqrt2, half_sqrt2},   {60, 0.5, half_sqrt3},
      {90, 0, 1},   {120, -0.5, half_sqrt3}, {135, -half_sqrt2, half_sqrt2}, {150, -half_sqrt3, 0.5},
      {180, -1, 0},
  };
  // Equality is meant bit for bit: 90 must give a cosine of exactly 0, not the 6e-17 that std::cos
  // yields for the rounded pi/2.
  for (const auto& c : cases) {
    EXPECT_EQ(lib::cos_deg(c.angle), c.cosine) << c.angle;
    EXPECT_EQ(lib::sin_deg(c.angle), c.sine) << c.angle;
  }
  // The literal pins the value itself, independently of how half_sqrt3 is computed above.
  EXPECT_EQ(lib::cos_deg(30), 0.8660254037844386);
}

TEST(DegreeTrigonometry, OtherAnglesUseTheLibraryFunctions) {
  // Right angles outside 0 to 180 are in this list on purpose: they get no exact result. The
  // comparison is exact, so the library has to multiply by this same conversion factor before
  // calling std::cos or std::sin.
  for (double a : {-90.0, 270.0, 17.5, -30.0, 360.0, 1e-3}) {
    EXPECT_EQ(lib::cos_deg(a), std::cos(a * 0.017453292519943295)) << a;
    EXPECT_EQ(lib::sin_deg(a), std::sin(a * 0.017453292519943295)) << a;
  }
  EXPECT_NE(lib::cos_deg(-90), 0.0);
  EXPECT_NEAR(lib::cos_deg(270), 0.0, 1e-15);
}

TEST(Arccos, SpecialValuesAndOthers) {
  struct Case {
    double x, degrees;
  } cases[] = {
      {1, 0},    {half_sqrt3, 29.999999999999996}, {half_sqrt2, 45},   {0.5, 59.99999999999999},
      {0, 90},   {-0.5, 119.99999999999999},       {-half_sqrt2, 135}, {-half_sqrt3, 150},
      {-1, 180},
  };
  // Exact comparison again, so the last digit counts: 0.5 has to give 59.99999999999999, and a
  // result tidied to 60 would fail.
  for (const auto& c : cases) EXPECT_EQ(lib::arccos(c.x), c.degrees) << c.x;
  EXPECT_NEAR(lib::arccos(0.1), std::acos(0.1) * 180 / M_PI, 1e-12);
  EXPECT_NEAR(lib::arccos(-0.99), std::acos(-0.99) * 180 / M_PI, 1e-12);
}

TEST(Atgt, EveryQuadrantAndAxis) {
  const double pi = M_PI;
  struct Case {
    double y, x, angle;
  } cases[] = {
      {1, 1, pi / 4},      {1, -1, 3 * pi / 4}, {-1, -1, 5 * pi / 4},
      {-1, 1, 7 * pi / 4}, {0, -2, pi},         {-3, 0, 3 * pi / 2},
      {2, 0, pi / 2},      {0, 5, 0},           {std::sqrt(3.0), 1, pi / 3},
  };
  // The arguments go y first, then x, and the angle is in radians from 0 up to but not including 2
  // pi. For example y = -1, x = 1 gives 7 pi / 4, where std::atan2 would give -pi / 4.
  for (const auto& c : cases) {
    const double t = lib::atgt(c.y, c.x, "C1");
    EXPECT_NEAR(t, c.angle, 1e-14) << c.y << "," << c.x;
    EXPECT_GE(t, 0.0);
    EXPECT_LT(t, 2 * pi);
    // The angle's cosine and sine have the signs and ratio of x and y.
    const double r = std::hypot(c.x, c.y);
    EXPECT_NEAR(std::cos(t) * r, c.x, 1e-13);
    EXPECT_NEAR(std::sin(t) * r, c.y, 1e-13);
  }
}

TEST(Atgt, ZeroOverZeroEndsTheRunNamingTheAtom) {
  testing_support::Session s;
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  run_mode::state.inpexist = 1;
  try {
    lib::atgt(0.0, 0.0, "C12 ALA 145");
    ADD_FAILURE() << "no failure for 0/0";
  } catch (const lib::Failure& failure) {
    // The failure has to pass through fail_run before the report is read below; fail_run itself
    // leaves by throwing RunEnd.
    EXPECT_THROW(shell::fail_run(failure), shell::RunEnd);
  }
  const std::string report = testing_support::Session::read_file(s.dir / "qubrex.out");
  EXPECT_NE(report.find("Error in definition of Local Axes X & Y\n\ncannot calculate Arctan(0/0)\n"
                        "Check local axes system of Atom : C12 ALA 145\n"),
            std::string::npos)
      << report;
}

}  // namespace
