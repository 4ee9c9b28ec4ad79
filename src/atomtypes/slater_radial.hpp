// The Slater radial function of the atomic wave functions and of the multipolar deformation terms.
#pragma once

#include <cmath>

namespace species {

// c * r'^n * exp(-zeta r'), r' = max(r, 1e-6).
inline double slater_radial_fn(double c, int n, double zeta, double r) {
  const double rr = r < 1e-6 ? 1e-6 : r;
  double power = 1.0;
  for (int i = 0; i < n; ++i) power *= rr;
  return c * power * std::exp(-zeta * rr);
}

}  // namespace species
