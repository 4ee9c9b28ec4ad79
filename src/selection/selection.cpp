// The selection dialogue: one keyword line per step, dispatched to its criterion or action.
#include "selection/selection.hpp"

#include <algorithm>
#include <numeric>

#include "lib/fortran_format.hpp"          // for fmt_i
#include "lib/text_routines.hpp"           // for charemoveleft, lc2uc, trim_right
#include "loader/neut.hpp"                 // for neut, the NEUT step
#include "model/params.hpp"                // for the molecule and its flags
#include "selection/criteria.hpp"          // for the criteria of atom data
#include "selection/dialogue_io.hpp"       // for answer lines, journal, transcript
#include "selection/protein_criteria.hpp"  // for MACH and PEPT
#include "selection/save_selection.hpp"    // for saveselection, the SAVE step
#include "shell/dialogue.hpp"  // for askanswer_char, stop_answer, default_at_end_of_answers, warn_answer,
#include "shell/writers.hpp"   // for write_line
                               // answer_read_past
#include "shell/errors.hpp"    // for errorw

namespace selection {

using filemodule::Stream;
using fortran::fmt_i;

// The sum equals the number of selected atoms only while each flag is 0 or 1, which is why
// store_flags and the selection steps keep to these two values.
int count_flags(const std::vector<int>& flags) { return std::accumulate(flags.begin(), flags.end(), 0); }

// An empty vector counts as no selection, exactly like one filled with zeros.
void require_atoms(const std::vector<int>& flags, std::string_view what) {
  if (std::any_of(flags.begin(), flags.end(), [](int f) { return f != 0; })) return;
  shell::errorw(0, "no atom selected for " + std::string(what),
                " the calculation needs at least one atom: it would report a sum over nothing",
                " select the atoms again (ATOM, ZONE, RESI, ATNU ... then END)");
}

// A selection of nothing is a choice the dialogue allows, not an answer out of step: it is told as a
// warning and is not counted with the refused answers.
void warn_empty_selection(std::string_view what, std::string_view outcome) {
  shell::warn_answer(what.empty() ? std::string("empty atoms selection")
                                  : "empty atoms selection (" + std::string(what) + ")",
                     outcome);
}

// Makes target the same size as flags and copies only the value 1, with anything else becoming 0.
// The two must be different vectors, since target is zeroed before flags is read.
void store_flags(std::vector<int>& target, const std::vector<int>& flags) {
  target.assign(flags.size(), 0);
  for (std::size_t i = 0; i < flags.size(); ++i)
    if (flags[i] == 1) target[i] = 1;
}

// Leaves the molecule's atom flags untouched unless the answer is N. In that case a new selection
// is made on local vectors and replaces maskatom once the dialogue has ended.
void keep_or_select(std::string_view partial_question) {
  auto& mol = params::mol;
  // The flags decide only the wording of the question: the caller's text is shown when at least
  // one atom is not flagged.
  const bool all = std::all_of(mol.maskatom.begin(), mol.maskatom.end(), [](int f) { return f == 1; });
  std::string answer(1, ' ');
  static const std::vector<std::string> yes_no{"Y", "N"};
  shell::askanswer_char(answer, "Y", 1, all ? " Calculation using all atoms ? [Y]/ N :" : partial_question,
                        "  Your choice : ", 1, &yes_no);
  if (answer[0] != 'N') return;
  // The flags start at zero, so selection() finds no previous choice and does not ask whether to
  // clear one. They are separate from maskatom because a SAVE or NEUT step inside the dialogue
  // overwrites and restores the molecule's own flags.
  std::vector<int> maskshow(static_cast<std::size_t>(mol.natom), 0);
  std::vector<int> maskdumshow(static_cast<std::size_t>(mol.ndummy), 0);
  int nsel = 0, ndsel = 0;
  selection(nsel, ndsel, maskshow, maskdumshow);
  store_flags(mol.maskatom, maskshow);
}

void menuselect(int nsel) {
  const int natom = params::mol.natom;
  filemodule::write_line(Stream::check, "  menuselect ");
  std::string current = "  ======> Current atom selection";
  // The count is compared with natom first, so a molecule without atoms is shown as "all atoms"
  // and not as "none".
  if (nsel >= natom)
    current += " [all atoms] ";
  else if (nsel == 0)
    current += " [none]  ";
  else
    current += fmt_i(nsel, 7) + "  Atoms/" + fmt_i(natom, 5);
  static const char* const lines[] = {
      "  Selection : Possible keywords  >  ",
      "  ATOM   : by ATOM name ",
      "  ZONE   : by residues numbers ZONE  ( proteins )    ",
      "  RESI   : RESIdue with  the given name",
      "  ATNU   : by atom number (range) ",
      "  CHEM   : by CHEMical type ",
      "  DISO   : DISOrdered atoms   ",
      "  ALL    : ALL atoms       ",
      "  PEPT  :  peptide units O=C-N-H ",
      "  MACH  :  protein main chain atoms  ",
      "  NEUT  :  neutralize selection   ",
      "  +  add    atoms  to  selection (default):   ZONE  +ZONE +ATOM ... ",
      "  -  remove atoms from selection: -ZONE -RESI -ATOM -ALL ... ",
      "  SAVE   : save the selection in a new parameter file ",
      "  STOP   : stop Qubrex program        ",
      "  FINI  EXIT  END : finish selection  & return to main menu  ",
  };
  const auto console = Stream::console;
  filemodule::write_line(console, "");
  filemodule::write_line(console, current);
  filemodule::write_line(console, "");
  for (const char* line : lines) filemodule::write_line(console, line);
  filemodule::write_line(console, "");
}

namespace {

// Ties the caller's two counters to the flag vectors they describe. It holds references only, so
// update() writes straight into the arguments of selection() and the object must not outlive that
// call.
struct Counts {
  int& nsel;
  int& ndsel;
  const std::vector<int>& atoms;
  const std::vector<int>& dummies;
  // Counts afresh instead of adding up changes, because a step may set flags that were already
  // set. It has to run after each change of the flags, before the counts are shown.
  void update() {
    nsel = count_flags(atoms);
    ndsel = count_flags(dummies);
  }
};

// Prints the stored counts without recounting, so update() must come first.
void report_counts(const Counts& c) {
  const auto& mol = params::mol;
  filemodule::write_line(Stream::report,
                         " nb of selected atoms:" + fmt_i(c.nsel, 8) + "/" + fmt_i(mol.natom, 8));
  filemodule::write_line(Stream::report,
                         " nb of selected dummy atoms:" + fmt_i(c.ndsel, 8) + "/" + fmt_i(mol.ndummy, 8));
}

// The dialogue's own warning of an empty selection, then the line that says what the run does with it.
void warn_if_empty(int nsel, std::string_view what, std::string_view outcome) {
  // Only atoms are considered: a selection holding dummy atoms alone still draws the warning.
  if (nsel != 0) return;
  filemodule::write_line(io::dialogue(), "  Warning ! no atom selected.  ");
  warn_empty_selection(what, outcome);
}

// SAVE and NEUT read the flags from the molecule: the working flags are stored there for the step
// and the molecule's own flags come back afterwards, so that a dialogue run for another holder (the
// potential fragment, a grid box) never replaces the density fragment chosen before it.
void save_or_neutralise(bool save, const std::vector<int>& atoms, const std::vector<int>& dummies,
                        std::string_view what) {
  auto& mol = params::mol;
  // These have to be copies, since store_flags overwrites both masks before the step runs.
  const std::vector<int> kept_atoms = mol.maskatom, kept_dummies = mol.maskdum;
  const int n = count_flags(atoms);
  // The warning does not stop the step: SAVE or NEUT still runs on the empty selection.
  warn_if_empty(n, what,
                save ? "SAVE writes the parameters file without atoms" : "NEUT shifts no population");
  filemodule::write_line(Stream::check, std::string(save ? " selected atoms number to save : "
                                                         : " selected atoms number to neutralize : ") +
                                            fmt_i(n, 8));
  store_flags(mol.maskatom, atoms);
  store_flags(mol.maskdum, dummies);
  if (save)
    saveselection(mol);
  else
    model::neut(mol);
  // Only the two masks are put back. Anything else the step has changed in the molecule stays
  // changed.
  mol.maskatom = kept_atoms;
  mol.maskdum = kept_dummies;
}

// Accepts the full word or a three-letter abbreviation followed by a blank: "ZONE" and "ZON "
// match ZONE, "ZONX" does not. The fourth character is looked at only after the first three have
// matched, so the index never passes the end of the string.
bool is_keyword(const std::string& key, const char* full, const char* abbreviation = nullptr) {
  if (key == full) return true;
  return abbreviation != nullptr && key.substr(0, 3) == abbreviation && key[3] == ' ';
}

}  // namespace

// The flag vectors are both input and output: they bring in the previous selection and leave with
// the new one. The two counters are output only, as they are recomputed from the flags before
// their first use.
void selection(int& nsel, int& ndsel, std::vector<int>& atom_flags, std::vector<int>& dummy_flags,
               std::string_view what, std::string_view empty_outcome) {
  const auto& mol = params::mol;
  const int natom = mol.natom;
  // Growing a vector keeps the flags already there and adds zeros. The lower bound of 0 keeps a
  // negative count from turning into a huge unsigned size.
  atom_flags.resize(static_cast<std::size_t>(std::max(natom, 0)), 0);
  dummy_flags.resize(static_cast<std::size_t>(std::max(mol.ndummy, 0)), 0);
  Counts counts{nsel, ndsel, atom_flags, dummy_flags};
  counts.update();

  // A selection of nothing or of everything is no choice worth keeping.
  bool clear = true;
  // The question comes only for a partial atom selection, such as 5 atoms of 20. With 0 or 20
  // atoms flagged the flags are cleared without asking, and the dummy flags go with them.
  if (nsel > 0 && nsel < natom) {
    std::string answer(1, ' ');
    static const std::vector<std::string> yes_no{"Y", "N"};
    shell::askanswer_char(answer, "Y", 1, "  CLEAR PREVIOUS SELECTION  ? [Y]/N", "  Your choice : ", 1,
                          &yes_no);
    clear = answer[0] != 'N';
  }
  if (clear) {
    std::fill(atom_flags.begin(), atom_flags.end(), 0);
    std::fill(dummy_flags.begin(), dummy_flags.end(), 0);
  }
  // Needed again because the flags may just have been cleared, and the menu shows nsel.
  counts.update();
  if (io::interactive()) menuselect(nsel);

  char sign_char = '+';
  int blank_lines = 0;
  for (;;) {
    auto read = io::read_answer(io::LineKind::step);
    if (!read) {
      // The end of the answers ends the selection as its END would, with the flags of the last step,
      // and says so where a person looks.
      filemodule::write_line(Stream::report, "end of qubrex input file while reading atoms selection");
      shell::default_at_end_of_answers("atoms selection (SELE)", "END");
      counts.update();
      return;
    }
    std::string line = *read;
    const std::string shown(lib::trim_right(line));
    filemodule::write_line(Stream::check, "read atom_selection: " + shown);
    filemodule::write_line(Stream::report, "");
    filemodule::write_line(Stream::report, "read atom_selection: " + shown);
    // Up to four blank lines in a row are passed over silently. The fifth shows the menu again in
    // an interactive run and restarts the count; otherwise blank lines are simply skipped. The
    // reset further down makes only consecutive ones count.
    if (lib::len_trim(line) == 0) {
      ++blank_lines;
      if (blank_lines <= 4) continue;
      if (io::interactive()) {
        menuselect(nsel);
        blank_lines = 0;
      }
      continue;
    }
    blank_lines = 0;
    lib::charemoveleft(line);
    // A comment alone is no step: the per-atom replay needs no line for it.
    if (io::transcript_active() && lib::len_trim(line) != 0)
      io::transcript(" " + std::string(lib::trim_right(line)));

    int sign = 1;
    // The sign is blanked and the rest moved left, so that the keyword starts at the first column
    // again. "-ZONE" gives sign 0, key "ZONE" and journal key "-ZONE".
    if (line[0] == '-' || line[0] == '+') {
      sign = line[0] == '-' ? 0 : 1;
      sign_char = line[0];
      line[0] = ' ';
      lib::charemoveleft(line);
    } else {
      // sign_char lives outside the loop, so without this reset a step typed without a sign would
      // be journaled with the minus of an earlier one.
      sign_char = '+';
    }
    const std::string prefix = sign == 0 ? "DE" : "  ";
    // Only the first four characters decide, in either case: "atoms" is read as ATOM. The line
    // itself is not converted, so the criteria that receive it see the text as typed.
    std::string key = line.substr(0, 4);
    lib::lc2uc(key);
    // The sign is spelled out even when none was typed, so "ZONE" is journaled as "+ZONE". The
    // steps on which a sign has no effect, such as SAVE and END, journal the bare key.
    const std::string journal_key = std::string(1, sign_char) + key;

    if (key == "STOP") {
      filemodule::write_line(Stream::report, " You choose to stop the program ");
      shell::stop_answer("atoms selection (SELE)");
    }
    // END is three letters long and must be followed by a blank in the four-character key, so
    // "ENDX" does not end the selection.
    if (is_keyword(key, "FINI") || is_keyword(key, "EXIT") || (key.substr(0, 3) == "END" && key[3] == ' ')) {
      filemodule::write_line(Stream::report, " End Selection ");
      io::journal(key);
      counts.update();
      // Leaving with no atom is allowed. The caller's text says what follows from it, and the
      // general sentence is used when the caller gave none.
      warn_if_empty(nsel, what,
                    empty_outcome.empty() ? "no atom is selected, the run goes on with none" : empty_outcome);
      return;
    }
    if (is_keyword(key, "DISO", "DIS")) {
      filemodule::write_line(Stream::report, " DISOrder selection ");
      io::journal(journal_key);
      seledisor(atom_flags, sign);
    } else if (is_keyword(key, "ZONE", "ZON")) {
      filemodule::write_line(Stream::report, " ZONE selection ");
      io::journal(journal_key);
      selezone(atom_flags, sign, line);
    } else if (key == "ATNU") {
      filemodule::write_line(Stream::report, " ATNU selection ");
      io::journal(journal_key);
      sele_atnu(atom_flags, sign, line);
    } else if (key == "CHEM") {
      filemodule::write_line(Stream::report, " CHEMical selection ");
      io::journal(journal_key);
      selechem(atom_flags, sign, line);
    } else if (is_keyword(key, "RESI", "RES")) {
      filemodule::write_line(Stream::report, " RESIDU selection ");
      io::journal(journal_key);
      seleresi(atom_flags, sign, line);
    } else if (key == "ATOM") {
      filemodule::write_line(Stream::report, " ATOM selection");
      io::journal(journal_key);
      // ATOM is the one criterion that is handed the dummy flags. Apart from it, only ALL changes
      // them.
      seleatom(atom_flags, sign, line, dummy_flags);
    } else if (key.substr(0, 3) == "ALL" && key[3] == ' ') {
      const std::string message = "  " + prefix + "select ALL atoms ";
      filemodule::write_line(Stream::report, message);
      if (io::interactive()) filemodule::write_line(Stream::console, message);
      io::journal(journal_key);
      // The sign is the fill value, so ALL sets every atom and dummy flag to 1 and -ALL sets them
      // all to 0.
      std::fill(atom_flags.begin(), atom_flags.end(), sign);
      std::fill(dummy_flags.begin(), dummy_flags.end(), sign);
    } else if (key == "PEPT") {
      filemodule::write_line(Stream::report, " PEPTide unit selection");
      io::journal(journal_key);
      // PEPT and MACH do not receive the line: they read their residue range as a separate answer,
      // so numbers typed after the keyword are not seen.
      sele_pept(atom_flags, sign);
    } else if (key == "MACH") {
      filemodule::write_line(Stream::report, " MAinChain selection");
      io::journal(journal_key);
      sele_mainchain(atom_flags, sign);
    } else if (is_keyword(key, "SAVE", "SAV")) {
      filemodule::write_line(Stream::report, " Atoms Selection Saving ");
      io::journal(key);
      // The working flags are passed as constants and the dialogue goes on afterwards, so a
      // selection can be saved and then refined further.
      save_or_neutralise(true, atom_flags, dummy_flags, what);
    } else if (is_keyword(key, "NEUT", "NEU")) {
      filemodule::write_line(Stream::report, " neutralization of atoms selection");
      filemodule::write_line(Stream::report, " Neutralize current atom selection");
      io::journal(key);
      save_or_neutralise(false, atom_flags, dummy_flags, what);
    } else if (lib::len_trim(key) != 0) {
      // Reached only with a non-blank key. A line holding just a sign or a comment falls through
      // without a message and simply has the counts reported again.
      filemodule::write_line(io::dialogue(), "  command not known : " + std::string(lib::trim_right(line)));
      shell::answer_read_past("atoms selection (SELE)", shown, "it is no step of the selection");
    }
    // Each step that gets this far is recounted here, so the report and the menu below show its
    // effect.
    counts.update();
    report_counts(counts);
    if (io::interactive()) menuselect(nsel);
  }
}

}  // namespace selection
