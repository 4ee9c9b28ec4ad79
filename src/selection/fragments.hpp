// The two fragments of energy and integration runs: an atom selection and the symmetry images to keep
// for each, fragment A generating the electron density (maskatom, symmmodule den) and fragment B the
// electrostatic potential (maskelec, symmmodule pot); the dummy flags maskdum are shared.
#pragma once

#include <string_view>
#include <vector>

#include "symmetry/symmmodule.hpp"  // for FragmentSet

namespace selection {

// code "ENE" asks both fragments, "DEN" fragment A, "POT" fragment B; the map kind becomes "XP".
void sele_energy(std::string_view code);
// One fragment: the selection dialogue from an empty selection, then the symmetry-to-keep dialogue;
// the flags and the kept set are overwritten. A fragment without atoms is warned of (`what` names
// it) and kept: the calculation gives 0 for it.
void select_mask_sym(symmmodule::FragmentSet& set, std::vector<int>& atom_flags,
                     std::vector<int>& dummy_flags,
                     std::string_view what = "the fragment of the calculation");
// The kept set chosen from a text line, without any dialogue; no flag changes.
void select_mask_sym_line(symmmodule::FragmentSet& set, std::string_view line);

}  // namespace selection
