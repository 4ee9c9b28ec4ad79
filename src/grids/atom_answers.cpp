// Decoding of the answers that name an atom or a point.
#include "grids/atom_answers.hpp"

#include <string>
#include <vector>

#include "grids/grid_math.hpp"       // for message_unit
#include "lib/fortran_format.hpp"    // for read_words, parse_real, parse_int
#include "lib/text_routines.hpp"     // for lc2uc
#include "loader/atom_geometry.hpp"  // for position_of
#include "model/atom_lookup.hpp"     // for findat
#include "model/params.hpp"          // for the atom counts
#include "shell/dialogue.hpp"        // for askanswer_char
#include "shell/errors.hpp"          // for errorw

namespace grids::detail {

// Turns a typed answer into an atom number and a position, and repeats the question until an atom
// is named. The upper-cased words are tried as three reals, then as a lone integer, and last as a
// name with an optional residue number. The position is written only when the result is nonzero.
int decode_atom_answer(std::string_view answer, lib::Vec3& position) {
  const auto& mol = params::mol;
  std::string text(answer);
  lib::lc2uc(text);
  const std::vector<std::string> words = fortran::read_words(text);
  if (words.empty()) return 0;
  if (words.size() >= 3) {
    const auto x = fortran::parse_real(words[0]), y = fortran::parse_real(words[1]),
               z = fortran::parse_real(words[2]);
    // "CA 12 X" fails here and goes on as name CA, residue 12, its third word ignored.
    if (x && y && z) {
      position = {*x, *y, *z};
      return -1;
    }
  }
  int number = 0;
  if (const auto n = fortran::parse_int(words[0])) {
    // With 20 atoms and 3 dummies, 1 to 23 are accepted; "12 5" stays 0.
    if (words.size() == 1 && *n >= 1 && *n <= mol.natom + mol.ndummy) number = static_cast<int>(*n);
  } else {
    int nres = 0;
    if (words.size() >= 2) {
      const auto r = fortran::parse_int(words[1]);
      if (!r) return 0;
      nres = static_cast<int>(*r);
    }
    number = model::findat(words[0], nres);
    if (number < 0) number = -number;
  }
  if (number > 0) position = model::position_of(number);
  return number;
}

int ask_one_atom() {
  lib::Vec3 position{};
  for (int attempt = 1;; ++attempt) {
    std::string answer(80, ' ');
    shell::askanswer_char(answer, "", 1, " enter an Atom name:", "");
    const int number = decode_atom_answer(answer, position);
    // Three coordinates give -1, so they count as a failed attempt here.
    if (number > 0) return number;
    filemodule::write_line(message_unit(), " ----Atom not found! ----");
    if (attempt >= 31) shell::errorw(attempt, "ATOM NOT FOUND IN THE MOLECULE");
  }
}

}  // namespace grids::detail
