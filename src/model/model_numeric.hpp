// Matrix-vector products in the cell metric, for the model's geometry routines.
#pragma once

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace model::detail {

inline lib::Vec3 mat_vec(const lib::Mat3& m, const lib::Vec3& v) {
  lib::Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

// u^T g v.
inline double metric_dot(const lib::Mat3& g, const lib::Vec3& u, const lib::Vec3& v) {
  const lib::Vec3 gv = mat_vec(g, v);
  return u[0] * gv[0] + u[1] * gv[1] + u[2] * gv[2];
}

}  // namespace model::detail
