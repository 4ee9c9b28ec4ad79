// Distances in the cell metric against hand-worked values, the element corrections, and the bond
// search against a brute-force search over every pair.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "atomtypes/element_data.hpp"
#include "model/cellmodule.hpp"
#include "model/params.hpp"
#include "selection/bonds.hpp"
#include "selection/distances.hpp"
#include "selection_fixture.hpp"

namespace {

using lib::Vec3;
using selection_testing::SelectionSession;

// A model of atoms at fractional positions in a cell, built directly.
void place(const Vec3& cell, const Vec3& angles, const std::vector<std::pair<std::string, Vec3>>& atoms) {
  auto& mol = params::mol;
  mol = molecule_module::molecule{};
  mol.cell = cell;
  mol.angles = angles;
  molecule_module::set_matrix(mol);
  mol.natom = static_cast<int>(atoms.size());
  mol.atom.clear();
  for (const auto& [chem, xyz] : atoms) {
    atome_module::atomtype a;
    a.name = lib::fit(chem, 5);
    a.chem = lib::fit(chem, 4);
    a.xyz = xyz;
    a.occ = 1.0;
    a.amu = 1.0;
    mol.atom.push_back(a);
  }
  mol.atomread = mol.atom;
}

TEST(Distances, CellMetricRemovesWholeCellsOnly) {
  SelectionSession s;
  struct Case {
    Vec3 a, b;
    double expected;
  };
  // Cubic cell of 10 A: no nearest-image search, whole cells removed unless nothing is left.
  const Case cases[] = {{{0.05, 0, 0}, {0.95, 0, 0}, 9.0}, {{1.2, 0, 0}, {0, 0, 0}, 2.0},
                        {{-1.2, 0, 0}, {0, 0, 0}, 2.0},    {{1.0, 0, 0}, {0, 0, 0}, 10.0},
                        {{1.0, 0.3, 0}, {0, 0, 0}, 3.0},   {{0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}, 0.0}};
  for (const auto& c : cases) {
    place({10, 10, 10}, {90, 90, 90}, {{"C", c.a}, {"C", c.b}});
    EXPECT_NEAR(selection::dist(1, 2), c.expected, 1e-12);
  }
  EXPECT_NE(s.check().find("dx "), std::string::npos);  // the coinciding pair is traced
  // Monoclinic a = 5, b = 6, c = 7, beta = 100: f.G.f written out by hand.
  place({5, 6, 7}, {90, 100, 90}, {{"C", {0.1, 0, 0.1}}, {"C", {0, 0, 0}}});
  const double expected = std::sqrt(0.25 + 0.49 + 2 * 0.1 * 0.1 * 35 * std::cos(100 * std::acos(-1.0) / 180));
  EXPECT_NEAR(selection::dist(1, 2), expected, 1e-12);
  EXPECT_NEAR(expected, 0.7864, 5e-5);
}

TEST(Distances, ElementCorrectionsAndNearestPoint) {
  SelectionSession s;
  struct Case {
    const char* symbol;
    double single, dp;
  };
  const Case cases[] = {{"H   ", 0.4, 0.4},        {"D   ", 0.4, 0.4},         {"Q   ", 1.0, 0.3},
                        {"Xx  ", 0.3, 0.3},        {"C   ", -0.0194, -0.0194}, {"Cl  ", -0.2714, -0.2714},
                        {"I   ", -0.7302, -0.7302}};
  for (const auto& c : cases) {
    EXPECT_NEAR(selection::distdelta(c.symbol), c.single, 5e-5) << c.symbol;
    EXPECT_NEAR(selection::distdelta_dp(c.symbol), c.dp, 5e-5) << c.symbol;
  }
  const std::vector<Vec3> points{{0, 0, 3}, {4, 0, 0}, {0, 200, 0}};
  EXPECT_DOUBLE_EQ(selection::distmol({0, 0, 0}, points), 3.0);
  EXPECT_DOUBLE_EQ(selection::distmol({0, 0, 0}, {}), 100.0);
}

struct BondCase {
  const char* what;
  std::vector<std::pair<std::string, Vec3>> atoms;
  int nbonds_first;
};

TEST(Bonds, WindowsOfDistanceAndRadii) {
  SelectionSession s;
  const BondCase cases[] = {
      {"C=O 1.23 A", {{"C", {0, 0, 0}}, {"O", {0.123, 0, 0}}}, 1},
      {"H-H 0.74 A", {{"H", {0, 0, 0}}, {"H", {0.074, 0, 0}}}, 1},
      {"H-H 0.60 A is below the distance window", {{"H", {0, 0, 0}}, {"H", {0.060, 0, 0}}}, 0},
      {"I-I 2.70 A is beyond the distance window", {{"I", {0, 0, 0}}, {"I", {0.270, 0, 0}}}, 0},
      {"Q takes part in no bond", {{"Q", {0, 0, 0}}, {"O", {0.123, 0, 0}}}, 0},
      {"an unknown element takes part in no bond", {{"Xx", {0, 0, 0}}, {"O", {0.123, 0, 0}}}, 0},
      // 1.78 A apart, e = 0.26: a bond, whichever boxes the two carbons fall in.
      {"C-C 1.78 A",
       {{"H", {0, 0, 0}}, {"C", {0.176, 0.5, 0.5}}, {"C", {0.354, 0.5, 0.5}}, {"H", {0.5, 0, 0}}},
       0},
  };
  for (const auto& c : cases) {
    place({10, 10, 10}, {90, 90, 90}, c.atoms);
    selection::bonds_create();
    const auto& mol = params::mol;
    EXPECT_EQ(mol.bonds_done, 1);
    EXPECT_EQ(mol.nbonds[0], c.nbonds_first) << c.what;
  }
  const auto& mol = params::mol;  // the last case: the two carbons
  EXPECT_EQ(mol.nbonds[1], 1);
  EXPECT_EQ(mol.bond[1][0], 3);
  EXPECT_EQ(mol.nbonds_C[2], 1);

  // Counts by element: O bonded to H (and D counts as H) and to C.
  place({10, 10, 10}, {90, 90, 90},
        {{"O", {0.5, 0.5, 0.5}}, {"D", {0.596, 0.5, 0.5}}, {"C", {0.5, 0.643, 0.5}}});
  selection::bonds_create();
  EXPECT_EQ(mol.nbonds[0], 2);
  EXPECT_EQ(mol.nbonds_H[0], 1);
  EXPECT_EQ(mol.nbonds_C[0], 1);
  EXPECT_EQ(mol.nbonds_O[1], 1);
}

TEST(Bonds, BoxSearchFindsWhatEveryPairSearchFinds) {
  SelectionSession s;
  // A dense random cluster in an oblique cell: every candidate distance, every box boundary.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const char* kinds[] = {"C", "H", "N", "O", "S"};
  std::vector<std::pair<std::string, Vec3>> atoms;
  for (int i = 0; i < 300; ++i)
    atoms.push_back({kinds[i % 5], {0.1 + 0.5 * u(rng), 0.2 + 0.5 * u(rng), 0.1 + 0.6 * u(rng)}});
  place({21.0, 23.0, 19.0}, {73.0, 104.0, 112.0}, atoms);
  const auto& mol = params::mol;
  const auto g = cellmodule::get_direct_tensor(mol.cell, mol.angles);
  selection::bonds_create();
  int found = 0;
  std::vector<std::vector<int>> expected(atoms.size());
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    for (std::size_t j = i + 1; j < atoms.size(); ++j) {
      Vec3 d{};
      for (int k = 0; k < 3; ++k) d[k] = atoms[i].second[k] - atoms[j].second[k];
      const double s2 = lib::metric_dot(g, d, d);
      if (s2 < 0.4 - 1e-5 || s2 > 7.0 + 1e-5) continue;
      const double e = std::sqrt(s2) - species::covalent_radius(species::zatomic(atoms[i].first)) -
                       species::covalent_radius(species::zatomic(atoms[j].first));
      // Pairs within single-precision rounding of a window edge may go either way.
      if (std::abs(e + 0.5) < 1e-5 || std::abs(e - 0.3) < 1e-5 || std::abs(s2 - 0.4) < 1e-5 ||
          std::abs(s2 - 7.0) < 1e-5)
        continue;
      if (e >= -0.5 && e <= 0.3) {
        expected[i].push_back(static_cast<int>(j) + 1);
        expected[j].push_back(static_cast<int>(i) + 1);
        ++found;
      }
    }
  }
  ASSERT_GT(found, 100);
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    std::sort(expected[i].begin(), expected[i].end());
    if (expected[i].size() > 8) continue;  // rows are capped at 8 partners
    std::vector<int> got(mol.bond[i].begin(), mol.bond[i].begin() + mol.nbonds[i]);
    EXPECT_EQ(got, expected[i]) << "atom " << i + 1;
  }
}

}  // namespace
