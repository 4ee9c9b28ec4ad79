// Initialisers and printers of the atom, kappa and dummy records.
#include "model/atome_module.hpp"

#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f
#include "shell/writers.hpp"       // for write_line

namespace atome_module {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

// Resets the model's records to their defaults and prints atoms and dummies as fixed-width text. A
// reset assigns a freshly built record, so the defaults stay in one place, the member initialisers
// of the struct. The atom printer picks ranges of population slots from the multipole level and
// has a helper format them.
void initialize_atomtype(atomtype& atom) { atom = atomtype{}; }
void initialize_kappa_type(kappa_type& kappa) { kappa = kappa_type{}; }
void initialize_dummytype(dummytype& dummy) { dummy = dummytype{}; }

namespace {

// Slot k reads pop[k - 1], so 11 to 17 gives the seven octupole values pop[10] to pop[16].
std::string pops(const atomtype& atom, int first, int last) {  // 1-based inclusive slots
  std::string s;
  for (int k = first; k <= last; ++k) s += fmt_f(atom.pop[k - 1], 6, 3);
  return s;
}

}  // namespace

void write_atom(const atomtype& atom, Stream stream) {
  const std::string rule(61, '=');
  filemodule::write_line(stream, rule);
  filemodule::write_line(stream, "Atom name = " + fit(atom.name, 5) + " residue = " + fit(atom.resname, 3) +
                                     " nres = " + fmt_i(atom.nres, 4) +
                                     " chemical species & n = " + fit(atom.chem, 4) + fmt_i(atom.nchem, 4));
  std::string line = "xyz=";
  for (double x : atom.xyz) line += fmt_f(x, 9, 4);
  line += " local axes: " + fit(atom.axis, 3);
  if (atom.naz != 0)
    line += "  nax=" + fmt_i(atom.nax, 4) + " nay=" + fmt_i(atom.nay, 4) + " naz=" + fmt_i(atom.naz, 4);
  else
    line += " nax=" + fmt_i(atom.nax, 4) + " nay=" + fmt_i(atom.nay, 4);
  filemodule::write_line(stream, line);
  filemodule::write_line(stream, " occ & amu: " + fmt_f(atom.occ, 5, 2) + fmt_f(atom.amu, 5, 2) +
                                     " n Kappa : " + fmt_i(atom.nkap, 4));
  // For an isotropic atom uij[0] holds Uiso, so the other five values are not printed.
  if (atom.itherm == 1) {
    filemodule::write_line(stream, " isotropic atom, Uiso = " + fmt_f(atom.uij[0], 9, 4));
  } else {
    line = "anisotropic Uij=";
    for (double u : atom.uij) line += fmt_f(u, 9, 4);
    filemodule::write_line(stream, line);
  }
  // Lines break between the orders 2/3, 3/4, 4/5 and 5/6.
  static constexpr int bounds[][2] = {{11, 17}, {18, 26}, {27, 37}, {38, 50}};
  static const char* titles[] = {" Monopol ",     " Dipol ",  " quadripol ", " octupol ",
                                 " hexadecapol ", " 32-pol ", " 64-pol "};
  if (atom.level >= 1 && atom.level <= 7) {
    // Last slot of the first line: Pval and P00 end at slot 2, the three dipoles at 5 and the five
    // quadrupoles at 10.
    const int first_last = atom.level == 1 ? 2 : atom.level == 2 ? 5 : 10;
    filemodule::write_line(stream, titles[atom.level - 1] + pops(atom, 1, first_last));
    // l is a level here, one above the order. Level 5 prints slots 1 to 10, then 11 to 17 from
    // bounds[0] and 18 to 26 from bounds[1]; below level 4 the loop does not run.
    for (int l = 4; l <= atom.level; ++l)
      filemodule::write_line(stream, pops(atom, bounds[l - 4][0], bounds[l - 4][1]));
  } else {
    // A level outside 1 to 7 cannot index titles, so all 50 slots are printed.
    filemodule::write_line(stream, " multipol Level unknown ");
    filemodule::write_line(stream, pops(atom, 1, 10));
    for (const auto& b : bounds) filemodule::write_line(stream, pops(atom, b[0], b[1]));
  }
  filemodule::write_line(stream, rule);
}

void write_dummy(const dummytype& dummy, Stream stream) {
  std::string line = " dum_nb dum_xyz dum_name " + fmt_i(dummy.dum_nb, 5);
  for (double x : dummy.dum_xyz) line += fmt_f(x, 9, 3);
  filemodule::write_line(stream, line + "   " + fit(dummy.dum_name, 5));
}

double get_val_pop_atom(const atomtype& atom) { return atom.pop[0]; }

}  // namespace atome_module
