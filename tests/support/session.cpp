// Temporary directories, the scripted platform and module resets for the tests.
#include "support/session.hpp"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "atomtypes/atomchem.hpp"           // for atomchem
#include "atomtypes/chemtypes.hpp"          // for atomtypemodule
#include "atomtypes/tables_file.hpp"        // for species (the tables-file stream)
#include "commands/qubrex_main.hpp"         // for install_hooks
#include "commands/select.hpp"              // for select_module
#include "density/density_module.hpp"       // for density_module
#include "density/functions.hpp"            // for functions
#include "density/multipoles.hpp"           // for multipoles
#include "density/notices.hpp"              // for notices
#include "electrostatics/electros2.hpp"     // for electros2
#include "electrostatics/potential.hpp"     // for electrostatics
#include "energies/energies.hpp"            // for energies
#include "energies/vdwaals.hpp"             // for vdwaals (the coefficients file stays open)
#include "fasttables/fast_calc.hpp"         // for fast_calc
#include "grids/cell_f000.hpp"              // for grids::cell_maps
#include "integration/inte_command.hpp"     // for integration (the INTE driver)
#include "integration/subcube_weights.hpp"  // for weight_integration
#include "lib/random_numbers.hpp"           // for random_numbers
#include "maps/shape_surfaces.hpp"          // for magnat_module
#include "maps/vdw_masks.hpp"               // for the envelope generator
#include "model/cellmodule.hpp"             // for cellmodule
#include "model/params.hpp"                 // for params
#include "plots/pen.hpp"                    // for the plotter state
#include "reflections/datamodule.hpp"       // for datamodule
#include "reflections/four_prepar.hpp"      // for tf_module
#include "selection/bonds.hpp"              // for selection (the bond-search counter)
#include "shell/calcul_option.hpp"          // for calcul_option
#include "shell/contourmodule.hpp"          // for contourmodule
#include "shell/critpoint.hpp"              // for critpoint
#include "shell/data_files.hpp"             // for data_files
#include "shell/dialogue.hpp"               // for dialogue_module
#include "shell/filemodule.hpp"             // for filemodule
#include "shell/fourier_summary.hpp"        // for fourier_summary
#include "shell/gridmodule.hpp"             // for gridmodule, xpmodule
#include "shell/interpreter.hpp"            // for interpreter
#include "shell/library_files.hpp"          // for library_files
#include "shell/menu.hpp"                   // for menu
#include "shell/planmodule.hpp"             // for planmodule, atoplan
#include "shell/run_mode.hpp"               // for run_mode
#include "support/open_stream.hpp"          // for open_stream
#include "symmetry/atom_contrib.hpp"        // for atom_contrib
#include "symmetry/symmmodule.hpp"          // for symmmodule
#include "topology/criticalpoint.hpp"       // for topology

namespace testing_support {

void reset_all_modules() {
  filemodule::reset();
  run_mode::reset();
  library_files::reset();
  data_files::reset();
  dialogue_module::reset();
  random_numbers::reset();
  gridmodule::reset();
  xpmodule::reset();
  grids::cell_maps::reset();
  planmodule::reset();
  atoplan::reset();
  calcul_option::reset();
  contourmodule::reset();
  fourier_summary::reset();
  plots::reset();
  critpoint::reset();
  topology::reset();
  magnat_module::reset();
  maps::reset_envelope();
  params::reset();
  cellmodule::reset();
  atomtypemodule::reset();
  atomchem::reset();
  species::reset();
  symmmodule::reset();
  atom_contrib::reset();
  multipoles::reset();
  density_module::reset();
  notices::reset();
  functions::reset();
  interpreter::reset();
  file_ends::reset();
  shell::select_module::reset();
  selection::reset();
  menu::reset();
  electros2::reset();
  electrostatics::reset();
  integration::reset();
  weight_integration::reset();
  energies::reset();
  vdwaals::reset();
  fast_calc::reset();
  datamodule::reset();
  tf_module::reset();
  // The interpreter and the command list, as the start-up installs them, for the tests that run
  // commands without a whole session.
  shell::install_hooks();
}

Session::Session() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path() /
              ("qubrex_test_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
  dir = base / "work";
  home = base / "home";
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(home);
  old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  console.environment["HOME"] = home.string();
  console.environment["TMPDIR"] = (base / "tmp").string();
  std::filesystem::create_directories(base / "tmp");
  platform::install(&console);
  reset_all_modules();
}

Session::~Session() {
  reset_all_modules();
  platform::install(nullptr);
  std::error_code ec;
  std::filesystem::current_path(old_cwd_, ec);
  std::filesystem::remove_all(dir.parent_path(), ec);
}

void Session::open_report_and_check() const {
  auto& st = filemodule::state;
  st.workdir = dir.string() + "/";
  st.outfile_name = (dir / "qubrex.out").string();
  st.checkfile_name = (dir / "qubrex.check").string();
  testing_support::open_stream(st.report, st.outfile_name, std::ios::out);
  testing_support::open_stream(st.check, st.checkfile_name, std::ios::out);
}

std::filesystem::path Session::write_file(const std::string& name, const std::string& text) const {
  auto path = dir / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path;
}

std::string Session::read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testing_support
