// The helix axis of an ideal alpha helix: its radius, its axis points and the file written in the
// working directory; alternative conformations averaged by their weights.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "selection/helix_axis.hpp"
#include "selection_fixture.hpp"
#include "shell/filemodule.hpp"  // for the file table

namespace {

using lib::Vec3;
using selection_testing::SelectionSession;

const double pi = std::acos(-1.0);

// C-alpha atoms of an ideal helix (radius 2.3 A, 100 degrees and 1.5 A per residue) around the
// line x = 10, y = 11 of a 30 A cubic cell; residue `split` has two conformations of weight 0.6.
void ideal_helix(int residues, int split) {
  auto& mol = params::mol;
  mol = molecule_module::molecule{};
  mol.cell = {30, 30, 30};
  mol.angles = {90, 90, 90};
  molecule_module::set_matrix(mol);
  auto add = [&](const char* name, int nres, Vec3 cart, double occ) {
    atome_module::atomtype a;
    a.name = lib::fit(name, 5);
    a.resname = "ALA";
    a.nres = nres;
    a.chem = "C   ";
    a.xyz = molecule_module::orth_to_frac(mol, cart);
    a.occ = occ;
    a.amu = 1.0;
    mol.atom.push_back(a);
  };
  for (int k = 1; k <= residues; ++k) {
    const double t = (k - 1) * 100.0 * pi / 180.0;
    const Vec3 p{10 + 2.3 * std::cos(t), 11 + 2.3 * std::sin(t), 5 + 1.5 * (k - 1)};
    add("N", k, {p[0] + 1.0, p[1], p[2]}, 1.0);
    if (k == split) {
      add("CAa", k, {p[0] + 0.2, p[1] - 0.1, p[2]}, 0.6);
      add("CAb", k, {p[0] - 0.2, p[1] + 0.1, p[2]}, 0.6);
    } else {
      add("CA", k, p, 1.0);
    }
  }
  mol.natom = static_cast<int>(mol.atom.size());
  mol.atomread = mol.atom;
  mol.maskatom.assign(mol.atom.size(), 1);
}

TEST(HelixAxis, IdealHelixGivesItsRadiusAndAxis) {
  SelectionSession s;
  const auto workdir = s.dir / "work";
  std::filesystem::create_directories(workdir);
  filemodule::state.workdir = workdir.string() + "/";
  ideal_helix(9, 5);
  Vec3 first{}, second{};
  selection::write_helixaxis(first, second);
  EXPECT_NEAR(first[0], 10.0, 1e-9);
  EXPECT_NEAR(first[1], 11.0, 1e-9);
  EXPECT_NEAR(first[2], 6.5, 1e-9);  // the axis point of residue 2
  EXPECT_NEAR(second[0], 10.0, 1e-9);
  EXPECT_NEAR(second[1], 11.0, 1e-9);
  EXPECT_NEAR(second[2], 15.5, 1e-9);  // the axis point of residue 8
  const std::string console = s.console.output;
  EXPECT_NE(console.find(" Radius based on first 4 calpha carbons:    2.300"), std::string::npos) << console;
  EXPECT_NE(console.find(" Radius based on last 4 calpha carbons:    2.300"), std::string::npos);
  EXPECT_NE(console.find(" angle between the two segments    0.000"), std::string::npos);
  const std::string pdb = testing_support::Session::read_file(workdir / "axis.pdb");
  EXPECT_NE(pdb.find("ATOM      1  X     H     1      10.000  11.000   6.500  1.00  5.00          X\n"),
            std::string::npos)
      << pdb;
  EXPECT_NE(s.report().find("Number of averaged double conformations  1"), std::string::npos);
}

TEST(HelixAxis, FewerThanFourCalphaAtomsEndTheRun) {
  SelectionSession s;
  ideal_helix(6, 0);
  auto& mask = params::mol.maskatom;
  std::fill(mask.begin() + 6, mask.end(), 0);  // residues 1 to 3
  Vec3 first{}, second{};
  EXPECT_EQ(selection_testing::run_end_status([&] { selection::write_helixaxis(first, second); }), 1);
  EXPECT_NE(s.report().find(" Less than 4 Calpha coordinates in fragment"), std::string::npos);
}

TEST(HelixAxis, BisectorAndAngle) {
  const Vec3 b = selection::bissec({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
  EXPECT_NEAR(b[0], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(b[1], std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(selection::ang({1, 0, 0}, {2, 0, 0}), 0.0, 1e-6);
  EXPECT_NEAR(selection::ang({1, 0, 0}, {-2, 0, 0}), 180.0, 1e-6);
  EXPECT_NEAR(selection::ang({1, 0, 0}, {0, 3, 0}), 90.0, 1e-12);
}

}  // namespace
