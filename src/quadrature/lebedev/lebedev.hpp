// The 32 Lebedev-Laikov quadrature rules of the unit sphere (6 to 5810 points, degrees 3 to 131).
//
// Usual usage:
//   const quadrature::LebedevRule& rule = quadrature::lebedev_rule(1202);  // built once, then shared
//   for (int i = 0; i < rule.n; ++i) sum += rule.w[i] * f(rule.x[i], rule.y[i], rule.z[i]);
//   integral = 4 * pi * sum;  // the weights sum to 1: the sum is the mean over the sphere
// or, into the caller's own arrays of at least N elements:
//   int n;  quadrature::ld1202(x, y, z, w, n);
//
// Points come orbit by orbit in the rule's table order, each orbit in the order gen_oh writes it.
#pragma once

#include <vector>

namespace quadrature {

// Each routine writes exactly the N points of its rule (N is in its name) into x[0..N-1], y, z and w,
// and sets n to N; elements beyond N are untouched and n's value on entry is ignored.
void ld0006(double* x, double* y, double* z, double* w, int& n);
void ld0014(double* x, double* y, double* z, double* w, int& n);
void ld0026(double* x, double* y, double* z, double* w, int& n);
void ld0038(double* x, double* y, double* z, double* w, int& n);
void ld0050(double* x, double* y, double* z, double* w, int& n);
void ld0074(double* x, double* y, double* z, double* w, int& n);
void ld0086(double* x, double* y, double* z, double* w, int& n);
void ld0110(double* x, double* y, double* z, double* w, int& n);
void ld0146(double* x, double* y, double* z, double* w, int& n);
void ld0170(double* x, double* y, double* z, double* w, int& n);
void ld0194(double* x, double* y, double* z, double* w, int& n);
void ld0230(double* x, double* y, double* z, double* w, int& n);
void ld0266(double* x, double* y, double* z, double* w, int& n);
void ld0302(double* x, double* y, double* z, double* w, int& n);
void ld0350(double* x, double* y, double* z, double* w, int& n);
void ld0434(double* x, double* y, double* z, double* w, int& n);
void ld0590(double* x, double* y, double* z, double* w, int& n);
void ld0770(double* x, double* y, double* z, double* w, int& n);
void ld0974(double* x, double* y, double* z, double* w, int& n);
void ld1202(double* x, double* y, double* z, double* w, int& n);
void ld1454(double* x, double* y, double* z, double* w, int& n);
void ld1730(double* x, double* y, double* z, double* w, int& n);
void ld2030(double* x, double* y, double* z, double* w, int& n);
void ld2354(double* x, double* y, double* z, double* w, int& n);
void ld2702(double* x, double* y, double* z, double* w, int& n);
void ld3074(double* x, double* y, double* z, double* w, int& n);
void ld3470(double* x, double* y, double* z, double* w, int& n);
void ld3890(double* x, double* y, double* z, double* w, int& n);
void ld4334(double* x, double* y, double* z, double* w, int& n);
void ld4802(double* x, double* y, double* z, double* w, int& n);
void ld5294(double* x, double* y, double* z, double* w, int& n);
void ld5810(double* x, double* y, double* z, double* w, int& n);

// One rule as four arrays of n elements: the same points and weights as its ld routine writes.
struct LebedevRule {
  int n = 0;
  std::vector<double> x, y, z, w;
};

// The rule of this many points, built on first use and kept for the rest of the run (safe to call
// from several threads), so a caller that needs it for every atom pair pays for it once.
// Throws std::out_of_range when no rule has that many points.
const LebedevRule& lebedev_rule(int points);

}  // namespace quadrature
