// What a grid fill loop needs from the current grid: steps, grid axes and start coordinates, and the
// progress lines of the loops.
//
// Usual usage (every grid engine):
//   double x0, y0; grids::matricedimopt(x0, y0);
//   for k = 1..nz: z = lim(3,1) + (k-1) step(3); grids::loopnnz(k);
//     for i = 1..nx: x = x0 + (i-1) step(1);  for j = 1..ny: y = y0 + (j-1) step(2);
//       r = grid_axes (x, y, z)  ->  gridvalue(i, j, k)
#pragma once

namespace grids {

// Sets gridmodule grid_step and atoplan grid_axes by map kind; returns the first coordinates along
// grid axes 1 and 2.
void matricedimopt(double& x0, double& y0);
// Console progress line for plane k of the current grid.
void loopnnz(int k);
// Console progress counter for shell i of n.
void loop_shell(int i, int n);

}  // namespace grids
