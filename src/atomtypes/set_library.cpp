// Loading the species data before a calculation.
#include "atomtypes/set_library.hpp"

#include "atomtypes/chemtypes.hpp"          // for the species table
#include "atomtypes/listing.hpp"            // for trimmed
#include "atomtypes/slater_levels.hpp"      // for readatomtype
#include "atomtypes/tables_file.hpp"        // for set_kelpotab_parameter_2, model_max_level
#include "atomtypes/wavefunction_file.hpp"  // for set_wavef_parameter_2
#include "shell/library_files.hpp"          // for tablfile_name
#include "shell/writers.hpp"                // for write_free

namespace species {

void set_library() {
  // Each library file is opened once for the whole loading; the next command's loading reads it afresh.
  const shell::LibraryLoading loading;
  auto& chem = atomtypemodule::state.chemicallist;
  readatomtype(model_max_level());
  atomchemtype::set_slater_coef_2(chem);
  filemodule::write_free(filemodule::Stream::check,
                         "tabl file :  " + listing::trimmed(library_files::state.tablfile_name));
  atomchemtype::set_kelpotab_parameter_2(chem, filemodule::Stream::check);
  atomchemtype::set_wavef_parameter_2(filemodule::Stream::check, chem);
}

}  // namespace species
