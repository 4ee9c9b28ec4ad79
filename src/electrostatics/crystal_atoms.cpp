// The atoms of a crystal potential: the selection dialogue from nothing into the molecule's flags.
#include <vector>

#include "electrostatics/electrostatic_maps.hpp"
#include "model/params.hpp"         // for maskatom and maskdum
#include "selection/selection.hpp"  // for the selection dialogue, store_flags

namespace electrostatics {

void elecrys_sel_atoms() {
  auto& mol = params::mol;
  std::vector<int> atoms(static_cast<std::size_t>(mol.natom), 0);
  std::vector<int> dummies(static_cast<std::size_t>(mol.ndummy), 0);
  int nsel = 0, ndsel = 0;
  selection::selection(nsel, ndsel, atoms, dummies);
  selection::store_flags(mol.maskatom, atoms);
  selection::store_flags(mol.maskdum, dummies);
}

}  // namespace electrostatics
