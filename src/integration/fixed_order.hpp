// Fixed-order integration of the current grid: composite rules over cells of one step centred on the
// grid nodes at order 3, 5 and 7 (the density alone), and the adaptive fifth-order form of the O7
// engine's two passes (density times potential). No command calls them; they print their sums.
//
// Usual usage (a grid made current and the density set up):
//   integration::intorder7();
#pragma once

#include "integration/cell_rules.hpp"  // for GridFrame, Integrand

namespace integration {

// Class sums: over every node p of the grid, the mean of f at the points of a class around p, times
// the volume of one cell. M the node, C the corner p + h, F the three face centres, A six axial
// points, D twelve diagonal points (sqrt(2/5) half steps); A5 the axial points at sqrt(2/5), A7 at
// sqrt(5/14) half steps.
struct ClassSums {
  double M = 0.0, C = 0.0, F = 0.0, A5 = 0.0, A7 = 0.0, D = 0.0;
  double order5() const { return (15.0 * A5 - 7.0 * M + C) / 9.0; }
  // The order-7 combination with its single-precision weights.
  double order7() const;
};
// order 3: M and C; order 5: and A5; order 7: every class.
ClassSums class_sums(const GridFrame& grid, const Integrand& f, double dV, int order);

void intorder3();
void intorder5();
void intorder7();
void intorder5adap();

}  // namespace integration
