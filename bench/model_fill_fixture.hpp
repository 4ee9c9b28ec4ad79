// A model read from its parameters file with its atoms as the density list, ready for the grid
// fillers: the set-up the map benchmarks share.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "atomtypes/set_library.hpp"  // for set_library
#include "density/density_setup.hpp"  // for density_setup
#include "loader/readpar.hpp"         // for readpar
#include "model/molecule_module.hpp"  // for frac_to_orth
#include "model/params.hpp"           // for the model
#include "shell/calcul_option.hpp"    // for the density kind
#include "shell/data_files.hpp"       // for parfile_name
#include "shell/filemodule.hpp"       // for the reports and library names
#include "shell/library_files.hpp"    // for tablfile_name, wavefile_name
#include "shell/run_mode.hpp"         // for the run mode
#include "support/open_stream.hpp"    // for open_stream
#include "support/session.hpp"        // for Session

namespace bench_fixture {

// The build names the source tree: __FILE__ may be relative to the build folder (compiler caches
// rewrite it), so it does not locate the data from wherever the program runs.
inline const std::filesystem::path source = QUBREX_SOURCE_DIR;

// The session's initialisation file names the species library of the source tree, as a user's does.
inline void use_source_library(const testing_support::Session& s) {
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream(s.home / ".config/kelpo/kelpo.ini")
      << " FILE  DIR   \n FILE  TABL  " << (source / "LibKelpo/kelpo.tab").string() << "\n FILE  WAVE  "
      << (source / "LibKelpo/WAVEF").string() << "\n";
}

// Reads the parameters file (reports in the session's directory, species library of the source
// tree) and prepares the density of the kind over the model's own atoms.
inline void prepare_model_density(testing_support::Session& s, const std::filesystem::path& par_file,
                                  const std::string& kind) {
  auto& fm = filemodule::state;
  testing_support::open_stream(fm.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(fm.check, s.dir / "qubrex.check", std::ios::out);
  run_mode::state.inpexist = 1;
  fm.workdir = source.string() + "/";
  library_files::state.tablfile_name = "LibKelpo/kelpo.tab";
  library_files::state.wavefile_name = "LibKelpo/WAVEF";
  data_files::state.parfile_name = "%" + par_file.string();
  model::readpar(1);
  species::set_library();
  const auto& mol = params::mol;
  atom_contrib::contrib_list list(static_cast<std::size_t>(mol.natom));
  for (int i = 0; i < mol.natom; ++i) {
    auto& e = list[static_cast<std::size_t>(i)];
    e.xyz = molecule_module::frac_to_orth(mol, mol.atom[static_cast<std::size_t>(i)].xyz);
    e.natom = i + 1;
    e.nsym = 1;
    e.nchem = mol.atom[static_cast<std::size_t>(i)].nchem;
  }
  calcul_option::state.DENSTYPE = kind;
  density::density_setup(std::move(list), mol.natom);
}

}  // namespace bench_fixture
