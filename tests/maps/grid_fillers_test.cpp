// Grid fillers against closed forms (a Slater-type valence density of an isolated hydrogen),
// against each other (Hessian eigenvalues and the Laplacian), against the model's electron counts,
// serial runs against parallel ones, bit for bit, and their progress lines as the planes are done.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "density/density_module.hpp"
#include "density/laplacian.hpp"
#include "density/notices.hpp"
#include "maps/grid_fillers.hpp"
#include "maps/grid_frame.hpp"
#include "maps_fixture.hpp"
#include "model/molecule_module.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "support/plane_lines.hpp"
#include "support/text_count.hpp"

namespace {

using maps_testing::MapSession;
using maps_testing::Vec3;

const auto& gm = gridmodule::state;

double rho(const Vec3& r) { return density_module::density_value(r); }

// Decay constant of the density between two distances from the atom at c along x.
double decay(const Vec3& c, double r1, double r2) {
  return std::log(rho({c[0] + r1, c[1], c[2]}) / rho({c[0] + r2, c[1], c[2]})) / (r2 - r1);
}

using testing_support::count;

TEST(GridFillers, SlaterAtomNciAndLaplacianAgainstClosedForms) {
  MapSession s;
  s.load(maps_testing::data("maps/h_pair.par"));
  s.install_atoms("VAL");
  const Vec3 h1{5.0, 10.0, 10.0};
  const double beta = decay(h1, 1.0, 1.5);
  ASSERT_NEAR(decay(h1, 0.5, 2.0), beta, 1e-6 * beta);  // one exponential: rho = A exp(-beta r)

  MapSession::square_grid(h1, 0.3, {9, 1, 1});  // nodes at r = 0, 0.3, ..., 2.4 along x
  maps::charj2_nci("NCI ");
  EXPECT_EQ(gm.GRIDVALUE[0], 100.0);  // the nucleus: density above 1.3496
  for (int i = 1; i < 9; ++i) {
    const double f = rho({h1[0] + 0.3 * i, h1[1], h1[2]});
    ASSERT_LT(f, 1.3496);
    EXPECT_NEAR(gm.GRIDVALUE[i], 0.1616204 * beta * f / std::pow(f, 1.3333), 2e-4 * gm.GRIDVALUE[i]) << i;
  }
  for (const char* command : {"LAPL", "LAPF"}) {
    maps::charj2lapl(command);
    for (int i = 1; i < 9; ++i) {
      const double r = 0.3 * i;
      const double f = rho({h1[0] + r, h1[1], h1[2]});
      const double expected = f * (beta * beta - 2.0 * beta / r);  // f'' + 2 f'/r
      // Sixth-order differences for LAPL, the seven-point second-order stencil for LAPF.
      const double tolerance = std::string(command) == "LAPL" ? 1e-5 : 5e-4;
      EXPECT_NEAR(gm.GRIDVALUE[i], expected, tolerance * std::abs(f * beta * beta)) << command << " r=" << r;
    }
  }
}

TEST(GridFillers, FarNodeTakesTheDensityFloor) {
  MapSession s;
  s.load(maps_testing::data("maps/h_pair.par"));
  s.install_atoms("VAL");
  MapSession::square_grid({5.0 - 6.0, 10.0, 10.0}, 1.0,
                          {1, 1, 1});  // 6 A from H1, 7 A and more from the others
  const double f = rho({-1.0, 10.0, 10.0});
  ASSERT_LT(f, 1e-5);
  maps::charj2_nci("NCI ");
  EXPECT_GT(gm.GRIDVALUE[0], 0.0);
  // g is tiny but finite; the floor 1e-5 replaces the density in the denominator.
  const double g = std::sqrt(lib::gradient_norm2({-1.0, 10.0, 10.0}, &rho, "DEN"));
  EXPECT_NEAR(gm.GRIDVALUE[0], 0.1616204 * g / std::pow(1.0e-5, 1.3333), 1e-9 * gm.GRIDVALUE[0] + 1e-15);
}

TEST(GridFillers, HessianEigenvaluesAreOrderedAndSumToTheLaplacian) {
  MapSession s;
  s.load(maps_testing::water());
  s.install_atoms("TOT");
  MapSession::square_grid({4.1, 4.3, 4.55}, 0.23, {8, 7, 4});
  std::vector<std::vector<double>> maps_of;
  for (const char* command : {"LMIN", "LMED", "LMAX", "LAPL"}) {
    if (std::string(command) == "LAPL")
      maps::charj2lapl(command);
    else
      maps::charj2_eigenval(command);
    maps_of.push_back(gm.GRIDVALUE);
  }
  for (std::size_t n = 0; n < gm.GRIDVALUE.size(); ++n) {
    EXPECT_LE(maps_of[0][n], maps_of[1][n]);
    EXPECT_LE(maps_of[1][n], maps_of[2][n]);
    const double sum = maps_of[0][n] + maps_of[1][n] + maps_of[2][n];
    // Fourth-order against sixth-order differences: they part most next to a nucleus.
    EXPECT_NEAR(sum, maps_of[3][n], 2e-3 * (std::abs(maps_of[3][n]) + 1.0)) << n;
  }
}

TEST(GridFillers, ParallelFillsEqualSerialOnesBitForBit) {
  MapSession s;
  s.load(maps_testing::water());
  s.install_atoms("TOT");
  auto run = [&](int threads, void (*fill)()) {
    omp_set_num_threads(threads);
    MapSession::square_grid({3.5, 3.6, 4.0}, 0.2, {17, 15, 6});
    const std::size_t before = s.report().size();
    fill();
    return std::make_pair(gm.GRIDVALUE, s.report().substr(before));
  };
  for (auto fill : {+[] { maps::charj2dens(); }, +[] { maps::charj2_nci("NCI "); },
                    +[] { maps::charj2_eigenval("LMED"); }}) {
    const auto serial = run(1, fill);
    const auto parallel = run(8, fill);
    EXPECT_EQ(serial.first, parallel.first);
    EXPECT_EQ(serial.second, parallel.second);
  }
  omp_set_num_threads(omp_get_num_procs());
}

double linear(const Vec3& r) { return r[0] + 2.0 * r[1] + 3.0 * r[2]; }

constexpr double gaussian_width = 0.8;  // A
Vec3 gaussian_centre{};
double gaussian(const Vec3& r) {
  const double dx = r[0] - gaussian_centre[0], dy = r[1] - gaussian_centre[1], dz = r[2] - gaussian_centre[2];
  return std::exp(-(dx * dx + dy * dy + dz * dz) / (gaussian_width * gaussian_width));
}

// The figure of the report's " summation over volume :" line.
double volume_sum(const std::string& report) {
  const auto at = report.find(" summation over volume :");
  if (at == std::string::npos) return std::nan("");
  return std::stod(report.substr(at + 24, 15));
}

TEST(GridFillers, DensityReportsPlanesAndVolumeSums) {
  MapSession s;
  s.load(maps_testing::water());
  s.install_atoms("DEF");
  // One plane: plane extremes, the grid extremes and statistics, no volume sum.
  MapSession::square_grid({3.0, 3.0, 5.0}, 0.25, {17, 17, 1});
  maps::charj2dens();
  std::string report = s.report();
  EXPECT_EQ(count(report, "Plane #"), 1u);
  EXPECT_EQ(count(report, " min & max  of grid"), 1u);
  EXPECT_EQ(count(report, " statistic on the values : "), 1u);
  EXPECT_EQ(count(report, " summation over volume :"), 0u);
  // Two planes: no plane extremes, and the volume sum with its step volume and node count.
  MapSession::square_grid({3.0, 3.0, 5.0}, 0.25, {17, 17, 2});
  maps::charj2dens();
  report = s.report();
  EXPECT_EQ(count(report, "Plane #"), 1u);
  EXPECT_EQ(count(report, " summation over volume :"), 1u);
  EXPECT_NE(report.find(" dvol       0.015625"), std::string::npos);
  EXPECT_NE(report.find(" Nxyz         578"), std::string::npos);
  EXPECT_EQ(gm.grid_max, *std::max_element(gm.GRIDVALUE.begin(), gm.GRIDVALUE.end()));
  EXPECT_EQ(gm.grid_min, *std::min_element(gm.GRIDVALUE.begin(), gm.GRIDVALUE.end()));

  // The sum itself, by hand: x + 2y + 3z over the 17 x 17 x 2 nodes averages its value at the
  // grid's centre (5, 5, 5.125), 30.375, so the sum is 578 x 30.375 x 0.25^3 = 274.32421875.
  MapSession::square_grid({3.0, 3.0, 5.0}, 0.25, {17, 17, 2});
  const std::size_t before = s.report().size();
  maps::charj2_values(&linear);
  EXPECT_NEAR(volume_sum(s.report().substr(before)), 274.32421875, 1e-6);
}

// A Gaussian exp(-|r - c|^2 / s^2) summed over a fine enough lattice that holds it gives its integral
// pi^(3/2) s^3 to many digits, whatever the lattice's shape: on the X-PLOR axes of a triclinic cell,
// with three different steps, the volume sum checks the node volume with the cell's angles and the
// node positions together.
TEST(GridFillers, VolumeSumOnASkewedGridIsTheIntegral) {
  MapSession s;
  s.load(maps_testing::data("model/triclinic.par"));  // 7, 8, 9 A; 80, 95, 105 degrees
  auto& g = gridmodule::state;
  calcul_option::state.map_kind = "XP";
  const Vec3 step{0.35, 0.40, 0.45};
  const std::array<int, 3> n{35, 31, 27};  // 11.9, 12.0 and 11.7 A along a, b, c
  const Vec3 centre{3.57, 4.02, 4.41};     // A along the cell axes, between nodes
  xpmodule::state.duxyz = step;
  g.nx = n[0];
  g.ny = n[1];
  g.nz = n[2];
  for (std::size_t a = 0; a < 3; ++a) {
    const double low = centre[a] - 0.5 * (n[a] - 1) * step[a];
    g.grid_lim[a] = {low, low + (n[a] - 1) * step[a]};
  }
  g.GRIDVALUE.assign(static_cast<std::size_t>(n[0]) * n[1] * n[2], 0.0);
  const auto& mol = params::mol;
  gaussian_centre = molecule_module::frac_to_orth(
      mol, {centre[0] / mol.cell[0], centre[1] / mol.cell[1], centre[2] / mol.cell[2]});

  const std::size_t before = s.report().size();
  maps::charj2_values(&gaussian);
  const std::string report = s.report().substr(before);
  constexpr double pi = std::numbers::pi;
  EXPECT_NEAR(volume_sum(report), std::pow(pi, 1.5) * std::pow(gaussian_width, 3), 1.5e-6);  // 2.850984
  // The step volume, from the cell's angles:
  // h1 h2 h3 sqrt(1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha cos beta cos gamma).
  const double ca = std::cos(80.0 * pi / 180), cb = std::cos(95.0 * pi / 180),
               cg = std::cos(105.0 * pi / 180);
  const double dvol =
      step[0] * step[1] * step[2] * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  const auto at = report.find(" dvol");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(report.substr(at + 5, 15)), dvol, 6e-7);  // 0.059870
  EXPECT_NE(report.find(" Nxyz       29295"), std::string::npos);
}

// The volume sum of the valence density of an isolated molecule counts its valence electrons.
TEST(GridFillers, ValenceVolumeSumCountsTheValenceElectrons) {
  MapSession s;
  s.load(maps_testing::water());
  s.install_atoms("VAL");
  MapSession::square_grid({1.52, 1.53, 1.51}, 0.06, {121, 121, 117});
  maps::charj2dens();
  const std::string report = s.report();
  const auto at = report.find(" summation over volume :");
  ASSERT_NE(at, std::string::npos);
  double expected = 0;
  for (const auto& a : params::mol.atom) expected += (a.pop[0] + a.pop[1]) * a.occ;
  EXPECT_NEAR(std::stod(report.substr(at + 24, 15)), expected, 0.01 * expected);
}

double ramp(const Vec3& r) { return 2.0 * r[0] + 5.0; }

TEST(GridFillers, GradientGridHoldsATenthOfTheReportedNorm) {
  MapSession s;
  MapSession::square_grid({0.0, 0.0, 0.0}, 0.5, {4, 3, 2});
  maps::charj2grad(&ramp, "DEN");
  for (double v : gm.GRIDVALUE) EXPECT_NEAR(v, 0.2, 1e-9);
  const std::string report = s.report();
  EXPECT_EQ(count(report, "Plane #"), 2u);
  EXPECT_NE(report.find("max =  2.000000E+00"), std::string::npos);
}

}  // namespace

// Each node of a filled grid holds the evaluator's value at that node's own position: on a skewed,
// non-cubic box (X-PLOR axes of a triclinic cell), nodes of the upper planes included, the position
// is computed here from the fractional coordinates, independently of the filler's frame.
TEST(GridFillers, NodesHoldTheEvaluatorAtTheirOwnPositions) {
  MapSession s;
  s.load(maps_testing::data("model/triclinic.par"));
  s.install_atoms("TOT");
  const auto& mol = params::mol;
  auto& g = gridmodule::state;
  calcul_option::state.map_kind = "XP";
  g.nx = 4;
  g.ny = 3;
  g.nz = 3;
  xpmodule::state.duxyz = {0.31, 0.27, 0.23};
  const Vec3 low{2.5, 2.0, 1.5};  // Angstrom along the unit cell axes
  for (int a = 0; a < 3; ++a) g.grid_lim[a] = {low[a], low[a] + 3 * xpmodule::state.duxyz[a]};
  g.GRIDVALUE.assign(4 * 3 * 3, 0.0);
  auto position = [&](int i, int j, int k) {
    const int n[3] = {i, j, k};
    Vec3 frac{};
    for (int a = 0; a < 3; ++a) frac[a] = (low[a] + (n[a] - 1) * xpmodule::state.duxyz[a]) / mol.cell[a];
    return molecule_module::frac_to_orth(mol, frac);
  };
  const std::array<std::array<int, 3>, 5> nodes{{{1, 1, 2}, {4, 3, 3}, {2, 3, 2}, {3, 1, 3}, {4, 2, 1}}};
  auto value = [&](const std::array<int, 3>& n) {
    return g.GRIDVALUE[static_cast<std::size_t>((n[0] - 1) + 4 * (n[1] - 1) + 12 * (n[2] - 1))];
  };
  maps::charj2dens();
  for (const auto& n : nodes) {
    const Vec3 r = position(n[0], n[1], n[2]);
    EXPECT_NEAR(value(n), rho(r), 1e-12 * std::abs(rho(r))) << n[0] << n[1] << n[2];
  }
  maps::charj2lapl("LAPL");
  for (const auto& n : nodes) {
    const double expected = density::laplacian(position(n[0], n[1], n[2]));
    EXPECT_NEAR(value(n), expected, 1e-9 * std::abs(expected)) << n[0] << n[1] << n[2];
  }
  // Planes differ: a filler that copied plane k-1 into plane k would give equal values here.
  EXPECT_NE(value({2, 2, 2}), value({2, 2, 3}));
}

namespace {

using maps_testing::MapSession;
using maps_testing::Vec3;
using testing_support::Session;

// An evaluator that notes at some points what the potential notes next to a nucleus (a short
// distance, here the point's own x so that each line names its node).
bool notes_at(const Vec3& r) { return std::abs(r[0] - 0.5) < 0.26 && r[1] < 0.3; }
double noting(const Vec3& r) {
  if (notes_at(r)) notices::note({notices::Notice::Kind::short_distance, r, r[0] + 10.0 * r[1]});
  return r[0] * r[0] + r[1];
}

// A fill writes what its evaluator notes node by node in the serial fill order (planes, then i,
// then j; a gradient's stencil points in their order within the node), at one thread and at four
// alike, and the same lines as the evaluator called at each node in that order by one thread: the
// first ten of the command, then the line that counts them all.
TEST(GridFillers, WhatTheEvaluatorNotesIsWrittenInTheSerialNodeOrder) {
  MapSession s;
  s.load(maps_testing::water());  // a cell for the volume of a stack of planes
  auto new_check_lines = [&](auto fill) {
    filemodule::state.check.flush();
    const std::size_t before = Session::read_file(s.dir / "qubrex.check").size();
    notices::start_command();  // each fill a command of its own: its first lines, then their count
    fill();
    notices::end_command();
    filemodule::state.check.flush();
    std::istringstream in(Session::read_file(s.dir / "qubrex.check").substr(before));
    std::string kept;
    for (std::string line; std::getline(in, line);)
      if (line.find("short Distance") != std::string::npos) kept += line + "\n";
    return kept;
  };
  for (bool gradient : {false, true}) {
    SCOPED_TRACE(gradient);
    MapSession::square_grid({0.0, 0.0, 0.0}, 0.25, {5, 4, 2});
    const std::string expected = new_check_lines([gradient] {
      const maps::GridFrame g = maps::prepare_frame();
      for (int k = 1; k <= g.nz; ++k)
        for (int i = 1; i <= g.nx; ++i)
          for (int j = 1; j <= g.ny; ++j)
            notices::reported(
                [gradient](const Vec3& r) {
                  return gradient ? lib::gradient_norm2(r, &noting, "DEN") : noting(r);
                },
                g.point(i, j, k));
    });
    ASSERT_GT(count(expected, "\n"), 4u);
    std::vector<double> values;
    for (int threads : {1, 4}) {
      omp_set_num_threads(threads);
      MapSession::square_grid({0.0, 0.0, 0.0}, 0.25, {5, 4, 2});
      EXPECT_EQ(new_check_lines([gradient] {
                  if (gradient)
                    maps::charj2grad(&noting, "DEN");
                  else
                    maps::charj2_values(&noting);
                }),
                expected)
          << threads << " threads";
      if (threads == 1) values = gm.GRIDVALUE;
      EXPECT_EQ(gm.GRIDVALUE, values) << threads << " threads";
    }
  }
  omp_set_num_threads(omp_get_num_procs());
}

// A total density negative at some nodes is reported node by node in the order of the serial fill
// loops (planes, then i, then j), whatever the thread count; planes without a negative node add
// nothing.
TEST(GridFillers, NegativeDensitiesAreReportedInTheSerialNodeOrder) {
  MapSession s;
  s.load(maps_testing::data("maps/h_dipole.par"));
  s.install_atoms("TOT");
  auto new_check_lines = [&](auto fill) {
    filemodule::state.check.flush();
    const std::size_t before = Session::read_file(s.dir / "qubrex.check").size();
    calcul_option::state.neg_density_count = 0;
    fill();
    filemodule::state.check.flush();
    std::istringstream in(Session::read_file(s.dir / "qubrex.check").substr(before));
    std::string kept;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("At point", 0) == 0 || line.rfind(" etc...", 0) == 0) kept += line + "\n";
    return kept;
  };
  // Planes 0.35 A apart below H1 (5, 10, 10): the first has no negative node, the next ones have,
  // beyond the hundred lines reported.
  MapSession::square_grid({3.6, 8.8, 6.6}, 0.35, {9, 8, 9});
  const std::string expected = new_check_lines([] {
    const maps::GridFrame g = maps::prepare_frame();
    for (int k = 1; k <= g.nz; ++k)
      for (int i = 1; i <= g.nx; ++i)
        for (int j = 1; j <= g.ny; ++j) notices::reported(&density_module::density, g.point(i, j, k));
  });
  ASSERT_NE(expected.find("is negative"), std::string::npos);
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    EXPECT_EQ(new_check_lines([] { maps::charj2dens(); }), expected) << threads << " threads";
  }
  omp_set_num_threads(omp_get_num_procs());
}

}  // namespace

namespace {

using maps_testing::MapSession;
using testing_support::PlaneLines;

// Each plane's progress line comes on the console as soon as that plane and the planes before it
// are filled, whichever filler fills: on one thread before the next plane is begun, on four never
// before its plane and those before it are whole; the console is that of one thread.
TEST(GridFillers, EachPlaneLineComesAsItsPlaneIsDone) {
  MapSession s;
  s.load(maps_testing::water());
  s.install_atoms("TOT");
  const std::vector<std::pair<std::string, void (*)()>> fillers{
      {"STAT", [] { maps::charj2dens(); }},
      {"GRAD", [] { maps::charj2grad(&density_module::density, "DEN"); }},
      {"LAPL", [] { maps::charj2lapl("LAPL"); }},
      {"LAPF", [] { maps::charj2lapl("LAPF"); }},
      {"LMED", [] { maps::charj2_eigenval("LMED"); }},
      {"NCI", [] { maps::charj2_nci("NCI "); }},
      {"values", [] { maps::charj2_values(&density_module::density); }},
  };
  const int nx = 7, ny = 6, nz = 12;
  for (const auto& [name, fill] : fillers) {
    std::string one_thread_console;
    for (int threads : {1, 4}) {
      SCOPED_TRACE(name + " on " + std::to_string(threads) + " threads");
      omp_set_num_threads(threads);
      MapSession::square_grid({3.5, 3.6, 3.0}, 0.2, {nx, ny, nz});
      const std::size_t before = s.console.output.size();
      std::vector<PlaneLines::Line> seen;
      {
        PlaneLines lines(s.console, threads == 1 ? PlaneLines::one_thread : PlaneLines::many_threads);
        fill();
        seen = lines.seen();
      }
      ASSERT_EQ(seen.size(), 4u);
      const int planes[] = {1, 2, 10, 12};
      for (std::size_t n = 0; n < seen.size(); ++n) {
        EXPECT_EQ(seen[n].plane, planes[n]);
        EXPECT_EQ(seen[n].filled_through, static_cast<std::size_t>(nx * ny * seen[n].plane)) << seen[n].plane;
        EXPECT_EQ(seen[n].filled_after, 0u) << seen[n].plane;
      }
      const std::string console = s.console.output.substr(before);
      if (threads == 1)
        one_thread_console = console;
      else
        EXPECT_EQ(console, one_thread_console);
    }
  }
  omp_set_num_threads(omp_get_num_procs());
}

// Held work: the nodes of plane 3 wait until the console shows the line of plane 2, which a fill
// that wrote its lines only after its loop never shows while a plane is held. A wait given up (the
// bound is only there so that such a fill ends the test instead of hanging) fails it.
std::mutex held_mutex;
std::condition_variable plane_two_shown;
bool plane_two_line = false;
bool gave_up = false;
double plane_three_held(const Vec3& r) {
  if (std::abs(r[2] - 0.4) < 1e-9) {  // plane 3 of planes 0.2 A apart from z = 0
    std::unique_lock<std::mutex> hold(held_mutex);
    if (!gave_up && !plane_two_shown.wait_for(hold, std::chrono::seconds(20), [] { return plane_two_line; }))
      gave_up = true;
  }
  return 1.0 + r[0] + r[1] + r[2];
}

TEST(GridFillers, ALineComesWhileLaterPlanesAreStillBeingFilled) {
  MapSession s;
  s.console.on_write = [](std::string_view text) {
    if (!text.starts_with(" computing plane      2/")) return;
    const std::lock_guard<std::mutex> hold(held_mutex);
    plane_two_line = true;
    plane_two_shown.notify_all();
  };
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    plane_two_line = false;
    gave_up = false;
    MapSession::square_grid({0.0, 0.0, 0.0}, 0.2, {6, 5, 5});
    maps::charj2_values(&plane_three_held);
    EXPECT_TRUE(plane_two_line);
    EXPECT_FALSE(gave_up);
    EXPECT_DOUBLE_EQ(gm.GRIDVALUE[6 * 5 * 2], 1.4);  // node (1, 1, 3)
  }
  s.console.on_write = nullptr;
  omp_set_num_threads(omp_get_num_procs());
}

}  // namespace
