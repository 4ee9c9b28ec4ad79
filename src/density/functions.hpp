// Property evaluators shared by the generic engines: the signature of an evaluator,
// and module functions (the electrostatic energy density and the kind-choosing routines).
//
// An evaluator is a function of one point (map frame, Angstrom) returning one value; all its other
// inputs are state prepared by its set-up routine. Evaluators of this program: density_module::density,
// density::topo_fastrho, density::laplacian, density::lapl_fast and functions::energy. An evaluator
// writes nothing: what it notices on its way goes to the caller's record (notices.hpp).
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

// Electrostatic energy density -rho(r) V(r): the density first, then the potential, at the same r;
// what the two note (a negative density, short distances) goes to the caller's open record in that
// order. A missing potential evaluator ends the run: callers that run it on many threads check
// require_potential() first.
double energy(const std::array<double, 3>& r);
// Ends the run through errorw when no potential evaluator is installed for energy().
void require_potential();

// Kind-choosing routines run before a generic engine: each sets the property code of
// calcul_option and asks the density kind into DENSTYPE.
void density_prev();    // "D   "
void laplacian_prev();  // "L   "
void lapl_fast_prev();  // "L   ", the same questions as laplacian_prev

}  // namespace functions
