// Choosing the symmetry operations a calculation keeps: the symmetry menu, the dialogue (codes,
// AUTO, CELL, XTAL, layers and shells), the same choice from a text line, a fixed list of codes,
// and the preparation of a calculation by its task word. Results in symmmodule::state.
//
// Usual usage (a property command's preparation):
//   symmetry::prepar_sym("STAT");     // asks the map kind and runs symtokeep()
//   ... frame of the grid, then symmetry::symopatome2(...) with the kept operations ...
#pragma once

#include <string>
#include <string_view>

#include "model/molecule_module.hpp"  // for molecule

namespace symmetry {

// Prints the menu of the symmetry question and fills the default answer (999 characters).
void symmenu(std::string& default_answer);
// The kept-symmetry dialogue.
void symtokeep();
// The same choice for one layer or shell, from a composed line ("SHEL 55501 1 0 0 0 1 0 0 0 1 2 2").
void symtokeep_line(std::string_view line, int length);
// Installs a list of codes (blank: "55501") as the kept operations, without questions.
void sym_to_keep_defined(std::string_view codes);
// Chooses the kept operations of a calculation by its task word ("FOUR", "INTE", "ENER", "CRIT",
// "ELEC" or a map command).
void prepar_sym(std::string_view task);

// The codes of the model's EQUIV record (the operations that map its molecule onto itself), one
// blank between them; empty when it declares none.
std::string equiv_codes(const molecule_module::molecule& mol);

// Limits of one request.
inline constexpr int kMaxGeneratedDialogue = 15000;
inline constexpr int kMaxGeneratedLine = 500000;
inline constexpr std::size_t kMaxAnswerLine = 150000;
inline constexpr int kMaxReferences = 20;

}  // namespace symmetry
