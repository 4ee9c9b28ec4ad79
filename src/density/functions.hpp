// Property evaluators shared by the generic engines: the signature of an evaluator,
// and module functions (the electrostatic energy density and the kind-choosing routines).
//
// An evaluator is a function of one point (map frame, Angstrom) returning one value; all its other
// inputs are state prepared by its set-up routine. Evaluators of this program: density_module::density,
// density::topo_fastrho, density::laplacian, density::lapl_fast and functions::energy.
#pragma once

#include <array>

namespace functions {

using Evaluator = double (*)(const std::array<double, 3>& r);

struct State {
  // The electrostatic potential evaluator, installed by the potential's subsystem.
  Evaluator potential = nullptr;
};

extern State state;
void reset();

// Electrostatic energy density -rho(r) V(r): the density first, then the potential, at the same r.
double energy(const std::array<double, 3>& r);

// Kind-choosing routines run before a generic engine: each sets the property code of
// calcul_option and asks the density kind into DENSTYPE.
void density_prev();    // "D   "
void laplacian_prev();  // "L   "
void lapl_fast_prev();  // "L   ", the same questions as laplacian_prev

}  // namespace functions
