// The handlers of the static-density, Laplacian, Hessian-eigenvalue and NCI map commands.
#include "maps/density_maps.hpp"

#include <string>

#include "atomtypes/set_library.hpp"  // for set_library
#include "maps/dens_prepar.hpp"       // for dens_prepar
#include "maps/grid_fillers.hpp"      // for the fillers
#include "maps/map_output.hpp"        // for write_map
#include "shell/calcul_option.hpp"    // for the property code, class and kinds
#include "shell/kind_menus.hpp"       // for menudens, contour_line_mode
#include "shell/run_mode.hpp"         // for interactive
#include "shell/writers.hpp"          // for check, console

namespace maps {
namespace {

using filemodule::Stream;

using filemodule::check;
using filemodule::console;

}  // namespace

void prostatdens() {
  auto& opt = calcul_option::state;
  opt.property_code = "D   ";
  opt.calc_class = "M";
  shell::menudens(opt.DENSTYPE);
  species::set_library();
  maps::dens_prepar("STAT");
  charj2dens();
  write_map(OutputVariant::static_density);
}

void prolaplac(std::string_view command, PlaneCriticalPointSearch plane_search) {
  auto& opt = calcul_option::state;
  const std::string word = (std::string(command) + "    ").substr(0, 4);
  const char mode = shell::contour_line_mode();
  if (mode == 'G' || mode == 'B') {
    console("");
    console(" !!! WARNING !!! ");
    console(mode == 'G' ? " Gradient Lines Option is activated in Contouring : not pertinent for Laplacian"
                        : " Basin Lines Option is activated in Contouring : not pertinent for Laplacian");
    console("");
  }
  opt.DENSTYPE = "TOT ";
  opt.property_code = "L   ";
  opt.calc_class = "M";
  check("  property: " + word);
  shell::menudens(opt.DENSTYPE);
  species::set_library();
  maps::dens_prepar("LAPL");
  if (word == "LAPL" || word == "LAPF") {
    if (filemodule::interactive()) {
      console("");
      console("  Laplacian of Static Total Electron Density");
      console("");
    }
    check("");
    check("  Laplacian of Static Total Electron Density");
    check("");
    charj2lapl(word);
  } else if (word == "LMIN" || word == "LMAX" || word == "LMED") {
    console("  Lambda eigenvalue " + word);
    opt.property_code = word;
    charj2_eigenval(word);
  } else {
    console("  Non Covalent Interactions  " + word);
    opt.property_code = word;
    charj2_nci(word);
  }
  // A plane also searches the critical points of the density (not of the mapped property).
  write_map(OutputVariant::laplacian, plane_search);
}

}  // namespace maps
