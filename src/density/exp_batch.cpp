// Exponentials of many arguments, on the vector instructions of the machine that runs.
#include "density/exp_batch.hpp"

#include <cmath>

namespace density {

namespace {

// The loop of one machine's instruction set.
__attribute__((target_clones("avx2", "default"))) bool exp_kernel(const double* __restrict x,
                                                                  double* __restrict out, int n) {
  return exp_values(x, out, n);
}

}  // namespace

void exp_batch(const double* x, double* out, int n) {
  // Arguments out of the kernel's range are rare (the tightest core functions far from their
  // atom); a NaN argument gives NaN in the kernel already.
  if (exp_kernel(x, out, n)) exp_fix_outside(x, out, n);
}

}  // namespace density
