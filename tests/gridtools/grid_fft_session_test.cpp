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

namespace {

// A density of three plane waves in the 10 Angstrom cell of the water model (fractional x, y, z).
double waves(double x, double y, double z) {
  return 1.0 + 0.5 * std::cos(2.0 * std::numbers::pi * x) +
         0.25 * std::sin(2.0 * std::numbers::pi * (y + 2.0 * z));
}

TEST(GridFft, CoefficientsInTheFourLayoutAreReadBackByFourAndGiveTheDensityAgain) {
  Session s;
  const int n = 8;
  s.write_file("w.xplor",
               xplor_text({n, n, n}, {n, n, n}, {0, 0, 0}, {10, 10, 10, 90, 90, 90}, [](int i, int j, int k) {
                 return waves(double(i) / n, double(j) / n, double(k) / n);
               }));
  s.write_file("water.par",
               Session::read_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
  // GRID FFT writes every coefficient in the FOUR layout; FOUR reads it (both Friedel mates are in
  // the list: merge status F), takes Fo with its phase (1 0) and synthesises the whole cell by FFT
  // on its own grid.
  s.write_file("job.inp",
               "water.par\nGRID\nXP\nFFT\nw.xplor\nw.hkl\n0\nFOUR\n"
               "FOUR\nw.hkl\n\nN\nF\n1 0\nF\nXP\n3\nback.xplor\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string back = Session::read_file(s.dir / "back.xplor");
  ASSERT_FALSE(back.empty()) << Session::read_file(s.dir / "job.out");
  // The map's own grid: its header line gives the divisions; values follow in sections of z.
  std::istringstream in(back);
  std::string line;
  while (std::getline(in, line) && line.find("ZYX") == std::string::npos) {
  }
  // The grid line (divisions, first and last index per axis) stands two lines above "ZYX".
  const auto zyx = back.find("ZYX");
  const auto cell_start = back.rfind('\n', back.rfind('\n', zyx - 1) - 1);
  const auto grid_start = back.rfind('\n', cell_start - 1);
  std::istringstream header(back.substr(grid_start + 1, cell_start - grid_start - 1));
  std::array<int, 9> g{};
  for (int& v : g) header >> v;
  const std::array<int, 3> count{g[2] - g[1] + 1, g[5] - g[4] + 1, g[8] - g[7] + 1};
  const std::array<int, 3> intervals{g[0], g[3], g[6]};
  int checked = 0;
  for (int k = 0; k < count[2]; ++k) {
    std::getline(in, line);  // the section number
    for (int j = 0; j < count[1]; ++j)
      for (int i = 0; i < count[0]; ++i) {
        std::string field(12, ' ');
        in >> field;
        const double expected = waves(double(g[1] + i) / intervals[0], double(g[4] + j) / intervals[1],
                                      double(g[7] + k) / intervals[2]);
        EXPECT_NEAR(std::stod(field), expected, 2e-3) << i << " " << j << " " << k;
        ++checked;
      }
    std::getline(in, line);  // the end of the last value line
  }
  EXPECT_GT(checked, 1000);
}

}  // namespace

namespace {

// A grid that is not one unit cell with each plane once is refused before any output is asked: an
// X-PLOR map whose last plane repeats the first, one covering part of its cell, one whose cell is
// not the model's, and a cube box smaller than the model's cell.
TEST(GridFft, GridsThatAreNotOneCellAreRefused) {
  const auto flat = [](int, int, int) { return 0.5; };
  const std::string water =
      Session::read_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par");
  const struct {
    const char* operation;
    bool model;
    std::string file;
    const char* says;
  } cases[] = {
      {"FFT", false, xplor_text({8, 8, 8}, {7, 7, 7}, {0, 0, 0}, {10, 10, 10, 90, 90, 90}, flat),
       "the last plane repeats the first"},
      {"FOUR", false, xplor_text({4, 8, 8}, {8, 8, 8}, {0, 0, 0}, {10, 10, 10, 90, 90, 90}, flat),
       "the grid does not cover the cell once"},
      {"FFT", true, xplor_text({8, 8, 8}, {8, 8, 8}, {0, 0, 0}, {12, 10, 10, 90, 90, 90}, flat),
       "the cell of the model is 10.0000 10.0000 10.0000 90.00 90.00 90.00"},
      // 7 points of 0.5 bohr: a 1.85 A box in the 10 A cell of the model
      {"FFT", true, cube_text(7, 7, 7, 0.5, {0, 0, 0}, flat),
       "the grid spans a b c alpha beta gamma = 1.8521"},
  };
  for (const auto& c : cases) {
    Session s;
    s.write_file("water.par", water);
    s.write_file("g.grid", c.file);
    const std::string format = c.file.find("!NTITLE") != std::string::npos ? "XP" : "CU";
    s.write_file("job.inp", std::string(c.model ? "water.par" : "") + "\nGRID\n" + format + "\n" +
                                c.operation + "\ng.grid\nf.hkl\n0\nFP\nSTOP\n");
    EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 1) << c.says;
    const std::string report = Session::read_file(s.dir / "job.out");
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
    EXPECT_FALSE(std::filesystem::exists(s.dir / "f.hkl")) << c.says;
  }
}

}  // namespace
