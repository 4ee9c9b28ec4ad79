// Mask grids: closest atoms against a brute-force search, the plane and cylinder ramps at their edge
// values, the van der Waals distances, the molecular envelope of one atom, the shapes' reshaping,
// the refusal of a species that names no element, and the progress lines of the distance grid.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "atomtypes/chemtypes.hpp"
#include "atomtypes/element_data.hpp"
#include "maps/plane_masks.hpp"
#include "maps/shape_surfaces.hpp"
#include "maps/vdw_masks.hpp"
#include "maps_fixture.hpp"
#include "selection/bonds.hpp"
#include "shell/errors.hpp"
#include "support/plane_lines.hpp"

namespace {

using maps_testing::MapSession;
using maps_testing::Vec3;

const auto& gm = gridmodule::state;

// Contributing atoms of the given species names at Cartesian positions.
void place_atoms(const std::vector<std::pair<std::string, Vec3>>& atoms) {
  auto& species_list = atomtypemodule::state.chemicallist;
  species_list.clear();
  atom_contrib::contrib_list list;
  for (const auto& [name, xyz] : atoms) {
    atomtypemodule::chemspecies sp;
    sp.chemtype = (name + "    ").substr(0, 4);
    species_list.push_back(sp);
    atom_contrib::atomcontrib e;
    e.xyz = xyz;
    e.natom = static_cast<int>(list.size()) + 1;
    e.nchem = static_cast<int>(species_list.size());
    list.push_back(e);
  }
  atomtypemodule::state.nchemlist = static_cast<int>(species_list.size());
  atom_contrib::state.ncontrib_dens = static_cast<int>(list.size());
  atom_contrib::state.contrib_dens = std::move(list);
}

TEST(VdwMasks, ClosestAtomAgainstBruteForceWithTheFirstAtomWinningTies) {
  MapSession s;
  std::mt19937 gen(12);
  std::uniform_real_distribution<double> u(0.0, 6.0);
  const char* names[] = {"C", "O", "H", "N", "S"};
  std::vector<std::pair<std::string, Vec3>> atoms;
  for (int n = 0; n < 12; ++n) atoms.push_back({names[n % 5], Vec3{u(gen), u(gen), u(gen)}});
  // Two carbons at the same distance from the node at the origin: the earlier one is the closest.
  atoms.push_back({"C", Vec3{-1.0, 0.0, 0.0}});
  atoms.push_back({"C", Vec3{0.0, -1.0, 0.0}});
  place_atoms(atoms);
  MapSession::square_grid({-1.0, -1.0, -1.0}, 1.0, {8, 8, 8});
  s.answers("Z\n0 0\n");
  maps::charj2_vdwr();
  const maps::SurfaceAtoms table = maps::surface_atoms();
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) {
        const Vec3 p{-1.0 + i, -1.0 + j, -1.0 + k};
        double best = 1e300;
        int best_z = -1;
        for (std::size_t a = 0; a < atoms.size(); ++a) {
          const auto& x = atoms[a].second;
          const double d = std::sqrt((p[0] - x[0]) * (p[0] - x[0]) + (p[1] - x[1]) * (p[1] - x[1]) +
                                     (p[2] - x[2]) * (p[2] - x[2]));
          const double measure = d / table.rv[a] - 1.0;
          if (measure < best) {
            best = measure;
            best_z = table.Z[a];
          }
        }
        EXPECT_EQ(gm.GRIDVALUE[static_cast<std::size_t>(i + 8 * (j + 8 * k))], best_z) << i << j << k;
      }
  double X = 0;
  int Z = 0, index = 0;
  maps::dist_vdwr(table, Vec3{0, 0, 0}, 'D', X, Z, index);
  EXPECT_EQ(index, 13);  // the first of the two equidistant carbons
  EXPECT_FALSE(std::filesystem::exists(s.dir / "zatomic.grd"));
}

TEST(VdwMasks, DistancesToSurfacesAndTheSmoothedSurface) {
  MapSession s;
  place_atoms({{"C", Vec3{0, 0, 0}}, {"C", Vec3{3.0, 0, 0}}});
  const maps::SurfaceAtoms table = maps::surface_atoms();
  const double rv = species::vdw_radius(6), rc = species::covalent_radius(6);
  double X = 0;
  int Z = 0, index = 0;
  maps::dist_vdwr(table, Vec3{0, 0, -2.2}, 'D', X, Z, index);
  EXPECT_NEAR(X, 2.2 - rv, 1e-12);
  EXPECT_EQ(Z, 6);
  maps::dist_vdwr(table, Vec3{0, 0, -2.2}, 'C', X, Z, index);
  EXPECT_NEAR(X, 2.2 - rc, 1e-12);
  maps::dist_vdwr(table, Vec3{0, 0, -2.2}, 'N', X, Z, index);
  EXPECT_NEAR(X, 2.2, 1e-12);
  maps::dist_vdwr(table, Vec3{0, 0, -2.2}, 'R', X, Z, index);
  EXPECT_NEAR(X, 2.2 / rv - 1.0, 1e-12);
  // Equidistant from both atoms: lowered by 0.3^2, then scaled by the radius.
  maps::dist_vdwr(table, Vec3{1.5, 0, 0}, 'S', X, Z, index);
  EXPECT_NEAR(X, (1.5 / rv - 1.0 - 0.09) * rv, 1e-12);
  EXPECT_EQ(index, 1);
}

TEST(VdwMasks, DistanceShellsAndAtomicNumberGrids) {
  MapSession s;
  place_atoms({{"C", Vec3{0, 0, 0}}});
  const double rv = species::vdw_radius(6);
  // Nodes at the nucleus and 0.5 A outside the surface; "0 0" keeps the distances (negated).
  MapSession::square_grid({0.0, 0.0, 0.0}, rv + 0.5, {2, 1, 1});
  s.answers("D\n0 0\nD\n1 0\nDZ\n0 0\n");
  maps::charj2_vdwr();
  EXPECT_NEAR(gm.GRIDVALUE[0], rv, 1e-12);
  EXPECT_NEAR(gm.GRIDVALUE[1], -0.5, 1e-12);
  EXPECT_EQ(calcul_option::state.property_code, "    ");
  // Cut-offs entered as (1, 0) act as (0, 1), bounds included.
  maps::charj2_vdwr();
  EXPECT_EQ(gm.GRIDVALUE[0], 0.0);
  EXPECT_EQ(gm.GRIDVALUE[1], 1.0);
  EXPECT_EQ(calcul_option::state.property_code, "M   ");
  EXPECT_NE(s.report().find("cut-offs around surface:     1.00     0.00"), std::string::npos);
  maps::charj2_vdwr();
  EXPECT_EQ(gm.GRIDVALUE[0], 6.0);
  EXPECT_TRUE(std::filesystem::exists(s.dir / "zatomic.grd"));
}

TEST(VdwMasks, UnknownSpeciesStopsWithItsName) {
  MapSession s;
  place_atoms({{"C", Vec3{0, 0, 0}}, {"Xq", Vec3{1, 0, 0}}});
  MapSession::square_grid({0.0, 0.0, 0.0}, 1.0, {2, 1, 1});
  s.answers("D\n0 0\n");
  EXPECT_THROW(maps::charj2_vdwr(), shell::RunEnd);
  EXPECT_NE(s.report().find("chemical species Xq"), std::string::npos);
}

TEST(PlaneMasks, PlaneAndCylinderRampsAtTheirEdges) {
  MapSession s;
  MapSession::square_grid({-0.15, 0.0, 0.0}, 0.1, {4, 1, 1});
  s.answers("\n2 0 0 0\n1 0 0 0\n0 1 0 0\n2\n");
  maps::charj2_plan_mask();
  EXPECT_EQ(gm.GRIDVALUE[0], -1.0);
  EXPECT_NEAR(gm.GRIDVALUE[1], -0.5, 1e-12);
  EXPECT_NEAR(gm.GRIDVALUE[2], 0.5, 1e-12);
  EXPECT_EQ(gm.GRIDVALUE[3], 1.0);
  MapSession::square_grid({-0.03, 0.0, 0.0}, 0.06, {2, 1, 1});  // half as wide a ramp
  maps::charj2_plan_mask();
  EXPECT_NEAR(gm.GRIDVALUE[0], -0.6, 1e-12);
  EXPECT_NEAR(gm.GRIDVALUE[1], 0.6, 1e-12);
  // Cylinder around the z axis, radius 2: distances 1.6, 1.9, 2.2 along x.
  MapSession::square_grid({1.6, 0.0, 0.0}, 0.3, {3, 1, 1});
  maps::charj2_cyli_mask();
  EXPECT_EQ(gm.GRIDVALUE[0], -1.0);
  EXPECT_NEAR(gm.GRIDVALUE[1], 0.5, 1e-12);
  EXPECT_EQ(gm.GRIDVALUE[2], 1.0);
}

TEST(Envelope, ProbeLengthsAndOneCarbonOnAPlane) {
  MapSession s;
  EXPECT_NEAR(maps::next_probe_length(), 2.4985, 5e-5);
  EXPECT_NEAR(maps::next_probe_length(), 2.8943, 5e-5);
  EXPECT_NEAR(maps::next_probe_length(), 3.1769, 5e-5);
  maps::reset_envelope();

  place_atoms({{"C", Vec3{4.03, 4.03, 0.0}}});  // node (41, 41) of the plane
  MapSession::square_grid({0.0, 0.0, 0.0}, 0.1, {101, 81, 1});
  std::vector<int> labels(gm.GRIDVALUE.size());
  maps::surf_molenv(labels);
  auto at = [&](int di) { return static_cast<std::size_t>(40 + di + 101 * 40); };
  const std::vector<std::pair<int, int>> expected_labels = {{0, 20}, {8, 20}, {9, 7}, {17, 7},
                                                            {18, 2}, {32, 2}, {33, 0}};
  for (const auto& [offset, label] : expected_labels) EXPECT_EQ(labels[at(offset)], label) << offset;
  EXPECT_EQ(gm.GRIDVALUE[at(0)], -1.5);
  // The nearest free node is (32, 1) steps from the atom (32^2 + 1 > 32^2), not (33, 0).
  EXPECT_NEAR(gm.GRIDVALUE[at(20)], 1.5 - 0.1 * std::sqrt(12.0 * 12 + 1), 1e-12);
  EXPECT_NEAR(gm.GRIDVALUE[at(10)], 1.5 - 0.1 * std::sqrt(22.0 * 22 + 1), 1e-12);  // decided in the 3 A stage
  EXPECT_EQ(gm.GRIDVALUE[at(45)], 1.5);
  for (double v : gm.GRIDVALUE) EXPECT_NE(v, 5.0);
  EXPECT_EQ(maps::envelope_state.s, 3.0);
}

TEST(Envelope, FineStepsNeedNoFixedNeighbourhood) {
  MapSession s;
  place_atoms({{"H", Vec3{1.505, 1.505, 0.0}}});
  MapSession::square_grid({0.0, 0.0, 0.0}, 0.05, {61, 61, 1});  // stage-2 radius of 60 steps
  std::vector<int> labels(gm.GRIDVALUE.size());
  maps::surf_molenv(labels);
  for (double v : gm.GRIDVALUE) {
    EXPECT_GE(v, -1.5);
    EXPECT_LE(v, 1.5);
  }
}

TEST(Shapes, NegativeValuesReshaped) {
  MapSession s;
  magnat_module::state.p[0] = 1.0;
  std::vector<double> g{-1.0, -0.5, -0.1, 0.3};
  maps::surf_empty(4, 1, 1, g);
  EXPECT_DOUBLE_EQ(g[0], 2.0);
  EXPECT_DOUBLE_EQ(g[1], 0.25);
  EXPECT_NEAR(g[2], -0.07, 1e-15);
  EXPECT_EQ(g[3], 0.3);
}

}  // namespace

namespace {

// The hydrogen and oxygen shapes on the water example: the bond table they read, and a finite
// grid whose hydrogen caps and oxygen lobes are shaped.
TEST(Shapes, WaterBondsAndShapedMask) {
  MapSession s;
  s.load(maps_testing::water());
  s.install_atoms("TOT");
  selection::bonds_create();
  const auto& mol = params::mol;
  EXPECT_EQ(mol.nbonds[0], 2);
  EXPECT_EQ(mol.nbonds_H[0], 2);
  EXPECT_EQ(mol.nbonds_O[1], 1);
  EXPECT_EQ(mol.bond[1][0], 1);
  MapSession::square_grid({3.0, 3.5, 4.0}, 0.25, {17, 15, 9});
  s.answers("DM\n0 0\n\n");
  maps::charj2_vdwr();
  EXPECT_EQ(magnat_module::state.p[0], 1.0);
  for (double v : gm.GRIDVALUE) EXPECT_TRUE(std::isfinite(v));
  EXPECT_NE(s.report().find("scale factor ? [1.0] :"), std::string::npos);
}

TEST(Shapes, AnalyticHydrogenDependsOnlyOnTheGrid) {
  MapSession s;
  MapSession::square_grid({0.0, 0.0, 0.0}, 0.2, {11, 11, 15});
  s.answers("H\n0 0\nH\n0 0\n");
  place_atoms({{"C", Vec3{0, 0, 0}}});
  maps::charj2_vdwr();
  const std::vector<double> first = gm.GRIDVALUE;
  place_atoms({{"O", Vec3{1, 2, 3}}, {"N", Vec3{0, 1, 0}}});
  maps::charj2_vdwr();
  EXPECT_EQ(first, gm.GRIDVALUE);
}

}  // namespace

namespace {

TEST(VdwMasks, ParallelMasksAndEnvelopeEqualSerialOnes) {
  MapSession s;
  place_atoms({{"C", Vec3{1.0, 1.1, 0.9}}, {"O", Vec3{2.2, 1.0, 1.0}}, {"H", Vec3{0.4, 1.9, 1.2}}});
  s.answers("S\n0 0\nE\n0 1\nS\n0 0\nE\n0 1\n");
  std::vector<std::vector<double>> grids_of;
  for (int threads : {1, 8}) {
    omp_set_num_threads(threads);
    for (int kind = 0; kind < 2; ++kind) {
      maps::reset_envelope();
      MapSession::square_grid({-1.0, -1.0, -1.0}, 0.15, {33, 31, 27});
      maps::charj2_vdwr();
      grids_of.push_back(gm.GRIDVALUE);
    }
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(grids_of[0], grids_of[2]);
  EXPECT_EQ(grids_of[1], grids_of[3]);
}

}  // namespace

namespace {

using testing_support::PlaneLines;

// The distance grid of MASK shows each plane's progress line as soon as that plane and the planes
// before it are done: on one thread before the next plane is begun, on four never before its plane
// and those before it are whole; the console is that of one thread.
TEST(VdwMasks, EachPlaneLineComesAsItsPlaneIsDone) {
  MapSession s;
  place_atoms({{"C", Vec3{1.05, 1.1, 0.95}}, {"O", Vec3{2.2, 1.05, 1.0}}});
  s.answers("N\n0 0\nN\n0 0\n");
  std::string one_thread_console;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    MapSession::square_grid({-1.0, -1.0, -1.0}, 0.2, {9, 8, 11});
    const std::size_t before = s.console.output.size();
    std::vector<PlaneLines::Line> seen;
    {
      PlaneLines lines(s.console, threads == 1 ? PlaneLines::one_thread : PlaneLines::many_threads);
      maps::charj2_vdwr();
      seen = lines.seen();
    }
    ASSERT_EQ(seen.size(), 4u);  // planes 1, 2, 10 and 11
    for (const auto& line : seen) {
      EXPECT_EQ(line.filled_through, line.plane_nodes * line.plane) << line.plane;
      EXPECT_EQ(line.filled_after, 0u) << line.plane;
    }
    const std::string console = s.console.output.substr(before);
    if (threads == 1)
      one_thread_console = console;
    else
      EXPECT_EQ(console, one_thread_console);
  }
  omp_set_num_threads(omp_get_num_procs());
}

}  // namespace
