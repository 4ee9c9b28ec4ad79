// FITQ of a molecule on a special position, whose parameters file is its asymmetric unit (EQUIV): a
// map of the molecule is fitted with each atom tied to its images, a map of the unit alone with the
// atoms alone, and one line says which. Two crystals, each written in the cell and a cell away: a
// dipole pair on the inversion centre of P2(1)/c (EQUIV 55503, 75503 a cell away along a) and a
// water molecule on the 2-fold axis of C2/c (O1 on the axis, MUL 2; EQUIV 55502, 75502).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "atomtypes/element_data.hpp"  // for vdw_radius
#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

// C1 (charge -0.2) and N1 (+0.2) beside the origin, their images through it making the molecule.
std::string p21c_pair(int cells) {
  char text[1200];
  std::snprintf(text, sizeof text,
                "! a dipole pair and its image through the inversion centre at (%d, 0, 0) of P2(1)/c\n"
                "CELL 8.0 9.0 10.0 90.0 100.0 90.0 0.71073\nSYMM 4 P\n X,Y,Z\n -X,1/2+Y,1/2-Z\n -X,-Y,-Z\n"
                " X,1/2-Y,1/2+Z\nEQUIV %d5503\nKAPPA 1\n  1.000000  1.000000\nATOMS 2\n"
                "ATOM  1  C1   MOL  1  %.6f  0.050000  0.030000  1.0  1  C\n  ZX N1 C1_sym%d5503 MON K1\n"
                "UISO 0.030\n  -0.200  0.000\n"
                "ATOM  2  N1   MOL  1  %.6f  0.110000  0.090000  1.0  1  N\n  ZX C1 C1_sym%d5503 MON K1\n"
                "UISO 0.030\n  0.200  0.000\n",
                cells, 5 + 2 * cells, 0.08 + cells, 5 + 2 * cells, 0.20 + cells, 5 + 2 * cells);
  return text;
}

// The shipped water of C2/c, a cell away along a when cells is 1, its valence populations replaced
// by point charges (O1 -0.8, weighted 1/2 at each of its two images on the axis; H1 +0.4).
std::string c2c_water(int cells, bool charges) {
  std::string par = Session::read_file(source / "examples/water_c2c.par");
  const auto replace = [&](const std::string& from, const std::string& to) {
    const auto at = par.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    par.replace(at, from.size(), to);
  };
  if (cells == 1) {
    replace("EQUIV 55502", "EQUIV 75502");
    replace("0.000000  0.150000", "1.000000  0.150000");
    replace("0.108437  0.032454", "1.108437  0.032454");
    for (int k = 0; k < 2; ++k) replace("H1_sym55502", "H1_sym75502");
  }
  if (charges) {
    replace("  6.32  0.00  0.00  0.00  0.00  0.05  0.00  0.00  0.04  0.00",
            " -0.80  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00");
    replace("  0.84  0.00  0.00  0.00  0.12", "  0.40  0.00  0.00  0.00  0.00");
  }
  return par;
}

// ELEC of a kind on an X-PLOR box with a symmetry answer, then FITQ of the map on a shell.
std::string map_and_fit(const std::string& kind, const std::string& symmetry) {
  return "ELEC\n" + kind + "\nXP\n" + symmetry + "\n\n3.0\n\n\n\n\npot.xplor\nFITQ\npot.xplor\n0.5 2.5\nN\n";
}

std::vector<double> charges_in(const std::string& report, int n) {
  std::vector<double> q;
  const auto at = report.find(" charges:\n");
  if (at == std::string::npos) return q;
  std::istringstream in(report.substr(at + 10));
  double x = 0;
  for (int i = 0; i < n && in >> x; ++i) q.push_back(x);
  return q;
}

struct Crystal {
  const char* name;
  std::string par;
  const char* molecule;  // the symmetry answer of the whole molecule
  std::vector<double> molecule_charges, unit_charges;
};

TEST(ChargeFitImages, AMapOfTheMoleculeGivesItsChargesAndAMapOfTheUnitAloneTheUnits) {
  const std::vector<Crystal> crystals = {
      {"P2(1)/c", p21c_pair(0), "55501 55503", {-0.2, 0.2}, {-0.2, 0.2}},
      {"P2(1)/c a cell away", p21c_pair(1), "55501 75503", {-0.2, 0.2}, {-0.2, 0.2}},
      // The unit alone holds half of O1 (Q/MUL), which its own charge takes; tied, O1's two images
      // share one place and carry the whole atom.
      {"C2/c", c2c_water(0, true), "55501 55502", {-0.8, 0.4}, {-0.4, 0.4}},
      {"C2/c a cell away", c2c_water(1, true), "55501 75502", {-0.8, 0.4}, {-0.4, 0.4}},
  };
  for (const Crystal& c : crystals) {
    SCOPED_TRACE(c.name);
    for (const bool molecule : {true, false}) {
      SCOPED_TRACE(molecule ? "the molecule's map" : "the unit's map");
      Session s;
      testing_support::library_in_ini(s);
      s.write_file("model.par", c.par);
      s.write_file("job.inp", "model.par\n" + map_and_fit("COU", molecule ? c.molecule : "55501") + "STOP\n");
      ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
      const std::string report = Session::read_file(s.dir / "job.out");
      const std::vector<double> q = charges_in(report, 2);
      const std::vector<double>& want = molecule ? c.molecule_charges : c.unit_charges;
      ASSERT_EQ(q.size(), 2u) << report;
      EXPECT_NEAR(q[0], want[0], 2e-4);
      EXPECT_NEAR(q[1], want[1], 2e-4);
      const std::string equiv = std::string(c.molecule).substr(6);
      const std::string line =
          molecule ? " ### warning: the model declares EQUIV " + equiv +
                         ": each selected atom's charge is fitted at the atom and its images by " + equiv +
                         " (the molecule), which reproduces the map within "
                   : " ### warning: the model declares EQUIV " + equiv +
                         ": the charges are fitted at the selected atoms alone (the asymmetric unit), which "
                         "reproduces the map within ";
      EXPECT_EQ(testing_support::count(report, line), 1u) << report;
      EXPECT_TRUE(testing_support::has(s.console.output, line));
      // Tied, the charges are the unit's: the molecule's charge counts each atom at each place.
      const auto molecule_charge =
          testing_support::values_after(report, " charge of the molecule, each atom at each of its places:");
      ASSERT_EQ(molecule_charge.size(), molecule ? 1u : 0u);
      if (molecule) {
        EXPECT_NEAR(molecule_charge[0], 0.0, 2e-4);
      }
    }
  }
}

// numpy's least squares on the same shell points, with each atom's basis the sum over its places, of
// the TOT map of the multipolar water of C2/c: the printed charges are numpy's, and a cell away
// they are the same.
const char* const tied_fit_py = R"(
import sys, math
import numpy as np
path, cell, atoms, dmin, dmax = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
a, b, c, al, be, ga = [float(x) for x in cell.split(',')]
al, be, ga = map(math.radians, (al, be, ga))
v = math.sqrt(1 - math.cos(al)**2 - math.cos(be)**2 - math.cos(ga)**2 + 2*math.cos(al)*math.cos(be)*math.cos(ga))
orth = np.array([[a, b*math.cos(ga), c*math.cos(be)],
                 [0, b*math.sin(ga), c*(math.cos(al) - math.cos(be)*math.cos(ga))/math.sin(ga)],
                 [0, 0, c*v/math.sin(ga)]])
lines = open(path).read().splitlines()
counts = [int(x) for x in lines[4].split()]
na, amin, amax, nb, bmin, bmax, nc, cmin, cmax = counts
nx, ny, nz = amax - amin + 1, bmax - bmin + 1, cmax - cmin + 1
values, at = [], 7
for k in range(nz):
    at += 1
    plane = []
    while len(plane) < nx * ny:
        row = lines[at]; at += 1
        plane += [float(row[i:i+12]) for i in range(0, len(row) - 11, 12)]
    values += plane
V = np.array(values)
i, j, k = np.meshgrid(np.arange(nx), np.arange(ny), np.arange(nz), indexing='ij')
frac = np.stack([(amin + i.ravel('F')) / na, (bmin + j.ravel('F')) / nb, (cmin + k.ravel('F')) / nc], axis=1)
p = frac @ orth.T
# atoms: per atom "radius;x y z;x y z..." (fractional places, the atom first), atoms separated by '|'
places, radii = [], []
for atom in atoms.split('|'):
    words = atom.split(';')
    radii.append(float(words[0]))
    xs = []
    for w in words[1:]:
        x = orth @ np.array([float(t) for t in w.split()])
        if all(np.linalg.norm(x - y) >= 0.01 for y in xs):
            xs.append(x)
    places.append(xs)
d = np.full(len(p), 10.0)
for xs, r in zip(places, radii):
    for x in xs:
        d = np.minimum(d, np.linalg.norm(p - x, axis=1) - r)
shell = (d >= dmin) & (d <= dmax)
basis = np.stack([sum(1.0 / np.linalg.norm(p[shell] - x, axis=1) for x in xs) for xs in places], axis=1)
q = np.linalg.lstsq(basis, V[shell], rcond=None)[0]
print(int(shell.sum()), *q)
)";

TEST(ChargeFitImages, TheTiedFitIsNumpysLeastSquaresOnTheSamePoints) {
  QUBREX_REQUIRE_TOOL(testing_support::python_with("numpy"));
  std::vector<double> first;
  for (const int cells : {0, 1}) {
    SCOPED_TRACE(cells);
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("model.par", c2c_water(cells, false));
    const std::string equiv = cells == 0 ? "55502" : "75502";
    s.write_file("job.inp", "model.par\n" + map_and_fit("TOT", "55501 " + equiv) + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
    const std::string report = Session::read_file(s.dir / "job.out");
    const std::vector<double> q = charges_in(report, 2);
    ASSERT_EQ(q.size(), 2u) << report;
    EXPECT_TRUE(testing_support::has(report, "(the molecule), which reproduces the map within")) << report;
    // O1 on the axis -x, y, 1/2 - z (its image shares its place) and H1 with H2, its image.
    const double x0 = cells, xh = 0.108437 + cells, mirror = 2.0 * cells;
    char atoms[400];
    std::snprintf(atoms, sizeof atoms,
                  "%.4f;%.6f 0.15 0.25;%.6f 0.15 0.25|%.4f;%.6f 0.032454 0.25;%.6f 0.032454 0.25",
                  species::vdw_radius(8), x0, mirror - x0, species::vdw_radius(1), xh, mirror - xh);
    s.write_file("tied_fit.py", tied_fit_py);
    const std::string out = (s.dir / "numpy.txt").string();
    const std::string command = testing_support::python_with("numpy").command + " '" +
                                (s.dir / "tied_fit.py").string() + "' '" + (s.dir / "pot.xplor").string() +
                                "' 7.0,5.0,4.6,90,100,90 '" + atoms + "' 0.5 2.5 > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << Session::read_file(out);
    std::istringstream in(Session::read_file(out));
    long long points = 0;
    double qo = 0, qh = 0;
    in >> points >> qo >> qh;
    EXPECT_TRUE(testing_support::has(
        report, "number of grid points selected:" + std::string(9 - std::to_string(points).size(), ' ') +
                    std::to_string(points) + " /"))
        << points << report;
    EXPECT_NEAR(q[0], qo, 6e-5);
    EXPECT_NEAR(q[1], qh, 6e-5);
    if (cells == 0)
      first = q;
    else
      EXPECT_EQ(q, first);
  }
}

}  // namespace
