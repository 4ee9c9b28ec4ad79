// Writing the grid of a map command by map kind: planar grid files (with the plane-stack choice),
// X-PLOR maps, cube and Tessaloid files, and point files.
#include "maps/map_output.hpp"

#include <cassert>
#include <string>
#include <string_view>

#include "grids/atoms_in_plane.hpp"    // for atominplane
#include "grids/cube_file.hpp"         // for writegridpl2cu
#include "grids/grid_output.hpp"       // for gridxp, gridcube, gridpt
#include "grids/planar_grid_file.hpp"  // for writegrid2d
#include "model/params.hpp"            // for the atom selection flags
#include "plots/plot_command.hpp"      // for display
#include "shell/calcul_option.hpp"     // for the map kind
#include "shell/gridmodule.hpp"        // for the current grid
#include "shell/kind_menus.hpp"        // for menu_output_format
#include "shell/run_mode.hpp"          // for interactive
#include "shell/writers.hpp"           // for write_line
#include "symmetry/atom_contrib.hpp"   // for the contributing atoms

namespace maps {
namespace {

using filemodule::Stream;

void plane_output(OutputVariant variant, PlaneCriticalPointSearch plane_search) {
  auto& gm = gridmodule::state;
  auto& opt = calcul_option::state;
  const auto& ac = atom_contrib::state;
  if (variant == OutputVariant::laplacian) {
    grids::atominplane_simpl();
    assert(plane_search != nullptr && "the laplacian maps are given the plane's critical-point search");
    plane_search(ac.contrib_dens, ac.ncontrib_dens);
  }
  grids::atominplane(ac.contrib_dens, ac.ncontrib_dens, params::mol.maskatom);
  if (variant != OutputVariant::laplacian && gm.several_planes == 'S') {
    if (gm.ny == 1 && gm.nz == 1) {
      filemodule::write_line(Stream::console, " 1-dimensional grid generation");
      opt.map_kind = "PL";
    } else {
      shell::menu_output_format();
    }
    if (opt.map_kind == "CU") grids::writegridpl2cu();
  }
  if (opt.map_kind == "PL") {
    grids::writegrid2d();
    plots::display();
  }
}

}  // namespace

void write_map(OutputVariant variant, PlaneCriticalPointSearch plane_search) {
  const std::string kind = calcul_option::state.map_kind;
  // The map-kind question of the masks and of the Laplacian family also takes XD, PT and GR, which
  // have no file question there: the grid is computed and kept in memory only, and the user is told
  // so.
  if (variant != OutputVariant::static_density && kind != "PL" && kind != "XP" && kind != "CU" &&
      (variant == OutputVariant::mask || kind != "IN")) {
    const std::string what = variant == OutputVariant::mask ? "a mask" : "this map";
    // The kinds these commands write of those their map-kind question takes (IN is not among them).
    const std::string note =
        " no file is written for " + what + " of map kind " + kind + ": it is written for PL, XP and CU";
    filemodule::write_line(Stream::console, note);
    if (!filemodule::interactive()) filemodule::write_line(Stream::report, note);
    return;
  }
  if (kind == "PL") {
    plane_output(variant, plane_search);
  } else if (kind == "XP" || kind == "XD") {
    grids::gridxp();
  } else if (kind == "CU" || kind == "IN") {
    grids::gridcube();
  } else if (kind == "PT") {
    grids::gridpt("NONE");
  }
}

}  // namespace maps
