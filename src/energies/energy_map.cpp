// The energy density map of MAPR: the set-up that joins fragment A's density (the map's own images)
// and fragment B's potential, which the command layer hands to the map command.
#include "density/density_setup.hpp"     // for density_setup
#include "electrostatics/potential.hpp"  // for potentials_setup
#include "energies/energies.hpp"
#include "grids/map_frame.hpp"              // for transformatrix
#include "model/params.hpp"                 // for the molecule and maskelec
#include "symmetry/contributing_atoms.hpp"  // for symopatome2
#include "symmetry/symmmodule.hpp"          // for fragment B's kept set

namespace energies {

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

}  // namespace energies
