// The density at the points of a stencil on 20, 24 and 32 lanes.
#include "density/stencil_lanes.hpp"

namespace density::stencil {

// Instantiates the shared stencil kernel for 20, 24 and 32 lanes, in vectors of four or eight
// doubles. The kernel is force-inlined, so its loops are compiled for the instruction set named on
// the function around it. n must lie between 1 and the lane count: spare lanes repeat the last
// point, and the first n results are written to out.
__attribute__((target_clones("avx2", "default"))) void points_on_20_lanes(const Prepared& prep,
                                                                          const Vec3* points, int n,
                                                                          const std::vector<int>& candidates,
                                                                          double* out) {
  points_on_lanes<20, 4>(prep, points, n, candidates, out);
}
// Eight doubles to a vector do not divide 20, so the count rises to 24, three whole vectors; 19
// points leave five lanes repeating the last.
__attribute__((target("avx512f"))) void points_on_24_lanes_avx512(const Prepared& prep, const Vec3* points,
                                                                  int n, const std::vector<int>& candidates,
                                                                  double* out) {
  points_on_lanes<24, 8>(prep, points, n, candidates, out);
}
__attribute__((target_clones("avx2", "default"))) void points_on_32_lanes(const Prepared& prep,
                                                                          const Vec3* points, int n,
                                                                          const std::vector<int>& candidates,
                                                                          double* out) {
  points_on_lanes<32, 4>(prep, points, n, candidates, out);
}
// No default clone here, so the caller must check for AVX-512 first, as evaluate_among_points
// does.
__attribute__((target("avx512f"))) void points_on_32_lanes_avx512(const Prepared& prep, const Vec3* points,
                                                                  int n, const std::vector<int>& candidates,
                                                                  double* out) {
  points_on_lanes<32, 8>(prep, points, n, candidates, out);
}

}  // namespace density::stencil
