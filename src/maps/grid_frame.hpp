// The frame of a grid fill: counts, start coordinates, steps and axes of the current grid, and the
// point of every node, fixed once before the (parallel) node loop.
#pragma once

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace maps {

struct GridFrame {
  int nx = 0, ny = 0, nz = 0;
  double x0 = 0, y0 = 0, z0 = 0;
  lib::Vec3 step{};
  lib::Mat3 axes{};
  // The map-frame point of node (i, j, k), 1-based.
  lib::Vec3 point(int i, int j, int k) const {
    const double x = x0 + (i - 1) * step[0];
    const double y = y0 + (j - 1) * step[1];
    const double z = z0 + (k - 1) * step[2];
    return {axes[0][0] * x + axes[0][1] * y + axes[0][2] * z,
            axes[1][0] * x + axes[1][1] * y + axes[1][2] * z,
            axes[2][0] * x + axes[2][1] * y + axes[2][2] * z};
  }
};

// Zeroes the current grid's values, then sets its steps and axes (matricedimopt) and returns them.
GridFrame prepare_frame();

}  // namespace maps
