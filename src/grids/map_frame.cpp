// The orthonormal map frame of a plane or grid, and the matrices that relate each kept symmetry image
// to it.
#include "grids/map_frame.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "grids/grid_math.hpp"      // for mat_vec, mat_mul
#include "lib/fortran_format.hpp"   // for fmt_f
#include "lib/matrix_inverse.hpp"   // for inverse_matrice3_3
#include "model/cellmodule.hpp"     // for get_direct_tensor
#include "model/params.hpp"         // for the model's cell and orthogonalisation
#include "shell/calcul_option.hpp"  // for plane_type
#include "shell/errors.hpp"         // for errorw
#include "shell/planmodule.hpp"     // for planmodule, atoplan
#include "shell/writers.hpp"        // for write_line, write_free

namespace grids {
namespace {

using detail::mat_mul;
using detail::mat_vec;
using filemodule::Stream;
using lib::Mat3;
using lib::Vec3;

// A squared length below this counts as zero.
constexpr double kZeroLength = 1.0e-20;

// Evaluates v·(g v). With g the direct metric tensor of the cell and v in fractional coordinates,
// this is the squared real length, so oblique cells need no Cartesian conversion first.
double metric_norm2(const Mat3& g, const Vec3& v) {
  const Vec3 gv = mat_vec(g, v);
  return v[0] * gv[0] + v[1] * gv[1] + v[2] * gv[2];
}

double dot(const Vec3& u, const Vec3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

double metric_dot_product(const Mat3& g, const Vec3& u, const Vec3& v) { return dot(u, mat_vec(g, v)); }

// v scaled to unit length in the metric g; a zero vector ends the run with the message.
void normalise_metric(const Mat3& g, Vec3& v, const char* message, bool checked = true) {
  const double s = metric_norm2(g, v);
  // Passing checked as false skips the zero test, so the caller must then know that v has a
  // length; the division below would otherwise be by zero.
  if (checked && s < kZeroLength) shell::errorw(0, message);
  const double r = std::sqrt(s);
  for (double& x : v) x /= r;
}

void normalise(Vec3& v, const char* message) {
  const double s = dot(v, v);
  if (s < kZeroLength) shell::errorw(0, message);
  const double r = std::sqrt(s);
  for (double& x : v) x /= r;
}

// The orthonormal triad (rows) from two metric-unit directions: first along v1, second in the plane,
// third normal to it (steps shared by planvec and orth_3d_vec).
Mat3 orthonormal_rows(const Mat3& g, const Mat3& mxo, Vec3 v1, Vec3 v2) {
  // Gram-Schmidt step in the metric g. It relies on v1 having unit length in g, because d is then
  // exactly the component of v2 along v1.
  const double d = metric_dot_product(g, v1, v2);
  for (int k = 0; k < 3; ++k) v2[k] -= d * v1[k];
  // For unit inputs the squared remainder is the squared sine of the angle between them, so
  // parallel and opposite directions both stop here: they span no plane.
  if (metric_norm2(g, v2) < kZeroLength)
    shell::errorw(0, "ERROR IN PLANE DEFINITION:", " zero vectorial product: V1 X V2 = 0");
  normalise_metric(g, v2, "");
  // From here on the vectors are Cartesian. Scaling them again removes any small length error left
  // by the change of frame.
  Vec3 u1 = mat_vec(mxo, v1);
  Vec3 u2 = mat_vec(mxo, v2);
  normalise(u1, "ERROR IN PLANE DEFINITION : VECTOR U1=0");
  normalise(u2, "ERROR IN PLANE DEFINITION : VECTOR U2=0");
  Vec3 u3{};
  lib::crosuv(u1, u2, u3);
  normalise(u3, "ERROR in PLANE DEFINITION : VECTOR V3 = 0");
  // u2 is rebuilt from u3 and u1, which makes the triad right-handed and orthogonal to rounding
  // while leaving u1, the direction the user chose, untouched.
  lib::crosuv(u3, u1, u2);
  normalise(u2, "ERROR IN PLANE DEFINITION : VECTOR V2 = 0");
  return Mat3{u1, u2, u3};
}

std::string f95(double x) { return fortran::fmt_f(x, 9, 5); }

// Title line, then the nine elements column by column, three to a line.
void write_matrix(std::string_view title, const Mat3& m) {
  filemodule::write_line(Stream::check, title);
  for (int j = 0; j < 3; ++j)
    filemodule::write_line(Stream::check, f95(m[0][j]) + f95(m[1][j]) + f95(m[2][j]));
}

void write_indented_matrix(std::string_view title, const Mat3& m) {
  filemodule::write_line(Stream::check, title);
  for (int j = 0; j < 3; ++j)
    filemodule::write_line(Stream::check, "         " + f95(m[0][j]) + f95(m[1][j]) + f95(m[2][j]));
}

}  // namespace

// VECPL holds two different things in turn: first the Cartesian triad, which planrot reads, then
// the finished matrix from fractional differences to map coordinates. The order of the steps
// therefore matters, and ORIG, DIRPT and the plane type must be set beforehand.
void planvec() {
  auto& pm = planmodule::state;
  const auto& mol = params::mol;
  // The one Cartesian frame of the program is the model's own orthogonalisation.
  pm.MXO = mol.frac2orth;
  pm.MOX = mol.orth2frac;
  const Mat3 g = cellmodule::get_direct_tensor(mol.cell, mol.angles);

  Vec3 v1{}, v2{};
  for (int k = 0; k < 3; ++k) {
    // DIRPT holds points, not directions, so the origin is subtracted; a point that coincides with
    // ORIG ends the run below.
    v1[k] = pm.DIRPT[0][k] - pm.ORIG[k];
    v2[k] = pm.DIRPT[1][k] - pm.ORIG[k];
  }
  normalise_metric(g, v1, "ERROR IN PLANE DEFINITION: VECTOR V1 = 0");
  normalise_metric(g, v2, "ERROR IN PLANE DEFINITION: VECTOR V2 = 0");

  const std::string& type = calcul_option::state.plane_type;
  // Bisecting types: both vectors have unit length, so their sum halves the angle between them.
  // The difference reduces to -v1, which orthonormal_rows then makes perpendicular to the sum.
  // With v1 = (1,0,0) and v2 = (0,1,0) in an orthogonal metric, x runs along (1,1,0) and y along
  // (-1,1,0), towards v2. Opposite directions sum to zero and end the run.
  if (!type.empty() && (type[0] == 'b' || type[0] == 'm')) {
    const Vec3 sum{v1[0] + v2[0], v1[1] + v2[1], v1[2] + v2[2]};
    const Vec3 diff{v2[0] - sum[0], v2[1] - sum[1], v2[2] - sum[2]};
    v1 = sum;
    v2 = diff;
    normalise_metric(g, v1, "ERROR IN PLANE DEFINITION: VECTOR V1m= 0");
    normalise_metric(g, v2, "ERROR IN PLANE DEFINITION: VECTOR V2m= 0");
  }

  pm.VECPL = orthonormal_rows(g, pm.MXO, v1, v2);
  planrot();
  // MXO acts first, taking fractional differences to Cartesian ones, and the rows of VECPLROT then
  // project these onto the map axes.
  pm.VECPL = mat_mul(pm.VECPLROT, pm.MXO);

  write_matrix("planvec  VECPL ", pm.VECPL);
  write_matrix("planvec  VECPLROT ", pm.VECPLROT);
  write_matrix("planvec  MOX ", pm.MOX);
  write_matrix("planvec  MXO ", pm.MXO);

  // Each map axis is a Cartesian row of VECPLROT, taken back to fractional components by MOX.
  pm.VOX = mat_vec(pm.MOX, pm.VECPLROT[0]);
  pm.VOY = mat_vec(pm.MOX, pm.VECPLROT[1]);
  pm.VOZ = mat_vec(pm.MOX, pm.VECPLROT[2]);
  filemodule::write_free(Stream::check, "3 vector directions (fract coord in unit cell axes)");
  filemodule::write_line(Stream::check, "plan VOX " + f95(pm.VOX[0]) + f95(pm.VOX[1]) + f95(pm.VOX[2]));
  filemodule::write_line(Stream::check, "plan VOY " + f95(pm.VOY[0]) + f95(pm.VOY[1]) + f95(pm.VOY[2]));
  filemodule::write_line(Stream::check, "plan VOZ " + f95(pm.VOZ[0]) + f95(pm.VOZ[1]) + f95(pm.VOZ[2]));

  // VX undoes VECPL, taking map vectors to fractional differences; transformatrix and map_to_frac
  // depend on it.
  lib::inverse_matrice3_3(pm.VECPL, pm.VX);
  write_indented_matrix("Vector VX:", pm.VX);
  filemodule::write_line(Stream::check, "done PLANVEC");
  filemodule::write_line(Stream::check, "");
}

// Needs VECPL to hold the Cartesian triad, as it does midway through planvec; once planvec has
// finished, VECPL also includes MXO.
void planrot() {
  auto& pm = planmodule::state;
  const std::string type = detail::padded(calcul_option::state.plane_type, 3);
  filemodule::write_line(Stream::check, " INTERCHANGE VECTORS ACCORDING TO XIPM: " + type);
  Mat3 xipm{};
  if (type == "ZX " || type == "bZX") {
    // Row i of xipm picks the old axis that becomes new axis i: here x takes the old normal, y the
    // old x and z the old y. Both interchanges are cyclic, so the frame stays right-handed.
    xipm[0][2] = xipm[1][0] = xipm[2][1] = 1.0;
  } else if (type == "YZ " || type == "bYZ") {
    xipm[0][1] = xipm[1][2] = xipm[2][0] = 1.0;
  } else {
    // Any other type, XY and bXY included, keeps the axes as built.
    xipm = detail::identity();
  }
  pm.VECPLROT = mat_mul(xipm, pm.VECPL);
  std::string line = "done PLANROT";
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) line += fortran::fmt_f(xipm[i][j], 6, 2);
  filemodule::write_line(Stream::check, line);
}

void orth_3d_vec() {
  auto& pm = planmodule::state;
  const auto& mol = params::mol;
  pm.MXO = mol.frac2orth;
  pm.MOX = mol.orth2frac;
  const Mat3 g = cellmodule::get_direct_tensor(mol.cell, mol.angles);
  Vec3 v1{1.0, 0.0, 0.0}, v2{0.0, 1.0, 0.0};
  // The a and b axes have the lengths of the cell edges, so the zero test is left out.
  normalise_metric(g, v1, "", false);
  normalise_metric(g, v2, "", false);
  // No planrot here: the plane type has no influence on this frame, and VECPL and VX stay as they
  // were.
  pm.VEC3D = mat_mul(orthonormal_rows(g, pm.MXO, v1, v2), pm.MXO);
  write_matrix("orth_3D_vec  VEC3D ", pm.VEC3D);
  write_matrix("orth_3D_vec  MOX   ", pm.MOX);
  write_matrix("orth_3D_vec  MXO   ", pm.MXO);
  lib::inverse_matrice3_3(pm.VEC3D, pm.VEC3D_INV);
  write_indented_matrix("Vector VEC3D_INV:", pm.VEC3D_INV);
  filemodule::write_line(Stream::check, "done ORTH_3D_VEC");
  filemodule::write_line(Stream::check, "");
}

// Run planvec first, since VECPL and VX are read here. rot and trans must each hold at least nsym
// entries; a zero or negative nsym leaves the three result lists empty.
void transformatrix(std::span<const Mat3> rot, std::span<const Vec3> trans, int nsym) {
  const auto& pm = planmodule::state;
  auto& ap = atoplan::state;
  const auto n = static_cast<std::size_t>(std::max(nsym, 0));
  std::vector<Mat3> work(n);
  filemodule::write_line(Stream::check, "starting transformatrix");
  ap.SVMAT.assign(n, Mat3{});
  ap.TVMAT.assign(n, Vec3{});
  std::string line = "VECPL: ";
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) line += fortran::fmt_f(pm.VECPL[i][j], 7, 2);
    line += "  ";
  }
  filemodule::write_line(Stream::check, line);
  for (std::size_t k = 0; k < n; ++k) {
    const Mat3& r = rot[k];
    // The image of x is r x + t, so SVMAT x + TVMAT gives VECPL (r x + t). ORIG is not subtracted,
    // so the result is relative to the cell origin, unlike that of frac_to_map.
    ap.SVMAT[k] = mat_mul(pm.VECPL, r);
    Mat3 r_inv{};
    lib::inverse_matrice3_3(r, r_inv);
    // Read from the right: a map direction becomes fractional, the rotation is undone, and MXO
    // gives the Cartesian direction in the frame of the untransformed atom. Translations play no
    // part for directions. For the identity operation this is the transpose of VECPLROT.
    work[k] = mat_mul(pm.MXO, mat_mul(r_inv, pm.VX));
    ap.TVMAT[k] = mat_vec(pm.VECPL, trans[k]);
  }
  ap.VSMAT = std::move(work);
  filemodule::write_line(Stream::check, "end transformatrix");
}

// ORIG itself maps to (0,0,0). ORIG is read at the time of the call, so changing it after planvec
// shifts the results of both conversions.
Vec3 frac_to_map(const Vec3& x) {
  const auto& pm = planmodule::state;
  return mat_vec(pm.VECPL, Vec3{x[0] - pm.ORIG[0], x[1] - pm.ORIG[1], x[2] - pm.ORIG[2]});
}

// Inverse of frac_to_map as long as ORIG, VECPL and VX belong together; the map point (0,0,0)
// gives back ORIG.
Vec3 map_to_frac(const Vec3& p) {
  const auto& pm = planmodule::state;
  const Vec3 d = mat_vec(pm.VX, p);
  return Vec3{pm.ORIG[0] + d[0], pm.ORIG[1] + d[1], pm.ORIG[2] + d[2]};
}

}  // namespace grids
