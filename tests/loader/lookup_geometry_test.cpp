// Atom look-up by label, and distances and angles checked against Cartesian geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "loader/atom_geometry.hpp"
#include "loader/model_session.hpp"
#include "model/atom_lookup.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "symmetry/symmmodule.hpp"

namespace {

using lib::Vec3;
using testing_support::Session;

void add_atom(int i, const char* name, const char* res, int nres, Vec3 xyz) {
  auto& a = params::mol.atomread[static_cast<std::size_t>(i - 1)];
  a.name = atome_module::fit(name, 5);
  a.resname = atome_module::fit(res, 3);
  a.nres = nres;
  a.xyz = xyz;
}

// Atoms C1/3, C1/5, O2/12, C12 ALA/145, D1/7 (an atom whose name begins with D), X9 (no residue
// name); dummy DUM1.
void make_lookup_model() {
  auto& mol = params::mol;
  molecule_module::create_molecule(mol, 6, 1, 1, 1);
  add_atom(1, "C1", "GLY", 3, {0.1, 0.1, 0.1});
  add_atom(2, "C1", "GLY", 5, {0.2, 0.1, 0.1});
  add_atom(3, "O2", "SER", 12, {0.3, 0.1, 0.1});
  add_atom(4, "C12", "ALA", 145, {0.4, 0.1, 0.1});
  add_atom(5, "D1", "LYS", 7, {0.5, 0.1, 0.1});
  add_atom(6, "X9", "", 8, {0.6, 0.1, 0.1});
  mol.dummy[0].dum_name = "DUM1 ";
  mol.atom = mol.atomread;
}

TEST(AtomLookup, FindatByNameResidueAndSign) {
  Session s;
  make_lookup_model();
  EXPECT_EQ(model::findat("C1", 0), 1);
  EXPECT_EQ(model::findat("C1", 5), 2);
  EXPECT_EQ(model::findat("C1", 7), 0);
  EXPECT_EQ(model::findat("-C1", 0), -1);
  EXPECT_EQ(model::findat("  C1 ", 3), 1);
  EXPECT_EQ(model::findat("c1", 0), 0);
  EXPECT_EQ(model::findat("DUM1", 0), 7);
  EXPECT_EQ(model::findat("-DUM1", 0), -7);
  EXPECT_EQ(model::findat("     ", 0), 0);
}

TEST(AtomLookup, FindnatomLabels) {
  Session s;
  model_testing::open_reports(s);
  make_lookup_model();
  EXPECT_EQ(model::findnatom("O2_12"), 3);
  EXPECT_EQ(model::findnatom("12_O2"), 3);
  EXPECT_EQ(model::findnatom("O2_-12"), -3);
  EXPECT_EQ(model::findnatom("-O2_12"), -3);
  EXPECT_EQ(model::findnatom("17"), 17);
  EXPECT_EQ(model::findnatom("-4"), -4);
  EXPECT_EQ(model::findnatom("D1_99"), 5);   // a name beginning with D: any residue
  EXPECT_EQ(model::findnatom("DUM1_0"), 7);  // then the dummy atoms
  EXPECT_EQ(model::findnatom("C2_7"), 0);
  EXPECT_EQ(model::findnatom("C1_x"), 0);
  filemodule::state.check.flush();
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_NE(check.find(" cannot find atom : C2_7\n"), std::string::npos);
  EXPECT_NE(check.find(" cannot find atom : C1_x\n"), std::string::npos);
}

TEST(AtomLookup, FullatomAndResidueCount) {
  Session s;
  make_lookup_model();
  EXPECT_EQ(model::fullatom(4), "C12 ALA 145   ");
  EXPECT_EQ(model::fullatom(6), "X9  8         ");
  EXPECT_EQ(model::fullatom(7), "DUM1          ");
  EXPECT_EQ(model::fullatom(0), std::string(14, ' '));
  EXPECT_EQ(model::fullatom(8), std::string(14, ' '));
  std::vector<atome_module::atomtype> atoms(5);
  const int residues[] = {1, 1, 2, 2, 1};
  for (int i = 0; i < 5; ++i) atoms[i].nres = residues[i];
  EXPECT_EQ(model::get_nres(atoms), 3);
  atoms.resize(3);
  atoms[0].nres = 0, atoms[1].nres = 0, atoms[2].nres = 1;
  EXPECT_EQ(model::get_nres(atoms), 1);
}

// A triclinic model with a P21/c-like operator list, for distances and angles.
void make_geometry_model() {
  auto& mol = params::mol;
  molecule_module::create_molecule(mol, 3, 1, 2, 1);
  molecule_module::set_cell_parameters(mol, {7, 8, 9}, {80, 95, 105});
  molecule_module::set_symmetry_line(mol, std::vector<std::string>{"X,Y,Z", "-X,1/2+Y,1/2-Z"}, 2);
  mol.lattice = 'P';
  symmmodule::set_symmetry_mol(mol);
  add_atom(1, "A1", "R", 1, {0.1, 0.2, 0.3});
  add_atom(2, "A2", "R", 1, {0.9, 0.25, 0.35});
  add_atom(3, "A3", "R", 1, {1.1, 0.2, 0.3});
  mol.atom = mol.atomread;
  mol.dummy[0].dum_xyz = {0.2, 0.3, 0.4};
  mol.dummy[0].dum_name = "DUM1 ";
}

double cart_distance(const Vec3& f1, const Vec3& f2) {
  const Vec3 d{f2[0] - f1[0], f2[1] - f1[1], f2[2] - f1[2]};
  const Vec3 c = molecule_module::frac_to_orth(params::mol, d);
  return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

TEST(Geometry, DistancesInTheCellMetric) {
  Session s;
  model_testing::open_reports(s);
  make_geometry_model();
  // Whole cells are dropped from each difference: 0.8 stays 0.8, a difference of exactly one cell
  // is kept because all three remainders vanish.
  EXPECT_NEAR(model::dist_sym(1, 2, ""), cart_distance({0.1, 0.2, 0.3}, {0.9, 0.25, 0.35}), 1e-12);
  EXPECT_NEAR(model::dist_sym(1, 3, "        "), 7.0, 1e-12);
  EXPECT_NEAR(model::dist_sym(-1, 4, ""), cart_distance({0.1, 0.2, 0.3}, {0.2, 0.3, 0.4}), 1e-12);
  // Operation 2 moves atom 2 to (-0.9, 0.75, 0.15); the difference (-1.0, 0.55, -0.15) loses its
  // whole cell along a.
  EXPECT_NEAR(model::dist_sym(1, 2, "55502"), cart_distance({0, 0, 0}, {0.0, 0.55, -0.15}), 1e-12);
  EXPECT_EQ(model::dist_sym(0, 2, ""), 0.0);
  EXPECT_EQ(model::dist_sym(1, 1, ""), 0.0);
  filemodule::state.check.flush();
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_NE(check.find(" Warning: 1st atom number =0 in dist_sym\n"), std::string::npos);
  EXPECT_NE(check.find(" dx "), std::string::npos);
}

TEST(Geometry, AnglesFromBothFormulas) {
  Session s;
  make_geometry_model();
  const Vec3 u = molecule_module::orth_to_frac(params::mol, {1.3, 0.0, 0.0});
  for (double degrees : {0.0, 5.0, 11.0, 12.0, 45.0, 90.0, 150.0, 170.0, 175.0, 180.0}) {
    const double r = degrees * 3.14159265358979323846 / 180.0;
    // The second arm is tilted out of the xy plane so that every cell axis takes part.
    const Vec3 c{2.0 * std::cos(r), 2.0 * std::sin(r) * 0.6, 2.0 * std::sin(r) * 0.8};
    const Vec3 v = molecule_module::orth_to_frac(params::mol, c);
    EXPECT_NEAR(model::ang_vec(u, v), degrees, 1e-8) << degrees;
  }
  EXPECT_NEAR(model::ang_vec(u, {0, 0, 0}), 90.0, 1e-12);  // a zero arm
  EXPECT_EQ(model::angle(1, 1, 2), 0.0);
  EXPECT_EQ(model::angle(2, 1, 2), 0.0);
  EXPECT_NEAR(model::angle(-1, 2, 1), 0.0, 1e-6);
  EXPECT_EQ(model::angle_sym(2, 1, 2, "        "), 0.0);
  EXPECT_NEAR(model::angle_sym(2, 1, 2, "55501"), 0.0, 1e-6);
  // Angle at atom 1 between atom 2 and the dummy, against the Cartesian dot product.
  const Vec3 a = molecule_module::frac_to_orth(params::mol, {0.8, 0.05, 0.05});
  const Vec3 b = molecule_module::frac_to_orth(params::mol, {0.1, 0.1, 0.1});
  const double cosine =
      (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) /
      std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
  EXPECT_NEAR(model::angle(2, 1, 4), std::acos(cosine) * 180.0 / 3.14159265358979323846, 1e-9);
  EXPECT_NEAR(model::angle_sym(2, 1, 4, "55502"), model::angle(2, 1, 4), 1e-12);  // a dummy never moves
}

}  // namespace
