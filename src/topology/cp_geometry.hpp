// Small vector arithmetic and the three-number fields of the critical-point listings.
#pragma once

#include <string>

#include "lib/fortran_format.hpp"  // for fmt_f
#include "lib/vectors.hpp"         // for Vec3, norme

namespace topology::geometry {

using lib::Vec3;

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dist(const Vec3& a, const Vec3& b) { return lib::norme(sub(a, b)); }

// Three F fields of the same width and decimals.
inline std::string vec_text(const Vec3& v, int width, int decimals) {
  return fortran::fmt_f(v[0], width, decimals) + fortran::fmt_f(v[1], width, decimals) +
         fortran::fmt_f(v[2], width, decimals);
}

}  // namespace topology::geometry
