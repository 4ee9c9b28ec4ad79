// The kind-choosing routines of the potential evaluators.
#include "electrostatics/potential_functions.hpp"

#include "density/functions.hpp"                  // for the energy evaluator's potential
#include "electrostatics/electrostatic_maps.hpp"  // for menuelec
#include "electrostatics/potential.hpp"           // for potentials, point_kind
#include "shell/calcul_option.hpp"                // for the property code and kinds
#include "shell/errors.hpp"                       // for errorw
#include "shell/kind_menus.hpp"                   // for menudens

namespace functions {

namespace {

// The potential of the energy density is the one of this subsystem; a kind with no value at a point
// is refused before any engine runs.
void choose_potential_kind() {
  auto& opt = calcul_option::state;
  electrostatics::menuelec(opt.potyp, 0);
  if (!electrostatics::point_kind(opt.potyp)) {
    shell::errorw(0, "the potential kind " + opt.potyp + " has no value at a point",
                  "CRY is the potential of the crystal on grids of ELEC; choose another kind", "");
  }
  state.potential = &electrostatics::potentials;
}

}  // namespace

void potentials_prev() {
  calcul_option::state.property_code = "V   ";
  choose_potential_kind();
}

void energy_prev() {
  calcul_option::state.property_code = "E   ";
  choose_potential_kind();
  shell::menudens(calcul_option::state.DENSTYPE);
}

}  // namespace functions
