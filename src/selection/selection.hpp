// The selection dialogue: a line language of four-letter keywords that sets or clears the selection
// flags of atoms and dummy atoms.
//
// Usual usage (a caller that keeps the result in the model):
//   std::vector<int> atoms = params::mol.maskatom, dummies = params::mol.maskdum;
//   int nsel = 0, ndsel = 0;
//   selection::selection(nsel, ndsel, atoms, dummies);
//   selection::store_flags(params::mol.maskatom, atoms);
//
// Flags are 0/1 integers, atom flags in atom order, dummy flags in dummy order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace selection {

// Runs the dialogue on the caller's flags until FINI, EXIT, END or the end of the answers; nsel and
// ndsel receive the selected atom and dummy counts. STOP ends the run. A selection left empty (at
// the end, or at SAVE or NEUT) is warned of and the dialogue goes on; `what` names the selection in
// the warning line, and `empty_outcome` says there what the caller does with an empty selection
// (by default that the run goes on with none).
void selection(int& nsel, int& ndsel, std::vector<int>& atom_flags, std::vector<int>& dummy_flags,
               std::string_view what = {}, std::string_view empty_outcome = {});
// The warning line of a selection that leaves a caller nothing to work on, on the console, the
// report and the check file, naming the commands-file line, the selection (`what`, may be empty)
// and what the run does now (`outcome`). It is not an answer refused: the end of the run does not
// count it.
void warn_empty_selection(std::string_view what, std::string_view outcome);
// The menu with the current count (console) and its trace (check file).
void menuselect(int nsel);
// target becomes 1 where flags is 1 and 0 elsewhere, sized like flags.
void store_flags(std::vector<int>& target, const std::vector<int>& flags);
// Sum of the flags.
int count_flags(const std::vector<int>& flags);
// Ends the run when a selection that a calculation cannot work without holds no atom (the origin of
// the moments of WRIT, the box of an integration have no meaning then). `what` names the selection
// ("the dipole moment").
void require_atoms(const std::vector<int>& flags, std::string_view what);

// The keep question of a calculation on the selection (" Calculation using all atoms ? [Y]/ N :",
// or partial_question after a partial selection); on N the dialogue from nothing, whose result
// becomes maskatom.
void keep_or_select(std::string_view partial_question);

// A transcript line of an integration run (class "I", not replayed): written while the
// integration transcript is open.
void write_integration_transcript(const std::string& line);

}  // namespace selection
