// Slater radial functions and the spherical core and valence densities of one atom image.
#pragma once

#include <cmath>
#include <string_view>
#include <vector>

#include "density/density_model.hpp"  // for SlaterTerm

namespace density {

// c * r'^n * exp(-zeta r'), r' = max(r, 1e-6).
inline double slater_radial_fn(double c, int n, double zeta, double r);

// Adds to sum, for one orbital type of an image, the spherical density that the kind selects
// (compared on its first three characters), weighted by weight = occupancy / multiplicity.
// d is the distance to the centre, kd = kappa' * d, kappa' the atom's valence contraction.
void stat_dens_corval(std::string_view kind, const std::vector<SlaterTerm>& terms, double weight, double pval,
                      double nval, double kappa_prime, double& sum, double d, double kd);

inline double slater_radial_fn(double c, int n, double zeta, double r) {
  const double rr = r < 1e-6 ? 1e-6 : r;
  double power = 1.0;
  for (int i = 0; i < n; ++i) power *= rr;
  return c * power * std::exp(-zeta * rr);
}

}  // namespace density
