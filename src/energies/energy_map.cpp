// The energy density map of MAPR: the set-up that joins fragment A's density (the map's own images)
// and fragment B's potential, installed into the map command from this layer.
#include "density/density_setup.hpp"              // for density_setup
#include "density/functions.hpp"                  // for the energy evaluator
#include "electrostatics/electrostatic_maps.hpp"  // for menuelec
#include "electrostatics/potential.hpp"           // for potentials_setup
#include "energies/energies.hpp"
#include "grids/map_frame.hpp"              // for transformatrix
#include "model/params.hpp"                 // for the molecule and maskelec
#include "selection/fragments.hpp"          // for sele_energy
#include "shell/calcul_option.hpp"          // for the kinds and the map kind
#include "shell/errors.hpp"                 // for errorw
#include "shell/kind_menus.hpp"             // for menudens
#include "symmetry/contributing_atoms.hpp"  // for symopatome2
#include "symmetry/symmmodule.hpp"          // for fragment B's kept set
#include "topology/topology_commands.hpp"   // for the map command's hooks

namespace energies {
namespace {

// The potential kind, fragment B with its kept images, then the density kind (fragment A is the
// map's own selection); the map stays a plane map.
void energy_map_prev() {
  auto& opt = calcul_option::state;
  opt.property_code = "E   ";
  electrostatics::menuelec(opt.potyp, 0);
  if (!electrostatics::point_kind(opt.potyp))
    shell::errorw(0, "the potential kind " + opt.potyp + " has no value at a point",
                  "CRY is the potential of the crystal on grids of ELEC; choose another kind", "");
  functions::state.potential = &electrostatics::potentials;
  const std::string map_kind = opt.map_kind;
  selection::sele_energy("POT");
  opt.map_kind = map_kind;
  shell::menudens(opt.DENSTYPE);
}

}  // namespace

void energy_setup(atom_contrib::contrib_list list, int n) {
  density::density_setup(std::move(list), n);
  const auto& mol = params::mol;
  const auto& b = symmmodule::state.pot;
  const int nb = std::max(0, b.nsym);
  grids::transformatrix(b.rot, b.trans, nb);
  atom_contrib::contrib_list list_b;
  int count_b = 0;
  const std::vector<int> flags = mol.maskelec;
  symmetry::symopatome2(nb, mol, list_b, count_b, "CONTRIB", symmmodule::state.kwdsym, mol.natom * nb, flags,
                        b.rot, b.trans, b.itrans, b.itrans_ABCI, b.ortep);
  electrostatics::potentials_setup(std::move(list_b), count_b);
}

void install_energy_map() {
  topology::energy_map_hooks.prev = &energy_map_prev;
  topology::energy_map_hooks.setup = &energy_setup;
}

}  // namespace energies
