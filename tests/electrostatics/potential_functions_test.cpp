// The kind routines run before a generic engine evaluates the potential or the energy density: the
// energy asks the potential kind, fragment B (the potential's atoms) with its kept images, then the
// density kind; a kind with no value at a point ends the run. The atoms of a crystal potential are
// chosen by the selection dialogue from nothing.
#include <gtest/gtest.h>

#include <vector>

#include "electrostatics/electrostatic_maps.hpp"
#include "electrostatics/potential_functions.hpp"
#include "selection/selection_fixture.hpp"
#include "shell/calcul_option.hpp"
#include "support/text_count.hpp"
#include "symmetry/symmmodule.hpp"

namespace {

using selection_testing::fixture;
using selection_testing::selected;
using selection_testing::SelectionSession;

TEST(PotentialFunctions, EnergyAsksTheKindThenFragmentBThenTheDensityKind) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  const std::vector<int> density_atoms = selected(params::mol.maskatom);
  // Fragment B (potential): residue 3 with two images; the density keeps the current selection.
  s.answers("COU\nZONE 3\nFINI\n55501 55502\nVAL\n");
  functions::energy_prev();
  const auto& opt = calcul_option::state;
  EXPECT_EQ(opt.property_code, "E   ");
  EXPECT_EQ(opt.potyp.substr(0, 3), "COU");
  EXPECT_EQ(opt.DENSTYPE.substr(0, 3), "VAL");
  EXPECT_EQ(selected(params::mol.maskatom), density_atoms);
  EXPECT_EQ(selected(params::mol.maskelec), (std::vector<int>{13, 14, 15, 16, 17}));
  EXPECT_EQ(symmmodule::state.pot.nsym, 2);
  EXPECT_EQ(testing_support::count(s.check(), "subroutine select_mask_sym "), 1u);
}

TEST(PotentialFunctions, CrystalKindEndsTheRunBeforeAnyFragmentIsAsked) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  s.answers("CRY\nZONE 1\nFINI\n");
  EXPECT_EQ(selection_testing::run_end_status([] { functions::energy_prev(); }), 1);
  s.answers("CRY\n");
  EXPECT_EQ(selection_testing::run_end_status([] { functions::potentials_prev(); }), 1);
  EXPECT_EQ(s.check().find("subroutine select_mask_sym"), std::string::npos);
}

}  // namespace

namespace {

// The atoms of a crystal potential are the atoms generating the potential (maskelec); the density's
// selection (maskatom) stays as it was.
TEST(PotentialFunctions, CrystalAtomsAreTheSelectionFromNothing) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  auto& mol = params::mol;
  ASSERT_EQ(mol.ndummy, 1);
  mol.maskdum.assign(1, 1);
  const std::vector<int> density_atoms = mol.maskatom;
  s.answers("ZONE 1\nFINI\n");
  electrostatics::elecrys_sel_atoms();
  EXPECT_EQ(selected(mol.maskelec), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(mol.maskatom, density_atoms);
  EXPECT_EQ(mol.maskdum, std::vector<int>{0});
  EXPECT_EQ(s.check().find("CLEAR PREVIOUS SELECTION"), std::string::npos);
}

}  // namespace
