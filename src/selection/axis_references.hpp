// How the axis atoms of the atoms of a saved selection are referred to in the new parameters file:
// kept atoms by name, missing atoms through new dummy atoms or capping hydrogen atoms, and the kappa
// sets of the kept atoms numbered anew in order of first use.
//
// Usual usage (the saver, once per save): finddummy(mol, add_h) then findkappa(mol).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lib/vectors.hpp"            // for Vec3
#include "model/molecule_module.hpp"  // for molecule

namespace selection {

// A dummy atom of the new file.
struct NewDummy {
  lib::Vec3 xyz{};
  std::string name = std::string(5, ' ');
  int nb = 0;           // its number in the new file
  std::string comment;  // written after "!" (at most 50 characters)
  int source = 0;       // the model number (atom, or natom + k for a model dummy) it stands for
};

// A capping hydrogen atom put at the place of a missing axis atom.
struct CappingHydrogen {
  std::string name = std::string(5, ' ');  // H9001, H9002, ...
  std::string resname = std::string(3, ' ');
  lib::Vec3 xyz{};
  int number = 0;  // its atom number in the new file
  int nres = 0;
  std::string first_axis = std::string(6, ' ');
  std::string second_axis = std::string(6, ' ');
};

struct AxisReferences {
  // Per model atom, 12 characters, blank for atoms not kept; atomz only for the three-atom codes.
  std::vector<std::string> atomx, atomy, atomz;
  std::vector<NewDummy> dummies;  // the selected model dummies first (ndumsel of them)
  int ndumsel = 0;
  std::vector<CappingHydrogen> hydrogens;
  int natom_kept = 0;  // selected atoms, numbered 1.. in model order in the new file
};

struct NewKappa {
  int first_atom = 0;  // model index of the first kept atom using the set
  std::array<double, 8> kap{};
  int new_number = 0;
  int old_number = 0;
  std::string comment;
};

// add_h 'Y' puts capping hydrogens in place of missing model atoms (peptide fragments).
AxisReferences finddummy(const molecule_module::molecule& mol, char add_h);
std::vector<NewKappa> findkappa(const molecule_module::molecule& mol);

}  // namespace selection
