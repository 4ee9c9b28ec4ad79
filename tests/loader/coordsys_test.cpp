// Local axis frames: orthonormal in the cell metric, with the handedness and the directions each axis
// code asks for, checked in Cartesian space from the atom positions.
#include <gtest/gtest.h>

#include <cmath>

#include "loader/atom_geometry.hpp"
#include "loader/coordsys.hpp"
#include "loader/model_session.hpp"
#include "shell/filemodule.hpp"  // for the file table

namespace {

using lib::Vec3;
using model_testing::load;
using testing_support::Session;

Vec3 cart(const Vec3& f) { return molecule_module::frac_to_orth(params::mol, f); }
Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 unit(const Vec3& a) {
  const double n = std::sqrt(dot(a, a));
  return {a[0] / n, a[1] / n, a[2] / n};
}

// Axis a (0 X, 1 Y, 2 Z) of atom i in Cartesian components.
Vec3 axis_of(int i, int a) {
  const auto& frame = params::state.dloc[static_cast<std::size_t>(i - 1)];
  return cart({frame[3 * a], frame[3 * a + 1], frame[3 * a + 2]});
}

// Cartesian unit vector from atom i to atom j.
Vec3 toward(int i, int j) {
  return unit(cart(minus(params::mol.atom[j - 1].xyz, params::mol.atom[i - 1].xyz)));
}

void expect_orthonormal(int i) {
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      EXPECT_NEAR(dot(axis_of(i, a), axis_of(i, b)), a == b ? 1.0 : 0.0, 1e-10) << i;
}

double handedness(int i) { return dot(cross(axis_of(i, 0), axis_of(i, 1)), axis_of(i, 2)); }

TEST(Coordsys, FramesAreOrthonormalWithTheirHandednessInEveryFixture) {
  for (const char* file : {"water.par", "triclinic.par", "p21c.par", "level6.par"}) {
    Session s;
    load(s, file);
    model::coordsys();
    ASSERT_EQ(params::state.dloc.size(), static_cast<std::size_t>(params::mol.natom));
    for (int i = 1; i <= params::mol.natom; ++i) {
      expect_orthonormal(i);
      std::string code = params::mol.atom[i - 1].axis;
      const bool left = (code[0] == 'b' || code[0] == 'n') &&
                        (code.substr(1) == "YX" || code.substr(1) == "ZY" || code.substr(1) == "XZ");
      EXPECT_NEAR(handedness(i), left ? -1.0 : 1.0, 1e-10) << file << " atom " << i << " " << code;
    }
  }
}

TEST(Coordsys, WaterOxygenBisectsTheHydrogens) {
  Session s;
  load(s, "water.par");
  model::coordsys();
  const Vec3 h1 = toward(1, 2), h2 = toward(1, 3);
  const Vec3 bisector = unit(plus(h1, h2));
  const Vec3 x = axis_of(1, 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(x[k], bisector[k], 1e-12);
  // The hydrogen's Z points at the oxygen, X lies in the molecular plane towards the other hydrogen.
  const Vec3 z = axis_of(2, 2);
  const Vec3 to_o = toward(2, 1);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(z[k], to_o[k], 1e-12);
  EXPECT_NEAR(axis_of(2, 0)[2], 0.0, 1e-12);
  EXPECT_GT(dot(axis_of(2, 0), toward(2, 3)), 0.0);
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_NE(check.find("Done Subroutine COORDSYS"), std::string::npos);
  EXPECT_NE(check.find("Local axes system (max 30 atoms) printed:"), std::string::npos);
}

struct CodeCase {
  const char* code;
  int naz;  // 0 for the two-atom codes
};

class AxisCode : public ::testing::TestWithParam<CodeCase> {};

// Atom C1 of the triclinic fixture with axis atoms C2 (2), N1 (3) and O1 (4).
TEST_P(AxisCode, DirectionsFollowTheCode) {
  Session s;
  load(s, "triclinic.par");
  const auto [code_text, naz] = GetParam();
  auto& c1 = params::mol.atom[0];
  c1.axis = code_text;
  c1.nax = 2;
  c1.nay = 3;
  c1.naz = naz;
  model::coordsys();
  expect_orthonormal(1);
  const std::string code = code_text;
  const Vec3 a = toward(1, 2), b = toward(1, 3), c = toward(1, 4);
  auto letter = [](char ch) {
    ch = static_cast<char>(std::toupper(ch));
    return ch == 'X' ? 0 : ch == 'Y' ? 1 : 2;
  };
  if (code == "3ZX") {
    const Vec3 z = unit(plus(plus(a, b), c));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(axis_of(1, 2)[k], z[k], 1e-10);
    EXPECT_NEAR(dot(cross(z, a), axis_of(1, 0)), 0.0, 1e-10);  // X in the plane of Z and the first atom
    EXPECT_GT(dot(axis_of(1, 0), a), 0.0);
    EXPECT_NEAR(handedness(1), 1.0, 1e-10);
  } else if (code == "3BZ") {
    const Vec3 x = unit(minus(b, a));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(axis_of(1, 0)[k], x[k], 1e-10);
    EXPECT_NEAR(dot(axis_of(1, 2), minus(c, a)), 0.0, 1e-10);
    EXPECT_NEAR(handedness(1), 1.0, 1e-10);
  } else if (code == "3ZB") {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(axis_of(1, 2)[k], a[k], 1e-10);
    const Vec3 bc = plus(b, c);
    EXPECT_NEAR(dot(cross(a, bc), axis_of(1, 0)), 0.0, 1e-10);
    EXPECT_GT(dot(axis_of(1, 0), bc), 0.0);
    EXPECT_NEAR(handedness(1), 1.0, 1e-10);
  } else {
    const char prefix = code[0];
    const int l1 = letter(code[1]), l2 = letter(code[2]);
    const bool odd = code.substr(1) == "YX" || code.substr(1) == "ZY" || code.substr(1) == "XZ";
    if (prefix == 'b' || prefix == 'n') {
      const Vec3 first = unit(plus(a, b)), second = unit(minus(b, a));
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(axis_of(1, l1)[k], first[k], 1e-10);
        EXPECT_NEAR(axis_of(1, l2)[k], second[k], 1e-10);
      }
      EXPECT_NEAR(handedness(1), odd ? -1.0 : 1.0, 1e-10);
    } else {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(axis_of(1, l1)[k], a[k], 1e-10);
      EXPECT_NEAR(dot(cross(a, b), axis_of(1, l2)), 0.0, 1e-10);  // in the plane of the two atoms
      EXPECT_GT(dot(axis_of(1, l2), b), 0.0);                     // on the side of the second
      EXPECT_NEAR(handedness(1), 1.0, 1e-10);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, AxisCode,
    ::testing::Values(CodeCase{" XY", 0}, CodeCase{" YZ", 0}, CodeCase{" ZX", 0}, CodeCase{" YX", 0},
                      CodeCase{" ZY", 0}, CodeCase{" XZ", 0}, CodeCase{"-XY", 0}, CodeCase{"-ZY", 0},
                      CodeCase{"bXY", 0}, CodeCase{"bYX", 0}, CodeCase{"bZX", 0}, CodeCase{"nXZ", 0},
                      CodeCase{"3ZX", 4}, CodeCase{"3BZ", 4}, CodeCase{"3ZB", 4}, CodeCase{" xy", 0}),
    [](const auto& info) {
      std::string name;
      for (char ch : std::string(info.param.code))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : (ch == '-' ? 'm' : '_');
      return name;
    });

TEST(Coordsys, ReversedAxisAtomAndIdentityCode) {
  Session s;
  load(s, "triclinic.par");
  auto& c1 = params::mol.atom[0];
  c1.axis = " XY";
  c1.nax = -2;
  c1.nay = 3;
  model::coordsys();
  const Vec3 away = toward(1, 2);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(axis_of(1, 0)[k], -away[k], 1e-10);
  const auto reversed = params::state.dloc[0];
  c1.nax = 2;
  c1.symx = "55501   ";
  model::coordsys();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(axis_of(1, 0)[k], away[k], 1e-10);
  EXPECT_NE(reversed[0], params::state.dloc[0][0]);
}

TEST(Coordsys, SymmetryCodedAxisAtomPointsToTheImage) {
  Session s;
  load(s, "p21c.par");
  model::coordsys();
  // O1 at f: its second axis atom is its own image -f (code 55503), so Y lies towards -f.
  const Vec3 f = params::mol.atom[0].xyz;
  const Vec3 to_image = unit(cart({-2 * f[0], -2 * f[1], -2 * f[2]}));
  const Vec3 y = axis_of(1, 1);
  const Vec3 x = axis_of(1, 0);
  EXPECT_GT(dot(y, to_image), 0.0);
  EXPECT_NEAR(dot(cross(x, to_image), y), 0.0, 1e-10);
}

TEST(Coordsys, DefaultAxisAtomsOfLowLevels) {
  Session s;
  model_testing::open_reports(s);
  auto& mol = params::mol;
  molecule_module::create_molecule(mol, 2, 1, 1, 0);
  molecule_module::set_cell_parameters(mol, {10, 10, 10}, {90, 90, 90});
  for (int i = 0; i < 2; ++i) {
    mol.atom[i].name = i == 0 ? "A1   " : "A2   ";
    mol.atom[i].axis = " XY";
    mol.atom[i].level = 1;
    mol.atom[i].xyz = {0.1 * (i + 1), 0.2, 0.3};
  }
  mol.atomread = mol.atom;
  model::coordsys();
  EXPECT_EQ(mol.atom[0].nax, 2);
  EXPECT_EQ(mol.atom[0].nay, 1);
  EXPECT_EQ(mol.atom[1].nax, 1);
  EXPECT_EQ(mol.atom[1].nay, 2);
  EXPECT_NE(s.console.output.find(
                " WARNING !! short 2nd axis on atom #    1      A1   -A1     distance(Atom,AtomAx2)="),
            std::string::npos);
  // A second model with more atoms re-creates the frames; a level-2 atom with only a first axis
  // atom gets the next atom of the list as second one (the one after when the next is the first).
  molecule_module::create_molecule(mol, 3, 1, 1, 0);
  molecule_module::set_cell_parameters(mol, {10, 10, 10}, {90, 90, 90});
  for (int i = 0; i < 3; ++i) {
    mol.atom[i].axis = " XY";
    mol.atom[i].level = 1;
    mol.atom[i].xyz = {0.1 * (i + 1), 0.2 + 0.1 * i * i, 0.3};
  }
  mol.atom[0].level = 2;
  mol.atom[0].nax = 2;
  model::coordsys();
  EXPECT_EQ(mol.atom[0].nay, 3);
  EXPECT_EQ(params::state.dloc.size(), 3u);
}

// A monopole atom alone in the model has no other point for its axes and needs none: no error, no
// warning, a zero frame; an axis atom number it names beyond the model is still refused.
TEST(Coordsys, SingleMonopoleAtomNeedsNoAxes) {
  Session s;
  model_testing::open_reports(s);
  auto& mol = params::mol;
  molecule_module::create_molecule(mol, 1, 1, 1, 0);
  molecule_module::set_cell_parameters(mol, {10, 10, 10}, {90, 90, 90});
  mol.atom[0].axis = " XY";
  mol.atom[0].level = 1;
  mol.atom[0].nat = 1;
  model::coordsys();
  for (double v : params::state.dloc[0]) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(s.console.output.find("WARNING"), std::string::npos) << s.console.output;
  mol.atom[0].nay = 3;
  EXPECT_THROW(model::coordsys(), shell::RunEnd);
  EXPECT_NE(
      Session::read_file(s.dir / "qubrex.out").find("atom number is too large in local axes, direction #2"),
      std::string::npos);
}

struct BadAxes {
  const char* file;
  const char* message;
};

class BadAxisDefinition : public ::testing::TestWithParam<BadAxes> {};

TEST_P(BadAxisDefinition, EndsTheRunNamingTheAtom) {
  Session s;
  try {
    // An axis atom that names no atom is already refused by the reader.
    load(s, std::string("bad/") + GetParam().file);
    model::coordsys();
    FAIL() << "coordsys accepted " << GetParam().file;
  } catch (const shell::RunEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  const std::string report = Session::read_file(s.dir / "qubrex.out");
  EXPECT_NE(report.find(GetParam().message), std::string::npos) << report;
  EXPECT_NE(report.find("O1"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BadAxisDefinition,
    ::testing::Values(BadAxes{"axis_atom_missing.par", "Atom not found for local axes, direction #1"},
                      BadAxes{"axis_coincident.par", "local axes cannot be built"},
                      BadAxes{"axis_on_atom.par", "local axes cannot be built"},
                      BadAxes{"axis_unknown_code.par", "unknown local axes code: \" XX\""}));

TEST(Decodax, Letters) {
  EXPECT_EQ(model::decodax("x"), 1);
  EXPECT_EQ(model::decodax("X"), 1);
  EXPECT_EQ(model::decodax("1"), 1);
  EXPECT_EQ(model::decodax("Z"), 3);
  EXPECT_EQ(model::decodax("B"), 0);
  EXPECT_EQ(model::decodax(" "), 0);
}

TEST(WriteAxesInfo, LabelsAndMissingThirdAtom) {
  Session s;
  load(s, "triclinic.par");
  model::write_axes_info(params::mol, filemodule::Stream::check);
  filemodule::state.check.flush();
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_NE(check.find("ATOM  NRES  RES    AXE  NAT   NAX   NAY   NAZ   ATOMX   ATOMY   ATOMZ\n"),
            std::string::npos);
  EXPECT_NE(check.find("C2       1  MOL    bYX    2     1     4     0   C1      O1      --\n"),
            std::string::npos);
  EXPECT_NE(check.find("N1       1  MOL    3ZX    3     1     2     4   C1      C2      O1   \n"),
            std::string::npos);
}

}  // namespace
