// The potential of a neutral spherical atom from the 0.1 Angstrom tables, against the integral of
// the same atom's density (numpy, over the Clementi-Roetti functions of LibKelpo/WAVEF with each
// orbital normalised), at the distances the guide's table gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

using testing_support::Session;

TEST(SphericalAtomAccuracy, NeutralOxygenAgainstTheIntegralOfItsDensity) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("o.par",
               "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n  1.0  1.0\nATOMS 1\n"
               "ATOM  1  O1   MOL  1  0.5 0.5 0.5  1.0  1  O\n  XY 0 0 MON K1\nUISO 0.020\n  6.0  0.0\n");
  struct Case {
    double distance, numpy;  // Angstrom, e/Angstrom
  };
  const Case cases[] = {{0.3, 8.578254}, {1.0, 0.1482924}, {2.0, 1.185624e-3}, {3.0, 1.646984e-5}};
  std::string commands = "o.par\n";
  for (const Case& c : cases)
    commands += "ELEC\nNEU\nPT\n\n\n" + std::to_string(10.0 + c.distance) + " 10.0 10.0\n\n\n";
  s.write_file("run.inp", commands + "STOP\n");
  ASSERT_EQ(s.run({"run.inp"}), 0);
  const std::string report = Session::read_file(s.dir / "run.out");
  const std::string key = "Electrostatic potential NEU =";
  auto at = report.find(key);
  for (const Case& c : cases) {
    ASSERT_NE(at, std::string::npos) << c.distance;
    const double value = std::strtod(report.c_str() + at + key.size(), nullptr);
    at = report.find(key, at + 1);
    const double error = value - c.numpy, r4 = c.distance * c.distance * c.distance * c.distance;
    // Always too positive; 1.0 % at 0.3 Angstrom and 0.54 % at 1 Angstrom, then within 4e-4 N / r^4
    // (N = 8 electrons): 7.9 % at 2 Angstrom, 112 % at 3 Angstrom.
    EXPECT_GT(error, 0.0) << c.distance;
    if (c.distance <= 1.0)
      EXPECT_LT(error / c.numpy, 0.011) << c.distance;
    else
      EXPECT_LT(error, 4e-4 * 8 / r4) << c.distance;
  }
}

}  // namespace
