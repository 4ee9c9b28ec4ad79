// The reader of the molecular parameters file: header records, cell, symmetry operator lines, kappa
// sets, dummy atoms and the atom block, into the global molecule params::state.mol.
//
// Usual usage: model::readpar(0) at start-up, model::readpar(1) for PARA or before the first
// property command; the name comes from data_files::state.parfile_name when it begins with "%",
// else from the file dialogue.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "loader/neut.hpp"            // for writexyzfile and neut, the other commands on the model
#include "model/atome_module.hpp"     // for atomtype, kappa_type, dummytype
#include "model/molecule_module.hpp"  // for molecule

namespace model {

// Reads a molecular parameters file into params::state.mol (mode 0 at start-up, 1 from a command).
void readpar(int mode);

// Whether the text read from `in` (to its end, or to a line past the bound of records) is a
// molecular parameters file: it holds the CELL and the ATOMS record of a model.
bool holds_model_records(std::istream& in);

// Cell and wavelength from the CELL record (values from column 5); angles may be given as cosines,
// a first length of at most 1 means a reciprocal cell. `line_no` is the record's line in the
// parameters file, named by the messages (0: no CELL record, or no file).
void readcell(const std::string& cell_line, molecule_module::molecule& mol, int length = 199,
              long line_no = 0);
// The n kappa lines after the KAPPA record; level_word "LEVEL" reads one kappa per multipole order.
void readparkap(int& line_counter, const std::string& level_word,
                std::vector<atome_module::kappa_type>& kappas, int n, std::istream& in);
// The n dummy-atom lines after the DUMMY record (blank and comment lines skipped).
void readpardum(std::vector<atome_module::dummytype>& dummies, int n, int& line_counter, std::istream& in);
// The atom block of params::state.mol.natom atoms: records, axis atoms, species list, highest level.
void readparatomv(std::istream& in, int unused, int& line_counter);
// Defaults of the atoms as read (kappa set 1, species 1, thermal flag, multiplicity 1) and the check
// that every kappa set used exists and gives a positive multipole kappa for each level of its atoms.
void checkpar(std::vector<atome_module::atomtype>& atoms, int n);

}  // namespace model
