// The CRIT command: chooses the field, prepares it as the map commands do and runs the search.
#include "topology/topology_commands.hpp"

#include <string>
#include <vector>

#include "atomtypes/set_library.hpp"              // for set_library
#include "density/functions.hpp"                  // for density_prev, laplacian_prev
#include "electrostatics/electrostatic_maps.hpp"  // for menuelec, elec_prepar
#include "electrostatics/potential.hpp"           // for smooth_potentials
#include "lib/text_routines.hpp"                  // for printdatim
#include "maps/dens_prepar.hpp"                   // for dens_prepar
#include "reflections/four_prepar.hpp"            // for four_prepar, hkldiffobscal, the Fourier evaluator
#include "reflections/fourier_maps.hpp"           // for charj1four
#include "shell/calcul_option.hpp"                // for the class and map kind
#include "shell/dialogue.hpp"                     // for askanswer_char
#include "shell/errors.hpp"                       // for warn_qubx
#include "shell/run_mode.hpp"                     // for interactive
#include "shell/writers.hpp"                      // for check, console
#include "symmetry/atom_contrib.hpp"              // for the density list
#include "topology/criticalpoint.hpp"             // for criticalpoint

namespace topology {
namespace {

using filemodule::Stream;

using filemodule::check;
using filemodule::console;

void run_search(const Field& field, const atom_contrib::contrib_list& list, int n) {
  check(" Computing Critical Points");
  calcul_option::state.map_kind = "XP";
  check("criticalpoint start: " + lib::printdatim());
  criticalpoint("CRIT", field, list, n);
  check("criticalpoint end: " + lib::printdatim());
}

}  // namespace

void procrit() {
  check("procrit     ");
  auto& opt = calcul_option::state;
  opt.calc_class = "C";
  if (filemodule::interactive()) {
    console("");
    console(" Critical points  of Static Electron  Density [STAT]");
    console(std::string(17, ' ') + " of Electrostatic Potential  (ELEC)");
    console(std::string(17, ' ') + " of Laplacian total density  (LAPL)");
    console(std::string(17, ' ') + " of Fourier Electron Density (FOUR)");
  }
  std::string answer(4, ' ');
  const std::vector<std::string> allowed{"STAT", "ELEC", "FOUR", "LAPL"};
  shell::askanswer_char(answer, "STAT", 1, " Which type of  Critical points  [STAT] ? ",
                        " Your choice is : ", 4, &allowed);
  species::set_library();
  if (answer == "FOUR") {
    // The Fourier synthesis of a reflection file: its own preparation, the search on its value.
    std::string coef_choice;
    reflections::four_prepar("   ", coef_choice);
    reflections::charj1four("CRIT");
    reflections::hkldiffobscal();
    tf_module::prepare();
    Field field;
    field.f = [](const Vec3& r) { return tf_module::fourier_transform(r); };
    field.density = field.f;
    const auto& ac = atom_contrib::state;
    run_search(field, ac.contrib_dens, ac.ncontrib_dens);
    tf_module::release();
    return;
  }
  const auto& ac = atom_contrib::state;
  if (answer == "ELEC") {
    check("electrostatic preparation for gradient ");
    electrostatics::menuelec(opt.potyp, 1);
    // The crystal potential is a grid: the searches need the potential at any point.
    electrostatics::require_point_kind("CRIT");
    electrostatics::elec_prepar("CRIT");
    run_search(potential_field(&electrostatics::smooth_potentials), ac.contrib_pot, ac.ncontrib_pot);
    return;
  }
  check("density preparation for Critical Points");
  if (answer == "LAPL")
    functions::laplacian_prev();
  else
    functions::density_prev();
  maps::dens_prepar("CRIT");
  run_search(answer == "LAPL" ? laplacian_field() : density_field(), ac.contrib_dens, ac.ncontrib_dens);
}

}  // namespace topology
