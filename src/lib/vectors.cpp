// Small routines on 3-vectors, 3x3 matrices and scalars.
#include "lib/vectors.hpp"

#include <algorithm>
#include <vector>

namespace lib {

double norm33sq(const Mat3& m) {
  double s = 0.0;
  for (const Vec3& row : m)
    for (double e : row) s += e * e;
  return s;
}

// The integer division counts the whole turns already made: with n = 3, i = 3 stays 3 and i = 4
// gives 4 - 3 * 1 = 1. n must not be 0.
int matcirc(int i, int n) { return i - n * ((i - 1) / n); }

bool log_metal(int z) {
  return z == 3 || (z >= 11 && z <= 13) || (z >= 19 && z <= 31) || (z >= 37 && z <= 50) ||
         (z >= 55 && z <= 82) || z >= 88;
}

float very_fast_change(float x, int n) {
  for (int step = 0; step < n; ++step) {
    const float y = 9.71f * x + 5.736f * (x * x) + 0.392f;
    // trunc rounds toward zero, so a negative y leaves a negative fraction; from a start of 0 or
    // more, x stays within 0 and 1.
    x = y - std::trunc(y);
  }
  return x;
}

}  // namespace lib

namespace vector_normalization {

void normegvec_double_double(const lib::Mat3& g, lib::Vec3& v) {
  double q = 0.0;
  for (int i = 0; i < 3; ++i) q += v[i] * (g[i][0] * v[0] + g[i][1] * v[1] + g[i][2] * v[2]);
  // The floor keeps the division finite. A zero vector comes out as zero, and one whose squared
  // length is under the floor stays shorter than 1, which coordsys uses to detect degenerate axes.
  if (q < 1.0e-15) q = 1.0e-15;
  const double scale = 1.0 / std::sqrt(q);
  for (double& c : v) c *= scale;
}

void normegvec_real_real(const lib::Mat3f& g, lib::Vec3f& v) {
  float q = 0.0f;
  for (int i = 0; i < 3; ++i) q += v[i] * (g[i][0] * v[0] + g[i][1] * v[1] + g[i][2] * v[2]);
  if (q < 1.0e-15f) q = 1.0e-15f;
  const float scale = 1.0f / std::sqrt(q);
  for (float& c : v) c *= scale;
}

}  // namespace vector_normalization

namespace interchange_values {

void swap_character(std::string& a, std::string& b) {
  const std::size_t la = a.size(), lb = b.size();
  // Both copies are taken before either text changes. With a = "AB" and b = "WXYZ", a becomes "WX"
  // and b becomes "AB" followed by two blanks.
  std::string new_a = b, new_b = a;
  new_a.resize(la, ' ');
  new_b.resize(lb, ' ');
  a = std::move(new_a);
  b = std::move(new_b);
}

}  // namespace interchange_values
