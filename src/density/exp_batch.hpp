// Exponentials of many arguments at once, in a loop the compiler turns into vector instructions:
// the radial terms of one atom image need the exponentials of all its Slater exponents at one
// distance.
#pragma once

namespace density {

// out[i] = exp(x[i]) for i < n, within one unit in the last place of the correctly rounded value
// (glibc's exp is within half of one), for any x <= 0; a positive x is handed to std::exp.
// The result of each element does not depend on n, on its position or on the machine.
void exp_batch(const double* x, double* out, int n);

}  // namespace density
