// The atoms, dummy atoms and critical points shown on a 2D map: those inside the map box widened by
// the map margin, listed with their labels and plane-frame positions in gridmodule.
#pragma once

#include <span>
#include <vector>

#include "symmetry/atom_contrib.hpp"  // for contrib_list

namespace grids {

// After a plane map is computed: list (n entries) holds the atom images of the calculation, flags the
// atoms' selection flags (1 selected); asks whether only the selected atoms are shown.
void atominplane(const atom_contrib::contrib_list& list, int n, std::span<const int> flags);
// The atom images of the map (all of them), without a question, for the critical-point search.
void atominplane_simpl();
// Appends the items of one kind ('A' atoms, 'D' dummy atoms, 'C' critical points) that lie in the
// map box to the lists, their positions to `positions` (capacity nmax).
void atom_show(char kind, int n, const atom_contrib::contrib_list& items, int nmax,
               std::vector<lib::Vec3>& positions);

}  // namespace grids
