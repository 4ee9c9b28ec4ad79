// The kept-operation state, the filling of the model's operation list and its print-out.
#include "symmetry/symmmodule.hpp"

#include "lib/fortran_format.hpp"            // for fmt_i, fmt_f
#include "shell/errors.hpp"                  // for errorw
#include "shell/writers.hpp"                 // for write_line
#include "symmetry/symmetry_operations.hpp"  // for build_operation_list

namespace symmmodule {

// kwdsym, keep_line and the den and pot sets keep their contents; reset() is what replaces the
// whole state.
void release_kept() {
  state.nkeep = 0;
  state.rot_keep.clear();
  state.trans_keep.clear();
  state.itrans_keep.clear();
  state.itrans_ABCI_keep.clear();
  state.ortep_keep.clear();
}

// Undoes the product n x f x L: 16 operations of a centrosymmetric C lattice give 16 / (2 x 2) = 4
// operator lines.
int get_independant_nsym(const molecule_module::molecule& mol) {
  if (mol.nsym == 0) shell::errorw(0, "INCORRECT NUMBER OF SYMMETRY OPERATORS", "", "");
  if (mol.lattice == ' ' || mol.lattice == '\0')
    shell::errorw(0, " NO LATTICE MODE SPECIFIED IN \"SYMM\" line ", " expecting P A B C I F or R ", "");
  const int multiplicity = symmetry::lattice_multiplicity(mol.lattice);
  // An unknown letter has multiplicity 0, which would be a divisor below.
  if (multiplicity == 0)
    shell::errorw(0, "UNKNOWN LATTICE MODE IN \"SYMM\" ", " expecting P A B C I F or R ", "");
  return mol.nsym / ((mol.centro ? 2 : 1) * multiplicity);
}

void set_symmetry_mol(molecule_module::molecule& mol, std::span<const std::string> operator_places) {
  const int n = get_independant_nsym(mol);
  // Grows only: lines already read stay in place, and blank 199-character lines fill the rest up
  // to nsym.
  if (mol.symmcards.size() < static_cast<std::size_t>(mol.nsym))
    mol.symmcards.resize(mol.nsym, std::string(199, ' '));
  std::vector<symmetry::Mat3> rot;
  std::vector<symmetry::Vec3> tran;
  symmetry::build_operation_list(mol.symmcards, n, mol.centro ? 1 : 0, mol.lattice, mol.nsym, rot, tran,
                                 operator_places);
  mol.rot_sym = std::move(rot);
  mol.tran_sym = std::move(tran);
}

// count must not exceed the length of rot or trans, as the spans are indexed unchecked; a count of
// 0 prints the heading alone.
void write_symmetry(int count, std::span<const symmetry::Mat3> rot, std::span<const symmetry::Vec3> trans,
                    filemodule::Stream unit) {
  const std::string rule(44, '=');
  filemodule::write_line(unit, " symmetry operation : ");
  filemodule::write_line(unit, " rotation matrix & translation vector ");
  filemodule::write_line(unit, rule);
  for (int k = 0; k < count; ++k) {
    filemodule::write_line(unit, " symmetry no " + fortran::fmt_i(k + 1, 4));
    for (std::size_t j = 0; j < 3; ++j) {
      std::string line;
      for (std::size_t i = 0; i < 3; ++i)
        line += fortran::fmt_f(rot[static_cast<std::size_t>(k)][j][i], 6, 3);
      line += std::string(10, ' ') + fortran::fmt_f(trans[static_cast<std::size_t>(k)][j], 6, 3);
      filemodule::write_line(unit, line);
    }
    filemodule::write_line(unit, rule);
  }
}

// Once shifted to 0..4 the components act as base-5 digits, tc changing fastest: (1, 0, -1) gives
// 75 + 10 + 1 + 1 = 87. The final 1 keeps 0 free for translations out of range.
int lattice_translation_number(int ta, int tb, int tc) {
  auto in_range = [](int t) { return t >= -2 && t <= 2; };
  if (!in_range(ta) || !in_range(tb) || !in_range(tc)) return 0;
  return 25 * (ta + 2) + 5 * (tb + 2) + (tc + 2) + 1;
}

}  // namespace symmmodule
