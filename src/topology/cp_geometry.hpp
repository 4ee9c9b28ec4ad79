// Small vector arithmetic and the three-number fields of the critical-point listings.
#pragma once

#include <cmath>
#include <string>

#include "lib/fortran_format.hpp"  // for fmt_f, fmt_es
#include "lib/vectors.hpp"         // for Vec3, norme

namespace topology::geometry {

using lib::Vec3;

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scaled(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dist(const Vec3& a, const Vec3& b) { return lib::norme(sub(a, b)); }

// An F field of the given width and decimals; a value too wide for it (which the field would show
// as asterisks: the density or the Hessian on a nucleus) is written whole instead, in the shortest
// field that holds it after a blank, so that it stays readable and apart from its neighbours, and in
// scientific form from 1e15 on.
inline std::string fit_f(double value, int width, int decimals) {
  std::string field = fortran::fmt_f(value, width, decimals);
  if (field.find('*') == std::string::npos) return field;
  if (std::abs(value) < 1e15) return " " + fortran::fmt_f(value, 0, decimals);
  return " " + fortran::fmt_es(value, decimals + 7, decimals);
}

// Three F fields of the same width and decimals.
inline std::string vec_text(const Vec3& v, int width, int decimals) {
  return fit_f(v[0], width, decimals) + fit_f(v[1], width, decimals) + fit_f(v[2], width, decimals);
}

}  // namespace topology::geometry
