// Derivatives of any property evaluator by central finite differences: Hessians of order 6 and 4,
// squared gradient norms, the gradient vector and a directional derivative.
//
// The evaluator is sampled at displaced points only; nothing is kept between calls, so the
// routines may run on many threads at once when the evaluator itself is pure.
#pragma once

#include <array>
#include <string_view>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace lib {

// A property evaluator: a Cartesian point (Angstrom) to one value.
using Evaluator = double (*)(const Vec3&);

// Hessian by sixth-order differences, step 0.005 A (55 evaluations); exactly symmetric.
void get_hessian(Evaluator f, const Vec3& r, Mat3& h);
// Hessian by fourth-order differences, step 0.005 A (61 evaluations); exactly symmetric.
void get_hessian_ord4(Evaluator f, const Vec3& r, Mat3& h);
// |grad f|^2 by sixth-order differences: step 0.07 A for the code "POT", 0.001 A otherwise.
double gradient_norm2(const Vec3& r, Evaluator f, std::string_view code);
// |grad f|^2 by two-point differences of step h (h > 0).
double gradient_norm_simpl(const Vec3& r, double h, Evaluator f);
// grad f by two-point differences of step h (h > 0).
Vec3 gradient_simpl(const Vec3& r, double h, Evaluator f);
// (f(r + 0.005 u) - f(r - 0.005 u)) * 100: the derivative along a unit vector u.
double gradient_basin(const Vec3& r, const Vec3& u, Evaluator f);

}  // namespace lib
