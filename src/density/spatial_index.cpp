// The cell grid over contributing-atom images: built once per set-up, read by every evaluation.
#include "density/spatial_index.hpp"

#include <algorithm>
#include <cmath>

namespace density {

// Sorts image positions into a uniform grid of cubic cells, then answers radius queries by
// visiting the cells near the point. build lays the grid over the bounding box of the images and
// stores their list positions cell by cell; within reads that layout and settles each candidate by
// its exact distance. The grid keeps positions in the list, not coordinates, so within must get
// the same list, unchanged, that build last saw.
void SpatialIndex::build(const std::vector<Contributor>& list, double cell_edge) {
  edge_ = cell_edge;
  entries_.clear();
  cell_start_.clear();
  dims_ = {0, 0, 0};
  if (list.empty()) return;
  Vec3 lo = list[0].xyz, hi = list[0].xyz;
  for (const Contributor& c : list) {
    for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], c.xyz[i]), hi[i] = std::max(hi[i], c.xyz[i]);
  }
  origin_ = lo;
  // The 1 added covers the last, partly filled cell: an extent of 5.0 with edge 2.0 gives
  // floor(2.5) + 1 = 3 cells, and an extent of 0 still gives one.
  for (int i = 0; i < 3; ++i) dims_[i] = static_cast<int>(std::floor((hi[i] - lo[i]) / edge_)) + 1;
  const auto cell_of = [&](const Vec3& x) {
    int idx[3];
    for (int i = 0; i < 3; ++i) {
      idx[i] = std::clamp(static_cast<int>(std::floor((x[i] - origin_[i]) / edge_)), 0, dims_[i] - 1);
    }
    return (idx[2] * dims_[1] + idx[1]) * dims_[0] + idx[0];
  };
  const std::size_t ncell = static_cast<std::size_t>(dims_[0]) * dims_[1] * dims_[2];
  cell_start_.assign(ncell + 1, 0);
  // Counts go one slot late so that the running sum turns them into starts: cells holding 2, 0 and
  // 3 images give 0, 2, 0, 3, then 0, 2, 2, 5.
  for (const Contributor& c : list) ++cell_start_[cell_of(c.xyz) + 1];
  for (std::size_t c = 0; c < ncell; ++c) cell_start_[c + 1] += cell_start_[c];
  entries_.resize(list.size());
  // Write cursors are a copy, because advancing cell_start_ itself would destroy the starts that
  // within reads.
  std::vector<int> fill(cell_start_.begin(), cell_start_.end() - 1);
  for (std::size_t k = 0; k < list.size(); ++k) entries_[fill[cell_of(list[k].xyz)]++] = static_cast<int>(k);
}

void SpatialIndex::within(const Vec3& r, double cutoff, const std::vector<Contributor>& list,
                          std::vector<int>& out) const {
  const std::size_t start = out.size();
  if (entries_.empty()) return;
  int lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    // One cell of margin on each side: the exact distance test below decides.
    lo[i] = std::max(static_cast<int>(std::floor((r[i] - cutoff - origin_[i]) / edge_)) - 1, 0);
    hi[i] = std::min(static_cast<int>(std::floor((r[i] + cutoff - origin_[i]) / edge_)) + 1, dims_[i] - 1);
    if (lo[i] > hi[i]) return;
  }
  // Cells whose box lies farther than the cut-off (with a safety margin) cannot hold a candidate.
  const double reach = cutoff * (1.0 + 1e-9) + 1e-9;
  const double reach2 = reach * reach;
  for (int iz = lo[2]; iz <= hi[2]; ++iz) {
    const double bz0 = origin_[2] + iz * edge_;
    // The gap between the point and the cell's slab along z, 0 when the point lies within it.
    const double dz = std::max({bz0 - r[2], r[2] - (bz0 + edge_), 0.0});
    for (int iy = lo[1]; iy <= hi[1]; ++iy) {
      const double by0 = origin_[1] + iy * edge_;
      const double dy = std::max({by0 - r[1], r[1] - (by0 + edge_), 0.0});
      if (dz * dz + dy * dy > reach2) continue;
      for (int ix = lo[0]; ix <= hi[0]; ++ix) {
        const double bx0 = origin_[0] + ix * edge_;
        const double dx = std::max({bx0 - r[0], r[0] - (bx0 + edge_), 0.0});
        if (dz * dz + dy * dy + dx * dx > reach2) continue;
        const int c = (iz * dims_[1] + iy) * dims_[0] + ix;
        for (int e = cell_start_[c]; e < cell_start_[c + 1]; ++e) {
          const int k = entries_[e];
          Vec3 v;
          if (image_distance(r, list[k].xyz, v) < cutoff) out.push_back(k);
        }
      }
    }
  }
  // Cells are visited in grid order, so the new hits need sorting; what the caller already had in
  // out stays untouched.
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}

}  // namespace density
