// Built-in atomic data of H, C, N, O, P and S, used when the tables file is missing or has no
// entry for a species: valence counts, orbital populations with their core and valence flags, and
// the Slater functions of the multipole levels.
#pragma once

#include <array>
#include <string_view>

#include "atomtypes/chemtypes.hpp"  // for chemspecies, Table

namespace atomchemtype {

// Populations of species i (1-based) from the built-in data; mode "TAB" (any other mode does nothing).
void set_default_parameter_1(int i, std::string_view mode, Table& chem);
void set_default_parameter_2(std::string_view type, std::string_view mode, Table& chem);
void set_default_hydrogen(chemspecies& specy, std::string_view mode);
void set_default_carbon(chemspecies& specy, std::string_view mode);
void set_default_nitrogen(chemspecies& specy, std::string_view mode);
void set_default_oxygen(chemspecies& specy, std::string_view mode);
void set_default_phosphorus(chemspecies& specy, std::string_view mode);
void set_default_sulphur(chemspecies& specy, std::string_view mode);
// The built-in data of a species named H, C, N, O, P or S, set in specy by mode as the six above set
// them; false, specy untouched, for any other name.
bool builtin_populations(std::string_view type, chemspecies& specy, std::string_view mode = "TAB");
// nval of every species from the table of default valence counts; unknown names warn on unit.
void set_default_nval(filemodule::Stream unit, Table& chem);

}  // namespace atomchemtype

namespace species {

// Built-in Slater functions of the multipole levels of a species named exactly H, C, N, O, P or S:
// exponents in bohr^-1 (one for all levels) and powers. Any other name ends the run.
void default_slaters(std::string_view type, std::array<double, 7>& alpha, std::array<int, 7>& nl);
// Ends the run on a species with no data: neither in the atomic tables file nor built in. The
// message names the atoms of that species and the parameters-file line of the first.
[[noreturn]] void unknown_species(std::string_view type);
// The same without messages: false when the species has no built-in Slater functions.
bool builtin_slaters(std::string_view type, std::array<double, 7>& alpha, std::array<int, 7>& nl);

}  // namespace species
