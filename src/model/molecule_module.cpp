// The molecule record: constructor, setters, orthogonalisation matrices and the model listing.
#include "model/molecule_module.hpp"

#include <cmath>

#include "lib/angles.hpp"          // for cos_deg, sin_deg
#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f, read_ints, read_reals, read_words
#include "lib/matrix_inverse.hpp"  // for inverse_matrice3_3
#include "lib/text_routines.hpp"   // for charemoveleft, nbwords, trim, trim_right
#include "lib/vectors.hpp"         // for mat_vec
#include "shell/errors.hpp"        // for errorw
#include "shell/writers.hpp"       // for write_free, write_line

namespace molecule_module {

using atome_module::fit;
using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

namespace {

// Builds, fills and lists the molecule record. create_molecule sizes the lists and has to run
// first, because the symmetry setters check or clip against those sizes. Setting the cell also
// rebuilds the two matrices that frac_to_orth and orth_to_frac apply. The header getters keep no
// parsed numbers: on each call they read the text lines stored by set_global_coef_mol.
std::string left_trimmed(std::string_view text) { return std::string(lib::trim(text)); }

// Columns from and to are both included. Text ending before column from gives an empty string, and
// substr stops at the end of a shorter text.
std::string field(std::string_view text, std::size_t from, std::size_t to) {  // 1-based columns
  if (text.size() < from) return {};
  return std::string(text.substr(from - 1, to - from + 1));
}

}  // namespace

void create_molecule(molecule& mol, int natom, int nkappa, int nsym, int ndummy) {
  // Negative counts become empty lists; without the clamp the cast to size_t would ask for a huge
  // allocation.
  const auto n = static_cast<std::size_t>(std::max(natom, 0));
  const auto nk = static_cast<std::size_t>(std::max(nkappa, 0));
  const auto ns = static_cast<std::size_t>(std::max(nsym, 0));
  const auto nd = static_cast<std::size_t>(std::max(ndummy, 0));
  mol.atom.assign(n, atomtype{});
  mol.atomread.assign(n, atomtype{});
  mol.maskatom.assign(n, 0);
  mol.dummy.assign(nd, dummytype{});
  mol.maskdum.assign(nd, 0);
  mol.kappa.assign(nk, kappa_type{});
  mol.maskelec.assign(n, 0);
  mol.symmcards.assign(ns, std::string(199, ' '));
  mol.rot_sym.assign(ns, Mat3{});
  mol.tran_sym.assign(ns, Vec3{});
  mol.bond.assign(n, std::array<int, 8>{});
  mol.nbonds.assign(n, 0);
  // The per-element bond counts are cleared too: a count read before the bond table is built is 0.
  mol.nbonds_H.assign(n, 0);
  mol.nbonds_C.assign(n, 0);
  mol.nbonds_N.assign(n, 0);
  mol.nbonds_O.assign(n, 0);
  mol.idisor.assign(n, 0);
  // Comes last because it takes natom, nkappa, nsym and ndummy from the sizes just assigned.
  initialize_molecule(mol);
}

// Clears the contents but keeps the list sizes, so a molecule can be emptied and refilled with the
// same counts. The conversion matrices become zero and stay so until set_matrix runs.
void initialize_molecule(molecule& mol) {
  mol.natom = static_cast<int>(mol.atomread.size());
  mol.nkappa = static_cast<int>(mol.kappa.size());
  mol.nsym = static_cast<int>(mol.symmcards.size());
  mol.ndummy = static_cast<int>(mol.dummy.size());
  mol.kappa_mode = 1;
  mol.compound = std::string(128, ' ');
  mol.spgr_symbol = std::string(128, ' ');
  for (auto& g : mol.globcoef) g = std::string(80, ' ');
  for (auto& s : mol.symmcards) s = std::string(199, ' ');
  mol.lattice = ' ';
  mol.equiv.fill(std::string(10, ' '));
  mol.spgr_number = 0;
  mol.wavelength = 0.0;
  mol.cell = {};
  mol.angles = {};
  mol.frac2orth = {};
  mol.orth2frac = {};
  for (auto& r : mol.rot_sym) r = {};
  for (auto& t : mol.tran_sym) t = {};
  mol.centro = false;
  mol.nequiv = 0;
  for (auto& m : mol.maskatom) m = 0;
  for (auto& m : mol.maskdum) m = 0;
  for (auto& m : mol.maskelec) m = 0;
  for (auto& b : mol.bond) b = {};
  for (auto& b : mol.nbonds) b = 0;
  mol.bonds_done = 0;
  for (auto& d : mol.idisor) d = 0;
  for (auto& k : mol.kappa) atome_module::initialize_kappa_type(k);
  for (auto& a : mol.atom) atome_module::initialize_atomtype(a);
  for (auto& a : mol.atomread) atome_module::initialize_atomtype(a);
  for (auto& d : mol.dummy) atome_module::initialize_dummytype(d);
}

// Takes at most five lines; slots without a line keep their text. Leading blanks are dropped so
// that the first word starts in column 1, because the getters below read from column 6.
void set_global_coef_mol(molecule& mol, std::span<const std::string> lines) {
  for (std::size_t k = 0; k < 5 && k < lines.size(); ++k) {
    std::string s = lines[k];
    std::size_t p = s.find_first_not_of(' ');
    s = (p == std::string::npos) ? std::string() : s.substr(p);
    mol.globcoef[k] = fit(s, 80);
  }
}

void set_symmetry_line(molecule& mol, std::span<const std::string> lines, int n) {
  // Cards beyond nsym are ignored, as create_molecule sized symmcards to that count.
  const int m = std::min(n, mol.nsym);
  for (int i = 0; i < m && i < static_cast<int>(lines.size()); ++i) {
    std::string s = lines[static_cast<std::size_t>(i)];
    std::size_t p = s.find_first_not_of(' ');
    s = (p == std::string::npos) ? std::string() : s.substr(p);
    mol.symmcards[static_cast<std::size_t>(i)] = fit(s, 199);
  }
}

void set_symmetry_rot_trans(molecule& mol, std::span<const Mat3> rot, std::span<const Vec3> trans, int n) {
  // n has to match nsym exactly, while the spans may be longer; the check stands before the first
  // copy.
  if (n != mol.nsym || static_cast<int>(rot.size()) < n || static_cast<int>(trans.size()) < n)
    shell::errorw(0, "pb in symmetry definition in type molecule", "", "");
  for (int i = 0; i < n; ++i) {
    mol.rot_sym[static_cast<std::size_t>(i)] = rot[static_cast<std::size_t>(i)];
    mol.tran_sym[static_cast<std::size_t>(i)] = trans[static_cast<std::size_t>(i)];
  }
}

// The cell is stored before set_matrix, which reads it from mol. Writing cell or angles directly
// would leave frac2orth and orth2frac describing the former cell.
void set_cell_parameters(molecule& mol, const Vec3& abc, const Vec3& abg) {
  mol.cell = abc;
  mol.angles = abg;
  set_matrix(mol);
}

// Column j of frac2orth is cell axis j in Cartesian components. a, b and sin gamma have to be
// nonzero, as they are divisors below.
void set_matrix(molecule& mol) {
  using lib::cos_deg;
  using lib::sin_deg;
  const double a = mol.cell[0], b = mol.cell[1], c = mol.cell[2];
  const double ca = cos_deg(mol.angles[0]), cb = cos_deg(mol.angles[1]), cg = cos_deg(mol.angles[2]);
  const double sg = sin_deg(mol.angles[2]);
  const double v = cellmodule::get_cell_volume(mol.cell, mol.angles);
  Mat3& m = mol.frac2orth;
  m[0] = {a, b * cg, c * cb};
  // The last term makes the scalar product of axes b and c come out right: b cg * c cb + b sg * c
  // (ca - cb cg) / sg = b c ca.
  m[1] = {0.0, b * sg, c * (ca - cb * cg) / sg};
  // Volume over the area of the a, b face is the height along c*. For a = b = 10, c = 12 and
  // angles 90, 90, 120 it is 1039.2 / 86.6 = 12.
  m[2] = {0.0, 0.0, v / (a * b * sg)};
  lib::inverse_matrice3_3(m, mol.orth2frac);
}

Vec3 frac_to_orth(const molecule& mol, const Vec3& frac) { return lib::mat_vec(mol.frac2orth, frac); }
Vec3 orth_to_frac(const molecule& mol, const Vec3& orth) { return lib::mat_vec(mol.orth2frac, orth); }

void set_equiv_symm_ortep(molecule& mol, std::string_view text, std::string_view place) {
  // Old codes go first, so a shorter or blank list leaves no entries from the last call.
  mol.equiv.fill(std::string(10, ' '));
  std::string t(text);
  lib::charemoveleft(t);
  const int n = lib::nbwords(t);
  if (n > 0) {
    filemodule::write_free(Stream::check, "# equiv symmetries : " + std::to_string(n));
    filemodule::write_free(Stream::check, "equiv symm line : " + std::string(lib::trim_right(t)));
  }
  // Tested before any code is stored, since n sets how far the loop below writes into equiv.
  if (n > 50)
    shell::errorw(n, "", "",
                  "too large number of equiv symmetries (max=50)" +
                      (place.empty() ? std::string() : "; " + std::string(place)));
  mol.nequiv = n;
  std::string listed = "EQUIV: ";
  if (n > 0) {
    const auto words = fortran::read_words(t);
    for (int k = 0; k < n && k < static_cast<int>(words.size()); ++k) {
      mol.equiv[static_cast<std::size_t>(k)] = fit(words[static_cast<std::size_t>(k)], 10);
      listed += ' ';
      listed += lib::trim_right(mol.equiv[static_cast<std::size_t>(k)]);
    }
  }
  filemodule::write_free(Stream::check, listed);
}

void write_molecule(const molecule& mol, Stream s) {
  using filemodule::write_line;
  const std::string rule(44, '=');
  write_line(s, " compound name : " + left_trimmed(mol.compound));
  write_line(s, "");
  write_line(s, " space group symbol : " + left_trimmed(mol.spgr_symbol));
  write_line(s, " space group number : " + fmt_i(mol.spgr_number, 6));
  write_line(s, " wavelength " + fmt_f(mol.wavelength, 9, 6) + " Angstrom");
  write_line(s, "");
  for (const auto& g : mol.globcoef) write_line(s, left_trimmed(g));
  write_line(s, "");
  write_line(s, " lattice parameters a, b, c, alpha, beta, gamma : ");
  std::string line;
  for (double x : mol.cell) line += fmt_f(x, 9, 3);
  for (double x : mol.angles) line += fmt_f(x, 9, 3);
  write_line(s, line);
  write_line(s, " orthog 2 fract " + std::string(13, ' ') + " fract 2 orth matrix ");
  for (int r = 0; r < 3; ++r) {
    line.clear();
    for (int c = 0; c < 3; ++c) line += fmt_f(mol.orth2frac[r][c], 9, 3);
    line += std::string(10, ' ');
    for (int c = 0; c < 3; ++c) line += fmt_f(mol.frac2orth[r][c], 9, 3);
    write_line(s, line);
  }
  write_line(s, "");
  write_line(s, " nb of sym : " + fmt_i(mol.nsym, 5) +
                    (mol.centro ? " centrosymmetric    " : " no centrosymmetric ") +
                    " lattice mode : " + std::string(1, mol.lattice));
  write_line(s, " rotation matrix    translation vector ");
  write_line(s, rule);
  for (int i = 0; i < mol.nsym; ++i) {
    const auto k = static_cast<std::size_t>(i);
    write_line(s, "symmetry " + fmt_i(i + 1, 5) + "   " + fit(mol.symmcards[k], 199));
    for (int r = 0; r < 3; ++r) {
      line.clear();
      for (int c = 0; c < 3; ++c) line += fmt_f(mol.rot_sym[k][r][c], 6, 3);
      write_line(s, line + std::string(10, ' ') + fmt_f(mol.tran_sym[k][r], 6, 3));
    }
    write_line(s, rule);
  }
  write_line(s, "");
  write_line(s, " nb of kappa : " + fmt_i(mol.nkappa, 5));
  write_line(s, "kapnum  kap1  kap2 ");
  // Two of the eight kappas are listed: the valence one and the multipole one of order 0.
  for (const auto& k : mol.kappa)
    write_line(s, fmt_i(k.kapnum, 5) + fmt_f(k.kap[0], 6, 3) + fmt_f(k.kap[1], 6, 3));
  write_line(s, rule);
  write_line(s, " nb of dummy atoms : " + fmt_i(mol.ndummy, 5));
  write_line(s, " nb,    name,    xyz ");
  for (const auto& d : mol.dummy) {
    line = fmt_i(d.dum_nb, 5) + "  " + fit(d.dum_name, 5) + "  ";
    for (double x : d.dum_xyz) line += fmt_f(x, 8, 4);
    write_line(s, line);
  }
  write_line(s, rule);
  write_line(s, " nb of atoms : " + fmt_i(mol.natom, 5));
  // Sums pop[0] over atomread with no mask, whereas get_pval_selected_atoms sums over atom under a
  // mask.
  double sum = 0.0;
  for (const auto& a : mol.atomread) {
    atome_module::write_atom(a, s);
    sum += a.pop[0];
  }
  write_line(s, "sum of all pval " + fmt_f(sum, 9, 3));
  write_line(s, rule);
}

// Two 1-based steps: atom i gives its kappa set number, and that set gives kap[0]. at() throws
// std::out_of_range for i = 0 and for an atom whose nkap is still 0, as 0 - 1 wraps to a huge
// index.
double get_kap1_atom(const molecule& mol, int i) {
  const int k = mol.atomread.at(static_cast<std::size_t>(i - 1)).nkap;
  return mol.kappa.at(static_cast<std::size_t>(k - 1)).kap[0];
}

// The first four characters of mode choose the mask: STAT sums under maskatom, ELEC under
// maskelec. Other text, including a shorter one, gives 0.
double get_pval_selected_atoms(const molecule& mol, std::string_view mode) {
  const std::string_view m = mode.substr(0, std::min<std::size_t>(4, mode.size()));
  const std::vector<int>* mask = m == "STAT" ? &mol.maskatom : m == "ELEC" ? &mol.maskelec : nullptr;
  double sum = 0.0;
  if (!mask) return sum;
  for (std::size_t i = 0; i < mol.atom.size() && i < mask->size(); ++i)
    if ((*mask)[i] != 0) sum += mol.atom[i].pop[0];
  return sum;
}

namespace {

// line is 1-based and reads globcoef[line - 1]. Columns 1 to 5 are skipped, and n values have to
// be readable from the rest.
std::vector<double> read_header_reals(const molecule& mol, int line, std::size_t n,
                                      std::string_view message) {
  const std::string text = field(mol.globcoef[static_cast<std::size_t>(line - 1)], 6, 80);
  auto values = fortran::read_reals(text, n);
  if (!values) shell::errorw(1, message, mol.globcoef[static_cast<std::size_t>(line - 1)], "");
  return *values;
}

}  // namespace

int get_nb_scalefactor(const molecule& mol) {
  const std::string text = field(mol.globcoef[0], 6, 80);
  auto values = fortran::read_ints(text, 1);
  if (!values) shell::errorw(1, "cannot read the scale factor line :", mol.globcoef[0], "");
  return static_cast<int>((*values)[0]);
}

// The count read by get_nb_scalefactor stands first on the same line, so n + 1 values are read and
// the first is dropped: "2 1.05 0.98" with n = 2 gives 1.05 and 0.98.
std::vector<double> get_scalefactors(const molecule& mol, int n) {
  if (n <= 0) return {};
  auto values = read_header_reals(mol, 1, static_cast<std::size_t>(n) + 1,
                                  "cannot read the scale factors in the line :");
  return std::vector<double>(values.begin() + 1, values.end());
}

double get_anomal_dispersion_fctor(const molecule& mol) {
  return read_header_reals(mol, 2, 1, " cannot read the anomal dispersion factor in line : ")[0];
}

double get_thermal_agitation_coef(const molecule& mol) {
  return read_header_reals(mol, 3, 1, "cannot read the thermal agitation coef in line : ")[0];
}

std::array<double, 2> get_solvant_correction(const molecule& mol) {
  auto v = read_header_reals(mol, 4, 2, " cannot read the solvant corrections in line ");
  return {v[0], v[1]};
}

double get_extinction_coef(const molecule& mol) {
  return read_header_reals(mol, 5, 1, "cannot read the isotropic extinction coef in line : ")[0];
}

}  // namespace molecule_module
