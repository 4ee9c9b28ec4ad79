// Bicubic Lagrange interpolation of the plotted plane at a fractional point.
#include "plots/plane_interpolation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plots/gradient_lines.hpp"  // for ff4x4int, Block4
#include "shell/gridmodule.hpp"      // for the plotted plane

namespace plots {

double lagrint2d(double x, double y) {
  const auto& g = gridmodule::state;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::numeric_limits<double>::quiet_NaN();
  const int nx = g.nx, ny = g.ny;
  if (nx < 1 || ny < 1 || g.GRIDVALUE.size() < static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny))
    return 0.0;
  const double tx = x * (nx - 1), ty = y * (ny - 1);
  if (nx < 4 || ny < 4) {
    const int i = std::clamp(static_cast<int>(std::lround(std::clamp(tx, 0.0, nx - 1.0))), 0, nx - 1);
    const int j = std::clamp(static_cast<int>(std::lround(std::clamp(ty, 0.0, ny - 1.0))), 0, ny - 1);
    return g
        .GRIDVALUE[static_cast<std::size_t>(j) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(i)];
  }
  // The base node (at or before the point), moved inward so that the whole block lies in the grid.
  auto base = [](double t, int n) {
    const int i = static_cast<int>(std::trunc(std::clamp(t, -2.0, n + 2.0))) + 1;
    return std::clamp(i, 2, n - 2);
  };
  const int ix = base(tx, nx), iy = base(ty, ny);
  topology::Block4 block{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      block[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          g.GRIDVALUE[static_cast<std::size_t>(iy - 2 + j) * static_cast<std::size_t>(nx) +
                      static_cast<std::size_t>(ix - 2 + i)];
  return topology::ff4x4int(2.0 + (tx - (ix - 1)), 2.0 + (ty - (iy - 1)), block);
}

}  // namespace plots
