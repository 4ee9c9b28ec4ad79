// Wave-function files: libraries of Slater-type orbital expansions, one block per chemical type and
// orbital type, in two families.
//
//   Clementi family (one basis shared by the orbitals of a type):
//     ATOM C s   1s 2s          block header: chemical type, shell letter, free text
//     0 6 2                     l, nsto, norb
//     1 5.43599 0.93262 -0.20814     n, zeta (bohr^-1), coefficient in each orbital
//   Relativistic family (each orbital with its own exponents; recognised by "Su_Coppens" in the
//   file name or "Su" and "Coppens" in a leading "!" comment line):
//     1 c1 zeta1 c2 zeta2 ...   n, then one (coefficient, exponent) pair per orbital
//
// Usual usage (set_library does this): atomchemtype::set_wavef_parameter_2(Stream::check, chem);
#pragma once

#include <string>
#include <vector>

#include "atomtypes/chemtypes.hpp"  // for Table
#include "shell/library_files.hpp"  // for TextStream

namespace species {

// The working record of the loader: one block as read (a relativistic block flattened so that
// orbital j uses functions j*nsto_line .. (j+1)*nsto_line - 1).
struct Clem {
  std::string chemtype = "    ";
  char shell = 's';
  int l = 0;
  int nsto = 0;
  int norb = 0;
  std::vector<int> n;
  std::vector<double> z;                  // bohr^-1
  std::vector<std::vector<double>> coef;  // coef[j][k]: function k in orbital j
};

// Opens the file named by library_files::state.wavefile_name (then with the working directory in
// front) on stream, rewound, and stores the name opened. A missing file ends the run in
// commands-file mode; interactively the INIT dialogue is offered, up to ten attempts.
int openwavfil(shell::TextStream& stream);

}  // namespace species

namespace atomchemtype {

// 1 for the relativistic family, 0 for the Clementi family.
int choose_wavef();
void read_wavefct(species::Clem& clem);
void read_wavefct_relativ(species::Clem& clem);
// The wave functions of every populated orbital type of species i, then its print-out to out.
void set_wavef_parameter_1(int i, filemodule::Stream out, Table& chem);
void set_wavef_parameter_2(filemodule::Stream out, Table& chem);

}  // namespace atomchemtype
