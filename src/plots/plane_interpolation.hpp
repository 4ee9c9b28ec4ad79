// The value of the plotted plane between its nodes: bicubic Lagrange interpolation through the
// 4 x 4 nodes around a point, in fractional plane coordinates (0..1 across each extent).
#pragma once

namespace plots {

// Reads gridmodule's nx, ny and the first plane of GRIDVALUE. Near the border the block is moved
// inward so that no value outside the grid is read; a grid of fewer than 4 points along an axis
// gives the nearest node's value; a non-finite coordinate gives NaN.
double lagrint2d(double x, double y);

}  // namespace plots
