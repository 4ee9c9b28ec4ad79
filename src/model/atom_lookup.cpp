// Atom look-up by name, residue and label in the global molecule.
#include "model/atom_lookup.hpp"

#include "lib/fortran_format.hpp"  // for read_ints
#include "lib/text_routines.hpp"   // for trim
#include "model/params.hpp"        // for the global molecule
#include "shell/reader_place.hpp"  // for reader_place
#include "shell/writers.hpp"       // for write_free

namespace model {

namespace {

// Turns text labels into signed atom numbers, and numbers back into text, by linear scans of the
// global molecule. Both searches take atoms before dummies, so on a duplicate name the first atom
// in list order wins. A result of 0 means not found and has to be tested before the number serves
// as an index. The message helper builds on the printable label and adds the file position when
// one is known.
std::string_view trimmed(std::string_view s) { return lib::trim(s); }

std::optional<int> read_int(std::string_view text) {
  auto v = fortran::read_ints(text, 1);
  if (!v) return std::nullopt;
  return static_cast<int>((*v)[0]);
}

}  // namespace

int findat(std::string_view name, int nres) {
  const auto& mol = params::state.mol;
  std::string l(trimmed(name));
  l = l.substr(0, std::min<std::size_t>(5, l.size()));
  int s = 1;
  if (!l.empty() && l[0] == '-') {
    s = -1;
    l = std::string(trimmed(l.substr(1)));
  }
  // A given residue restricts the search to real atoms: dummies carry no residue number, so a miss
  // returns 0 without trying them.
  if (nres != 0) {
    for (int i = 1; i <= mol.natom; ++i) {
      const auto& a = mol.atomread[static_cast<std::size_t>(i - 1)];
      if (trimmed(a.name) == l && a.nres == nres) return s * i;
    }
    return 0;
  }
  if (l.empty()) return 0;
  for (int k = 1; k <= mol.natom + mol.ndummy; ++k) {
    if (k <= mol.natom) {
      if (trimmed(mol.atomread[static_cast<std::size_t>(k - 1)].name) == l) return s * k;
    } else if (trimmed(mol.dummy[static_cast<std::size_t>(k - mol.natom - 1)].dum_name) == l) {
      return s * k;
    }
  }
  return 0;
}

int findnatom(std::string_view label) {
  const auto& mol = params::state.mol;
  int r = 0;
  const std::size_t us = label.find('_');
  std::string name;
  int nres = 0;
  bool have_name = false;
  if (us == std::string_view::npos) {
    // A bare number is returned as it stands, with no check against natom or ndummy and no
    // message.
    if (auto n = read_int(label)) return *n;
  } else {
    const std::string_view before = label.substr(0, us);
    const std::string_view after = label.substr(us + 1);
    // The side before the first underscore is tried as the residue number first, so a label
    // numeric on both sides is taken as NRES_NAME.
    if (auto n = read_int(before)) {
      nres = *n;
      name = std::string(after);
      have_name = true;
    } else if (auto m = read_int(after)) {
      nres = *m;
      name = std::string(before);
      have_name = true;
    }
  }
  if (have_name) {
    int s = nres < 0 ? -1 : 1;
    nres = std::abs(nres);
    // Six columns hold a sign and a five-character name; both branches leave exactly five, padded
    // like the stored names they are compared with. With "-CA_12", "-CA   " becomes "CA   " and
    // the atom number is negated.
    name = atome_module::fit(name, 6);
    if (name[0] == '-') {
      s = -s;
      name = name.substr(1, 5);
    } else {
      name = name.substr(0, 5);
    }
    // A name starting with D matches whatever its residue number, among atoms and then dummies.
    const bool d_name = name[0] == 'D';
    for (int i = 1; i <= mol.natom && r == 0; ++i) {
      const auto& a = mol.atomread[static_cast<std::size_t>(i - 1)];
      if (a.name == name && (a.nres == nres || d_name)) r = s * i;
    }
    if (r == 0 && mol.ndummy > 0 && (nres == 0 || d_name)) {
      for (int k = 1; k <= mol.ndummy && r == 0; ++k)
        if (mol.dummy[static_cast<std::size_t>(k - 1)].dum_name == name) r = mol.natom + k;
    }
  }
  if (r == 0) filemodule::write_free(filemodule::Stream::check, "cannot find atom : " + std::string(label));
  return r;
}

std::string fullatom(int i) {
  const auto& mol = params::state.mol;
  if (i >= 1 && i <= mol.natom) {
    const auto& a = mol.atomread[static_cast<std::size_t>(i - 1)];
    return atome_module::fit(
        std::string(trimmed(a.name)) + " " + std::string(trimmed(a.resname)) + " " + std::to_string(a.nres),
        14);
  }
  if (i > mol.natom && i <= mol.natom + mol.ndummy) {
    const auto& d = mol.dummy[static_cast<std::size_t>(i - mol.natom - 1)];
    const std::size_t p = d.dum_name.find_first_not_of(' ');
    return atome_module::fit(p == std::string::npos ? std::string() : d.dum_name.substr(p), 14);
  }
  return std::string(14, ' ');
}

std::string atom_place(int i, std::string_view field, int offset) {
  const auto& st = params::state;
  if (i < 1 || static_cast<std::size_t>(i) > st.mol.atomread.size()) return "atom #" + std::to_string(i);
  const std::string label = "atom " + std::string(trimmed(fullatom(i)));
  // The line table is used only when it has one entry per atom; otherwise i - 1 could point at
  // another atom's line.
  if (i < 1 || i > st.mol.natom || st.atom_lines.size() != static_cast<std::size_t>(st.mol.natom) ||
      st.parfile.empty())
    return label;
  return label + ": " +
         shell::reader_place(st.parfile, st.atom_lines[static_cast<std::size_t>(i - 1)] + offset, field);
}

// Counts changes of nres along the list: 1, 1, 2, 1 gives 3. Since previous starts at 0, leading
// atoms with nres 0 add nothing.
int get_nres(const std::vector<atome_module::atomtype>& atoms) {
  int count = 0, previous = 0;
  for (const auto& a : atoms) {
    if (a.nres != previous) {
      ++count;
      previous = a.nres;
    }
  }
  return count;
}

}  // namespace model
