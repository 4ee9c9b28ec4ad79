// The model's symmetry operations and the symmetry operations kept by the current calculation.
//
// Usual usage:
//   symmmodule::set_symmetry_mol(params::mol);      // the parameters-file reader, once per model
//   symmetry::prepar_sym("STAT");                  // a calculation chooses its images (kept_symmetry.hpp)
//   for (int m = 0; m < symmmodule::state.nkeep; ++m) ... rot_keep[m], trans_keep[m] ...
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/molecule_module.hpp"         // for molecule
#include "shell/streams.hpp"                 // for Stream
#include "symmetry/symmetry_operations.hpp"  // for Vec3, Mat3

namespace symmmodule {

// A copy of the kept operations that one fragment of a two-fragment run keeps for itself.
struct FragmentSet {
  int nsym = 0;
  std::vector<symmetry::Mat3> rot;
  std::vector<symmetry::Vec3> trans;
  std::vector<int> itrans;
  std::vector<std::string> itrans_ABCI;
  std::vector<std::string> ortep;
};

struct State {
  // The kept operations, entry m - 1 for kept operation m: x -> rot_keep x + trans_keep, where
  // trans_keep holds the operation, lattice and centring translations together.
  int nkeep = 0;
  std::vector<symmetry::Mat3> rot_keep;
  std::vector<symmetry::Vec3> trans_keep;
  std::vector<int> itrans_keep;  // lattice translation number 1..125 (63: none), 0 outside -2..+2
  std::vector<std::string> itrans_ABCI_keep;      // centring tag, 2 characters ("+C", blank)
  std::vector<std::string> ortep_keep;            // the code, 16 characters
  std::string kwdsym = "    ";                    // "AUTO", "CELL", "XTAL" or "SELE"
  std::string keep_line = std::string(199, ' ');  // the request text
  // The kept operations of the fragment generating the density (den) and of the fragment
  // generating the potential (pot) in energy and integration runs.
  FragmentSet den;
  FragmentSet pot;
};

// Inline so that every program that resets the modules links without this library.
inline State state;
inline void reset() { state = State{}; }
// Empties the five kept arrays and sets nkeep to 0.
void release_kept();

// Fills rot_sym and tran_sym of the molecule for all nsym operations from symmcards 1..n (the
// operator lines, upper-cased in place). Writes nothing; an operator line that cannot be read ends
// the run, its message ending with operator_places[k - 1] (its file, line and field) when given.
void set_symmetry_mol(molecule_module::molecule& mol, std::span<const std::string> operator_places = {});
// The number of operator lines: nsym / (f x L).
int get_independant_nsym(const molecule_module::molecule& mol);
// Prints count operations as matrices and translations.
void write_symmetry(int count, std::span<const symmetry::Mat3> rot, std::span<const symmetry::Vec3> trans,
                    filemodule::Stream unit);

// Lattice translation number 25 (ta + 2) + 5 (tb + 2) + (tc + 2) + 1 of a whole translation with
// every component in -2..+2; 0 for any other translation.
int lattice_translation_number(int ta, int tb, int tc);

}  // namespace symmmodule
