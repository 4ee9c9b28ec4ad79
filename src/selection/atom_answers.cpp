// Decoding of the answers that name one atom, one dummy atom or one fractional position.
#include "selection/atom_answers.hpp"

#include <cmath>

#include "lib/fortran_format.hpp"     // for read_reals, read_ints, read_words, fmt_f, fmt_i
#include "lib/text_routines.hpp"      // for fit, trim_right, len_trim
#include "loader/atom_geometry.hpp"   // for position_of
#include "model/atom_lookup.hpp"      // for findat, fullatom
#include "model/params.hpp"           // for the atoms and dummy atoms
#include "selection/dialogue_io.hpp"  // for the dialogue destination
#include "shell/dialogue.hpp"         // for askanswer_char, journal_take_back_last_answer
#include "shell/errors.hpp"           // for errorw
#include "shell/writers.hpp"          // for write_free, write_line

namespace selection {

using filemodule::Stream;

AtomAnswer decodebuff(std::string_view answer) {
  const auto& mol = params::mol;
  const int last = mol.natom + mol.ndummy;
  AtomAnswer out;
  if (lib::len_trim(answer) == 0) return out;
  const bool numeric = answer.find_first_of("FfDd") == std::string_view::npos;
  if (numeric) {
    if (auto xyz = fortran::read_reals(answer, 3)) {
      // No point lies at an infinite or undefined position: every value computed there would be
      // meaningless (or silently 0).
      for (double v : *xyz)
        if (!std::isfinite(v))
          shell::errorw(0, "a position that is not a finite point: " + std::string(lib::trim_right(answer)),
                        "expecting an atom name, an atom number or three finite fractional coordinates", "");
      out.kind = -1;
      out.position = {(*xyz)[0], (*xyz)[1], (*xyz)[2]};
      for (int k = 1; k <= last; ++k) {
        if (model::position_of(k) == out.position) {
          out.kind = k;
          out.atom_number = k;
          break;
        }
      }
      return out;
    }
    if (auto n = fortran::read_ints(answer, 1)) {
      out.atom_number = static_cast<int>((*n)[0]);
      if (out.atom_number >= 1 && out.atom_number <= last) {
        out.kind = out.atom_number;
        out.position = model::position_of(out.kind);
      }
      return out;
    }
  }
  const auto words = fortran::read_words(answer);
  if (words.empty() || words[0].empty()) return out;
  out.name = lib::fit(words[0], 5);
  if (words.size() >= 2) {
    if (auto r = fortran::parse_int(words[1])) out.nres = static_cast<int>(*r);
  }
  const int found = model::findat(out.name, out.nres);
  out.atom_number = found;
  if (found >= 1 && found <= last) {
    out.kind = found;
    out.position = model::position_of(found);
  }
  return out;
}

int get_1_atom(std::string* answer_taken) {
  const Stream dialogue = io::dialogue();
  // Asked again until an atom is named: a blank answer names none.
  const shell::CommentLinesPassedOver comments_passed_over;
  for (int tries = 1;; ++tries) {
    std::string answer;  // the whole line
    shell::askanswer_char(answer, "", 0, " enter an Atom name: ", "");
    const std::string shown(lib::trim_right(answer));
    filemodule::write_free(Stream::check, "get 1 atom answer: " + shown);
    filemodule::write_free(dialogue, shown);
    const AtomAnswer found = decodebuff(answer);
    filemodule::write_line(Stream::check, "Atomfound if > 0" + fortran::fmt_i(found.kind, 9));
    if (found.kind == 0) {
      filemodule::write_line(dialogue, " ----Atom not found! ----");
      if (io::interactive()) shell::journal_take_back_last_answer();  // the replay asks no more
      shell::answer_refused(" enter an Atom name: ", answer,
                            "no atom of the model has this name: the question is asked again");
      if (tries > 30) shell::errorw(tries, "ATOM NOT FOUND IN THE MOLECULE");
      continue;
    }
    if (found.kind == -1) {
      std::string xyz;
      for (double v : found.position) xyz += fortran::fmt_f(v, 9, 5);
      filemodule::write_line(Stream::report, xyz);
      filemodule::write_line(Stream::report, "");
    } else {
      const std::string label = lib::fit(model::fullatom(found.kind), 14);
      if (io::interactive()) filemodule::write_line(Stream::console, "-----> Atom  = " + label);
      filemodule::write_line(Stream::report, "-----> Atom = " + label);
      filemodule::write_line(Stream::check, "-----> Atom = " + label);
    }
    if (answer_taken != nullptr) *answer_taken = shown;
    return found.kind;
  }
}

}  // namespace selection
