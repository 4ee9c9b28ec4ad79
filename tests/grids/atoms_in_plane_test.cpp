// Items listed on a plane map: inside the map box widened by the margin and the slab depth of their
// kind, once each, with their labels.
#include <gtest/gtest.h>

#include "grid_fixture.hpp"
#include "grids/atoms_in_plane.hpp"
#include "shell/gridmodule.hpp"

namespace {

using grid_testing::GridSession;
using grid_testing::Vec3;

const auto& gm = gridmodule::state;

atom_contrib::atomcontrib item(const Vec3& p, int natom) {
  atom_contrib::atomcontrib c;
  c.xyz = p;
  c.natom = natom;
  return c;
}

// Plane map X and Y from -2 to 3, one plane at 0; atoms and images placed around its edges.
void plane_with_items(const std::string& property) {
  grid_testing::make_model({{"C1", {0, 0, 0}}, {"O1", {0, 0, 0}}});
  params::mol.atom[1].chem = "O   ";
  calcul_option::state.property_code = property;
  gridmodule::state.grid_lim = {{{-3.0, 2.0}, {-2.0, 3.0}, {0.0, 0.0}}};
  auto& ac = atom_contrib::state;
  ac.contrib_visible = {item({3.49, 0, 0}, 1), item({3.51, 0, 0}, 2), item({0, 0, 1.4}, 2),
                        item({0, -2.4, 0}, 1), item({0, -2.6, 0}, 1)};
  ac.ncontrib_visible = 5;
  ac.contrib_crit = {item({1.0, 1.0, 1.4}, 0), item({1.0, 1.0, 0.7}, 0), item({3.49, 0.02, 0.0}, 0)};
  ac.ncontrib_crit = 3;
}

TEST(Atominplane, MarginDepthAndDuplicates) {
  GridSession s;
  plane_with_items("L   ");
  grids::atominplane(atom_contrib::state.contrib_visible, 5, params::mol.maskatom);
  // Atoms: 3.49 beyond... in, 3.51 out, 1.4 above the plane in, Y 2.4 below Ymin in, 2.6 out.
  // Critical points: 1.4 above out (0.8 limit), 0.7 in, the one 0.02 from the first atom not repeated.
  ASSERT_EQ(gm.natoms_plane, 4);
  ASSERT_EQ(gm.ATOMGRID.size(), 4u);
  EXPECT_EQ(gm.ATOMGRID[1][2], 1.4);
  EXPECT_EQ(gm.ATOMGRID[3][2], 0.7);
  EXPECT_EQ(gm.LAB1[0], "C1   ");
  EXPECT_EQ(gm.LAB2[0], "RES");
  EXPECT_EQ(gm.LAB3[0], "   1");
  EXPECT_EQ(gm.LATCHEM[1], "O   ");
  EXPECT_EQ(gm.show_depth, 0.3);
  // With every atom selected nothing is asked.
  EXPECT_EQ(s.check().find("Display only Selected atoms"), std::string::npos);
}

TEST(Atominplane, CriticalPointsOnlyOnLaplacianAndGradientMaps) {
  GridSession s;
  plane_with_items("D   ");
  grids::atominplane(atom_contrib::state.contrib_visible, 5, params::mol.maskatom);
  EXPECT_EQ(gm.natoms_plane, 3);
  EXPECT_EQ(atom_contrib::state.ncontrib_crit, 0);
}

TEST(Atominplane, SelectedAtomsOnly) {
  GridSession s;
  plane_with_items("D   ");
  params::mol.maskatom[1] = 0;
  s.commands({"S"});
  const atom_contrib::contrib_list selected{item({0.5, 0.5, 0.0}, 1)};
  grids::atominplane(selected, 1, params::mol.maskatom);
  EXPECT_EQ(gm.natoms_plane, 1);
  EXPECT_EQ(gm.ATOMGRID[0][0], 0.5);
  EXPECT_NE(s.check().find("Display only Selected atoms"), std::string::npos);
}

TEST(AtominplaneSimpl, AllAtomImagesWithoutQuestion) {
  GridSession s;
  plane_with_items("L   ");
  grids::atominplane_simpl();
  EXPECT_EQ(gm.natoms_plane, 3);
  EXPECT_EQ(gm.LAB1[2], "C1   ");
}

}  // namespace
