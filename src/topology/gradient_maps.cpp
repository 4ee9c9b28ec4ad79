// The gradient-norm map commands GRAD, GRAN and GRAL, with the critical points of a plane map.
#include "topology/topology_commands.hpp"

#include <string>
#include <vector>

#include "atomtypes/set_library.hpp"              // for set_library
#include "density/density_module.hpp"             // for density
#include "electrostatics/electrostatic_maps.hpp"  // for menuelec, elec_prepar, require_point_kind
#include "electrostatics/potential.hpp"           // for smooth_potentials
#include "grids/atoms_in_plane.hpp"               // for atominplane, atominplane_simpl
#include "grids/planar_grid_file.hpp"             // for writegrid2d
#include "lib/text_routines.hpp"                  // for printdatim
#include "maps/dens_prepar.hpp"                   // for dens_prepar
#include "maps/grid_fillers.hpp"                  // for charj2grad
#include "maps/map_output.hpp"                    // for write_map
#include "model/params.hpp"                       // for the atom selection flags
#include "plots/plot_command.hpp"                 // for display
#include "reflections/four_prepar.hpp"            // for four_prepar, hkldiffobscal, the Fourier evaluator
#include "reflections/fourier_maps.hpp"           // for charj1four
#include "shell/calcul_option.hpp"                // for the property code, kinds and map kind
#include "shell/dialogue.hpp"                     // for askanswer_char
#include "shell/errors.hpp"                       // for warn_qubx
#include "shell/kind_menus.hpp"                   // for menudens
#include "shell/run_mode.hpp"                     // for interactive
#include "shell/writers.hpp"                      // for write_line
#include "symmetry/atom_contrib.hpp"              // for the density list
#include "topology/criticalpoint.hpp"             // for criticalpoint

namespace topology {
namespace {

using filemodule::Stream;

void check(const std::string& t) { filemodule::write_line(Stream::check, t); }
void console(const std::string& t) { filemodule::write_line(Stream::console, t); }

}  // namespace

void plane_critical_points(const atom_contrib::contrib_list& list, int n) {
  criticalpoint("LAP2", density_field(), list, n);
}

void progradens() {
  auto& opt = calcul_option::state;
  check("progradens   ");
  check("GRAD");
  opt.calc_class = "M";
  const std::string plane_word = "GRA2";
  if (filemodule::interactive()) {
    console("");
    console(" Gradient Norm  of Static  Electron  Density  [STAT]");
    console(std::string(15, ' ') + " of Electrostatic Potential    (ELEC)");
    console(std::string(15, ' ') + " of Fourier Electron Density   (FOUR)");
  }
  std::string source(4, ' ');
  const std::vector<std::string> allowed{"STAT", "ELEC", "FOUR"};
  shell::askanswer_char(source, "STAT", 1, " Which type of Gradient Norm [STAT] ? ", " Your choice is :", 4,
                        &allowed);
  opt.property_code = "G   ";
  species::set_library();
  const bool fourier = source == "FOUR";
  const bool potential = source == "ELEC";
  if (fourier) {
    // The Fourier synthesis of a reflection file: its preparation, then the norm of its gradient.
    std::string coef_choice;
    reflections::four_prepar("   ", coef_choice);
    reflections::charj1four("GRAD");
    reflections::hkldiffobscal();
    tf_module::prepare();
    check("Gradient of Fourier Electron Density");
    check("gradient start: " + lib::printdatim());
    maps::charj2grad(&tf_module::fourier_transform, "DEN");
    check("gradient end: " + lib::printdatim());
  } else {
    std::string title;
    if (potential) {
      check("electrostatic preparation for gradient ");
      electrostatics::menuelec(opt.potyp, 0);
      // The crystal potential is a grid: its gradient cannot be sampled at the stencil points.
      electrostatics::require_point_kind("GRAD");
      title = " of " + opt.potyp.substr(0, 3) + " Electrostatic Potential ";
      electrostatics::elec_prepar("GRAD");
    } else {
      check("density preparation for gradient ");
      shell::menudens(opt.DENSTYPE);
      title = " of Static " + opt.DENSTYPE.substr(0, 4) + " Electron Density ";
      maps::dens_prepar("GRAD");
    }
    if (filemodule::interactive()) {
      console("");
      console("  Gradient" + title);
      console("");
    }
    check("Gradient" + title);
    check("gradient start: " + lib::printdatim());
    if (potential) {
      check("call charj2grad POT & " + opt.potyp);
      maps::charj2grad(&electrostatics::smooth_potentials, "POT");
    } else {
      check("call charj2grad DEN & " + opt.DENSTYPE);
      // The density's gradient map lists no negative densities of its stencil points.
      maps::charj2grad(&density_module::density_value, "DEN");
    }
    check("gradient end: " + lib::printdatim());
  }
  const std::string kind = opt.map_kind;
  if (kind == "PL") {
    opt.property_code = "G   ";
    const auto& ac = atom_contrib::state;
    grids::atominplane_simpl();
    const atom_contrib::contrib_list list = potential ? ac.contrib_pot : ac.contrib_dens;
    const int count = potential ? ac.ncontrib_pot : ac.ncontrib_dens;
    Field field = potential ? potential_field(&electrostatics::smooth_potentials) : density_field();
    if (fourier) {
      field.f = [](const Vec3& r) { return tf_module::fourier_transform(r); };
      field.density = field.f;
    }
    criticalpoint(plane_word, field, list, count);
    grids::atominplane(list, count, params::mol.maskatom);
    opt.DENSTYPE = source;
    grids::writegrid2d();
    plots::display();
  } else {
    maps::write_map(maps::OutputVariant::static_density);  // X-PLOR, cube, Tessaloid or point file
  }
  if (fourier) tf_module::release();
}

}  // namespace topology
