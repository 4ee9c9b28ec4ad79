// The atoms of a crystal potential: the selection dialogue from nothing into the potential
// fragment's flags (maskelec; the dummy atoms into maskdum), leaving the density's selection
// (maskatom) as it was.
#include <vector>

#include "electrostatics/electrostatic_maps.hpp"
#include "model/params.hpp"         // for maskelec and maskdum
#include "selection/selection.hpp"  // for the selection dialogue, store_flags

namespace electrostatics {

void elecrys_sel_atoms() {
  auto& mol = params::mol;
  std::vector<int> atoms(static_cast<std::size_t>(mol.natom), 0);
  std::vector<int> dummies(static_cast<std::size_t>(mol.ndummy), 0);
  int nsel = 0, ndsel = 0;
  selection::selection(nsel, ndsel, atoms, dummies, "the atoms of the crystal potential");
  selection::store_flags(mol.maskelec, atoms);
  selection::store_flags(mol.maskdum, dummies);
}

}  // namespace electrostatics
