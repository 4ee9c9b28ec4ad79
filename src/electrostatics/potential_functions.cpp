// The kind-choosing routines of the potential evaluators.
#include "electrostatics/potential_functions.hpp"

#include "density/functions.hpp"                  // for the energy evaluator's potential
#include "electrostatics/electrostatic_maps.hpp"  // for menuelec, require_point_kind
#include "electrostatics/potential.hpp"           // for potentials, point_kind
#include "model/params.hpp"                       // for the fragments' selection flags
#include "selection/fragments.hpp"                // for select_mask_sym
#include "shell/calcul_option.hpp"                // for the property code and kinds
#include "shell/kind_menus.hpp"                   // for menudens
#include "symmetry/symmmodule.hpp"                // for the fragments' kept images

namespace functions {

namespace {

// The potential of the energy density is the one of this subsystem; a kind with no value at a point
// is refused before any engine of the function map runs.
void choose_potential_kind() {
  auto& opt = calcul_option::state;
  electrostatics::menuelec(opt.potyp, 0);
  electrostatics::require_point_kind("MAPR");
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
  // Fragment B, the atoms of the potential, with its kept images. Fragment A, the density, is the
  // current selection, placed by the map's own symmetry dialogue.
  auto& mol = params::mol;
  selection::select_mask_sym(symmmodule::state.pot, mol.maskelec, mol.maskdum);
  shell::menudens(calcul_option::state.DENSTYPE);
}

}  // namespace functions
