// The MAPR command: a plane map of one function of a point through one generic engine that
// receives the function's set-up routine and its evaluator.
#include "topology/topology_commands.hpp"

#include <string>
#include <vector>

#include "atomtypes/set_library.hpp"               // for set_library
#include "density/density_module.hpp"              // for density
#include "density/density_setup.hpp"               // for density_setup, density_interp_setup
#include "density/fast_density.hpp"                // for topo_fastrho
#include "density/functions.hpp"                   // for density_prev
#include "electrostatics/potential.hpp"            // for potentials_setup, potentials
#include "electrostatics/potential_functions.hpp"  // for potentials_prev, energy_prev
#include "grids/atoms_in_plane.hpp"                // for atominplane
#include "grids/planar_grid_file.hpp"              // for writegrid2d
#include "grids/prepargrid.hpp"                    // for prepargrid
#include "maps/grid_fillers.hpp"                   // for charj2_values
#include "model/params.hpp"                        // for the molecule and its selection flags
#include "plots/plot_command.hpp"                  // for display
#include "shell/calcul_option.hpp"                 // for the map kind and class
#include "shell/dialogue.hpp"                      // for askanswer_char
#include "shell/writers.hpp"                       // for write_line
#include "symmetry/contributing_atoms.hpp"         // for symopatome2
#include "symmetry/kept_symmetry.hpp"              // for symtokeep
#include "symmetry/symmmodule.hpp"                 // for the kept operations

namespace topology {
namespace {

using filemodule::Stream;

void check(const std::string& t) { filemodule::write_line(Stream::check, t); }
void console(const std::string& t) { filemodule::write_line(Stream::console, t); }

// The symmetry and plane dialogues, then the contributing atoms (selected atoms only).
void set_geom(atom_contrib::contrib_list& list, int& count) {
  symmetry::symtokeep();
  const auto& kept = symmmodule::state;
  const int capacity = params::mol.natom * kept.nkeep;
  grids::prepargrid();
  const std::vector<int> selection = params::mol.maskatom;
  symmetry::symopatome2(kept.nkeep, params::mol, list, count, "CONTRIB", kept.kwdsym, capacity, selection,
                        kept.rot_keep, kept.trans_keep, kept.itrans_keep, kept.itrans_ABCI_keep,
                        kept.ortep_keep);
}

void charj2func(density::SetupRoutine setup, lib::Evaluator f) {
  check("start charj2func");
  atom_contrib::contrib_list list;
  int count = 0;
  set_geom(list, count);
  setup(list, count);
  maps::charj2_values(f);
  grids::atominplane(list, count, params::mol.maskatom);
  grids::writegrid2d();
  plots::display();
  check(" end charj2func");
}

}  // namespace

void maper(density::SetupRoutine energy_setup) {
  species::set_library();
  auto& opt = calcul_option::state;
  opt.map_kind = "PL";
  opt.calc_class = "M";
  console("");
  console("Function to calculate ");
  console("");
  console("STAT: Static electron density");
  console("STIN: Static electron density (interpolated)");
  console("ELEC: Electrostatic potential");
  console("ENER: Electrostatic energy");
  console("");
  std::string answer(4, ' ');
  const std::vector<std::string> allowed{"STAT", "STIN", "ELEC", "ENER"};
  shell::askanswer_char(answer, "STAT", 1, "Your choice [STAT] : ", "Map type :", 4, &allowed);
  if (answer == "ENER") {
    functions::energy_prev();
    charj2func(energy_setup, &functions::energy);
    return;
  }
  if (answer == "ELEC") {
    functions::potentials_prev();
    charj2func(&electrostatics::potentials_setup, &electrostatics::potentials);
    return;
  }
  functions::density_prev();
  if (answer == "STIN")
    charj2func(&density::density_interp_setup, &density::topo_fastrho);
  else
    charj2func(&density::density_setup, &density_module::density);
}

}  // namespace topology
