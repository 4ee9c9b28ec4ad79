// Critical points, gradient maps and function maps of the electrostatic potential, checked against
// the potential of point charges (kind COU) worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maps/grid_frame.hpp"        // for the points of the plane filled
#include "support/outside_tools.hpp"  // for python_with
#include "support/session.hpp"
#include "symmetry/atom_contrib.hpp"   // for the atoms placed in the map frame
#include "topology/criticalpoint.hpp"  // for the points of the last search

namespace {

using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

void prepare(Session& s, const std::string& par) {
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream ini(s.home / ".config/kelpo/kelpo.ini");
  ini << " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " << (source / "LibKelpo/kelpo.tab").string()
      << "\n FILE  WAVE  " << (source / "LibKelpo/WAVEF").string() << "\n FILE  VDW   \n";
  s.write_file("pair.par", par);
}

// Two atoms on the x axis of a 10 Angstrom cube, 1.5 Angstrom apart (a bonded distance for the pair search),
// with the point charges q1 and q2 in their valence populations (what the kind COU sums).
std::string charge_pair(double q1, double q2) {
  std::ostringstream par;
  par << "! two point charges\nSC     1  1.000000\nFM   0.0\nUO   0.0\nSO   0.0 0.0\nEX   0.0\n"
      << "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n  1.00  1.00\n"
      << "ATOMS 2\n"
      << "ATOM  1  O1   MOL  1  0.425000  0.500000  0.500000  1.0  1  O\n  bXY O2 O1 MON K1\nUISO 0.020\n"
      << "  " << q1 << " 0.0\n"
      << "ATOM  2  O2   MOL  1  0.575000  0.500000  0.500000  1.0  1  O\n  bXY O1 O2 MON K1\nUISO 0.020\n"
      << "  " << q2 << " 0.0\n";
  return par.str();
}

double coulomb(double q1, double q2, double x, double y, double z) {
  const double d1 = std::sqrt((x - 4.25) * (x - 4.25) + (y - 5) * (y - 5) + (z - 5) * (z - 5));
  const double d2 = std::sqrt((x - 5.75) * (x - 5.75) + (y - 5) * (y - 5) + (z - 5) * (z - 5));
  return q1 / d1 + q2 / d2;
}

// Between two like charges the gradient vanishes on the axis where q1/z^2 = q2/(d-z)^2, at
// z = d/(1+sqrt(q2/q1)) from the first: a (3,-1) point (a minimum along the axis, a maximum across).
TEST(PotentialSession, CritFindsTheSaddleBetweenTwoPointCharges) {
  struct Case {
    double q1, q2;
  };
  for (const Case c : {Case{1.0, 1.0}, Case{1.0, 4.0}}) {
    SCOPED_TRACE(c.q2);
    Session s;
    prepare(s, charge_pair(c.q1, c.q2));
    s.write_file("job.inp", "pair.par\nCRIT\nELEC\nCOU\n\ncp.dat\nB\n\n\n\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    ASSERT_EQ(topology::state.records.size(), 1u);
    const auto& record = topology::state.records[0];
    const double z = 1.5 / (1.0 + std::sqrt(c.q2 / c.q1));
    EXPECT_EQ(record.sign, -1);
    EXPECT_NEAR(record.cp.P[0], 4.25 + z, 2e-3);
    EXPECT_NEAR(record.cp.P[1], 5.0, 2e-3);
    EXPECT_NEAR(record.cp.P[2], 5.0, 2e-3);
    EXPECT_NEAR(record.cp.value, coulomb(c.q1, c.q2, 4.25 + z, 5, 5), 1e-6);
    const std::string cp = Session::read_file(s.dir / "cp.dat");
    EXPECT_NE(cp.find("(3,-1)"), std::string::npos);
    EXPECT_NE(cp.find("function: POT"), std::string::npos);
  }
}

// The kind with no value at a point is refused before any search or map, with a non-zero status.
TEST(PotentialSession, CrystalKindIsRefusedWhereAPointValueIsNeeded) {
  for (const std::string job : {"CRIT\nELEC\nCRY\n", "GRAD\nELEC\nCRY\n", "MAPR\nELEC\nCRY\n"}) {
    SCOPED_TRACE(job);
    Session s;
    prepare(s, charge_pair(1.0, 1.0));
    s.write_file("job.inp", "pair.par\n" + job + "STOP\n");
    EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
    EXPECT_NE((s.console.output + Session::read_file(s.dir / "job.out")).find("has no value at a point"),
              std::string::npos);
  }
}

// The water model with its valence populations replaced by point charges (O -0.8, H +0.4).
std::string water_with_charges() {
  std::string par = Session::read_file(source / "examples/water.par");
  auto replace = [&](const std::string& from, const std::string& to) {
    par.replace(par.find(from), from.size(), to);
  };
  replace("  6.32", " -0.80");
  replace("  0.84", "  0.40");
  replace("  0.84", "  0.40");
  return par;
}

// The point charges of the contributing atoms (the map frame of the last fill) and what they give.
struct Charges {
  std::vector<lib::Vec3> at;
  std::vector<double> q;
  double v(const lib::Vec3& r) const {
    double sum = 0;
    for (std::size_t k = 0; k < at.size(); ++k) sum += q[k] / distance(r, at[k]);
    return sum;
  }
  // |grad V| = |sum q (r - a) / |r - a|^3|
  double field(const lib::Vec3& r) const {
    lib::Vec3 e{};
    for (std::size_t k = 0; k < at.size(); ++k) {
      const double d = distance(r, at[k]);
      for (int c = 0; c < 3; ++c) e[c] += q[k] * (r[c] - at[k][c]) / (d * d * d);
    }
    return std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  }
  double nearest(const lib::Vec3& r) const {
    double m = 1e9;
    for (const auto& a : at) m = std::min(m, distance(r, a));
    return m;
  }
  static double distance(const lib::Vec3& a, const lib::Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
  }
};

Charges water_charges() {
  Charges c;
  for (const auto& a : atom_contrib::state.contrib_pot) {
    c.at.push_back(a.xyz);
    c.q.push_back(a.natom == 1 ? -0.8 : 0.4);
  }
  return c;
}

// The values of the planar grid file: 14-character fields after the "NX NY NZ" line, x fastest.
std::vector<double> planar_values(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text.substr(text.find("! NX  NY  NZ")));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.rfind("--End", 0) != 0) {
    for (std::size_t at = 0; at + 14 <= line.size(); at += 14)
      values.push_back(std::stod(line.substr(at, 14)));
  }
  return values;
}

// Compares every node of the plane written (value / scale) with expected(r), away from nuclei.
template <class Expected>
void expect_plane(const std::string& file, double scale, Expected expected, const Charges& charges,
                  double tolerance) {
  const std::vector<double> values = planar_values(file);
  const maps::GridFrame g = maps::prepare_frame();
  ASSERT_EQ(values.size(), static_cast<std::size_t>(g.nx) * g.ny);
  ASSERT_GT(values.size(), 100u);
  int compared = 0;
  for (int j = 1; j <= g.ny; ++j) {
    for (int i = 1; i <= g.nx; ++i) {
      const lib::Vec3 r = g.point(i, j, 1);
      if (charges.nearest(r) < 0.5) continue;
      const double want = expected(r);
      ASSERT_NEAR(values[(i - 1) + g.nx * (j - 1)] / scale, want, tolerance * std::abs(want) + 1e-6)
          << i << " " << j;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

// MAPR of the potential: every node of the plane is the Coulomb sum of the point charges.
TEST(PotentialSession, FunctionMapOfThePotentialIsTheCoulombSum) {
  Session s;
  prepare(s, water_with_charges());
  s.write_file("job.inp",
               "pair.par\nMAPR\nELEC\nCOU\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n0.1\n\nmapr.grid\nEXIT\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const Charges charges = water_charges();
  ASSERT_EQ(charges.at.size(), 3u);
  expect_plane(
      Session::read_file(s.dir / "mapr.grid"), 1.0, [&](const lib::Vec3& r) { return charges.v(r); }, charges,
      1e-5);
}

// GRAD of the potential on a plane: 0.1 |grad V| at every node against the analytic Coulomb field,
// then the critical points of the potential in that plane.
TEST(PotentialSession, GradientMapOfThePotentialIsTheCoulombField) {
  Session s;
  prepare(s, water_with_charges());
  s.write_file("job.inp",
               "pair.par\nGRAD\nELEC\nCOU\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n0.1\n\n\nB\n\n\n\ngrad."
               "grid\nEXIT\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string grid = Session::read_file(s.dir / "grad.grid");
  EXPECT_NE(grid.find("-- Gradient Norm of Electrostatic Potential 10e/A4 of: "), std::string::npos);
  const Charges charges = water_charges();
  ASSERT_EQ(charges.at.size(), 3u);
  expect_plane(
      grid, 0.1, [&](const lib::Vec3& r) { return charges.field(r); }, charges, 1e-3);
}

// The critical points of the multipolar potential of examples/water.par against Newton's method on
// the closed-form potential of the same density (tools/potential_accuracy.py, numpy and scipy),
// started from the middles of the two O-H bonds and from the position the guide's search type P
// starts from. The guide's dialogues: type B and type A list the two bond points (the other passes of
// A find nothing in one molecule), with bond paths that end at the nuclei; type P, search type 1
// (minimise), from 0.5 0.38 0.52 gives the minimum above the molecule. The potential's gradient
// used to jump at every table node, where it crossed 0 between two nodes: none of them was found.
TEST(PotentialSession, CritOfTheWaterPotentialFindsItsBondPointsAndItsMinimum) {
  const auto python = testing_support::python_with("scipy");
  QUBREX_REQUIRE_TOOL(python);
  struct Point {
    lib::Vec3 p{};
    double value = 0.0;
    lib::Vec3 eigenvalues{};  // increasing
  };
  std::vector<Point> expected;
  {
    Session s;
    const std::string lib = (source / "LibKelpo").string();
    // O1 (5, 5, 5), H1 (5.75702, 5.5858, 5), H2 (4.24298, 5.5858, 5); fractions 0.5 0.38 0.52 of the
    // 10 A cell.
    s.write_file("starts.txt", "5.37851 5.2929 5.0\n4.62149 5.2929 5.0\n5.0 3.8 5.2\n");
    const std::string line = python.command + " '" + (source / "tools/potential_accuracy.py").string() +
                             "' --critical '" + (source / "examples/water.par").string() + "' '" + lib +
                             "/kelpo.tab' '" + lib + "/WAVEF' '" + (s.dir / "starts.txt").string() + "'";
    FILE* pipe = popen(line.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << out;
    std::istringstream in(out);
    for (Point c; in >> c.p[0] >> c.p[1] >> c.p[2] >> c.value >> c.eigenvalues[0] >> c.eigenvalues[1] >>
                  c.eigenvalues[2];) {
      double gradient = 0.0;
      in >> gradient;
      EXPECT_LT(gradient, 1e-8);
      expected.push_back(c);
    }
    ASSERT_EQ(expected.size(), 3u) << out;
  }
  const auto distance = [](const lib::Vec3& a, const lib::Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
  };
  const auto agrees = [&](const topology::CpRecord& r, const Point& c, double within) {
    EXPECT_LT(distance(r.cp.P, c.p), within) << r.label;
    EXPECT_NEAR(r.cp.value, c.value, 2e-6 * std::abs(c.value) + 1e-6) << r.label;
    // cp.lambda is largest first
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(r.cp.lambda[static_cast<std::size_t>(2 - k)], c.eigenvalues[static_cast<std::size_t>(k)],
                  1e-3 * std::abs(c.eigenvalues[2]))
          << r.label;
  };
  for (const std::string type : {"B", "A"}) {
    SCOPED_TRACE(type);
    Session s;
    prepare(s, Session::read_file(source / "examples/water.par"));
    s.write_file("job.inp", "pair.par\nCRIT\nELEC\nTOT\n\ncp.dat\n" + type + "\n\n\n\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    EXPECT_NE(report.find("     2 real Critical Points Found."), std::string::npos) << report;
    const auto& records = topology::state.records;
    ASSERT_EQ(records.size(), 2u) << report;
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(records[k].sign, -1);
      EXPECT_EQ(records[k].name2, k == 0 ? "H1   " : "H2   ");
      // the search stops at a gradient below 1e-5 e/A^2: at most 3e-7 A from the point on curvatures
      // of 30 e/A^4 and more
      agrees(records[k], expected[k], 2e-5);
    }
    // Each bond path climbs to both nuclei: its length is the O-H distance, 0.9572 A, but for the last
    // few thousandths of an Angstrom, where the walk stops next to a nucleus.
    const std::string cp = Session::read_file(s.dir / "cp.dat");
    std::size_t paths = 0;
    for (auto at = cp.find("Bond Path length"); at != std::string::npos;
         at = cp.find("Bond Path length", at + 1)) {
      const double length = std::strtod(cp.c_str() + at + 16, nullptr);
      EXPECT_GT(length, 0.950);
      EXPECT_LT(length, 0.9572);
      ++paths;
    }
    EXPECT_EQ(paths, 2u);
  }
  Session s;
  prepare(s, Session::read_file(source / "examples/water.par"));
  s.write_file("job.inp", "pair.par\nCRIT\nELEC\nTOT\n\ncp.dat\nP\n1\n0.5 0.38 0.52\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  ASSERT_EQ(topology::state.records.size(), 1u);
  const auto& minimum = topology::state.records[0];
  EXPECT_EQ(minimum.sign, 3);
  // The search of a minimum stops where one-sided differences 1e-4 A long give a gradient below 1e-5:
  // on this flat minimum (curvatures 0.03 to 0.66 e/A^4) that lies up to 1e-3 A from the point.
  agrees(minimum, expected[2], 1.5e-3);
}

}  // namespace
