// Atoms named in answers: a number, a name, a name and residue number, or three fractional coordinates.
#pragma once

#include <string_view>

#include "lib/vectors.hpp"  // for Vec3

namespace grids::detail {

// The atom number named by an answer and its fractional position: -1 for three coordinates, 0 when
// nothing matches, above the atom count for a dummy atom.
int decode_atom_answer(std::string_view answer, lib::Vec3& position);
// Asks " enter an Atom name:" until an atom is found; the 31st failure ends the run.
int ask_one_atom();

}  // namespace grids::detail
