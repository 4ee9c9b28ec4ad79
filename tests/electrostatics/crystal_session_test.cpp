// The crystal potential of ELEC CRY from an FDEF file: a cell of Gaussian charges in P2_1 whose file
// lists only the unique reflections, against an Ewald sum computed here, at general points, their
// symmetry images and lattice translates.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/plane_lines.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

using testing_support::Session;
using V3 = std::array<double, 3>;

const std::filesystem::path source(QUBREX_SOURCE_DIR);
constexpr double cell = 4.0;
constexpr double alpha = 3.0;  // Gaussian exponent (1/Angstrom^2)
constexpr double pi = std::numbers::pi;

// Electron counts of the Gaussians in the asymmetric unit (fractional); the second operation of
// P2_1, (-x, y + 1/2, -z), adds their images. The cell is neutral.
struct Gaussian {
  V3 x;
  double electrons;
};
std::vector<Gaussian> cell_gaussians() {
  const std::vector<Gaussian> unit = {{{0.1, 0.2, 0.3}, 1.0}, {{0.35, 0.05, 0.6}, -1.0}};
  std::vector<Gaussian> all = unit;
  for (const auto& g : unit) all.push_back({{-g.x[0], g.x[1] + 0.5, -g.x[2]}, g.electrons});
  return all;
}

std::complex<double> structure_factor(int h, int k, int l) {
  const double h2 = (h * h + k * k + l * l) / (cell * cell);
  std::complex<double> f = 0;
  for (const auto& g : cell_gaussians())
    f += g.electrons * std::exp(-pi * pi * h2 / alpha) *
         std::polar(1.0, 2 * pi * (h * g.x[0] + k * g.x[1] + l * g.x[2]));
  return f;
}

// The FDEF file: the multipolar factor of each unique reflection of P2_1 (Friedel mates included in
// the equivalence), F3 = 1 so that no reflection is taken as absent.
std::string fdef_file() {
  std::ostringstream out;
  out << "! Gaussian charges in P21\n   0   0   0  0.0  1.0  0.0  1.0  0.0  1.0  0.0\n";
  const int top = 8;
  for (int h = -top; h <= top; ++h)
    for (int k = -top; k <= top; ++k)
      for (int l = -top; l <= top; ++l) {
        if (h == 0 && k == 0 && l == 0) continue;
        const std::array<std::array<int, 3>, 4> eq = {{{h, k, l}, {-h, k, -l}, {-h, -k, -l}, {h, -k, l}}};
        if (*std::max_element(eq.begin(), eq.end()) != eq[0]) continue;
        const std::complex<double> f = structure_factor(h, k, l);
        const double s = 0.5 * std::sqrt(h * h + k * k + l * l) / cell;
        char line[200];
        std::snprintf(line, sizeof line, "%4d%4d%4d %8.5f %4.1f %5.1f %11.5e %8.3f %3.1f %3.1f\n", h, k, l, s,
                      0.0, 0.0, std::abs(f), std::arg(f) * 180 / pi, 1.0, 0.0);
        out << line;
      }
  return out.str();
}

// The potential of the Gaussian charges q = -electrons by Ewald's split at another exponent:
// (erf(sqrt(alpha) d) - erf(sqrt(beta) d)) / d over the lattice, plus the reciprocal sum of beta.
double ewald(const V3& r) {
  const double beta = 1.0;
  double v = 0;
  for (const auto& g : cell_gaussians()) {
    const double q = -g.electrons;
    for (int a = -3; a <= 3; ++a)
      for (int b = -3; b <= 3; ++b)
        for (int c = -3; c <= 3; ++c) {
          const V3 d{r[0] - cell * (g.x[0] + a), r[1] - cell * (g.x[1] + b), r[2] - cell * (g.x[2] + c)};
          const double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          v += q * (std::erf(std::sqrt(alpha) * dist) - std::erf(std::sqrt(beta) * dist)) / dist;
        }
    for (int h = -10; h <= 10; ++h)
      for (int k = -10; k <= 10; ++k)
        for (int l = -10; l <= 10; ++l) {
          if (h == 0 && k == 0 && l == 0) continue;
          const double g2 = 4 * pi * pi * (h * h + k * k + l * l) / (cell * cell);
          const double phase =
              2 * pi * (h * (r[0] / cell - g.x[0]) + k * (r[1] / cell - g.x[1]) + l * (r[2] / cell - g.x[2]));
          v += 4 * pi / std::pow(cell, 3) * q * std::exp(-g2 / (4 * beta)) / g2 * std::cos(phase);
        }
  }
  return v;
}

const char* const par_file =
    "! three nitrogen atoms in a P21 cell of 4 Angstrom\n"
    "CELL 4.0 4.0 4.0 90.0 90.0 90.0 0.71073\n"
    "SYMM 2 P\n X,Y,Z\n -X,1/2+Y,-Z\n"
    "KAPPA 1\n  1.00  1.00\n"
    "ATOMS 3\n"
    "ATOM  1  N1   MOL  1  0.100000  0.200000  0.300000  1.0  1  N\n  ZX N2 N3 DIP K1\nUISO 0.020\n"
    "  5.00  0.00  0.00  0.00  0.10\n"
    "ATOM  2  N2   MOL  1  0.350000  0.050000  0.600000  1.0  1  N\n  ZX N1 N3 DIP K1\nUISO 0.020\n"
    "  5.00  0.00  0.00  0.00  0.10\n"
    "ATOM  3  N3   MOL  1  0.200000  0.500000  0.100000  1.0  1  N\n  ZX N1 N2 DIP K1\nUISO 0.020\n"
    "  5.00  0.00  0.00  0.00  0.00\n";

using testing_support::library_in_ini;

double point_value(const std::string& text) {
  const auto at = text.find("Electrostatic potential CRY =");
  if (at == std::string::npos) return std::nan("");
  return std::stod(text.substr(at + 29));
}

TEST(CrystalPotential, FourierPartEqualsEwaldSumAndHasTheCrystalSymmetry) {
  Session s;
  library_in_ini(s);
  s.write_file("p21.par", par_file);
  s.write_file("gauss.fdef", fdef_file());
  // A general point, its image by the screw axis, a lattice translate and a second point.
  const std::vector<V3> points = {
      {0.7, 1.3, 2.1}, {-0.7, 1.3 + 2.0, -2.1}, {0.7 + 4.0, 1.3, 2.1 - 4.0}, {2.9, 0.4, 1.1}};
  std::string job = "p21.par\n";
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The first command reads the file (potential, coefficient menu DEF, merged list); later ones
    // reuse it and ask only the potential-or-density question. Then Simple or Fast (not used here).
    // The crystal potential keeps every image itself: no symmetry question.
    job += "ELEC\nCRY\nPT\n" + std::string(i == 0 ? "gauss.fdef\nPOT\nDEF\nT\n" : "\n\n") + "S\nA\n";
    job += std::to_string(points[i][0]) + " " + std::to_string(points[i][1]) + " " +
           std::to_string(points[i][2]);
    job += "\n\npt" + std::to_string(i) + ".txt\n";
  }
  s.write_file("job.inp", job + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find("Fourier synthesis over"), std::string::npos);
  EXPECT_NE(report.find(" min & max  of grid"), std::string::npos);
  std::vector<double> v;
  for (std::size_t i = 0; i < points.size(); ++i)
    v.push_back(point_value(Session::read_file(s.dir / ("pt" + std::to_string(i) + ".txt"))));
  EXPECT_GT(std::abs(v[0]), 0.05);
  EXPECT_GT(std::abs(v[3] - v[0]), 0.05);
  EXPECT_NEAR(v[1], v[0], 1e-5);
  EXPECT_NEAR(v[2], v[0], 1e-5);
  for (std::size_t i : {0u, 3u}) EXPECT_NEAR(v[i], ewald(points[i]), 2e-4 * (1 + std::abs(v[i]))) << i;
}

// The neutral atoms summed in direct space: a grid node 0.0173 A from each of the six nuclei of the
// cell (the atoms moved by 0.01 A along each axis from nodes of the 0.2 A grid) writes one
// short-distance line each.
TEST(CrystalPotential, NodesNextToNucleiWriteOneShortDistanceLineEach) {
  Session s;
  library_in_ini(s);
  std::string par = par_file;
  for (const char* site :
       {"0.100000  0.200000  0.300000", "0.350000  0.050000  0.600000", "0.200000  0.500000  0.100000"}) {
    std::istringstream in(site);
    double x, y, z;
    in >> x >> y >> z;
    char moved[64];
    std::snprintf(moved, sizeof moved, "%.6f  %.6f  %.6f", x + 0.0025, y + 0.0025, z + 0.0025);
    par.replace(par.find(site), std::string(site).size(), moved);
  }
  s.write_file("p21.par", par);
  s.write_file("gauss.fdef", fdef_file());
  s.write_file("job.inp",
               "p21.par\nELEC\nCRY\nXP\ngauss.fdef\n\nNEU\nT\n\n\n\nA\n0.0 0.0 0.0 3.8 3.8 3.8\n20 20 20\n\n"
               "pot.xplor\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  std::vector<double> distances;
  const std::string label = "short Distance for POT calc";
  for (auto at = check.find(label); at != std::string::npos; at = check.find(label, at + 1))
    distances.push_back(std::stod(check.substr(at + label.size())));
  ASSERT_EQ(distances.size(), 6u);
  for (double d : distances) EXPECT_NEAR(d, 0.01 * std::sqrt(3.0), 1e-4);
  // the margin of a run whose first command is this one (no class left by a command before), and
  // the merge status T said in the check file as for every list
  EXPECT_NE(check.find("GRID SIZE: Margin around selected atoms ? [3.0]"), std::string::npos);
  EXPECT_NE(check.find("Friedel Pairs Merged"), std::string::npos);
}

// The FDEF file with the Friedel mates of some reflections added: the merge status passes over a
// blank and an unknown answer, F merges the mates and the potential is the Ewald sum again; T on
// the same file is refused, naming the pair. A second run on the same file asks only the property
// and Simple or Fast, and keeps the coefficient choice TOT of the first.
TEST(CrystalPotential, MergeStatusFriedelMatesAndARepeatedRun) {
  std::string mates = fdef_file();
  {
    std::istringstream in(fdef_file());
    std::string line;
    int added = 0;
    while (std::getline(in, line) && added < 6) {
      int h, k, l;
      double s, f1, p1, f2, p2;
      if (line[0] == '!' ||
          std::sscanf(line.c_str(), "%d %d %d %lf %lf %lf %lf %lf", &h, &k, &l, &s, &f1, &p1, &f2, &p2) !=
              8 ||
          (h == 0 && k == 0 && l == 0))
        continue;
      char mate[200];
      std::snprintf(mate, sizeof mate, "%4d%4d%4d %8.5f %4.1f %5.1f %11.5e %8.3f %3.1f %3.1f\n", -h, -k, -l,
                    s, 0.0, 0.0, f2, -p2, 1.0, 0.0);
      mates += mate;
      ++added;
    }
  }
  const V3 point{0.7, 1.3, 2.1};
  {
    Session s;
    library_in_ini(s);
    s.write_file("p21.par", par_file);
    s.write_file("mates.fdef", mates);
    s.write_file("job.inp",
                 "p21.par\nELEC\nCRY\nPT\nmates.fdef\nPOT\nDEF\n\nX\nF\nS\nA\n0.7 1.3 2.1\n\npt.txt\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
    const std::string check = Session::read_file(s.dir / "qubrex.check");
    int asked = 0;
    for (auto at = check.find("reflections  merge status ?"); at != std::string::npos;
         at = check.find("reflections  merge status ?", at + 1))
      ++asked;
    EXPECT_EQ(asked, 3);
    EXPECT_NE(check.find(" Friedel pairs will be merged by qubrex"), std::string::npos);
    const double v = point_value(Session::read_file(s.dir / "pt.txt"));
    EXPECT_NEAR(v, ewald(point), 2e-4 * (1 + std::abs(v)));
  }
  {
    Session s;
    library_in_ini(s);
    s.write_file("p21.par", par_file);
    s.write_file("mates.fdef", mates);
    s.write_file("job.inp",
                 "p21.par\nELEC\nCRY\nPT\nmates.fdef\nPOT\nDEF\nT\nS\nA\n0.7 1.3 2.1\n\npt.txt\nSTOP\n");
    EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
    EXPECT_NE(
        Session::read_file(s.dir / "job.out").find("However Friedel pairs were found in reflection file"),
        std::string::npos);
  }
  Session s;
  library_in_ini(s);
  s.write_file("p21.par", par_file);
  s.write_file("gauss.fdef", fdef_file());
  const std::string run = "ELEC\nCRY\nPT\n%sS\nA\n0.7 1.3 2.1\n\npt%d.txt\n";
  char first[200], second[200];
  std::snprintf(first, sizeof first, run.c_str(), "gauss.fdef\nPOT\nTOT\nT\n", 1);
  std::snprintf(second, sizeof second, run.c_str(), "\n\n", 2);
  s.write_file("job.inp", std::string("p21.par\n") + first + second + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const double v1 = point_value(Session::read_file(s.dir / "pt1.txt"));
  const double v2 = point_value(Session::read_file(s.dir / "pt2.txt"));
  EXPECT_EQ(v1, v2);
  EXPECT_GT(std::abs(v1 - ewald(point)), 0.05);  // the neutral atoms are there in both runs
}

// The crystal potential of the neutral atoms on a grid: each plane's progress line comes on the
// console as soon as the plane is filled, before the next plane is begun (one thread).
TEST(CrystalPotential, EachPlaneLineComesAsItsPlaneIsDone) {
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  Session s;
  library_in_ini(s);
  s.write_file("p21.par", par_file);
  s.write_file("gauss.fdef", fdef_file());
  s.write_file("job.inp",
               "p21.par\nELEC\nCRY\nXP\ngauss.fdef\n\nNEU\nT\n\n\n\nA\n0.0 0.0 0.0 3.8 3.8 3.8\n20 20 20\n\n"
               "pot.xplor\nSTOP\n");
  std::vector<testing_support::PlaneLines::Line> seen;
  {
    testing_support::PlaneLines lines(s.console, testing_support::PlaneLines::one_thread);
    EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
    seen = lines.seen();
  }
  omp_set_num_threads(threads);
  ASSERT_EQ(seen.size(), 4u);  // planes 1, 2, 10 and 20
  for (const auto& line : seen) {
    EXPECT_EQ(line.filled_through, line.plane_nodes * line.plane) << line.plane;
    EXPECT_EQ(line.filled_after, 0u) << line.plane;
  }
}

}  // namespace
