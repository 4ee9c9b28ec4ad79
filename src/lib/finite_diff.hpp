// Central finite-difference derivatives of order 4 and 6 on stencils of values filled by the
// caller, and small interpolation routines (parabola through three points, cubic in a table).
//
// Usual usage: sample the property at x + k h, k = -2..2 (order 4) or -3..3 (order 6), in
// increasing k, then call the derivative with the stencil and h:
//   lib::Stencil5 f;  for (int k = 0; k < 5; ++k) f[k] = rho(x + (k - 2) * h);
//   double slope = lib::df_dx_order4(f, h);
// Two-dimensional tables: t[i][j] = f(x + (i - c) h, y + (j - c) h) with c = 2 (5 x 5) or 3 (7 x 7).
#pragma once

#include <array>
#include <span>

namespace lib {

using Stencil5 = std::array<double, 5>;
using Stencil7 = std::array<double, 7>;
using Table5 = std::array<Stencil5, 5>;
using Table7 = std::array<Stencil7, 7>;

double df_dx_order4(const Stencil5& f, double h);
double df_dx_order6(const Stencil7& f, double h);
double d2f_dx2_order4(const Stencil5& f, double h);
double d2f_dx2_order6(const Stencil7& f, double h);
// Mixed second derivative from the 16 values off the central row and column.
double d2f_dxdy_order4(const Table5& t, double h);
// Mixed second derivative from the 12 values on the two diagonals; the stream takes the message
// of an impossible stencil index.
double d2f_dxdy_order6(const Table7& t, double h);
// The same from the 36 values off the central row and column (full tensor stencil).
double d2f_dxdy_order6_old(const Table7& t, double h);

// Value at t of the parabola through (x1, y1), (x2, y2), (x3, y3); nearly coincident abscissae
// end the run.
double interpol3(double x1, double x2, double x3, double y1, double y2, double y3, double t);

// Cubic through the four table points around x; y[i] belongs to the abscissa i h (i from 0) and
// xmax is the abscissa of the last point. Outside the table the end points extrapolate.
double interpol4(double xmax, double h, std::span<const double> y, double x);
float interpol4_real(float xmax, float h, std::span<const float> y, float x);

}  // namespace lib
