// The choice of the basins a basin integration integrates, and the nuclei of the contributing
// atoms placed in the frame of the integration grid.
//
// Usual usage (the integration set-up, after transformatrix for the list's symmetry set):
//   std::vector<int> maskbas;  basins::topo_selecbas(maskbas, n, list);
//   basins::topo_gridgeom(n, list);
#pragma once

#include <string_view>
#include <vector>

#include "symmetry/atom_contrib.hpp"  // for contrib_list

namespace basins {

// Asks the atoms whose basins are integrated (the selection language) and keeps the identity images
// of the chosen atoms: flags[u] = 1 for those entries of the list, 0 otherwise (flags gets n entries).
void topo_selecbas(std::vector<int>& flags, int n, const atom_contrib::contrib_list& list);

// The flag of each entry: 1 when its atom is chosen (atom_flags, 1-based atoms at [natom-1]) and its
// ORTEP code equals one of the kept codes (compared blank-padded). Returns the number flagged.
int flag_identity_images(std::vector<int>& flags, int n, const atom_contrib::contrib_list& list,
                         const std::vector<int>& atom_flags, const std::vector<std::string>& kept_codes);

// Stores in the first n entries of list the nuclei in the grid frame: SVMAT(s) x + TVMAT(s) - o, o the
// plane origin in the map frame; prints the list to the check file under "CONTRIB".
void topo_gridgeom(int n, atom_contrib::contrib_list& list);

}  // namespace basins
