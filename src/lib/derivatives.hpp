// Derivatives of any property evaluator by central finite differences: Hessians of order 6 and 4,
// squared gradient norms, the gradient vector and a directional derivative.
//
// The evaluator is any callable taking a point (a function such as density_module::density, or a
// function object such as a field handed to a critical-point search). It is sampled at displaced
// points only; nothing is kept between calls, so the routines may run on many threads at once when
// the evaluator itself is pure.
#pragma once

#include <array>
#include <string_view>

#include "lib/finite_diff.hpp"  // for the difference stencils
#include "lib/vectors.hpp"      // for Vec3, Mat3

namespace lib {

// A property evaluator: a Cartesian point (Angstrom) to one value.
using Evaluator = double (*)(const Vec3&);

namespace detail {

inline Vec3 displaced(const Vec3& r, int a, double da, int b, double db) {
  Vec3 p = r;
  p[a] += da;
  p[b] += db;
  return p;
}

// Mirrors the three mixed elements computed into the upper triangle.
inline void mirror(Mat3& h) {
  h[1][0] = h[0][1];
  h[2][0] = h[0][2];
  h[2][1] = h[1][2];
}

inline constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
inline constexpr double hessian_step = 0.005;

}  // namespace detail

// Hessian by sixth-order differences, step 0.005 A (55 evaluations); exactly symmetric.
template <class F>
void get_hessian(const F& f, const Vec3& r, Mat3& h) {
  using detail::displaced;
  const double s = detail::hessian_step;
  const double f0 = f(r);
  for (int a = 0; a < 3; ++a) {
    lib::Stencil7 line{};
    for (int n = -3; n <= 3; ++n) line[n + 3] = n == 0 ? f0 : f(displaced(r, a, n * s, a, 0.0));
    h[a][a] = lib::d2f_dx2_order6(line, s);
  }
  for (const auto& [a, b] : detail::pairs) {
    // Only the two diagonals of the 7x7 table enter the sixth-order mixed stencil.
    lib::Table7 t{};
    for (int n = 1; n <= 3; ++n) {
      for (int sa : {-1, 1}) {
        for (int sb : {-1, 1}) t[sa * n + 3][sb * n + 3] = f(displaced(r, a, sa * n * s, b, sb * n * s));
      }
    }
    h[a][b] = lib::d2f_dxdy_order6(t, s);
  }
  detail::mirror(h);
}

// Hessian by fourth-order differences, step 0.005 A (61 evaluations); exactly symmetric.
template <class F>
void get_hessian_ord4(const F& f, const Vec3& r, Mat3& h) {
  using detail::displaced;
  const double s = detail::hessian_step;
  const double f0 = f(r);
  for (int a = 0; a < 3; ++a) {
    lib::Stencil5 line{};
    for (int n = -2; n <= 2; ++n) line[n + 2] = n == 0 ? f0 : f(displaced(r, a, n * s, a, 0.0));
    h[a][a] = lib::d2f_dx2_order4(line, s);
  }
  for (const auto& [a, b] : detail::pairs) {
    lib::Table5 t{};
    for (int m = -2; m <= 2; ++m) {
      if (m == 0) continue;
      for (int n = -2; n <= 2; ++n) {
        if (n != 0) t[m + 2][n + 2] = f(displaced(r, a, m * s, b, n * s));
      }
    }
    h[a][b] = lib::d2f_dxdy_order4(t, s);
  }
  detail::mirror(h);
}

// |grad f|^2 by sixth-order differences: step 0.07 A for the code "POT", 0.001 A otherwise.
template <class F>
double gradient_norm2(const Vec3& r, const F& f, std::string_view code) {
  using detail::displaced;
  const double s = code.substr(0, 3) == "POT" ? 0.07 : 0.001;
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    lib::Stencil7 line{};
    for (int n = 1; n <= 3; ++n) line[3 - n] = f(displaced(r, a, -n * s, a, 0.0));
    for (int n = 1; n <= 3; ++n) line[3 + n] = f(displaced(r, a, n * s, a, 0.0));
    const double g = lib::df_dx_order6(line, s);
    sum += g * g;
  }
  return sum;
}

// grad f by two-point differences of step h (h > 0).
template <class F>
Vec3 gradient_simpl(const Vec3& r, double h, const F& f) {
  using detail::displaced;
  Vec3 g{};
  for (int a = 0; a < 3; ++a) {
    const double minus = f(displaced(r, a, -0.5 * h, a, 0.0));
    const double plus = f(displaced(r, a, 0.5 * h, a, 0.0));
    g[a] = (plus - minus) / h;
  }
  return g;
}

// |grad f|^2 by two-point differences of step h (h > 0).
template <class F>
double gradient_norm_simpl(const Vec3& r, double h, const F& f) {
  const Vec3 g = gradient_simpl(r, h, f);
  return g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
}

// (f(r + 0.005 u) - f(r - 0.005 u)) * 100: the derivative along a unit vector u.
template <class F>
double gradient_basin(const Vec3& r, const Vec3& u, const F& f) {
  const Vec3 minus{r[0] - 0.005 * u[0], r[1] - 0.005 * u[1], r[2] - 0.005 * u[2]};
  const Vec3 plus{r[0] + 0.005 * u[0], r[1] + 0.005 * u[1], r[2] + 0.005 * u[2]};
  const double fm = f(minus);
  return (f(plus) - fm) * 100.0;
}

}  // namespace lib
