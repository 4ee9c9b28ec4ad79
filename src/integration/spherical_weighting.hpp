// The angular quadrature of the atom-pair spherical integration: the 1202 points of the Lebedev–Laikov
// grid as unit vectors with their weights, which sum to 1.
//
// Usual usage (once per atom pair, before the radial and angular loops):
//   integration::SphericalScheme s = integration::spherical_weighting_scheme();
//   for each radius r and point n: f(atom + r * s.xyz[n]) * radial_weight * s.w[n]; total * 4 pi
#pragma once

#include <array>
#include <vector>

namespace integration {

inline constexpr int spherical_points = 1202;

struct SphericalScheme {
  std::vector<std::array<double, 3>> xyz;  // 1202 unit vectors
  std::vector<double> w;                   // 1202 weights summing to 1
};

SphericalScheme spherical_weighting_scheme();

}  // namespace integration
