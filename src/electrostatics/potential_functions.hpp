// The kind-choosing routines of the potential and of the electrostatic energy density, run before a
// generic engine evaluates them; they also install the potential evaluator that functions::energy reads.
#pragma once

namespace functions {

// Property code "V   ", the potential kind into potyp (full menu).
void potentials_prev();
// Property code "E   ", the potential kind, the two fragments (atoms and kept images generating the
// density, then the potential), then the density kind.
void energy_prev();

}  // namespace functions
