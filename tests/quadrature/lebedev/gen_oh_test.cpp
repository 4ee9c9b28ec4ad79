// The octahedral orbit generator: points in their fixed order, the in-out parameters, the count, the
// weights, and the end of the run on an unknown orbit code.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scripted_platform.hpp"
#include "quadrature/lebedev/gen_oh.hpp"
#include "shell/errors.hpp"

namespace {

using quadrature::gen_oh;

constexpr double sentinel = -7.25;

// Four arrays with room for 48 points plus a guard element, all holding a sentinel.
struct Arrays {
  std::vector<double> x = std::vector<double>(49, sentinel);
  std::vector<double> y = x, z = x, w = x;
};

struct Symbols {
  double a, b, c;
};

// Reads "x y z" tokens (0, 1, a, b, c with an optional minus sign) into a value.
double symbol_value(const std::string& token, const Symbols& s) {
  const bool minus = token[0] == '-';
  const char name = token.back();
  double value = 0.0;
  if (name == '1') value = 1.0;
  if (name == 'a') value = s.a;
  if (name == 'b') value = s.b;
  if (name == 'c') value = s.c;
  return minus ? -value : value;
}

// Compares the written points with the expected list "x y z | x y z | ...", zeros as +0.
void expect_points(const Arrays& arr, const std::string& expected, const Symbols& s, double v) {
  std::stringstream list(expected);
  std::string point;
  int i = 0;
  while (std::getline(list, point, '|')) {
    std::stringstream coords(point);
    std::string tx, ty, tz;
    coords >> tx >> ty >> tz;
    const double want[3] = {symbol_value(tx, s), symbol_value(ty, s), symbol_value(tz, s)};
    const double got[3] = {arr.x[i], arr.y[i], arr.z[i]};
    for (int k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(got[k], want[k]) << "point " << i + 1 << " coordinate " << k + 1;
      if (want[k] == 0.0) {
        EXPECT_FALSE(std::signbit(got[k])) << "point " << i + 1 << " has -0";
      }
    }
    EXPECT_EQ(arr.w[i], v) << "weight of point " << i + 1;
    ++i;
  }
  // Nothing written past the orbit.
  EXPECT_EQ(arr.x[i], sentinel);
  EXPECT_EQ(arr.w[i], sentinel);
}

struct OrbitCase {
  int code;
  int size;
  double a_in, b_in;
  const char* points;
};

// Each code with its points in the order the rules are built on.
const OrbitCase orbit_cases[] = {
    {1, 6, 0.37, 0.11, "1 0 0|-1 0 0|0 1 0|0 -1 0|0 0 1|0 0 -1"},
    {2, 12, 0.37, 0.11,
     "0 a a|0 -a a|0 a -a|0 -a -a|a 0 a|-a 0 a|a 0 -a|-a 0 -a|a a 0|-a a 0|a -a 0|-a -a 0"},
    {3, 8, 0.37, 0.11, "a a a|-a a a|a -a a|-a -a a|a a -a|-a a -a|a -a -a|-a -a -a"},
    {4, 24, 0.3, 0.11,
     "a a b|-a a b|a -a b|-a -a b|a a -b|-a a -b|a -a -b|-a -a -b|"
     "a b a|-a b a|a -b a|-a -b a|a b -a|-a b -a|a -b -a|-a -b -a|"
     "b a a|-b a a|b -a a|-b -a a|b a -a|-b a -a|b -a -a|-b -a -a"},
    {5, 24, 0.3, 0.11,
     "a b 0|-a b 0|a -b 0|-a -b 0|b a 0|-b a 0|b -a 0|-b -a 0|"
     "a 0 b|-a 0 b|a 0 -b|-a 0 -b|b 0 a|-b 0 a|b 0 -a|-b 0 -a|"
     "0 a b|0 -a b|0 a -b|0 -a -b|0 b a|0 -b a|0 b -a|0 -b -a"},
    {6, 48, 0.6, 0.3,
     "a b c|-a b c|a -b c|-a -b c|a b -c|-a b -c|a -b -c|-a -b -c|"
     "a c b|-a c b|a -c b|-a -c b|a c -b|-a c -b|a -c -b|-a -c -b|"
     "b a c|-b a c|b -a c|-b -a c|b a -c|-b a -c|b -a -c|-b -a -c|"
     "b c a|-b c a|b -c a|-b -c a|b c -a|-b c -a|b -c -a|-b -c -a|"
     "c a b|-c a b|c -a b|-c -a b|c a -b|-c a -b|c -a -b|-c -a -b|"
     "c b a|-c b a|c -b a|-c -b a|c b -a|-c b -a|c -b -a|-c -b -a"},
};

TEST(GenOh, WritesEachOrbitInItsFixedOrderAndUpdatesTheParameters) {
  for (const OrbitCase& oc : orbit_cases) {
    SCOPED_TRACE("code " + std::to_string(oc.code));
    Arrays arr;
    int num = 7;  // the count only grows: it does not position the writes
    double a = oc.a_in;
    double b = oc.b_in;
    const double v = -0.0125;  // negative weights are passed through as they are
    gen_oh(oc.code, num, arr.x.data(), arr.y.data(), arr.z.data(), arr.w.data(), a, b, v);
    EXPECT_EQ(num, 7 + oc.size);

    // Expected parameters on return, from the geometry of each orbit.
    Symbols s{oc.a_in, oc.b_in, 0.0};
    switch (oc.code) {
      case 1:
        s.a = 1.0;
        break;
      case 2:
        s.a = 1.0 / std::sqrt(2.0);
        break;
      case 3:
        s.a = 1.0 / std::sqrt(3.0);
        break;
      case 4:
        s.b = std::sqrt(1.0 - 2.0 * oc.a_in * oc.a_in);
        break;
      case 5:
        s.b = std::sqrt(1.0 - oc.a_in * oc.a_in);
        break;
      case 6:
        s.c = std::sqrt(1.0 - oc.a_in * oc.a_in - oc.b_in * oc.b_in);
        break;
    }
    EXPECT_DOUBLE_EQ(a, s.a);
    EXPECT_DOUBLE_EQ(b, s.b);
    if (oc.code >= 4) {
      EXPECT_EQ(a, oc.a_in);  // a is read, never changed
    }
    if (oc.code <= 3 || oc.code == 6) {
      EXPECT_EQ(b, oc.b_in);
    }
    expect_points(arr, oc.points, s, v);

    // Every point lies on the unit sphere.
    for (int i = 0; i < oc.size; ++i) {
      EXPECT_NEAR(arr.x[i] * arr.x[i] + arr.y[i] * arr.y[i] + arr.z[i] * arr.z[i], 1.0, 1e-15);
    }
  }
}

TEST(GenOh, UnknownCodeEndsTheRunWithItsMessageAndWritesNoPoint) {
  for (int code : {0, 7, -1}) {
    SCOPED_TRACE("code " + std::to_string(code));
    platform::ScriptedPlatform console;
    platform::ScopedPlatform guard(console);
    Arrays arr;
    int num = 7;
    double a = 0.3;
    double b = 0.2;
    try {
      gen_oh(code, num, arr.x.data(), arr.y.data(), arr.z.data(), arr.w.data(), a, b, 0.5);
      FAIL() << "gen_oh returned";
    } catch (const shell::RunEnd& end) {
      EXPECT_NE(end.status, 0);
    }
    EXPECT_NE(console.output.find(" Gen_Oh: Invalid Code"), std::string::npos) << console.output;
    EXPECT_EQ(num, 7);
    EXPECT_EQ(a, 0.3);
    EXPECT_EQ(b, 0.2);
    for (int i = 0; i < 49; ++i) {
      EXPECT_EQ(arr.x[i], sentinel);
      EXPECT_EQ(arr.y[i], sentinel);
      EXPECT_EQ(arr.z[i], sentinel);
      EXPECT_EQ(arr.w[i], sentinel);
    }
  }
}

}  // namespace
