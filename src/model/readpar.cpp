// The reader of the molecular parameters file.
#include "model/readpar.hpp"

#include "shell/filemodule.hpp"

namespace model {

void readpar(int /*mode*/) { filemodule::state.parfile_loaded = 0; }

void clearallocation() {}

}  // namespace model
