// The spherical grids of the pair integration: the radial rule of one chemical species (Treutler-Ahlrichs
// M4 mapping of a 100-point Gauss-Chebyshev rule of the second kind) and the 1202-point angular rule.
//
// Usual usage:
//   energies::PairGrids grids = energies::make_pair_grids(species_names);  // once per run
//   double s = energies::spherical_sum(centre, grids.radial[q - 1], grids.angular, f);
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "density/density_model.hpp"       // for Vec3
#include "quadrature/lebedev/lebedev.hpp"  // for LebedevRule

namespace energies {

using density::Vec3;

constexpr int radial_points = 100;
constexpr double four_pi = 12.566370614359172;

// Nodes r (Angstrom, node 1 outermost) and weights W (Angstrom^3, the r^2 of the volume element in).
struct RadialGrid {
  std::array<double, radial_points> r{};
  std::array<double, radial_points> w{};
};

// The radial rule of a species by its 4-character name (scale factor 1.0 for names outside H..Kr).
RadialGrid radial_weighting_scheme(std::string_view species);

// Every grid a run needs, built once: the angular rule and one radial rule per species (index q-1).
struct PairGrids {
  const quadrature::LebedevRule* angular = nullptr;
  std::vector<RadialGrid> radial;
};
PairGrids make_pair_grids(const std::vector<std::string>& species_names);

// Sum over the angular points of radial node k of w(m) f(centre + r(k) u(m)): one shell.
template <class F>
double shell_sum(const Vec3& centre, const RadialGrid& radial, const quadrature::LebedevRule& angular, int k,
                 F&& f) {
  const double r = radial.r[static_cast<std::size_t>(k)];
  double shell = 0.0;
  for (int m = 0; m < angular.n; ++m) {
    const std::size_t mm = static_cast<std::size_t>(m);
    const Vec3 p{centre[0] + r * angular.x[mm], centre[1] + r * angular.y[mm], centre[2] + r * angular.z[mm]};
    shell += angular.w[mm] * f(p);
  }
  return shell;
}

// Sum over radial nodes (outer loop) and angular points (inner loop) of W(k) w(m) f(centre + r(k) u(m)):
// the integral of f over space divided by 4 pi. The shells are added in node order, so a caller
// that computes them apart (in parallel) and adds them in that order gets the same sum.
template <class F>
double spherical_sum(const Vec3& centre, const RadialGrid& radial, const quadrature::LebedevRule& angular,
                     F&& f) {
  double sum = 0.0;
  for (int k = 0; k < radial_points; ++k)
    sum += radial.w[static_cast<std::size_t>(k)] * shell_sum(centre, radial, angular, k, f);
  return sum;
}

}  // namespace energies
