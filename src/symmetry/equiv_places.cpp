// The EQUIV codes of the model that name no image of it, with their place in the parameters file.
#include "symmetry/equiv_places.hpp"

#include <algorithm>

#include "lib/fortran_format.hpp"    // for read_words
#include "lib/text_routines.hpp"     // for charemoveleft, trim
#include "model/params.hpp"          // for the EQUIV codes and the record's line
#include "shell/reader_place.hpp"    // for reader_place
#include "symmetry/ortep_codes.hpp"  // for code_fault

namespace symmetry {

std::string equiv_place(int k) {
  return shell::reader_place(params::state.parfile, params::state.equiv_line,
                             "EQUIV code " + std::to_string(k));
}

std::string refused_equiv_codes(std::string_view answer) {
  const auto& mol = params::mol;
  std::string cleaned(answer);
  lib::charemoveleft(cleaned);
  std::string clauses;
  const int count = std::min<int>(mol.nequiv, static_cast<int>(mol.equiv.size()));
  for (const std::string& word : fortran::read_words(cleaned)) {
    for (int k = 0; k < count; ++k) {
      const std::string code(lib::trim(mol.equiv[static_cast<std::size_t>(k)]));
      if (code.empty() || code != word || code_fault(code, mol.nsym).empty()) continue;
      clauses += (clauses.empty() ? "" : "; ") + std::string("the code \"") + code + "\" is EQUIV code " +
                 std::to_string(k + 1) + " of the model, " + equiv_place(k + 1);
      break;
    }
  }
  return clauses;
}

}  // namespace symmetry
