// Small degree trigonometry and 3x3 algebra used by the model's metric and frames.
//
// These are private stand-ins for the shared numeric library routines of the same names (cos_deg,
// sin_deg, arccos, inverse_matrice3_3, crosuv, normegvec); they keep the same exact special values
// and the same singular-matrix report, so that replacing them by the shared ones changes nothing.
#pragma once

#include <array>

namespace model::detail {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Cosine and sine of an angle in degrees, exact at 0, 30, 45, 60, 90, 120, 135, 150 and 180.
double cos_deg(double a);
double sin_deg(double a);
// Arc cosine in degrees with the exact values of the special angles.
double arccos(double x);

// Inverse by the adjugate; a determinant of exactly 0 ends the run with the singular-matrix report.
Mat3 inverse_matrice3_3(const Mat3& a, double* det = nullptr);

Vec3 crosuv(const Vec3& u, const Vec3& v);
Vec3 mat_vec(const Mat3& m, const Vec3& v);
// u^T g v.
double metric_dot(const Mat3& g, const Vec3& u, const Vec3& v);
// v / sqrt(v^T g v), with v^T g v floored at 1.0e-15 (a zero vector stays zero).
void normegvec(const Mat3& g, Vec3& v);

}  // namespace model::detail
