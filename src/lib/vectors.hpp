// Small routines on 3-vectors, 3x3 matrices and scalars.
//
// Vec3 and Mat3 are the fixed-size types of every 3x3 routine of the library: m[i][j] is the
// element of row i+1 and column j+1.
#pragma once

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lib {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;
using Vec3f = std::array<float, 3>;
using Mat3f = std::array<Vec3f, 3>;

// w = u x v. Safe when w is u or v.
inline void crosuv(const Vec3& u, const Vec3& v, Vec3& w) {
  const double x = u[1] * v[2] - u[2] * v[1];
  const double y = u[2] * v[0] - u[0] * v[2];
  const double z = u[0] * v[1] - u[1] * v[0];
  w = {x, y, z};
}

// Euclidean length sqrt(x^2 + y^2 + z^2).
inline double norme(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// m v.
inline Vec3 mat_vec(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

// u^T g v: the scalar product of fractional vectors in the metric g.
inline double metric_dot(const Mat3& g, const Vec3& u, const Vec3& v) {
  const Vec3 gv = mat_vec(g, v);
  return u[0] * gv[0] + u[1] * gv[1] + u[2] * gv[2];
}

// Sum of the squares of the nine elements (no square root).
double norm33sq(const Mat3& m);

// i wrapped into 1..n for i >= 1: i - n * trunc((i - 1) / n).
int matcirc(int i, int n);

// True for the metals by atomic number (Li, Na-Al, K-Ga, Rb-Sn, Cs-Pb, Ra and beyond).
bool log_metal(int z);

// n steps of the chaotic map x -> frac(9.71 x + 5.736 x^2 + 0.392), in single precision.
float very_fast_change(float x, int n);

}  // namespace lib

// Rescaling of a vector to unit length in a metric: v = v / sqrt(max(v^T g v, 1e-15)).
namespace vector_normalization {

void normegvec_double_double(const lib::Mat3& g, lib::Vec3& v);
void normegvec_real_real(const lib::Mat3f& g, lib::Vec3f& v);
inline void normegvec(const lib::Mat3& g, lib::Vec3& v) { normegvec_double_double(g, v); }
inline void normegvec(const lib::Mat3f& g, lib::Vec3f& v) { normegvec_real_real(g, v); }

}  // namespace vector_normalization

// Exchange of two values. Texts are fixed-width: each keeps its own length, the value it
// receives is cut or padded with blanks.
namespace interchange_values {

inline void swap_real8(double& a, double& b) {
  const double hold = a;
  a = b;
  b = hold;
}
inline void swap_real(float& a, float& b) {
  const float hold = a;
  a = b;
  b = hold;
}
inline void swap_integer(int& a, int& b) {
  const int hold = a;
  a = b;
  b = hold;
}
void swap_character(std::string& a, std::string& b);

}  // namespace interchange_values
