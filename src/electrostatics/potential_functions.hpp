// The kind-choosing routines of the potential and of the electrostatic energy density, run before a
// generic engine evaluates them; they also install the potential evaluator that functions::energy reads.
#pragma once

namespace functions {

// Property code "V   ", the potential kind into potyp (full menu).
void potentials_prev();
// Property code "E   ", the potential kind, fragment B (the atoms generating the potential and their
// kept images: maskelec and the second kept set), then the density kind. The density is that of the
// current selection (maskatom).
void energy_prev();

}  // namespace functions
