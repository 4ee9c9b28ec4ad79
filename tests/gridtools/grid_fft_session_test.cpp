// GRID FFT: the structure factors of a unit-cell grid by the fast transform, against a direct sum of
// the Fourier series and against F000 = V rho0 of a constant grid.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <sstream>
#include <string>

#include "gridtools_fixture.hpp"
#include "support/session.hpp"

namespace {

using gridtools_test::cube_text;
using gridtools_test::xplor_text;
using testing_support::Session;

// Values exact in five digits, so that the file's rounding does not enter the comparison.
double stepped(int i, int j, int k) { return ((i + 2 * j + 3 * k) % 7) * 0.25 - 0.5; }

struct Coefficient {
  double s = 0, a = 0, b = 0;
};

std::map<std::array<int, 3>, Coefficient> read_fp(const std::string& text) {
  std::map<std::array<int, 3>, Coefficient> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!') continue;
    std::istringstream f(line);
    std::array<int, 3> hkl{};
    Coefficient c;
    f >> hkl[0] >> hkl[1] >> hkl[2] >> c.s >> c.a >> c.b;
    out[hkl] = c;
  }
  return out;
}

TEST(GridFft, CoefficientsOfAnXplorGridMatchTheDirectSum) {
  Session s;
  const std::array<int, 3> n{3, 4, 5};
  s.write_file("g.xplor", xplor_text(n, n, {0, 0, 0}, {6.0, 8.0, 10.0, 90, 90, 90}, stepped));
  // No model: the X-PLOR header's cell (V = 480) is the cell. Resolution 0: every coefficient.
  s.write_file("job.inp", "\nGRID\nXP\nFFT\ng.xplor\nf.hkl\n0\nFP\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const auto coefficients = read_fp(Session::read_file(s.dir / "f.hkl"));
  ASSERT_EQ(coefficients.size(), 60u);
  const double volume = 480.0;
  for (const auto& [hkl, c] : coefficients) {
    std::complex<double> direct = 0.0;
    for (int i = 0; i < n[0]; ++i)
      for (int j = 0; j < n[1]; ++j)
        for (int k = 0; k < n[2]; ++k) {
          const double phase =
              2.0 * std::numbers::pi *
              (hkl[0] * i / double(n[0]) + hkl[1] * j / double(n[1]) + hkl[2] * k / double(n[2]));
          direct += stepped(i, j, k) * std::polar(1.0, phase);
        }
    direct *= volume / 60.0;
    EXPECT_NEAR(c.a, direct.real(), 2e-5) << hkl[0] << " " << hkl[1] << " " << hkl[2];
    EXPECT_NEAR(c.b, direct.imag(), 2e-5) << hkl[0] << " " << hkl[1] << " " << hkl[2];
    const double s_expected =
        0.5 * std::sqrt(std::pow(hkl[0] / 6.0, 2) + std::pow(hkl[1] / 8.0, 2) + std::pow(hkl[2] / 10.0, 2));
    EXPECT_NEAR(c.s, s_expected, 0.006);
  }
  // Indices run over -(n div 2) .. (n - 1) div 2.
  EXPECT_EQ(coefficients.count({-1, -2, -2}), 1u);
  EXPECT_EQ(coefficients.count({1, 1, 2}), 1u);
  EXPECT_NE(s.console.output.find(" min & max H K L values =    -1    -2    -2     1     1     2"),
            std::string::npos);
}

TEST(GridFft, ConstantGridGivesFZeroOfVolumeTimesDensityAndAResolutionCut) {
  Session s;
  // A cube of 0.5 bohr steps, 4 x 4 x 4 points, value 0.5 per cubic bohr: V = 64 (0.5 bohr)^3 and
  // F000 = V rho0 with rho0 in electrons per cubic Angstrom.
  s.write_file("c.cube", cube_text(4, 4, 4, 0.5, {0, 0, 0}, [](int, int, int) { return 0.5; }));
  // d_lim 2.5 A keeps s < 0.2: the cell is 1.058 A, so only F000 remains.
  s.write_file("job.inp", "\nGRID\nCU\nFFT\nc.cube\nf.hkl\n2.5\nfp\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const auto coefficients = read_fp(Session::read_file(s.dir / "f.hkl"));
  ASSERT_EQ(coefficients.size(), 1u);
  const double bohr = 0.52917706;
  const double volume = 64 * std::pow(0.5 * bohr, 3);
  EXPECT_NEAR(coefficients.begin()->second.a, volume * 0.5 / std::pow(bohr, 3), 1e-4);
  EXPECT_NEAR(coefficients.begin()->second.b, 0.0, 1e-5);
}

}  // namespace
