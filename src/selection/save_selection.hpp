// Saving the selected atoms and dummy atoms of the model as a new molecular parameters file that
// the parameters-file reader loads back into the same model.
#pragma once

#include <string>

#include "model/molecule_module.hpp"  // for molecule

namespace selection {

// The SAVE step: asks whether capping hydrogens replace missing axis atoms and the new file's name
// (default from file_increment), and writes the atoms flagged in maskatom and the dummies flagged
// in maskdum. The model is not changed.
void saveselection(const molecule_module::molecule& mol);
// The proposed name of the next file: a final number counted up (run3 -> run4, run9 -> run10,
// run99 -> run100), else the working directory followed by "parameters.current". oldname is
// cleaned in place.
std::string file_increment(std::string& oldname);

}  // namespace selection
