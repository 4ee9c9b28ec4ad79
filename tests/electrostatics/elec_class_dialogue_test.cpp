// The questions and defaults of the potential maps follow the class of the command run before them
// (none in a fresh run): commands files written question by question from the dialogues of the
// cube, X-PLOR and point grids run in step after nothing, STAT, CRIT and INTE. After CRIT an X-PLOR
// potential map is filled on the critical-point box, put on the cell lattice, and holds the
// potential of the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::count;
using testing_support::library_in_ini;
using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

// Water in a 10 A cubic cell (examples/water.par): the lowest coordinates of its atoms.
constexpr double kLowestX = 4.24298, kLowestY = 5.0, kLowestZ = 5.0;
constexpr double kBohrPerAngstrom = 1.8897266635103194;

std::string lines(const std::vector<std::string>& v) {
  std::string text;
  for (const auto& l : v) text += l + "\n";
  return text;
}

// The dialogues below take the class the command before left: ' ' none, 'M' a density map, 'C'
// critical points, 'I' integration.

// ELEC on a cube: kind, map kind, symmetry codes; the atoms of the box and the margin around them
// unless the class is C (and I for the atoms); unit, origin, far corner or intervals, far corner,
// margin of the contributing atoms, point counts; the file.
std::string elec_cube(char cls) {
  std::vector<std::string> v{"ELEC", "TOT", "CU", ""};
  if (cls != 'C' && cls != 'I') v.push_back("");  // grid around all atoms
  if (cls != 'C') v.push_back("");                // margin around the atoms
  for (int i = 0; i < 5; ++i) v.push_back("");
  v.push_back("5 5 5");
  v.push_back("pot.cube");
  return lines(v);
}

// ELEC on an X-PLOR grid: after the symmetry codes the atoms of the box (not for C and I); for any
// class but C the margin, the dimension mode, the box, the point counts and the margin of the
// contributing atoms; the file.
std::string elec_xplor(char cls) {
  std::vector<std::string> v{"ELEC", "TOT", "XP", ""};
  if (cls != 'C' && cls != 'I') v.push_back("");
  if (cls != 'C') v.insert(v.end(), {"", "", "", "5 5 5", ""});
  v.push_back("pot.xplor");
  return lines(v);
}

// ELEP at a point: the dimension mode (not for C), the point (its default), the margin of the
// contributing atoms (not for C), the file.
std::string elep_point(char cls) {
  std::vector<std::string> v{"ELEP", "TOT", "PT", ""};
  if (cls != 'C') v.push_back("");
  v.push_back("");
  if (cls != 'C') v.push_back("");
  v.push_back("field.txt");
  return lines(v);
}

// The origin of a Gaussian cube file (bohr), from its third line.
std::vector<double> cube_origin(const std::string& cube) {
  std::istringstream in(cube);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  int natoms = 0;
  std::vector<double> o(3);
  in >> natoms >> o[0] >> o[1] >> o[2];
  return o;
}

// The point of a point file, Angstrom along the cell axes (its "A" line).
std::vector<double> point_of(const std::string& file) {
  std::vector<double> p;
  const auto at = file.find("\nA ");
  if (at == std::string::npos) return p;
  std::istringstream in(file.substr(at + 3));
  for (double v; p.size() < 3 && in >> v;) p.push_back(v);
  return p;
}

struct ByClass {
  const char* name;
  std::string before;  // the command run before the maps
  char cls;
  double cube_margin;       // the margin of the cube around the atoms
  const char* cube_asked;   // the margin question of the cube, or "" when it is not asked
  const char* xplor_asked;  // the margin question of the X-PLOR grid, or ""
  double point_margin;      // the margin of the box whose corner is the default point
  int grid_around_all;      // how often "Grid around all atoms" is asked in the whole run
};

TEST(ElecDialogueByClass, QuestionsAndDefaultsFollowTheClassLeftBefore) {
  const std::vector<ByClass> cases = {
      {"fresh run", "", ' ', 0.2, "Margin around selected Atoms ? [0.2]",
       "Margin around selected atoms ? [3.0]", 3.0, 2},
      {"after STAT", "STAT\nTOT\nXP\n\n\n2.0\n\n\n5 5 5\n\nrho.xplor\n", 'M', 6.0,
       "Margin around selected Atoms ? [6.0]", "Margin around selected atoms ? [4.0]", 4.0, 3},
      {"after CRIT", "CRIT\nSTAT\nTOT\n\ncp.dat\nA\n\n\n\nGcp_Vcp.dat\n", 'C', 3.0, "", "", 4.0, 0},
      {"after INTE", "INTE\nDEN\nTOT\nALL\nEND\n\nZ5\n\nA\n\n9 9 9\n\n", 'I', 8.0,
       "Margin around selected Atoms ? [8.0]", "Margin around selected atoms ? [3.0]", 3.0, 0},
  };
  for (const ByClass& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    library_in_ini(s);
    s.write_file("water.par", Session::read_file(source / "examples/water.par"));
    s.write_file("job.inp", "water.par\n" + c.before + elec_cube(c.cls) + elec_xplor(c.cls) +
                                elep_point(c.cls) + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    EXPECT_EQ(s.console.output.find("refused"), std::string::npos) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    EXPECT_EQ(count(report, "Grid around all atoms ? [Y]/ N :"), static_cast<std::size_t>(c.grid_around_all));
    EXPECT_EQ(count(report, "Margin around selected Atoms ?"), std::string(c.cube_asked).empty() ? 0u : 1u);
    if (*c.cube_asked) {
      EXPECT_NE(report.find(c.cube_asked), std::string::npos) << report;
    }
    if (*c.xplor_asked) {
      EXPECT_NE(report.find(c.xplor_asked), std::string::npos) << report;
    }

    // The cube's origin is the atoms' lowest corner less the margin.
    const std::vector<double> origin = cube_origin(Session::read_file(s.dir / "pot.cube"));
    const double lowest[3] = {kLowestX, kLowestY, kLowestZ};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(origin[i], (lowest[i] - c.cube_margin) * kBohrPerAngstrom, 1e-5);

    const std::string xplor = Session::read_file(s.dir / "pot.xplor");
    EXPECT_NE(xplor.find("-9999"), std::string::npos);
    // The default point is that corner of the point's box.
    const std::vector<double> p = point_of(Session::read_file(s.dir / "field.txt"));
    ASSERT_EQ(p.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], lowest[i] - c.point_margin, 1e-5);
  }
}

// The water model with point charges in place of its valence populations, for the kind COU.
std::string water_with_charges() {
  std::string par = Session::read_file(source / "examples/water.par");
  par.replace(par.find("  6.32"), 6, " -0.80");
  par.replace(par.find("  0.84"), 6, "  0.40");
  par.replace(par.find("  0.84"), 6, "  0.40");
  return par;
}

struct Xplor {
  int header[9] = {};  // NA AMIN AMAX NB BMIN BMAX NC CMIN CMAX
  std::vector<double> values;
  int sections = 0;
};

// An X-PLOR map: two lines, the title count and titles, the index line, the cell, ZYX, then one
// section per plane (its index line, then E12.5 fields), the whole ended by -9999.
Xplor read_xplor(const std::filesystem::path& path) {
  Xplor x;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  int titles = 0;
  in >> titles;
  std::getline(in, line);
  for (int i = 0; i < titles; ++i) std::getline(in, line);
  for (int& v : x.header) in >> v;
  while (std::getline(in, line) && line.rfind("ZYX", 0) != 0) {
  }
  while (std::getline(in, line) && line.find("-9999") == std::string::npos) {
    if (line.find('E') == std::string::npos) {
      ++x.sections;
      continue;
    }
    for (std::size_t at = 0; at + 12 <= line.size(); at += 12)
      x.values.push_back(std::stod(line.substr(at, 12)));
  }
  return x;
}

// After CRIT (which leaves the class C and the kind XP) the X-PLOR dialogue asks nothing: the box is
// the atoms' box widened by 4 A on a 0.1 A step; the map is filled on it and holds the point-charge
// potential at the nodes its file describes.
TEST(ElecDialogueByClass, XplorMapAfterCritHoldsThePotentialOfTheModel) {
  Session s;
  library_in_ini(s);
  s.write_file("water.par", water_with_charges());
  s.write_file(
      "job.inp",
      "water.par\nCRIT\nSTAT\nTOT\n\ncp.dat\nA\n\n\n\nGcp_Vcp.dat\nELEC\nCOU\nXP\n\npot.xplor\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const Xplor x = read_xplor(s.dir / "pot.xplor");
  // 0.1 A steps dividing the 10 A edges; the box from 4 A below the lowest atom to 4 A above the
  // highest (x 4.24298 to 5.75702, y 5 to 5.5858, z 5): nearest(extent / 0.1) + 1 points.
  const int expected[9] = {100, 2, 97, 100, 10, 96, 100, 10, 90};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(x.header[i], expected[i]) << i;
  const int nx = 96, ny = 87, nz = 81;
  EXPECT_EQ(x.sections, nz);
  ASSERT_EQ(x.values.size(), static_cast<std::size_t>(nx) * ny * nz);
  const double atoms[3][4] = {
      {5.0, 5.0, 5.0, -0.8}, {5.75702, 5.5858, 5.0, 0.4}, {4.24298, 5.5858, 5.0, 0.4}};
  int compared = 0;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const double p[3] = {(2 + i) * 0.1, (10 + j) * 0.1, (10 + k) * 0.1};
        double v = 0, nearest = 1e9;
        for (const auto& a : atoms) {
          const double d = std::hypot(p[0] - a[0], p[1] - a[1], p[2] - a[2]);
          nearest = std::min(nearest, d);
          v += a[3] / d;
        }
        if (nearest < 0.5) continue;
        ++compared;
        const double got = x.values[static_cast<std::size_t>(i + nx * (j + ny * k))];
        ASSERT_NEAR(got, v, 1e-4 * std::abs(v) + 1e-5) << i << " " << j << " " << k;
      }
  EXPECT_GT(compared, 600000);
}

}  // namespace
