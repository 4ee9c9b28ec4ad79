// The spherical core and valence densities of one atom image, by density kind.
#include "density/radial.hpp"

namespace density {

void stat_dens_corval(std::string_view kind, const std::vector<SlaterTerm>& terms, double weight, double pval,
                      double nval, double kappa_prime, double& sum, double d, double kd) {
  if (terms.empty()) return;
  const std::string_view k3 = kind.substr(0, 3);
  // Contracting the radial function by kappa' divides its volume integral by kappa'^3; this factor
  // restores it, so pval keeps its meaning as a population whatever the contraction.
  const double k3p = kappa_prime * kappa_prime * kappa_prime;
  for (const SlaterTerm& t : terms) {
    const auto s = [&](double c, double r) { return slater_radial_fn(c, t.power, t.zeta, r); };
    double term;
    if (k3 == "COR" || k3 == "C+N") {
      term = s(t.core, d);
    } else if (k3 == "VAL") {
      term = s(pval * k3p * t.valence, kd);
    } else if (k3 == "TOT" || k3 == "SPH") {
      term = s(pval * k3p * t.valence, kd) + s(t.core, d);
    } else if (k3 == "NEU" || k3 == "NCV") {
      term = s(nval * t.valence, d) + s(t.core, d);
    } else if (k3 == "NVA") {
      term = s(nval * t.valence, d);
    } else {
      // Every kind that matches no branch above ends here: the contracted valence minus the
      // uncontracted valence of nval electrons, with the core left out.
      term = s(pval * k3p * t.valence, kd) - s(nval * t.valence, d);
    }
    sum += weight * term;
  }
}

}  // namespace density
