// The molecule record: the whole multipolar model in memory, with its constructor, setters and listing.
//
// Usual usage (the parameters-file reader does this):
//   molecule_module::create_molecule(mol, natom, nkappa, nsym, ndummy);
//   molecule_module::set_global_coef_mol(mol, lines);
//   molecule_module::set_cell_parameters(mol, abc, abg);      // also the orthogonalisation matrices
//   molecule_module::set_symmetry_line(mol, texts, n);
//   ... atoms, kappa sets, dummies ...
//   molecule_module::write_molecule(mol, filemodule::Stream::check);
//
// Arrays are 0-based: mol.atom[i - 1] is atom number i, mol.dummy[k - 1] dummy k (atom number natom + k),
// mol.rot_sym[s - 1] operation s. Matrices are m[row][column]; Cartesian c = frac2orth . f.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/atome_module.hpp"  // for atomtype, kappa_type, dummytype
#include "model/cellmodule.hpp"    // for Vec3, Mat3
#include "shell/streams.hpp"       // for Stream

namespace molecule_module {

using atome_module::atomtype;
using atome_module::dummytype;
using atome_module::kappa_type;
using cellmodule::Mat3;
using cellmodule::Vec3;

struct molecule {
  std::string compound = std::string(128, ' ');
  std::string spgr_symbol = std::string(128, ' ');
  int spgr_number = 0;
  double wavelength = 0.0;
  std::array<std::string, 5> globcoef{std::string(80, ' '), std::string(80, ' '), std::string(80, ' '),
                                      std::string(80, ' '), std::string(80, ' ')};
  Vec3 cell{};    // a, b, c (Angstrom)
  Vec3 angles{};  // alpha, beta, gamma (degrees)
  Mat3 orth2frac{};
  Mat3 frac2orth{};
  std::vector<Mat3> rot_sym;           // [nsym] rotation of each operation, fractional
  std::vector<Vec3> tran_sym;          // [nsym] translation of each operation
  std::vector<std::string> symmcards;  // [nsym] operator texts (199 characters; generated ones blank)
  bool centro = false;
  bool no_friedel = false;
  char lattice = ' ';
  int nequiv = 0;
  std::array<std::string, 50> equiv;     // ORTEP codes of the EQUIV record (10 characters)
  std::vector<kappa_type> kappa;         // [nkappa]
  std::vector<atomtype> atomread;        // [natom] the atoms as read
  std::vector<atomtype> atom;            // [natom] the working copy every calculation uses
  std::vector<dummytype> dummy;          // [ndummy]
  std::vector<int> maskatom;             // [natom] atoms generating the density (1 selected)
  std::vector<int> maskdum;              // [ndummy]
  std::vector<int> maskelec;             // [natom] atoms generating the potential
  std::vector<std::array<int, 8>> bond;  // [natom] numbers of at most 8 bonded atoms
  std::vector<int> nbonds;
  std::vector<int> nbonds_H;
  std::vector<int> nbonds_O;
  std::vector<int> nbonds_N;
  std::vector<int> nbonds_C;
  int bonds_done = 0;
  std::vector<int> idisor;  // [natom] disorder part
  int natom = 0;
  int nkappa = 0;
  int kappa_mode = 1;  // 1: one multipole kappa per set; 7: one per order (KAPPA ... LEVEL)
  int nsym = 0;
  int ndummy = 0;

  molecule() { equiv.fill(std::string(10, ' ')); }
};

void create_molecule(molecule& mol, int natom, int nkappa, int nsym, int ndummy);
void initialize_molecule(molecule& mol);
void set_global_coef_mol(molecule& mol, std::span<const std::string> lines);
void set_symmetry_line(molecule& mol, std::span<const std::string> lines, int n);
void set_symmetry_rot_trans(molecule& mol, std::span<const Mat3> rot, std::span<const Vec3> trans, int n);
void set_cell_parameters(molecule& mol, const Vec3& abc, const Vec3& abg);
// frac2orth with a along x, b in the xy plane, z along c*; orth2frac its inverse.
void set_matrix(molecule& mol);
// The ORTEP codes of the EQUIV record (at most 50); `place`, where the record stands in its file,
// ends the message of a longer list.
void set_equiv_symm_ortep(molecule& mol, std::string_view text, std::string_view place = {});
void write_molecule(const molecule& mol, filemodule::Stream stream);

// The one conversion between fractional coordinates and Cartesian Angstrom.
Vec3 frac_to_orth(const molecule& mol, const Vec3& frac);
Vec3 orth_to_frac(const molecule& mol, const Vec3& orth);

double get_kap1_atom(const molecule& mol, int i);
// mode "STAT": sum of Pval of the atoms with maskatom set; "ELEC": over maskelec; otherwise 0.
double get_pval_selected_atoms(const molecule& mol, std::string_view mode);
int get_nb_scalefactor(const molecule& mol);
std::vector<double> get_scalefactors(const molecule& mol, int n);
double get_anomal_dispersion_fctor(const molecule& mol);
double get_thermal_agitation_coef(const molecule& mol);
std::array<double, 2> get_solvant_correction(const molecule& mol);
double get_extinction_coef(const molecule& mol);

}  // namespace molecule_module
