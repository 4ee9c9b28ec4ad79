// Bond paths on a contour plot: for every bonded pair of plotted atoms (and on request every
// contact pair), the bond critical point of the plotted map between them, marked with a cross, and
// the two branches of the bond path traced uphill from it.
#pragma once

#include <array>

namespace plots {

// Reads the plane and its atoms from gridmodule, asks whether contacts get paths too, and draws
// into the open plot file.
void bond_lines();

// Hessian of the plotted map at (x, y) by finite differences of step h (fractional coordinates):
// hessian = {d2f/dx2, d2f/dy2, d2f/dxdy}; direction = unit eigenvector of the largest eigenvalue of
// the 3 x 3 matrix with this Hessian in its upper left block (the previous direction when the
// matrix is negligible).
void get_eigenvec2(double x, double y, double h, std::array<double, 3>& hessian,
                   std::array<double, 2>& direction);

// Forgets the direction kept between calls of get_eigenvec2.
void reset_bond_lines();

}  // namespace plots
