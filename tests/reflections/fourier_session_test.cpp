// The FOUR command on a cell of Gaussian atoms in P2_1: the exact structure factors of the
// independent reflections, written by the test as FCAL and list-6 fcf files, give maps equal to
// the real-space lattice sum of the Gaussians, by the fast and by the direct synthesis.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "model/params.hpp"
#include "reflections/datamodule.hpp"
#include "reflections/four_prepar.hpp"
#include "shell/planmodule.hpp"
#include "support/session.hpp"

namespace {

using testing_support::Session;

const std::filesystem::path data(QUBREX_TEST_DATA);

// The Gaussian crystal: the atoms of gauss_p21.par with weights, each the density
// w (alpha/pi)^(3/2) exp(-alpha r^2), and the two operations of P2_1 (b unique).
constexpr double alpha = 2.5;
const std::array<double, 3> cell{5.3, 6.1, 7.2};
constexpr double beta_deg = 101.0;
const std::vector<std::array<double, 3>> atoms = {{0.10, 0.20, 0.30}, {0.35, 0.15, 0.42}, {0.23, 0.41, 0.18}};
const std::vector<double> weights = {1.0, 2.0, 3.0};

std::array<double, 3> image(const std::array<double, 3>& x, int op) {
  return op == 0 ? x : std::array<double, 3>{-x[0], x[1] + 0.5, -x[2]};
}

// Cartesian components of a fractional vector (a along x, b along y, c in the xz plane).
std::array<double, 3> cartesian(const std::array<double, 3>& f) {
  const double beta = beta_deg * std::numbers::pi / 180;
  return {cell[0] * f[0] + cell[2] * std::cos(beta) * f[2], cell[1] * f[1], cell[2] * std::sin(beta) * f[2]};
}

// |H*|^2 of the monoclinic cell.
double q2(int h, int k, int l) {
  const double beta = beta_deg * std::numbers::pi / 180, sb = std::sin(beta);
  const double as = 1 / (cell[0] * sb), bs = 1 / cell[1], cs = 1 / (cell[2] * sb);
  return h * h * as * as + k * k * bs * bs + l * l * cs * cs + 2 * h * l * as * cs * (-std::cos(beta));
}

std::complex<double> exact_f(int h, int k, int l) {
  std::complex<double> f = 0;
  const double damping = std::exp(-std::numbers::pi * std::numbers::pi * q2(h, k, l) / alpha);
  for (std::size_t j = 0; j < atoms.size(); ++j)
    for (int op = 0; op < 2; ++op) {
      const auto x = image(atoms[j], op);
      f += weights[j] * damping * std::polar(1.0, 2 * std::numbers::pi * (h * x[0] + k * x[1] + l * x[2]));
    }
  return f;
}

// The real-space density at fractional x: every Gaussian of every image in the 5 x 5 x 5 cells around.
double lattice_sum(const std::array<double, 3>& x) {
  const double norm = std::pow(alpha / std::numbers::pi, 1.5);
  double rho = 0;
  for (std::size_t j = 0; j < atoms.size(); ++j)
    for (int op = 0; op < 2; ++op) {
      const auto a = image(atoms[j], op);
      for (int n1 = -2; n1 <= 2; ++n1)
        for (int n2 = -2; n2 <= 2; ++n2)
          for (int n3 = -2; n3 <= 2; ++n3) {
            const auto d = cartesian({x[0] - a[0] - n1, x[1] - a[1] - n2, x[2] - a[2] - n3});
            rho += weights[j] * norm * std::exp(-alpha * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
          }
    }
  return rho;
}

constexpr double q_max = 2.4;  // beyond it the Gaussian factors are below 1.5e-10
constexpr int h_max = 12, k_max = 14, l_max = 16;

// The independent reflections of P2_1 in the hemisphere: l > 0 with k >= 0, l = 0 with h >= 0.
template <class Line>
std::string reflection_file(const std::string& header, Line line) {
  std::string text = header;
  char buffer[160];
  for (int l = 0; l <= l_max; ++l)
    for (int k = 0; k <= k_max; ++k)
      for (int h = -h_max; h <= h_max; ++h) {
        if (l == 0 && h < 0) continue;
        if (q2(h, k, l) > q_max * q_max) continue;
        line(buffer, sizeof buffer, h, k, l, exact_f(h, k, l));
        text += buffer;
      }
  return text;
}

std::string fcal_file() {
  return reflection_file("! exact structure factors of the Gaussian crystal\n",
                         [](char* b, std::size_t n, int h, int k, int l, std::complex<double> f) {
                           std::snprintf(b, n, "%4d%4d%4d %8.5f %16.9f %16.9f\n", h, k, l,
                                         0.5 * std::sqrt(q2(h, k, l)), f.real(), f.imag());
                         });
}

// A list-6 fcf file as SHELXL writes it: Io = |F|^2, sigma, Fc = |F| and its phase.
std::string fcf6_file() {
  const std::string header =
      "data_gauss\n_shelx_refln_list_code          6\n\nloop_\n _refln_index_h\n _refln_index_k\n"
      " _refln_index_l\n _refln_F_squared_meas\n _refln_F_squared_sigma\n _refln_F_calc\n "
      "_refln_phase_calc\n";
  return reflection_file(header, [](char* b, std::size_t n, int h, int k, int l, std::complex<double> f) {
    const double phase = std::arg(f) * 180 / std::numbers::pi;
    std::snprintf(b, n, "%4d%4d%4d %20.12e %10.5f %20.12e %10.4f\n", h, k, l, std::norm(f), 0.5, std::abs(f),
                  phase);
  });
}

// The values of an X-PLOR map file: the grid counts from its index line, then one section per
// plane of 12-character fields, first index fastest.
struct XplorMap {
  int nx = 0, ny = 0, nz = 0;
  std::array<int, 3> intervals{}, first{};  // grid point (i, j, k) is at fractional (first + i) / intervals
  std::vector<double> values;
  double at(int i, int j, int k) const { return values[static_cast<std::size_t>(i + nx * (j + ny * k))]; }
};

XplorMap read_xplor(const std::filesystem::path& path) {
  std::istringstream in(Session::read_file(path));
  std::string line;
  XplorMap map;
  for (int n = 0; n < 5; ++n) std::getline(in, line);
  std::istringstream counts(line);
  int v[9];
  for (int& x : v) counts >> x;
  map.nx = v[2] - v[1] + 1, map.ny = v[5] - v[4] + 1, map.nz = v[8] - v[7] + 1;
  map.intervals = {v[0], v[3], v[6]};
  map.first = {v[1], v[4], v[7]};
  std::getline(in, line);  // cell
  std::getline(in, line);  // ZYX
  const int per_plane = map.nx * map.ny;
  for (int k = 0; k < map.nz; ++k) {
    std::getline(in, line);  // plane number
    int read = 0;
    while (read < per_plane && std::getline(in, line))
      for (std::size_t at = 0; at + 12 <= line.size() && read < per_plane; at += 12, ++read)
        map.values.push_back(std::stod(line.substr(at, 12)));
  }
  return map;
}

double worst_against_lattice_sum(const XplorMap& map) {
  double worst = 0;
  for (int k = 0; k < map.nz; k += 3)
    for (int j = 0; j < map.ny; j += 2)
      for (int i = 0; i < map.nx; i += 2) {
        const double want = lattice_sum({double(map.first[0] + i) / map.intervals[0],
                                         double(map.first[1] + j) / map.intervals[1],
                                         double(map.first[2] + k) / map.intervals[2]});
        worst = std::max(worst, std::abs(map.at(i, j, k) - want));
      }
  return worst;
}

TEST(FourierSession, FastMapOfExactFactorsEqualsLatticeSumAndDirectSynthesis) {
  Session s;
  s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
  s.write_file("gauss.fcal", fcal_file());
  // par file; FOUR: file, type (FCAL by the name), range kept, merged, Fast, X-PLOR, N = 1, the
  // default output name, no other map
  s.write_file("job.inp", "gauss.par\nFOUR\ngauss.fcal\n\nN\nT\nF\nXP\n1\n\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const XplorMap map = read_xplor(s.dir / "gridmap.xplor");
  EXPECT_EQ(map.nx, 2 * h_max + 2);
  EXPECT_EQ(map.ny, 2 * k_max + 2);
  EXPECT_EQ(map.nz, 2 * l_max + 2);
  ASSERT_EQ(map.values.size(), static_cast<std::size_t>(map.nx) * map.ny * map.nz);
  // peaks of about 3 (alpha/pi)^1.5 = 2.1 e/A^3, written with 5 significant digits
  EXPECT_LT(worst_against_lattice_sum(map), 5e-5);

  // The direct evaluator on the same reflections at grid points: map frame = Cartesian Angstrom.
  auto& pm = planmodule::state;
  pm.ORIG = {0, 0, 0};
  pm.VX = params::mol.orth2frac;
  reflections::hkldiffobscal();
  tf_module::prepare();
  double worst = 0;
  for (int n = 0; n < 40; ++n) {
    const int i = (7 * n) % map.nx, j = (11 * n) % map.ny, k = (5 * n) % map.nz;
    const auto r = cartesian({double(i) / map.nx, double(j) / map.ny, double(k) / map.nz});
    worst = std::max(worst, std::abs(tf_module::fourier_transform(r) - map.at(i, j, k)));
  }
  EXPECT_LT(worst, 5e-5);
  tf_module::release();
}

// An fcf file: the Fo map (m, n = 1, 0) equals the lattice sum; a second FOUR on the same file
// reads nothing, keeps the list and makes the Fo - Fc map, which is flat.
TEST(FourierSession, FcfListGivesObservedAndDifferenceMaps) {
  {
    Session s;
    s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
    s.write_file("gauss.fcf", fcf6_file());
    s.write_file("job.inp", "gauss.par\nFOUR\ngauss.fcf\n\nN\nT\n1 0\nF\nXP\n1\n\nN\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
    EXPECT_EQ(datamodule::state.file_type, "FCF6");
    EXPECT_LT(worst_against_lattice_sum(read_xplor(s.dir / "gridmap.xplor")), 1e-4);
  }
  Session s;
  s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
  s.write_file("gauss.fcf", fcf6_file());
  s.write_file("job.inp",
               "gauss.par\nFOUR\ngauss.fcf\n\nN\nT\n1 0\nF\nCU\n1\n\nN\n"
               "FOUR\ngauss.fcf\nN\n1 1\nF\nXP\n1\n\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  EXPECT_TRUE(std::filesystem::exists(s.dir / "gridmap.cube"));
  const XplorMap difference = read_xplor(s.dir / "gridmap.xplor");
  ASSERT_FALSE(difference.values.empty());
  double largest = 0;
  for (double v : difference.values) largest = std::max(largest, std::abs(v));
  EXPECT_LT(largest, 1e-5);
}

// The direct synthesis of the same fcf list on an X-PLOR box around the atoms: the map holds the
// lattice sum at the box's grid points.
TEST(FourierSession, DirectSynthesisOnABoxEqualsLatticeSum) {
  Session s;
  s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
  s.write_file("gauss.fcf", fcf6_file());
  // Simple; X-PLOR; kept symmetry, box around all atoms with a 0.5 A margin, limits and points kept
  s.write_file("job.inp",
               "gauss.par\nFOUR\ngauss.fcf\n\nN\nT\n1 0\nS\nXP\n\n\n0.5\n\n\n\ndirect.xplor\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const XplorMap map = read_xplor(s.dir / "direct.xplor");
  ASSERT_GT(map.nx * map.ny * map.nz, 1000);
  ASSERT_EQ(map.values.size(), static_cast<std::size_t>(map.nx) * map.ny * map.nz);
  EXPECT_LT(worst_against_lattice_sum(map), 1e-4);
}

}  // namespace
