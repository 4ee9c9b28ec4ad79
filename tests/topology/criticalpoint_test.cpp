// The critical-point search driver on synthetic molecules: every critical point of benzene and
// cubane is found (Poincare-Hopf), the set maps onto itself under the point group, and the files of
// the search are written and closed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/critpoint.hpp"         // for the labels the plane listings read
#include "support/session.hpp"         // for a clean session with a scripted console
#include "topology/criticalpoint.hpp"  // for criticalpoint, count_critical_points
#include "topology_fixture.hpp"

namespace {

using namespace topology_test;
using testing_support::Session;

std::vector<Atom> cubane() {
  std::vector<Atom> atoms;
  int k = 0;
  const double c = 0.78, h = c * (1.0 + 1.09 / (c * std::sqrt(3.0)));
  for (int sx : {-1, 1})
    for (int sy : {-1, 1})
      for (int sz : {-1, 1}) {
        ++k;
        atoms.push_back({"C" + std::to_string(k), "C", {sx * c, sy * c, sz * c}, 6.0, kCarbonZeta});
        atoms.push_back({"H" + std::to_string(k), "H", {sx * h, sy * h, sz * h}, 1.0, kHydrogenZeta});
      }
  return atoms;
}

// Runs a search of type letter with default answers (cp.dat, atoms, iterations, Gcp_Vcp.dat).
void search(Session& s, const std::vector<Atom>& atoms, const std::string& letter) {
  const auto list = install(atoms);
  for (const char* line : {"", letter.c_str(), "", "", "", ""}) s.console.input.push_back(line);
  topology::criticalpoint("CRIT", promolecule(atoms), list, static_cast<int>(list.size()));
}

std::vector<Vec3> unique_points() {
  std::vector<Vec3> points;
  for (const auto& rec : topology::state.records)
    if (!rec.redundant) points.push_back(rec.cp.P);
  return points;
}

bool has_point(const std::vector<Vec3>& points, const Vec3& p) {
  for (const auto& q : points)
    if (std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]) < 2e-3) return true;
  return false;
}

TEST(CriticalPointSearch, BenzeneSatisfiesPoincareHopfAndItsSymmetry) {
  Session s;
  const auto atoms = benzene();
  search(s, atoms, "A");
  const auto counts = topology::count_critical_points();
  EXPECT_EQ(counts.b, 12);
  EXPECT_EQ(counts.r, 1);
  EXPECT_EQ(counts.c, 0);
  EXPECT_EQ(static_cast<int>(atoms.size()) - counts.b + counts.r - counts.c, 1);
  // The set maps onto itself under the rotation by 60 degrees about the axis and the mirror planes.
  const auto points = unique_points();
  for (const auto& p : points) {
    const double c = std::cos(M_PI / 3.0), sn = std::sin(M_PI / 3.0);
    EXPECT_TRUE(has_point(points, {c * p[0] - sn * p[1], sn * p[0] + c * p[1], p[2]})) << p[0] << " " << p[1];
    EXPECT_TRUE(has_point(points, {p[0], -p[1], p[2]})) << p[0] << " " << p[1];
  }
  // The files of the search are written and closed; the plane listings see the labels.
  EXPECT_TRUE(std::filesystem::exists(s.dir / "cp.dat"));
  EXPECT_TRUE(std::filesystem::exists(s.dir / "Gcp_Vcp.dat"));
  EXPECT_EQ(critpoint::state.LABCRIT[0], "cp1  ");
  EXPECT_EQ(atom_contrib::state.ncontrib_crit, static_cast<int>(topology::state.records.size()));
}

// The search leaves the bond table of the model as it found it: later commands still read it.
TEST(CriticalPointSearch, BondTableIsKept) {
  Session s;
  const auto atoms = benzene();
  const auto list = install(atoms);
  params::mol.nbonds.assign(atoms.size(), 3);
  params::mol.bond.assign(atoms.size(), {1, 2, 3, 0, 0, 0, 0, 0});
  for (const char* line : {"", "B", "", "", "", ""}) s.console.input.push_back(line);
  topology::criticalpoint("CRIT", promolecule(atoms), list, static_cast<int>(list.size()));
  EXPECT_EQ(params::mol.nbonds, std::vector<int>(atoms.size(), 3));
  EXPECT_EQ(params::mol.bond[5][2], 3);
  EXPECT_EQ(topology::count_critical_points().b, 12);  // type B: six C-C and six C-H bonds
}

TEST(CriticalPointSearch, CubaneSatisfiesPoincareHopf) {
  Session s;
  const auto atoms = cubane();
  search(s, atoms, "A");
  const auto counts = topology::count_critical_points();
  EXPECT_EQ(counts.b, 20);
  EXPECT_EQ(counts.r, 6);
  EXPECT_EQ(counts.c, 1);
  EXPECT_EQ(static_cast<int>(atoms.size()) - counts.b + counts.r - counts.c, 1);
  EXPECT_TRUE(has_point(unique_points(), {0, 0, 0}));  // the cage point
}

// Type P with search type 1 minimises the field from the position given: from near the centre of
// cubane it reaches the cage point, the minimum that the symmetry of the cube puts at the centre.
TEST(CriticalPointSearch, PositionSearchMinimisingTheFieldFindsTheCageAtTheCentre) {
  Session s;
  const auto atoms = cubane();
  const auto list = install(atoms);
  for (const char* line : {"", "P", "1", "", "0.05 0.03 -0.04"}) s.console.input.push_back(line);
  topology::criticalpoint("CRIT", promolecule(atoms), list, static_cast<int>(list.size()));
  ASSERT_EQ(topology::state.records.size(), 1u);
  const auto& cage = topology::state.records[0];
  EXPECT_EQ(cage.sign, 3);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(cage.cp.P[a], 0.0, 1e-4) << a;
}

}  // namespace
