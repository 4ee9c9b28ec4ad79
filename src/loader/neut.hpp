// Operations on the model read: neutralisation of the selected atoms, the disorder part of an atom
// name, and the coordinate file of the AXYZ command.
#pragma once

#include <string_view>

#include "model/molecule_module.hpp"  // for molecule

namespace model {

// Shifts Pval of every selected atom (maskatom) of the working copy by one amount so that the
// selection carries no net charge; the species data are loaded first.
void neut(molecule_module::molecule& mol);
// Disorder part 1..4 from a last letter a..d of the name when occ <= 0.99, else 0.
void calc_disorder(std::string_view name, double occ, int& part);
// AXYZ: asks a file name (default mol.xyz) and writes the species and scaled coordinates of each atom.
void writexyzfile();

}  // namespace model
