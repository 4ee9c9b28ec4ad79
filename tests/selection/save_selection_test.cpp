// Saving a selection as a parameters file: the file reloads into the same model (positions,
// populations, thermal parameters, kappa sets, local frames), missing axis atoms become dummies or
// capping hydrogens, and the default names count up.
#include <gtest/gtest.h>

#include "loader/coordsys.hpp"
#include "selection/save_selection.hpp"
#include "selection_fixture.hpp"
#include "shell/filemodule.hpp"  // for the file table

namespace {

using selection_testing::fixture;
using selection_testing::save_and_reload;
using selection_testing::SelectionSession;
using selection_testing::Snapshot;
using selection_testing::snapshot;

TEST(SaveSelection, WholeModelReloadsIdentically) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  // A multiplicity of two digits must not run into the occupancy.
  params::mol.atom[4].amu = 12.0;
  const Snapshot before = snapshot();
  const Snapshot after = save_and_reload(s, "N", "whole.par");
  const auto& a = before.mol;
  const auto& b = after.mol;
  ASSERT_EQ(b.natom, a.natom);
  ASSERT_EQ(b.ndummy, a.ndummy);
  EXPECT_EQ(b.kappa_mode, 7);
  EXPECT_EQ(b.nsym, a.nsym);
  EXPECT_EQ(b.centro, a.centro);
  for (int i = 0; i < a.natom; ++i) {
    const auto& x = a.atom[static_cast<std::size_t>(i)];
    const auto& y = b.atom[static_cast<std::size_t>(i)];
    SCOPED_TRACE("atom " + std::to_string(i + 1));
    EXPECT_EQ(y.name, x.name);
    EXPECT_EQ(y.resname, x.resname);
    EXPECT_EQ(y.nres, x.nres);
    EXPECT_EQ(y.xyz, x.xyz);
    EXPECT_EQ(y.occ, x.occ);
    EXPECT_EQ(y.amu, x.amu);
    EXPECT_EQ(y.itherm, x.itherm);
    EXPECT_EQ(y.uij, x.uij);
    EXPECT_EQ(y.pop, x.pop);
    EXPECT_EQ(y.chem, x.chem);
    EXPECT_EQ(y.level, x.level);
    EXPECT_EQ(y.axis, x.axis);
    EXPECT_EQ(y.nax, x.nax);
    EXPECT_EQ(y.nay, x.nay);
    EXPECT_EQ(y.naz, x.naz);  // the three-atom code of CB
    EXPECT_EQ(b.kappa[static_cast<std::size_t>(y.nkap - 1)].kap,
              a.kappa[static_cast<std::size_t>(x.nkap - 1)].kap);
    EXPECT_EQ(after.dloc[static_cast<std::size_t>(i)], before.dloc[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(b.dummy[0].dum_xyz, a.dummy[0].dum_xyz);
  EXPECT_EQ(b.dummy[0].dum_name, a.dummy[0].dum_name);
}

TEST(SaveSelection, MissingAxisAtomsBecomeDummiesOrCappingHydrogens) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  auto& mol = params::mol;
  // Residue 2 alone: its N points at C of residue 1, its C at N of residue 3.
  for (int i = 0; i < mol.natom; ++i)
    mol.maskatom[static_cast<std::size_t>(i)] = mol.atom[static_cast<std::size_t>(i)].nres == 2;
  mol.maskdum.assign(1, 0);
  const Snapshot before = snapshot();
  const Snapshot dummies = save_and_reload(s, "N", "gly2.par");
  ASSERT_EQ(dummies.mol.natom, 5);
  ASSERT_EQ(dummies.mol.ndummy, 2);
  EXPECT_EQ(dummies.mol.dummy[0].dum_name, "DC   ");
  EXPECT_EQ(dummies.mol.dummy[1].dum_name, "DN   ");
  // Frames of the kept atoms; the dummies carry five decimals of the missing atoms' positions.
  for (int k = 0; k < 5; ++k)
    for (int c = 0; c < 9; ++c)
      EXPECT_NEAR(dummies.dloc[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)],
                  before.dloc[static_cast<std::size_t>(7 + k)][static_cast<std::size_t>(c)], 1e-4);
  const std::string text = testing_support::Session::read_file(s.dir / "gly2.par");
  EXPECT_NE(text.find("! DirX of N GLY (C ALA 1)"), std::string::npos) << text;
  EXPECT_NE(text.find("KAPPA    3 LEVEL"), std::string::npos);

  // With capping hydrogens: one per missing atom, at its exact place, with its own kappa set.
  s.load(fixture("selection/peptide.par"));
  for (int i = 0; i < mol.natom; ++i)
    mol.maskatom[static_cast<std::size_t>(i)] = mol.atom[static_cast<std::size_t>(i)].nres == 2;
  const lib::Vec3 c_of_ala1 = mol.atom[5].xyz;
  const Snapshot capped = save_and_reload(s, "Y", "gly2_h.par");
  ASSERT_EQ(capped.mol.natom, 7);
  EXPECT_EQ(capped.mol.atom[5].name, "H9001");
  EXPECT_EQ(capped.mol.atom[5].xyz, c_of_ala1);
  EXPECT_EQ(capped.mol.atom[5].level, 1);
  EXPECT_EQ(capped.mol.atom[6].name, "H9002");
  EXPECT_EQ(capped.mol.nkappa, 5);
  for (int k = 0; k < 5; ++k)
    for (int c = 0; c < 9; ++c)
      EXPECT_NEAR(capped.dloc[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)],
                  before.dloc[static_cast<std::size_t>(7 + k)][static_cast<std::size_t>(c)], 1e-12);
}

TEST(SaveSelection, LoneAtomWithCappingHydrogensReloads) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  auto& mol = params::mol;
  // The last atom alone: its capping hydrogens have no other kept atom for a second axis.
  std::fill(mol.maskatom.begin(), mol.maskatom.end(), 0);
  mol.maskatom[16] = 1;
  const Snapshot capped = save_and_reload(s, "Y", "lone.par");
  ASSERT_EQ(capped.mol.natom, 3);
  EXPECT_EQ(capped.mol.atom[0].name, "O    ");
  EXPECT_EQ(capped.mol.atom[1].name, "H9001");
  EXPECT_EQ(capped.mol.atom[2].name, "H9002");
}

TEST(SaveSelection, DefaultNamesCountUp) {
  SelectionSession s;
  filemodule::state.workdir = "/w/";
  struct Case {
    const char* old_name;
    const char* expected;
  };
  const Case cases[] = {{"mod7", "mod8"},
                        {"mod9", "mod10"},
                        {"mod09", "mod10"},
                        {"mod 9", "mod10"},
                        {"mod19", "mod20"},
                        {"mod99", "mod100"},
                        {"mod199", "mod200"},
                        {"mod999", "mod1000"},
                        {"model.par", "/w/parameters.current"},
                        {"", "/w/parameters.current"}};
  for (const auto& c : cases) {
    std::string name = c.old_name;
    EXPECT_EQ(selection::file_increment(name), c.expected) << c.old_name;
  }
  EXPECT_NE(s.report().find(" error in parameter file name "), std::string::npos);
}

}  // namespace
