// Whole sessions of the electrostatic commands: the shipped example (potential cube, field plane,
// field at a point, GRASP grid, X-PLOR potential and the charge fit), the map kinds that write what
// they computed or are refused, and the charge fit against known point charges and constraints.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "electrostatics/charge_fit.hpp"
#include "electrostatics/potential.hpp"
#include "support/plane_lines.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

using testing_support::library_in_ini;

using testing_support::count;

std::vector<double> numbers_after(const std::string& text, const std::string& label, int n) {
  std::vector<double> v;
  const auto at = text.find(label);
  if (at == std::string::npos) return v;
  std::istringstream in(text.substr(at + label.size()));
  double x = 0;
  for (int i = 0; i < n && in >> x; ++i) v.push_back(x);
  return v;
}

// The water model with its valence populations replaced by point charges, for the kind COU.
std::string water_with_charges(double o, double h1, double h2) {
  std::string par = Session::read_file(source / "examples/water.par");
  auto replace = [&](const std::string& from, double q) {
    const auto at = par.find(from);
    char text[16];
    std::snprintf(text, sizeof text, "%6.2f", q);
    par.replace(at, from.size(), text);
  };
  replace("  6.32", o);
  replace("  0.84", h1);
  replace("  0.84", h2);
  return par;
}

TEST(ElectrostaticsSession, ShippedExampleWritesEveryFile) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file("electrostatics.inp", Session::read_file(source / "examples/electrostatics.inp"));
  ASSERT_EQ(s.run({(s.dir / "electrostatics.inp").string()}), 0);
  const std::string report = Session::read_file(s.dir / "electrostatics.out");
  EXPECT_TRUE(std::filesystem::exists(s.dir / "pot.cube"));
  EXPECT_TRUE(std::filesystem::exists(s.dir / "elex.grid"));
  EXPECT_TRUE(std::filesystem::exists(s.dir / "pot.xplor"));
  EXPECT_GE(count(report, " Minimum & Maximum Potential: "), 2u);
  EXPECT_EQ(count(report, " RANGE OF MAP VALUES:"), 1u);
  // The field at the point: three components and no potential value under their label.
  const std::string field = Session::read_file(s.dir / "field.txt");
  EXPECT_NE(field.find("     ELEX      ELEY      ELEZ"), std::string::npos);
  EXPECT_EQ(field.find("Electrostatic potential TOT ="), std::string::npos);
  // The GRASP grid: 65^3 values in 54925 lines of five, then the step and three zeros.
  std::ifstream grasp(s.dir / "pot.fmt");
  std::string line, last;
  int lines = 0;
  while (std::getline(grasp, line)) ++lines, last = line;
  EXPECT_EQ(lines, 54926);
  std::istringstream tail(last);
  double h = 0, z1 = 1, z2 = 1, z3 = 1;
  tail >> h >> z1 >> z2 >> z3;
  EXPECT_GT(h, 0.0);
  EXPECT_EQ(z1 + z2 + z3, 0.0);
  // The charge fit: oxygen negative, hydrogens positive and equal by symmetry, about neutral.
  const auto q = numbers_after(report, " charges:", 3);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_LT(q[0], -0.3);
  EXPECT_NEAR(q[1], q[2], 0.01);
  EXPECT_NEAR(q[0] + q[1] + q[2], 0.0, 0.01);
}

// One neutral hydrogen of the shipped species with a dipole, its valence and dipole contracted by 1.2,
// its axes given by two dummy atoms.
const char* const contracted_hydrogen =
    "! one neutral hydrogen with a dipole, its valence and dipole contracted by 1.2\n"
    "SC     1  1.000000\n"
    "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\n"
    "SYMM 1 P\n X,Y,Z\n"
    "DUMMY 2\nDUMY 0.60 0.50 0.50 DX1\nDUMY 0.50 0.60 0.50 DY1\n"
    "KAPPA 1\n  1.20  1.20\n"
    "ATOMS 1\n"
    "ATOM  1  H1   MOL  1  0.500000  0.500000  0.500000  1.0  1  H\n"
    "  ZX DX1 DY1 DIP K1\nUISO 0.030\n  1.00  0.00  0.10 -0.05  0.14\n";

// Neutral models seen from 10 A up to the 34.5 A switch, also where kappa d lies beyond the radial
// tables (from 29 A on with kappa 1.2): the odd part of the potential, (V(c + r n) - V(c - r n)) r^2 / 2,
// is the dipole along n that WRIT sums from the charges and the atomic dipoles (for the water the
// quadrupole cancels in the difference and the octupole falls as 1/r^2 relative to it; the hydrogen
// has nothing else, so V(c + r n) r^2 is its dipole too). The potential is the one ELEC prepared.
TEST(ElectrostaticsSession, NeutralModelsKeepTheDipoleOfWritUpToTheSwitch) {
  struct Case {
    std::string par;
    std::size_t atoms;
    std::vector<double> distances;  // 32 A fourth, 10 A first
  };
  const std::vector<Case> cases = {
      {Session::read_file(source / "examples/water.par"), 3, {10.0, 28.0, 30.0, 32.0, 33.0, 33.6}},
      {contracted_hydrogen, 1, {10.0, 28.0, 30.0, 32.0, 34.0, 34.45}}};
  for (const Case& model : cases) {
    Session s;
    library_in_ini(s);
    s.write_file("model.par", model.par);
    s.write_file("job.inp",
                 "model.par\nWRIT\nDIPO\nY\nN\nCOOR\nEXIT\n"
                 "ELEC\nTOT\nPT\n\nA\n6.0 5.0 5.0\n\npt.txt\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
    const std::string report = Session::read_file(s.dir / "job.out");
    const auto centre = numbers_after(report, " center of coordinates  in orthogonal coordinates [A]", 3);
    const auto tip = numbers_after(report, " total  dipole moment", 3);
    ASSERT_EQ(centre.size(), 3u);
    ASSERT_EQ(tip.size(), 3u);
    const double mu[3] = {tip[0] - centre[0], tip[1] - centre[1], tip[2] - centre[2]};
    ASSERT_GT(std::hypot(mu[0], mu[1], mu[2]), 0.15);
    const auto& prep = *electrostatics::state.prepared;
    ASSERT_EQ(prep.list.size(), model.atoms);
    for (const std::array<double, 3>& n :
         {std::array<double, 3>{0, 1, 0}, std::array<double, 3>{0.48, 0.8, -0.36},
          std::array<double, 3>{-0.6, -0.64, 0.48}}) {
      const double along = mu[0] * n[0] + mu[1] * n[1] + mu[2] * n[2];
      const auto v = [&](double r) {
        const std::array<double, 3> at{centre[0] + r * n[0], centre[1] + r * n[1], centre[2] + r * n[2]};
        // Every atom within the switch: beyond 34.5 A an atom fades out and the model is no longer
        // neutral there.
        for (const auto& c : prep.list)
          EXPECT_LT(std::hypot(at[0] - c.xyz[0], at[1] - c.xyz[1], at[2] - c.xyz[2]), 34.5);
        return electrostatics::potential_value(prep, at, "TOT", nullptr);
      };
      std::vector<double> far_dipole;
      for (double r : model.distances) {
        far_dipole.push_back((v(r) - v(-r)) * r * r / 2);
        EXPECT_NEAR(far_dipole.back(), along, 0.01 * std::abs(along))
            << r << " along " << n[0] << " " << n[1];
        if (model.atoms == 1) {
          EXPECT_NEAR(v(r) * r * r, along, 0.01 * std::abs(along)) << r;
        }
      }
      EXPECT_NEAR(far_dipole[3], far_dipole[0], 0.01 * std::abs(far_dipole[0])) << "32 A against 10 A";
    }
  }
}

// ELEC at one point writes its value; XD grids are written as X-PLOR maps; a stack of planes is
// computed plane by plane and written as planes with no output-format question.
TEST(ElectrostaticsSession, EveryComputedMapIsWritten) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", water_with_charges(-0.8, 0.4, 0.4));
  s.write_file("job.inp",
               "water.par\n"
               "ELEC\nCOU\nPT\n\nA\n6.0 5.0 5.0\n\n\n"
               "ELEC\nCOU\nXD\n\n\n1.0\n\n\n\n\npot.xd\n"
               "ELEC\nCOU\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\nS\n-0.4 0.4\n0.2\nstack.grid\nstack.ps\nN\n"
               "ELEC\nCOU\nPT\n\nA\n6.0 5.0 5.0\n\nlast.txt\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string pt = Session::read_file(s.dir / "pt.txt");
  const auto v = numbers_after(pt, "Electrostatic potential COU =", 1);
  ASSERT_EQ(v.size(), 1u) << pt;
  // 1 A from the oxygen along x; the hydrogens at (5.757, 5.586, 5) and (4.243, 5.586, 5).
  const double d1 = std::hypot(6.0 - 5.75702, 5.0 - 5.5858), d2 = std::hypot(6.0 - 4.24298, 5.0 - 5.5858);
  EXPECT_NEAR(v[0], -0.8 / 1.0 + 0.4 / d1 + 0.4 / d2, 1e-4);
  EXPECT_TRUE(std::filesystem::exists(s.dir / "pot.xd"));
  const std::string report = Session::read_file(s.dir / "job.out");
  // Five planes, each computed: five ranges, none of them 0 to 0.
  EXPECT_EQ(count(report, " RANGE OF MAP VALUES:"), 5u);
  EXPECT_EQ(count(report, "0.0000E+00   TO  0.0000E+00"), 0u);
  EXPECT_EQ(report.find("output format"), std::string::npos);
  EXPECT_EQ(report.find("All possible atoms"), std::string::npos);  // every atom is selected
  EXPECT_TRUE(std::filesystem::exists(s.dir / "stack.grid"));
  EXPECT_TRUE(std::filesystem::exists(s.dir / "stack.ps"));
  // The plane to draw comes from the keyboard (none here: the first), not from the commands file;
  // the command after the stack reads its own answers.
  EXPECT_NE(report.find(" no keyboard to answer (the standard input is not a terminal): plane 1 of  5"),
            std::string::npos);
  EXPECT_NE(Session::read_file(s.dir / "last.txt").find("Electrostatic potential COU ="), std::string::npos);
}

// The values and the last line of a GRASP grid file.
std::vector<double> grasp_values(const std::filesystem::path& file, int& lines) {
  std::ifstream grasp(file);
  std::vector<double> values;
  std::string line;
  lines = 0;
  while (std::getline(grasp, line)) {
    ++lines;
    std::istringstream in(line);
    for (double v = 0; in >> v;) values.push_back(v);
  }
  return values;
}

// The GRASP grid asks no file name: after the cube edge the next line is the next command. GRASP
// reads pot.fmt: a second grid takes that name, and the older one is kept under the dated name the
// report gives.
TEST(ElectrostaticsSession, GraspGridTakesItsNameAndKeepsTheOlderOne) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", water_with_charges(-0.8, 0.4, 0.4));
  s.write_file("job.inp",
               "water.par\nELEC\nCOU\nGR\n\n12.8\nELEC\nCOU\nGR\n\n6.4\n"
               "ELEC\nCOU\nPT\n\nA\n6.0 5.0 5.0\n\nlast.txt\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  std::vector<std::filesystem::path> dated;
  for (const auto& e : std::filesystem::directory_iterator(s.dir))
    if (std::regex_match(e.path().filename().string(), std::regex("pot_[0-9]{8}_[0-9]{6}\\.fmt")))
      dated.push_back(e.path());
  ASSERT_EQ(dated.size(), 1u);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find("written pot.fmt file \n the older pot.fmt is kept as " + dated[0].string() + "\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(count(report, " the older pot.fmt is kept as "), 1u);  // the first grid replaced nothing
  const std::size_t n = 65u * 65u * 65u;
  int lines = 0;
  // The first grid (edge 12.8 A), kept whole.
  const std::vector<double> older = grasp_values(dated[0], lines);
  EXPECT_EQ(lines, 54926);
  ASSERT_EQ(older.size(), n + 4u);
  EXPECT_NEAR(older[n], 0.2, 1e-9);
  // The second grid (edge 6.4 A) under the name GRASP reads.
  const std::vector<double> values = grasp_values(s.dir / "pot.fmt", lines);
  EXPECT_EQ(lines, 54926);
  ASSERT_EQ(values.size(), n + 4u);
  EXPECT_NEAR(values[n], 0.1, 1e-9);  // the step: the edge over 64 intervals
  // The centre node (x fastest, then y, then z) is the centre of the molecule's box, (5, 5.2929, 5) A:
  // the point charges seen from there, in both grids.
  const std::size_t centre = 32 + 65 * (32 + 65 * 32);
  const double y = 5.0 + 0.5 * 0.5858, d_o = y - 5.0, d_h = std::hypot(0.75702, 5.5858 - y);
  const double expected = -0.8 / d_o + 2 * 0.4 / d_h;
  EXPECT_NEAR(values[centre], expected, 1e-5 * std::abs(expected));
  EXPECT_NEAR(older[centre], expected, 1e-5 * std::abs(expected));
  EXPECT_NE(Session::read_file(s.dir / "last.txt").find("Electrostatic potential COU ="), std::string::npos);
}

// The atoms-shown question of a plane follows a partial selection only: the guide's example draws O1
// alone, and the next command reads its own answers.
TEST(ElectrostaticsSession, PlaneAsksWhichAtomsToShowAfterAPartialSelection) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file("job.inp",
               "water.par\nSELE\nATOM 1\nFINI\nELEC\nTOT\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n0.1\n"
               "S\nsel.grid\nsel.ps\nN\nELEC\nTOT\nPT\n\nA\n5.0 5.0 6.0\n\nlast.txt\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_EQ(count(report, "All possible atoms [A] ?"), 1u);
  EXPECT_EQ(count(report, "ATOM xyz in grid"), 1u) << report;
  EXPECT_NE(report.find("ATOM xyz in grid  O1"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(s.dir / "sel.grid"));
  EXPECT_TRUE(std::filesystem::exists(s.dir / "sel.ps"));
  EXPECT_TRUE(std::filesystem::exists(s.dir / "last.txt"));
}

// An X-PLOR map read field by field: the grid of the header (intervals per cell edge, first and last
// index along a, b, c) and the values, a fastest, then b, then c.
struct XplorMap {
  std::array<int, 9> header{};
  std::vector<double> values;
};

XplorMap read_xplor(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  XplorMap m;
  std::getline(in, line);  // blank
  std::getline(in, line);
  const int titles = std::stoi(line);
  for (int t = 0; t < titles; ++t) std::getline(in, line);
  for (int& v : m.header) in >> v;
  std::getline(in, line);
  std::getline(in, line);  // the cell
  std::getline(in, line);  // ZYX
  const std::size_t nx = m.header[2] - m.header[1] + 1, ny = m.header[5] - m.header[4] + 1;
  const int nz = m.header[8] - m.header[7] + 1;
  for (int k = 0; k < nz; ++k) {
    std::getline(in, line);  // the section number
    const std::size_t end = m.values.size() + nx * ny;
    while (m.values.size() < end && std::getline(in, line))
      for (std::size_t at = 0; at + 12 <= line.size() && m.values.size() < end; at += 12)
        m.values.push_back(std::strtod(line.substr(at, 12).c_str(), nullptr));
  }
  return m;
}

// An X-PLOR map without its title (the REMARK lines: the file read, the date).
std::string without_title(const std::string& text) {
  return std::regex_replace(text, std::regex("REMARK[^\n]*\n"), "");
}

// ELEP on a 3D grid computes the three components at each node in turn: the map holds the last, the
// field along z. A warning at the map-kind answer says so; ELEZ writes the same map.
TEST(ElectrostaticsSession, FieldOfThreeComponentsOnAGridHoldsTheZComponent) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", water_with_charges(-0.8, 0.4, 0.4));
  s.write_file("job.inp",
               "water.par\n"
               "ELEP\nCOU\nXP\n\n\n1.0\n\n\n\n\nelep.xplor\n"
               "ELEZ\nCOU\nXP\n\n\n1.0\n\n\n\n\nelez.xplor\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string warning =
      " ### warning at line 4 of job.inp: ELEP with the map kind XP: the map holds the field component "
      "along z only; ELEZ gives it by name\n";
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_EQ(count(report, warning), 1u) << report;
  EXPECT_EQ(count(report, " ### warning"), 1u);  // none for ELEZ
  EXPECT_NE(s.console.output.find(warning), std::string::npos);
  const std::string elep = without_title(Session::read_file(s.dir / "elep.xplor"));
  EXPECT_GT(elep.size(), 1000u);
  EXPECT_TRUE(elep == without_title(Session::read_file(s.dir / "elez.xplor")));

  // E = sum of q (r - r_i) / |r - r_i|^3 of the three point charges (e/Angstrom^2).
  const XplorMap m = read_xplor(s.dir / "elep.xplor");
  const std::array<std::array<double, 4>, 3> charges{
      {{5.0, 5.0, 5.0, -0.8}, {5.75702, 5.5858, 5.0, 0.4}, {4.24298, 5.5858, 5.0, 0.4}}};
  const auto& h = m.header;
  const int nx = h[2] - h[1] + 1, ny = h[5] - h[4] + 1, nz = h[8] - h[7] + 1;
  ASSERT_EQ(m.values.size(), static_cast<std::size_t>(nx) * ny * nz);
  ASSERT_GT(nz, 2);  // nodes above and below the molecule's plane, where E_z is not 0
  int compared = 0;
  double largest = 0.0;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const std::array<double, 3> r{10.0 * (h[1] + i) / h[0], 10.0 * (h[4] + j) / h[3],
                                      10.0 * (h[7] + k) / h[6]};
        double ez = 0.0, nearest = 1e9;
        for (const auto& q : charges) {
          const double dx = r[0] - q[0], dy = r[1] - q[1], dz = r[2] - q[2];
          const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
          nearest = std::min(nearest, d);
          ez += q[3] * dz / (d * d * d);
        }
        if (nearest < 0.3) continue;
        const double value = m.values[static_cast<std::size_t>(i + nx * (j + ny * k))];
        EXPECT_NEAR(value, ez, 1e-4 * std::abs(ez) + 1e-5) << "node " << i << " " << j << " " << k;
        largest = std::max(largest, std::abs(ez));
        ++compared;
      }
  EXPECT_GT(compared, nx * ny * nz / 2);
  EXPECT_GT(largest, 0.1);
}

// ELEP on the other map kinds runs as the map kind asks: a plane holds 0 and is still written and
// drawn, a GRASP grid and a crystal potential hold the potential, each with its warning; at a point it
// gives the three components and no warning.
TEST(ElectrostaticsSession, FieldOfThreeComponentsOnEveryMapKind) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", water_with_charges(-0.8, 0.4, 0.4));
  s.write_file("job.inp",
               "water.par\n"
               "ELEP\nCOU\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n0.2\nelep.grid\nelep.ps\nN\n"
               "ELEP\nCOU\nCU\n\n\n1.0\n\n\n\n\n\n\nelep.cube\n"
               "ELEP\nCOU\nGR\n\n6.4\n"
               "ELEP\nCOU\nXD\n\n\n1.0\n\n\n\n\nelep.xd\n"
               "ELEP\nCOU\nPT\n\nA\n6.0 5.0 5.0\n\nfield.txt\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::string z_only = "the map holds the field component along z only; ELEZ gives it by name\n";
  for (const std::string& line :
       std::vector<std::string>{" ### warning at line 4 of job.inp: ELEP with the map kind PL: no field is "
                                "computed on a plane, the "
                                "plane holds 0; ELEX, ELEY or ELEZ maps one field component\n",
                                " ### warning at line 23 of job.inp: ELEP with the map kind CU: " + z_only,
                                " ### warning at line 36 of job.inp: ELEP with the map kind GR: the GRASP "
                                "grid holds the potential, "
                                "not the field; ELEC gives it by name\n",
                                " ### warning at line 41 of job.inp: ELEP with the map kind XD: " + z_only}) {
    EXPECT_EQ(count(report, line), 1u) << line << report;
    EXPECT_NE(s.console.output.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(count(report, " ### warning"), 4u);  // none for the point
  // The plane: 0 everywhere, reported, written and drawn.
  EXPECT_NE(report.find(" RANGE OF MAP VALUES:  0.0000E+00   TO  0.0000E+00   IN ELECTRONS/A"),
            std::string::npos);
  for (const char* file : {"elep.grid", "elep.ps", "elep.cube", "elep.xd"})
    EXPECT_TRUE(std::filesystem::exists(s.dir / file)) << file;
  // The GRASP grid: the potential of the charges at its centre node, (5, 5.2929, 5) A.
  int lines = 0;
  const std::vector<double> grasp = grasp_values(s.dir / "pot.fmt", lines);
  ASSERT_EQ(grasp.size(), 65u * 65u * 65u + 4u);
  const double y = 5.0 + 0.5 * 0.5858,
               potential = -0.8 / (y - 5.0) + 2 * 0.4 / std::hypot(0.75702, 5.5858 - y);
  EXPECT_NEAR(grasp[32 + 65 * (32 + 65 * 32)], potential, 1e-5 * std::abs(potential));
  // The point, 1 A from O1 along x (worked by hand from the three charges).
  const auto field = numbers_after(Session::read_file(s.dir / "field.txt"), "ELEZ", 3);
  ASSERT_EQ(field.size(), 3u);
  EXPECT_NEAR(field[0], -0.30834, 2e-5);
  EXPECT_NEAR(field[1], -0.95553, 2e-5);
  EXPECT_NEAR(field[2], 0.0, 1e-9);

  // The crystal potential: ELEP and ELEX write the map of ELEC, each with its warning.
  std::vector<std::string> maps;
  for (const std::string word : {"ELEC", "ELEP", "ELEX"}) {
    Session c;
    library_in_ini(c);
    for (const char* file : {"crystal.par", "crystal.fdef"})
      c.write_file(file, Session::read_file(source / "examples" / file));
    std::string job = Session::read_file(source / "examples/crystal.inp");
    job.replace(job.find("ELEC\n"), 5, word + "\n");
    c.write_file("job.inp", job);
    ASSERT_EQ(c.run({(c.dir / "job.inp").string()}), 0) << Session::read_file(c.dir / "job.out");
    const std::string report = Session::read_file(c.dir / "job.out");
    const std::string warning = " ### warning at line 4 of job.inp: " + word +
                                " with the map kind XP and the crystal potential CRY: the map holds the "
                                "crystal potential, not the field; ELEC gives it by name\n";
    EXPECT_EQ(count(report, warning), word == "ELEC" ? 0u : 1u) << word;
    EXPECT_EQ(count(report, " ### "), word == "ELEC" ? 0u : 1u) << word;
    maps.push_back(without_title(Session::read_file(c.dir / "crystal_pot.xplor")));
  }
  EXPECT_GT(maps[0].size(), 1000u);
  EXPECT_TRUE(maps[0] == maps[1]);
  EXPECT_TRUE(maps[0] == maps[2]);
}

// The crystal potential is not written as a GRASP grid: the questions of the kind are asked (the
// reflection dialogue, then the cube edge), a warning says nothing is written, and the command after
// it reads its own answers. The second run offers the same reflection file, which is not read again.
TEST(ElectrostaticsSession, CrystalPotentialIsNotWrittenAsAGraspGrid) {
  Session s;
  library_in_ini(s);
  for (const char* file : {"crystal.par", "crystal.fdef"})
    s.write_file(file, Session::read_file(source / "examples" / file));
  s.write_file("job.inp",
               "crystal.par\n"
               "ELEC\nCRY\nGR\ncrystal.fdef\nPOT\nTOT\nT\nS\n9.0\n"
               "ELEY\nCRY\nGR\ncrystal.fdef\nPOT\nS\n\n"
               "ELEC\nTOT\nPT\n\nA\n1.0 1.0 1.0\n\nlast.txt\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  const std::string report = Session::read_file(s.dir / "job.out");
  for (const std::string place : {"line 4 of job.inp: ELEC", "line 13 of job.inp: ELEY"}) {
    const std::string line = " ### warning at " + place +
                             " with the map kind GR and the crystal potential CRY: the crystal potential "
                             "is not written as a GRASP grid, nothing is computed or written; the map "
                             "kinds PL, XP, XD, CU, IN and PT write it\n";
    EXPECT_EQ(count(report, line), 1u) << line << report;
    EXPECT_NE(s.console.output.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(count(report, " ### "), 2u);  // no answer refused: every answer met its question
  EXPECT_NE(report.find("Grid cube dimension (Angstrom) ?  [ 10.00 ] : 9.0"), std::string::npos);
  for (const auto& e : std::filesystem::directory_iterator(s.dir))
    EXPECT_EQ(e.path().filename().string().find("pot"), std::string::npos) << e.path();
  const std::string pt = Session::read_file(s.dir / "last.txt");
  EXPECT_NE(pt.find("A    1.00000   1.00000   1.00000 (A)"), std::string::npos) << pt;
  EXPECT_NE(pt.find("Electrostatic potential TOT ="), std::string::npos) << pt;
}

// The potential of known point charges gives them back; chained constraints of atoms whose charges
// are equal (O1=H1, H1=H2, and a pair naming H2 twice) give every atom that charge.
TEST(ElectrostaticsSession, ChargeFitReturnsKnownPointCharges) {
  for (const bool constrained : {false, true}) {
    Session s;
    library_in_ini(s);
    const double qo = constrained ? 0.3 : -0.8;
    s.write_file("water.par", water_with_charges(qo, constrained ? 0.3 : 0.4, constrained ? 0.3 : 0.4));
    std::string job = "water.par\nELEC\nCOU\nXP\n\n\n3.0\n\n\n\n\npot.xplor\nFITQ\npot.xplor\n0.5 2.5\n";
    job += constrained ? "Y\nO1 1 H1 1\nH1 1 H2 1\nH2 1 H2 1\nEND\n" : "N\n";
    s.write_file("job.inp", job + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
    const std::string report = Session::read_file(s.dir / "job.out");
    const auto q = numbers_after(report, constrained ? " constrained charges:" : " charges:", 3);
    ASSERT_EQ(q.size(), 3u) << report;
    EXPECT_NEAR(q[0], qo, 2e-4);
    EXPECT_NEAR(q[1], constrained ? 0.3 : 0.4, 2e-4);
    EXPECT_NEAR(q[2], constrained ? 0.3 : 0.4, 2e-4);
  }
}

// A shell that holds no grid point stops the fit with a message instead of printing charges.
TEST(ElectrostaticsSession, ChargeFitWithAnEmptyShellStops) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", water_with_charges(-0.8, 0.4, 0.4));
  s.write_file("job.inp",
               "water.par\nELEC\nCOU\nXP\n\n\n1.0\n\n\n\n\npot.xplor\nFITQ\npot.xplor\n40 50\nSTOP\n");
  EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find("FITQ: no grid point lies between"), std::string::npos);
  EXPECT_EQ(report.find(" charges:"), std::string::npos);
}

TEST(ChargeFit, GroupsAndSingularSystems) {
  using electrostatics::charge_groups;
  EXPECT_EQ(charge_groups(4, {}), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(charge_groups(4, {{2, 1}, {1, 3}}), (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(charge_groups(3, {{2, 2}}), (std::vector<int>{0, 1, 2}));
  std::vector<double> x;
  EXPECT_TRUE(electrostatics::solve_normal_equations({4, 2, 2, 3}, x, {2, 1}, 2));
  EXPECT_NEAR(x[0], 0.5, 1e-12);
  EXPECT_NEAR(x[1], 0.0, 1e-12);
  EXPECT_FALSE(electrostatics::solve_normal_equations({1, 1, 1, 1}, x, {1, 1}, 2));
  EXPECT_FALSE(electrostatics::solve_normal_equations({0, 0, 0, 0}, x, {0, 0}, 2));
}

// A potential grid, a field plane and a grid of ELEP filled on four threads are those of one thread,
// and so are the report and check-file lines (apart from the date of the run).
TEST(ElectrostaticsSession, ParallelFillEqualsSerialFill) {
#ifdef _OPENMP
  const int threads = omp_get_max_threads();
#endif
  std::vector<std::string> results;
  for (int n : {1, 4}) {
#ifdef _OPENMP
    omp_set_num_threads(n);
#else
    (void)n;
#endif
    Session s;
    library_in_ini(s);
    s.write_file("water.par", Session::read_file(source / "examples/water.par"));
    s.write_file("job.inp",
                 "water.par\nELEC\nTOT\nCU\n\n\n1.0\n\n\n\n\n\n\npot.cube\n"
                 "ELEZ\nTOT\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n0.05\n\nelez.grid\nelez.ps\nN\n"
                 "ELEP\nTOT\nXP\n\n\n1.0\n\n\n\n\nelep.xplor\nSTOP\n");
    EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
    std::string text = Session::read_file(s.dir / "pot.cube") + Session::read_file(s.dir / "elez.grid") +
                       without_title(Session::read_file(s.dir / "elep.xplor"));
    for (const char* file : {"job.out", "qubrex.check"}) {
      std::istringstream in(Session::read_file(s.dir / file));
      std::string line;
      while (std::getline(in, line))
        if (line.find("date") == std::string::npos && line.find("time") == std::string::npos &&
            line.find("Directory") == std::string::npos)
          text += line + "\n";
    }
    // The temporary folder of each session appears in the file titles.
    results.push_back(std::regex_replace(text, std::regex("/tmp/qubrex_test_[^ ]*"), ""));
  }
#ifdef _OPENMP
  omp_set_num_threads(threads);
#endif
  ASSERT_GT(results[0].size(), 1000u);
  EXPECT_TRUE(results[0] == results[1]);
}

// The progress line of each plane of a potential grid comes on the console as soon as the plane is
// filled, before the next plane is begun (one thread), not once the whole grid is done.
TEST(ElectrostaticsSession, EachPlaneLineOfAPotentialGridComesAsItsPlaneIsDone) {
#ifdef _OPENMP
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
#endif
  Session s;
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
  s.write_file("job.inp", "water.par\nELEC\nTOT\nCU\n\n\n1.0\n\n\n\n\n\n\npot.cube\nSTOP\n");
  std::vector<testing_support::PlaneLines::Line> seen;
  {
    testing_support::PlaneLines lines(s.console, testing_support::PlaneLines::one_thread);
    EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
    seen = lines.seen();
  }
#ifdef _OPENMP
  omp_set_num_threads(threads);
#endif
  ASSERT_GE(seen.size(), 3u);
  for (const auto& line : seen) {
    EXPECT_EQ(line.filled_through, line.plane_nodes * line.plane) << line.plane;
    EXPECT_EQ(line.filled_after, 0u) << line.plane;
  }
}

}  // namespace
