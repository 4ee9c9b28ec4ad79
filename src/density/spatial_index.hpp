// A uniform cell grid over the contributing-atom images, to find those within the cut-off of a point.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "density/density_model.hpp"  // for Contributor, Vec3

namespace density {

class SpatialIndex {
 public:
  // Indexes the images of the list (0-based positions in it); cell edge in Angstrom.
  void build(const std::vector<Contributor>& list, double cell_edge);
  // Appends to out, in increasing order, the list positions of the images whose distance to r,
  // computed as d = sqrt(vx^2 + vy^2 + vz^2) with v = r - x, is below cutoff.
  void within(const Vec3& r, double cutoff, const std::vector<Contributor>& list,
              std::vector<int>& out) const;
  bool empty() const { return entries_.empty(); }

 private:
  Vec3 origin_{};
  double edge_ = 1.0;
  std::array<int, 3> dims_{};
  std::vector<int> cell_start_;  // CSR layout: the images of cell c are entries_[cell_start_[c] .. [c+1])
  std::vector<int> entries_;
};

// Distance of r to an image, in the one form every evaluator uses.
inline double image_distance(const Vec3& r, const Vec3& x, Vec3& v) {
  v = {r[0] - x[0], r[1] - x[1], r[2] - x[2]};
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace density
