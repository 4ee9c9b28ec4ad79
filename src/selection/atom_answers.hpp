// Answers that name one atom or one point: an atom number, a name, a name and residue number, or
// three fractional coordinates.
//
// Numbering: 1..natom the atoms, natom + k dummy atom k.
#pragma once

#include <string>
#include <string_view>

#include "lib/vectors.hpp"  // for Vec3

namespace selection {

struct AtomAnswer {
  lib::Vec3 position{};                    // fractional: as typed, or of the atom found
  int atom_number = 0;                     // as typed, or found by name
  std::string name = std::string(5, ' ');  // the name read (name forms)
  int nres = 0;                            // the residue number read with the name
  // 0 nothing found; -1 a position that is no atom's; k (1..natom + ndummy) the atom or dummy found.
  int kind = 0;
};

// Decodes one answer line. Numbers are read only when the answer holds none of F, f, D, d, so the
// names of fluorine and deuterium atoms stay names.
AtomAnswer decodebuff(std::string_view answer);
// Asks " enter an Atom name: " until an atom or a position is named; the 31st failure in a row
// ends the run. Returns the kind (an atom number, or -1 for a position); `answer`, when given,
// receives the answer taken (trailing blanks removed), for a caller that refuses a position.
int get_1_atom(std::string* answer = nullptr);

}  // namespace selection
