// The density at the points of a stencil on 48 and 56 lanes.
#include "density/stencil_lanes.hpp"

namespace density::stencil {

// Instantiates the shared stencil kernel for the two largest lane counts, 48 and 56, each with
// vectors of four and of eight doubles. Both counts are multiples of eight, so the AVX-512 forms
// keep the same number of lanes. evaluate_among_points sends 33 to 48 points to the first and
// larger stencils to the second.
__attribute__((target_clones("avx2", "default"))) void points_on_48_lanes(const Prepared& prep,
                                                                          const Vec3* points, int n,
                                                                          const std::vector<int>& candidates,
                                                                          double* out) {
  points_on_lanes<48, 4>(prep, points, n, candidates, out);
}
// Six vectors of eight lanes, where the version above takes twelve of four; this one must run on a
// processor with AVX-512.
__attribute__((target("avx512f"))) void points_on_48_lanes_avx512(const Prepared& prep, const Vec3* points,
                                                                  int n, const std::vector<int>& candidates,
                                                                  double* out) {
  points_on_lanes<48, 8>(prep, points, n, candidates, out);
}
// n must not exceed 56, since the kernel's arrays end there; the caller caps it at kStencilPoints.
// With 55 points, one lane repeats the last.
__attribute__((target_clones("avx2", "default"))) void points_on_56_lanes(const Prepared& prep,
                                                                          const Vec3* points, int n,
                                                                          const std::vector<int>& candidates,
                                                                          double* out) {
  points_on_lanes<56, 4>(prep, points, n, candidates, out);
}
__attribute__((target("avx512f"))) void points_on_56_lanes_avx512(const Prepared& prep, const Vec3* points,
                                                                  int n, const std::vector<int>& candidates,
                                                                  double* out) {
  points_on_lanes<56, 8>(prep, points, n, candidates, out);
}

}  // namespace density::stencil
