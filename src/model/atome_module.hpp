// The records of one pseudo-atom, one kappa set and one dummy atom, with their initialisers and printers.
//
// Conventions shared by every reader of these records:
//   - texts are std::string blank-padded to their declared width (name 5, resname 3, axis 3,
//     symx/symy/symz 8, chem 4, dum_name 5);
//   - arrays are 0-based: pop[0] is Pval, pop[1] P00, the populations of order l start at
//     pop[l*l + 1]; kap[0] is the valence kappa, kap[l + 1] the multipole kappa of order l;
//   - atom numbers are 1-based values: 1..natom an atom (mol.atom[n - 1]), natom + k dummy atom k,
//     a negative number the same atom with its axis direction reversed, 0 none.
#pragma once

#include <array>
#include <string>

#include "lib/text_routines.hpp"  // for fit
#include "shell/streams.hpp"      // for Stream

namespace atome_module {

struct atomtype {
  std::string name = std::string(5, ' ');
  std::string resname = std::string(3, ' ');
  int nres = 0;
  std::string axis = std::string(3, ' ');  // local-axis code as stored, e.g. " XY", "bXY", "3ZX"
  int nax = 0;                             // first axis atom (signed atom number)
  int nat = 0;                             // sequence number of the atom in its list
  int nay = 0;                             // second axis atom
  int naz = 0;                             // third axis atom (three-atom codes only)
  std::string symx = std::string(8, ' ');  // ORTEP code applied to the first axis atom
  std::string symy = std::string(8, ' ');
  std::string symz = std::string(8, ' ');
  int nchem = 0;                // species index, 1-based
  int nkap = 0;                 // kappa set number, 1-based
  int level = 0;                // multipole level 1..7 (highest order l = level - 1)
  std::array<double, 3> xyz{};  // fractional position
  double occ = 0.0;
  double amu = 0.0;                        // site multiplicity
  std::array<double, 6> uij{};             // U11 U22 U33 U12 U13 U23 (Uiso in uij[0])
  int itherm = 0;                          // 1 isotropic, 2 anisotropic
  std::array<double, 50> pop{};            // Pval, P00, then l = 1..6 in blocks of 2l + 1
  std::string chem = std::string(4, ' ');  // species name, key of the species array
  int z_file = 0;  // atomic number a grid file gives the atom (cube files); the model's come from chem
};

struct kappa_type {
  std::array<double, 8> kap{};  // valence kappa, then the multipole kappas of l = 0..6
  int kapnum = 0;
};

struct dummytype {
  std::array<double, 3> dum_xyz{};
  std::string dum_name = std::string(5, ' ');
  int dum_nb = 0;
};

void initialize_atomtype(atomtype& atom);
void initialize_kappa_type(kappa_type& kappa);
void initialize_dummytype(dummytype& dummy);

// The atom block of the model listing.
void write_atom(const atomtype& atom, filemodule::Stream stream);
// One line " dum_nb dum_xyz dum_name ".
void write_dummy(const dummytype& dummy, filemodule::Stream stream);

double get_val_pop_atom(const atomtype& atom);

// A text cut or blank-padded to a width (the fixed-width text assignment of the records).
using lib::fit;

}  // namespace atome_module
