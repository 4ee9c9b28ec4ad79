// The atoms of a crystal potential go to the potential fragment's flags (maskelec), and the density's
// selection (maskatom) stays as it was.
#include <gtest/gtest.h>

#include <vector>

#include "electrostatics/electrostatic_maps.hpp"
#include "model/params.hpp"
#include "selection/selection_fixture.hpp"

namespace {

using selection_testing::fixture;
using selection_testing::selected;
using selection_testing::SelectionSession;

TEST(CrystalAtoms, SelectionGoesToTheAtomsGeneratingThePotential) {
  SelectionSession s;
  s.load(fixture("model/water.par"));
  auto& mol = params::mol;
  ASSERT_EQ(mol.natom, 3);
  mol.maskatom = {0, 1, 0};
  mol.maskelec = {0, 0, 0};
  // The dialogue starts from nothing (no clear question) and takes one atom by name.
  s.answers("ATOM O1\nEND\n");
  electrostatics::elecrys_sel_atoms();
  EXPECT_EQ(selected(mol.maskelec), (std::vector<int>{1}));
  EXPECT_EQ(selected(mol.maskatom), (std::vector<int>{2}));
}

}  // namespace
