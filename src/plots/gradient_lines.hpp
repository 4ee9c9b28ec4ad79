// Gradient lines of a plotted plane map: from every listed atom, 60 lines descending the map, and
// on request grey lines entering from the four borders; every value comes from the stored grid by
// bicubic Lagrange interpolation, so any plotted property can be drawn.
//
// Usual usage (the contour plotter in its gradient-line mode, after the frame is drawn):
//   topology::GradientPen pen{plot_file, [&](double x, double y, int code) { plot(x, y, code); }};
//   topology::gradient_lines(pen);      // reads gridmodule as the planar-grid reader left it
#pragma once

#include <array>
#include <functional>
#include <ostream>
#include <string>

namespace topology {

// Where the lines go: the plot file (colour and comment lines) and the pen (x, y in cm from the plot
// origin; code 3 moves, 2 draws a segment).
struct GradientPen {
  std::ostream* plot_file = nullptr;
  std::function<void(double, double, int)> plot;
};

// The 4x4 node values around a point: G[k][l] is node (k + 1, l + 1).
using Block4 = std::array<std::array<double, 4>, 4>;

// One term L_k(x) L_l(y) G(k, l) (k, l in 1..4) of the bicubic Lagrange sum.
double lagr(int k, int l, double x, double y, const Block4& g);
// The bicubic Lagrange interpolation on nodes 1..4 along each axis (exact on the nodes and on
// polynomials of degree 3 in each variable).
double ff4x4int(double x, double y, const Block4& g);

// The colour of the lines of an atom label ("" when the label draws no lines).
std::string gradient_colour(const std::string& label);

// Draws the lines of the plane held in gridmodule (values, counts, extents dimX and dimY in the
// first two steps, listed atoms); asks whether border lines are drawn.
void gradient_lines(const GradientPen& pen);

}  // namespace topology
