// Degree trigonometry and 3x3 algebra for the model (see model_numeric.hpp).
#include "model/model_numeric.hpp"

#include <cmath>
#include <string>

#include "lib/fortran_format.hpp"  // for fmt_f
#include "shell/errors.hpp"        // for errorw
#include "shell/filemodule.hpp"    // for write_line

namespace model::detail {

namespace {
// Supplies degree trigonometry and small matrix algebra for cell geometry. The sine and cosine
// return tabulated values at common angles, so that right angles give true zeros in products built
// from them. The vector routines work in a metric tensor: normalising goes through the scalar
// product, which goes through the matrix product.
constexpr double deg2rad = 0.017453292519943295;
constexpr double rad2deg = 57.29577951308232;
}  // namespace

// The table is matched by exact equality; it is needed because std::cos of the rounded 90 degrees
// gives about 6e-17 and not 0. Angles outside the list, such as -60 or 89.999, keep the library
// value.
double cos_deg(double a) {
  const double s3 = std::sqrt(3.0) * 0.5;
  const double s2 = std::sqrt(2.0) * 0.5;
  double r = (a == 0.0) ? 1.0 : std::cos(a * deg2rad);
  if (a == 30.0) r = s3;
  if (a == 45.0) r = s2;
  if (a == 60.0) r = 0.5;
  if (a == 90.0) r = 0.0;
  if (a == 120.0) r = -0.5;
  if (a == 135.0) r = -s2;
  if (a == 150.0) r = -s3;
  if (a == 180.0) r = -1.0;
  return r;
}

double sin_deg(double a) {
  const double s3 = std::sqrt(3.0) * 0.5;
  const double s2 = std::sqrt(2.0) * 0.5;
  double r = (a == 0.0) ? 0.0 : std::sin(a * deg2rad);
  if (a == 30.0) r = 0.5;
  if (a == 45.0) r = s2;
  if (a == 60.0) r = s3;
  if (a == 90.0) r = 1.0;
  if (a == 120.0) r = s3;
  if (a == 135.0) r = s2;
  if (a == 150.0) r = 0.5;
  if (a == 180.0) r = 0.0;
  return r;
}

// s3 and s2 are formed as in cos_deg, so its table values compare equal here. An x even slightly
// outside -1 to 1 gives NaN from std::acos.
double arccos(double x) {
  const double pi = 3.141592653589793;
  const double s3 = std::sqrt(3.0) * 0.5;
  const double s2 = std::sqrt(2.0) * 0.5;
  if (x == 1.0) return 0.0;
  if (x == s3) return (pi / 6.0) * rad2deg;
  if (x == s2) return 45.0;
  if (x == 0.5) return (pi / 3.0) * rad2deg;
  if (x == 0.0) return 90.0;
  if (x == -0.5) return (2.0 * pi / 3.0) * rad2deg;
  if (x == -s2) return 135.0;
  if (x == -s3) return 150.0;
  if (x == -1.0) return 180.0;
  return std::acos(x) * rad2deg;
}

Mat3 inverse_matrice3_3(const Mat3& a, double* det) {
  Mat3 adj{};
  // Cofactors are stored already transposed, so scaling by 1/d gives the inverse directly. For
  // diag(2, 4, 5), adj[0][0] = 20 and d = 40 give 0.5.
  adj[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  adj[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  adj[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  adj[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  adj[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  adj[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  adj[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  adj[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  adj[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const double d = a[0][0] * adj[0][0] + a[0][1] * adj[1][0] + a[0][2] * adj[2][0];
  if (d == 0.0) {
    using filemodule::Stream;
    filemodule::write_line(Stream::report, "");
    filemodule::write_line(Stream::report, "matrix = ");
    for (int c = 0; c < 3; ++c) {
      std::string line;
      for (int r = 0; r < 3; ++r) line += fortran::fmt_f(a[r][c], 9, 5);
      filemodule::write_line(Stream::report, line);
    }
    filemodule::write_line(Stream::report, "");
    filemodule::write_line(Stream::report, "");
    shell::errorw(0, "DIVIDING BY  DETERMINANT   IN A 3x3 MATRIX INVERSION", " DETERMINANT = 0 ", "");
  }
  const double rd = 1.0 / d;
  for (auto& row : adj)
    for (double& x : row) x *= rd;
  if (det) *det = d;
  return adj;
}

Vec3 crosuv(const Vec3& u, const Vec3& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

Vec3 mat_vec(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

// With the direct tensor and fractional vectors the result is in squared Angstrom: for a = 10, u =
// v = (0.5, 0, 0) gives 0.5 * 50 = 25.
double metric_dot(const Mat3& g, const Vec3& u, const Vec3& v) {
  const Vec3 gv = mat_vec(g, v);
  return u[0] * gv[0] + u[1] * gv[1] + u[2] * gv[2];
}

void normegvec(const Mat3& g, Vec3& v) {
  double q = metric_dot(g, v, v);
  // The floor keeps a zero vector at zero instead of dividing by 0; a nonzero vector with q below
  // 1e-15 ends shorter than unit length.
  if (q < 1.0e-15) q = 1.0e-15;
  const double f = 1.0 / std::sqrt(q);
  for (double& x : v) x *= f;
}

}  // namespace model::detail
