// Analytic fields for the basin tests: sums of spherical Gaussian "atoms" with closed-form box
// integrals, behind plain evaluator functions.
#pragma once

#include <atomic>
#include <cmath>
#include <vector>

#include "basins/basin_engine.hpp"
#include "lib/derivatives.hpp"
#include "lib/vectors.hpp"

namespace basins_testing {

struct GaussianAtom {
  lib::Vec3 centre{};
  double height = 1.0;
  double alpha = 1.0;  // exp(-alpha r^2)
};

inline std::vector<GaussianAtom>& gaussian_atoms() {
  static std::vector<GaussianAtom> atoms;
  return atoms;
}

inline double gaussian_field(const lib::Vec3& r) {
  double sum = 0.0;
  for (const GaussianAtom& a : gaussian_atoms()) {
    const double dx = r[0] - a.centre[0], dy = r[1] - a.centre[1], dz = r[2] - a.centre[2];
    sum += a.height * std::exp(-a.alpha * (dx * dx + dy * dy + dz * dz));
  }
  return sum;
}

// Integral of one Gaussian over the box [lo, hi] (Cartesian, axis-aligned).
inline double gaussian_box_integral(const GaussianAtom& a, const lib::Vec3& lo, const lib::Vec3& hi) {
  const double s = std::sqrt(a.alpha);
  double v = a.height;
  for (int d = 0; d < 3; ++d)
    v *= 0.5 * std::sqrt(M_PI / a.alpha) *
         (std::erf(s * (hi[d] - a.centre[d])) - std::erf(s * (lo[d] - a.centre[d])));
  return v;
}

}  // namespace basins_testing

namespace basins_testing {

// height (1 - r^2/R^2)^3 inside the sphere of radius R around the origin, exactly 0 outside: a field
// whose gradient vanishes exactly away from the atom.
inline double compact_radius = 2.0;
inline double compact_field(const lib::Vec3& r) {
  const double t = 1.0 - (r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) / (compact_radius * compact_radius);
  return t > 0.0 ? 10.0 * t * t * t : 0.0;
}

}  // namespace basins_testing

namespace basins_testing {

// The Gaussian atoms on a floor of 1e-11 whose last digits rise towards a sharp ridge along the
// plane y = 5 and, very slowly, along +x on it, as the tails of a tabulated density do where it has
// died away: beyond a few Angstrom of the atoms an uphill path runs onto the ridge and creeps along
// it, its values growing in the sixth digit. Every evaluation is counted, so that a test can bound
// the work done on the field.
inline std::atomic<long long>& floor_evaluations() {
  static std::atomic<long long> count{0};
  return count;
}
inline double ridged_floor_field(const lib::Vec3& r) {
  floor_evaluations().fetch_add(1, std::memory_order_relaxed);
  const double dy = r[1] - 5.0;
  return gaussian_field(r) + 1e-11 + 1e-17 * (r[0] - 20.0 * std::sqrt(dy * dy + 1e-8));
}

}  // namespace basins_testing

namespace basins_testing {

// A basin run of the Gaussian atoms (or of another field over them) on a cubic grid of n nodes from
// -half to +half along Cartesian axes.
inline basins::BasinRun gaussian_cube_run(int n, double half, lib::Evaluator f = &gaussian_field) {
  basins::BasinRun run;
  run.fzoom = run.fgrid = run.fbasin = f;
  run.frame.nx = run.frame.ny = run.frame.nz = n;
  const double step = 2.0 * half / (n - 1);
  run.frame.origin = {-half, -half, -half};
  run.frame.step = {step, step, step};
  run.frame.axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  run.dvol = step * step * step;
  for (const auto& a : gaussian_atoms()) {
    basins::BasinAtom atom;
    atom.position = a.centre;
    atom.species = "X   ";
    atom.name = "X    ";
    atom.ortep = "55501";
    atom.selected = 1;
    run.atoms.push_back(atom);
  }
  return run;
}

}  // namespace basins_testing
