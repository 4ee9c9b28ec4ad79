// The fragment dialogues of energy and integration runs and the copies of their kept symmetry sets.
#include "selection/fragments.hpp"

#include "lib/fortran_format.hpp"      // for fmt_i
#include "lib/text_routines.hpp"       // for fit
#include "model/params.hpp"            // for the flags of the molecule
#include "selection/dialogue_io.hpp"   // for the run mode
#include "selection/selection.hpp"     // for the selection dialogue
#include "shell/calcul_option.hpp"     // for the map kind
#include "shell/writers.hpp"           // for write_free, write_line
#include "symmetry/kept_symmetry.hpp"  // for symtokeep, symtokeep_line

namespace selection {

using filemodule::Stream;

namespace {

// Runs the atom and symmetry dialogues for the fragments of an energy or integration run.
// sele_energy picks the fragments from its code and calls select_mask_sym for each, which stores
// the chosen flags in the molecule, has the symmetry images chosen and then copies them from the
// shared symmmodule state into the fragment's own set. That copy has to follow the symmetry choice
// directly, because the next fragment's choice goes through the same shared state.
void copy_kept(symmmodule::FragmentSet& set) {
  const auto& k = symmmodule::state;
  // Starting from a fresh set drops what an earlier choice left. The five lists then hold nkeep
  // entries each, so one index means the same image in all of them.
  set = symmmodule::FragmentSet{};
  set.nsym = k.nkeep;
  set.rot.assign(k.rot_keep.begin(), k.rot_keep.begin() + k.nkeep);
  set.trans.assign(k.trans_keep.begin(), k.trans_keep.begin() + k.nkeep);
  set.itrans.assign(k.itrans_keep.begin(), k.itrans_keep.begin() + k.nkeep);
  set.itrans_ABCI.assign(k.itrans_ABCI_keep.begin(), k.itrans_ABCI_keep.begin() + k.nkeep);
  set.ortep.assign(k.ortep_keep.begin(), k.ortep_keep.begin() + k.nkeep);
}

// The count line, and the chosen atoms and dummies (in the check file beyond 20 atoms).
void list_fragment(const std::vector<int>& atoms) {
  const auto& mol = params::mol;
  // Only atoms are counted: dummies are listed below but do not raise n, so 20 atoms and 3 dummies
  // still go to the report.
  const int n = count_flags(atoms);
  std::string line = "# Selected atoms " + std::to_string(n);
  // A single atom is named on the count line itself, so that the console shows it too; the listing
  // below does not go there.
  if (n == 1) {
    for (std::size_t i = 0; i < atoms.size(); ++i)
      if (atoms[i] == 1) line += " atom " + mol.atom[i].name;
  }
  filemodule::write_free(Stream::report, line);
  filemodule::write_free(Stream::console, line);
  const Stream listing = n > 20 ? Stream::check : Stream::report;
  for (std::size_t i = 0; i < atoms.size(); ++i)
    if (atoms[i] == 1) {
      const auto& a = mol.atom[i];
      filemodule::write_line(listing,
                             lib::fit(a.name, 5) + "  " + lib::fit(a.resname, 3) + fortran::fmt_i(a.nres, 5));
    }
  for (std::size_t k = 0; k < mol.maskdum.size(); ++k)
    if (mol.maskdum[k] == 1) filemodule::write_line(listing, lib::fit(mol.dummy[k].dum_name, 5));
}

}  // namespace

void select_mask_sym(symmmodule::FragmentSet& set, std::vector<int>& atom_flags,
                     std::vector<int>& dummy_flags, std::string_view what) {
  const auto& mol = params::mol;
  filemodule::write_line(Stream::check, "subroutine select_mask_sym ");
  // The flags start at 0 on each call, and the caller's flags are replaced only once the dialogue
  // has returned.
  std::vector<int> masksele(static_cast<std::size_t>(mol.natom), 0);
  std::vector<int> maskseldum(static_cast<std::size_t>(mol.ndummy), 0);
  int nsel = 0, ndsel = 0;
  // An empty fragment is allowed: its energies and integrals are 0, with the count 0 beside them.
  selection(nsel, ndsel, masksele, maskseldum, what);
  store_flags(atom_flags, masksele);
  store_flags(dummy_flags, maskseldum);
  symmetry::symtokeep();
  copy_kept(set);
}

void select_mask_sym_line(symmmodule::FragmentSet& set, std::string_view line) {
  filemodule::write_line(Stream::check, "subroutine select_mask_sym_line ");
  symmetry::symtokeep_line(line, static_cast<int>(line.size()));
  copy_kept(set);
}

void sele_energy(std::string_view code) {
  auto& mol = params::mol;
  filemodule::write_line(Stream::check, "start sele_energy ");
  filemodule::write_line(Stream::check, code);
  calcul_option::state.map_kind = "XP";
  if (code == "ENE" || code == "DEN") {
    if (io::interactive()) {
      filemodule::write_line(Stream::console, "");
      filemodule::write_line(Stream::console, " > Now make Selection of Atoms generating Electron Density <");
    }
    select_mask_sym(symmmodule::state.den, mol.maskatom, mol.maskdum,
                    "fragment A, the atoms generating the electron density");
    // Fragment A is listed before B is asked for, because both store their dummies in mol.maskdum:
    // with "ENE" the second dialogue replaces the flags shown here.
    list_fragment(mol.maskatom);
  }
  if (code == "ENE" || code == "POT") {
    const std::string heading = " > Now make Selection of Atoms generating Electrostatic Potential <";
    if (io::interactive()) {
      filemodule::write_line(Stream::console, "");
      filemodule::write_line(Stream::console, heading);
    }
    // The report gets the heading in both run modes, the console only in an interactive one.
    filemodule::write_line(Stream::report, "");
    filemodule::write_line(Stream::report, heading);
    select_mask_sym(symmmodule::state.pot, mol.maskelec, mol.maskdum,
                    "fragment B, the atoms generating the electrostatic potential");
    list_fragment(mol.maskelec);
  }
  filemodule::write_line(Stream::check, "done sele_energy");
}

}  // namespace selection
