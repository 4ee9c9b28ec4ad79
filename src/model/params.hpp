// The global model: the molecule read from the parameters file and the per-atom local frames.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/molecule_module.hpp"  // for molecule

namespace params {

struct State {
  molecule_module::molecule mol;
  int nres_min = 0;   // smallest residue number of the atoms
  int nres_max = 0;   // largest residue number
  int level_max = 0;  // highest multipole level (1..7) over the atoms of the model
  // Local axis frames, one entry per atom of mol.atom: dloc[i - 1][3 * (a - 1) + (k - 1)] is
  // component k (along a, b, c) of local axis a (1 X, 2 Y, 3 Z) of atom i, in fractional
  // components of unit length in Angstrom. Rebuilt by model::coordsys().
  std::vector<std::array<double, 9>> dloc;
  // Where the model came from, for the messages that send the user back to the file: the name of
  // the parameters file read last, the number of its lines read so far, and the line of the ATOM
  // record of each atom of mol.atomread.
  std::string parfile;
  long parfile_line = 0;
  std::vector<long> atom_lines;
  long equiv_line = 0;  // the line of the EQUIV record that gave mol.equiv (0: none)
};

inline State state;
// The global molecule (the same object as state.mol).
inline molecule_module::molecule& mol = state.mol;

inline void reset() { state = State{}; }

}  // namespace params
