// The octahedral orbit generator: appends the points of one orbit of the cube's 48 symmetry operations.
#pragma once

namespace quadrature {

// Writes the k points of the orbit selected by code (1 to 6) with weight v into x[0..k-1], y, z and
// w (pointers positioned at the caller's first free element) and adds k to num.
//   code 1:  6 points (±1, 0, 0) and permutations; sets a := 1
//   code 2: 12 points (0, a, a) and permutations; sets a := sqrt(1/2)
//   code 3:  8 points (a, a, a); sets a := sqrt(1/3)
//   code 4: 24 points (a, a, b); reads a, sets b := sqrt(1 - 2a^2)
//   code 5: 24 points (a, b, 0); reads a, sets b := sqrt(1 - a^2)
//   code 6: 48 points (a, b, c) with c = sqrt(1 - a^2 - b^2); reads a and b, changes neither
// The order of the points is fixed (the sums over a rule follow it). Any other code writes
// " Gen_Oh: Invalid Code" on the console and ends the run, touching none of the arguments.
void gen_oh(int code, int& num, double* x, double* y, double* z, double* w, double& a, double& b, double v);

}  // namespace quadrature
