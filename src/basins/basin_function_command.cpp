// The BASI command: dialogue, preparation of the property, the basin-function fill and the grid file.
#include <string>
#include <vector>

#include "atomtypes/set_library.hpp"  // for set_library
#include "basins/basin_function.hpp"
#include "density/density_module.hpp"             // for density
#include "electrostatics/electrostatic_maps.hpp"  // for menuelec, elec_prepar
#include "electrostatics/potential.hpp"           // for smooth_potentials
#include "grids/grid_output.hpp"                  // for gridxp, gridcube
#include "lib/text_routines.hpp"                  // for printdatim, trim
#include "maps/dens_prepar.hpp"                   // for dens_prepar
#include "reflections/four_prepar.hpp"            // for four_prepar, hkldiffobscal, the Fourier evaluator
#include "reflections/fourier_maps.hpp"           // for charj1four
#include "shell/calcul_option.hpp"                // for the class, property code and kinds
#include "shell/dialogue.hpp"                     // for askanswer_char
#include "shell/errors.hpp"                       // for warn_qubx
#include "shell/kind_menus.hpp"                   // for menudens
#include "shell/run_mode.hpp"                     // for the run mode
#include "shell/writers.hpp"                      // for check, console

namespace basins {
namespace {

using filemodule::Stream;

bool interactive() { return run_mode::state.inpexist != 1; }
using filemodule::check;
using filemodule::console;

// The Fourier synthesis and the crystal potential have no point evaluator in this build.
void refuse(const std::string& what) {
  shell::warn_qubx(
      0, " BASI " + what + ": this property cannot be evaluated at a point in this build",
      " basin functions of Fourier syntheses and of the crystal potential wait for the Fourier evaluator",
      " no grid written");
}

}  // namespace

void pro_basin() {
  auto& opt = calcul_option::state;
  check("prog_basin   ");
  check("GRAD");
  opt.calc_class = "B";
  std::string title = " Atomic Basin function";
  if (interactive()) {
    console("");
    console(" " + std::string(lib::trim(title)) + "  of Static  Electron  Density  [STAT]");
    console(std::string(15, ' ') + " of Electrostatic Potential    (ELEC)");
    console(std::string(15, ' ') + " of Fourier Electron Density   (FOUR)");
  }
  std::string answer(4, ' ');
  const std::vector<std::string> allowed{"STAT", "ELEC", "FOUR", "LAPL"};
  shell::askanswer_char(answer, "STAT", 1, " Which type of " + title + " [STAT] ? ", " Your choice is : ", 4,
                        &allowed);
  answer.resize(4, ' ');
  opt.property_code = "B   ";
  species::set_library();
  lib::Evaluator f = &density_module::density;
  std::string code = "DEN";
  const bool fourier = answer == "FOUR";
  if (fourier) {
    // The Fourier synthesis of a reflection file: its list, the map set-up, the coefficients and the
    // evaluator's index ranges.
    check("fourier preparation for gradient ");
    std::string coef_choice;
    reflections::four_prepar("   ", coef_choice);
    reflections::charj1four("GRAD");
    reflections::hkldiffobscal();
    tf_module::prepare();
    title = " of Fourier Transform";
    f = &tf_module::fourier_transform;
  } else if (answer == "ELEC") {
    check("electrostatic preparation for gradient ");
    electrostatics::menuelec(opt.potyp, 1);
    if (opt.potyp.compare(0, 3, "CRY") == 0) {
      refuse("ELEC CRY");
      return;
    }
    title = " of " + opt.potyp.substr(0, 3) + " Electrostatic Potential ";
    electrostatics::elec_prepar("GRAD");
    f = &electrostatics::smooth_potentials;
    code = "POT";
  } else {
    check("density preparation for basin ");
    shell::menudens(opt.DENSTYPE);
    const std::string kind = opt.DENSTYPE.substr(0, 4);
    // LAPL keeps the static density; only its title is written without the two blanks.
    title = answer == "LAPL" ? " of Static" + kind + "Electron Density "
                             : " of Static " + kind + " Electron Density ";
    maps::dens_prepar("GRAD");
  }
  if (interactive()) {
    console("");
    console("  Basin" + title);
    console("");
  }
  check("Basin" + title);
  check("Basin start: " + lib::printdatim());
  check("call charj2_basin " + std::string(fourier         ? "FOUR &    "
                                           : code == "POT" ? "POT & " + opt.potyp
                                                           : "DEN & " + opt.DENSTYPE));
  charj2_basin(f, code);
  if (fourier) tf_module::release();
  check("Basin calc end: " + lib::printdatim());
  if (opt.map_kind == "XP") {
    grids::gridxp();
  } else if (opt.map_kind == "CU") {
    grids::gridcube();
  }
  check("Basin grid written : " + lib::printdatim());
}

}  // namespace basins
