// Cell metric and orthogonalisation, checked against closed-form crystallographic formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/cellmodule.hpp"
#include "model/molecule_module.hpp"
#include "model/params.hpp"
#include "support/session.hpp"

namespace {

using lib::Mat3;
using lib::Vec3;
// The cell angles are in degrees while std::cos and std::sin take radians, so each angle is
// multiplied by this first.
constexpr double deg = 3.14159265358979323846 / 180.0;

double volume_formula(const Vec3& abc, const Vec3& abg) {
  const double ca = std::cos(abg[0] * deg), cb = std::cos(abg[1] * deg), cg = std::cos(abg[2] * deg);
  return abc[0] * abc[1] * abc[2] * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
}

struct Cell {
  Vec3 abc, abg;
};

class CellMetric : public ::testing::TestWithParam<Cell> {};

TEST_P(CellMetric, OrthogonalisationReproducesTheMetricWithAAlongXAndBInXy) {
  testing_support::Session s;
  const auto [abc, abg] = GetParam();
  auto& mol = params::mol;
  molecule_module::create_molecule(mol, 0, 0, 0, 0);
  molecule_module::set_cell_parameters(mol, abc, abg);
  const Mat3& m = mol.frac2orth;
  // a along x, b in the xy plane.
  EXPECT_EQ(m[1][0], 0.0);
  // These zeros are compared exactly: even a rounding residue such as the 6e-17 that std::cos
  // gives for 90 degrees would fail here.
  EXPECT_EQ(m[2][0], 0.0);
  EXPECT_EQ(m[2][1], 0.0);
  // M^T M stays the same when an axis is mirrored, so the metric comparison below cannot see a
  // flipped frame; the signs of the diagonal settle it.
  EXPECT_GT(m[0][0], 0.0);
  EXPECT_GT(m[1][1], 0.0);
  EXPECT_GT(m[2][2], 0.0);  // right-handed: z along c*
  // M^T M = G, written out from the cell constants.
  const double ca = std::cos(abg[0] * deg), cb = std::cos(abg[1] * deg), cg = std::cos(abg[2] * deg);
  // Each element is the dot product of two cell axes, so the matrix is symmetric. For {5, 6, 7},
  // {90, 100, 90} the a.c element is 35 * cos(100) = -6.08.
  const Mat3 g_formula{{{abc[0] * abc[0], abc[0] * abc[1] * cg, abc[0] * abc[2] * cb},
                        {abc[0] * abc[1] * cg, abc[1] * abc[1], abc[1] * abc[2] * ca},
                        {abc[0] * abc[2] * cb, abc[1] * abc[2] * ca, abc[2] * abc[2]}}};
  const Mat3 g = cellmodule::get_direct_tensor(abc, abg);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double mtm = 0;
      // The columns of frac2orth are the cell axes, so the sum runs over the rows k of columns r
      // and c.
      for (int k = 0; k < 3; ++k) mtm += m[k][r] * m[k][c];
      EXPECT_NEAR(mtm, g_formula[r][c], 1e-10);
      EXPECT_NEAR(g[r][c], g_formula[r][c], 1e-10);
      double identity = 0;
      for (int k = 0; k < 3; ++k) identity += mol.orth2frac[r][k] * m[k][c];
      EXPECT_NEAR(identity, r == c ? 1.0 : 0.0, 1e-12);
    }
  }
  EXPECT_NEAR(cellmodule::get_cell_volume(abc, abg), volume_formula(abc, abg), 1e-9);
  // Conversions go through the same matrices both ways.
  const Vec3 f{0.1, -0.7, 0.35};
  // The negative coordinate also shows that nothing is wrapped into the cell on the way: -0.7 must
  // come back as -0.7, not 0.3.
  const Vec3 back = molecule_module::orth_to_frac(mol, molecule_module::frac_to_orth(mol, f));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], f[k], 1e-12);
  // The reciprocal cell: a* = b c sin(alpha) / V, and the reciprocal of the reciprocal is the cell.
  Vec3 rabc{}, rabg{}, abc2{}, abg2{};
  cellmodule::get_reciprocal_cell(abc, abg, rabc, rabg);
  // Reciprocal lengths carry no factor of 2 pi: the cubic cell of edge 10 gives 10 * 10 / 1000 =
  // 0.1.
  EXPECT_NEAR(rabc[0], abc[1] * abc[2] * std::sin(abg[0] * deg) / volume_formula(abc, abg), 1e-12);
  cellmodule::get_reciprocal_cell(rabc, rabg, abc2, abg2);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(abc2[k], abc[k], 1e-10);
    EXPECT_NEAR(abg2[k], abg[k], 1e-8);
  }
  // The grid axes are the cell axes of the same frame, made unit.
  const Mat3 w = cellmodule::orthogmat();
  const double sg = std::sin(abg[2] * deg);
  // The columns are unit vectors along a, b and c. The last element is what remains of c's unit
  // length along z; for the hexagonal cell it is 45 * 0.866 / (45 * 0.866) = 1. orthogmat() takes
  // no cell, so it must follow set_cell_parameters above.
  const Mat3 w_formula{{{1, cg, cb},
                        {0, sg, (ca - cb * cg) / sg},
                        {0, 0, volume_formula(abc, abg) / (abc[0] * abc[1] * abc[2] * sg)}}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(w[r][c], w_formula[r][c], 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cells, CellMetric,
                         ::testing::Values(Cell{{10, 10, 10}, {90, 90, 90}}, Cell{{5, 6, 7}, {90, 100, 90}},
                                           Cell{{3, 3, 5}, {90, 90, 120}}, Cell{{7, 8, 9}, {80, 95, 105}},
                                           Cell{{4.1, 12.3, 6.6}, {71.5, 88.2, 62.4}}),
                         // Short names: the parameter's bytes would make ctest's names unreadable.
                         [](const ::testing::TestParamInfo<Cell>& info) {
                           // Names follow the position in the list, cell0 to cell4, so a cell
                           // inserted in the middle renames those after it.
                           return "cell" + std::to_string(info.index);
                         });

TEST(CellMetricValues, CubicAndHexagonalExamples) {
  testing_support::Session s;
  auto& mol = params::mol;
  molecule_module::create_molecule(mol, 0, 0, 0, 0);
  molecule_module::set_cell_parameters(mol, {10, 10, 10}, {90, 90, 90});
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(mol.frac2orth[r][c], r == c ? 10.0 : 0.0, 1e-14);
      EXPECT_NEAR(mol.orth2frac[r][c], r == c ? 0.1 : 0.0, 1e-15);
    }
  cellmodule::crystal();
  // The coefficient is the square of that value: (1 / 20)^2 = 0.0025.
  EXPECT_NEAR(cellmodule::state.sthl_coef[0], 0.0025, 1e-15);  // (1,0,0): sin(theta)/lambda = 1/(2a)
  EXPECT_NEAR(cellmodule::state.sthl_coef[3], 0.0, 1e-15);
  Vec3 rabc{}, rabg{};
  cellmodule::get_reciprocal_cell({3, 3, 5}, {90, 90, 120}, rabc, rabg);
  // With alpha and beta at 90, gamma* is 180 - 120 = 60 and a* is 1 / (3 * 0.866) = 0.385, longer
  // than 1/a.
  EXPECT_NEAR(rabg[2], 60.0, 1e-9);
  EXPECT_NEAR(rabc[0], 1.0 / (3 * std::sin(120 * deg)), 1e-12);
  EXPECT_NEAR(cellmodule::get_cell_volume({3, 3, 5}, {90, 90, 120}), 9 * 5 * std::sin(120 * deg), 1e-10);
}

}  // namespace
