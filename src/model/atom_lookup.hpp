// Atom look-up: labels to atom numbers and atom numbers to printable labels, in the global molecule.
//
// Atom numbers: 1..natom an atom of atomread, natom + k dummy atom k, negative the same atom with
// a reversed axis direction, 0 not found.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/atome_module.hpp"  // for atomtype

namespace model {

// By name (a leading "-" negates the result) within residue nres, or, with nres 0, the first atom
// of that name in any residue, then the dummy atoms.
int findat(std::string_view name, int nres);
// By a label NAME_NRES or NRES_NAME (or a bare atom number); writes "cannot find atom : " to the
// check file when nothing matches.
int findnatom(std::string_view label);
// "NAME RES NRES" cut to 14 characters, the dummy name, or 14 blanks.
std::string fullatom(int i);
// Where atom i of the model stands in its parameters file, for messages: "atom NAME RES NRES: file
// <name>, line <n>, field <field>" (the atom's label alone when the line is not known); `offset` is
// the line of the atom's record block (0 the ATOM line, 1 the axis line, ...), which follow each other.
std::string atom_place(int i, std::string_view field, int offset = 0);
// Number of residues met walking the list (a residue that comes back counts again).
int get_nres(const std::vector<atome_module::atomtype>& atoms);

}  // namespace model
