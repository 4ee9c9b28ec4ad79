// A reference partition of a density into atomic basins, written apart from the program's basin
// code: the zero-flux surface of an atom is found along rays from its nucleus by bisection, each
// point classified by an accurate steepest-ascent path (fourth-order Runge-Kutta on the unit
// gradient of the exact density, central differences of 1e-4 A), and the density is integrated
// along the rays (Gauss-Legendre) and over the directions (a Lebedev rule).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "lib/vectors.hpp"
#include "quadrature/lebedev/lebedev.hpp"

namespace basins_testing {

using lib::Vec3;

struct ZeroFluxReference {
  double (*f)(const Vec3&) = nullptr;  // the density
  std::vector<Vec3> nuclei;
  double capture = 0.05;    // a path this close to a nucleus has reached its basin
  double path_step = 0.05;  // Runge-Kutta step along the path (A), halved where it overshoots
  double scan_step = 0.2;   // ray scan before the bisection (A)
  double tolerance = 2e-4;  // bisection of the surface (A)
  double reach = 6.0;       // rays end here at the latest (A)
};

inline Vec3 unit_gradient(const ZeroFluxReference& ref, const Vec3& p) {
  constexpr double h = 1e-4;
  Vec3 g{};
  for (int a = 0; a < 3; ++a) {
    Vec3 up = p, down = p;
    up[a] += h;
    down[a] -= h;
    g[a] = ref.f(up) - ref.f(down);
  }
  const double n = lib::norme(g);
  return n > 0 ? Vec3{g[0] / n, g[1] / n, g[2] / n} : Vec3{0, 0, 0};
}

// The nucleus (0-based) whose basin holds p, or -1 for a path that stalls away from every nucleus.
inline int basin_of(const ZeroFluxReference& ref, Vec3 p) {
  auto captured = [&](const Vec3& q) {
    for (std::size_t n = 0; n < ref.nuclei.size(); ++n) {
      const Vec3& c = ref.nuclei[n];
      const double d = std::hypot(q[0] - c[0], q[1] - c[1], q[2] - c[2]);
      if (d < ref.capture) return static_cast<int>(n);
    }
    return -1;
  };
  double s = ref.path_step;
  double value = ref.f(p);
  for (int steps = 0; steps < 20000; ++steps) {
    const int n = captured(p);
    if (n >= 0) return n;
    auto along = [&](const Vec3& k, double t) {
      return Vec3{p[0] + t * k[0], p[1] + t * k[1], p[2] + t * k[2]};
    };
    const Vec3 k1 = unit_gradient(ref, p);
    const Vec3 k2 = unit_gradient(ref, along(k1, 0.5 * s));
    const Vec3 k3 = unit_gradient(ref, along(k2, 0.5 * s));
    const Vec3 k4 = unit_gradient(ref, along(k3, s));
    Vec3 next{};
    for (int a = 0; a < 3; ++a) next[a] = p[a] + s / 6.0 * (k1[a] + 2 * k2[a] + 2 * k3[a] + k4[a]);
    const double v = ref.f(next);
    if (!(v > value)) {
      s *= 0.5;  // overshoot near a maximum or a saddle
      if (s < 1e-6) return -1;
      continue;
    }
    p = next;
    value = v;
  }
  return -1;
}

// Distance along u from nucleus a to where the ray leaves a's basin (reach at most). The ray is
// scanned outward and the first exit bisected: the basins tested are star-shaped from their nuclei.
inline double basin_radius(const ZeroFluxReference& ref, int a, const Vec3& u) {
  const Vec3& c = ref.nuclei[static_cast<std::size_t>(a)];
  const double end = ref.reach;
  auto inside = [&](double r) {
    return basin_of(ref, {c[0] + r * u[0], c[1] + r * u[1], c[2] + r * u[2]}) == a;
  };
  double in = 0.0;
  for (double r = ref.capture;; r += ref.scan_step) {
    const double at = std::min(r, end);
    if (!inside(at)) {
      double out = at;
      while (out - in > ref.tolerance) {
        const double mid = 0.5 * (in + out);
        (inside(mid) ? in : out) = mid;
      }
      return 0.5 * (in + out);
    }
    if (at == end) return end;  // the ray stays in the basin
    in = at;
  }
}

// Integral of f along u from nucleus a to radius R, times r^2: Gauss-Legendre on panels that are
// short near the nucleus, where the density falls fastest.
inline double radial_integral(const ZeroFluxReference& ref, int a, const Vec3& u, double R) {
  static const std::array<double, 12> x{-0.9815606342467192, -0.9041172563704749, -0.7699026741943047,
                                        -0.5873179542866175, -0.3678314989981802, -0.1252334085114689,
                                        0.1252334085114689,  0.3678314989981802,  0.5873179542866175,
                                        0.7699026741943047,  0.9041172563704749,  0.9815606342467192};
  static const std::array<double, 12> w{0.0471753363865118, 0.1069393259953184, 0.1600783285433462,
                                        0.2031674267230659, 0.2334925365383548, 0.2491470458134028,
                                        0.2491470458134028, 0.2334925365383548, 0.2031674267230659,
                                        0.1600783285433462, 0.1069393259953184, 0.0471753363865118};
  static const std::array<double, 12> edges{0.0, 0.05, 0.15, 0.3, 0.5, 0.75, 1.05, 1.45, 2.0, 2.8, 4.0, 6.0};
  const Vec3& c = ref.nuclei[static_cast<std::size_t>(a)];
  double sum = 0.0;
  for (std::size_t e = 0; e + 1 < edges.size() && edges[e] < R; ++e) {
    const double lo = edges[e], hi = std::min(edges[e + 1], R);
    const double mid = 0.5 * (lo + hi), half = 0.5 * (hi - lo);
    for (std::size_t q = 0; q < x.size(); ++q) {
      const double r = mid + half * x[q];
      sum += w[q] * half * r * r * ref.f({c[0] + r * u[0], c[1] + r * u[1], c[2] + r * u[2]});
    }
  }
  return sum;
}

// The population of the basin of nucleus a, over the directions of a Lebedev rule of that many
// points (rays in parallel when OpenMP is on).
inline double basin_population(const ZeroFluxReference& ref, int a, int directions) {
  const quadrature::LebedevRule& rule = quadrature::lebedev_rule(directions);
  std::vector<double> part(static_cast<std::size_t>(rule.n));
#pragma omp parallel for schedule(dynamic)
  for (int i = 0; i < rule.n; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    const Vec3 u{rule.x[s], rule.y[s], rule.z[s]};
    part[s] = rule.w[s] * radial_integral(ref, a, u, basin_radius(ref, a, u));
  }
  double sum = 0.0;
  for (double p : part) sum += p;
  return 4.0 * M_PI * sum;
}

}  // namespace basins_testing
