// The map frame of a plane or grid and the per-operation matrices: orthonormal right-handed axes in the
// model's Cartesian frame, inverse conversions in a triclinic cell, degenerate definitions refused.
#include <gtest/gtest.h>

#include <cmath>

#include "grid_fixture.hpp"
#include "grids/map_frame.hpp"
#include "shell/errors.hpp"
#include "shell/planmodule.hpp"

namespace {

using grid_testing::GridSession;
using grid_testing::Mat3;
using grid_testing::Vec3;

const Vec3 kTriclinicCell{7.3, 8.9, 11.2};
const Vec3 kTriclinicAngles{71.0, 104.5, 97.3};

Vec3 mul(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

Mat3 mul(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double det(const Mat3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void expect_matrix_near(const Mat3& a, const Mat3& b, double tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << i << "," << j;
}

void define(const Vec3& orig, const Vec3& p1, const Vec3& p2, const std::string& type) {
  planmodule::state.ORIG = orig;
  planmodule::state.DIRPT = {p1, p2};
  calcul_option::state.plane_type = type;
  grids::planvec();
}

TEST(Planvec, OrthogonalCellGivesTheCellAxes) {
  GridSession s;
  grid_testing::make_model({{"C1", {0, 0, 0}}}, {5.0, 6.0, 7.0});
  define({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "XY ");
  const auto& pm = planmodule::state;
  expect_matrix_near(pm.VECPL, Mat3{Vec3{5, 0, 0}, Vec3{0, 6, 0}, Vec3{0, 0, 7}}, 1e-12);
  EXPECT_NEAR(pm.VOX[0], 0.2, 1e-14);
  EXPECT_NEAR(pm.VOX[1], 0.0, 1e-14);
  EXPECT_NEAR(pm.VOZ[2], 1.0 / 7.0, 1e-14);
  EXPECT_NE(s.check().find("done PLANVEC"), std::string::npos);
}

// Three atoms of a triclinic cell define the plane; each plane type must give an orthonormal right-handed
// frame of the model's Cartesian space, the three points in the plane (or in the perpendicular plane) and
// conversions that undo each other.
class TriclinicPlane : public ::testing::TestWithParam<const char*> {};

TEST_P(TriclinicPlane, FrameIsOrthonormalRightHandedAndConversionsAreInverse) {
  GridSession s;
  grid_testing::make_model({{"C1", {0, 0, 0}}}, kTriclinicCell, kTriclinicAngles);
  const Vec3 orig{0.12, 0.31, 0.27}, p1{0.45, 0.22, 0.18}, p2{0.2, 0.6, 0.41};
  const std::string type = GetParam();
  define(orig, p1, p2, type);
  const auto& pm = planmodule::state;
  const auto& mol = params::mol;

  // Rows of VECPLROT: orthonormal, determinant +1.
  const Mat3& axes = pm.VECPLROT;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(dot(axes[i], axes[j]), i == j ? 1.0 : 0.0, 1e-13);
  EXPECT_NEAR(det(axes), 1.0, 1e-13);
  // VECPL = VECPLROT . frac2orth, and VX its inverse.
  expect_matrix_near(pm.VECPL, mul(axes, mol.frac2orth), 1e-12);
  expect_matrix_near(mul(pm.VECPL, pm.VX), grid_testing::unit_matrix(), 1e-12);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(pm.VX[k][0], pm.VOX[k], 1e-12);
    EXPECT_NEAR(pm.VX[k][1], pm.VOY[k], 1e-12);
    EXPECT_NEAR(pm.VX[k][2], pm.VOZ[k], 1e-12);
  }

  // Map point -> fractional -> map point, and distances kept against the model's Cartesian frame.
  const Vec3 p{1.7, -2.3, 0.9};
  const Vec3 x = grids::map_to_frac(p);
  const Vec3 back = grids::frac_to_map(x);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], p[k], 1e-12);
  const Vec3 d{x[0] - orig[0], x[1] - orig[1], x[2] - orig[2]};
  EXPECT_NEAR(std::sqrt(dot(mul(mol.frac2orth, d), mul(mol.frac2orth, d))), std::sqrt(dot(p, p)), 1e-12);
  const Vec3 o = grids::frac_to_map(orig);
  for (double c : o) EXPECT_NEAR(c, 0.0, 1e-14);

  // The three points lie on the plane of the three points: the plane normal U1 x U2 is map axis 3 (XY),
  // axis 1 (ZX) or axis 2 (YZ).
  const int normal_axis = (type == "ZX " || type == "bZX") ? 0 : (type == "YZ " || type == "bYZ") ? 1 : 2;
  for (const Vec3& q : {orig, p1, p2}) EXPECT_NEAR(grids::frac_to_map(q)[normal_axis], 0.0, 1e-12) << type;
  if (type == "XY ") {
    const Vec3 a = grids::frac_to_map(p1);
    EXPECT_NEAR(a[1], 0.0, 1e-12);  // the first direction point lies on map axis 1
    EXPECT_GT(a[0], 0.0);
    EXPECT_GT(grids::frac_to_map(p2)[1], 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(PlaneTypes, TriclinicPlane,
                         ::testing::Values("XY ", "YZ ", "ZX ", "bXY", "bYZ", "bZX"));

TEST(Planvec, BisectingAxesSplitTheAngleOfTheTwoDirections) {
  GridSession s;
  grid_testing::make_model({{"C1", {0, 0, 0}}}, {5.0, 5.0, 5.0});
  define({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "bXY");
  const auto& axes = planmodule::state.VECPLROT;
  const double r = 1.0 / std::sqrt(2.0);
  EXPECT_NEAR(axes[0][0], r, 1e-13);
  EXPECT_NEAR(axes[0][1], r, 1e-13);
  EXPECT_NEAR(axes[1][0], -r, 1e-13);
  EXPECT_NEAR(axes[1][1], r, 1e-13);
}

TEST(Planvec, ZxTypeMakesTheNormalTheFirstAxis) {
  GridSession s;
  grid_testing::make_model({{"C1", {0, 0, 0}}}, {5.0, 6.0, 7.0});
  define({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "ZX ");
  const auto& axes = planmodule::state.VECPLROT;
  expect_matrix_near(axes, Mat3{Vec3{0, 0, 1}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}, 1e-13);
}

struct Degenerate {
  Vec3 orig, p1, p2;
  const char* type;
  const char* message;
};

class DegeneratePlane : public ::testing::TestWithParam<Degenerate> {};

TEST_P(DegeneratePlane, EndsTheRunWithItsMessage) {
  GridSession s;
  grid_testing::make_model({{"C1", {0, 0, 0}}}, kTriclinicCell, kTriclinicAngles);
  const Degenerate& c = GetParam();
  EXPECT_THROW(define(c.orig, c.p1, c.p2, c.type), shell::RunEnd);
  EXPECT_NE(s.report().find(c.message), std::string::npos) << s.report();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DegeneratePlane,
    ::testing::Values(Degenerate{{0.1, 0.1, 0.1}, {0.1, 0.1, 0.1}, {0, 1, 0}, "XY ", "VECTOR V1 = 0"},
                      Degenerate{{0.1, 0.1, 0.1}, {1, 0, 0}, {0.1, 0.1, 0.1}, "XY ", "VECTOR V2 = 0"},
                      Degenerate{
                          {0, 0, 0}, {0.2, 0.1, 0.3}, {0.4, 0.2, 0.6}, "XY ", "zero vectorial product"},
                      Degenerate{{0, 0, 0}, {0.2, 0.1, 0.3}, {-0.4, -0.2, -0.6}, "bXY", "VECTOR V1m= 0"}));

TEST(Transformatrix, IdentityAndInversionOperations) {
  GridSession s;
  grid_testing::make_model({{"C1", {0, 0, 0}}}, kTriclinicCell, kTriclinicAngles);
  define({0.1, 0.2, 0.3}, {0.5, 0.1, 0.2}, {0.2, 0.7, 0.1}, "XY ");
  const auto& pm = planmodule::state;
  const Mat3 id = grid_testing::unit_matrix();
  const Mat3 inv{Vec3{-1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, -1}};
  const std::vector<Mat3> rot{id, inv};
  const std::vector<Vec3> trans{{0, 0, 0}, {0.5, 0.0, 0.5}};
  grids::transformatrix(rot, trans, 2);
  const auto& ap = atoplan::state;
  ASSERT_EQ(ap.VSMAT.size(), 2u);
  expect_matrix_near(ap.SVMAT[0], pm.VECPL, 1e-13);
  for (double t : ap.TVMAT[0]) EXPECT_EQ(t, 0.0);
  const Mat3 mv = mul(pm.MXO, pm.VX);
  expect_matrix_near(ap.VSMAT[0], mv, 1e-13);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(ap.VSMAT[1][i][j], -mv[i][j], 1e-13);
  // Image of x under operation 2 in the map frame: SVMAT x + TVMAT - VECPL ORIG = VECPL (R x + t - ORIG).
  const Vec3 x{0.3, 0.4, 0.45};
  const Vec3 image{-x[0] + 0.5, -x[1], -x[2] + 0.5};
  const Vec3 expected = grids::frac_to_map(image);
  const Vec3 sx = mul(ap.SVMAT[1], x), vo = mul(pm.VECPL, pm.ORIG);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(sx[k] + ap.TVMAT[1][k] - vo[k], expected[k], 1e-12);
  // VSMAT (map-frame vector) equals the model-frame Cartesian vector of the untransformed atom.
  const Vec3 v{0.7, -0.2, 1.1};
  const Vec3 cart = mul(pm.MXO, mul(inv, mul(pm.VX, v)));
  const Vec3 got = mul(ap.VSMAT[1], v);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], cart[k], 1e-12);

  grids::transformatrix(std::vector<Mat3>{id}, std::vector<Vec3>{{0, 0, 0}}, 1);
  EXPECT_EQ(ap.VSMAT.size(), 1u);
  EXPECT_EQ(ap.SVMAT.size(), 1u);
  EXPECT_EQ(ap.TVMAT.size(), 1u);
}

TEST(Orth3dVec, CrystalFrameAlongAAndInTheAbPlane) {
  GridSession s;
  grid_testing::make_model({{"C1", {0, 0, 0}}}, kTriclinicCell, kTriclinicAngles);
  grids::orth_3d_vec();
  const auto& pm = planmodule::state;
  // The model's own frame already has a along x and b in the xy plane.
  expect_matrix_near(pm.VEC3D, params::mol.frac2orth, 1e-12);
  expect_matrix_near(mul(pm.VEC3D, pm.VEC3D_INV), grid_testing::unit_matrix(), 1e-12);
}

}  // namespace
