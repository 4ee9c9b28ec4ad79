// Slater radial functions and the spherical core and valence densities of one atom image.
#pragma once

#include <cmath>
#include <string_view>
#include <vector>

#include "atomtypes/slater_radial.hpp"  // for slater_radial_fn
#include "density/density_model.hpp"    // for SlaterTerm

namespace density {

using species::slater_radial_fn;

// Adds to sum, for one orbital type of an image, the spherical density that the kind selects
// (compared on its first three characters), weighted by weight = occupancy / multiplicity.
// d is the distance to the centre, kd = kappa' * d, kappa' the atom's valence contraction.
void stat_dens_corval(std::string_view kind, const std::vector<SlaterTerm>& terms, double weight, double pval,
                      double nval, double kappa_prime, double& sum, double d, double kd);

}  // namespace density
