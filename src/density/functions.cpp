// The electrostatic energy density evaluator built on the density and the potential evaluators.
#include "density/functions.hpp"

#include "density/density_module.hpp"  // for density
#include "shell/calcul_option.hpp"     // for property_code, DENSTYPE
#include "shell/errors.hpp"            // for errorw
#include "shell/kind_menus.hpp"        // for menudens

namespace functions {

State state;

void reset() { state = State{}; }

void require_potential() {
  if (state.potential == nullptr) {
    shell::errorw(0, "energy density: no electrostatic potential evaluator is available");
  }
}

double energy(const std::array<double, 3>& r) {
  const double d = density_module::density(r);
  require_potential();
  const double v = state.potential(r);
  return -(v * d);
}

void density_prev() {
  calcul_option::state.property_code = "D   ";
  shell::menudens(calcul_option::state.DENSTYPE);
}

void laplacian_prev() {
  calcul_option::state.property_code = "L   ";
  shell::menudens(calcul_option::state.DENSTYPE);
}

void lapl_fast_prev() { laplacian_prev(); }

}  // namespace functions
