// The FOUR command on a cell of Gaussian atoms in P2_1: the exact structure factors of the
// independent reflections, written by the test as FCAL and list-6 fcf files, give maps equal to
// the real-space lattice sum of the Gaussians, by the fast and by the direct synthesis; difference
// maps, plain and noise-reduced, equal numpy's synthesis of the same list.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "model/params.hpp"
#include "platform/resources.hpp"  // for available_memory_bytes
#include "reflections/datamodule.hpp"
#include "reflections/four_prepar.hpp"
#include "shell/planmodule.hpp"
#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "xplor_map.hpp"

namespace {

using reflections_testing::read_xplor;
using reflections_testing::XplorMap;
using testing_support::Session;

const std::filesystem::path data(QUBREX_TEST_DATA);

// A Gaussian crystal: atoms of weight w, each the density w (alpha/pi)^(3/2) exp(-alpha r^2), under
// the two operations of P2_1 (b unique), and the reflections it needs: beyond q_max = |H*| the
// Gaussian factors are below 1.5e-10.
struct GaussianCrystal {
  double alpha;
  std::vector<std::array<double, 3>> atoms;
  std::vector<double> weights;
  double q_max;
  int h_max, k_max, l_max;
};
// The atoms of gauss_p21.par.
const GaussianCrystal spread{
    2.5, {{0.10, 0.20, 0.30}, {0.35, 0.15, 0.42}, {0.23, 0.41, 0.18}}, {1.0, 2.0, 3.0}, 2.4, 12, 14, 16};
// H1 and H2 0.8 A apart along a, narrow enough for a saddle point of the density between them.
const GaussianCrystal bonded{
    5.0, {{0.10, 0.20, 0.30}, {0.250943, 0.20, 0.30}, {0.23, 0.41, 0.18}}, {2.0, 2.0, 0.5}, 3.4, 18, 21, 24};
const GaussianCrystal* crystal = &spread;

const std::array<double, 3> cell{5.3, 6.1, 7.2};
constexpr double beta_deg = 101.0;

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
  const double damping = std::exp(-std::numbers::pi * std::numbers::pi * q2(h, k, l) / crystal->alpha);
  for (std::size_t j = 0; j < crystal->atoms.size(); ++j)
    for (int op = 0; op < 2; ++op) {
      const auto x = image(crystal->atoms[j], op);
      f += crystal->weights[j] * damping *
           std::polar(1.0, 2 * std::numbers::pi * (h * x[0] + k * x[1] + l * x[2]));
    }
  return f;
}

// The real-space density at fractional x: every Gaussian of every image in the 5 x 5 x 5 cells around.
double lattice_sum(const std::array<double, 3>& x) {
  const double norm = std::pow(crystal->alpha / std::numbers::pi, 1.5);
  double rho = 0;
  for (std::size_t j = 0; j < crystal->atoms.size(); ++j)
    for (int op = 0; op < 2; ++op) {
      const auto a = image(crystal->atoms[j], op);
      for (int n1 = -2; n1 <= 2; ++n1)
        for (int n2 = -2; n2 <= 2; ++n2)
          for (int n3 = -2; n3 <= 2; ++n3) {
            const auto d = cartesian({x[0] - a[0] - n1, x[1] - a[1] - n2, x[2] - a[2] - n3});
            rho += crystal->weights[j] * norm *
                   std::exp(-crystal->alpha * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
          }
    }
  return rho;
}

// The independent reflections of P2_1 in the hemisphere: l > 0 with k >= 0, l = 0 with h >= 0.
template <class Line>
std::string reflection_file(const std::string& header, Line line) {
  std::string text = header;
  char buffer[160];
  const GaussianCrystal& g = *crystal;
  for (int l = 0; l <= g.l_max; ++l)
    for (int k = 0; k <= g.k_max; ++k)
      for (int h = -g.h_max; h <= g.h_max; ++h) {
        if (l == 0 && h < 0) continue;
        if (q2(h, k, l) > g.q_max * g.q_max) continue;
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
  EXPECT_EQ(map.nx, 2 * spread.h_max + 2);
  EXPECT_EQ(map.ny, 2 * spread.k_max + 2);
  EXPECT_EQ(map.nz, 2 * spread.l_max + 2);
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

// CRIT on the Fourier synthesis of calculated factors: the bond critical point between H1 and H2
// is found where the lattice sum has its saddle, with the lattice sum's density.
TEST(FourierSession, CriticalPointSearchOnTheSynthesisFindsTheBond) {
  crystal = &bonded;
  Session s;
  testing_support::library_in_ini(s);  // the search reads the atomic library
  std::string par = Session::read_file(data / "reflections/gauss_p21.par");
  const std::string from = "0.350000  0.150000  0.420000", to = "0.250943  0.200000  0.300000";
  par.replace(par.find(from), from.size(), to);
  s.write_file("bond.par", par);
  s.write_file("bond.fcal", fcal_file());
  crystal = &spread;
  // CRIT of the Fourier density; the reflection dialogue; then every search answer by default
  std::string job = "bond.par\nCRIT\nFOUR\nbond.fcal\n\nN\nT\nF\n";
  for (int n = 0; n < 15; ++n) job += "\n";
  s.write_file("job.inp", job + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  std::istringstream cp(Session::read_file(s.dir / "cp.dat"));
  std::string line;
  std::array<double, 3> frac{};
  double density = 0;
  bool found = false;
  while (std::getline(cp, line)) {
    std::istringstream words(line);
    std::string first, second;
    words >> first;
    if (first == "cp1" && !found) {
      words >> frac[0] >> frac[1] >> frac[2];
      found = line.find("(3,-1)") != std::string::npos;
    } else if (first == "cp1" && line.find("DEN=") != std::string::npos) {
      words >> second >> density;
    }
  }
  ASSERT_TRUE(found) << Session::read_file(s.dir / "cp.dat");
  crystal = &bonded;
  // the midpoint of H1 H2 up to the pull of the other atoms, and the density of the lattice sum
  EXPECT_NEAR(frac[0], 0.1755, 0.002);
  EXPECT_NEAR(frac[1], 0.2, 0.002);
  EXPECT_NEAR(frac[2], 0.3, 0.002);
  EXPECT_NEAR(density, lattice_sum(frac), 2e-3);
  crystal = &spread;
}

// GRAD on the Fourier synthesis: a tenth of the gradient norm, against central differences of the
// lattice sum at the box's grid points.
TEST(FourierSession, GradientNormOfTheSynthesis) {
  crystal = &bonded;
  Session s;
  testing_support::library_in_ini(s);
  std::string par = Session::read_file(data / "reflections/gauss_p21.par");
  const std::string from = "0.350000  0.150000  0.420000", to = "0.250943  0.200000  0.300000";
  par.replace(par.find(from), from.size(), to);
  s.write_file("bond.par", par);
  s.write_file("bond.fcal", fcal_file());
  // GRAD of the Fourier density; the reflection dialogue; X-PLOR box with a 0.5 A margin, the
  // default derivative step, the file; 6 points a side
  s.write_file("job.inp",
               "bond.par\nGRAD\nFOUR\nbond.fcal\n\nN\nT\nS\nXP\n\n\n0.5\n\n\n6 6 6\n\ngrad.xplor\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const XplorMap map = read_xplor(s.dir / "grad.xplor");
  ASSERT_EQ(map.values.size(), static_cast<std::size_t>(map.nx) * map.ny * map.nz);
  const double beta = beta_deg * std::numbers::pi / 180;
  auto fractional = [&](const std::array<double, 3>& r) {
    const double f2 = r[2] / (cell[2] * std::sin(beta));
    return std::array<double, 3>{(r[0] - cell[2] * std::cos(beta) * f2) / cell[0], r[1] / cell[1], f2};
  };
  double worst = 0;
  for (int n = 0; n < 30; ++n) {
    const int i = (7 * n) % map.nx, j = (5 * n) % map.ny, k = (3 * n) % map.nz;
    const auto r =
        cartesian({double(map.first[0] + i) / map.intervals[0], double(map.first[1] + j) / map.intervals[1],
                   double(map.first[2] + k) / map.intervals[2]});
    double norm2 = 0;
    for (int a = 0; a < 3; ++a) {
      auto plus = r, minus = r;
      plus[a] += 1e-4, minus[a] -= 1e-4;
      const double d = (lattice_sum(fractional(plus)) - lattice_sum(fractional(minus))) / 2e-4;
      norm2 += d * d;
    }
    worst = std::max(worst, std::abs(map.at(i, j, k) - 0.1 * std::sqrt(norm2)));
  }
  crystal = &spread;
  EXPECT_LT(worst, 1e-3);
}

}  // namespace

namespace {

// A commands file written question by question from what FOUR asks, not recorded from the program:
// the reflection file, its type, whether to change the resolution range, the merge status, the
// coefficient factors m and n, Simple or Fast; for a Simple plane map then the map kind, the
// symmetry codes, the plane, its origin and two axis atoms, its limits, one plane at elevation 0,
// the grid interval, the grid file and the plot questions (no contributing-atom margin, and the
// command ends there); then a Fast map of the same file (no type and no merge question for the list
// in memory: the range, m and n, Fast, the map kind, the intervals per resolution unit, the grid
// file and whether to make another map), then STOP. Every answer lands on its question.
TEST(FourierSession, CommandsFileWrittenFromTheDialogueRunsInStep) {
  Session s;
  s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
  s.write_file("gauss.fcf", fcf6_file());
  const std::string plane =
      "FOUR\n"
      "gauss.fcf\n"  // File name ?
      "FCF6\n"       // Your Choice is [FCF6] / ...
      "N\n"          // change the resolution range ?
      "T\n"          // merge status
      "1 0\n"        // m n
      "S\n"          // Simple or Fast
      "PL\n"         // map kind
      "55501\n"      // ORTEP symmetry code(s)
      "XY\n"         // plane
      "H1\n\n"       // origin, its symmetry code
      "H2\n\n"       // axis 1
      "H3\n\n"       // axis 2
      "-1 1\n"       // Xmin Xmax
      "-1 1\n"       // Ymin Ymax
      "1\n"          // one plane
      "0.0\n"        // elevation
      "0.1\n"        // grid interval
      "plane.grd\n"  // grid file
      "plane.ps\n"   // plot file
      "N\n";         // display the plot ?
  const std::string fast =
      "FOUR\n"
      "gauss.fcf\n"   // the same file: read before
      "N\n"           // range unchanged: the list is reused, no merge question
      "1 0\n"         // m n
      "F\n"           // Fast
      "XP\n"          // X-PLOR
      "1\n"           // intervals per resolution unit
      "fast.xplor\n"  // grid file
      "N\n";          // another map ?
  s.write_file("job.inp", "gauss.par\n" + plane + fast + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_EQ(report.find("command not known"), std::string::npos);
  EXPECT_EQ(report.find("another Fourier map"), report.rfind("another Fourier map"));  // asked once
  EXPECT_TRUE(std::filesystem::exists(s.dir / "plane.grd"));
  EXPECT_TRUE(std::filesystem::exists(s.dir / "plane.ps"));
  EXPECT_LT(worst_against_lattice_sum(read_xplor(s.dir / "fast.xplor")), 1e-4);
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_EQ(check.find("reflections  merge status ?"), check.rfind("reflections  merge status ?"));
}

}  // namespace

namespace {

// A fineness whose grid cannot be held is refused before anything is allocated, with the grid, the
// memory it needs and what to answer instead: fewer intervals, or, when even one is too many, a
// narrower range that leaves out the largest indices.
TEST(FourierSession, FastGridBeyondMemoryIsRefused) {
  Session s;
  s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
  s.write_file("gauss.fcal", fcal_file());
  s.write_file("job.inp", "gauss.par\nFOUR\ngauss.fcal\n\nN\nT\nF\nXP\n100000\n\nN\nSTOP\n");
  EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 1);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find("the fast Fourier grid of 2400002 x 2800002 x 3200002 points needs"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("answer fewer grid intervals per resolution unit than 100000"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "gridmap.xplor"));

  // One stray reflection 999 999 999: 2000^3 points (2 x 999 + 2 a side) at the least fineness, 24 bytes
  // each.
  Session stray;
  stray.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
  stray.write_file("gauss.fcal", fcal_file() + " 999 999 999  0.5000   1.0   1.0\n");
  stray.write_file("job.inp", "gauss.par\nFOUR\ngauss.fcal\n\nN\nT\nF\nXP\n\n\nN\nSTOP\n");
  EXPECT_EQ(stray.run({(stray.dir / "job.inp").string()}), 1);
  const std::string why = Session::read_file(stray.dir / "job.out");
  if (static_cast<double>(platform::available_memory_bytes()) < 192.0e9) {
    EXPECT_NE(why.find("even 1 grid interval per resolution unit needs 192.0 GB: the largest indices of the "
                       "list are 999 999 999; cut the resolution range"),
              std::string::npos)
        << why;
  }
}

}  // namespace

namespace {

// The gradient-line square GR has no grid points: a Fourier map on it is refused after the map kind
// and the symmetry codes, before its size is asked, instead of ending with nothing computed.
TEST(FourierSession, MapKindGrIsRefused) {
  Session s;
  s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
  s.write_file("gauss.fcal", fcal_file());
  s.write_file("job.inp", "gauss.par\nFOUR\ngauss.fcal\n\nN\nT\nS\nGR\n\n\nN\nSTOP\n");
  EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 1);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find("FOUR computes no map on the gradient-line square GR"), std::string::npos) << report;
  EXPECT_EQ(report.find("Grid cube dimension"), std::string::npos);
}

}  // namespace

namespace {

// The "mean=" and "summ=" of the n-th statistics block of a report.
std::pair<double, double> reported_mean_and_sum(const std::string& report, int n) {
  std::size_t at = 0;
  for (int i = 0; i <= n; ++i) at = report.find("    mean=", at + 1);
  const std::size_t sum_at = report.find("summ=", at);
  return {std::stod(report.substr(at + 9, 14)), std::stod(report.substr(sum_at + 5, 14))};
}

// The report's mean and sum are those of the written map: the fast map's mean is F(000)/V (12
// electrons in the cell), and the direct map on a box has the mean of the file's own values.
TEST(FourierSession, ReportedMeanAndSumAreThoseOfTheWrittenMap) {
  Session s;
  s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
  s.write_file("gauss.fcal", fcal_file());
  s.write_file("job.inp",
               "gauss.par\nFOUR\ngauss.fcal\n\nN\nT\nF\nXP\n1\nfast.xplor\nN\n"
               "FOUR\ngauss.fcal\nN\nS\nXP\n\n\n0.5\n\n\n\nbox.xplor\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string report = Session::read_file(s.dir / "job.out");
  const double volume = cell[0] * cell[1] * cell[2] * std::sin(beta_deg * std::numbers::pi / 180);
  int block = 0;
  for (const char* name : {"fast.xplor", "box.xplor"}) {
    const XplorMap map = read_xplor(s.dir / name);
    double sum = 0;
    for (double v : map.values) sum += v;
    const double mean = sum / static_cast<double>(map.values.size());
    const auto [reported_mean, reported_sum] = reported_mean_and_sum(report, block++);
    EXPECT_NEAR(reported_mean, mean, 1e-5 * std::abs(mean) + 1e-9) << name;
    EXPECT_NEAR(reported_sum, sum, 1e-5 * std::abs(sum) + 1e-6) << name;
    if (block == 1) {
      EXPECT_NEAR(mean, 12.0 / volume, 1e-6) << name;
    }
  }
}

}  // namespace

namespace {

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The merge status has no default: a blank line is read past and the next line answers, as before,
// and stored answers say so where they say it of a word none of T, F, N; a person at a terminal is
// asked again without a word. The map is made from the answers that follow, from every source.
TEST(FourierSession, ABlankMergeStatusIsReadPastAndTold) {
  const std::vector<std::string> answers = {"FOUR", "gauss.fcal", "",   "N", "", "X",
                                            "T",    "F",          "XP", "1", "", "N"};
  for (const int source : {0, 1, 2}) {  // a commands file, piped answers, a terminal
    SCOPED_TRACE(source);
    Session s;
    s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
    s.write_file("gauss.fcal", fcal_file());
    std::vector<std::string> args;
    if (source == 0) {
      std::string text = "gauss.par\n";
      for (const std::string& line : answers) text += line + "\n";
      s.write_file("job.inp", text + "STOP\n");
      args = {(s.dir / "job.inp").string()};
    } else {
      s.console.terminal = source == 2;
      s.console.input = {"gauss.par"};
      s.console.input.insert(s.console.input.end(), answers.begin(), answers.end());
      s.console.input.push_back("STOP");
    }
    ASSERT_EQ(s.run(args), 0) << s.console.output;
    EXPECT_TRUE(std::filesystem::exists(s.dir / "gridmap.xplor")) << s.console.output;
    const std::string question = "\" to the question \"reflections  merge status ?  :\"; ";
    const std::string place =
        source == 0 ? "at line 6 of job.inp: " : "in the answers piped to the standard input: ";
    const std::string blank = " ### answer refused " + place + "\"" + question +
                              "the question has no default: the question is asked again\n";
    EXPECT_EQ(count_of(s.console.output, blank), source == 2 ? 0u : 1u) << s.console.output;
    EXPECT_EQ(count_of(s.console.output, " ### answer refused "), source == 2 ? 0u : 2u);
  }
}

}  // namespace

namespace {

// The synthesis of an fcf list in numpy, apart from the program: the list read as written, each
// reflection's coefficient (m Fo - n Fc) e^(i Phi), or w D e^(i Phi) with w = |D| / max(GOF sigma +
// |D|, 0.1) for the noise-reduced map, carried over the sphere by P2_1 (R^T H, phase Phi - 180 k)
// and Friedel's law, and summed at the map's nodes: (1/V) sum Re C e^(-2 pi i H.x).
const char* const fcf_synthesis_py = R"(
import sys, math
import numpy as np
fcf, nodes, out, m, n, gof, volume = sys.argv[1:8]
m, n, gof, volume = float(m), float(n), float(gof), float(volume)
noise = gof > 0
coefficients = {}
for line in open(fcf):
    w = line.split()
    if len(w) != 7 or not w[0].lstrip('-').isdigit():
        continue
    h, k, l = int(w[0]), int(w[1]), int(w[2])
    io, sigma, fc, phi = map(float, w[3:])
    fo = math.sqrt(io) if io > 0 else 0.0
    d = fo - fc
    amplitude = abs(d) / max(gof * sigma + abs(d), 0.1) * d if noise else m * fo - n * fc
    for hh, shift in (((h, k, l), 0.0), ((-h, k, -l), -180.0 * k)):
        c = amplitude * np.exp(1j * math.radians(phi + shift))
        coefficients[hh] = c
        coefficients[tuple(-x for x in hh)] = np.conj(c)
hkl = np.array(list(coefficients.keys()), float)
c = np.array(list(coefficients.values()))
x = np.loadtxt(nodes, ndmin=2)
rho = (np.exp(-2j * math.pi * (x @ hkl.T)) @ c).real / volume
np.savetxt(out, rho, fmt='%.10e')
)";

// The fractional nodes of every other node of a map along each axis, and their values in the map.
std::string sampled_nodes(const XplorMap& map, std::vector<double>& values) {
  std::string text;
  char line[96];
  for (int k = 0; k < map.nz; k += 2)
    for (int j = 0; j < map.ny; j += 2)
      for (int i = 0; i < map.nx; i += 2) {
        std::snprintf(line, sizeof line, "%.12f %.12f %.12f\n", double(map.first[0] + i) / map.intervals[0],
                      double(map.first[1] + j) / map.intervals[1],
                      double(map.first[2] + k) / map.intervals[2]);
        text += line;
        values.push_back(map.at(i, j, k));
      }
  return text;
}

// The largest difference of a map from the numpy synthesis of the fcf list (gof > 0: noise-reduced).
double worst_against_numpy(Session& s, const std::string& map_name, double m, double n, double gof) {
  const XplorMap map = read_xplor(s.dir / map_name);
  std::vector<double> values;
  s.write_file("nodes.txt", sampled_nodes(map, values));
  s.write_file("fcf_synthesis.py", fcf_synthesis_py);
  const double volume = cell[0] * cell[1] * cell[2] * std::sin(beta_deg * std::numbers::pi / 180);
  char numbers[160];
  std::snprintf(numbers, sizeof numbers, " %.6f %.6f %.6f %.15f", m, n, gof, volume);
  const std::string command = testing_support::python_with("numpy").command + " '" +
                              (s.dir / "fcf_synthesis.py").string() + "' '" + (s.dir / "gauss.fcf").string() +
                              "' '" + (s.dir / "nodes.txt").string() + "' '" +
                              (s.dir / "numpy.txt").string() + "'" + numbers;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::istringstream in(Session::read_file(s.dir / "numpy.txt"));
  double worst = 0, largest = 0;
  std::size_t read = 0;
  for (double v; in >> v; ++read) {
    if (read >= values.size()) break;
    worst = std::max(worst, std::abs(values[read] - v));
    largest = std::max(largest, std::abs(v));
  }
  EXPECT_EQ(read, values.size());
  EXPECT_GT(largest, 0.01);  // a map with something in it
  return worst;
}

// An fcf list whose observed factors are 1.1 times the calculated ones. The noise reduction asked by
// 10 10 stays on for a later 1 1 of the run: both maps are the noise-reduced one, and the report's
// line of each names it. A run whose first answer is 1 1 makes the plain Fo - Fc map, 0.1 times the
// crystal's, and its line names none.
TEST(FourierSession, EachMapIsTheOneItsReportNamesAfterANoiseReducedMap) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("numpy"));
  const std::string fcf = reflection_file(
      "data_gauss\n_shelx_refln_list_code          6\n\nloop_\n",
      [](char* b, std::size_t n, int h, int k, int l, std::complex<double> f) {
        std::snprintf(b, n, "%4d%4d%4d %20.12e %10.5f %20.12e %10.4f\n", h, k, l, std::norm(1.1 * f), 0.05,
                      std::abs(f), std::arg(f) * 180 / std::numbers::pi);
      });
  const std::string noise =
      ", noise-reduced vs sigma with G.O.F. =    1.500 (asked by 10 10, on for every 1 1 map of the run)";
  {
    Session s;
    s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
    s.write_file("gauss.fcf", fcf);
    s.write_file("job.inp",
                 "gauss.par\nFOUR\ngauss.fcf\n\nN\nT\n10 10\n1.5\nF\nXP\n1\nnoise.xplor\nN\n"
                 "FOUR\ngauss.fcf\nN\n1 1\nF\nXP\n1\nplain.xplor\nN\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
    const std::string report = Session::read_file(s.dir / "job.out");
    EXPECT_EQ(count_of(report, "Fourier difference mFo-nFc with coeffs m,n=  1.0  1.0" + noise + "\n"), 2u)
        << report;
    EXPECT_LT(worst_against_numpy(s, "noise.xplor", 1, 1, 1.5), 2e-5);
    EXPECT_LT(worst_against_numpy(s, "plain.xplor", 1, 1, 1.5), 2e-5);
  }
  Session s;
  s.write_file("gauss.par", Session::read_file(data / "reflections/gauss_p21.par"));
  s.write_file("gauss.fcf", fcf);
  s.write_file("job.inp", "gauss.par\nFOUR\ngauss.fcf\n\nN\nT\n1 1\nF\nXP\n1\nplain.xplor\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_EQ(count_of(report, "Fourier difference mFo-nFc with coeffs m,n=  1.0  1.0\n"), 1u) << report;
  EXPECT_LT(worst_against_numpy(s, "plain.xplor", 1, 1, 0.0), 2e-5);
  EXPECT_GT(worst_against_numpy(s, "plain.xplor", 1, 1, 1.5), 1e-3);  // the two maps differ
}

}  // namespace
