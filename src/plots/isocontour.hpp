// The isocontour tracer: every contour line of one level over a plane grid, found on the cell
// edges, linked into lines and drawn as smooth cubic pieces, solid or dashed.
#pragma once

#include <cstddef>
#include <functional>

namespace plots {

// Pen calls in cm from the plot origin: code 3 moves, 2 draws a segment.
using PenFn = std::function<void(double x, double y, int code)>;

// The plane as the tracer sees it: point (i, j) (0-based, x fastest) at values[stride * (j*nx + i)],
// drawn at (i*dx, j*dy).
struct ContourGrid {
  const double* values = nullptr;
  std::size_t stride = 1;
  int nx = 0, ny = 0;
  double dx = 0.0, dy = 0.0;
};

// Traces and draws one level: line kind -1 solid, -5 dashed; ds the drawing step and dash the
// length of dashes and gaps (cm). The value traced is the level raised by a tiny fraction of
// itself, so that a line never runs exactly through grid values equal to a level. Grids with fewer
// than 5 points along an axis have no room for the tracer's 5 x 5 stencil: nothing is drawn.
void isoval(int line_kind, double level, double ds, double dash, const ContourGrid& grid, const PenFn& plot);

// The value isoval traces for a level.
double traced_value(double level);

// The smallest grid that the tracer can draw on.
inline constexpr int kMinContourPoints = 5;

}  // namespace plots
