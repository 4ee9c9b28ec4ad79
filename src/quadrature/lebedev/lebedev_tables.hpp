// Orbit tables of the Lebedev-Laikov rules: for each rule, its octahedral orbits in the published order.
#pragma once

#include <span>

namespace quadrature {

// One orbit of a rule: the gen_oh code (1 to 6), the generating-point parameters it reads (a for
// codes 4 and 5, a and b for code 6, zero otherwise) and the weight v of each of its points.
struct LebedevOrbit {
  int code = 0;
  double a = 0.0;
  double b = 0.0;
  double v = 0.0;
};

// A rule's table: its point count and its orbits, grouped by ascending code.
struct LebedevTable {
  int points = 0;
  std::span<const LebedevOrbit> orbits;
};

// The 32 tables by increasing point count (6 to 5810); constant data, initialised before any code runs.
std::span<const LebedevTable> lebedev_tables();

// Builds a rule from its table, one gen_oh call per orbit in table order, into x, y, z and w (at
// least as many elements as the rule has points); n ends as the number of points written.
void build_from_orbits(std::span<const LebedevOrbit> orbits, double* x, double* y, double* z, double* w,
                       int& n);

}  // namespace quadrature
