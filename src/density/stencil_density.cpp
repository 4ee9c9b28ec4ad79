// The density at a few points close to one another (the points of a finite-difference stencil),
// each image's terms evaluated for all the points together (stencil_lanes.hpp), on the lane count
// that holds the points: 8 lanes here, the others in stencil_density_*.cpp.
#include "density/stencil_lanes.hpp"

namespace density {

namespace stencil {

__attribute__((target_clones("avx2", "default"))) void points_on_8_lanes(const Prepared& prep,
                                                                         const Vec3* points, int n,
                                                                         const std::vector<int>& candidates,
                                                                         double* out) {
  points_on_lanes<8, 4>(prep, points, n, candidates, out);
}
__attribute__((target("avx512f"))) void points_on_8_lanes_avx512(const Prepared& prep, const Vec3* points,
                                                                 int n, const std::vector<int>& candidates,
                                                                 double* out) {
  points_on_lanes<8, 8>(prep, points, n, candidates, out);
}

}  // namespace stencil

namespace {

bool has_avx512() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512f"));
  return has;
}

}  // namespace

void evaluate_among_points(const Prepared& prep, const Vec3* points, int n,
                           const std::vector<int>& candidates, double* out) {
  using namespace stencil;
  if (n <= 0) return;
  if (prep.rule.constant) {
    for (int p = 0; p < n; ++p) out[p] = prep.rule.constant_value;
    return;
  }
  // The lane count is the stencil's, rounded up: 6 points of a gradient, 18 or 19 of the Laplacian
  // family, 48 of a step of the critical-point descent, 55 of a sixth-order Hessian.
  static_assert(kStencilPoints == 56);
  const bool wide = has_avx512();
  if (n <= 8)
    (wide ? points_on_8_lanes_avx512 : points_on_8_lanes)(prep, points, n, candidates, out);
  else if (n <= 20)
    (wide ? points_on_24_lanes_avx512 : points_on_20_lanes)(prep, points, n, candidates, out);
  else if (n <= 32)
    (wide ? points_on_32_lanes_avx512 : points_on_32_lanes)(prep, points, n, candidates, out);
  else if (n <= 48)
    (wide ? points_on_48_lanes_avx512 : points_on_48_lanes)(prep, points, n, candidates, out);
  else
    (wide ? points_on_56_lanes_avx512 : points_on_56_lanes)(prep, points, std::min(n, kStencilPoints),
                                                            candidates, out);
}

}  // namespace density
