// The 1202-point angular grid, rearranged from the component arrays of the Lebedev–Laikov routine.
#include "integration/spherical_weighting.hpp"

#include "quadrature/lebedev/lebedev.hpp"  // for ld1202

namespace integration {

SphericalScheme spherical_weighting_scheme() {
  std::vector<double> x(spherical_points), y(spherical_points), z(spherical_points);
  SphericalScheme s;
  s.w.assign(spherical_points, 0.0);
  int n = 0;
  quadrature::ld1202(x.data(), y.data(), z.data(), s.w.data(), n);
  s.xyz.resize(spherical_points);
  for (int i = 0; i < spherical_points; ++i) s.xyz[i] = {x[i], y[i], z[i]};
  return s;
}

}  // namespace integration
